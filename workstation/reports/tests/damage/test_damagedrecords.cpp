// The demo's Dravel dump, one daily record of 10.12.25 damaged in each way a meter's
// flash or a broken read damages it: the December statement still totals the month the
// meter measured. Its "Итого" row equals its readings block's (end reading less start
// reading) and the undamaged dump's, and its hours never exceed the month's 744.
#include "workstation/reports/tests/damage/documentagreement.h"
#include "workstation/reports/periodhours.h"
#include "workstation/reports/tests/damage/dumpstatements.h"

#include <algorithm>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace reports::testing {
namespace {

const QString kDravelName = QStringLiteral("11111111.dvz");

class DamagedRecords : public DumpStatements {
protected:
    // Decodes `dump` into a folder of its own and opens heat system 1's table of `kind`.
    void decode(const QByteArray &dump, ReportKind kind) { DumpStatements::decode(dump, kDravelName, kind); }
    // The daily statement of December 2025 of heat system 1, Q, M1, M2, V1, V2 and Tp
    // shown.
    void decemberStatement(const QByteArray &dump)
    {
        decode(dump, ReportKind::Daily);
        showColumns({0, 2, 3, 4, 6, 8, 9, 22, 23});
        ASSERT_EQ(run(QStringLiteral("01.12.25"), QStringLiteral("31.12.25")), 0);
    }
    // The December statement of `healthy` with its daily record of `day`.`month`.25
    // damaged by `damage`.
    void damagedDecemberStatement(const QByteArray &healthy, int day, int month,
                                  const std::function<void(DumpEditor &, int)> &damage)
    {
        DumpEditor d{healthy};
        const int at = d.find(1, day, month, 25);
        ASSERT_GE(at, 0);
        damage(d, at);
        decemberStatement(d.bytes);
    }
    // The readings of `dump`'s daily table at the end of `last` (a period from 01.11.25):
    // Q, M1, M2, V1, V2.
    QStringList endReadings(const QByteArray &dump, const QString &last)
    {
        decode(dump, ReportKind::Daily);
        showColumns({0, 2, 3, 4, 6, 8, 9, 22, 23});
        EXPECT_EQ(run(QStringLiteral("01.11.25"), last), 0);
        return readingsRows().value(0).split(QStringLiteral(" | ")).mid(2, 5);
    }
    // A number of the statement's "Итого" row.
    double tableTotal(int column) const
    {
        const ReportGrid &g = w.grid(GridId::Report);
        double v = -1;
        numfmt::parseFloat(g.cell(Cell{g.rowCount() - 1, column}), v);
        return v;
    }
    // The line of the maximum hourly flow.
    std::string maximumFlow() const
    {
        const StatementLabel *l = labelStarting(QStringLiteral("Максимальный часовой расход"));
        return l ? l->Caption.toStdString() : std::string();
    }
};

struct Damage {
    const char *name;
    std::function<void(DumpEditor &, int at)> apply;   // at: the record of 10.12.25
};

void setByte(DumpEditor &d, int at, int offset, int value)
{
    d.bytes[at + offset] = char(value);
}

const Damage kDamages[] = {
    {"hour byte 0", [](DumpEditor &d, int at) { setByte(d, at, 3, 0); }},
    {"hour byte 25", [](DumpEditor &d, int at) { setByte(d, at, 3, 25); }},
    {"hour byte one back", [](DumpEditor &d, int at) { setByte(d, at, 3, 23); }},
    {"minute 61", [](DumpEditor &d, int at) { setByte(d, at, 4, 61); }},
    {"day 0", [](DumpEditor &d, int at) { setByte(d, at, 0, 0); }},
    {"day 32", [](DumpEditor &d, int at) { setByte(d, at, 0, 32); }},
    {"day one ahead", [](DumpEditor &d, int at) { setByte(d, at, 0, 11); }},
    {"month 13", [](DumpEditor &d, int at) { setByte(d, at, 1, 13); }},
    {"31.02", [](DumpEditor &d, int at) { setByte(d, at, 0, 31), setByte(d, at, 1, 2); }},
    {"year one ahead", [](DumpEditor &d, int at) { setByte(d, at, 2, 26); }},
    {"year one behind", [](DumpEditor &d, int at) { setByte(d, at, 2, 24); }},
    {"all zero", [](DumpEditor &d, int at) { d.bytes.replace(at, 512, QByteArray(512, '\0')); }},
    {"all 0xFF", [](DumpEditor &d, int at) { d.bytes.replace(at, 512, QByteArray(512, '\xff')); }},
    {"the day before stored twice", [](DumpEditor &d, int at) { d.bytes.replace(at, 512, d.bytes.mid(at + 512, 512)); }},
    {"swapped with the next day", [](DumpEditor &d, int at) {
         const QByteArray day = d.bytes.mid(at, 512);
         d.bytes.replace(at, 512, d.bytes.mid(at - 512, 512));
         d.bytes.replace(at - 512, 512, day);
     }},
    {"spiked Q and M1", [](DumpEditor &d, int at) {
         d.setFloat(at + d.field(2), d.floatAt(at + d.field(2)) + 5000.0f);
         d.setFloat(at + d.field(3), d.floatAt(at + d.field(3)) + 100000.0f);
     }},
    {"M1 stepped back", [](DumpEditor &d, int at) { d.setFloat(at + d.field(3), d.floatAt(at + d.field(3)) - 1000.0f); }},
    {"invalid Tp", [](DumpEditor &d, int at) { d.bytes.replace(at + d.field(22), 4, QByteArray(4, '\xff')); }},
    {"huge Tp", [](DumpEditor &d, int at) { d.setFloat(at + d.field(22), 1.0e9f); }},
};

// Every reading of the record at `at` spoilt: Q, M1, M2, V1, V2.
void withoutReadings(DumpEditor &d, int at)
{
    for (int column : {2, 3, 4, 8, 9})
        d.bytes.replace(at + d.field(column), 4, QByteArray(4, '\xff'));
}

// The damage of kDamages named `name`.
std::function<void(DumpEditor &, int)> namedDamage(const char *name)
{
    return [name](DumpEditor &d, int at) {
        for (const Damage &damage : kDamages)
            if (damage.name == std::string(name))
                damage.apply(d, at);
    };
}

TEST_F(DamagedRecords, OneDamagedDailyRecordCostsItsRowsButNoTotal)
{
    const QByteArray healthy = demoDravelDump();
    ASSERT_FALSE(healthy.isEmpty());
    decemberStatement(healthy);
    const std::string expected = tableTotals();
    // The readings of the demo's season at the ends of December, a month of full days.
    ASSERT_EQ(expected, "247,6283 5952,397 5863,110 6214,366 6003,787 744,00");
    ASSERT_EQ(readingsTotals(), expected);
    const double leak = tableTotal(6);   // M1'-M2', from the growths of M1 and M2
    const std::string maximum = maximumFlow();
    ASSERT_EQ(maximum, "Максимальный часовой расход (т/ч): 9,6379   (м3/ч): 10,0725");

    for (const Damage &damage : kDamages) {
        SCOPED_TRACE(damage.name);
        damagedDecemberStatement(healthy, 10, 12, damage.apply);
        EXPECT_EQ(tableTotals(), expected);
        EXPECT_EQ(readingsTotals(), expected);
        // A difference of two growths over unlike spans is none: the damage costs its
        // rows' differences, never adds to them.
        EXPECT_LE(tableTotal(6), leak);
        EXPECT_GT(tableTotal(6), leak - 3 * 3.0);
        // A row that counts several days gives its flow per day.
        EXPECT_EQ(maximumFlow(), maximum);
        const double hours = balanceHours();
        EXPECT_GE(hours, 0.0);
        EXPECT_LE(hours, 744.0);
    }
}

// A damaged record at either end of the period: the readings block reads the last good
// readings, as the table counts. The growth of a damaged day before the period falls on
// the period's first counting row, but of its hours only those of its days inside the
// period: the month's time stays within its 744 hours.
TEST_F(DamagedRecords, AtThePeriodsEndsTheReadingsBlockAgreesWithTheTable)
{
    const QByteArray healthy = demoDravelDump();
    ASSERT_FALSE(healthy.isEmpty());
    decemberStatement(healthy);
    ASSERT_EQ(run(QStringLiteral("01.11.25"), QStringLiteral("31.12.25")), 0);
    const double twoMonthsHours = balanceHours();
    for (const auto &[day, month] : {std::pair{30, 11}, std::pair{1, 12}, std::pair{31, 12}}) {
        for (const Damage &damage : kDamages) {
            SCOPED_TRACE(QStringLiteral("%1.%2 %3").arg(day).arg(month).arg(QString::fromUtf8(damage.name)).toStdString());
            DumpEditor d{healthy};
            const int at = d.find(1, day, month, 25);
            ASSERT_GE(at, 0);
            damage.apply(d, at);
            decemberStatement(d.bytes);
            EXPECT_EQ(readingsTotals(), tableTotals());
            const double hours = balanceHours();
            EXPECT_GE(hours, 0.0);
            // Every day of the demo's December works 24 hours; a damaged last day may
            // cost its own.
            if (day == 31)
                EXPECT_LE(hours, 744.0);
            else
                EXPECT_EQ(hours, 744.0);
            if (month == 11) {
                // A period holding the damaged day counts that row's hours again in full.
                ASSERT_EQ(run(QStringLiteral("01.11.25"), QStringLiteral("31.12.25")), 0);
                EXPECT_EQ(balanceHours(), twoMonthsHours);
            }
        }
    }
}

// A month whose last day's record is spoilt (its date; the whole record) ends where the
// next month starts, to the digit, and each bills what the healthy dump's does: the
// day's row is made of its hour's 24:00 record or of the month's record, which end with
// it. It ended at the day before's readings and billed the day in neither month (SA-94
// 28.02.22: February ended at 27.02's 2409,740, March started at 01.03 0:00 2417,109;
// the Dravel's 30.11.25: November ended at 365,4622, December started at 372,8752). Where
// no section tells the day's end, its heat stays the next month's, each block labelled
// with the instant its readings were taken at, and the two months bill the healthy two
// but for its hours: a period's hours count from its first day (docs/damaged-records.md,
// "Where a daily period starts").
// A KM-5's day is made of its month's record less the month's other days: 30.11.25's
// 9,0555 Gcal and 24 h were billed in December (01.12 held 48 h), November's "Тотч."
// balanced 696 h for its 720.
TEST_F(DamagedRecords, AMonthWhoseLastDayIsSpoiltEndsWhereTheNextStarts)
{
    enum class Family { Dravel, Sa94, Km5 };
    const auto lost = [](int section, const QDate &day) {
        return [section, day](DumpEditor &d) { d.bytes = withoutRecordsOf(d.bytes, section, day); };
    };
    const auto both = [](std::function<void(DumpEditor &)> a, std::function<void(DumpEditor &)> b) {
        return [a, b](DumpEditor &d) { a(d), b(d); };
    };
    // A KM-5 month's float holds fewer decimals than its days' rows print (M1 7223,1826
    // against the days' 7223,1823): a day made of it bills the month's own figure. Rows
    // of amounts name their own ends (a filler row's too), and a day's amounts carried
    // into the next day's row round once with it.
    constexpr double kKm5MonthRoom = 5e-4;
    // Every reading of the records (their integrators and operating time) the mark: the
    // day's date good, none of its readings.
    const auto unreadable = [](std::vector<std::tuple<int, int, int, int>> records, bool sa94) {
        return [records, sa94](DumpEditor &d) {
            std::vector<int> offsets{57, 36, 40, 44, 48, 52, 61, 65};   // an SA-94's Q, M1-M3, V1-V3, Tp
            if (!sa94) {
                offsets.clear();
                for (int column : {col::Q, col::M1, col::M2, col::M3, col::V1, col::V2, col::V3, col::Tp})
                    offsets.push_back(DumpEditor::field(column));
            }
            for (const auto &[section, day, month, year] : records) {
                const int at = d.find(section, day, month, year);
                ASSERT_GE(at, 0);
                for (const int offset : offsets)
                    d.bytes.replace(at + offset, 4, QByteArray(4, '\xff'));
            }
        };
    };
    const struct {
        const char *name;
        Family family;
        std::function<void(DumpEditor &)> spoil;
        QDate first, last, nextFirst, nextLast;   // the two periods
        const char *end, *start;                 // the labels of the first's end and the next's start
        double lostHours = 0;                     // the spoilt day's, billed in neither
        double room = 2e-5;                       // of the two months' totals against the healthy two
    } cases[] = {
        {"SA-94 28.02.22, its hour telling", Family::Sa94, SpoiltRecords({{1, 28, 2, 22}}, false), QDate(2022, 2, 1),
         QDate(2022, 2, 28), QDate(2022, 3, 1), QDate(2022, 3, 13), "28.02.22 | 24:00", "01.03.22 | 0:00"},
        {"SA-94 28.02.22 and its hour, February telling", Family::Sa94, SpoiltRecords({{1, 28, 2, 22}, {0, 28, 2, 22}}, true),
         QDate(2022, 2, 1), QDate(2022, 2, 28), QDate(2022, 3, 1), QDate(2022, 3, 13), "28.02.22 | 24:00",
         "01.03.22 | 0:00"},
        {"Dravel 30.11.25, November telling", Family::Dravel, SpoiltRecords({{1, 30, 11, 25}}, false), QDate(2025, 11, 1),
         QDate(2025, 11, 30), QDate(2025, 12, 1), QDate(2025, 12, 31), "30.11.25 | 24:00", "01.12.25 | 0:00"},
        {"Dravel 31.12.25, its hour telling", Family::Dravel, SpoiltRecords({{1, 31, 12, 25}}, true), QDate(2025, 12, 1),
         QDate(2025, 12, 31), QDate(2026, 1, 1), QDate(2026, 1, 19), "31.12.25 | 24:00", "01.01.26 | 0:00"},
        {"SA-94 28.02.22, no section telling", Family::Sa94, SpoiltRecords({{1, 28, 2, 22}, {0, 28, 2, 22}, {2, 28, 2, 22}}, false),
         QDate(2022, 2, 1), QDate(2022, 2, 28), QDate(2022, 3, 1), QDate(2022, 3, 13), "27.02.22 | 24:00",
         "28.02.22 | 0:00", 24},
        {"KM-5 30.11.25's date, November telling", Family::Km5, SpoiltRecords({{1, 30, 11, 25}}, false), QDate(2025, 11, 1),
         QDate(2025, 11, 30), QDate(2025, 12, 1), QDate(2025, 12, 31), "30.11.25 | 24:00", "01.12.25 | 0:00", 0,
         kKm5MonthRoom},
        {"KM-5 30.11.25 all 0xFF, November telling", Family::Km5, SpoiltRecords({{1, 30, 11, 25}}, true), QDate(2025, 11, 1),
         QDate(2025, 11, 30), QDate(2025, 12, 1), QDate(2025, 12, 31), "30.11.25 | 24:00", "01.12.25 | 0:00", 0,
         kKm5MonthRoom},
        {"KM-5 31.12.25's date, December telling, its hours whole", Family::Km5, SpoiltRecords({{1, 31, 12, 25}}, false),
         QDate(2025, 12, 1), QDate(2025, 12, 31), QDate(2026, 1, 1), QDate(2026, 1, 19), "31.12.25 | 24:00",
         "01.01.26 | 0:00", 0, kKm5MonthRoom},
        {"KM-5 31.10.25 lost, October telling", Family::Km5, lost(1, QDate(2025, 10, 31)), QDate(2025, 10, 1),
         QDate(2025, 10, 31), QDate(2025, 11, 1), QDate(2025, 11, 30), "31.10.25 | 24:00", "01.11.25 | 0:00", 0,
         kKm5MonthRoom},
        {"KM-5 30.11.25 and November's record, no section telling", Family::Km5,
         both(SpoiltRecords({{1, 30, 11, 25}}, false), SpoiltRecords({{2, 30, 11, 25}}, true)), QDate(2025, 11, 1),
         QDate(2025, 11, 30), QDate(2025, 12, 1), QDate(2025, 12, 31), "30.11.25 | 24:00", "01.12.25 | 0:00", 24,
         1e-4},
        {"Dravel 30.11.25 without readings, November telling", Family::Dravel, unreadable({{1, 30, 11, 25}}, false),
         QDate(2025, 11, 1), QDate(2025, 11, 30), QDate(2025, 12, 1), QDate(2025, 12, 31), "30.11.25 | 24:00",
         "01.12.25 | 0:00"},
        {"Dravel 31.12.25 without readings, its hour telling", Family::Dravel, unreadable({{1, 31, 12, 25}}, false),
         QDate(2025, 12, 1), QDate(2025, 12, 31), QDate(2026, 1, 1), QDate(2026, 1, 19), "31.12.25 | 24:00",
         "01.01.26 | 0:00"},
        {"SA-94 28.02.22 without readings, its hour telling", Family::Sa94, unreadable({{1, 28, 2, 22}}, true),
         QDate(2022, 2, 1), QDate(2022, 2, 28), QDate(2022, 3, 1), QDate(2022, 3, 13), "28.02.22 | 24:00",
         "01.03.22 | 0:00"},
        {"SA-94 28.02.22 and its hour without readings, February telling", Family::Sa94,
         unreadable({{1, 28, 2, 22}, {0, 28, 2, 22}}, true), QDate(2022, 2, 1), QDate(2022, 2, 28), QDate(2022, 3, 1),
         QDate(2022, 3, 13), "28.02.22 | 24:00", "01.03.22 | 0:00"},
        {"SA-94 31.12.21 without readings, December telling", Family::Sa94, unreadable({{1, 31, 12, 21}}, true),
         QDate(2021, 12, 1), QDate(2021, 12, 31), QDate(2022, 1, 1), QDate(2022, 1, 31), "31.12.21 | 24:00",
         "01.01.22 | 0:00"},
        {"Dravel 30.11.25 without readings, no section telling", Family::Dravel,
         unreadable({{1, 30, 11, 25}, {2, 30, 11, 25}}, false), QDate(2025, 11, 1), QDate(2025, 11, 30),
         QDate(2025, 12, 1), QDate(2025, 12, 31), "29.11.25 | 24:00", "30.11.25 | 0:00", 24},
    };
    // The statement of `from` to `to` as the calendar asks it: its readings block, totals,
    // "Тотч.", its last day's operating time and its mean t1.
    struct Period {
        QStringList rows;
        DocumentChecks documents;   // what every document prints of it, each agreeing with the others
        std::vector<double> totals;
        double hours = 0;
        QString lastDayTp;
        double t1 = 0;
    };
    const auto period = [this](const QByteArray &dump, Family family, const QDate &from, const QDate &to) {
        const QString name = family == Family::Sa94  ? QStringLiteral("24680135.dvz")
                           : family == Family::Km5 ? QStringLiteral("33333333.km5")
                                                   : kDravelName;
        DumpStatements::decode(dump, name, ReportKind::Daily);
        showColumns({col::Date, col::Q, col::M1, col::M2, col::V1, col::V2, col::Tp, col::T1});
        w.selectPeriodDate(BoxId::PeriodFrom, 1, from);
        w.selectPeriodDate(BoxId::PeriodTo, -1, to);
        EXPECT_EQ(w.runReport(), 0);
        const QStringList last = rowAmounts(w.grid(GridId::Report), to.toString(QStringLiteral("dd.MM.yy")));
        Period printed{readingsRows(), {}, totalsNumbers(tableTotals()), balanceHours(), last.value(5), tableTotal(col::T1)};
        printed.documents = ExpectDocumentsAgree(w, service, ReportKind::Daily);
        return printed;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray healthy = c.family == Family::Sa94  ? sa94YearDump()
                                 : c.family == Family::Km5 ? demoKm5Dump()
                                                           : demoDravelDump();
        ASSERT_FALSE(healthy.isEmpty());
        DumpEditor d{healthy};
        c.spoil(d);
        const Period healthyFirst = period(healthy, c.family, c.first, c.last);
        const Period healthyNext = period(healthy, c.family, c.nextFirst, c.nextLast);
        const Period first = period(d.bytes, c.family, c.first, c.last);
        const Period next = period(d.bytes, c.family, c.nextFirst, c.nextLast);
        const QStringList &rows = first.rows, &nextRows = next.rows;
        // The protocol and the workbook too: the next month starts where this one ends.
        EXPECT_GT(first.documents.protocol, 0);
        EXPECT_GT(next.documents.workbook, 0);
        ExpectStartsWhereTheLastEnded(first.documents, next.documents, ReportKind::Daily, false);
        ASSERT_GE(nextRows.size(), 3);
        const QString end = rows.value(0), start = nextRows.value(nextRows.size() - 2);
        EXPECT_EQ(end.section(QStringLiteral(" | "), 0, 1).toStdString(), c.end);
        EXPECT_EQ(start.section(QStringLiteral(" | "), 0, 1).toStdString(), c.start);
        // Q, M1, M2, V1, V2 to the digit; the operating time's sum over the hours lost.
        EXPECT_EQ(end.section(QStringLiteral(" | "), 2, 6).toStdString(), start.section(QStringLiteral(" | "), 2, 6).toStdString())
            << rows.join('\n').toStdString() << "\n" << nextRows.join('\n').toStdString();
        const std::vector<double> endTp = totalsNumbers(end.section(QStringLiteral(" | "), 7).toStdString());
        const std::vector<double> startTp = totalsNumbers(start.section(QStringLiteral(" | "), 7).toStdString());
        ASSERT_EQ(endTp.size(), 1U);
        ASSERT_EQ(startTp.size(), 1U);
        EXPECT_EQ(endTp[0] + c.lostHours, startTp[0]);
        // The two months bill the healthy two (to the last digit a row of each prints).
        ASSERT_EQ(first.totals.size(), 6U);
        ASSERT_EQ(healthyFirst.totals.size(), 6U);
        ASSERT_EQ(next.totals.size(), 6U);
        ASSERT_EQ(healthyNext.totals.size(), 6U);
        for (size_t i = 0; i < first.totals.size(); ++i)
            EXPECT_NEAR(first.totals[i] + next.totals[i],
                        healthyFirst.totals[i] + healthyNext.totals[i] - (i == 5 ? c.lostHours : 0.0), c.room)
                << i;
        // Each month balances its own hours; the made day holds its own operating time,
        // and no mean: the month's mean is its other days' (a KM-5 day's mean of 0 took
        // 3,03 °C off November's).
        if (c.lostHours == 0) {
            EXPECT_EQ(first.hours, healthyFirst.hours);
            EXPECT_EQ(next.hours, healthyNext.hours);
            EXPECT_EQ(first.lastDayTp.toStdString(), healthyFirst.lastDayTp.toStdString());
            EXPECT_NEAR(first.t1, healthyFirst.t1, 0.5);
        }
    }
}

// Hourly: a damaged last hour of 31.12.25 leaves its growth to 01.01.26 1:00, which
// then holds the masses of two hours (7,971 t and 8,076 t: 8,0235 t/h), across the total
// row of 31.12. Its flow is per hour, so 01.01.26's maximum stays its 17:00's 8,109 t/h
// (8,486 m3/h), never the two hours' 16,047 t in one.
TEST_F(DamagedRecords, TheFirstHourAfterADamagedLastHourOfTheDayBeforeGivesItsFlowPerHour)
{
    const QByteArray healthy = demoDravelDump();
    ASSERT_FALSE(healthy.isEmpty());
    auto newYearsDayMaximum = [this](const QByteArray &dump) {
        decode(dump, ReportKind::Hourly);
        EXPECT_EQ(run(QStringLiteral("01.01.26"), QStringLiteral("01.01.26")), 0);
        return maximumFlow();
    };
    const std::string expected = "Максимальный часовой расход (т/ч): 8,1090   (м3/ч): 8,4860";
    ASSERT_EQ(newYearsDayMaximum(healthy), expected);
    for (const Damage &damage : kDamages) {
        if (std::string(damage.name).find("Tp") != std::string::npos)
            continue;   // the masses stay the hour's own
        SCOPED_TRACE(damage.name);
        DumpEditor d{healthy};
        const int at = d.find(0, 31, 12, 25, 24);
        ASSERT_GE(at, 0);
        damage.apply(d, at);
        EXPECT_EQ(newYearsDayMaximum(d.bytes), expected);
    }
}

// Hourly: each damage to the record of 07.01.26 10:00 costs the hours around it, not
// the days' totals, the growth of the period's rows or the last hour. A record whose day
// byte reads the 8th makes no day of its own between two parts of the 7th, so the
// statement of 07.01-08.01 runs to the real 8th.
TEST_F(DamagedRecords, OneDamagedHourlyRecordCostsItsHoursButNoDay)
{
    const QByteArray healthy = demoDravelDump();
    ASSERT_FALSE(healthy.isEmpty());
    // The period's hours (date and time), its last rows of the days, and the sums of
    // the rows' Q, M1 and Tp.
    auto period = [this](const QByteArray &dump) {
        decode(dump, ReportKind::Hourly);
        EXPECT_EQ(run(QStringLiteral("07.01.26"), QStringLiteral("08.01.26")), 0);
        const ReportGrid &g = w.grid(GridId::Report);
        QStringList hours, dayEnds;
        double q = 0, m1 = 0, tp = 0;
        auto add = [&g](int r, int c, double &sum) {
            double v = 0;
            if (numfmt::parseFloat(g.cell(Cell{r, c}).section(QLatin1Char('/'), 0, 0).trimmed(), v))
                sum += v;
        };
        for (int r = w.period().begin; r >= 0 && r <= w.period().end; ++r) {
            hours << g.cell(Cell{r, tablecolumn::Date}) + QLatin1Char(' ') + g.cell(Cell{r, tablecolumn::Time});
            if (g.cell(Cell{r, tablecolumn::Time}) == QLatin1String("24:00"))
                dayEnds << g.cell(Cell{r, tablecolumn::Date}) + QLatin1Char(' ') + g.cell(Cell{r, tablecolumn::Q})
                               + QLatin1Char(' ') + g.cell(Cell{r, tablecolumn::M1});
            add(r, 2, q), add(r, 3, m1), add(r, 22, tp);
        }
        return QStringLiteral("%1 hours, first %2, last %3 | %4 | Q %5 M1 %6 Tp %7")
            .arg(hours.size())
            .arg(hours.value(0), hours.value(hours.size() - 1), dayEnds.join(QStringLiteral(", ")))
            .arg(q, 0, 'f', 4)
            .arg(m1, 0, 'f', 3)
            .arg(tp, 0, 'f', 2)
            .toStdString();
    };
    const std::string expected = period(healthy);
    ASSERT_NE(expected.find("last 08.01.26 Итого"), std::string::npos) << expected;
    const Damage dayAhead = {"day byte one ahead", [](DumpEditor &d, int at) { setByte(d, at, 0, 8); }};
    std::vector<Damage> damages(std::begin(kDamages), std::end(kDamages));
    damages.push_back(dayAhead);
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.name);
        DumpEditor d{healthy};
        const int at = d.find(0, 7, 1, 26, 10);
        ASSERT_GE(at, 0);
        damage.apply(d, at);
        EXPECT_EQ(period(d.bytes), expected);
    }
}

// A row without operating time enters no mean: the demo's first monthly record
// (30.09.25, before the season, Tp 0) leaves the season's P1 of 6,0 alone.
TEST_F(DamagedRecords, ARowWithoutOperatingTimeEntersNoMean)
{
    decode(demoDravelDump(), ReportKind::Monthly);
    showColumns({0, 2, 19, 22});
    const QStringList dates = w.box(BoxId::PeriodFrom).items;
    ASSERT_GE(dates.size(), 2);
    ASSERT_EQ(run(dates.first(), dates.last()), 0);
    const ReportGrid &g = w.grid(GridId::Report);
    for (int r = w.period().begin; r <= w.period().end; ++r) {
        if (g.cell(Cell{r, tablecolumn::Tp}).section(QLatin1Char('/'), 0, 0).trimmed() != QLatin1String("0,00")) {
            EXPECT_EQ(g.cell(Cell{r, tablecolumn::P1}), QStringLiteral("6,0")) << r;
        }
    }
    EXPECT_EQ(g.cell(Cell{g.rowCount() - 1, tablecolumn::P1}), QStringLiteral("6,0"));
}


// A spiked operating time on the newest monthly or yearly record (2,2e6 h, as a damaged
// flash gives) is damage like any reading, however few records the section holds: no
// row prints more hours than its interval holds (a month 744, a year 8784), and the
// table's total and the readings block's stay within the period's hours.
TEST_F(DamagedRecords, ASpikedOperatingTimeOfAMonthOrAYearIsNoRowsHours)
{
    struct Section {
        ReportKind kind;
        int section;
        size_t kept;   // the newest records the section keeps, 0: all
        double mostHours;
    };
    const Section sections[] = {
        {ReportKind::Daily, 1, 2, 24.0},
        {ReportKind::Monthly, 2, 0, 744.0},
        {ReportKind::Monthly, 2, 2, 744.0},   // too few records to tell a typical growth
        {ReportKind::Yearly, 3, 0, 8784.0},
    };
    for (const Section &s : sections) {
        SCOPED_TRACE(std::to_string(s.section) + " kept " + std::to_string(s.kept));
        archives::testing::MutantDump d = archives::testing::MutantDump::of(demoDravelDump());
        std::vector<archives::testing::MutantRecord> &records = d.sections[size_t(s.section)];
        ASSERT_GE(records.size(), 2u);
        // Newest first, as the demo stores them.
        if (s.kept != 0)
            records.resize(s.kept);
        archives::testing::SetMutantFloat(records.front(), DumpEditor::field(col::Tp), 2.2e6f);
        decode(d.build(), s.kind);
        const QStringList dates = w.box(BoxId::PeriodFrom).items;
        ASSERT_FALSE(dates.isEmpty());
        ASSERT_EQ(statement(dates.first(), dates.last()), 0);
        const ReportGrid &g = w.grid(GridId::Report);
        int rows = 0;
        for (int r = w.period().begin; r >= 0 && r <= w.period().end; ++r, ++rows) {
            double hours = 0;
            if (numfmt::parseFloat(g.cell(Cell{r, col::Tp}).section(QLatin1Char('/'), 0, 0).trimmed(), hours)) {
                EXPECT_LE(hours, s.mostHours) << g.cell(Cell{r, col::Date}).toStdString() << " of " << dates.join(' ').toStdString();
            }
        }
        EXPECT_GE(rows, 1);
        // The table's total, and the readings block's (its end less its start) where the
        // statement prints one.
        std::vector<std::string> totalsLines = {tableTotals()};
        if (!readingsTotals().empty())
            totalsLines.push_back(readingsTotals());
        for (const std::string &totals : totalsLines) {
            const std::vector<double> numbers = totalsNumbers(totals);
            ASSERT_EQ(numbers.size(), 6u) << totals;
            EXPECT_GE(numbers.back(), 0.0) << totals;
            EXPECT_LE(numbers.back(), s.mostHours * rows) << totals;
        }
    }
}

// A damaged record of 1 January in a period into the new year: the table counts the
// season's growth of the period (that of the undamaged dump), and the readings block
// starts 1 January from the last good reading of the old year, the end of 31.12.25:
// the season's Q up to then, the sum of the monthly rows of October to December
// (168,1140 + 204,7612 + 247,6283).
TEST_F(DamagedRecords, ADamagedFirstOfJanuaryStartsTheNewYearFromTheLastGoodReading)
{
    const QByteArray healthy = demoDravelDump();
    ASSERT_FALSE(healthy.isEmpty());
    auto statement = [this](const QByteArray &dump) {
        decode(dump, ReportKind::Daily);
        showColumns({0, 2, 3, 4, 6, 8, 9, 22, 23});
        EXPECT_EQ(run(QStringLiteral("20.12.25"), QStringLiteral("19.01.26")), 0);
    };
    statement(healthy);
    const std::string expected = tableTotals();
    ASSERT_EQ(expected.substr(0, 9), "255,8462 ");
    for (const Damage &damage : {Damage{"NaN Q", [](DumpEditor &d, int at) {
                                            d.setFloat(at + d.field(2), std::numeric_limits<float>::quiet_NaN());
                                        }},
                                 Damage{"all zero", [](DumpEditor &d, int at) { d.bytes.replace(at, 512, QByteArray(512, '\0')); }},
                                 Damage{"day byte 0", [](DumpEditor &d, int at) { setByte(d, at, 0, 0); }}}) {
        SCOPED_TRACE(damage.name);
        DumpEditor d{healthy};
        const int at = d.find(1, 1, 1, 26);
        ASSERT_GE(at, 0);
        damage.apply(d, at);
        statement(d.bytes);
        EXPECT_EQ(tableTotals(), expected);
        EXPECT_EQ(readingsTotals(), expected);
        // The row of the new count's start: "01.01.26", "0:00", then Q.
        const StatementLabel *newYear = nullptr;
        for (const StatementLabel &l : doc().LabelSlots)
            if (l.Caption == QStringLiteral("01.01.26") && l.Top > label(QStringLiteral("Показания интеграторов:"))->Top)
                newYear = &l;
        ASSERT_TRUE(newYear);
        const StatementLabel *q = nullptr;
        const StatementLabel *qCaption = label(QStringLiteral("Q, Гкал"));
        ASSERT_TRUE(qCaption);
        for (const StatementLabel &l : doc().LabelSlots)
            if (l.Top == newYear->Top && l.Left == qCaption->Left)
                q = &l;
        ASSERT_TRUE(q);
        EXPECT_EQ(q->Caption, QStringLiteral("620,5035"));
    }
}

// A daily record of 31.12.25 dated 2001: 01.01.26 holds both days' 48 hours, but its
// operating-time reading stays the meter's 24 of the new year; the readings block's old
// count ends at 31.12's 2197 (the last good 2173 of 30.12 and the day's 24 hours) and the
// new count runs from 0 to 19.01.26's 443, as in the undamaged dump: 264 + 443 = 731.
TEST_F(DamagedRecords, AMisdatedLastDayOfTheYearLeavesTheNewYearsOperatingTimeTheMeters)
{
    const QByteArray healthy = demoDravelDump();
    ASSERT_FALSE(healthy.isEmpty());
    DumpEditor d{healthy};
    const int at = d.find(1, 31, 12, 25);
    ASSERT_GE(at, 0);
    setByte(d, at, 2, 1);
    decode(d.bytes, ReportKind::Daily);
    showColumns({0, 2, 3, 4, 6, 8, 9, 22, 23});
    ASSERT_EQ(run(QStringLiteral("20.12.25"), QStringLiteral("19.01.26")), 0);
    const std::string totals = tableTotals();
    EXPECT_EQ(totals.substr(totals.size() - 7), " 731,00");
    EXPECT_EQ(readingsTotals(), totals);
    // The block's Tp column, top down: the end, the new count's start, the old one's end.
    const StatementLabel *block = label(QStringLiteral("Показания интеграторов:"));
    const StatementLabel *tpCaption = nullptr;
    for (const StatementLabel &l : doc().LabelSlots)
        if (l.Caption == QStringLiteral("Тр, час") && block && l.Top > block->Top)
            tpCaption = &l;
    ASSERT_TRUE(tpCaption);
    std::vector<std::pair<int, QString>> tp;
    for (const StatementLabel &l : doc().LabelSlots)
        if (l.Left == tpCaption->Left && l.Top > tpCaption->Top)
            tp.emplace_back(l.Top, l.Caption);
    std::sort(tp.begin(), tp.end());
    ASSERT_GE(tp.size(), 3u);
    EXPECT_EQ(tp[0].second, QStringLiteral("443,00"));
    EXPECT_EQ(tp[1].second, QStringLiteral("0,00"));
    EXPECT_EQ(tp[2].second, QStringLiteral("2197,00"));
}

// A meter that restarts Q in the middle of an hourly day: from the restart's hour on its
// readings start again at 0,001. The restart's own hour shows no growth, so the day
// totals the healthy day less that hour's growth, and the readings block splits at the
// restart: the last good reading before it, the new count's first reading 0,0010, and an
// "Итого" of both spans' growth, never the drop counted as negative growth. The first
// hour of the day restarts against the previous day's last reading. A damaged reading
// just after the restart (a spike, a zero) is the new count's damaged reading: its
// growth falls on the next good row, the next day's where it is the day's last hour.
TEST_F(DamagedRecords, AnHourlyDayWithARestartTotalsBothCountsInItsReadingsBlock)
{
    const QByteArray healthy = demoDravelDump();
    ASSERT_FALSE(healthy.isEmpty());
    const int q = DumpEditor::field(tablecolumn::Q);
    // The table's Q of the day and the readings block's "Итого" Q, and the block's rows.
    auto day = [this](const QByteArray &dump, QStringList &rows) {
        decode(dump, ReportKind::Hourly);
        showColumns({0, 2, 3, 4, 6, 8, 9, 22, 23});
        EXPECT_EQ(run(QStringLiteral("07.01.26"), QStringLiteral("07.01.26")), 0);
        rows = readingsRows();
        // The table's Q of the day: the sum of its hours' growths.
        double table = -1;
        numfmt::parseFloat(QString::fromStdString(rowSums()).section(QLatin1Char(' '), 0, 0), table);
        double block = -1;
        numfmt::parseFloat(rows.value(rows.size() - 1).split(QStringLiteral(" | ")).value(2), block);
        return std::pair{table, block};
    };
    QStringList healthyRows;
    const auto [healthyDay, healthyBlock] = day(healthy, healthyRows);
    ASSERT_GT(healthyDay, 1.0) << healthyRows.join(QLatin1Char('\n')).toStdString();
    ASSERT_NEAR(healthyBlock, healthyDay, 1.01e-4);
    // The stamp of a record as one number that grows with its time.
    auto stamp = [](const QByteArray &b, int at) {
        const auto *p = reinterpret_cast<const uint8_t *>(b.constData() + at);
        return ((p[2] * 100 + p[1]) * 100 + p[0]) * 100 + p[3];
    };
    enum class Next { Good, Spike, Zero };   // the reading of the hour after the restart
    const std::pair<int, Next> cases[] = {{1, Next::Good},  {10, Next::Good}, {23, Next::Good},
                                          {10, Next::Spike}, {10, Next::Zero}, {23, Next::Spike}};
    for (const auto &[hour, next] : cases) {
        SCOPED_TRACE(std::to_string(hour) + (next == Next::Spike ? " spike after" : next == Next::Zero ? " zero after" : ""));
        DumpEditor d{healthy};
        const int at = d.find(0, 7, 1, 26, hour), before = d.find(0, 7, 1, 26, hour - 1) >= 0
                                                               ? d.find(0, 7, 1, 26, hour - 1)
                                                               : d.find(0, 6, 1, 26, 24);
        const int after = hour < 24 ? d.find(0, 7, 1, 26, hour + 1) : -1;
        ASSERT_GE(at, 0);
        ASSERT_GE(before, 0);
        const float base = d.floatAt(at + q);
        const double lostHour = double(base) - double(d.floatAt(before + q));
        // The growth of a damaged last hour of the day goes to the next day.
        const double movedOn = next != Next::Good && hour + 1 == 24 ? double(d.floatAt(after + q)) - double(base) : 0.0;
        for (int r = 0; r < d.count(0); ++r) {
            const int x = d.recordAt(0, r);
            if (stamp(d.bytes, x) >= stamp(d.bytes, at))
                d.setFloat(x + q, d.floatAt(x + q) - base + 0.001f);
        }
        if (next != Next::Good) {
            ASSERT_GE(after, 0);
            d.setFloat(after + q, next == Next::Spike ? d.floatAt(after + q) * 1000 + 1000 : 0.0f);
        }
        QStringList rows;
        const auto [table, block] = day(d.bytes, rows);
        EXPECT_NEAR(table, healthyDay - lostHour - movedOn, 2.01e-4);
        EXPECT_NEAR(block, table, 1.01e-4);
        // The block's rows: the day's end, the restart with the new count's first
        // reading, the last good reading before it, the day's start, "Итого".
        ASSERT_GE(rows.size(), 5) << rows.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(rows[1].split(QStringLiteral(" | ")).mid(0, 3).join(QLatin1Char(' ')),
                  QStringLiteral("07.01.26 %1:00 0,0010").arg(hour));
    }
}

// The December statement's readings block starts at the meter's readings at 01.12.25
// 0:00: after a 30.11 without readings (its date spoilt: a filler row; or every reading
// spoilt: a row without growth) November's monthly record tells them, and 01.12's row
// counts from there (it billed 30.11's heat in December, Q 14,9715 for 01.12's 7,5585).
// Where November's record is spoilt too, it labels its start readings with the instant
// they were taken at: 29.11 24:00, "30.11.25 0:00" (it printed "01.12.25 0:00"), as the
// healthy dump reads then; where one reading alone is spoilt, the others name the
// instant. The period stays December's, its hours 744, and every document names the
// same instant.
TEST_F(DamagedRecords, TheStartReadingsAreLabelledWithTheInstantTheyWereTakenAt)
{
    const auto noReadings = withoutReadings;
    const auto named = namedDamage;
    // The damage, on November's monthly record too.
    const auto withNovember = [](std::function<void(DumpEditor &, int)> damage) {
        return [damage](DumpEditor &d, int at) {
            damage(d, at);
            damage(d, d.find(2, 30, 11, 25));
        };
    };
    const struct {
        const char *name;
        std::function<void(DumpEditor &, int)> apply;
        const char *start;   // the block's start: date and time
        int firstSame;       // the first of its readings (Q, M1, M2, V1, V2) the healthy
                             // dump reads at that instant
        const char *firstQ;  // the first row's Q, as printed
    } cases[] = {
        {"undamaged", [](DumpEditor &, int) {}, "01.12.25 | 0:00", 0, "7,5585"},
        {"day 32", named("day 32"), "01.12.25 | 0:00", 0, "7,5585"},
        {"all 0xFF", named("all 0xFF"), "01.12.25 | 0:00", 0, "7,5585"},
        {"every reading NaN", noReadings, "01.12.25 | 0:00", 0, "7,5585"},
        {"day 32 and November", withNovember(named("day 32")), "30.11.25 | 0:00", 0, "14,9715"},
        {"all 0xFF and November", withNovember(named("all 0xFF")), "30.11.25 | 0:00", 0, "14,9715"},
        {"every reading NaN and November", withNovember(noReadings), "30.11.25 | 0:00", 0, "14,9715"},
        {"spiked Q and M1", named("spiked Q and M1"), "01.12.25 | 0:00", 2, "14,9715"},
        {"invalid Tp", named("invalid Tp"), "01.12.25 | 0:00", 0, "7,5585"},
    };
    const QByteArray healthy = demoDravelDump();
    ASSERT_FALSE(healthy.isEmpty());
    const auto readingsAtTheEndOf = [this, &healthy](const QString &last) { return endReadings(healthy, last); };
    const QStringList at30 = readingsAtTheEndOf(QStringLiteral("29.11.25"));
    const QStringList at01 = readingsAtTheEndOf(QStringLiteral("30.11.25"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        damagedDecemberStatement(healthy, 30, 11, c.apply);
        // December's, not from 30.11.
        EXPECT_FALSE(title().contains(QStringLiteral("30.11"))) << title().toStdString();
        const QStringList rows = readingsRows();
        const QString start = rows.value(rows.size() - 2);
        EXPECT_EQ(start.section(QStringLiteral(" | "), 0, 1).toStdString(), c.start) << rows.join('\n').toStdString();
        const QStringList healthyReadings = start.startsWith(QStringLiteral("30.11")) ? at30 : at01;
        const QStringList readings = start.split(QStringLiteral(" | ")).mid(2, 5);
        for (int i = c.firstSame; i < 5; ++i)
            EXPECT_EQ(readings.value(i).toStdString(), healthyReadings.value(i).toStdString()) << i;
        EXPECT_EQ(readingsTotals(), tableTotals());
        EXPECT_EQ(balanceHours(), 744.0);
        EXPECT_EQ(service.form.records.StatementRows.value(0).value(col::Q).toStdString(), c.firstQ);
        // A first row counting 01.12 alone gives that day's flow, the month's highest (a
        // row counting two days gives their mean).
        if (std::string(c.firstQ) == "7,5585") {
            EXPECT_EQ(maximumFlow(), "Максимальный часовой расход (т/ч): 9,6379   (м3/ч): 10,0725");
        }
        const DocumentChecks checks = ExpectDocumentsAgree(w, service, ReportKind::Daily);
        EXPECT_GT(checks.workbook, 0);
    }
}

// A meter that counts no heat (Q 0 in every record) shows Qрассчит. by its scheme's
// formula of the masses. December's first row after a 30.11 without readings counts from
// November's monthly record (30.11 has its row made of it): its Qрассчит. is 01.12's
// alone and the month's the undamaged one's, whichever masses the formula weighs (it kept
// the two days' heat: 15,1031 and 255,7104 for the month's 248,1784 with the dump's
// scheme). Where the row is split at the period's start instead, the split follows the
// same formula.
TEST_F(DamagedRecords, AFirstRowSplitAtThePeriodsStartSplitsTheHeatOfTheSchemesFormula)
{
    const struct {
        const char *name;
        int scheme;   // the header's scheme code of heat system 1; -1: the dump's
    } schemes[] = {{"the dump's", -1}, {"M1 less M2 by their enthalpies (0)", 0}, {"M2 alone (17)", 17}};
    for (const auto &scheme : schemes) {
        DumpEditor base{demoDravelDump()};
        for (int section = 0; section < 4; ++section)
            for (int r = 0; r < base.count(section); ++r)
                base.setFloat(base.recordAt(section, r) + DumpEditor::field(col::Q), 0.0f);
        if (scheme.scheme >= 0)
            base.setByte(12, scheme.scheme);
        // Qрассчит. of the first row, as the period counts it, and of the month.
        const auto heat = [this](const QByteArray &dump) {
            decode(dump, ReportKind::Daily);
            EXPECT_EQ(run(QStringLiteral("01.12.25"), QStringLiteral("31.12.25")), 0);
            const ReportGrid &g = w.grid(GridId::Report);
            const Cell first{w.period().begin, col::SchemeHeat};
            return std::make_pair(PeriodCellText(g, w.results().Figures.firstRowHours, first).toStdString(),
                                  g.cell(Cell{g.rowCount() - 1, col::SchemeHeat}).toStdString());
        };
        const auto undamaged = heat(base.bytes);
        SCOPED_TRACE(std::string(scheme.name) + ": " + undamaged.first + " " + undamaged.second);
        ASSERT_NE(undamaged.first, "0,0000");
        for (const char *spoil : {"day 32", "all 0xFF"}) {
            SCOPED_TRACE(spoil);
            DumpEditor d = base;
            namedDamage(spoil)(d, d.find(1, 30, 11, 25));
            EXPECT_EQ(heat(d.bytes), undamaged);
        }
    }
}

// The December statement's readings block labels its end readings with the instant they
// were taken at: after a 31.12 without readings of its own (its date, or every reading,
// spoilt with its hour's 24:00 and December's record: a filler row, a row without growth)
// the readings of 30.12 24:00, "30.12.25 24:00" (it printed "31.12.25 24:00"), as the
// healthy dump reads then; where one reading alone is spoilt, the others name the
// instant. A 31.12 whose date alone, or every reading, is spoilt has its row made of its
// hour's 24:00 record: it ends at 31.12.25 24:00 as the healthy dump (every reading
// spoilt, it ended at "30.12.25 24:00"). The HTML protocol's
// "Нарастающим итогом" and the workbook's "Показания на" name the same day (they named
// 31.12.2025).
TEST_F(DamagedRecords, TheEndReadingsAreLabelledWithTheInstantTheyWereTakenAt)
{
    const auto noReadings = withoutReadings;
    const auto named = namedDamage;
    const struct {
        const char *name;
        std::function<void(DumpEditor &, int)> apply;
        const char *end;   // the block's end: date and time
        int firstSame;     // the first of its readings (Q, M1, M2, V1, V2) the healthy dump
                           // reads at that instant
    } cases[] = {
        {"undamaged", [](DumpEditor &, int) {}, "31.12.25 | 24:00", 0},
        {"day 32", named("day 32"), "31.12.25 | 24:00", 0},
        {"all 0xFF", named("all 0xFF"), "31.12.25 | 24:00", 0},
        {"year one ahead", named("year one ahead"), "31.12.25 | 24:00", 0},
        {"day 32, its hour and December too",
         [named](DumpEditor &d, int at) {
             for (const int record : {d.find(0, 31, 12, 25), d.find(2, 31, 12, 25), at}) {
                 ASSERT_GE(record, 0);
                 named("day 32")(d, record);
             }
         },
         "30.12.25 | 24:00", 0},
        {"every reading NaN", noReadings, "31.12.25 | 24:00", 0},
        {"every reading NaN, its hour and December too",
         [noReadings](DumpEditor &d, int at) {
             for (const int record : {d.find(0, 31, 12, 25), d.find(2, 31, 12, 25), at}) {
                 ASSERT_GE(record, 0);
                 noReadings(d, record);
             }
         },
         "30.12.25 | 24:00", 0},
        {"spiked Q and M1", named("spiked Q and M1"), "31.12.25 | 24:00", 2},
        {"invalid Tp", named("invalid Tp"), "31.12.25 | 24:00", 0},
    };
    const QByteArray healthy = demoDravelDump();
    ASSERT_FALSE(healthy.isEmpty());
    const auto readingsAtTheEndOf = [this, &healthy](const QString &last) { return endReadings(healthy, last); };
    const QStringList at30 = readingsAtTheEndOf(QStringLiteral("30.12.25"));
    const QStringList at31 = readingsAtTheEndOf(QStringLiteral("31.12.25"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DumpEditor d{healthy};
        const int at = d.find(1, 31, 12, 25);
        ASSERT_GE(at, 0);
        c.apply(d, at);
        decode(d.bytes, ReportKind::Daily);
        showColumns({0, 2, 3, 4, 6, 8, 9, 22, 23});
        // December asked for as the calendar asks it: to the last day listed up to 31.12.
        w.selectPeriodDate(BoxId::PeriodFrom, 1, QDate(2025, 12, 1));
        w.selectPeriodDate(BoxId::PeriodTo, -1, QDate(2025, 12, 31));
        ASSERT_EQ(w.runReport(), 0);
        const QStringList rows = readingsRows();
        const QString end = rows.value(0);
        EXPECT_EQ(end.section(QStringLiteral(" | "), 0, 1).toStdString(), c.end) << rows.join('\n').toStdString();
        const QStringList healthyReadings = end.startsWith(QStringLiteral("30.12")) ? at30 : at31;
        const QStringList readings = end.split(QStringLiteral(" | ")).mid(2, 5);
        for (int i = c.firstSame; i < 5; ++i)
            EXPECT_EQ(readings.value(i).toStdString(), healthyReadings.value(i).toStdString()) << i;
        EXPECT_EQ(readingsTotals(), tableTotals());
        const DocumentChecks checks = ExpectDocumentsAgree(w, service, ReportKind::Daily);
        EXPECT_GT(checks.protocol, 0);
        EXPECT_GT(checks.workbook, 0);
    }
}

// The daily section's oldest records: 01.10.25 lost and 02.10.25 dated April (a month
// byte off). The chain starts at 02.04.25, filler rows hold April to September's hours
// without power, the records about 01.10 none; 03.10's row spans only those, so the
// balance is the period's hours (it held 183 days "П", 180 of them twice: 8928 h).
TEST_F(DamagedRecords, AfterFillerRowsWithHoursTheNextRowSpansOnlyTheHoursTheyLeft)
{
    archives::testing::MutantCase c;
    c.damaged = archives::testing::MutantDump::of(demoDravelDump());
    c.section = 1;
    std::vector<archives::testing::MutantRecord> &days = c.damaged.sections[1];
    const auto placeOf = [&days](int day, int month) {
        for (size_t i = 0; i < days.size(); ++i)
            if (days[i][0] == day && days[i][1] == month && days[i][2] == 25)
                return i;
        return days.size();
    };
    const size_t first = placeOf(1, 10), second = placeOf(2, 10);
    ASSERT_LT(first, days.size());
    ASSERT_LT(second, days.size());
    c.damaged.removed[1].insert(first);
    days[second][1] = 4;
    decode(c.damaged.build(), ReportKind::Daily);
    const QStringList items = w.box(BoxId::PeriodFrom).items;
    ASSERT_FALSE(items.isEmpty());
    ASSERT_EQ(items.first(), QStringLiteral("02.04.25"));
    for (const QString &to : {QStringLiteral("10.10.25"), QStringLiteral("19.01.26")}) {
        SCOPED_TRACE(to.toStdString());
        ASSERT_EQ(statement(items.first(), to), 0);
        QDate from, last;
        ASSERT_TRUE(numfmt::parseDate(w.periodStartText(), from) && numfmt::parseDate(w.periodToText(), last));
        EXPECT_DOUBLE_EQ(balanceHours(), 24.0 * double(from.daysTo(last) + 1));
    }
}

} // namespace
} // namespace reports::testing
