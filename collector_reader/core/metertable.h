#pragma once
// CollectorMeterTable: the reader's table of the archives on the collector, as texts in
// the grid's columns. Row 0 is the header. The window shows it and marks rows while
// the worker reads and writes it, so every access takes the table's lock.
#include "platform/cell.h"

#include <QMutex>
#include <QString>
#include <QVector>
#include <array>

namespace collector {

enum MeterColumn : int {
    ColCurrent = 0,   // ">" on the row being read
    ColMark = 1,      // "R" when marked
    ColNumber = 2,
    ColType = 3,
    ColDate = 4,
    ColState = 5,
    ColSpare = 6,
    ColSector = 7,
    MeterColumnCount = 8
};

constexpr char MarkText[] = "R";
constexpr char DravelTypeText[] = "Дравел";
constexpr char Km5TypeText[] = "КМ-5";

class CollectorMeterTable {
public:
    using Row = std::array<QString, MeterColumnCount>;

    CollectorMeterTable();

    // ResetMeterGrid's table: the header row and one empty data row.
    void reset();
    int rowCount() const;   // header included
    QString cell(Cell at) const;
    void setCell(Cell at, const QString &text);
    void addRow();
    void removeLastRow();
    QVector<Row> rows() const;

    // The empty data row of a collector without archives is not shown.
    void setFirstRowHidden(bool hidden);
    bool firstRowHidden() const;

    // NextMarkedRow: the first row after `row` whose column 1 is "R"; `row` when none.
    int nextMarkedRow(int row) const;
    void toggleMark(int row);
    // ToggleAllMarks: all rows "R" when any is unmarked, else none.
    void toggleAllMarks();
    // IsDuplicateMeterRow: an earlier data row has the same number, type and date.
    bool isDuplicateMeterRow(int row) const;

private:
    bool valid(Cell at) const;

    mutable QMutex mutex_;
    QVector<Row> rows_;
    bool firstRowHidden_ = false;
};

} // namespace collector
