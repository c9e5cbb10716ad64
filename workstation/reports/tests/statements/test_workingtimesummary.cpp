// The preview's working-time summary over the period's rows.
#include "workstation/reports/tests/statements/statementfixture.h"
#include "workstation/reports/workingtimesummary.h"

using namespace reports;
using namespace reports::testing;

namespace {

const QString kHead = QStringLiteral("СУММАРНОЕ ВРЕМЯ РАБОТЫ ВУ\n             при t1 < 40 °С\n\n"
                                     "   ДАТА                      ВРЕМЯ\n\n");
const QString kGap = QString(16, QLatin1Char(' '));

class WorkingTime : public StatementFixture {
protected:
    // Rows {date, time, Tp, t1} from grid row 3; the period covers `periodRows` of them.
    void rows(ReportKind kind, const std::vector<std::array<const char *, 4>> &cells, int periodRows)
    {
        w.setKind(kind);
        ReportGrid &g = w.grid(GridId::Report);
        g.setRowCount(3 + int(cells.size()));
        for (size_t i = 0; i < cells.size(); ++i) {
            g.setCell(Cell{3 + int(i), tablecolumn::Date}, QString::fromUtf8(cells[i][0]));
            g.setCell(Cell{3 + int(i), tablecolumn::Time}, QString::fromUtf8(cells[i][1]));
            g.setCell(Cell{3 + int(i), tablecolumn::Tp}, QString::fromUtf8(cells[i][2]));
            g.setCell(Cell{3 + int(i), tablecolumn::T1}, QString::fromUtf8(cells[i][3]));
        }
        w.setPeriodRows(3, 3 + periodRows - 1);
    }
};

} // namespace

TEST_F(WorkingTime, HourlyDaysCloseAtTheirTotalsAndLaterRowsAreLeftOut)
{
    rows(ReportKind::Hourly,
         {{"01.03.24", "0:00", "1,5/17,25", "39"},   // counts 1.5
          {"01.03.24", "1:00", "1", "40"},           // t1 equal to the threshold: not counted
          {"01.03.24", "2:00", "0,001", "20"},       // Tp not above 0.001
          {"01.03.24", "3:00", "2", " ----"},        // no t1
          {"01.03.24", "Итого", "4,5", "35"},
          {"02.03.24", "0:00", "x", "30"},           // unreadable
          {"02.03.24", "1:00", "2", "30"},
          {"02.03.24", "Итого", "2", "30"},
          {"03.03.24", "0:00", "5", "30"}},          // after the last totals row
         9);
    EXPECT_EQ(WorkingTimeSummary(w), kHead + "   01.03.24" + kGap + "1,50 час.\n" + "   02.03.24" + kGap + "2,00 час.\n"
                                         + "\n   ИТОГО:                3,50 час.");
}

TEST_F(WorkingTime, DailySummaryIsOneLineClosedByTheTotalsRow)
{
    rows(ReportKind::Daily,
         {{"01.03.24", "", "3", "35"}, {"02.03.24", "", "4", "41"}, {"03.03.24", "", "0,5", "10"},
          {"Итого", "", "7,5", "30"}},
         3);
    EXPECT_EQ(WorkingTimeSummary(w), kHead + "   01.03.24" + kGap + "3,50 час.\n" + "\n   ИТОГО:                3,50 час.");
}

// The statement's line under each hourly day and the preview's summary print one figure:
// a day whose few hours the statement does not print leaves them to no other day.
TEST_F(WorkingTime, TheHourlyStatementsDaysShowThePreviewsHours)
{
    state.settings.form.F_t1LTt1min = true;
    writeTable(kHourly0, 24,
               {tableRow(day(1, 3, 24), "0:00", {{3, "1/100"}, {13, "30"}, {22, "0,01"}}),
                tableRow(day(1, 3, 24), "Итого", {{3, "1"}, {13, "30"}, {22, "0,01"}}),
                tableRow(day(2, 3, 24), "0:00", {{3, "1/101"}, {13, "30"}, {22, "2"}}),
                tableRow(day(2, 3, 24), "Итого", {{3, "1"}, {13, "30"}, {22, "2"}})});
    openKind(ReportKind::Hourly, kOpenScheme);
    w.selectHeatSystem(0);
    ASSERT_TRUE(w.workingTimeButtonVisible());
    ASSERT_EQ(run("01.03.24", "02.03.24"), 0);
    EXPECT_TRUE(WorkingTimeSummary(w).contains(QStringLiteral("   02.03.24") + kGap + "2,00 час.\n"))
        << WorkingTimeSummary(w).toStdString();
    // Day 1's 0,01 h print no line; day 2's line is its own hours.
    QStringList lines;
    for (const QString &caption : captions())
        if (caption.startsWith(QStringLiteral("Время работы ВУ")))
            lines << caption;
    EXPECT_EQ(lines, QStringList{QStringLiteral("Время работы ВУ при t1 < 40 гр. С: 2,00 час.")})
        << lines.join(QLatin1Char('|')).toStdString();
}
