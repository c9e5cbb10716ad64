// The report period: its rows in the grid, the totals and means rows, the heat of
// hours without working time, the period boxes and the results of a report run.
#include "platform/prompter.h"
#include "workstation/archives/decodedtables.h"
#include "workstation/reports/periodhours.h"
#include "workstation/reports/reporttotals.h"
#include "workstation/reports/tests/reportfixture.h"

#include <functional>
#include <memory>

using namespace reports;
using namespace reports::testing;

namespace {

constexpr int kHourly0 = 0, kDaily0 = 8, kDaily1 = 9;

QString day(int d, int m, int y)
{
    return QStringLiteral("%1.%2.%3").arg(d, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(y, 2, 10, QLatin1Char('0'));
}

struct PeriodCase {
    const char *name;
    int index;                      // table written and shown
    QStringList rows;
    const char *from, *to;
    bool means;                     // F_Srednee
    int expectedResult;             // runReport
    std::function<void(const ReportWorkspace &)> check;
};

// Grid row of the first data row holding `date` in column 0.
int rowOf(const ReportWorkspace &w, const QString &date)
{
    for (int r = kFirstDataRow; r < w.grid(GridId::Report).rowCount(); ++r)
        if (w.grid(GridId::Report).cell(Cell{r, tablecolumn::Date}) == date)
            return r;
    return -1;
}

QString total(const ReportWorkspace &w, int column)
{
    return w.grid(GridId::Report).cell(Cell{w.grid(GridId::Report).rowCount() - 1, column});
}

std::vector<PeriodCase> periodCases()
{
    std::vector<PeriodCase> cases;
    // M1 10 and 30 with t1 60 and 70: the mean weighted by M1 is 67.5 (the plain one 65);
    // two flows weight t2 by M2.
    cases.push_back({"t1 and t2 weighted by the masses", kDaily0,
                     {tableRow(day(1, 3, 24), "", {{3, "10"}, {4, "10"}, {13, "60"}, {14, "40"}, {22, "24"}}),
                      tableRow(day(2, 3, 24), "", {{3, "30"}, {4, "30"}, {13, "70"}, {14, "50"}, {22, "24"}})},
                     "01.03.24", "02.03.24", false, 0, [](const ReportWorkspace &w) {
                         EXPECT_EQ(total(w, 0), "Итого");
                         EXPECT_EQ(total(w, 3), "40");
                         EXPECT_EQ(total(w, 13), "67,50");
                         EXPECT_EQ(total(w, 14), "47,50");
                         EXPECT_EQ(total(w, 17), "20,00");
                         EXPECT_EQ(total(w, 22), "48,00");
                         EXPECT_EQ(w.results().CountedRows, 2);
                     }});
    // One flow: t2 weighted by M1 too.
    cases.push_back({"one flow weights t2 by M1", kDaily1,
                     {tableRow(day(1, 3, 24), "", {{3, "10"}, {4, "30"}, {14, "40"}, {22, "24"}}),
                      tableRow(day(2, 3, 24), "", {{3, "30"}, {4, "10"}, {14, "50"}, {22, "24"}})},
                     "01.03.24", "02.03.24", false, 0,
                     [](const ReportWorkspace &w) { EXPECT_EQ(total(w, 14), "47,50"); }});
    // A row without working time enters no mean, and its mass weighs nothing in them.
    cases.push_back({"a row without working time weighs nothing", kDaily0,
                     {tableRow(day(1, 3, 24), "", {{3, "10"}, {4, "10"}, {13, "60"}, {14, "40"}, {19, "6"}, {22, "24"}}),
                      tableRow(day(2, 3, 24), "", {{3, "30"}, {4, "30"}, {13, "70"}, {14, "50"}, {19, "9"}, {22, " ----"}}),
                      tableRow(day(3, 3, 24), "", {{3, "10"}, {4, "10"}, {13, "80"}, {14, "60"}, {19, "6"}, {22, "24"}})},
                     "01.03.24", "03.03.24", false, 0, [](const ReportWorkspace &w) {
                         EXPECT_EQ(total(w, 3), "50");
                         EXPECT_EQ(total(w, 13), "70,00");   // (10 × 60 + 10 × 80) / 20
                         EXPECT_EQ(total(w, 14), "50,00");   // (10 × 40 + 10 × 60) / 20
                         EXPECT_EQ(total(w, 19), "6,00");
                         EXPECT_EQ(w.results().CountedRows, 2);
                     }});
    // The total is the sum of the cells as they are printed: two of 0,0004 make 0,0008,
    // whatever the format's decimals.
    cases.push_back({"the sum of the printed cells", kDaily0,
                     {tableRow(day(1, 3, 24), "", {{3, "0,0004/12,5"}, {22, "24"}}),
                      tableRow(day(2, 3, 24), "", {{3, "0,0004/12,6"}, {22, "24"}})},
                     "01.03.24", "02.03.24", false, 0,
                     [](const ReportWorkspace &w) { EXPECT_EQ(total(w, 3), "0,0008"); }});
    // No row with a known working time: no division by zero anywhere; the means row
    // holds only its name.
    cases.push_back({"no counted row", kDaily0,
                     {tableRow(day(1, 3, 24), "", {{13, "60"}, {15, "5"}, {19, "6"}, {22, " ----"}}),
                      tableRow(day(2, 3, 24), "", {{13, "70"}, {15, "5"}, {19, "6"}, {22, " ----/48"}})},
                     "01.03.24", "02.03.24", true, 0, [](const ReportWorkspace &w) {
                         const ReportGrid &g = w.grid(GridId::Report);
                         const int means = g.rowCount() - 2;
                         EXPECT_EQ(g.cell(Cell{means, tablecolumn::Date}), "Среднее");
                         for (int c = 1; c < 37; ++c)
                             EXPECT_EQ(g.cell(Cell{means, c}), "") << c;
                         EXPECT_EQ(w.results().CountedRows, 0);
                         EXPECT_EQ(total(w, 13), "0,00");
                         EXPECT_EQ(total(w, 14), "0,00");
                         EXPECT_EQ(total(w, 15), "0,00");
                         EXPECT_EQ(total(w, 19), "0,00");
                     }});
    // A row that worked without a t1 of its own (a row made of another section's record)
    // leaves it and its mass out of the mean: 60,00, not 30,00.
    cases.push_back({"a row without a mean", kDaily0,
                     {tableRow(day(1, 3, 24), "", {{3, "10"}, {13, "60"}, {22, "24"}}),
                      tableRow(day(2, 3, 24), "", {{3, "10"}, {13, " ----"}, {22, "24"}})},
                     "01.03.24", "02.03.24", false, 0, [](const ReportWorkspace &w) { EXPECT_EQ(total(w, 13), "60,00"); }});
    // Means of the signed values over the counted rows.
    cases.push_back({"means row", kDaily0,
                     {tableRow(day(1, 3, 24), "", {{2, "-1,5"}, {3, "10"}, {22, "24"}}),
                      tableRow(day(2, 3, 24), "", {{2, "2,5"}, {3, "20"}, {22, "24"}})},
                     "01.03.24", "02.03.24", true, 0, [](const ReportWorkspace &w) {
                         const ReportGrid &g = w.grid(GridId::Report);
                         const int means = g.rowCount() - 2;
                         EXPECT_EQ(g.cell(Cell{means, tablecolumn::Q}), "0,50");
                         EXPECT_EQ(g.cell(Cell{means, tablecolumn::M1}), "15,00");
                         EXPECT_EQ(g.cell(Cell{means, tablecolumn::T1}), "");
                         EXPECT_EQ(total(w, 2), "4,0");   // sum of absolute values
                     }});
    // A day of 20 working hours after three full days of 2.4: 4 × 7.2 / 72.
    cases.push_back({"heat of the missing hours", kDaily0,
                     {tableRow(day(1, 3, 24), "", {{2, "2,4"}, {22, "24"}}),
                      tableRow(day(2, 3, 24), "", {{2, "2,4"}, {22, "24,00/100"}}),
                      tableRow(day(3, 3, 24), "", {{2, "2,4"}, {22, "24"}}),
                      tableRow(day(4, 3, 24), "", {{2, "2"}, {22, "20"}})},
                     "04.03.24", "04.03.24", false, 0,
                     [](const ReportWorkspace &w) { EXPECT_NEAR(w.results().NonWorkingHeat, 0.4, 1e-6); }});
    // Fewer than three full days before it: nothing.
    cases.push_back({"missing hours without three full days", kDaily0,
                     {tableRow(day(1, 3, 24), "", {{2, "2,4"}, {22, "24"}}),
                      tableRow(day(2, 3, 24), "", {{2, "2,4"}, {22, "23"}}),
                      tableRow(day(3, 3, 24), "", {{2, "2,4"}, {22, "24"}}),
                      tableRow(day(4, 3, 24), "", {{2, "2"}, {22, "20"}})},
                     "04.03.24", "04.03.24", false, 0,
                     [](const ReportWorkspace &w) { EXPECT_EQ(w.results().NonWorkingHeat, 0.0F); }});
    QStringList turn;
    for (const QString &d : {day(27, 12, 23), day(28, 12, 23), day(29, 12, 23), day(30, 12, 23), day(31, 12, 23),
                             day(1, 1, 24), day(2, 1, 24), day(3, 1, 24), day(4, 1, 24)})
        turn << tableRow(d, "", {{22, "24"}});
    cases.push_back({"period over the new year", kDaily0, turn, "28.12.23", "03.01.24", false, 0,
                     [](const ReportWorkspace &w) {
                         EXPECT_TRUE(w.period().yearChange);
                         EXPECT_EQ(w.period().firstYearLast, rowOf(w, "31.12.23"));
                         EXPECT_EQ(w.period().begin, rowOf(w, "28.12.23"));
                         EXPECT_EQ(w.period().end, rowOf(w, "03.01.24"));
                         EXPECT_EQ(w.results().CountedRows, 7);
                     }});
    // Hourly rows, several a date (with the day's total row): the first row of the
    // first date to the last row of the last.
    QStringList hours;
    hours << tableRow(day(29, 2, 24), "23:00", {{23, " 0"}});
    for (int h = 0; h < 2; ++h)
        hours << tableRow(day(1, 3, 24), QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')), {{23, " 0"}});
    hours << tableRow(day(1, 3, 24), "Итого", {});
    for (int h = 0; h < 2; ++h)
        hours << tableRow(day(2, 3, 24), QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')), {{23, " 0"}});
    hours << tableRow(day(2, 3, 24), "Итого", {});
    hours << tableRow(day(3, 3, 24), "00:00", {{23, "П"}});
    cases.push_back({"hourly period", kHourly0, hours, "01.03.24", "02.03.24", false, 0, [](const ReportWorkspace &w) {
                         EXPECT_EQ(w.period().begin, 4);
                         EXPECT_EQ(w.period().end, 9);
                         EXPECT_EQ(w.period().lastHourly, 8);
                         EXPECT_EQ(w.period().lastHourlyDate, "02.03.24");
                     }});
    const QStringList two = {tableRow(day(1, 3, 24), "", {{22, "24"}}), tableRow(day(2, 3, 24), "", {{22, "24"}})};
    cases.push_back({"a bound not in the table", kDaily0, two, "01.03.24", "", false, 2, nullptr});
    cases.push_back({"end before the start", kDaily0, two, "02.03.24", "01.03.24", false, 3, nullptr});
    return cases;
}

class ReportPeriod : public ReportFixture {};

// The row after a record skipped the day before the period counts two days' growth,
// but of its 48 hours only its own day's 24 inside the period; a period that holds the
// skipped day has the row's 48 hours again.
TEST_F(ReportPeriod, TheFirstRowCountsOnlyItsHoursInsideThePeriod)
{
    writeTable(kDaily0, 24,
               {tableRow(day(29, 2, 24), "", {{2, "1,0/10,0"}, {22, "24,00/100,00"}}),
                tableRow(day(1, 3, 24), "", {{2, " ----/0,0"}, {22, " ----/0,00"}}),
                tableRow(day(2, 3, 24), "", {{2, "2,0/12,0"}, {22, "48,00/148,00"}}),
                tableRow(day(3, 3, 24), "", {{2, "1,0/13,0"}, {22, "24,00/172,00"}})});
    ReportWorkspace w(state, schemes);
    open(w);
    period(w, QStringLiteral("02.03.24"), QStringLiteral("03.03.24"));
    ASSERT_EQ(w.runReport(), 0);
    // The table keeps its text; the period's run counts, and its statement prints, the
    // hours inside the period.
    const Cell first{rowOf(w, day(2, 3, 24)), 22};
    EXPECT_EQ(w.grid(GridId::Report).cell(first), "48,00/148,00");
    EXPECT_EQ(PeriodCellText(w.grid(GridId::Report), w.results().Figures.firstRowHours, first), "24,00/148,00");
    EXPECT_EQ(total(w, 22), "48,00");
    EXPECT_EQ(total(w, 2), "3,0");   // the growth since the last good reading stays whole
    period(w, QStringLiteral("01.03.24"), QStringLiteral("03.03.24"));
    ASSERT_EQ(w.runReport(), 0);
    EXPECT_EQ(PeriodCellText(w.grid(GridId::Report), w.results().Figures.firstRowHours, first), "48,00/148,00");
    EXPECT_EQ(total(w, 22), "72,00");
}

// The period's first row spans hours before the period (the row before it has none,
// or no row lies before it): of its operating time and fault counters together it
// counts only the hours inside the period, the operating time first, the counters
// (Tu, Te, Tdt, Tgd, Tgu) what is left in their order, so "Тотч." (Тнараб. + the
// faults) never passes the period's hours.
TEST_F(ReportPeriod, TheFirstRowsTimeAndFaultsStayWithinThePeriod)
{
    namespace tc = tablecolumn;
    const QString none = QStringLiteral(" ----/100,00");
    const struct {
        const char *name;
        ReportKind kind;
        int index;
        QStringList rows;
        const char *from, *to;
        const char *tp, *tu, *te, *faults;   // the totals row's
    } cases[] = {
        // An SA-94 dates a month's row the 1st of the next: the table's first row, its
        // record before damaged, counts 432 h from the meter's start, of which the
        // period from 01.04.21 holds its one day: 24 + 711 + 720 h.
        {"a monthly period's first row is the table's first", ReportKind::Monthly, 16,
         {tableRow(day(1, 4, 21), "24:00", {{tc::Q, "1,0/1,0"}, {tc::Tp, "432,00/432,00"}}),
          tableRow(day(1, 5, 21), "24:00", {{tc::Q, "2,0/3,0"}, {tc::Tp, "711,00/1143,00"}}),
          tableRow(day(1, 6, 21), "24:00", {{tc::Q, "2,0/5,0"}, {tc::Tp, "720,00/1863,00"}})},
         "01.04.21", "01.06.21", "1455,00", "0,00", "0,00", "0,00"},
        // December's record damaged: January's row holds December's hours too, of which
        // the period from January holds its 744: 744 + 672 h.
        {"a monthly row over two months, the month before it missing", ReportKind::Monthly, 16,
         {tableRow(day(30, 11, 21), "24:00", {{tc::Q, "1,0/1,0"}, {tc::Tp, "720,00/720,00"}}),
          tableRow(day(31, 1, 22), "24:00", {{tc::Q, "2,0/3,0"}, {tc::Tp, "1488,00/2208,00"}}),
          tableRow(day(28, 2, 22), "24:00", {{tc::Q, "2,0/5,0"}, {tc::Tp, "672,00/2880,00"}})},
         "31.01.22", "28.02.22", "1416,00", "0,00", "0,00", "0,00"},
        // The clock set a day forward: each row dated the 1st holds the month before, the
        // row before the period counting too; the period from 01.12 holds one day of
        // November's row: 24 + 744 h.
        {"a monthly row dated the 1st after one that counts", ReportKind::Monthly, 16,
         {tableRow(day(1, 11, 21), "24:00", {{tc::Q, "1,0/1,0"}, {tc::Tp, "744,00/744,00"}}),
          tableRow(day(1, 12, 21), "24:00", {{tc::Q, "2,0/3,0"}, {tc::Tp, "720,00/1464,00"}}),
          tableRow(day(1, 1, 22), "24:00", {{tc::Q, "2,0/5,0"}, {tc::Tp, "744,00/2208,00"}})},
         "01.12.21", "01.01.22", "768,00", "0,00", "0,00", "0,00"},
        // The day before the period has no record (its row no growth): the first row
        // holds both days, 30 h worked and 18 h without power; its own day has 24 h,
        // all worked: 24 + 24 h, no power cut.
        {"a daily row over two days, its hours over its day", ReportKind::Daily, kDaily0,
         {tableRow(day(1, 3, 24), "24:00", {{tc::Q, "1,0/10,0"}, {tc::Tp, "24,00/100,00"}}),
          tableRow(day(2, 3, 24), "24:00", {{tc::Q, " ----/10,0"}, {tc::Tp, none}}),
          tableRow(day(3, 3, 24), "24:00", {{tc::Q, "2,0/12,0"}, {tc::Tp, "30,00/130,00"}, {tc::Tu, "18,0000"}}),
          tableRow(day(4, 3, 24), "24:00", {{tc::Q, "1,0/13,0"}, {tc::Tp, "24,00/154,00"}})},
         "03.03.24", "04.03.24", "48,00", "0,00", "0,00", "0,00"},
        // 20 h worked, 22 h without power and 6 h failed over the two days: the first
        // day keeps its 20 h worked and 4 h of the power cut, no failure.
        {"a daily row's operating time within its day, its faults not", ReportKind::Daily, kDaily0,
         {tableRow(day(1, 3, 24), "24:00", {{tc::Q, "1,0/10,0"}, {tc::Tp, "24,00/100,00"}}),
          tableRow(day(2, 3, 24), "24:00", {{tc::Q, " ----/10,0"}, {tc::Tp, none}}),
          tableRow(day(3, 3, 24), "24:00",
                   {{tc::Q, "2,0/12,0"}, {tc::Tp, "20,00/120,00"}, {tc::Tu, "22,0000"}, {tc::Tu + 1, "6,0000"}}),
          tableRow(day(4, 3, 24), "24:00", {{tc::Q, "1,0/13,0"}, {tc::Tp, "24,00/144,00"}})},
         "03.03.24", "04.03.24", "44,00", "4,00", "0,00", "4,00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeTable(c.index, 24, c.rows);
        ReportWorkspace w(state, schemes);
        w.setKind(c.kind);
        open(w);
        ASSERT_EQ(w.tableIndex(), c.index);
        period(w, QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        ASSERT_EQ(w.runReport(), 0);
        EXPECT_EQ(total(w, tc::Tp), QString::fromUtf8(c.tp));
        EXPECT_EQ(total(w, tc::Tu), QString::fromUtf8(c.tu));
        EXPECT_EQ(total(w, tc::Tu + 1), QString::fromUtf8(c.te));
        EXPECT_EQ(total(w, tc::Faults), QString::fromUtf8(c.faults));
    }
}

TEST_F(ReportPeriod, CasesOfThePeriodAndItsTotals)
{
    ScriptedPrompter prompts;
    setPrompter(&prompts);
    for (const PeriodCase &c : periodCases()) {
        SCOPED_TRACE(c.name);
        state.settings.form.F_Srednee = c.means;
        writeTable(c.index, c.index == kDaily1 ? 16 : 24, c.rows);
        ReportWorkspace w(state, schemes);
        if (c.index == kHourly0)
            w.setKind(ReportKind::Hourly);
        open(w);
        if (c.index == kDaily1)
            w.selectHeatSystem(1);
        ASSERT_EQ(w.tableIndex(), c.index);
        period(w, QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        EXPECT_EQ(w.runReport(), c.expectedResult);
        if (c.check)
            c.check(w);
    }
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.askedTexts().join(" | ").toStdString();
    setPrompter(nullptr);
}

TEST_F(ReportPeriod, RoundingTakesHalvesToEven)
{
    const struct {
        double value;
        int decimals;
        double rounded;
    } cases[] = {{0.0004, 3, 0.0}, {2.5, 0, 2.0}, {3.5, 0, 4.0}, {-2.5, 0, -2.0}, {0.125, 2, 0.12}, {12.3456, 2, 12.35}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(roundHalfEven(c.value, c.decimals), c.rounded) << c.value;
}

TEST_F(ReportPeriod, PeriodBoxesTakeTheNearestListedDateOnTheirSide)
{
    writeTable(kDaily0, 24,
               {tableRow(day(1, 3, 24), "", {}), tableRow(day(5, 3, 24), "", {}), tableRow(day(10, 3, 24), "", {})});
    ReportWorkspace w(state, schemes);
    open(w);
    const struct {
        BoxId box;
        int direction;
        QDate date;
        const char *expected;   // "" an emptied box
    } cases[] = {{BoxId::PeriodFrom, -1, QDate(2024, 3, 7), "05.03.24"}, {BoxId::PeriodTo, 1, QDate(2024, 3, 7), "10.03.24"},
                 {BoxId::PeriodFrom, -1, QDate(2024, 3, 5), "05.03.24"}, {BoxId::PeriodTo, 1, QDate(2024, 3, 5), "05.03.24"},
                 {BoxId::PeriodFrom, -1, QDate(2024, 2, 28), ""},        {BoxId::PeriodTo, 1, QDate(2024, 3, 11), ""},
                 {BoxId::PeriodFrom, -1, QDate(2024, 4, 1), "10.03.24"}, {BoxId::PeriodTo, 1, QDate(2023, 1, 1), "01.03.24"}};
    for (const auto &c : cases) {
        w.selectPeriodDate(c.box, c.direction, c.date);
        EXPECT_EQ(w.box(c.box).text(), QString::fromUtf8(c.expected)) << c.date.toString().toStdString();
    }
    // An emptied box: the next report finds no data.
    w.selectPeriodDate(BoxId::PeriodFrom, -1, QDate(2024, 2, 1));
    EXPECT_EQ(w.runReport(), 2);
    // Items that are no dates empty the box instead of a search without end.
    w.box(BoxId::PeriodTo).items = {QStringLiteral("Итого"), QStringLiteral("05.03.24")};
    w.box(BoxId::PeriodTo).index = 1;
    w.selectPeriodDate(BoxId::PeriodTo, 1, QDate(2024, 3, 1));
    EXPECT_EQ(w.box(BoxId::PeriodTo).index, -1);
    EXPECT_EQ(w.box(BoxId::PeriodTo).text(), "");
}

// Monthly and yearly rows are dated at their month's and year's last day (24:00, the
// next one's first instant): the boxes choose them by the month and year of the date.
TEST_F(ReportPeriod, MonthlyAndYearlyBoxesTakeTheRowOfTheDatesMonthOrYear)
{
    const struct {
        ReportKind kind;
        int index;
        QStringList dates;
        BoxId box;
        QDate date;
        const char *expected;   // "" an emptied box
    } cases[] = {
        {ReportKind::Monthly, 16, {day(30, 9, 25), day(31, 10, 25), day(30, 11, 25), day(31, 12, 25)},
         BoxId::PeriodFrom, QDate(2025, 11, 1), "30.11.25"},
        {ReportKind::Monthly, 16, {}, BoxId::PeriodTo, QDate(2025, 11, 30), "30.11.25"},
        {ReportKind::Monthly, 16, {}, BoxId::PeriodFrom, QDate(2025, 10, 1), "31.10.25"},
        {ReportKind::Monthly, 16, {}, BoxId::PeriodTo, QDate(2025, 12, 1), "31.12.25"},
        {ReportKind::Monthly, 16, {}, BoxId::PeriodFrom, QDate(2025, 8, 31), ""},
        {ReportKind::Monthly, 16, {}, BoxId::PeriodTo, QDate(2026, 1, 1), ""},
        {ReportKind::Yearly, 24, {day(31, 12, 24), day(31, 12, 25)}, BoxId::PeriodFrom, QDate(2025, 1, 1), "31.12.25"},
        {ReportKind::Yearly, 24, {}, BoxId::PeriodTo, QDate(2025, 1, 1), "31.12.25"},
        {ReportKind::Yearly, 24, {}, BoxId::PeriodTo, QDate(2024, 12, 31), "31.12.24"},
    };
    std::unique_ptr<ReportWorkspace> w;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date.toString().toStdString());
        if (!c.dates.isEmpty()) {
            QStringList rows;
            for (const QString &date : c.dates)
                rows << tableRow(date, "24:00", {});
            writeTable(c.index, 24, rows);
            w = std::make_unique<ReportWorkspace>(state, schemes);
            w->setKind(c.kind);
            open(*w);
            ASSERT_EQ(w->tableIndex(), c.index);
        }
        w->selectPeriodDate(c.box, c.box == BoxId::PeriodFrom ? -1 : 1, c.date);
        EXPECT_EQ(w->box(c.box).text(), QString::fromUtf8(c.expected));
    }
}

// A batch over every shown heat system, printed one after another; the cancel flag is
// looked at before each one.
struct CountingStatements : NoStatements {
    int built = 0, printed = 0, released = 0;
    bool printerThere = true;
    void BuildStatement(ReportWorkspace &, bool) override { ++built; }
    bool printStatement() override
    {
        ++printed;
        return printerThere;
    }
    void ReleaseStatement() override { ++released; }
};

struct CancelAfterFirstPrint : NoBatchForm {
    const CountingStatements &statements;
    explicit CancelAfterFirstPrint(const CountingStatements &s) : statements(s) {}
    bool cancelled() const override { return statements.printed >= 1; }
    QDate fromDate() const override { return QDate(2024, 3, 1); }
    QDate toDate() const override { return QDate(2024, 3, 2); }
};

struct WholeBatch : CancelAfterFirstPrint {
    using CancelAfterFirstPrint::CancelAfterFirstPrint;
    bool cancelled() const override { return false; }
};

TEST_F(ReportPeriod, BatchPrintsEveryHeatSystemAndStopsWhenCancelled)
{
    const QStringList rows = {tableRow(day(29, 2, 24), "", {{22, "24"}}), tableRow(day(1, 3, 24), "", {{22, "24"}}),
                              tableRow(day(2, 3, 24), "", {{22, "24"}}), tableRow(day(3, 3, 24), "", {{22, "24"}})};
    writeTable(kDaily0, 24, rows);
    writeTable(kDaily1, 16, rows);
    {
        CountingStatements statements;
        WholeBatch batch(statements);
        ReportWorkspace w(state, schemes);
        w.setStatements(&statements);
        w.setBatchPeriod(&batch);
        open(w);
        EXPECT_EQ(w.RunBatchReports(), 0);
        EXPECT_EQ(statements.printed, 2);
        EXPECT_EQ(statements.released, 2);
        EXPECT_EQ(w.box(BoxId::PeriodFrom).text(), "01.03.24");
        EXPECT_EQ(w.box(BoxId::PeriodTo).text(), "02.03.24");
    }
    CountingStatements statements;
    CancelAfterFirstPrint batch(statements);
    ReportWorkspace w(state, schemes);
    w.setStatements(&statements);
    w.setBatchPeriod(&batch);
    open(w);
    EXPECT_EQ(w.RunBatchReports(), 4);
    EXPECT_EQ(statements.built, 1);
    EXPECT_EQ(statements.printed, 1);
}

// A printer that will not start fails the run at its first statement (released all
// the same), so the batch logs the dump as an error with the reason, never as done.
TEST_F(ReportPeriod, BatchWithoutAPrinterEndsWithItsReason)
{
    const QStringList rows = {tableRow(day(1, 3, 24), "", {{22, "24"}}), tableRow(day(2, 3, 24), "", {{22, "24"}})};
    writeTable(kDaily0, 24, rows);
    writeTable(kDaily1, 16, rows);
    CountingStatements statements;
    statements.printerThere = false;
    WholeBatch batch(statements);
    ReportWorkspace w(state, schemes);
    w.setStatements(&statements);
    w.setBatchPeriod(&batch);
    open(w);
    const int result = w.RunBatchReports();
    EXPECT_EQ(result, kPrinterMissing);
    EXPECT_EQ(statements.printed, 1);
    EXPECT_EQ(statements.released, 1);
    EXPECT_EQ(w.resultText(result), "Печать невозможна: принтер не найден");
}

TEST_F(ReportPeriod, ReportButtonsShowTheResultText)
{
    ScriptedPrompter prompts;
    setPrompter(&prompts);
    writeTable(kDaily0, 24, {tableRow(day(1, 3, 24), "", {}), tableRow(day(2, 3, 24), "", {})});
    ReportWorkspace w(state, schemes);
    open(w);
    period(w, "02.03.24", "01.03.24");
    w.makeStandardStatement();
    w.selectPeriodDate(BoxId::PeriodFrom, -1, QDate(2020, 1, 1));
    w.makeSupplierStatement();
    EXPECT_EQ(prompts.askedTexts(), (QStringList{"Конечная дата должна превосходить начальную дату",
                                                 "Нет данных для отображения"}));
    EXPECT_EQ(w.statementLayout(), StatementLayout::Supplier);
    setPrompter(nullptr);
}

} // namespace

// A total is the sum of its rows as they show them, with as many decimals, whatever the
// column's format (a KM-5's days, sums of its hours with four decimals, where the
// decoding made M1's format "0.000"; rows of whole numbers).
TEST_F(ReportPeriod, TotalsShowTheDecimalsTheirRowsShow)
{
    const struct {
        const char *name;
        QStringList m1;
        const char *total;
    } cases[] = {
        // 239.3774 + 240.2721 + 1000.1234, every digit kept.
        {"four decimals", {"239,3774/1", "240,2721/2", "1000,1234/3"}, "1479,7729"},
        // One row with four decimals is enough: 1.5 + 2.25 + 0.0001.
        {"mixed", {"1,5/1", "2,25/2", "0,0001/3"}, "3,7501"},
        // As the format shows them: three decimals.
        {"three decimals", {"239,377/1", "240,272/2", "1000,123/3"}, "1479,772"},
        {"whole numbers", {"10/1", "20/2", "30/3"}, "60"},
    };
    tables_.ColumnFormats[tablecolumn::M1] = QStringLiteral("0.000");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList rows;
        for (int d = 0; d < c.m1.size(); ++d)
            rows << tableRow(day(d + 1, 3, 24), "", {{3, c.m1[d]}, {22, "24"}});
        writeTable(kDaily0, 24, rows);
        ReportWorkspace w(state, schemes);
        open(w);
        period(w, QStringLiteral("01.03.24"), day(int(c.m1.size()), 3, 24));
        ASSERT_EQ(w.runReport(), 0);
        EXPECT_EQ(total(w, 3), QString::fromLatin1(c.total));
    }
}

// A window that keeps the decoding of its tables totals the typed rows it wrote, and
// shows their text: its file written again since changes neither. A window that keeps
// none reads the file.
TEST_F(ReportPeriod, AWindowTotalsTheRowsOfTheDecodingItKeeps)
{
    writeTable(kDaily0, 24, {tableRow(day(1, 3, 24), "", {{3, "1,5/10,0"}, {22, "24"}}),
                             tableRow(day(2, 3, 24), "", {{3, "2,5/12,5"}, {22, "24"}})});
    // The decoding's rows: M1 1,5 and 7,25 on those days.
    auto typed = std::make_shared<archives::TypedTable>(37);
    const uint8_t four = typed->form(archives::NumberForm::decimals(4));
    const uint8_t two = typed->form(archives::NumberForm::decimals(2));
    const double m1[] = {1.5, 7.25};
    double reading = 8.5;
    for (int d = 1; d <= 2; ++d) {
        archives::TypedCell *row = typed->appendRow();
        archives::typed::date(row[0], QDate(2024, 3, d));
        archives::typed::text(row[1], archives::TextForm::DayEnd);
        reading += m1[d - 1];
        archives::typed::growth(row[3], four, m1[d - 1], four, reading);
        archives::typed::growth(row[22], two, 24, two, 24.0 * d);
    }
    archives::DecodedRows rows;
    rows.tables[kDaily0] = typed;

    const auto m1Total = [&](bool keepsDecoding, QString *shown = nullptr) {
        ReportWorkspace w(state, schemes);
        if (keepsDecoding)
            w.keepDecodedDump(tables_.ArchiveTablePaths, rows);
        open(w);
        period(w, QStringLiteral("01.03.24"), QStringLiteral("02.03.24"));
        EXPECT_EQ(w.runReport(), 0);
        if (shown)
            *shown = w.grid(GridId::Report).cell(Cell{4, 3});
        return total(w, 3);
    };
    QString shown;
    EXPECT_EQ(m1Total(true, &shown), "8,7500");
    EXPECT_EQ(shown, QStringLiteral("7,2500/17,2500")) << "the decoding's text beside its values";
    EXPECT_EQ(m1Total(false), "4,0") << "no decoding kept: the file";
    writeTable(kDaily0, 24, {tableRow(day(1, 3, 24), "", {{3, "1,5/10,0"}, {22, "24"}}),
                             tableRow(day(2, 3, 24), "", {{3, "2,5/12,5"}, {22, "24"}}),
                             tableRow(day(3, 3, 24), "", {{3, "1/13,5"}, {22, "24"}})});
    EXPECT_EQ(m1Total(true), "8,7500") << "the file written again since the decoding";
}
