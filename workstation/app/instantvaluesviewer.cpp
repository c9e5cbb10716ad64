/*
 * Shows a file of instantaneous values as a read-only table in a separate window. ViewMonExecute()
 * settles on a path, either picked by the operator or derived from the selected object's meter
 * record, and checks that the file exists. showFile() then reads it and replaces the grid's
 * contents; on a read error the previous table stays as it was.
 */
#include "workstation/app/instantvaluesviewer.h"

#include "platform/prompter.h"
#include "platform/widgets/filedialogs.h"
#include "workstation/core/exchangecontrol.h"
#include "workstation/core/instantvalues.h"
#include "workstation/core/modulepaths.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

InstantValuesViewer::InstantValuesViewer(ws::WorkstationState &state, ws::ViewsSeam &views, QWidget *parent)
    : QWidget(parent, Qt::Window), state_(state), views_(views)
{
    setObjectName(QStringLiteral("Form17"));
    setWindowTitle(QStringLiteral("Мгновенные значения"));
    resize(657, 675);
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    grid_->setColumnCount(23);
    grid_->verticalHeader()->setVisible(false);
    grid_->verticalHeader()->setDefaultSectionSize(20);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);
}

// Returns an empty string when the operator cancels, which ViewMonExecute() takes as a silent
// stop.
QString InstantValuesViewer::askForFile()
{
    const QString mon = state_.settings.names.Mon;
    // The dialog starts in the folder part of the Mon setting, resolved against the program
    // folder, or in the program folder itself when Mon is empty.
    const QString folder = mon.isEmpty() ? state_.programDir
                                         : ws::resolveModulePath(state_.programDir, ws::folderPart(mon));
    QFileDialog dialog(this, QString(), folder, QStringLiteral("Мгновенные значения (*.txt)"));
    filedialogs::prepare(dialog);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void InstantValuesViewer::ViewMonExecute(int tag)
{
    QString path;
    QString missingText;
    if (tag == 1) {
        path = askForFile();
        if (path.isEmpty())
            return;
        missingText = QStringLiteral("Файл мгновенных значений ") + path + QStringLiteral(" не найден");
    } else {
        bool ok = false;
        // Column 1 of the selected row holds the index into meters.shown as text. Blank or
        // non-numeric text fails toInt(), and validIndex() must pass before the index is used
        // below.
        const int index = views_.objectListCell(Cell{state_.settings.table.SlctRow, 1}).trimmed().toInt(&ok);
        if (!ok || !state_.meters.validIndex(index)) {
            prompter().message(ws::kApplicationTitle, ws::ExchangeControl::NoObjectText);
            return;
        }
        const ws::MeterState &record = state_.meters.shown[size_t(index)];
        path = ws::instantValuesPath(ws::resolveModulePath(state_.programDir, state_.settings.names.Mon), record).file;
        missingText = QStringLiteral("Файл мгновенных значений ВУ %1 не найден").arg(record.Number);
    }
    if (!QFileInfo(path).isFile()) {
        prompter().message(ws::kApplicationTitle, missingText);
        return;
    }
    showFile(path);
}

bool InstantValuesViewer::showFile(const QString &path)
{
    const ws::InstantValuesTable table = ws::readInstantValues(path);
    if (!table.error.isEmpty()) {
        prompter().message(ws::kApplicationTitle, table.error);
        return false;
    }
    // clear() drops the header labels along with the cells but keeps the row and column counts, so
    // the rows are resized and the labels set again afterwards.
    grid_->clear();
    // Row 0 of the table holds the captions and goes to the header, so 5 table rows give 4 grid
    // rows, with rows[1] landing in grid row 0.
    grid_->setRowCount(int(table.rows.size()) - 1);
    grid_->setHorizontalHeaderLabels(table.rows[0]);
    for (int r = 1; r < table.rows.size(); ++r)
        for (int c = 0; c < table.rows[r].size() && c < grid_->columnCount(); ++c)
            grid_->setItem(r - 1, c, new QTableWidgetItem(table.rows[r][c]));
    setWindowTitle(table.caption);
    show();
    raise();
    return true;
}
