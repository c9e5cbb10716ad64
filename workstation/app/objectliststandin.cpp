/*
 * Fills a table widget with the shown state records and keeps the chosen row in the settings.
 * Record i stands in row i + 1, since row 0 is hidden. BuildObjectList sets the row count, writes
 * all cells and marks the chosen row; the refresh methods rewrite just the identity or the value
 * cells of the rows already there. After values are written, the columns from 13 on are shown or
 * hidden by their content and the view settings.
 */
#include "workstation/app/objectliststandin.h"

#include "platform/numformat.h"
#include "platform/prompter.h"
#include "workstation/app/alarmlists.h"
#include "workstation/core/modulepaths.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>

namespace {

QString fixed(float v, const char *pattern)
{
    return numfmt::formatFloat(QString::fromLatin1(pattern), double(v));
}

void setCell(QTableWidget *grid, int row, int column, const QString &text)
{
    // A column the grid does not have is passed over, so the writers below need not know how wide
    // the grid is.
    if (column >= grid->columnCount())
        return;
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    // Only a changed text is set, so refreshing equal values raises no change signals and no
    // repainting.
    if (item->text() != text)
        item->setText(text);
}

// A Windows colour value (0x00BBGGRR) as a colour.
QColor windowsColour(int value)
{
    // The lowest byte is red: 0x000000FF gives (255, 0, 0) and 0x00FF0000 gives (0, 0, 255).
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace

ObjectListStandIn::ObjectListStandIn(ws::WorkstationState &state, QTableWidget *objectList, AlarmLists &alarmLists)
    : state_(state), list_(objectList), alarmLists_(alarmLists)
{
    QObject::connect(list_, &QTableWidget::currentCellChanged, list_, [this](int row, int) {
        // The table reports row -1 when it has no current cell; that and the hidden row 0 must not
        // replace the remembered row.
        if (row >= 1)
            selectRow(row);
    });
}

QString ObjectListStandIn::objectListCell(int row, int column) const
{
    if (row < 1 || row >= list_->rowCount() || column < 0 || column >= list_->columnCount())
        return QString();
    const QTableWidgetItem *item = list_->item(row, column);
    return item ? item->text() : QString();
}

void ObjectListStandIn::BuildObjectList(int row, bool keepFilters)
{
    (void)keepFilters;
    const int count = state_.meters.meterCount();
    // One row below the heading stays even without records: 0 records give 2 rows, 3 records give
    // 4.
    list_->setRowCount(std::max(count, 1) + 1);
    for (int i = 0; i < count; ++i) {
        writeIdentity(i + 1, i);
        writeValues(i + 1, i);
    }
    fitValueColumns();
    // Row 0 stands for the list's fixed heading row; the grid has its own heading.
    list_->setRowHidden(0, true);
    // With 3 records a wanted row 3 is kept, while 4 is past the end and becomes 1.
    selectRow(row < list_->rowCount() ? row : 1);
}

void ObjectListStandIn::RefreshObjectListTexts()
{
    // A different count means that records came or went, and rewriting row by row would leave rows
    // missing or left over. The full build keeps the row remembered in SlctRow.
    if (list_->rowCount() != state_.meters.meterCount() + 1) {
        BuildObjectList(state_.settings.table.SlctRow, false);
        return;
    }
    for (int i = 0; i < state_.meters.meterCount(); ++i)
        writeIdentity(i + 1, i);
}

void ObjectListStandIn::RefreshObjectListValues()
{
    // This refresh does not add rows, so it stops at the grid's last row when there are more
    // records than rows.
    for (int i = 0; i < state_.meters.meterCount() && i + 1 < list_->rowCount(); ++i)
        writeValues(i + 1, i);
    fitValueColumns();
}

void ObjectListStandIn::RefreshGroupsAndErrors()
{
    // SlctRow counts from 1 and the records from 0: row 2 is shown[1]. Without a valid record an
    // empty group name is passed on.
    const QString group = state_.meters.validIndex(state_.settings.table.SlctRow - 1)
                              ? state_.meters.shown[size_t(state_.settings.table.SlctRow - 1)].Group
                              : QString();
    alarmLists_.RefreshGroupsAndErrors(group);
}

void ObjectListStandIn::writeIdentity(int row, int index)
{
    const ws::MeterState &m = state_.meters.shown[size_t(index)];
    setCell(list_, row, 1, QString::number(index));
    setCell(list_, row, 2, m.Group);
    setCell(list_, row, 3, m.Street);
    setCell(list_, row, 4, m.House);
    setCell(list_, row, 5, m.Subscriber);
    setCell(list_, row, 6, QString::number(m.Number));
    setCell(list_, row, 7, m.DeviceTypeName);
    setCell(list_, row, 8, m.Comment);
    setCell(list_, row, 9, m.Nk);
    setCell(list_, row, 10, m.SystemTypeName);
    setCell(list_, row, 11, m.SchemeCode);
    setCell(list_, row, 12, m.StateText);
    // The colour is set even when the text has not changed. The item is missing if the grid has no
    // column 12, as setCell then creates none.
    if (QTableWidgetItem *state = list_->item(row, 12))
        state->setBackground(windowsColour(m.StateColour));
}

void ObjectListStandIn::writeValues(int row, int index)
{
    // Values of the channels the heat system's scheme has; the others stay empty.
    const ws::MeterState &m = state_.meters.shown[size_t(index)];
    const bool massFlow = state_.settings.obmen.F_rashod;
    const bool massIntegrators = state_.settings.obmen.F_integr;
    // An absent channel is written as empty text rather than skipped: a value left from an earlier
    // state disappears, and fitValueColumns can hide the column.
    const auto value = [&](int column, bool present, float v, const char *pattern) {
        setCell(list_, row, column, present ? fixed(v, pattern) : QString());
    };
    value(13, m.HeatCounted, m.W, "0.000");
    // Step k = 1 writes columns 15, 25 and 29. With FlowCount 2, columns 14, 15, 28 and 29 get
    // values while 16 and 30 are emptied.
    for (int k = 0; k < 3; ++k) {
        const size_t i = size_t(k);
        value(14 + k, k < m.FlowCount, massFlow ? m.Gm[i] : m.G[i], "0.000");
        value(24 + k, k < m.PressCount, m.P[i], "0.00");
        value(28 + k, k < m.FlowCount, massIntegrators ? m.M[i] : m.V[i], "0.00");
    }
    for (int k = 0; k < 4; ++k)
        value(19 + k, k < m.TempCount, m.t[size_t(k)], "0.00");
    value(27, m.HeatCounted, m.Q, "0.000");
}

void ObjectListStandIn::fitValueColumns()
{
    // As the list fits its columns: a column without text is hidden, one with text
    // shown at its width.
    const auto *heatSystems = list_->window()->findChild<QAction *>(QStringLiteral("TSist"));
    // A window without the "TSist" action counts as having the value columns switched on.
    const bool valuesShown = !heatSystems || heatSystems->isChecked();
    for (int c = 13; c < list_->columnCount(); ++c) {
        bool text = false;
        for (int r = 1; r < list_->rowCount() && !text; ++r)
            text = !objectListCell(r, c).isEmpty();
        const bool shown = valuesShown && text && state_.settings.splitters.objectList[size_t(c)].visible;
        list_->setColumnHidden(c, !shown);
        if (shown)
            list_->resizeColumnToContents(c);
    }
}

void ObjectListStandIn::selectRow(int row)
{
    // Every row is rewritten, so the mark of the row chosen before goes away and one ">" at most
    // remains.
    for (int r = 1; r < list_->rowCount(); ++r)
        setCell(list_, r, 0, r == row ? QStringLiteral(">") : QString());
    state_.settings.table.SlctRow = row;
}

void ObjectListStandIn::showPage(int page)
{
    // The pages are found by object name in the list's top-level window; without them the call
    // does nothing. Page -1 hides the whole widget, and a number past the last page shows it with
    // its current page unchanged.
    auto *pages = list_->window()->findChild<QStackedWidget *>(QStringLiteral("PageControl2"));
    if (!pages)
        return;
    pages->setVisible(page >= 0);
    if (page >= 0 && page < pages->count())
        pages->setCurrentIndex(page);
}
