// The time balance of every family's statements: "Тотч." is the period's hours, the
// hours a meter did not operate shown among its terms (as power off, "П", where the
// meter counts no fault of its own), for a day of hours, a month of days and months.
#include "workstation/reports/tests/damage/dumpstatements.h"

namespace reports::testing {
namespace {

class TimeBalance : public DumpStatements {
protected:
    // The time balance's "Тотч."; a monthly statement, which prints no balance, its
    // table's operating and fault hours.
    double totalTime(ReportKind kind) const
    {
        if (kind != ReportKind::Monthly)
            return balanceHours();
        const ReportGrid &g = w.grid(GridId::Report);
        double sum = 0;
        for (int column : {col::Tp, col::Faults}) {
            double v = 0;
            EXPECT_TRUE(numfmt::parseFloat(g.cell(Cell{g.rowCount() - 1, column}).section(QLatin1Char('/'), 0, 0).trimmed(), v));
            sum += v;
        }
        return sum;
    }
};

TEST_F(TimeBalance, EveryStatementsTotalTimeIsThePeriodsHours)
{
    const struct {
        const char *family;
        ReportKind kind;
        const char *from, *to;
        double hours;
    } cases[] = {
        {"Dravel", ReportKind::Daily, "01.11.25", "30.11.25", 720},
        {"KM-5", ReportKind::Hourly, "10.01.26", "10.01.26", 24},
        {"KM-5", ReportKind::Daily, "01.10.25", "31.10.25", 744},
        {"KM-5", ReportKind::Daily, "01.12.25", "31.12.25", 744},
        {"KM-5", ReportKind::Monthly, "31.10.25", "31.12.25", 2208},
        {"SA-94", ReportKind::Hourly, "15.02.22", "15.02.22", 24},
        {"SA-94", ReportKind::Daily, "01.12.21", "31.12.21", 744},
        {"SA-94", ReportKind::Monthly, "30.04.21", "30.06.21", 2184},
    };
    for (const auto &c : cases) {
        const std::string family = c.family;
        SCOPED_TRACE(family + " " + std::to_string(int(c.kind)) + " " + c.from + " - " + c.to);
        if (family == "Dravel")
            decode(demoDravelDump(), QStringLiteral("11111111.dvz"), c.kind);
        else if (family == "KM-5")
            decode(demoKm5Dump(), QStringLiteral("33333333.km5"), c.kind);
        else
            decode(sa94YearDump(), QStringLiteral("24680135.dvz"), c.kind);
        if (statement(QString::fromUtf8(c.from), QString::fromUtf8(c.to)) != 0) {
            ADD_FAILURE() << "no statement";
            continue;
        }
        EXPECT_NEAR(totalTime(c.kind), c.hours, 0.005);
    }
}

} // namespace
} // namespace reports::testing
