// The one writer of a record table's rows keeps each column's last text to write it
// again: whatever the rows before showed, a number's text is the number module's text of
// its value, and the value a cell takes is the one its text reads as.
#include "platform/codepage.h"
#include "platform/numformat.h"
#include "workstation/archives/cellvalue.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/archives/typedrows.h"

#include <QRandomGenerator>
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

// A column writes again the text of the row before for a value near enough to its
// value: every value just inside and just outside that nearness, after the value it is
// near, shows the number module's text. The values: q units of each decimal count (zero,
// small, the short digits' last ones) moved by quarters, by bands just short of and past
// a half, by exact halves and their neighbouring doubles, and a few units of 2^-52 (the
// differences of readings), with either sign.
TEST(TypedRowWriter, ValuesNearTheRowBeforeShowTheModulesText)
{
    const std::vector<double> units = {0, 1, 5, 123, 12345678, 99999996, 99999997, 99999998, 99999999};
    const std::vector<double> moves = {0.25, 0.4, 0.49, 0.499999, 0.4999997, 0.49999997, 0.4999999999, 0.49999999999999,
                                       0.5, 0.50000000000001, 0.5000000001, 0.50000003, 0.500001, 0.51, 0.75, 1.0};
    for (int decimals : {0, 1, 2, 3, 4, 7}) {
        SCOPED_TRACE(testing::Message() << "decimals " << decimals);
        const double scale = std::pow(10.0, decimals);
        std::vector<Row> rows;
        for (double q : units) {
            for (double sign : {1.0, -1.0}) {
                const double anchor = sign * q / scale;
                std::vector<double> near;
                for (double move : moves) {
                    near.push_back(sign * (q + move) / scale);
                    near.push_back(sign * (q - move) / scale);
                }
                for (int ulps : {-3, -1, 1, 3}) {
                    near.push_back(anchor * (1.0 + ulps * std::ldexp(1.0, -52)));
                    const double half = sign * (q + 0.5) / scale;
                    near.push_back(std::nextafter(half, ulps < 0 ? 0.0 : 2 * half));
                }
                for (double x : near) {
                    rows.push_back({anchor, anchor});
                    rows.push_back({x, x});
                }
            }
        }
        const std::vector<std::string> lines = writtenLines(tableOf(rows, decimals, decimals));
        ASSERT_EQ(lines.size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(lines[r], moduleLine(rows[r], decimals, decimals))
                << "row " << r << ": " << std::hexfloat << rows[r].amount;
    }
}

// Rows as a meter gives them: readings in single precision that grow by a random
// amount, often the same one, the amounts their differences in double; now and then a
// reading near a half at the column's decimals, a drop, a negative amount, a zero.
TEST(TypedRowWriter, GrowingReadingsAndTheirDifferencesShowTheModulesText)
{
    QRandomGenerator rng(84);
    for (const auto &[amountDecimals, readingDecimals] : std::vector<std::pair<int, int>>{{3, 3}, {4, 2}, {5, 4}, {2, 7}}) {
        SCOPED_TRACE(testing::Message() << "decimals " << amountDecimals << " / " << readingDecimals);
        std::vector<Row> rows;
        double reading = rng.generateDouble() * 1000.0;
        double step = 0.05;
        for (int r = 0; r < 20000; ++r) {
            const int event = int(rng.bounded(50));
            if (event == 0)
                step = rng.generateDouble() * std::pow(10.0, int(rng.bounded(6)) - 3);
            double next = double(float(reading + step));
            if (event == 1)
                next = (std::round(next * std::pow(10.0, readingDecimals)) + 0.5) / std::pow(10.0, readingDecimals);
            if (event == 2)
                next = reading - step;
            if (event == 3)
                next = reading;
            rows.push_back({next - reading, next});
            reading = next;
        }
        const std::vector<std::string> lines = writtenLines(tableOf(rows, amountDecimals, readingDecimals));
        ASSERT_EQ(lines.size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r)
            ASSERT_EQ(lines[r], moduleLine(rows[r], amountDecimals, readingDecimals))
                << "row " << r << ": " << std::hexfloat << rows[r].amount << " " << rows[r].reading;
    }
}

TEST(TypedRowWriter, FixedNumbersAreTheModulesTextWhateverTheRowsBeforeShowed)
{
    // FloatToStrF fixed, as the SA-94 tables write: precision and digits.
    for (const auto &[precision, digits] : std::vector<std::pair<int, int>>{{7, 2}, {5, 3}, {15, 4}, {3, 0}}) {
        SCOPED_TRACE(testing::Message() << "fixed " << precision << ", " << digits);
        TypedTable table(kColumns);
        const uint8_t form = table.form(NumberForm::fixed(precision, digits));
        for (const Row &row : kRows) {
            TypedCell *cells = table.appendRow();
            typed::text(cells[tablecolumn::Date], TextForm::RecordDate, typed::recordBytes(1, 1, 21));
            typed::text(cells[tablecolumn::Time], TextForm::RecordHour, typed::recordBytes(0, 1, 0));
            typed::growth(cells[tablecolumn::Q], form, row.amount, form, row.reading);
        }
        const std::vector<std::string> lines = writtenLines(table);
        ASSERT_EQ(lines.size(), kRows.size());
        auto fixedText = [&](double x) {
            const QString text = numfmt::floatToStrF(x, numfmt::FloatFormat::Fixed, precision, digits);
            return !std::isfinite(x) || text.contains(QLatin1Char('E')) ? std::string(" ----") : text.toStdString();
        };
        for (size_t r = 0; r < kRows.size(); ++r)
            EXPECT_EQ(lines[r], "01.01.21;1:00;" + fixedText(kRows[r].amount) + "/" + fixedText(kRows[r].reading) + ";")
                << "row " << r;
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

// A writer that wrote a table's texts, then takes its cells' values, gives the values
// a writer taking them from the start gives.
TEST(TypedRowWriter, ValuesTakenAfterTextsAreTheTextsValues)
{
    const TypedTable table = tableOf(kRows, 3, 3);
    const archives::TakenTable taken = archives::TakeTypedTable(table);
    TypedRowWriter writer(table);
    TableText text;
    for (int r = 0; r < table.rowCount(); ++r)
        writer.write(text, r);
    std::vector<CellValue> values(size_t(table.rowCount()) * size_t(kColumns));
    for (int r = 0; r < table.rowCount(); ++r)
        writer.write(text, r, values.data() + size_t(r) * size_t(kColumns));
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i / kColumns << ", column " << i % kColumns);
        const CellValue &expected = taken.cells.cells[i];
        EXPECT_EQ(values[i].kind, expected.kind);
        EXPECT_EQ(values[i].hasReading, expected.hasReading);
        if (expected.kind == CellValue::Kind::Number) {
            EXPECT_EQ(values[i].amount, expected.amount);
        }
        if (expected.hasReading) {
            EXPECT_EQ(values[i].reading, expected.reading);
        }
    }
}
