#pragma once
// A record table's cells as numbers. The decoder builds each row as typed cells with
// its decisions on damaged records (typedtable.h) and formats the text file from them:
// an amount and the reading at the row's end ("8,5365/629,0400"), " ----" where a
// damaged or missing record leaves the row no growth (" ----/629,0400": the last good
// reading, or a new count's first reading after a restart; " ----/0,00": no reading at
// all, unless the column's count stands at 0 there).
//
// A table the decoder made in this run reaches the reports as its typed rows, from the
// decoding that made them; a table read from its file goes through ReadTableCells, the
// one place that text is read for numbers. Both give the same values cell by cell.
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace archives {

// What the section's decision says of a cell.
enum class CellDecision : uint8_t {
    Good,        // the row's own value (and any text cell)
    NoGrowth,    // no growth: the last good reading after "/", where the column has one
    Restart,     // no growth: the count started again, its first reading after "/"
    NoReading,   // neither growth nor reading (" ----", " ----/0,00")
    Filler,      // a row for an interval the section holds no record of
};

struct CellValue {
    enum class Kind : uint8_t {
        Empty,      // nothing written
        Number,     // an amount (and a reading after "/")
        NoGrowth,   // " ----": the row counts nothing in this column
        Text,       // no number (a caption, a mark)
    };
    // The doubles first and the small fields packed behind them: 24 bytes a cell, a year
    // of hourly rows is some 300,000 cells a table.
    double amount = 0;           // Number: the row's amount, mean or hours
    double reading = 0;
    // A count started again inside the row, where the new count's first reading was not
    // 0: that reading, after a second "/" ("8,2009/4,8505/0,0010"); NaN for none. A
    // meter's reading is single precision.
    float newCount = std::numeric_limits<float>::quiet_NaN();
    int8_t readingDecimals = -1;   // as the reading is shown
    Kind kind = Kind::Empty;
    bool hasReading = false;     // a reading after "/" that is the meter's, not the no-reading mark
    CellDecision decision = CellDecision::Good;

    bool isNumber() const { return kind == Kind::Number; }
    // Whether the row holds a count started again inside it from `newCount`.
    bool startsNewCount() const { return !std::isnan(newCount); }
    // The amount a total takes: a row without growth counts 0; false for no number.
    bool countable(double &value) const
    {
        value = kind == Kind::Number ? amount : 0.0;
        return kind != Kind::Text;
    }
    // The reading before the row's growth (a Number with a reading).
    double readingBefore() const { return reading - amount; }
    bool operator==(const CellValue &o) const
    {
        return kind == o.kind && amount == o.amount && hasReading == o.hasReading && reading == o.reading
            && readingDecimals == o.readingDecimals && decision == o.decision
            && (newCount == o.newCount || (!startsNewCount() && !o.startsNewCount()));
    }
    bool operator!=(const CellValue &o) const { return !(*this == o); }
};
static_assert(sizeof(CellValue) == 24, "a year of hourly rows is some 300,000 cells a table");

// The cell's text as numbers, alone: what the cell shows without the rows around it
// (" ----/0,00" reads as no reading).
CellValue ReadCellValue(const QString &text);
// The decimals a number's text shows (after its last ',' or '.'); -1 for an exponent form.
int ShownDecimals(QStringView number);

// The rows of a record table as numbers: `columns` cells a row, row-major.
struct TableCells {
    int columns = 0;
    std::vector<CellValue> cells;

    int rowCount() const { return columns == 0 ? 0 : int(cells.size() / size_t(columns)); }
    // Empty beyond the rows.
    const CellValue &at(int row, int column) const
    {
        static const CellValue empty;
        if (row < 0 || row >= rowCount() || column < 0 || column >= columns)
            return empty;
        return cells[size_t(row) * size_t(columns) + size_t(column)];
    }
};

// The data rows of a record table file (its lines from the column line's next on, each
// split into its ";"-ended fields) read as the decoder's typed rows: each cell by
// ReadCellValue, then the rules that need the rows around it (docs/damaged-records.md,
// "Reading a table back"): a filler row, a count that started again, a count at 0.
TableCells ReadTableCells(const std::vector<QStringList> &rows, int columns);

} // namespace archives
