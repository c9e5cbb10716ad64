// The operator's edits in the processing window's grids, the column chooser and
// "Загрузить архив...".
#include "workstation/reports/reportworkspace.h"

#include "platform/prompter.h"
#include "workstation/core/modulepaths.h"
#include "workstation/core/workstationstate.h"

#include <QDir>
#include <QFileInfo>

namespace reports {

namespace {

const QString kEditCaption = QStringLiteral("Изменить параметр");
const QString kNamePrompt = QStringLiteral("Укажите название:");
const QString kValuePrompt = QStringLiteral("Укажите значение:");

// Anything other than "1" becomes "1", so an empty or unknown flag is switched on by the first
// press.
QString toggled(const QString &flag)
{
    return flag == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
}

// The header grid's flag cycle: printed and not printed swap, fixed rows stay.
QString nextHeaderFlag(const QString &flag)
{
    if (flag == QLatin1String("0"))
        return QStringLiteral("1");
    if (flag == QLatin1String("1"))
        return QStringLiteral("0");
    // Flags 3 and 4 swap only with each other, so the program row, which starts with 4, never
    // turns into a row the operator may edit.
    if (flag == QLatin1String("3"))
        return QStringLiteral("4");
    if (flag == QLatin1String("4"))
        return QStringLiteral("3");
    return flag;
}

// The value passed in is what the prompt starts with, and it receives the answer. Callers store it
// only when the result is true.
bool ask(const QString &prompt, QString &value)
{
    return prompter().inputQuery(kEditCaption, prompt, value);
}

// Extensions are written in lower case because the file's suffix is lowered before the comparison;
// the type is UTF-8 text.
struct DumpKind {
    const char *extension;
    const char *type;
};
const DumpKind kDumpKinds[] = {{"dvz", "Дравел"}, {"km5", "КМ-5"}, {"tem", "ТЭМ-106"}};

// The meter model a dump file's extension names, empty for an unknown one.
QString dumpModelOf(const QFileInfo &dump)
{
    for (const DumpKind &k : kDumpKinds)
        if (dump.suffix().toLower() == QLatin1String(k.extension))
            return QString::fromUtf8(k.type);
    return QString();
}

// The meter number a dump file is named after, without leading zeros.
QString meterNumberOf(const QFileInfo &dump)
{
    // The name runs up to the last dot, so "00123.km5" gives "123". A name made only of zeros
    // gives an empty number.
    QString number = dump.completeBaseName();
    while (number.startsWith(QLatin1Char('0')))
        number.remove(0, 1);
    return number;
}

} // namespace

// Name, then value, of a header or footer row the operator may edit.
void ReportWorkspace::editNameAndValue(GridId id, int row)
{
    ReportGrid &g = grid(id);
    QString name = g.cell(Cell{row, settingcolumn::Name});
    // Cancelling the name also skips the question for the value.
    if (!ask(kNamePrompt, name))
        return;
    // The name is stored before the value is asked, so cancelling the second prompt still keeps
    // the new name and the mark that the configuration changed.
    g.setCell(Cell{row, settingcolumn::Name}, name);
    configChanged_ = true;
    QString value = g.cell(Cell{row, settingcolumn::Value});
    if (ask(kValuePrompt, value))
        g.setCell(Cell{row, settingcolumn::Value}, value);
}

// Turns a press in any of the five grids into an edit. Each branch changes only cells and change
// marks; the grid is redrawn through the single gridChanged at the end.
void ReportWorkspace::gridPress(GridId id, Cell at, bool right, int x)
{
    const int row = at.row, column = at.column;
    ReportGrid &g = grid(id);
    if (id == GridId::Report) {
        // Any press in the report grid closes the chooser, even a right press that opens it again
        // at once for another column.
        box(BoxId::ColumnChooser).visible = false;
        boxChanged(BoxId::ColumnChooser);
        // A caption beginning with "->" is put back to the column's own name first, so that
        // neither the prompt nor the chooser offers the marked text.
        if (row == 1 && g.cell(Cell{1, column}).startsWith(QLatin1String("->")))
            g.setCell(Cell{1, column}, settingsColumnName(column));
    }
    // A right press never edits a cell; it only opens the chooser, and only on the caption row.
    if (right) {
        if (id == GridId::Report && row == 1)
            showColumnChooser(column, x);
        gridChanged(id);
        return;
    }
    // Row 0 and places outside the grid are ignored, so the branches below may read and write the
    // cell without checking.
    if (row <= 0 || !g.contains(Cell{row, column}))
        return;
    switch (id) {
    case GridId::Report:
        // Row 1 holds the captions, which are asked for, and row 2 the flags, which are toggled.
        // Other rows of the report cannot be edited here.
        if (row == 1) {
            QString caption = g.cell(Cell{1, column});
            if (ask(kNamePrompt, caption)) {
                g.setCell(Cell{1, column}, caption);
                configChanged_ = true;
            }
        } else if (row == 2) {
            g.setCell(Cell{2, column}, toggled(g.cell(Cell{2, column})));
            configChanged_ = true;
        }
        break;
    case GridId::Header:
        if (column == settingcolumn::Flag) {
            // The old flag is copied before the cell changes. A press on a fixed row, such as one
            // with flag 2, leaves it equal and so does not mark the configuration as changed.
            const QString flag = g.cell(Cell{row, settingcolumn::Flag});
            g.setCell(Cell{row, settingcolumn::Flag}, nextHeaderFlag(flag));
            configChanged_ = configChanged_ || flag != g.cell(Cell{row, settingcolumn::Flag});
        } else if (g.cell(Cell{row, settingcolumn::Flag}) == QLatin1String("0")
                   || g.cell(Cell{row, settingcolumn::Flag}) == QLatin1String("1")) {
            editNameAndValue(GridId::Header, row);
        }
        break;
    case GridId::Footer:
        // Footer rows know only shown and not shown, so the plain toggle is enough here.
        if (column == settingcolumn::Flag) {
            g.setCell(Cell{row, settingcolumn::Flag}, toggled(g.cell(Cell{row, settingcolumn::Flag})));
            configChanged_ = true;
        } else if (g.cell(Cell{row, settingcolumn::Flag}) == QLatin1String("0")
                   || g.cell(Cell{row, settingcolumn::Flag}) == QLatin1String("1")) {
            editNameAndValue(GridId::Footer, row);
        }
        break;
    case GridId::Chart:
        if (column == settingcolumn::Flag)
            g.setCell(Cell{row, settingcolumn::Flag}, toggled(g.cell(Cell{row, settingcolumn::Flag})));
        configChanged_ = true;
        break;
    case GridId::Reference:
        if (column == settingcolumn::Flag) {
            g.setCell(Cell{row, settingcolumn::Flag}, toggled(g.cell(Cell{row, settingcolumn::Flag})));
        } else {
            // Only the value can be edited in the reference grid; the name is never asked for.
            QString value = g.cell(Cell{row, settingcolumn::Value});
            if (ask(kValuePrompt, value)) {
                g.setCell(Cell{row, settingcolumn::Value}, value);
                referenceChanged_ = true;
            }
        }
        break;
    }
    gridChanged(id);
}

// Offers the captions now in row 1, each once and without empty ones, so a column can take over
// the caption of another.
void ReportWorkspace::showColumnChooser(int column, int x)
{
    // Remembered because the choice arrives later, in chooseColumnCaption, which is given only the
    // index.
    chooserColumn_ = column;
    DropDownBox &chooser = box(BoxId::ColumnChooser);
    chooser.clear();
    for (int c = 0; c < tablecolumn::ReadCount; ++c) {
        const QString caption = reportGrid().cell(Cell{1, c});
        if (!caption.isEmpty() && !chooser.items.contains(caption))
            chooser.items << caption;
    }
    // An empty caption is not in the list, so the index becomes -1 and nothing is preselected.
    chooser.index = int(chooser.items.indexOf(reportGrid().cell(Cell{1, column})));
    chooser.visible = true;
    host_->placeColumnChooser(x);
    boxChanged(BoxId::ColumnChooser);
}

void ReportWorkspace::chooseColumnCaption(int index)
{
    DropDownBox &chooser = box(BoxId::ColumnChooser);
    // An index outside the list changes nothing, but the chooser is closed all the same.
    if (index >= 0 && index < chooser.items.size()) {
        chooser.index = index;
        reportGrid().setCell(Cell{1, chooserColumn_}, chooser.items[index]);
        configChanged_ = true;
        gridChanged(GridId::Report);
    }
    chooser.visible = false;
    boxChanged(BoxId::ColumnChooser);
}

// The two sections must be stored before saveConfigFile, which writes the list and then releases
// it. Every call has to be followed by anotherDumpDone, which ends the busy state begun here.
void ReportWorkspace::prepareForAnotherDump()
{
    storeLeftSection();
    storeReferenceSection();
    saveConfigFile();
    closeCompanions();
    configChanged_ = false;
    busy(true);
}

void ReportWorkspace::anotherDumpDone(bool loaded)
{
    if (loaded) {
        ShowHeatSystems(true);
    } else {
        // Still the dump it had: its configuration, saved and released above, read again.
        LoadConfig();
    }
    busy(false);
}

// Until a file of a known kind has been chosen nothing is altered, so cancelling or picking
// another file leaves the shown dump and its configuration as they were.
void ReportWorkspace::loadAnotherDump()
{
    // Without a stored folder the dialog starts in "Arhiv" under the program's folder.
    const QString stored = ws::folderPart(state_.settings.names.Dvz);
    const QString folder = stored.isEmpty() ? QDir(state_.programDir).filePath(QStringLiteral("Arhiv"))
                                            : ws::resolveModulePath(state_.programDir, stored);
    const QString path = host_->chooseDumpFile(folder);
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    const QString type = dumpModelOf(info);
    if (type.isEmpty()) {
        prompter().message(ws::kApplicationTitle, QStringLiteral("Неизвестный тип счетчика"));
        return;
    }
    // The shown dump's names are kept because the state takes the new ones before the opening is
    // known to succeed.
    const QString shownType = state_.ArchiveModelName, shownNumber = state_.ArchiveMeterNumber;
    const QString number = meterNumberOf(info);
    state_.ArchiveModelName = type;
    state_.ArchiveMeterNumber = number;
    prepareForAnotherDump();
    state_.ArchiveReloaded = true;
    // The opening says why a dump that cannot be decoded is not loaded.
    const bool loaded = host_->reloadArchive(path, number, type, info.path().contains(QLatin1String("Sklavor"))) == 0;
    // The opening reports success as 0. On any other result the names and the reload mark go back,
    // so that the state describes the dump still on screen.
    if (!loaded) {
        state_.ArchiveReloaded = false;
        state_.ArchiveModelName = shownType;
        state_.ArchiveMeterNumber = shownNumber;
    }
    // Called for both outcomes, since the busy state has to end either way.
    anotherDumpDone(loaded);
}

} // namespace reports
