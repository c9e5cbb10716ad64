/*
 * Keeps two alarm grids up to date: the errors list, filled from the meters' shown states, and the
 * signalling list, filled from the database. Each refill also sets its tab's visibility, the
 * column widths and the tab colours. Data starts at grid row 1, and the grids serve as the store
 * of what was last shown: the signalling refill reads its old rows back to find the changed ones,
 * and colourTabs() reads both grids. Changed signalling rows get a report written and are passed
 * to the notice control, if setNoticeControl() has supplied one. The notice window is owned and
 * driven from here as well.
 */
#include "workstation/app/alarmlists.h"

#include "platform/clock.h"
#include "platform/programlauncher.h"
#include "platform/cell.h"
#include "platform/prompter.h"
#include "platform/windowscolour.h"
#include "workstation/app/gridcolumnfit.h"
#include "workstation/app/noticewindow.h"
#include "workstation/app/pagecontrol.h"
#include "workstation/core/alarmreport.h"
#include "workstation/core/errorslist.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/signallinglist.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QSqlDatabase>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace {

// A cell without an item reads as empty text, so the result has one entry per column. A row
// outside the grid gives all empty texts.
QStringList rowTexts(const QTableWidget *grid, int row)
{
    QStringList texts;
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QTableWidgetItem *item = grid->item(row, c);
        texts << (item ? item->text() : QString());
    }
    return texts;
}

// The errors list's cells: value cells by their mark, switched-off heat systems grey, one
// meter's heat systems in consecutive rows drawn as one block.
class ErrorsDelegate : public QStyledItemDelegate {
public:
    ErrorsDelegate(QTableWidget *grid, ws::WorkstationState &state) : QStyledItemDelegate(grid), grid_(grid), state_(state) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int row = index.row(), column = index.column();
        const QString text = index.data().toString();
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        // Columns after 12 hold values. Their colours come from the text alone, so a value cell
        // keeps them even in a selected row; an empty one is painted like the ordinary columns
        // below.
        if (column > 12 && !text.isEmpty()) {
            QColor brush = Qt::white, pen = option.palette.color(QPalette::Text);
            switch (ws::errorCellPaint(text)) {
            case ws::ErrorCellPaint::OutOfLimits: brush = wincolour::toQColor(ws::kOutOfLimitsBrush); pen = Qt::red; break;
            case ws::ErrorCellPaint::SensorFault: brush = wincolour::toQColor(ws::kSensorFaultBrush); pen = Qt::yellow; break;
            case ws::ErrorCellPaint::Plain: break;
            }
            p->fillRect(r, brush);
            p->setPen(pen);
            // The first character is left out of the drawn text.
            p->drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text.mid(1));
            return;
        }
        const QStringList here = rowTexts(grid_, row);
        QColor brush = option.palette.color(QPalette::Base), pen = option.palette.color(QPalette::Text);
        // Selection is tested first, so a selected row shows the highlight even when its heat
        // system is switched off.
        if (selected) {
            brush = option.palette.color(QPalette::Highlight);
            pen = Qt::white;
        } else if (switchedOff(here)) {
            brush = wincolour::toQColor(ws::kSwitchedOffBrush);
            pen = Qt::gray;
        }
        p->fillRect(r, brush);
        // A cell that joins the one above is drawn in its own background colour. The text
        // disappears from view but stays in the grid, where rowTexts() still finds it.
        const bool hidden = row > 0 && ws::joinsRowAbove(rowTexts(grid_, row - 1), here, column);
        p->setPen(hidden ? brush : pen);
        p->drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    }

private:
    // Column 1 holds the index into meters.shown. A blank row or text that is not a number counts
    // as not switched off, and so does an index that is no longer valid.
    bool switchedOff(const QStringList &row) const
    {
        bool ok = false;
        const int index = row.value(1).toInt(&ok);
        return ok && state_.meters.validIndex(index) && state_.meters.shown[size_t(index)].SwitchedOff;
    }
    QTableWidget *grid_;
    ws::WorkstationState &state_;
};

// Reuses the cell's item where there is one; a new item passes to the grid, which deletes it.
void setCell(QTableWidget *grid, Cell at, const QString &text)
{
    if (QTableWidgetItem *item = grid->item(at.row, at.column))
        item->setText(text);
    else
        grid->setItem(at.row, at.column, new QTableWidgetItem(text));
}

} // namespace

AlarmLists::AlarmLists(ws::WorkstationState &state, QTableWidget *errors, QTableWidget *signalling, PageControl *pages,
                       ws::MonitoringSeam &monitoring, ws::ViewsSeam &views, QWidget *mainWindow)
    : QObject(mainWindow), state_(state), errors_(errors), signalling_(signalling), pages_(pages),
      monitoring_(monitoring), views_(views)
{
    // setItemDelegate() doesn't take ownership; the delegate is deleted with the grid, which it
    // has as its parent.
    errors_->setItemDelegate(new ErrorsDelegate(errors_, state_));
    // AutoFitColumns(StringGrid3, 12, 1): from the state column on, a column shows
    // while it holds text; switched-off columns stay hidden.
    errorsFit_ = new GridColumnFit(errors_, ws::objectcolumn::State);
    // A column beyond the saved layout counts as switched on, and its width limit below is 0. Both
    // functions read the settings at each call, so a changed layout takes effect at the next fit.
    errorsFit_->switchedOn = [this](int column) {
        const auto &layout = state_.settings.splitters.objectList;
        return column >= int(layout.size()) || layout[size_t(column)].visible;
    };
    errorsFit_->widthLimit = [this](int column) {
        const auto &layout = state_.settings.splitters.objectList;
        return column < int(layout.size()) ? ws::objectColumnWidthLimit(layout[size_t(column)], column) : 0;
    };
    signallingFit_ = new GridColumnFit(signalling_);
    notice_ = new AlarmNoticeWindow(state_, mainWindow);
    buildMenus();
}

AlarmLists::~AlarmLists() = default;

// The notice window needs the same control, so it is passed on. Until this is called control_ has
// to be checked before use, as refillSignallingList() does.
void AlarmLists::setNoticeControl(ws::NoticeControl *control)
{
    control_ = control;
    notice_->setNoticeControl(control);
}

void AlarmLists::buildMenus()
{
    auto *errorsMenu = new QMenu(errors_);
    errorsMenu->setObjectName(QStringLiteral("PopupMenu4"));
    // An action group is exclusive by default, so checking one of the two choices clears the
    // other.
    auto *group = new QActionGroup(errorsMenu);
    allGroups_ = errorsMenu->addAction(QStringLiteral("Все группы"));
    allGroups_->setObjectName(QStringLiteral("AllGroup"));
    currentGroup_ = errorsMenu->addAction(QStringLiteral("Текущая группа"));
    currentGroup_->setObjectName(QStringLiteral("TekGroup"));
    for (QAction *a : {allGroups_, currentGroup_}) {
        a->setCheckable(true);
        group->addAction(a);
        // The next Timer2 tick refills the list for the new choice.
        connect(a, &QAction::triggered, this, [this] { monitoring_.refreshSoon(); });
    }
    // setChecked() does not emit triggered, so building the menu asks for no refresh.
    allGroups_->setChecked(true);
    errors_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(errors_, &QWidget::customContextMenuRequested, errorsMenu,
            [this, errorsMenu](const QPoint &at) { errorsMenu->popup(errors_->viewport()->mapToGlobal(at)); });

    auto *signallingMenu = new QMenu(signalling_);
    signallingMenu->setObjectName(QStringLiteral("PopupMenu5"));
    switchOffControl_ = signallingMenu->addAction(QStringLiteral("Отключить контроль"));
    switchOffControl_->setObjectName(QStringLiteral("N62"));
    connect(switchOffControl_, &QAction::triggered, this, &AlarmLists::switchOffContextRowControl);
    signalling_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(signalling_, &QWidget::customContextMenuRequested, signallingMenu,
            [this, signallingMenu](const QPoint &at) {
                // The menu's action carries no position, so the row is remembered here. Below the
                // last row rowAt() gives -1, which switchOffContextRowControl() refuses.
                contextRow_ = signalling_->rowAt(at.y());   // the row the menu acts on
                signallingMenu->popup(signalling_->viewport()->mapToGlobal(at));
            });
}

bool AlarmLists::currentGroupOnly() const
{
    return currentGroup_->isChecked();
}

// Uses trigger() and not setChecked(), so that the handler set in buildMenus() runs and the list
// is refilled as after a click.
void AlarmLists::setCurrentGroupOnly(bool on)
{
    (on ? currentGroup_ : allGroups_)->trigger();
}

// ---- errors list ----

void AlarmLists::FillErrorRow(int row, int index)
{
    // Row 0 is not a data row. An index that is not valid leaves the grid as it was.
    if (!state_.meters.validIndex(index) || row < 1)
        return;
    if (errors_->rowCount() <= row)
        errors_->setRowCount(row + 1);
    const ws::ErrorListRow cells =
        ws::errorRowCells(state_.meters.shown[size_t(index)], index, state_.settings.obmen.F_rashod);
    // Column 0 is left alone, and the loop stops at the shorter of the record and the grid.
    for (int c = 1; c < ws::kErrorListColumns && c < errors_->columnCount(); ++c) {
        // Column 23 is not written here and keeps the text it has.
        if (c == 23)
            continue;
        setCell(errors_, Cell{row, c}, cells[size_t(c)]);
    }
    // Done for each row, so a call for a single row also leaves the tab colours and the column
    // widths up to date.
    colourTabs();
    // The columns before the state column start with the object list's widths and
    // grow, as the list's do, to show their captions and texts.
    errorsFit_->fit(ws::objectcolumn::Group);
}

// Collects the meters' indexes in ascending order and leaves the drawing to showErrorRows(). The
// group is compared only while the "current group" choice is checked.
void AlarmLists::RefreshGroupsAndErrors(const QString &selectedGroup)
{
    const bool groupOnly = currentGroupOnly();
    std::vector<int> listed;
    for (int i = 0; i < state_.meters.meterCount(); ++i) {
        const ws::MeterState &r = state_.meters.shown[size_t(i)];
        if (ws::belongsInErrorsList(r.StateText) && (!groupOnly || r.Group == selectedGroup))
            listed.push_back(i);
    }
    showErrorRows(listed);
}

void AlarmLists::showErrorRows(const std::vector<int> &listed)
{
    // Row 0 and at least one data row are kept: three listed meters give 4 rows, none gives 2.
    errors_->setRowCount(std::max<int>(2, int(listed.size()) + 1));
    // With nothing listed no row is filled, so row 1 has to be blanked or it would keep an old
    // meter. The empty column 1 also makes colourTabs() pass over it.
    if (listed.empty()) {
        for (int c = 0; c < errors_->columnCount(); ++c)
            setCell(errors_, Cell{1, c}, QString());
    }
    for (size_t k = 0; k < listed.size(); ++k)
        FillErrorRow(int(k) + 1, listed[k]);
    pages_->setTabVisible(kErrorsTab, !listed.empty());
    // FillErrorRow() colours the tabs too, but it isn't called for an empty list.
    colourTabs();
}

// ---- signalling list ----

void AlarmLists::FillAlarmTable()
{
    QString error;
    // The failure goes to the log and not to a message box. The text is passed through "%s" so
    // that a percent sign in it isn't read as a format.
    if (!refillSignallingList(&error))
        qWarning("%s", qPrintable(error));
}

bool AlarmLists::refillSignallingList(QString *error)
{
    std::vector<ws::ImpulseHeadRow> heads;
    // The `false` keeps database() from opening a closed connection by itself. If the read fails
    // the grid still shows the previous rows.
    if (!ws::readImpulseHeads(QSqlDatabase::database(state_.connectionName, false), heads, error))
        return false;
    // The old rows must be copied before the grid is resized and overwritten, as
    // refreshSignallingList() compares against them to find the changes.
    std::vector<ws::SignallingCells> previous;
    for (int r = 1; r < signalling_->rowCount(); ++r) {
        ws::SignallingCells cells;
        const QStringList texts = rowTexts(signalling_, r);
        for (int c = 0; c < ws::kSignallingColumns; ++c)
            cells[size_t(c)] = texts.value(c);
        previous.push_back(cells);
    }
    const ws::SignallingRefresh refresh = ws::refreshSignallingList(heads, previous);
    signalling_->setRowCount(std::max<int>(2, int(refresh.rows.size()) + 1));
    // Row 1 remains even for an empty result, so it is cleared before the new rows are written.
    for (int c = 0; c < ws::kSignallingColumns; ++c)
        setCell(signalling_, Cell{1, c}, QString());
    for (size_t k = 0; k < refresh.rows.size(); ++k)
        for (int c = 0; c < ws::kSignallingColumns; ++c)
            setCell(signalling_, Cell{int(k) + 1, c}, refresh.rows[k][size_t(c)]);
    signallingFit_->fit();
    pages_->setTabVisible(kSignallingTab, refresh.tabVisible);
    views_.RestoreTabCaptions();

    // changedRows holds grid row numbers, which start at 1, while refresh.rows starts at 0: grid
    // row 3 is refresh.rows[2].
    for (const int row : refresh.changedRows) {
        const ws::AlarmReportResult written =
            ws::writeAlarmReport(state_.programDir, refresh.rows[size_t(row - 1)], currentClock().now());
        // The grid already shows the new rows when a folder error ends the refill. A caller that
        // passed no `error` learns of it from the false alone.
        if (!written.folderError.isEmpty()) {
            if (error)
                *error = written.folderError;
            return false;
        }
        // The report is written before the control hears of the row.
        if (control_)
            control_->signalRowChanged(row);
    }
    colourTabs();
    return true;
}

void AlarmLists::switchOffContextRowControl()
{
    // Checked again at the click, because a refill may have shortened the grid since the menu was
    // opened.
    if (contextRow_ < 1 || contextRow_ >= signalling_->rowCount())
        return;
    const QStringList texts = rowTexts(signalling_, contextRow_);
    QString error;
    // A write the database refused (a full disk) is said, never taken for done.
    if (!ws::switchOffControl(QSqlDatabase::database(state_.connectionName, false), texts.value(3), texts.value(7),
                              &error)
        && !error.isEmpty())
        prompter().message(ws::kApplicationTitle, QStringLiteral("Контроль не отключен: ") + error, Prompter::Critical);
}

void AlarmLists::openAlarmReport()
{
    // currentRow() is -1 when nothing is selected; max() then picks the first data row.
    const int row = std::max(1, signalling_->currentRow());
    const QString meter = row < signalling_->rowCount() ? rowTexts(signalling_, row).value(2) : QString();
    // Covers both a grid without data rows and the blank row that stands for an empty list.
    if (meter.trimmed().isEmpty()) {
        prompter().message(ws::kApplicationTitle, ws::NoSignallingRowsText);
        return;
    }
    const QString path = ws::alarmReportPath(state_.programDir, meter);
    // An empty path is treated like a report that does not exist.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        prompter().message(ws::kApplicationTitle, ws::noAlarmReportText(meter));
        return;
    }
    launcher::openDocument(path);
}

void AlarmLists::colourTabs()
{
    const ws::TableSection &t = state_.settings.table;
    QStringList states;
    // Works from the grid's texts, not from the meters, so the colour matches the rows on display.
    // Rows with an empty column 1 are placeholders and are skipped; column 12 is the state text.
    for (int r = 1; r < errors_->rowCount(); ++r) {
        const QStringList texts = rowTexts(errors_, r);
        if (!texts.value(1).isEmpty())
            states << texts.value(12);
    }
    pages_->setTabColour(kErrorsTab, wincolour::toQColor(ws::errorsTabColour(states, t.GrpColor[1], t.GrpColor[2])));
    std::vector<ws::SignallingCells> rows;
    for (int r = 1; r < signalling_->rowCount(); ++r) {
        ws::SignallingCells cells;
        const QStringList texts = rowTexts(signalling_, r);
        for (int c = 0; c < ws::kSignallingColumns; ++c)
            cells[size_t(c)] = texts.value(c);
        rows.push_back(cells);
    }
    // A negative colour means none: it becomes an invalid QColor instead of going through the
    // conversion.
    const int signalColour = ws::signallingTabColour(rows, t.GrpColor[1], -1);
    pages_->setTabColour(kSignallingTab, signalColour < 0 ? QColor() : wincolour::toQColor(signalColour));
}

// ---- NoticeWindow ----

bool AlarmLists::isNoticeVisible() const
{
    return notice_->isVisible();
}

// Covers any modal window of the application, message boxes included.
bool AlarmLists::modalWindowOpen() const
{
    return QApplication::activeModalWidget() != nullptr;
}

void AlarmLists::showErrorNotice(const ws::ErrorNotice &notice)
{
    notice_->showErrorNotice(notice);
}

void AlarmLists::showSignalNotice(const ws::SignalNotice &notice)
{
    notice_->showSignalNotice(notice);
}

void AlarmLists::raiseNotice()
{
    notice_->raiseNotice();
}

void AlarmLists::hideNotice()
{
    notice_->hide();
}

bool AlarmLists::signallingTabVisible() const
{
    return pages_->isTabVisible(kSignallingTab);
}

// Leaves out row 0, and max() covers a grid with no rows at all. The blank row of an empty list is
// counted, so after an empty refill the result is 1.
int AlarmLists::signallingRowCount() const
{
    return std::max(0, signalling_->rowCount() - 1);
}

// `dataRow` counts from 0, so 0 reads grid row 1. A row outside the grid gives empty texts, and
// column 7 is not passed on.
ws::SignallingRow AlarmLists::signallingRow(int dataRow) const
{
    const QStringList t = rowTexts(signalling_, dataRow + 1);
    return {t.value(0), t.value(1), t.value(2), t.value(3), t.value(4), t.value(5), t.value(6)};
}
