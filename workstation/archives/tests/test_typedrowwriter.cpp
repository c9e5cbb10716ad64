// The one writer of a record table's rows keeps each column's last text to write it
// again: whatever the rows before showed, a number's text is the number module's text of
// its value, and the value a cell takes is the one its text reads as.
#include "platform/codepage.h"
#include "platform/numformat.h"
#include "workstation/archives/cellvalue.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/archives/typedrows.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace {

using archives::CellValue;
using archives::NumberForm;
using archives::TableText;
using archives::TextForm;
using archives::TypedCell;
using archives::TypedRowWriter;
using archives::TypedTable;
namespace tablecolumn = archives::tablecolumn;
namespace typed = archives::typed;

constexpr int kColumns = tablecolumn::Q + 1;

// A row of the hourly table: its date and hour (or "Итого"), and Q as an amount and the
// reading after it.
struct Row {
    double amount;
    double reading;
    bool total = false;
};

// The number module's text, or the absent value's for a number no cell can show (not
// finite, or written in exponent notation).
std::string moduleText(double x, int decimals)
{
    const QString pattern = decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
    const QString text = numfmt::formatFloat(pattern, x);
    if (!std::isfinite(x) || text.contains(QLatin1Char('E')))
        return " ----";
    return text.toStdString();
}

std::string moduleLine(const Row &row, int amountDecimals, int readingDecimals)
{
    return std::string(row.total ? "01.01.21;\xC8\xF2\xEE\xE3\xEE;" : "01.01.21;1:00;") + moduleText(row.amount, amountDecimals)
        + "/" + moduleText(row.reading, readingDecimals) + ";";
}

TypedTable tableOf(const std::vector<Row> &rows, int amountDecimals, int readingDecimals)
{
    TypedTable table(kColumns);
    const uint8_t amountForm = table.form(NumberForm::decimals(amountDecimals));
    const uint8_t readingForm = table.form(NumberForm::decimals(readingDecimals));
    for (const Row &row : rows) {
        TypedCell *cells = table.appendRow();
        typed::text(cells[tablecolumn::Date], TextForm::RecordDate, typed::recordBytes(1, 1, 21));
        if (row.total)
            typed::text(cells[tablecolumn::Time], TextForm::Total);
        else
            typed::text(cells[tablecolumn::Time], TextForm::RecordHour, typed::recordBytes(0, 1, 0));
        typed::growth(cells[tablecolumn::Q], amountForm, row.amount, readingForm, row.reading);
    }
    return table;
}

std::vector<std::string> writtenLines(const TypedTable &table)
{
    TypedRowWriter writer(table);
    TableText text;
    for (int r = 0; r < table.rowCount(); ++r)
        writer.write(text, r);
    std::vector<std::string> lines;
    std::string all(text.data(), text.size());
    for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(all.substr(start, end - start));
    return lines;
}

// Rows that follow one another as a column's kept text could mistake them: the same text
// from other bits (a difference of readings), the same digits with the other sign, values
// that round to a shown zero from either side, a half the 15-digit image decides, values
// past the short digits, a number no cell can show, a total row between two hours, and
// readings growing across a new digit.
const std::vector<Row> kRows = {
    {0.3, 9.999},
    {0.1 + 0.2, 9.9995},
    {0.3, 10.0},
    {-0.3, 10.0 + 1e-12},
    {-0.0001, 10.3},
    {0.0001, 10.3000000001},
    {0.0, 10.3},
    {-0.0, 99.9996},
    {0.0005, 100.0},
    {2.675, 100.0005},
    {2.675 + 1e-15, 1.0049999999999999},
    {7.2, 123456789.5, true},
    {0.3, 99999999.9994},
    {0.3, 99999999.9996},
    {1e300, 1e300},
    {std::numeric_limits<double>::quiet_NaN(), 12.0},
    {0.3, 12.0},
    {-0.3, -12.0},
};

} // namespace

TEST(TypedRowWriter, EachNumberIsTheModulesTextWhateverTheRowsBeforeShowed)
{
    for (const auto &[amountDecimals, readingDecimals] : std::vector<std::pair<int, int>>{{3, 3}, {4, 2}, {0, 7}, {2, 9}}) {
        SCOPED_TRACE(testing::Message() << "decimals " << amountDecimals << " / " << readingDecimals);
        const std::vector<std::string> lines = writtenLines(tableOf(kRows, amountDecimals, readingDecimals));
        ASSERT_EQ(lines.size(), kRows.size());
        for (size_t r = 0; r < kRows.size(); ++r) {
            const std::string expected = moduleLine(kRows[r], amountDecimals, readingDecimals);
            EXPECT_EQ(lines[r], expected) << "row " << r;
        }
    }
}

TEST(TypedRowWriter, TextsWrittenByHand)
{
    const std::vector<Row> rows = {{0.3, 9.999}, {0.1 + 0.2, 10.299}, {-0.3, 10.0}, {-0.0001, 10.0}, {0.3, 10.0},
                                   {7.2, 17.2, true}, {0.3, 10.3}};
    const std::vector<std::string> expected = {
        "01.01.21;1:00;0,300/9,999;",   "01.01.21;1:00;0,300/10,299;", "01.01.21;1:00;-0,300/10,000;",
        "01.01.21;1:00;0,000/10,000;",  "01.01.21;1:00;0,300/10,000;", "01.01.21;\xC8\xF2\xEE\xE3\xEE;7,200/17,200;",
        "01.01.21;1:00;0,300/10,300;",
    };
    EXPECT_EQ(writtenLines(tableOf(rows, 3, 3)), expected);
}

TEST(TypedRowWriter, ACellTakesTheValueItsTextReadsAs)
{
    const TypedTable table = tableOf(kRows, 3, 3);
    const archives::TakenTable taken = archives::TakeTypedTable(table);
    const std::vector<std::string> lines = writtenLines(table);
    ASSERT_EQ(taken.lines.size(), qsizetype(lines.size()));
    for (int r = 0; r < table.rowCount(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r << ": " << lines[size_t(r)]);
        EXPECT_EQ(taken.lines[r], codepage::fromCp1251(QByteArray::fromStdString(lines[size_t(r)])));
        const QStringList fields = taken.lines[r].split(QLatin1Char(';'));
        const CellValue read = archives::ReadCellValue(fields[tablecolumn::Q]);
        const CellValue &cell = taken.cells.cells[size_t(r) * size_t(kColumns) + size_t(tablecolumn::Q)];
        EXPECT_EQ(cell.kind, read.kind);
        if (read.kind == CellValue::Kind::Number) {
            EXPECT_EQ(cell.amount, read.amount);
        }
        EXPECT_EQ(cell.hasReading, read.hasReading);
        if (read.hasReading) {
            EXPECT_EQ(cell.reading, read.reading);
        }
    }
}
