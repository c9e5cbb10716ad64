// A period's first daily row that counts two days (the day before the period had no
// row of its own) split at the period's first instant: its Qрассчит. keeps the share of
// the heat the period's part makes.
#include "testgrid.h"
#include "workstation/reports/firstrowsplit.h"

#include <gtest/gtest.h>

namespace {

using namespace reports;
namespace col = archives::tablecolumn;

// One daily row holding two days: M1 200 t to 1200, M2 200 t to 1100, Q 0 (a meter
// counting no heat), Qрассчит. 8 Gcal of the scheme's formula; t1 and t2 as given.
ReportGrid twoDaysRow(const QString &t1, const QString &t2)
{
    ReportGrid grid = reportGridOf();
    addRows(grid, {QStringLiteral("01.12.25;24:00")});
    const int r = kFirstDataRow;
    grid.setCell(Cell{r, col::Q}, QStringLiteral("0,0000/500,0000"));
    grid.setCell(Cell{r, col::M1}, QStringLiteral("200,000/1200,000"));
    grid.setCell(Cell{r, col::M2}, QStringLiteral("200,000/1100,000"));
    grid.setCell(Cell{r, col::T1}, t1);
    grid.setCell(Cell{r, col::T2}, t2);
    grid.setCell(Cell{r, col::Tp}, QStringLiteral("48,00"));
    grid.setCell(Cell{r, col::SchemeHeat}, QStringLiteral("8,0000"));
    return grid;
}

// The readings at the period's first instant: half of M1's growth and a quarter of M2's
// lie in the period.
ReadingsAtInstant readingsAtStart()
{
    ReadingsAtInstant told;
    told[col::Q] = ShownReading{true, 500.0, 4, true};
    told[col::M1] = ShownReading{true, 1100.0, 3, true};
    told[col::M2] = ShownReading{true, 1050.0, 3, true};
    return told;
}

// With t1 and t2 the formula weighs the period's masses by them; without them (spoilt,
// or a scheme whose meter keeps none) the share of the mass the formula weighs: M1, or M2
// where it weighs M2 alone (it kept the two days' 8 Gcal).
TEST(FirstRowSplit, TheSchemesHeatKeepsThePeriodsShareWithOrWithoutTemperatures)
{
    const struct {
        const char *name;
        int scheme;
        const char *t1, *t2;
        double heat;   // the period's Qрассчит.
    } cases[] = {
        {"(t1-t2) M1 by t1 and t2", 18, "100,0", "60,0", 4.0},
        {"(t1-t2) M2 by t1 and t2", 17, "100,0", "60,0", 2.0},
        {"(t1-t2) M1 without t1 and t2", 18, " ----", " ----", 4.0},
        {"(t1-t2) M1 without t2", 18, "100,0", " ----", 4.0},
        {"(t1-t2) M2 without t1 and t2", 17, " ----", " ----", 2.0},
        {"t1 M1 - t2 M2 without t1 and t2", 0, " ----", " ----", 4.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ReportGrid grid = twoDaysRow(QString::fromUtf8(c.t1), QString::fromUtf8(c.t2));
        std::optional<FirstRowHours> limit;
        ASSERT_TRUE(SplitFirstRowAtPeriodStart(grid, kFirstDataRow, kFirstDataRow, readingsAtStart(), c.scheme, limit));
        ASSERT_TRUE(limit.has_value());
        EXPECT_DOUBLE_EQ(limit->amounts[col::M1], 100.0);
        EXPECT_DOUBLE_EQ(limit->amounts[col::M2], 50.0);
        EXPECT_DOUBLE_EQ(limit->amounts[col::SchemeHeat], c.heat);
    }
}

} // namespace
