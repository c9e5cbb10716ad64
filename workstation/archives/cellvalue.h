#pragma once
// A record table's cells as numbers. The decoder writes each row once, with its
// decisions on damaged records in the cell's form: an amount and the reading at the
// row's end ("8,5365/629,0400"), " ----" where a damaged or missing record leaves the
// row no growth (" ----/629,0400": the last good reading, or a new count's first
// reading after a restart; " ----/0,00": no reading at all).
//
// A table the decoder made in this run reaches the reports as the values it wrote
// (TypedTableRows); a table read back from its file goes through ReadCellValue, the
// one place that text is read for numbers. Both give the same values cell by cell.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

namespace archives {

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
    int readingDecimals = -1;    // as the reading is shown
    Kind kind = Kind::Empty;
    bool hasReading = false;     // a reading after "/" that is the meter's, not the no-reading mark

    bool isNumber() const { return kind == Kind::Number; }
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
            && readingDecimals == o.readingDecimals;
    }
    bool operator!=(const CellValue &o) const { return !(*this == o); }
};

// The cell's text as numbers.
CellValue ReadCellValue(const QString &text);
// The decimals a number's text shows (after its last ',' or '.'); -1 for an exponent form.
int ShownDecimals(QStringView number);

// The cells of one table file as its writer wrote them: `columns` per line, for the
// lines from `firstLine` on (the header block's lines are not kept). `path`, `size`
// and `modified` name the file as it was written: its values stand for the file only
// while it is unchanged.
struct TypedTableRows {
    QString path;
    qint64 size = -1;
    QDateTime modified;
    int firstLine = 0;
    int columns = 0;
    std::vector<CellValue> cells;   // row-major

    int lineCount() const { return columns == 0 ? 0 : int(cells.size()) / columns; }
    // Empty beyond what was written.
    const CellValue &at(int line, int column) const
    {
        static const CellValue empty;
        const int row = line - firstLine;
        if (row < 0 || row >= lineCount() || column < 0 || column >= columns)
            return empty;
        return cells[size_t(row) * size_t(columns) + size_t(column)];
    }
};

} // namespace archives
