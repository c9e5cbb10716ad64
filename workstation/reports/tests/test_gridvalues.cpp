// The cells of the report grid as numbers: the one parser of a cell's text, and the
// values a decoder handed over standing beside the text until the text changes.
#include "workstation/reports/reportgrid.h"
#include "workstation/reports/tablevalues.h"

#include <gtest/gtest.h>

using namespace reports;
using Kind = CellValue::Kind;

namespace {

CellValue number(double amount, double reading = 0, int decimals = -1)
{
    CellValue v;
    v.kind = Kind::Number;
    v.amount = amount;
    v.hasReading = decimals >= 0;
    v.reading = reading;
    v.readingDecimals = int8_t(decimals);
    return v;
}

CellValue of(Kind kind, double reading = 0, int decimals = -1)
{
    CellValue v;
    v.kind = kind;
    // What a cell alone tells of its decision: no growth beside a reading, else no reading.
    if (kind == Kind::NoGrowth)
        v.decision = decimals >= 0 ? archives::CellDecision::NoGrowth : archives::CellDecision::NoReading;
    v.hasReading = decimals >= 0;
    v.reading = reading;
    v.readingDecimals = int8_t(decimals);
    return v;
}

} // namespace

TEST(CellValueText, EachFormTheDecoderWritesReadsAsItsValue)
{
    const struct {
        const char *text;
        CellValue value;
    } cases[] = {
        {"", CellValue{}},
        {"8,5365/629,0400", number(8.5365, 629.04, 4)},
        {"-0,12", number(-0.12)},
        {"12.5/3", number(12.5, 3, 0)},
        {" ----", of(Kind::NoGrowth)},
        {" ----/629,0400", of(Kind::NoGrowth, 629.04, 4)},
        {" ----/0,00", of(Kind::NoGrowth)},          // the mark of a record without the reading
        {"0,00/0,00", number(0, 0, 2)},             // a reading of zero is the meter's
        {"1,234568E+12/1", number(1.234568e12, 1, 0)},
        {"\u041F", of(Kind::Text)},                 // a mark letter
        {"\u0418\u0442\u043E\u0433\u043E", of(Kind::Text)},
        {"24:00", of(Kind::Text)},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(ReadCellValue(QString::fromUtf8(c.text)) == c.value) << c.text;
}

TEST(GridValues, AHandedOverValueStandsUntilTheCellsTextChanges)
{
    ReportGrid g(3, 2);
    const Cell at{1, 2};
    g.setCell(at, QStringLiteral("1,50/10,00"));
    EXPECT_TRUE(g.value(at) == number(1.5, 10, 2)) << "no value handed over: the text read";

    // A value no parser would read from that text shows which one the grid gives.
    const CellValue handed = number(7, 70, 3);
    g.setValue(at, handed);
    EXPECT_TRUE(CellValueAt(g, at) == handed);
    g.setRowCount(4);
    EXPECT_TRUE(g.value(at) == handed) << "more rows keep the cells above";

    g.setCell(at, QStringLiteral(" ----/10,00"));
    EXPECT_TRUE(g.value(at) == of(Kind::NoGrowth, 10, 2)) << "a new text is read again";
    EXPECT_TRUE(g.value(Cell{5, 0}) == CellValue{}) << "beyond the grid: empty";
    EXPECT_TRUE(g.value(Cell{3, 1}) == CellValue{}) << "a row added: empty";
}
