// The time balance of every family's statements: "Тотч." is the period's hours, the
// hours a meter did not operate shown among its terms (as power off, "П", where the
// meter counts no fault of its own), for a day of hours, a month of days and months.
#include "workstation/reports/tests/damage/dumpstatements.h"
#include "workstation/reports/periodreadings.h"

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

// A row marked "П" holds hours without power, and only such rows are marked: hours a
// later row holds (its operating time spans them) are no power cut. So the rows' marks,
// their "Тсб.пит." and the balance's term agree. The demo Dravel's hours start on
// 20.12.25 at 8:00 and its 8:00 row counts 8 h of operating time from the daily record
// of the day before: the filler rows 1:00-7:00 showed "П" with no hours (the balance
// 0,00 h without power); without that daily record they are 7 h without power. A record
// whose hour or day byte is spoilt leaves a filler row whose hours the next row counts
// (it showed "П" too); a lost record's filler row holds its hour.
TEST_F(TimeBalance, OnlyARowHoldingHoursWithoutPowerIsMarkedWithoutPower)
{
    const QByteArray dravel = demoDravelDump();
    // The record of 22.12.25 9:00, the 10:00 row.
    const auto at9On22December = [](const QDateTime &t) {
        return t == QDateTime(QDate(2025, 12, 22), QTime(9, 0), Qt::UTC);
    };
    const struct {
        const char *name;
        QByteArray dump;
        ReportKind kind;
        const char *from, *to;
        int marked;   // the rows marked "П"
        const char *file = "11111111.dvz";
    } cases[] = {
        {"the archive's first hourly day", dravel, ReportKind::Hourly, "20.12.25", "20.12.25", 0},
        {"the archive's first hourly day without the daily record before it",
         withoutRecordsOf(dravel, 1, QDate(2025, 12, 19)), ReportKind::Hourly, "20.12.25", "20.12.25", 8},
        {"an hour's date spoilt", withMutantWhere(dravel, 0, at9On22December, archives::testing::MutantKind::HourByte),
         ReportKind::Hourly, "22.12.25", "22.12.25", 0},
        {"an hour lost", withMutantWhere(dravel, 0, at9On22December, archives::testing::MutantKind::Removed),
         ReportKind::Hourly, "22.12.25", "22.12.25", 1},
        {"KM-5, an hour lost",
         withMutantWhere(demoKm5Dump(), 0, at9On22December, archives::testing::MutantKind::Removed), ReportKind::Hourly,
         "22.12.25", "22.12.25", 1, "33333333.km5"},
        {"a day's date spoilt", withMutant(dravel, 1, QDate(2025, 12, 15), archives::testing::MutantKind::DayByte),
         ReportKind::Daily, "01.12.25", "31.12.25", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decode(c.dump, QString::fromUtf8(c.file), c.kind);
        ASSERT_EQ(statement(QString::fromUtf8(c.from), QString::fromUtf8(c.to)), 0);
        const ReportGrid &g = w.grid(GridId::Report);
        int marked = 0;
        double withoutPower = 0;
        for (int r = w.period().begin; r <= w.period().end; ++r) {
            if (IsSummaryRow(g, r))
                continue;
            double tu = 0;
            ASSERT_TRUE(numfmt::parseFloat(g.cell(Cell{r, col::Tu}), tu)) << g.cell(Cell{r, col::Tu}).toStdString();
            const bool power = g.cell(Cell{r, col::Faults}).contains(QStringLiteral("П"));
            EXPECT_EQ(power, tu > 0.005) << g.cell(Cell{r, col::Date}).toStdString() << " "
                                         << g.cell(Cell{r, col::Time}).toStdString();
            marked += power ? 1 : 0;
            withoutPower += tu;
        }
        EXPECT_EQ(marked, c.marked);
        const std::vector<double> terms = balanceTerms(doc());
        ASSERT_GE(terms.size(), 3U);
        EXPECT_NEAR(terms[2], withoutPower, 0.01);
        EXPECT_NEAR(terms[0], c.kind == ReportKind::Hourly ? 24.0 : 744.0, 0.005);
    }
}

} // namespace
} // namespace reports::testing
