#pragma once
// The column-fit rule (workstation/views/columnfit.h) carried out on one grid widget:
// it measures the cells and captions in the grid's fonts, applies the widths, and
// tells the operator's resizes (a drag or a double click on a caption's edge) from
// the program's, so that a column the operator sized keeps its width for good.
#include <QHash>
#include <QObject>
#include <functional>

class QTableView;

class GridColumnFit : public QObject {
public:
    // Columns from `firstHiding` on hide while they hold no text (-1: none hide).
    explicit GridColumnFit(QTableView *grid, int firstHiding = -1);

    // The column's shown/hidden switch (default: every column on).
    std::function<bool(int column)> switchedOn;
    // Pixels the cell painting needs around a text beyond the line and three pixels:
    // by default the standard item delegate's margins, the widest any grid draws with.
    int extraMargin = 0;
    // Where the grid's caption painting starts its text (default: the header's margin).
    std::function<int(int column)> captionIndent;
    // The widest the program makes a column (<= 0: no limit); an operator's width stands.
    std::function<int(int column)> widthLimit;

    // Fits columns `first` to `last` (-1: the last column) from the model's texts.
    void fit(int first = 0, int last = -1);
    bool operatorSized(int column) const { return operatorWidths_.contains(column); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void columnResized(int column, int width);

    QTableView *grid_;
    int firstHiding_;
    bool fitting_ = false;
    bool operatorResizing_ = false;
    QHash<int, int> operatorWidths_;
};
