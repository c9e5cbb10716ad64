/*
 * Supplies first-start settings: field initialisers give the fixed values, and defaults() adds
 * column layouts, report order, captions and the sound path. One width table feeds both those
 * layouts and the growth limit.
 */
#include "workstation/core/workstationsettings.h"

#include "workstation/core/globaltables.h"

#include <QDir>

namespace ws {

int defaultObjectColumnWidth(int column)
{
    // Kept widths of object-list columns 2 to 12; the others start hidden (-1).
    static const int objectWidths[] = {115, 115, 50, 65, 65, 65, 115, 40, 50, 50, 75};
    return (column >= 2 && column <= 12) ? objectWidths[column - 2] : -1;
}

int objectColumnWidthLimit(const ColumnLayout &column, int n)
{
    // Tested before `saved`, so a column that starts hidden has no limit even with a width from
    // the file.
    if (defaultObjectColumnWidth(n) < 0)
        return 0;
    // Column 5 starts at 65, so unsaved it may grow to 130.
    return column.saved ? column.keptWidth : 2 * defaultObjectColumnWidth(n);
}

WorkstationSettings WorkstationSettings::defaults(const QString &programDir)
{
    WorkstationSettings s;
    for (int n = 1; n < kObjectListColumns; ++n) {
        ColumnLayout &c = s.splitters.objectList[n];
        c.keptWidth = defaultObjectColumnWidth(n);
        c.visible = n != 9 && n != 11;
    }
    const int parameterWidths[] = {70, 40, 40, 40, 40, 40, 40, 80};
    for (int n = 1; n < kParameterColumns; ++n) {
        ColumnLayout &c = s.splitters.parameterTable[n];
        // Column 0 has no entry, hence n - 1; raising kParameterColumns needs another width here.
        c.keptWidth = parameterWidths[n - 1];
        c.visible = n != 6 && n != 7;
    }
    for (int i = 0; i < kReportColumns; ++i) {
        s.report.OrderCol[i] = i;
        s.report.FieldNam[i] = builtinColumnCaptions()[i];
    }
    s.timer.FileSound = QDir(programDir).filePath(QStringLiteral("Sound/error.wav"));
    return s;
}

} // namespace ws
