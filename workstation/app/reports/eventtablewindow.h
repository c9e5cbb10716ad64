#pragma once
// EventTableWindow "Таблица", the event table: the report grid's event rows with a note per
// event, the rows a dispatcher does not need hidden unless every event is asked for,
// and the row picked in the event chart highlighted.
#include "workstation/reports/chartsource.h"

#include <QWidget>
#include <vector>

class QTableView;
class EventTableModel;
class ChartsWindow;

class EventTableWindow : public QWidget {
    Q_OBJECT
public:
    explicit EventTableWindow(QWidget *parent = nullptr);

    void setSource(reports::ChartSource *source) { source_ = source; }
    void setChartWindow(ChartsWindow *chart) { chart_ = chart; }

    // Copies the event rows, writes the notes, hides rows by the filter unless
    // `showAll`, and prepares the event chart's group list.
    void FillEventTable(bool showAll);

    bool rowShown(int row) const;
    const std::vector<bool> &shownRows() const { return shown_; }
    int highlightedRow() const { return highlightedRow_; }
    void setHighlightedRow(int row);
    // The grid's current row, scrolled into view.
    void setCurrentRow(int row);
    int currentRow() const;
    // The background the grid paints a row with.
    QColor rowBackground(int row) const;
    QTableView *grid() const { return grid_; }
    EventTableModel *model() const { return model_; }

private:
    void fitColumns();

    reports::ChartSource *source_ = nullptr;
    ChartsWindow *chart_ = nullptr;
    QTableView *grid_ = nullptr;
    EventTableModel *model_ = nullptr;
    std::vector<bool> shown_;
    int highlightedRow_ = -1;
    int beginRow_ = -1, endRow_ = -1;
};
