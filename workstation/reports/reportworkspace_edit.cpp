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

} // namespace

// Name, then value, of a header or footer row the operator may edit.
void ReportWorkspace::editNameAndValue(int n, int row)
{
    ReportGrid &g = grid(n);
    QString name = g.cell(1, row);
    if (!ask(kNamePrompt, name))
        return;
    g.setCell(1, row, name);
    ConfigChanged = true;
    QString value = g.cell(2, row);
    if (ask(kValuePrompt, value))
        g.setCell(2, row, value);
}

void ReportWorkspace::gridPress(int n, int column, int row, bool right, int x)
{
    ReportGrid &g = grid(n);
    if (n == 1) {
        box(6).visible = false;
        boxChanged(6);
        if (row == 1 && g.cell(column, 1).startsWith(QLatin1String("->")))
            g.setCell(column, 1, settingsColumnName(column));
    }
    if (right) {
        if (n == 1 && row == 1)
            ShowColumnChooser(column, x);
        host_->gridChanged(n);
        return;
    }
    if (row <= 0 || !g.contains(column, row))
        return;
    switch (n) {
    case 1:
        if (row == 1) {
            QString caption = g.cell(column, 1);
            if (ask(kNamePrompt, caption)) {
                g.setCell(column, 1, caption);
                ConfigChanged = true;
            }
        } else if (row == 2) {
            g.setCell(column, 2, toggled(g.cell(column, 2)));
            ConfigChanged = true;
        }
        break;
    case 2:
        if (column == 0) {
            const QString flag = g.cell(0, row);
            g.setCell(0, row, nextHeaderFlag(flag));
            ConfigChanged = ConfigChanged || flag != g.cell(0, row);
        } else if (g.cell(0, row) == QLatin1String("0") || g.cell(0, row) == QLatin1String("1")) {
            editNameAndValue(2, row);
        }
        break;
    case 3:
        if (column == 0) {
            g.setCell(0, row, toggled(g.cell(0, row)));
            ConfigChanged = true;
        } else if (g.cell(0, row) == QLatin1String("0") || g.cell(0, row) == QLatin1String("1")) {
            editNameAndValue(3, row);
        }
        break;
    case 4:
        if (column == 0)
            g.setCell(0, row, toggled(g.cell(0, row)));
        ConfigChanged = true;
        break;
    case 5:
        if (column == 0) {
            g.setCell(0, row, toggled(g.cell(0, row)));
        } else {
            QString value = g.cell(2, row);
            if (ask(kValuePrompt, value)) {
                g.setCell(2, row, value);
                ReferenceChanged = true;
            }
        }
        break;
    default:
        break;
    }
    host_->gridChanged(n);
}

void ReportWorkspace::ShowColumnChooser(int column, int x)
{
    ColumnChooserColumn = column;
    DropDownBox &chooser = box(6);
    chooser.clear();
    for (int c = 0; c < 24; ++c) {
        const QString caption = grid(1).cell(c, 1);
        if (!caption.isEmpty() && !chooser.items.contains(caption))
            chooser.items << caption;
    }
    chooser.index = int(chooser.items.indexOf(grid(1).cell(column, 1)));
    chooser.visible = true;
    host_->placeColumnChooser(x);
    boxChanged(6);
}

void ReportWorkspace::ComboBox6Click(int index)
{
    DropDownBox &chooser = box(6);
    if (index >= 0 && index < chooser.items.size()) {
        chooser.index = index;
        grid(1).setCell(ColumnChooserColumn, 1, chooser.items[index]);
        ConfigChanged = true;
        host_->gridChanged(1);
    }
    chooser.visible = false;
    boxChanged(6);
}

void ReportWorkspace::ToolButton5Click()
{
    const QString stored = ws::folderPart(state_.settings.names.Dvz);
    const QString folder = stored.isEmpty() ? QDir(state_.programDir).filePath(QStringLiteral("Arhiv"))
                                            : ws::resolveModulePath(state_.programDir, stored);
    const QString path = host_->chooseDumpFile(folder);
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    QString type;
    for (const DumpKind &k : kDumpKinds)
        if (info.suffix().toLower() == QLatin1String(k.extension))
            type = QString::fromUtf8(k.type);
    if (type.isEmpty()) {
        prompter().message(ws::kApplicationTitle, QStringLiteral("Неизвестный тип счетчика"));
        return;
    }
    state_.ArchiveModelName = type;

    storeLeftSection();
    if (ReferenceChanged) {
        DeleteConfigSpr();
        WriteConfigSpr();
        ReferenceChanged = false;
    }
    SaveConfig();
    host_->closeCalendar();
    charts_->closeWindows();
    statements_->closePreview();
    ConfigChanged = false;
    state_.ArchiveReloaded = true;
    busy(true);

    QString number = info.completeBaseName();
    while (number.startsWith(QLatin1Char('0')))
        number.remove(0, 1);
    state_.ArchiveMeterNumber = number;
    const bool collector = info.path().contains(QLatin1String("Sklavor"));
    if (host_->reloadArchive(path, number, type, collector) != 0) {
        state_.ArchiveReloaded = false;
        WindowShown = false;
        busy(false);
        host_->closeWindow();
        return;
    }
    ShowHeatSystems(true);
    busy(false);
}

} // namespace reports
