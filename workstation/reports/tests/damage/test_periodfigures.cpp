// Every document of a period of the demo's dumps prints one set of figures: the
// statement's table and readings block, the HTML protocol, the reference workbook and
// the monthly table agree, for periods from the first of a month and from 1 January.
#include "workstation/reports/tests/damage/documentagreement.h"
#include "workstation/reports/tests/damage/dumpstatements.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <numeric>
#include <random>

namespace reports::testing {
namespace {

class PeriodFigures : public DumpStatements {
protected:
    // The time balance's terms as printed, left to right ("Тотч." first); none without one.
    QStringList printedBalance() const
    {
        const StatementLabel *names = labelStarting(QStringLiteral("Тотч. = "));
        if (!names)
            return {};
        std::vector<std::pair<int, QString>> terms;
        for (const StatementLabel &l : doc().LabelSlots)
            if (l.Top == names->Top + 16)
                terms.emplace_back(l.Left, l.Caption.section(QLatin1Char(' '), 0, 0));
        std::sort(terms.begin(), terms.end());
        QStringList printed;
        for (const auto &t : terms)
            printed << t.second;
        return printed;
    }
};

enum class Meter { Dravel, Km5, Sa94 };

QByteArray dumpOf(Meter m)
{
    return m == Meter::Km5 ? demoKm5Dump() : m == Meter::Sa94 ? sa94YearDump() : demoDravelDump();
}

struct DemoPeriod {
    const char *name;
    Meter meter;
    ReportKind kind;
    const char *from, *to;
    bool wholeMonth;   // the monthly table's row is compared
};

TEST_F(PeriodFigures, EveryDocumentOfADemoPeriodPrintsTheSameFigures)
{
    const DemoPeriod periods[] = {
        {"Dravel, December", Meter::Dravel, ReportKind::Daily, "01.12.25", "31.12.25", true},
        {"Dravel, from 1 January", Meter::Dravel, ReportKind::Daily, "01.01.26", "19.01.26", false},
        {"Dravel, November and December", Meter::Dravel, ReportKind::Daily, "01.11.25", "31.12.25", true},
        {"KM-5, December", Meter::Km5, ReportKind::Daily, "01.12.25", "31.12.25", true},
        {"KM-5, from 1 January", Meter::Km5, ReportKind::Daily, "01.01.26", "19.01.26", false},
        {"Dravel, hours of 1 January", Meter::Dravel, ReportKind::Hourly, "01.01.26", "02.01.26", false},
        {"KM-5, hours of 1 January", Meter::Km5, ReportKind::Hourly, "01.01.26", "02.01.26", false},
        {"SA-94, December", Meter::Sa94, ReportKind::Daily, "01.12.21", "31.12.21", true},
        {"SA-94, January from its first", Meter::Sa94, ReportKind::Daily, "01.01.22", "31.01.22", true},
        {"SA-94, hours of two days", Meter::Sa94, ReportKind::Hourly, "12.03.22", "13.03.22", false},
    };
    for (const DemoPeriod &p : periods) {
        SCOPED_TRACE(p.name);
        decode(dumpOf(p.meter), QStringLiteral("demo.dmp"), p.kind);
        ASSERT_EQ(statement(QString::fromUtf8(p.from), QString::fromUtf8(p.to)), 0);
        const DocumentChecks checks = ExpectDocumentsAgree(w, service, p.kind);
        EXPECT_GT(checks.readings, 0);
        if (p.kind == ReportKind::Daily) {
            EXPECT_GT(checks.protocol, 0);
            EXPECT_GT(checks.workbook, 0);
        }
        if (p.wholeMonth) {
            EXPECT_GT(checks.monthly, 0);
        }
    }
}

// A daily period from 1 January starts at the old year's last readings: the block's
// start is the table's reading at the end of 31 December, to a unit of the last digit
// the table shows it in, and its "Итого" the table's. KM-5 readings are running sums of
// the amounts the rows print, worked back from the table's newest reading. The Dravel's
// operating time starts its yearly count again at 0 on 1 January: the block shows where,
// its old count ending at the old year's reading.
TEST_F(PeriodFigures, ADailyPeriodFromTheFirstOfJanuaryStartsAtTheOldYearsReadings)
{
    for (bool km5 : {false, true}) {
        SCOPED_TRACE(km5 ? "KM-5" : "Dravel");
        decode(km5 ? demoKm5Dump() : demoDravelDump(), QStringLiteral("demo.dmp"), ReportKind::Daily);
        ASSERT_EQ(statement(QStringLiteral("01.01.26"), QStringLiteral("19.01.26")), 0);
        const ReportGrid &g = w.grid(GridId::Report);
        int newYearsEve = -1;
        for (int r = 3; r < g.rowCount(); ++r)
            if (g.cell(Cell{r, col::Date}) == QStringLiteral("31.12.25"))
                newYearsEve = r;
        ASSERT_GT(newYearsEve, 0);
        const QStringList rows = readingsRows();
        ASSERT_EQ(rows.size(), km5 ? 3 : 5) << rows.join('\n').toStdString();
        if (!km5) {
            EXPECT_TRUE(rows[1].startsWith(QStringLiteral("01.01.26 | 0:00 | ")) && rows[1].endsWith(QStringLiteral(" | 0,00")))
                << rows[1].toStdString();
            EXPECT_TRUE(rows[2].startsWith(QStringLiteral("31.12.25 | 24:00 | ")) && rows[2].endsWith(QStringLiteral(" | 2197,00")))
                << rows[2].toStdString();
        }
        const QStringList start = rows[rows.size() - 2].split(QStringLiteral(" | "));
        EXPECT_EQ(start.value(0), QStringLiteral("01.01.26"));
        // Q, M1, M2, V1 under "Дата", "Время".
        for (int i = 0; i < 4; ++i) {
            const int column = std::array<int, 4>{col::Q, col::M1, col::M2, col::V1}[size_t(i)];
            double shown = 0;
            ASSERT_TRUE(numfmt::parseFloat(start.value(2 + i), shown)) << rows[1].toStdString();
            const CellValue eve = ReadCellValue(g.cell(Cell{newYearsEve, column}));
            // The table shows a reading to 8 significant digits, padded to its decimals.
            const double unit = std::max(std::pow(10.0, -eve.readingDecimals),
                                         std::pow(10.0, std::floor(std::log10(eve.reading)) - 7));
            EXPECT_LE(std::fabs(shown - eve.reading), 1.01 * unit)
                << "column " << column << ": " << rows[1].toStdString() << " against "
                << g.cell(Cell{newYearsEve, column}).toStdString();
            EXPECT_GT(shown, 1.0) << rows[1].toStdString();
        }
        EXPECT_EQ(readingsTotals().substr(0, tableTotals().find(' ')), tableTotals().substr(0, tableTotals().find(' ')));
    }
}

// A count the meter starts again in the period's first row (SA-94's Q from the record
// of 01.01.22 on, its first reading 0,001): that row counts nothing. The period starts
// where the one before ended, at the old count's 1984,6528, and the block shows the new
// count from "0,00100" on; the HTML protocol and the workbook say where it started again.
TEST_F(PeriodFigures, ACountStartedAgainInThePeriodsFirstRowStartsThere)
{
    archives::testing::MutantCase c;
    c.damaged = archives::testing::MutantDump::of(sa94YearDump());
    c.section = 1;
    const std::vector<archives::testing::MutantRecord> &days = c.damaged.sections[1];
    c.oldestFirst = archives::testing::MutantRecordTime(days.front()) < archives::testing::MutantRecordTime(days.back());
    size_t newYear = days.size();
    for (size_t i = 0; i < days.size(); ++i)
        if (QDateTime::fromMSecsSinceEpoch(archives::testing::MutantRecordTime(days[i]), Qt::UTC).date()
            == QDate(2022, 1, 1))
            newYear = i;
    ASSERT_LT(newYear, days.size());
    std::mt19937 random(1);
    archives::testing::DamageMutant(c, newYear, archives::testing::MutantKind::Restart, random);
    decode(c.damaged.build(), QStringLiteral("restart.dmp"), ReportKind::Daily);
    ASSERT_EQ(statement(QStringLiteral("01.12.21"), QStringLiteral("31.12.21")), 0);
    const QString december = readingsRows().value(0).split(QStringLiteral(" | ")).value(2);
    ASSERT_EQ(statement(QStringLiteral("01.01.22"), QStringLiteral("31.01.22")), 0);
    const QStringList rows = readingsRows();
    ASSERT_EQ(rows.size(), 5) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("01.01.22 | 24:00 | 0,00100 | "))) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("31.12.21 | 24:00 | ") + december)) << rows[2].toStdString();
    EXPECT_EQ(rows[3].split(QStringLiteral(" | ")).value(2), december) << rows[3].toStdString();
    const DocumentChecks checks = ExpectDocumentsAgree(w, service, ReportKind::Daily);
    EXPECT_GT(checks.protocol, 0);
    EXPECT_GT(checks.workbook, 0);
    const StatementRecords &records = service.form.records;
    EXPECT_EQ(records.TotalsStart.value(1), december);
    ASSERT_EQ(records.TotalsChanges.size(), 1);
    EXPECT_EQ(records.TotalsChanges[0].readings.value(1), std::make_pair(december, QStringLiteral("0,00100")));
}

// A daily section more than half of whose records were damaged (no time): the statement
// says so in a line under its table; one damaged record in three says nothing.
TEST_F(PeriodFigures, AStatementOfAMostlyDamagedSectionSaysSo)
{
    const QString warning = QStringLiteral("Внимание: более половины записей архива повреждены");
    for (bool most : {false, true}) {
        SCOPED_TRACE(most ? "three records in four" : "one record in three");
        DumpEditor dump{demoDravelDump()};
        int damaged = 0;
        const int records = dump.count(1);
        for (int r = 0; r < records; ++r)
            if (most ? r % 4 != 0 : r % 3 == 0) {
                dump.setByte(dump.recordAt(1, r) + 3, 0);
                ++damaged;
            }
        ASSERT_EQ(2 * damaged > records, most);
        decode(dump.bytes, QStringLiteral("damaged.dmp"), ReportKind::Daily);
        ASSERT_EQ(statement(QStringLiteral("01.12.25"), QStringLiteral("31.12.25")), 0);
        const StatementLabel *line = labelStarting(warning);
        EXPECT_EQ(line != nullptr, most);
        const StatementLabel *total = label(QStringLiteral("Итого"));
        if (line && total) {
            EXPECT_GT(line->Top, total->Top);
            EXPECT_NE(line->Caption.indexOf(QStringLiteral(" из %1)").arg(records)), -1) << line->Caption.toStdString();
        }
    }
}

// A damaged operating-time reading (0, the 7FFF mark) of one daily record is a damaged
// reading: the next good row counts its hours, and the power-cut hours ("Тсб.пит.") and
// the operating time ("Тнараб.") of December stay the undamaged dump's.
TEST_F(PeriodFigures, ADamagedOperatingTimeIsNoPowerCut)
{
    {
        const QByteArray healthy = demoDravelDump();
        decode(healthy, QStringLiteral("healthy.dmp"), ReportKind::Daily);
        ASSERT_EQ(statement(QStringLiteral("01.12.25"), QStringLiteral("31.12.25")), 0);
        const std::vector<double> base = balanceTerms(doc());
        ASSERT_GE(base.size(), 3U);
        for (const char *how : {"zero", "7FFF mark"}) {
            SCOPED_TRACE(how);
            DumpEditor dump{healthy};
            const int at = dump.find(1, 15, 12, 25);
            ASSERT_GE(at, 0);
            if (how == std::string("zero"))
                dump.setFloat(at + DumpEditor::field(col::Tp), 0.0F);
            else
                for (int i = 0; i < 4; ++i)
                    dump.setByte(at + DumpEditor::field(col::Tp) + i, i == 2 ? 0x7F : i == 3 ? 0xFF : 0);
            decode(dump.bytes, QStringLiteral("damaged.dmp"), ReportKind::Daily);
            ASSERT_EQ(statement(QStringLiteral("01.12.25"), QStringLiteral("31.12.25")), 0);
            const std::vector<double> terms = balanceTerms(doc());
            ASSERT_GE(terms.size(), 3U);
            EXPECT_NEAR(terms[2], base[2], 0.005) << "Тсб.пит.";
            EXPECT_NEAR(terms[1], base[1], 0.005) << "Тнараб.";
        }
    }
}

// A daily period into a new year in which the meter also restarted its Q (10.01.26, its
// first reading 0,001) shows both places where a count starts again, the latest first:
// end 19.01.26; the restart's new count from 10.01.26 at "0,0010", the old count to
// 09.01.26; the new year from 01.01.26 "0:00", the old year to 31.12.25; the start
// 20.12.25. Each count's end less its start adds up to "Итого".
TEST_F(PeriodFigures, AReadingsBlockShowsTheNewYearAndARestartBoth)
{
    decode(withMutant(demoDravelDump(), 1, QDate(2026, 1, 10), archives::testing::MutantKind::Restart),
           QStringLiteral("restart.dmp"), ReportKind::Daily);
    ASSERT_EQ(statement(QStringLiteral("20.12.25"), QStringLiteral("19.01.26")), 0);
    const QStringList rows = readingsRows();
    ASSERT_EQ(rows.size(), 7) << rows.join('\n').toStdString();
    const char *const dates[6][2] = {{"19.01.26", "24:00"}, {"10.01.26", "24:00"}, {"09.01.26", "24:00"},
                                     {"01.01.26", "0:00"},  {"31.12.25", "24:00"}, {"20.12.25", "0:00"}};
    for (int i = 0; i < 6; ++i) {
        const QStringList cells = rows[i].split(QStringLiteral(" | "));
        EXPECT_EQ(cells.value(0), QString::fromUtf8(dates[i][0])) << rows[i].toStdString();
        EXPECT_EQ(cells.value(1), QString::fromUtf8(dates[i][1])) << rows[i].toStdString();
    }
    EXPECT_EQ(rows[1].split(QStringLiteral(" | ")).value(2), QStringLiteral("0,0010")) << rows[1].toStdString();
    // The new year starts the integrators from the old year's last readings.
    EXPECT_EQ(rows[3].split(QStringLiteral(" | ")).mid(2, 5), rows[4].split(QStringLiteral(" | ")).mid(2, 5));
    const DocumentChecks checks = ExpectDocumentsAgree(w, service, ReportKind::Daily);
    EXPECT_GT(checks.readings, 0);
}

// An hourly day whose Q restarts after rows without growth: the records of 31.12.25
// 23:00 to 01.01.26 1:00 spiked (their rows " ----/619,7681", the last good reading),
// then the count starts again at 0,001. The block of 01.01.26 shows the restart as
// a new count from "0,0010" beside the old count's end, not one count from the old
// year's 619,7681 (end less start would be -611,99 under "Итого" 7,7794).
TEST_F(PeriodFigures, AnHourlyRestartAfterRowsWithoutGrowthStartsANewCount)
{
    const QDateTime restart(QDate(2026, 1, 1), QTime(1, 0), Qt::UTC);
    decode(withMutantWhere(demoDravelDump(), 0, [&restart](const QDateTime &t) { return t == restart; },
                           archives::testing::MutantKind::RunBeforeRestart),
           QStringLiteral("restart.dmp"), ReportKind::Hourly);
    ASSERT_EQ(statement(QStringLiteral("01.01.26"), QStringLiteral("01.01.26")), 0);
    const QStringList rows = readingsRows();
    ASSERT_EQ(rows.size(), 5) << rows.join('\n').toStdString();
    EXPECT_EQ(rows[1].split(QStringLiteral(" | ")).value(2), QStringLiteral("0,0010")) << rows[1].toStdString();
    const DocumentChecks checks = ExpectDocumentsAgree(w, service, ReportKind::Hourly);
    EXPECT_GT(checks.readings, 0);
}

// Q restarted at the record of 31.12.25 24:00 (0,001) and the clock set back half an
// hour just after it: the next record, 24:30, shares the restart's hour, and of two
// records of one hour the later makes the row, growing from the restart's new count.
// The day's block shows the new count from "0,0010" at that row beside the old count's
// end at 23:00, not one count from the day's start (end less start 0,3786 - 611,9498
// under an "Итого" of 8,5618).
TEST_F(PeriodFigures, ARestartInsideAnHourWithTwoRecordsStartsANewCount)
{
    const auto at = [](int day, int month, int year, int hour) {
        return [t = QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::UTC)](const QDateTime &x) { return x == t; };
    };
    const QByteArray restarted =
        withMutantWhere(demoDravelDump(), 0, at(31, 12, 2025, 23), archives::testing::MutantKind::Restart);
    decode(withMutantWhere(restarted, 0, at(1, 1, 2026, 0), archives::testing::MutantKind::ClockBack),
           QStringLiteral("restart.dmp"), ReportKind::Hourly);
    ASSERT_EQ(statement(QStringLiteral("31.12.25"), QStringLiteral("31.12.25")), 0);
    const QStringList rows = readingsRows();
    ASSERT_EQ(rows.size(), 5) << rows.join('\n').toStdString();
    const QStringList newCountsStart = rows[1].split(QStringLiteral(" | "));
    EXPECT_EQ(newCountsStart.value(1), QStringLiteral("24:30")) << rows[1].toStdString();
    EXPECT_EQ(newCountsStart.value(2), QStringLiteral("0,0010")) << rows[1].toStdString();
    EXPECT_EQ(rows[2].split(QStringLiteral(" | ")).value(1), QStringLiteral("23:00")) << rows[2].toStdString();
    const DocumentChecks checks = ExpectDocumentsAgree(w, service, ReportKind::Hourly);
    EXPECT_GT(checks.readings, 0);
}

// The demo's dump without the hourly records of 25.12.25 whose rows are `hours`, and
// without the day's daily record where `withoutDay`.
QByteArray withoutHoursOf(const QByteArray &dump, const QDate &day, std::vector<int> hours, bool withoutDay = false)
{
    archives::testing::MutantDump d = archives::testing::MutantDump::of(dump);
    // A record's time is its hour byte less one: the 24:00 row's record reads 23:00.
    const auto timeOf = [](const archives::testing::MutantRecord &r) {
        return QDateTime::fromMSecsSinceEpoch(archives::testing::MutantRecordTime(r), Qt::UTC);
    };
    const auto isMissing = [&](const archives::testing::MutantRecord &r) {
        return timeOf(r).date() == day && std::find(hours.begin(), hours.end(), timeOf(r).time().hour() + 1) != hours.end();
    };
    auto &records = d.sections[0];
    records.erase(std::remove_if(records.begin(), records.end(), isMissing), records.end());
    auto &days = d.sections[1];
    if (withoutDay)
        days.erase(std::remove_if(days.begin(), days.end(),
                                  [&](const auto &r) { return timeOf(r).date() == day; }),
                   days.end());
    return d.build();
}

QByteArray withoutHoursOf25December(const QByteArray &dump, std::vector<int> hours, bool withoutDay = false)
{
    return withoutHoursOf(dump, QDate(2025, 12, 25), std::move(hours), withoutDay);
}

// An hourly day whose last records are missing ("П" rows to 24:00) ends at its daily
// record's reading, which its 24:00 row counts to: the Dravel's 25.12.25 without its
// 24:00 record ends "24:00 569,8335" as the daily statement does. Without that daily
// record too, it ends at the reading of its last hour with one, and names that hour
// ("23:00 569,4876"), and 26.12.25 starts there; no instant is printed with two
// readings. A KM-5's readings are running sums of the amounts, known at every hour's end.
TEST_F(PeriodFigures, AnHourlyDayWithoutItsLastRecordsNamesTheHourOfItsReadings)
{
    const struct {
        const char *name;
        Meter meter;
        std::vector<int> missing;
        bool withoutDay;          // the daily record of 25.12.25 missing too
        const char *dayEnd;       // the block of 25.12.25: its end's date, time and Q
        const char *nextStart;    // the block of 26.12.25: its start's
    } cases[] = {
        {"Dravel, 24:00", Meter::Dravel, {24}, false, "25.12.25 | 24:00 | 569,8335", "26.12.25 | 0:00 | 569,8335"},
        {"Dravel, 22:00 to 24:00", Meter::Dravel, {22, 23, 24}, false, "25.12.25 | 24:00 | 569,8335",
         "26.12.25 | 0:00 | 569,8335"},
        {"Dravel, 24:00 and the day's record", Meter::Dravel, {24}, true, "25.12.25 | 23:00 | 569,4876",
         "25.12.25 | 23:00 | 569,4876"},
        {"Dravel, 22:00 to 24:00 and the day's record", Meter::Dravel, {22, 23, 24}, true,
         "25.12.25 | 21:00 | 568,8024", "25.12.25 | 21:00 | 568,8024"},
        {"Dravel, 1:00 of the day", Meter::Dravel, {1}, false, "25.12.25 | 24:00 | 569,8335",
         "26.12.25 | 0:00 | 569,8335"},
        {"KM-5, 24:00", Meter::Km5, {24}, false, "25.12.25 | 24:00 | 8500,2347", "26.12.25 | 0:00 | 8500,2347"},
    };
    const auto prefix = [](const QString &row) {
        return row.split(QStringLiteral(" | ")).mid(0, 3).join(QStringLiteral(" | ")).toStdString();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decode(withoutHoursOf25December(dumpOf(c.meter), c.missing, c.withoutDay), QStringLiteral("hours.dmp"),
               ReportKind::Hourly);
        ASSERT_EQ(statement(QStringLiteral("25.12.25"), QStringLiteral("25.12.25")), 0);
        EXPECT_EQ(prefix(readingsRows().value(0)), c.dayEnd) << readingsRows().join('\n').toStdString();
        EXPECT_GT(ExpectDocumentsAgree(w, service, ReportKind::Hourly).readings, 0);
        ASSERT_EQ(statement(QStringLiteral("26.12.25"), QStringLiteral("26.12.25")), 0);
        const QStringList rows = readingsRows();
        EXPECT_EQ(prefix(rows.value(rows.size() - 2)), c.nextStart) << rows.join('\n').toStdString();
    }
    // The daily statement names the day's end with the daily record's reading.
    decode(withoutHoursOf25December(demoDravelDump(), {24}), QStringLiteral("hours.dmp"), ReportKind::Daily);
    ASSERT_EQ(statement(QStringLiteral("21.12.25"), QStringLiteral("25.12.25")), 0);
    EXPECT_EQ(prefix(readingsRows().value(0)), "25.12.25 | 24:00 | 569,8335");
}

// An hourly day whose last records are missing bills no hour on the next day: its 24:00
// row counts the growth up to the daily record's 24:00 reading (the Dravel's 25.12.25:
// 0,3459 Gcal to 569,8335, where 26.12.25's 1:00 row held 0,6944, two hours), so each
// day's hourly statement totals what its daily row says (Q 8,0000 and 7,8072, where
// they printed 7,6541 and 8,1531), its time balance is the day's 24 hours, and the next
// day's readings start where the day's end. A KM-5's 24:00 row holds the day's amount
// less its hours' (25.12.25: Итого 10,2087 as the daily row, where it printed 9,7638),
// so the readings worked back from the header read at every day's end what the daily
// table reads (24.12.25: 8490,0260, where they read 8490,4709). An SA-94's 24:00 row
// holds the daily readings and the day's own operating time less its hours' (01.03.22:
// Итого Q 7,52173 over 24 h as the daily row, where it printed 7,19091 over 23 h, and
// 02.03.22's 1:00 row held two hours, its readings starting at 01.03.22 23:00).
TEST_F(PeriodFigures, AnHourlyDayWithoutItsLastRecordsTotalsItsDailyRow)
{
    std::vector<int> wholeDay;
    for (int h = 1; h <= 24; ++h)
        wholeDay.push_back(h);
    const struct {
        const char *name;
        Meter meter;
        std::vector<int> missing;
        bool daysHours;         // the hourly statement's Tp is the daily row's too
        const char *dayEndQ;    // the 24:00 row's Q reading
        QDate day = QDate(2025, 12, 25);
    } cases[] = {
        {"24:00", Meter::Dravel, {24}, true, "/569,8335"},
        {"22:00 to 24:00", Meter::Dravel, {22, 23, 24}, false, "/569,8335"},
        {"the whole day", Meter::Dravel, wholeDay, false, "/569,8335"},
        {"1:00", Meter::Dravel, {1}, false, "/569,8335"},
        {"KM-5, 24:00", Meter::Km5, {24}, true, "/8500,2347"},
        {"SA-94, 24:00", Meter::Sa94, {24}, true, "/2424,63062", QDate(2022, 3, 1)},
        {"SA-94, 22:00 to 24:00", Meter::Sa94, {22, 23, 24}, true, "/2424,63062", QDate(2022, 3, 1)},
        {"SA-94, the whole day", Meter::Sa94, wholeDay, true, "/2424,63062", QDate(2022, 3, 1)},
    };
    const auto amounts = [](const std::string &totals) {
        return QString::fromStdString(totals).split(QLatin1Char(' ')).mid(0, 5).join(QLatin1Char(' ')).toStdString();
    };
    const auto endReadings = [this] { return readingsRows().value(0).split(QStringLiteral(" | ")).mid(2, 5).join(' ').toStdString(); };
    // The reading a row's growth "a/r" started from, r - a, with r's decimals.
    const auto readingBefore = [](const QString &cell) {
        const QString reading = cell.section(QLatin1Char('/'), 1, 1);
        double a = 0, r = 0;
        numfmt::parseFloat(cell.section(QLatin1Char('/'), 0, 0).trimmed(), a);
        numfmt::parseFloat(reading, r);
        const int decimals = int(reading.size() - reading.indexOf(QLatin1Char(',')) - 1);
        return numfmt::formatFloat(QStringLiteral("0.") + QString(decimals, QLatin1Char('0')), r - a);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString days[] = {c.day.addDays(-1).toString(QStringLiteral("dd.MM.yy")),
                                c.day.toString(QStringLiteral("dd.MM.yy")),
                                c.day.addDays(1).toString(QStringLiteral("dd.MM.yy"))};
        const QByteArray dump = withoutHoursOf(dumpOf(c.meter), c.day, c.missing);
        decode(dump, QStringLiteral("hours.dmp"), ReportKind::Daily);
        std::map<QString, std::string> daily, dailyEnd;
        for (const QString &day : days) {
            ASSERT_EQ(statement(day, day), 0);
            daily[day] = readingsTotals();
            dailyEnd[day] = endReadings();
        }
        decode(dump, QStringLiteral("hours.dmp"), ReportKind::Hourly);
        // The day's 24:00 row: the hour's growth to the daily reading, no means of its own.
        const ReportGrid &g = w.grid(GridId::Report);
        const bool dayEndMissing = std::find(c.missing.begin(), c.missing.end(), 24) != c.missing.end();
        bool dayEndRow = false;
        for (int r = 3; r < g.rowCount() && dayEndMissing; ++r) {
            if (g.cell(Cell{r, col::Date}) == days[1] && g.cell(Cell{r, col::Time}) == QStringLiteral("24:00")) {
                dayEndRow = true;
                EXPECT_TRUE(g.cell(Cell{r, col::Q}).endsWith(QString::fromUtf8(c.dayEndQ))) << g.cell(Cell{r, col::Q}).toStdString();
                EXPECT_EQ(g.cell(Cell{r, col::T1}).toStdString(), " ----");
            }
        }
        EXPECT_EQ(dayEndRow, dayEndMissing);
        // The next day's first hour counts one hour's growth, from the day's end.
        for (int r = 3; r < g.rowCount() && dayEndMissing; ++r)
            if (g.cell(Cell{r, col::Date}) == days[2] && g.cell(Cell{r, col::Time}) == QStringLiteral("1:00"))
                EXPECT_EQ(("/" + readingBefore(g.cell(Cell{r, col::Q}))).toStdString(), c.dayEndQ)
                    << g.cell(Cell{r, col::Q}).toStdString();
        QStringList dayEnd;
        for (const QString &day : days) {
            SCOPED_TRACE(day.toStdString());
            ASSERT_EQ(statement(day, day), 0);
            EXPECT_EQ(amounts(readingsTotals()), amounts(daily[day]))
                << readingsTotals() << " against the daily row's " << daily[day];
            EXPECT_EQ(totalsNumbers(rowSums())[0], totalsNumbers(daily[day])[0]) << rowSums();
            if (c.daysHours)
                EXPECT_EQ(totalsNumbers(readingsTotals())[5], totalsNumbers(daily[day])[5]) << readingsTotals();
            EXPECT_EQ(balanceHours(), 24.0);
            EXPECT_EQ(endReadings(), dailyEnd[day]) << readingsRows().join('\n').toStdString();
            EXPECT_GT(ExpectDocumentsAgree(w, service, ReportKind::Hourly).readings, 0);
            const QStringList rows = readingsRows();
            if (!dayEnd.isEmpty())
                EXPECT_EQ(rows.value(rows.size() - 2).split(QStringLiteral(" | ")).mid(2, 5).join(' ').toStdString(),
                          dayEnd.join(' ').toStdString())
                    << rows.join('\n').toStdString();
            dayEnd = rows.value(0).split(QStringLiteral(" | ")).mid(2, 5);
        }
    }
}

// A KM-5 day whose meter stood (no amounts) and whose 24:00 record is missing gets a
// 24:00 row made of its daily record. Where the daily record's operating time is all in
// its hours (23 h), that hour ran none of its time: the row shows no operating time and
// the hour "П", so the day's hourly balance holds its 24 hours as the daily row's does
// (it printed "23,00 = 23,00 + 0,00 ..." against the daily "24,00 = 23,00 + 1,00 ...").
TEST_F(PeriodFigures, AStandingKm5DayWithoutIts2400RecordBalancesItsHoursAsItsDailyRow)
{
    const auto stood = [](float dayHours) {
        archives::testing::MutantDump d = archives::testing::MutantDump::of(dumpOf(Meter::Km5));
        const auto timeOf = [](const archives::testing::MutantRecord &r) {
            return QDateTime::fromMSecsSinceEpoch(archives::testing::MutantRecordTime(r), Qt::UTC);
        };
        // An hour's record reads its row's hour less one; a day's ends at the next 0:00.
        const QDate day(2025, 12, 25);
        for (int section : {0, 1})
            for (archives::testing::MutantRecord &r : d.sections[size_t(section)]) {
                if ((section == 0 ? timeOf(r) : timeOf(r).addSecs(-60)).date() != day)
                    continue;
                for (int c : {col::Q, col::M1, col::M2, col::M3, col::V1, col::V2, col::V3})
                    archives::testing::SetMutantFloat(r, archives::fieldOffset(c, 0), 0.0f);
                if (section == 1)
                    archives::testing::SetMutantFloat(r, archives::fieldOffset(col::Tp, 0), dayHours);
            }
        return withoutHoursOf25December(d.build(), {24});
    };
    const struct {
        const char *name;
        float dayHours;          // the daily record's operating time
        const char *dayEndTp;    // the 24:00 row's operating time and its mark
        const char *balance;     // the day's balance as printed
    } cases[] = {
        {"its operating time all in its hours", 23.0f, " ----/41057,00 П", "24,00 23,00 1,00 0,00 0,00 0,00 0,00"},
        {"an hour of it in the 24:00 record", 24.0f, "1,00/41057,00 ", "24,00 24,00 0,00 0,00 0,00 0,00 0,00"},
    };
    const auto balance = [this] { return printedBalance().join(' ').toStdString(); };
    const QString day = QStringLiteral("25.12.25");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray dump = stood(c.dayHours);
        decode(dump, QStringLiteral("stood.km5"), ReportKind::Daily);
        ASSERT_EQ(statement(day, day), 0);
        const std::string daily = balance();
        decode(dump, QStringLiteral("stood.km5"), ReportKind::Hourly);
        ASSERT_EQ(statement(day, day), 0);
        const ReportGrid &g = w.grid(GridId::Report);
        QString dayEnd;
        for (int r = w.period().begin; r <= w.period().end; ++r)
            if (g.cell(Cell{r, col::Date}) == day && g.cell(Cell{r, col::Time}) == QStringLiteral("24:00"))
                dayEnd = g.cell(Cell{r, col::Tp}) + QLatin1Char(' ') + g.cell(Cell{r, col::Faults});
        EXPECT_EQ(dayEnd.toStdString(), c.dayEndTp);
        EXPECT_EQ(balance(), c.balance);
        EXPECT_EQ(balance(), daily);
        EXPECT_EQ(balanceHours(), 24.0);
    }
}

// A KM-5's or a ВИС.Т's hourly day whose 24:00 record's date is spoilt (25.12.25): the
// record makes no row, and the next day's first hour takes its amounts but none of its
// hours, so the 24:00 row's hour is without power ("П"), as the daily row counts it:
// the hourly statement balances "24,00 = 23,00 + 1,00 ..." as the daily one does (it
// printed "23,00 = 23,00 + 0,00 ..."), and the next day keeps its own 24 h. A KM-5's
// 24:00 row made of its daily record holds the hour the daily record tells.
TEST_F(PeriodFigures, AnHourlyDayWhose2400DateIsSpoiltBalancesItsHoursAsItsDailyRow)
{
    const QDate day(2025, 12, 25);
    const auto spoilt = [&day](const QByteArray &dump, bool withoutDay) {
        archives::testing::MutantDump d = archives::testing::MutantDump::of(dump);
        const auto timeOf = [](const archives::testing::MutantRecord &r) {
            return QDateTime::fromMSecsSinceEpoch(archives::testing::MutantRecordTime(r), Qt::UTC);
        };
        // The 24:00 row's record reads 23:00 of its day; a day's record the next 0:00.
        for (archives::testing::MutantRecord &r : d.sections[0])
            if (timeOf(r).date() == day && timeOf(r).time().hour() == 23)
                r[0] = char(32);
        auto &days = d.sections[1];
        if (withoutDay)
            days.erase(std::remove_if(days.begin(), days.end(),
                                      [&](const auto &r) { return timeOf(r).addSecs(-60).date() == day; }),
                       days.end());
        return d.build();
    };
    const struct {
        const char *name;
        QByteArray dump;
        bool daily;             // the daily statement of the day is compared
        const char *dayEnd;     // the 24:00 row's operating time and its mark
        const char *balance;    // the day's hourly balance as printed
    } cases[] = {
        {"ВИС.Т", spoilt(archives::testing::DemoVisTDump(), false), true, " ----/41057,00 П",
         "24,00 23,00 1,00 0,00 0,00 0,00 0,00"},
        {"KM-5 without the day's daily record", spoilt(demoKm5Dump(), true), false, " ----/41057,00 П",
         "24,00 23,00 1,00 0,00 0,00 0,00 0,00"},
        {"KM-5", spoilt(demoKm5Dump(), false), true, "1,00/41057,00 ", "24,00 24,00 0,00 0,00 0,00 0,00 0,00"},
    };
    const auto balance = [this] { return printedBalance().join(' ').toStdString(); };
    const QString days[] = {day.toString(QStringLiteral("dd.MM.yy")), day.addDays(1).toString(QStringLiteral("dd.MM.yy"))};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::map<QString, std::string> daily;
        decode(c.dump, QStringLiteral("spoilt.dmp"), ReportKind::Daily);
        for (const QString &d : days) {
            if (c.daily || d != days[0]) {
                ASSERT_EQ(statement(d, d), 0);
                daily[d] = balance();
            }
        }
        if (c.daily) {
            EXPECT_EQ(daily[days[0]], c.balance);
        }
        daily[days[0]] = c.balance;
        decode(c.dump, QStringLiteral("spoilt.dmp"), ReportKind::Hourly);
        for (const QString &d : days) {
            SCOPED_TRACE(d.toStdString());
            ASSERT_EQ(statement(d, d), 0);
            EXPECT_EQ(balanceHours(), 24.0);
            EXPECT_EQ(balance(), daily[d]);
            EXPECT_GT(ExpectDocumentsAgree(w, service, ReportKind::Hourly).readings, 0);
        }
        ASSERT_EQ(statement(days[0], days[0]), 0);
        const ReportGrid &g = w.grid(GridId::Report);
        QString dayEnd;
        for (int r = w.period().begin; r <= w.period().end; ++r)
            if (g.cell(Cell{r, col::Date}) == days[0] && g.cell(Cell{r, col::Time}) == QStringLiteral("24:00"))
                dayEnd = g.cell(Cell{r, col::Tp}) + QLatin1Char(' ') + g.cell(Cell{r, col::Faults});
        EXPECT_EQ(dayEnd.toStdString(), c.dayEnd);
    }
}

// An SA-94 hourly record missing inside a day (01.03.22 10:00): the readings are
// running, so the next record's row counts both hours' growth and stands for the hours
// since the row before, its operating time its own hour's. The hour without a record
// is a fault ("Ф", Тф.отк.), so the day counts its 24 h (it printed "Тотч. = 23,00"),
// its amounts stay its daily row's and its readings chain with the days around it.
TEST_F(PeriodFigures, AnSa94HourlyRecordMissingInsideADayLeavesItsHoursAFault)
{
    const QDate day(2022, 3, 1);
    const struct {
        const char *name;
        std::vector<int> missing;
        const char *after;   // the time of the row after the gap
    } cases[] = {
        {"10:00", {10}, "11:00"},
        {"1:00", {1}, "2:00"},
        {"10:00 and 11:00", {10, 11}, "12:00"},
    };
    const auto dayText = [](const QDate &d) { return d.toString(QStringLiteral("dd.MM.yy")); };
    const QString days[] = {dayText(day.addDays(-1)), dayText(day), dayText(day.addDays(1))};
    const auto endReadings = [this] { return readingsRows().value(0).split(QStringLiteral(" | ")).mid(2, 5); };
    const auto amounts = [](const std::string &totals) {
        return QString::fromStdString(totals).split(QLatin1Char(' ')).mid(0, 5).join(QLatin1Char(' ')).toStdString();
    };
    const auto tpOf = [](const QString &cell) {
        double v = -1;
        numfmt::parseFloat(cell.section(QLatin1Char('/'), 0, 0).trimmed(), v);
        return v;
    };
    // The intact dump: its days' daily rows, the day's hours' operating times and balance.
    decode(sa94YearDump(), QStringLiteral("whole.dmp"), ReportKind::Daily);
    std::map<QString, std::string> daily;
    std::map<QString, QStringList> dailyEnd;
    for (const QString &d : days) {
        ASSERT_EQ(statement(d, d), 0);
        daily[d] = readingsTotals();
        dailyEnd[d] = endReadings();
    }
    decode(sa94YearDump(), QStringLiteral("whole.dmp"), ReportKind::Hourly);
    ASSERT_EQ(statement(days[1], days[1]), 0);
    std::map<QString, QString> hourTp;
    const ReportGrid &g = w.grid(GridId::Report);
    for (int r = w.period().begin; r >= 0 && r <= w.period().end; ++r)
        hourTp[g.cell(Cell{r, col::Time})] = g.cell(Cell{r, col::Tp});
    const std::vector<double> whole = balanceTerms(doc());
    ASSERT_EQ(whole.size(), 7u);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decode(withoutHoursOf(sa94YearDump(), day, c.missing), QStringLiteral("hours.dmp"), ReportKind::Hourly);
        QStringList dayEnd;
        for (const QString &d : days) {
            SCOPED_TRACE(d.toStdString());
            ASSERT_EQ(statement(d, d), 0);
            const std::vector<double> hours = balanceTerms(doc());
            ASSERT_EQ(hours.size(), 7u);
            EXPECT_EQ(hours[0], 24.0);
            EXPECT_NEAR(std::accumulate(hours.begin() + 1, hours.end(), 0.0), hours[0], 0.005);
            EXPECT_EQ(amounts(readingsTotals()), amounts(daily[d])) << readingsTotals() << " against " << daily[d];
            EXPECT_EQ(totalsNumbers(rowSums())[0], totalsNumbers(daily[d])[0]) << rowSums();
            EXPECT_EQ(endReadings(), dailyEnd[d]) << readingsRows().join('\n').toStdString();
            const QStringList rows = readingsRows();
            if (!dayEnd.isEmpty()) {
                EXPECT_EQ(rows.value(rows.size() - 2).split(QStringLiteral(" | ")).mid(2, 5), dayEnd)
                    << rows.join('\n').toStdString();
            }
            dayEnd = endReadings();
            EXPECT_GT(ExpectDocumentsAgree(w, service, ReportKind::Hourly).readings, 0);
            if (d != days[1])
                continue;
            // The hours without a record lose their operating time, which the balance
            // shows among the faults (the day's daily record counts no hours without
            // power, so none of them is), and the row after them is marked so.
            double lost = 0;
            for (int h : c.missing)
                lost += tpOf(hourTp[QStringLiteral("%1:00").arg(h)]);
            EXPECT_NEAR(hours[1], whole[1] - lost, 0.005) << "Тнараб.";
            bool after = false;
            const ReportGrid &t = w.grid(GridId::Report);
            for (int r = w.period().begin; r >= 0 && r <= w.period().end; ++r) {
                if (t.cell(Cell{r, col::Time}) != QString::fromUtf8(c.after))
                    continue;
                after = true;
                EXPECT_TRUE(t.cell(Cell{r, col::Faults}).contains(QStringLiteral("Ф"))) << t.cell(Cell{r, col::Faults}).toStdString();
                EXPECT_EQ(tpOf(t.cell(Cell{r, col::Tp})), tpOf(hourTp[QString::fromUtf8(c.after)]));
            }
            EXPECT_TRUE(after);
        }
    }
}

// An SA-94 writes no hourly record while unpowered: the undamaged 06.03.22's hours
// without a record (9:00-11:00) are the 3 h without power its daily record counts, in
// the hourly statement as in the daily one (they printed "24,00 = 17,00 + 0,00 + 3,00
// (Ф) ..."). Hours beyond that count, or of a day whose daily record is lost, stay faults.
TEST_F(PeriodFigures, AnSa94HourlyDaysHoursWithoutARecordAreWithoutPowerAsItsDailyRecordCounts)
{
    const QDate date(2022, 3, 6);
    const QString day = date.toString(QStringLiteral("dd.MM.yy"));
    decode(sa94YearDump(), QStringLiteral("whole.dmp"), ReportKind::Daily);
    ASSERT_EQ(statement(day, day), 0);
    const std::vector<double> daily = balanceTerms(doc());
    ASSERT_EQ(daily, (std::vector<double>{24, 17, 3, 0, 0, 0, 4}));
    const struct {
        const char *name;
        std::vector<int> missing;   // hourly records lost
        bool withoutDay;            // the day's daily record lost
        std::vector<double> terms;
        std::map<std::string, std::string> marks;   // НС by the row's time
    } cases[] = {
        {"as stored", {}, false, daily, {{"12:00", "П"}, {"13:00", ""}}},
        // The daily record's 3 h go to the first hours without a record; one more is a fault.
        {"14:00 lost", {14}, false, {24, 16, 3, 1, 0, 0, 4}, {{"12:00", "П"}, {"15:00", "Ф"}}},
        {"daily record lost", {}, true, {24, 17, 0, 3, 0, 0, 4}, {{"12:00", "Ф"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool stored = c.missing.empty() && !c.withoutDay;
        decode(stored ? sa94YearDump() : withoutHoursOf(sa94YearDump(), date, c.missing, c.withoutDay),
               QStringLiteral("hours.dmp"), ReportKind::Hourly);
        ASSERT_EQ(statement(day, day), 0);
        EXPECT_EQ(balanceTerms(doc()), c.terms);
        const ReportGrid &g = w.grid(GridId::Report);
        std::map<std::string, std::string> marks;
        for (int r = w.period().begin; r >= 0 && r <= w.period().end; ++r)
            if (c.marks.count(g.cell(Cell{r, col::Time}).toStdString()))
                marks[g.cell(Cell{r, col::Time}).toStdString()] = g.cell(Cell{r, col::Faults}).trimmed().toStdString();
        EXPECT_EQ(marks, c.marks);
        EXPECT_GT(ExpectDocumentsAgree(w, service, ReportKind::Hourly).readings, 0);
    }
}

// The maximum hourly flow of a daily statement printed with its "Среднее" row is the
// largest of the period's days' flows: the demo's 12.01.26, the day after the period
// 01.01.26 - 11.01.26, flows 246,014 t against at most 192,154 in the period, and
// stays out of it.
TEST_F(PeriodFigures, TheMaximumHourlyFlowOfAStatementWithMeansCountsOnlyThePeriodsDays)
{
    state.settings.form.F_Srednee = true;
    decode(demoDravelDump(), QStringLiteral("demo.dmp"), ReportKind::Daily);
    ASSERT_EQ(statement(QStringLiteral("01.01.26"), QStringLiteral("11.01.26")), 0);
    const ReportGrid &g = w.grid(GridId::Report);
    ASSERT_EQ(g.cell(Cell{g.rowCount() - 2, col::Date}), QStringLiteral("Среднее"));
    ASSERT_EQ(g.cell(Cell{w.period().end + 1, col::Date}), QStringLiteral("12.01.26"));
    double m1 = 0, v1 = 0;
    for (int r = w.period().begin; r <= w.period().end; ++r) {
        m1 = std::max(m1, ReadCellValue(g.cell(Cell{r, col::M1})).amount);
        v1 = std::max(v1, ReadCellValue(g.cell(Cell{r, col::V1})).amount);
    }
    EXPECT_LT(m1, ReadCellValue(g.cell(Cell{w.period().end + 1, col::M1})).amount);
    // Per hour, with the statement's daily scale of 1,2/24.
    const QString expected = QStringLiteral("Максимальный часовой расход (т/ч): ")
        + numfmt::formatFloat(QStringLiteral("0.0000"), float(m1) * (1.2 / 24)) + QStringLiteral("   (м3/ч): ")
        + numfmt::formatFloat(QStringLiteral("0.0000"), float(v1) * (1.2 / 24));
    const StatementLabel *line = labelStarting(QStringLiteral("Максимальный часовой расход"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Caption.toStdString(), expected.toStdString());
}


// The demo's dump whose hourly record of 20.12.25 8:00 (the archive's first) holds the
// no-value mark 00 00 7F FF as its reading of each of `columns` (of heat system 1).
QByteArray withFirstHourMarked(const QByteArray &dump, std::initializer_list<int> columns)
{
    archives::testing::MutantDump d = archives::testing::MutantDump::of(dump);
    for (archives::testing::MutantRecord &r : d.sections[0]) {
        if (QDateTime::fromMSecsSinceEpoch(archives::testing::MutantRecordTime(r), Qt::UTC)
            == QDateTime(QDate(2025, 12, 20), QTime(7, 0), Qt::UTC))
            for (int column : columns)
                r.replace(archives::fieldOffset(column, 0), 4, QByteArray("\x00\x00\x7F\xFF", 4));
    }
    return d.build();
}

// The demo's dump whose hourly record of 20.12.25 `hour`:00 has no date (day byte 32).
QByteArray withFirstDaysHourUndated(const QByteArray &dump, int hour)
{
    archives::testing::MutantDump d = archives::testing::MutantDump::of(dump);
    for (archives::testing::MutantRecord &r : d.sections[0])
        if (QDateTime::fromMSecsSinceEpoch(archives::testing::MutantRecordTime(r), Qt::UTC)
            == QDateTime(QDate(2025, 12, 20), QTime(hour - 1, 0), Qt::UTC))
            r[0] = char(32);
    return d.build();
}

// The demo Dravel's hourly archive starts on 20.12.25 at 8:00 (filler rows before it).
// Its first day starts at the daily table's 0:00 reading, the daily record of 19.12.25
// (521,9008, where the block printed 524,6435 at 8:00). Without that daily record no
// row before the day holds a reading: the block starts at the first reading an hour's
// row holds and names the instant it was taken at, not the day's 0:00. End less start
// is the day's "Итого"; the next day starts where it ends.
TEST_F(PeriodFigures, TheArchivesFirstHourlyDayNamesTheInstantItsReadingsStartAt)
{
    const QByteArray withoutTheDayBefore = withoutRecordsOf(demoDravelDump(), 1, QDate(2025, 12, 19));
    const struct {
        const char *name;
        QByteArray dump;
        const char *day;
        const char *start;   // date, time, Q, M1, M2, V1, V2
        const char *end;
    } cases[] = {
        {"the demo", demoDravelDump(), "20.12.25",
         "20.12.25 | 0:00 | 521,9008 | 15357,799 | 15127,522 | 15938,858 | 15454,347",
         "20.12.25 | 24:00 | 529,6555 | 15550,063 | 15316,902 | 16139,385 | 15648,195"},
        {"the demo, the next day", demoDravelDump(), "21.12.25",
         "21.12.25 | 0:00 | 529,6555 | 15550,063 | 15316,902 | 16139,385 | 15648,195", nullptr},
        {"without the daily record of 19.12.25", withoutTheDayBefore, "20.12.25",
         "20.12.25 | 8:00 | 524,6435 | 15422,050 | 15190,810 | 16005,993 | 15519,174",
         "20.12.25 | 24:00 | 529,6555 | 15550,063 | 15316,902 | 16139,385 | 15648,195"},
    };
    const auto prefix = [](const QString &row) {
        return row.split(QStringLiteral(" | ")).mid(0, 7).join(QStringLiteral(" | ")).toStdString();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decode(c.dump, QStringLiteral("demo.dmp"), ReportKind::Hourly);
        ASSERT_EQ(statement(QString::fromUtf8(c.day), QString::fromUtf8(c.day)), 0);
        const QStringList rows = readingsRows();
        ASSERT_GE(rows.size(), 3);
        EXPECT_EQ(prefix(rows.value(rows.size() - 2)), c.start) << rows.join('\n').toStdString();
        if (c.end) {
            EXPECT_EQ(prefix(rows.value(0)), c.end);
        }
        const std::vector<double> start = totalsNumbers(rows.value(rows.size() - 2).section(" | ", 2).replace(" | ", " ").toStdString());
        const std::vector<double> end = totalsNumbers(rows.value(0).section(" | ", 2).replace(" | ", " ").toStdString());
        const std::vector<double> total = totalsNumbers(readingsTotals());
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(end[i] - start[i], total[i], 1e-6) << i;
        EXPECT_EQ(totalsNumbers(rowSums())[0], total[0]) << rowSums();
        EXPECT_GT(ExpectDocumentsAgree(w, service, ReportKind::Hourly).readings, 0);
    }
}

// The first day of an hourly archive counts what its daily row counts: its first row
// grows from the daily table's reading at the day's 0:00 (the daily record of the day
// before) and stands for the hours since then, the filler rows before it holding none.
// The demo Dravel's 20.12.25 (records from 8:00): "Итого" Q 7,7547 and Тр 24,00 as the
// daily row, where it printed 5,0120 and 16,00 with 7,88 h "П" (the meter ran all day);
// an archive whose hours start at 1:00 (20.12.25's removed) alike for 21.12.25. An
// SA-94's hours hold their own operating time, so its 11.02.22 (records from 8:00)
// totals the daily row's amounts: Q 7,20362, where its first row counted the whole
// reading, 2285,93481 Gcal, from 0. A KM-5's 20.12.25 (records of their hours' amounts
// from 7:00): its 7:00 row holds the daily record's amounts less its hours', Q 3,1406
// and 7,00 h, "Итого" Q 10,1757 as the daily row, block from 8437,7505 (it printed
// 0,4366, Итого 7,4717 and 18,00 h with 6,00 "П", block from 8440,4545).
TEST_F(PeriodFigures, TheArchivesFirstHourlyDayTotalsItsDailyRow)
{
    const struct {
        const char *name;
        QByteArray dump;
        const char *day;
        const char *firstRow;   // the hourly statement's first row with growth: time and Q
        bool daysHours;         // its operating time is the daily row's too
        // Its readings start where the daily table's day before ends (a clock set back
        // up to the newest records anchors the two tables apart: not judged here).
        bool chainsWithTheDailyTable = true;
    } cases[] = {
        {"Dravel, from 8:00", demoDravelDump(), "20.12.25", "8:00 2,7427/524,6435", true},
        {"Dravel, from 1:00", withoutRecordsOf(demoDravelDump(), 0, QDate(2025, 12, 20)), "21.12.25",
         "1:00 0,3620/530,0175", true},
        // The first record's reading spoilt: the day's first good one counts from 0:00.
        {"Dravel, from 8:00, its first operating time the no-value mark", withFirstHourMarked(demoDravelDump(), {col::Tp}),
         "20.12.25", "8:00 2,7427/524,6435", true},
        {"Dravel, from 8:00, its first Q the no-value mark", withFirstHourMarked(demoDravelDump(), {col::Q}), "20.12.25",
         "9:00 3,0665/524,9673", true},
        // The block named the day's 0:00 readings "20.12.25 8:00" where no other count of
        // that row tells the day's start (the operating time spoilt too, or every count).
        {"Dravel, from 8:00, its first Q and operating time the no-value mark",
         withFirstHourMarked(demoDravelDump(), {col::Q, col::Tp}), "20.12.25", "9:00 3,0665/524,9673", true},
        {"Dravel, from 8:00, every count of its first record the no-value mark",
         withFirstHourMarked(demoDravelDump(), {col::Q, col::M1, col::M2, col::V1, col::V2, col::Tp}), "20.12.25",
         "9:00 3,0665/524,9673", true},
        {"SA-94, from 8:00", sa94YearDump(), "11.02.22", "8:00 2,52368/2285,93481", false},
        // Records of their hours' amounts: the first row holds the hours before it too.
        {"KM-5, from 7:00", demoKm5Dump(), "20.12.25", "7:00 3,1406/8440,8911", true},
        // The hours before 7:00 are the daily record less what the day's rows print: an
        // hour without a date gives its amounts to the next row of the day (the day
        // totalled 10,6090 and 25,00 h), a clock set back half an hour at 24:00 makes the
        // next hour, 24:30, the day's last row (a 24:00 row was made of the daily record,
        // 24:30 went to 21.12's 1:30 and the day totalled 10,6142, 22,00 h + 1,00 "П").
        {"KM-5, from 7:00, its 15:00 without a date", withFirstDaysHourUndated(demoKm5Dump(), 15), "20.12.25",
         "7:00 3,1405/8440,8910", true},
        {"KM-5, from 7:00, the clock set back half an hour at its 24:00",
         withMutantWhere(demoKm5Dump(), 0,
                         [](const QDateTime &t) { return t == QDateTime(QDate(2025, 12, 20), QTime(23, 0), Qt::UTC); },
                         archives::testing::MutantKind::ClockBack),
         "20.12.25", "7:00 2,6843/8440,8911", true, false},
    };
    const auto amounts = [](const QString &row) { return row.split(QStringLiteral(" | ")).mid(2, 5).join(' ').toStdString(); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString day = QString::fromUtf8(c.day);
        decode(c.dump, QStringLiteral("first.dmp"), ReportKind::Daily);
        ASSERT_EQ(statement(day, day), 0);
        const std::vector<double> daily = totalsNumbers(readingsTotals());
        const QStringList dailyRows = readingsRows();
        ASSERT_GE(dailyRows.size(), 3);
        decode(c.dump, QStringLiteral("first.dmp"), ReportKind::Hourly);
        ASSERT_EQ(statement(day, day), 0);
        const ReportGrid &g = w.grid(GridId::Report);
        QString firstRow;
        for (int r = w.period().begin; r <= w.period().end && firstRow.isEmpty(); ++r)
            if (!g.cell(Cell{r, col::Q}).startsWith(QLatin1Char(' ')))
                firstRow = g.cell(Cell{r, col::Time}) + QLatin1Char(' ') + g.cell(Cell{r, col::Q});
        EXPECT_EQ(firstRow.toStdString(), c.firstRow);
        // Each amount and the operating time, in the block, and as the rows add up.
        const std::vector<double> block = totalsNumbers(readingsTotals()), sums = totalsNumbers(rowSums());
        ASSERT_EQ(block.size(), daily.size()) << readingsTotals();
        for (size_t i = 0; i < daily.size() - (c.daysHours ? 0 : 1); ++i) {
            EXPECT_EQ(block[i], daily[i]) << i << ": " << readingsTotals();
            // The rows' sum as the helper prints it, to four decimals.
            EXPECT_NEAR(sums[i], daily[i], 0.5e-4) << i << ": " << rowSums();
        }
        // The readings chain to the digit: the day starts at the daily table's 0:00.
        const QStringList rows = readingsRows();
        ASSERT_GE(rows.size(), 3);
        EXPECT_EQ(rows.value(rows.size() - 2).section(QStringLiteral(" | "), 0, 1).toStdString(), (day + " | 0:00").toStdString())
            << rows.join(QLatin1Char('\n')).toStdString();
        if (c.chainsWithTheDailyTable) {
            EXPECT_EQ(amounts(rows.value(rows.size() - 2)), amounts(dailyRows.value(dailyRows.size() - 2)));
            EXPECT_EQ(amounts(rows.value(0)), amounts(dailyRows.value(0)));
        }
        // The day's 24 hours are its operating time: no hour without power.
        const StatementLabel *names = labelStarting(QStringLiteral("Тотч. = "));
        ASSERT_NE(names, nullptr);
        if (c.daysHours) {
            EXPECT_EQ(balanceHours(), 24.0);
            for (const StatementLabel &l : doc().LabelSlots) {
                if (l.Top == names->Top + 16 && l.Left > names->Left + 60 && !l.Caption.startsWith(QStringLiteral("24,00"))) {
                    EXPECT_TRUE(l.Caption.startsWith(QStringLiteral("0,00"))) << l.Caption.toStdString();
                }
            }
        }
        EXPECT_GT(ExpectDocumentsAgree(w, service, ReportKind::Hourly).readings, 0);
    }
}

// The time balance's printed terms add up to its printed total, and a term whose column
// the statement shows prints that column's "Итого" (the archive's first hourly day where
// no daily record tells its 0:00: 16 h of operating time, 7,875 h without power and
// 0,125 h above the flow's range, whose rows print 0,88 and 0,13 in one hour, printed
// 24,00 = 16,00 + 7,88 + ... + 0,13, 24,01; then 0,12 for TG>max, whose "Итого" is 0,13).
// The hundredth left over goes to a term the table does not show, the larger of two.
TEST_F(PeriodFigures, TheTimeBalancesPrintedTermsAddUpToItsTotal)
{
    const struct {
        const char *name;
        Meter meter;
        ReportKind kind;
        const char *from, *to;
        const char *balance;   // the terms as printed, nullptr: only that they add up
        bool withoutTheDayBefore = false;   // the daily record of 19.12.25 removed
        std::vector<int> shown = {};        // the counters' columns the statement shows
    } cases[] = {
        {"Dravel, the archive's first hourly day without the daily record before it", Meter::Dravel,
         ReportKind::Hourly, "20.12.25", "20.12.25", "24,00 16,00 7,87 0,00 0,00 0,00 0,13", true},
        {"Dravel, the archive's first hourly day without the daily record before it, Тсб.пит. shown",
         Meter::Dravel, ReportKind::Hourly, "20.12.25", "20.12.25", "24,00 16,00 7,88 0,00 0,00 0,00 0,12", true,
         {col::Tu}},
        {"Dravel, the archive's first hourly day without the daily record before it, every counter shown",
         Meter::Dravel, ReportKind::Hourly, "20.12.25", "20.12.25", "24,00 16,00 7,87 0,00 0,00 0,00 0,13", true,
         {col::Tu, col::Te, col::Tdt, col::Tgd, col::Tgu}},
        {"Dravel, an hourly day", Meter::Dravel, ReportKind::Hourly, "21.12.25", "21.12.25", nullptr},
        {"Dravel, October", Meter::Dravel, ReportKind::Daily, "01.10.25", "31.10.25", nullptr},
        {"Dravel, December", Meter::Dravel, ReportKind::Daily, "01.12.25", "31.12.25", nullptr},
        {"KM-5, October", Meter::Km5, ReportKind::Daily, "01.10.25", "31.10.25", nullptr},
        {"SA-94, March", Meter::Sa94, ReportKind::Daily, "01.03.22", "13.03.22", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        decode(c.withoutTheDayBefore ? withoutRecordsOf(dumpOf(c.meter), 1, QDate(2025, 12, 19)) : dumpOf(c.meter),
               QStringLiteral("demo.dmp"), c.kind);
        showColumns({col::Date, col::Q, col::M1, col::M2, col::M1MinusM2, col::V1, col::V2, col::Tp, col::Faults});
        for (int column : c.shown)
            showColumns({column}, false);
        ASSERT_EQ(run(QString::fromUtf8(c.from), QString::fromUtf8(c.to)), 0);
        const QStringList printed = printedBalance();
        long long sum = 0, total = 0;
        for (int i = 0; i < printed.size(); ++i) {
            double v = 0;
            ASSERT_TRUE(numfmt::parseFloat(printed[i], v)) << printed[i].toStdString();
            (i == 0 ? total : sum) += std::llround(v * 100.0);
        }
        ASSERT_EQ(printed.size(), 7);
        EXPECT_EQ(sum, total) << printed.join(' ').toStdString();
        if (c.balance)
            EXPECT_EQ(printed.join(' ').toStdString(), c.balance);
        // A shown counter's term is its column's "Итого" (the first totals row: a day's).
        const ReportGrid &g = w.grid(GridId::Report);
        int totals = w.period().begin;
        while (totals < g.rowCount() && !IsSummaryRow(g, totals))
            ++totals;
        ASSERT_LT(totals, g.rowCount());
        if (c.shown.size() == 1) {
            const int at = 2 + c.shown.front() - col::FirstCounter;
            EXPECT_EQ(printed.value(at).toStdString(), g.cell(Cell{totals, c.shown.front()}).toStdString());
        }
    }
}

} // namespace
} // namespace reports::testing
