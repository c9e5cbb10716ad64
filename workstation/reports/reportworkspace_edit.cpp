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
    if (flag == QLatin1String("3"))
        return QStringLiteral("4");
    if (flag == QLatin1String("4"))
        return QStringLiteral("3");
    return flag;
}

bool ask(const QString &prompt, QString &value)
{
    return prompter().inputQuery(kEditCaption, prompt, value);
}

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
    QString name = g.cell(1, row);
    if (!ask(kNamePrompt, name))
        return;
    g.setCell(1, row, name);
    configChanged_ = true;
    QString value = g.cell(2, row);
    if (ask(kValuePrompt, value))
        g.setCell(2, row, value);
}

void ReportWorkspace::gridPress(GridId id, int column, int row, bool right, int x)
{
    ReportGrid &g = grid(id);
    if (id == GridId::Report) {
        box(BoxId::ColumnChooser).visible = false;
        boxChanged(BoxId::ColumnChooser);
        if (row == 1 && g.cell(column, 1).startsWith(QLatin1String("->")))
            g.setCell(column, 1, settingsColumnName(column));
    }
    if (right) {
        if (id == GridId::Report && row == 1)
            showColumnChooser(column, x);
        gridChanged(id);
        return;
    }
    if (row <= 0 || !g.contains(column, row))
        return;
    switch (id) {
    case GridId::Report:
        if (row == 1) {
            QString caption = g.cell(column, 1);
            if (ask(kNamePrompt, caption)) {
                g.setCell(column, 1, caption);
                configChanged_ = true;
            }
        } else if (row == 2) {
            g.setCell(column, 2, toggled(g.cell(column, 2)));
            configChanged_ = true;
        }
        break;
    case GridId::Header:
        if (column == 0) {
            const QString flag = g.cell(0, row);
            g.setCell(0, row, nextHeaderFlag(flag));
            configChanged_ = configChanged_ || flag != g.cell(0, row);
        } else if (g.cell(0, row) == QLatin1String("0") || g.cell(0, row) == QLatin1String("1")) {
            editNameAndValue(GridId::Header, row);
        }
        break;
    case GridId::Footer:
        if (column == 0) {
            g.setCell(0, row, toggled(g.cell(0, row)));
            configChanged_ = true;
        } else if (g.cell(0, row) == QLatin1String("0") || g.cell(0, row) == QLatin1String("1")) {
            editNameAndValue(GridId::Footer, row);
        }
        break;
    case GridId::Chart:
        if (column == 0)
            g.setCell(0, row, toggled(g.cell(0, row)));
        configChanged_ = true;
        break;
    case GridId::Reference:
        if (column == 0) {
            g.setCell(0, row, toggled(g.cell(0, row)));
        } else {
            QString value = g.cell(2, row);
            if (ask(kValuePrompt, value)) {
                g.setCell(2, row, value);
                referenceChanged_ = true;
            }
        }
        break;
    }
    gridChanged(id);
}

void ReportWorkspace::showColumnChooser(int column, int x)
{
    chooserColumn_ = column;
    DropDownBox &chooser = box(BoxId::ColumnChooser);
    chooser.clear();
    for (int c = 0; c < 24; ++c) {
        const QString caption = reportGrid().cell(c, 1);
        if (!caption.isEmpty() && !chooser.items.contains(caption))
            chooser.items << caption;
    }
    chooser.index = int(chooser.items.indexOf(reportGrid().cell(column, 1)));
    chooser.visible = true;
    host_->placeColumnChooser(x);
    boxChanged(BoxId::ColumnChooser);
}

void ReportWorkspace::chooseColumnCaption(int index)
{
    DropDownBox &chooser = box(BoxId::ColumnChooser);
    if (index >= 0 && index < chooser.items.size()) {
        chooser.index = index;
        reportGrid().setCell(chooserColumn_, 1, chooser.items[index]);
        configChanged_ = true;
        gridChanged(GridId::Report);
    }
    chooser.visible = false;
    boxChanged(BoxId::ColumnChooser);
}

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

void ReportWorkspace::loadAnotherDump()
{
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
    const QString shownType = state_.ArchiveModelName, shownNumber = state_.ArchiveMeterNumber;
    const QString number = meterNumberOf(info);
    state_.ArchiveModelName = type;
    state_.ArchiveMeterNumber = number;
    prepareForAnotherDump();
    state_.ArchiveReloaded = true;
    // The opening says why a dump that cannot be decoded is not loaded.
    const bool loaded = host_->reloadArchive(path, number, type, info.path().contains(QLatin1String("Sklavor"))) == 0;
    if (!loaded) {
        state_.ArchiveReloaded = false;
        state_.ArchiveModelName = shownType;
        state_.ArchiveMeterNumber = shownNumber;
    }
    anotherDumpDone(loaded);
}

} // namespace reports
