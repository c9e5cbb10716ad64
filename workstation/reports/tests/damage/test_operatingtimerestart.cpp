// A Dravel whose operating time count starts again at 0 (a meter reset in mid-season):
// from the restart's record on, every record's Tp reads the hours since it. The
// restart's own interval counts no hours, every later row its own, and the statement's
// readings block runs from the period's start to its end by the table's total, whether
// the statement takes the decoding's rows or reads the written file alone.
#include "workstation/reports/periodreadings.h"
#include "workstation/reports/tests/damage/documentagreement.h"
#include "workstation/reports/tests/damage/dumpstatements.h"

#include <algorithm>
#include <random>

namespace reports::testing {
namespace {

const QString kDravelName = QStringLiteral("11111111.dvz");

// The record's time as one number that grows with it: year, month, day, hour.
int stampOf(const QByteArray &bytes, int at)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData() + at);
    return ((p[2] * 100 + p[1]) * 100 + p[0]) * 100 + p[3];
}

// The demo's dump with heat system 1's counts `columns` started again at `drop` at the
// record of section `section` found at (day, month, year, hour): every record of the
// hourly, daily, monthly and yearly sections from that time on reads that much less,
// so the restart's record reads `drop`.
QByteArray restartedCounts(const std::vector<int> &columns, int section, int day, int month, int year, int hour,
                           float drop)
{
    DumpEditor d{demoDravelDump()};
    const int at = d.find(section, day, month, year, hour);
    if (at < 0)
        return {};
    const int from = stampOf(d.bytes, at);
    for (int column : columns) {
        const int field = DumpEditor::field(column);
        const float base = d.floatAt(at + field) - drop;
        for (int s = 0; s < 4; ++s)
            for (int r = 0; r < d.count(s); ++r) {
                const int x = d.recordAt(s, r);
                if (stampOf(d.bytes, x) >= from)
                    d.setFloat(x + field, d.floatAt(x + field) - base);
            }
    }
    return d.bytes;
}

QByteArray restartedOperatingTime(int section, int day, int month, int year, int hour, float drop)
{
    return restartedCounts({col::Tp}, section, day, month, year, hour, drop);
}

class OperatingTimeRestart : public DumpStatements {
protected:
    // The tables of the last decoding read from now on from their files alone.
    void forgetDecoding(ReportKind kind)
    {
        w.keepDecodedDump(tables_.ArchiveTablePaths, archives::DecodedRows());
        openKind(kind);
    }
    // The statement's Tp: its table's total (an hourly day's: the sum of its rows), the
    // readings block's start and end, its "Итого", and the period's rows whose Tp shows
    // no number.
    struct OperatingTime {
        double table = -1, start = -1, end = -1, block = -1, growth = -1;
        QStringList unknown;
    };
    OperatingTime operatingTime(ReportKind kind, const QString &from, const QString &to)
    {
        OperatingTime t;
        if (statement(from, to) != 0)
            return t;
        const std::vector<double> table = totalsNumbers(kind == ReportKind::Hourly ? rowSums() : tableTotals());
        t.table = table.back();
        const QStringList rows = readingsRows();
        auto tpOf = [](const QString &row) {
            double v = -1;
            numfmt::parseFloat(row.split(QStringLiteral(" | ")).value(7), v);
            return v;
        };
        // Top down: the end, each new count's start and the old count's end before it,
        // the start.
        if (rows.size() >= 3 && rows.size() % 2 == 1) {
            t.end = tpOf(rows.first());
            t.start = tpOf(rows[rows.size() - 2]);
            t.block = tpOf(rows.last());
            t.growth = 0;
            for (int i = 0; i + 1 < rows.size(); i += 2)
                t.growth += tpOf(rows[i]) - tpOf(rows[i + 1]);
        }
        const ReportGrid &g = w.grid(GridId::Report);
        for (int r = w.period().begin; r >= 0 && r <= w.period().end; ++r)
            if (g.cell(Cell{r, col::Tp}).contains(QStringLiteral("----")))
                t.unknown << g.cell(Cell{r, col::Date}) + QLatin1Char(' ') + g.cell(Cell{r, col::Time});
        return t;
    }
};

// Each case by hand from the demo (December's days and 10.01.26's hours run in full,
// 24 h; 01.01.26-19.01.26 totals 443 h; the months to 31.12.25 run 739, 714, 744 h; the
// hours run from 20.12.25): the restart's own interval loses its hours, a restart at 5 h
// counts them as its own. Where a finer section saw the restart inside a row, the row
// counts what that section's rows count: a day its hours (23 h, the restart's own hour
// lost), a month its days.
TEST_F(OperatingTimeRestart, ARestartToZeroGivesAReadingsBlockWhoseEndLessStartIsTheTablesTotal)
{
    struct Case {
        const char *name;
        ReportKind kind;
        int section, day, month, year, hour;
        float drop;
        const char *from, *to;
        double total;
    };
    const Case cases[] = {
        {"daily, mid-December", ReportKind::Daily, 1, 10, 12, 25, 24, 0, "01.12.25", "31.12.25", 744 - 24},
        {"daily, to 5 h", ReportKind::Daily, 1, 10, 12, 25, 24, 5, "01.12.25", "31.12.25", 744 - 24 + 5},
        {"daily, mid-January", ReportKind::Daily, 1, 6, 1, 26, 24, 0, "01.01.26", "19.01.26", 443 - 1},
        {"daily, on 1 January", ReportKind::Daily, 1, 1, 1, 26, 24, 0, "01.01.26", "19.01.26", 443 - 1},
        {"daily, the period's first day", ReportKind::Daily, 1, 1, 12, 25, 24, 0, "01.12.25", "31.12.25", 744 - 24},
        {"hourly, mid-day", ReportKind::Hourly, 0, 10, 1, 26, 10, 0, "10.01.26", "10.01.26", 24 - 1},
        // November's row counts its days, 30.11.25 without hours (714 - 24 h).
        {"monthly, November", ReportKind::Monthly, 2, 30, 11, 25, 24, 0, "31.10.25", "31.12.25", 739 + 690 + 744},
        // On the newest record only the finer section's records after it tell a restart
        // from a spoiled reading: the days after 10.12.25, the hours after 19.01.26 24:00.
        // December's row counts its days (744 - 24 h).
        {"monthly, the newest month", ReportKind::Monthly, 1, 10, 12, 25, 24, 0, "31.10.25", "31.12.25", 739 + 714 + 720},
        {"daily, the newest day", ReportKind::Daily, 1, 19, 1, 26, 24, 0, "01.01.26", "19.01.26", 443 - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray dump = restartedOperatingTime(c.section, c.day, c.month, c.year, c.hour, c.drop);
        ASSERT_FALSE(dump.isEmpty());
        decode(dump, kDravelName, c.kind);
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "read from the written file" : "the decoding's rows");
            if (fromFile)
                forgetDecoding(c.kind);
            const OperatingTime t = operatingTime(c.kind, QString::fromLatin1(c.from), QString::fromLatin1(c.to));
            EXPECT_EQ(t.table, c.total);
            EXPECT_TRUE(t.unknown.isEmpty()) << t.unknown.join(QStringLiteral(", ")).toStdString();
            if (c.kind != ReportKind::Monthly) {   // a monthly statement prints no readings block
                EXPECT_EQ(t.block, c.total);
                EXPECT_EQ(t.growth, c.total) << "start " << t.start << " end " << t.end;
            }
            // The documents print the statement's figures; a daily one's HTML protocol and
            // reference workbook too.
            const DocumentChecks checks = ExpectDocumentsAgree(w, service, c.kind);
            EXPECT_GT(checks.sums, 0);
            if (c.kind == ReportKind::Daily) {
                EXPECT_GT(checks.protocol, 0);
                EXPECT_GT(checks.workbook, 0);
            }
        }
    }
}

// A count started again inside a day whose hours the dump holds, on the monthly
// section's newest day (31.12.25) and mid-month, the new counts from 0 or just above:
// the day's row counts what its hourly rows print (the old count's growth up to the
// restart and the new count's after it), December's monthly row what its days print,
// and the daily statement's readings block shows the old count's end and the new one's
// start inside that day, as its hourly statement does, end less start totalling the
// table. Before, the day's row and the month's showed " ----" and left the hours' growth
// out (the month printed Tp 14,00 for 743 h of its days).
TEST_F(OperatingTimeRestart, ARestartInsideADayCountsWhatItsHoursCountInTheDayAndTheMonth)
{
    const std::vector<int> everyCount{col::Q, col::M1, col::M2, col::V1, col::V2, col::Tp};
    struct Case {
        const char *name;
        std::vector<int> columns;
        int day, hour;
        float drop;
        // Where the blocks show a change: an operating time's readings are the table's
        // own sum of hours, which runs through a restart.
        int blockRows = 5;
    };
    const Case cases[] = {
        {"Q on the newest month's last day", {col::Q}, 31, 10, 0},
        {"Tp on the newest month's last day", {col::Tp}, 31, 10, 0, 3},
        {"every count mid-month", everyCount, 24, 15, 0},
        {"every count on the day's first hour", everyCount, 24, 1, 0},
        {"Q and M1 to just above 0", {col::Q, col::M1}, 27, 7, 0.001f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray dump = restartedCounts(c.columns, 0, c.day, 12, 25, c.hour, c.drop);
        ASSERT_FALSE(dump.isEmpty());
        const QString day = QStringLiteral("%1.12.25").arg(c.day);
        decode(dump, kDravelName, ReportKind::Hourly);
        ASSERT_EQ(statement(day, day), 0);
        const QStringList hours = rowAmounts(w.grid(GridId::Report), day, QStringLiteral("Итого"));
        ASSERT_EQ(hours.size(), 6);
        // The restart shows in the day's own readings block: end, new count, old count, start.
        EXPECT_EQ(readingsRows().size(), c.blockRows) << readingsRows().join(QLatin1Char('\n')).toStdString();

        decode(dump, kDravelName, ReportKind::Daily);
        ASSERT_EQ(statement(QStringLiteral("01.12.25"), QStringLiteral("31.12.25")), 0);
        EXPECT_EQ(rowAmounts(w.grid(GridId::Report), day), hours);
        const std::string days = tableTotals();
        EXPECT_EQ(readingsTotals(), days);
        const QStringList block = readingsRows();
        ASSERT_EQ(block.size(), c.blockRows) << block.join(QLatin1Char('\n')).toStdString();
        // The old count ends and the new one starts inside the restart's day.
        for (int row = 1; row + 2 < block.size(); ++row)
            EXPECT_TRUE(block[row].startsWith(day + QStringLiteral(" |  |"))) << block[row].toStdString();
        // Each count's end less start, over both its counts, is the table's total.
        const std::vector<double> total = totalsNumbers(days);
        for (size_t i = 0; i < total.size(); ++i) {
            double growth = 0;
            for (int row = 0; row + 1 < block.size(); ++row) {
                double v = std::nan("");
                numfmt::parseFloat(block[row].split(QStringLiteral(" | ")).value(int(i) + 2), v);
                growth += row % 2 == 0 ? v : -v;
            }
            EXPECT_NEAR(growth, total[i], 1e-6) << kTotalColumns[i];
        }
        const DocumentChecks checks = ExpectDocumentsAgree(w, service, ReportKind::Daily);
        EXPECT_GT(checks.protocol, 0);
        EXPECT_GT(checks.workbook, 0);
        EXPECT_GT(checks.monthly, 0);

        decode(dump, kDravelName, ReportKind::Monthly);
        ASSERT_EQ(statement(QStringLiteral("31.10.25"), QStringLiteral("31.12.25")), 0);
        EXPECT_EQ(rowAmounts(w.grid(GridId::Report), QStringLiteral("31.12.25")).join(QLatin1Char(' ')).toStdString(), days);
        ExpectDocumentsAgree(w, service, ReportKind::Monthly);
    }
}

// Where each count of `columns` (the operating time aside: its readings are the table's
// own sum of hours) starts again in the statement just made, as the period's figures
// hold it for every document: the column, the old count's end and the new count's start.
std::vector<std::string> restartReadings(const ReportWorkspace &w, const std::vector<int> &columns)
{
    std::vector<std::string> out;
    for (const ReadingsBlock &block : w.results().Figures.readings)
        for (const CountChange &change : block.changes)
            for (int column : columns) {
                const int i = CountIndex(column);
                if (column != col::Tp && i >= 0 && change.startsAgain[size_t(i)])
                    out.push_back(std::to_string(column) + ": " + change.oldEnd[size_t(i)].text().toStdString() + " -> "
                                  + change.newStart[size_t(i)].text().toStdString());
            }
    return out;
}

// Counts started again at moments drawn from a fixed seed: days whose hours the dump
// holds (21.12.25 to 19.01.26, 1 January and the monthly section's newest day among
// them) and days before the hours, some counts of heat system 1, from 0 or just above.
// Every document of the restart's month prints one set of figures (the daily statement,
// its readings block, HTML protocol and reference workbook, the monthly table); a day
// whose hours saw the restart counts what its hourly statement prints, a month what its
// daily statement prints.
TEST_F(OperatingTimeRestart, RestartsAtDrawnMomentsPrintOneSetOfFiguresInEveryDocument)
{
    std::mt19937 random(20261218);
    const int counts[] = {col::Q, col::M1, col::M2, col::V1, col::V2, col::Tp};
    const QDate firstHours(2025, 12, 21), lastDay(2026, 1, 19), firstDay(2025, 11, 2);
    for (int round = 0; round < 16; ++round) {
        // Every third round a day before the hours; 1 January and 31 December by turns.
        QDate day = round % 3 == 2 ? firstDay.addDays(int(random() % unsigned(firstDay.daysTo(firstHours))))
                                   : firstHours.addDays(int(random() % unsigned(firstHours.daysTo(lastDay) + 1)));
        // The last round: every count starts again with the year, at its first hour.
        const bool withTheYear = round == 15;
        if (round % 8 == 0 || withTheYear)
            day = round % 16 == 0 || withTheYear ? QDate(2026, 1, 1) : QDate(2025, 12, 31);
        const bool hours = day >= firstHours;
        const int hour = withTheYear ? 1 : hours ? 1 + int(random() % 24) : 24;
        std::vector<int> columns;
        for (int column : counts)
            if (random() % 2)
                columns.push_back(column);
        // Every count on 1 January and 31 December: the operating time's yearly count too.
        if (columns.empty() || round % 8 == 0 || withTheYear)
            columns.assign(std::begin(counts), std::end(counts));
        const float drop = random() % 2 ? 0.001f : 0.0f;
        std::string name = day.toString(QStringLiteral("dd.MM.yy")).toStdString() + " " + std::to_string(hour) + ":00";
        for (int column : columns)
            name += " " + std::to_string(column);
        SCOPED_TRACE(name + (drop > 0 ? " from 0,001" : " from 0"));
        const QByteArray dump =
            restartedCounts(columns, hours ? 0 : 1, day.day(), day.month(), day.year() % 100, hour, drop);
        ASSERT_FALSE(dump.isEmpty());
        const QString dayText = day.toString(QStringLiteral("dd.MM.yy"));
        QStringList hourly;
        std::vector<std::string> seen;   // where the hours saw the counts start again
        if (hours) {
            decode(dump, kDravelName, ReportKind::Hourly);
            ASSERT_EQ(statement(dayText, dayText), 0);
            hourly = rowAmounts(w.grid(GridId::Report), dayText, QStringLiteral("Итого"));
            seen = restartReadings(w, columns);
            ExpectDocumentsAgree(w, service, ReportKind::Hourly);
        }
        const QDate monthStart(day.year(), day.month(), 1);
        const QDate monthEnd = std::min(monthStart.addMonths(1).addDays(-1), lastDay);
        decode(dump, kDravelName, ReportKind::Daily);
        ASSERT_EQ(statement(monthStart.toString(QStringLiteral("dd.MM.yy")), monthEnd.toString(QStringLiteral("dd.MM.yy"))), 0);
        if (hours) {
            EXPECT_EQ(rowAmounts(w.grid(GridId::Report), dayText), hourly);
            // The readings the meter showed: the old count's last, the new count's first.
            EXPECT_EQ(restartReadings(w, columns), seen);
        }
        const std::string days = tableTotals();
        EXPECT_EQ(readingsTotals(), days);
        ExpectDocumentsAgree(w, service, ReportKind::Daily);
        if (day.year() == 2025) {
            decode(dump, kDravelName, ReportKind::Monthly);
            ASSERT_EQ(statement(QStringLiteral("31.10.25"), QStringLiteral("31.12.25")), 0);
            EXPECT_EQ(rowAmounts(w.grid(GridId::Report), monthEnd.toString(QStringLiteral("dd.MM.yy")))
                          .join(QLatin1Char(' '))
                          .toStdString(),
                      days);
            ExpectDocumentsAgree(w, service, ReportKind::Monthly);
        }
    }
}

// Counts started again from above 0 inside a day whose hours saw it, or inside a month
// whose days did: the day's row (and the month's) counts what the finer rows print, and
// every statement and document prints the readings the meter showed, the old count's
// last before the restart and the new count's first, alike in every kind. Before, a
// daily statement took the new count to start at 0 inside the row: Q 615,2992 -> 0 where
// the hourly one printed 615,3002 -> 0,0010, and from 5 Gcal 577,6407 -> 2,8033.
TEST_F(OperatingTimeRestart, ARestartAboveZeroPrintsTheMetersReadingsInEveryKind)
{
    struct Case {
        const char *name;
        std::vector<int> columns;
        int section, day, month, year, hour;
        float drop;
    };
    const Case cases[] = {
        {"Q and M1 from 0,001", {col::Q, col::M1}, 0, 27, 12, 25, 7, 0.001f},
        {"Q, M1 and Tp from 5", {col::Q, col::M1, col::Tp}, 0, 27, 12, 25, 7, 5.0f},
        {"M2 and V1 from 12,5 on the day's first hour", {col::M2, col::V1}, 0, 24, 12, 25, 1, 12.5f},
        {"Q, M2, V2 and Tp from 3 on 1 January", {col::Q, col::M2, col::V2, col::Tp}, 0, 1, 1, 26, 10, 3.0f},
        // Days before the hours: the month's row counts its days.
        {"Q, M1 and Tp from 2,5 mid-November", {col::Q, col::M1, col::Tp}, 1, 15, 11, 25, 24, 2.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray dump = restartedCounts(c.columns, c.section, c.day, c.month, c.year, c.hour, c.drop);
        ASSERT_FALSE(dump.isEmpty());
        const QDate day(2000 + c.year, c.month, c.day);
        const QString dayText = day.toString(QStringLiteral("dd.MM.yy"));
        const QDate monthStart(day.year(), day.month(), 1);
        const QString from = monthStart.toString(QStringLiteral("dd.MM.yy"));
        const QString to = std::min(monthStart.addMonths(1).addDays(-1), QDate(2026, 1, 19)).toString(QStringLiteral("dd.MM.yy"));
        // The finer statement: the day's hours, or for days before the hours the month's days.
        const ReportKind finer = c.section == 0 ? ReportKind::Hourly : ReportKind::Daily;
        decode(dump, kDravelName, finer);
        ASSERT_EQ(finer == ReportKind::Hourly ? statement(dayText, dayText) : statement(from, to), 0);
        const std::vector<std::string> seen = restartReadings(w, c.columns);
        const QStringList finerRow = rowAmounts(w.grid(GridId::Report), dayText, finer == ReportKind::Hourly ? QStringLiteral("Итого") : QString());
        // The new count starts at the meter's first reading after the restart.
        ASSERT_EQ(seen.size(), c.columns.size() - size_t(std::count(c.columns.begin(), c.columns.end(), col::Tp)));
        const DumpEditor restarted{dump};
        const int at = restarted.find(c.section, c.day, c.month, c.year, c.hour);
        for (const std::string &s : seen) {
            double first = -1;
            EXPECT_TRUE(numfmt::parseFloat(QString::fromStdString(s.substr(s.find(" -> ") + 4)), first)) << s;
            const int column = std::stoi(s);
            EXPECT_NEAR(first, double(restarted.floatAt(at + DumpEditor::field(column))), 0.0005) << s;
        }
        ExpectDocumentsAgree(w, service, finer);

        const ReportKind coarser = finer == ReportKind::Hourly ? ReportKind::Daily : ReportKind::Monthly;
        decode(dump, kDravelName, coarser);
        const QString coarserFrom = coarser == ReportKind::Daily ? from : QStringLiteral("31.10.25");
        const QString coarserTo = coarser == ReportKind::Daily ? to : QStringLiteral("31.12.25");
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "read from the written file" : "the decoding's rows");
            if (fromFile)
                forgetDecoding(coarser);
            ASSERT_EQ(statement(coarserFrom, coarserTo), 0);
            if (coarser == ReportKind::Daily)
                EXPECT_EQ(rowAmounts(w.grid(GridId::Report), dayText), finerRow);
            EXPECT_EQ(restartReadings(w, c.columns), seen);
            ExpectDocumentsAgree(w, service, coarser);
        }
    }
}

} // namespace
} // namespace reports::testing
