// The demo's KM-5 dump, one record damaged in each way a meter's flash or a broken read
// damages it. Its records hold the amounts of their own intervals, and its readings are
// worked out back from the header's integrators: a damaged record costs its own
// interval's amounts where they are damaged (a damaged date hands them to the next
// row), never the readings' anchor at the header, and never a row outside the period
// or a row printed twice.
#include <cstddef>

#include "workstation/archives/recordlayout.h"
#include "workstation/reports/tests/damage/documentagreement.h"
#include "workstation/reports/tests/damage/dumpstatements.h"

#include <cmath>
#include <map>
#include <set>

namespace reports::testing {
namespace {

const QString kKm5Name = QStringLiteral("33333333.km5");

// The readings are float sums: at the masses' 260 000 t a float holds steps of 1/32 t,
// so over a month's rows a growth of readings and the sum of the amounts agree to 0,1 t.
constexpr double kFloatSums = 0.1;

struct Damage {
    const char *name;
    std::function<void(DumpEditor &, int at)> apply;
    // The record's own amounts that no row can count any more: its amount is damaged
    // (that column), or the record is lost. A record whose date is damaged loses
    // nothing: its amounts and its operating time go into the next row.
    std::set<int> lost;
};

const int kTp = col::Tp;
int field(int column) { return archives::fieldOffset(column, 0); }

const std::vector<Damage> &damages()
{
    static const std::vector<Damage> list = {
        {"hour byte 0", [](DumpEditor &d, int at) { d.setByte(at + 3, 0); }, {}},
        {"day 32", [](DumpEditor &d, int at) { d.setByte(at, 32); }, {}},
        {"year 2001", [](DumpEditor &d, int at) { d.setByte(at + 2, 1); }, {}},
        {"five years on", [](DumpEditor &d, int at) { d.setByte(at + 2, d.bytes[at + 2] + 5); }, {}},
        {"repeats the older neighbour's date", [](DumpEditor &d, int at) { d.bytes.replace(at, 6, d.bytes.mid(at + 512, 6)); }, {}},
        {"repeats the newer neighbour's date", [](DumpEditor &d, int at) { d.bytes.replace(at, 6, d.bytes.mid(at - 512, 6)); }, {}},
        {"the older neighbour read twice", [](DumpEditor &d, int at) { d.bytes.replace(at, 512, d.bytes.mid(at + 512, 512)); },
         {col::Q, col::M1, col::M2, col::V1, col::V2, kTp}},
        {"all 0xFF", [](DumpEditor &d, int at) { d.bytes.replace(at, 512, QByteArray(512, '\xff')); }, {col::Q, col::M1, col::M2, col::V1, col::V2, kTp}},
        {"spiked Q", [](DumpEditor &d, int at) { d.setFloat(at + field(col::Q), d.floatAt(at + field(col::Q)) * 1000 + 1000); }, {col::Q}},
        {"spiked Q and M1", [](DumpEditor &d, int at) {
             d.setFloat(at + field(col::Q), d.floatAt(at + field(col::Q)) + 5000.0f);
             d.setFloat(at + field(col::M1), d.floatAt(at + field(col::M1)) + 100000.0f);
         }, {col::Q, col::M1}},
        {"negative M1", [](DumpEditor &d, int at) { d.setFloat(at + field(col::M1), -1000.0f); }, {col::M1}},
        {"NaN V1", [](DumpEditor &d, int at) { d.bytes.replace(at + field(col::V1), 4, QByteArray(4, '\xff')); }, {col::V1}},
    };
    return list;
}

class Km5DamagedStatements : public DumpStatements {
protected:
    // The statement's figures, with the readings of the block's first row (the period's
    // end).
    Figures figures(const QByteArray &dump, ReportKind kind, const QString &from, const QString &to)
    {
        decode(dump, kKm5Name, kind);
        EXPECT_EQ(statement(from, to), 0);
        // An hourly statement's last total row is its last day's.
        return statementFigures(kind);
    }
};

// The undamaged dump's statement of 20.12.25 to 19.01.26: the readings block splits at
// 1 January, where the readings go on from those of 31 December (running sums of the
// rows never restart), so its operating time is the table's 735 hours, not the end
// reading plus the growth before the new year.
TEST_F(Km5DamagedStatements, TheReadingsBlockRunsOnAcrossTheYearsEnd)
{
    const QByteArray healthy = demoKm5Dump();
    ASSERT_FALSE(healthy.isEmpty());
    const Figures f = figures(healthy, ReportKind::Daily, QStringLiteral("20.12.25"), QStringLiteral("19.01.26"));
    const QStringList rows = readingsRows();
    ASSERT_EQ(rows.size(), 5);
    const QString newYearsEve = rows[2].section(QStringLiteral(" | "), 2);
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("31.12.25 | 24:00 | "))) << rows[2].toStdString();
    EXPECT_EQ(rows[1], QStringLiteral("01.01.26 | 0:00 | ") + newYearsEve) << rows[1].toStdString() << " / " << rows[2].toStdString();
    // The readings at the period's end are the hourly table's at 19.01.26 24:00: the
    // header's 8766,0459 less the 4,43847 of the ten hours of 20.01.26 after it.
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("19.01.26 | 24:00 | 8761,6074 | "))) << rows[0].toStdString();
    EXPECT_EQ(f.table[5], 735.0);
    EXPECT_EQ(f.readings[5], 735.0);
    // The block totals the rows' amounts, whatever their float sums drift by.
    for (size_t c = 0; c < 5; ++c)
        EXPECT_EQ(f.readings[c], f.table[c]) << kTotalColumns[c];
}

// The readings block of an hourly statement of 08.01.26: its operating time runs on
// from the reading at the end of the 7th (41 369 h, the 24:00 row's), as the other
// readings do, to 41 387 h: the day's 18 hours (six hours stood), as the table has them.
TEST_F(Km5DamagedStatements, TheHourlyReadingsBlockCountsTheDaysOperatingTime)
{
    const QByteArray healthy = demoKm5Dump();
    ASSERT_FALSE(healthy.isEmpty());
    const Figures f = figures(healthy, ReportKind::Hourly, QStringLiteral("08.01.26"), QStringLiteral("08.01.26"));
    const QStringList rows = readingsRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("08.01.26 | 24:00 | "))) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral(" | 41387,00"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("08.01.26 | 0:00 | "))) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral(" | 41369,00"))) << rows[1].toStdString();
    EXPECT_EQ(f.table[5], 18.0);
    EXPECT_EQ(f.readings[5], 18.0);
}

// The newest daily and monthly record dated five years on, after the dump was read:
// a damaged date, however well it keeps to the section's order. It makes no row and no
// period item, and the statement of the period before it is the undamaged dump's.
TEST_F(Km5DamagedStatements, ANewestRecordDatedYearsAheadIsNoRow)
{
    const QByteArray healthy = demoKm5Dump();
    ASSERT_FALSE(healthy.isEmpty());
    const struct {
        int section;
        ReportKind kind;
        int day, month, year;
        const char *from, *to;   // the period before the newest record
    } cases[] = {
        {1, ReportKind::Daily, 19, 1, 26, "01.01.26", "18.01.26"},
        {2, ReportKind::Monthly, 31, 12, 25, "30.09.25", "30.11.25"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        const QString from = QString::fromLatin1(c.from), to = QString::fromLatin1(c.to);
        const Figures base = figures(healthy, c.kind, from, to);
        DumpEditor d{healthy};
        const int at = d.find(c.section, c.day, c.month, c.year, 24);
        ASSERT_GE(at, 0);
        d.setByte(at + 2, d.bytes[at + 2] + 5);
        const Figures f = figures(d.bytes, c.kind, from, to);
        EXPECT_EQ(w.box(BoxId::PeriodTo).items.value(w.box(BoxId::PeriodTo).items.size() - 1), to);
        EXPECT_EQ(f.rows, base.rows);
        EXPECT_EQ(f.table, base.table);
        // The readings are worked back from each table's newest reading: the damaged
        // record's amounts, carried to no row, round with the anchor once where its row
        // rounded them on their own, so they agree to a unit of the last digit.
        const QStringList ends = f.endReadings.split(QStringLiteral(" | ")), baseEnds = base.endReadings.split(QStringLiteral(" | "));
        ASSERT_EQ(ends.size(), baseEnds.size()) << f.endReadings.toStdString();
        EXPECT_EQ(ends.mid(0, 2), baseEnds.mid(0, 2));
        for (int i = 2; i < ends.size(); ++i) {
            double a = 0, b = 0;
            ASSERT_TRUE(numfmt::parseFloat(ends[i], a) && numfmt::parseFloat(baseEnds[i], b)) << f.endReadings.toStdString();
            EXPECT_LE(std::fabs(a - b), 1.01e-4)
                << ends[i].toStdString() << " against " << baseEnds[i].toStdString();
        }
    }
}

// One damaged record of each kind, in the daily section (10.12.25, the December
// statement), the hourly one (07.01.26 10:00, the statement of 07.01-08.01) and the
// monthly one (November 2025, the statement of October to December): each
// total is the undamaged dump's less the damaged record's lost amounts, in the table
// and in the readings block alike; the readings at the period's end stay the header's
// (hourly) or the undamaged dump's (daily); every row of the period once, none outside it.
TEST_F(Km5DamagedStatements, ADamagedRecordCostsItsOwnAmountsAndNoReading)
{
    const QByteArray healthy = demoKm5Dump();
    ASSERT_FALSE(healthy.isEmpty());
    struct Section {
        int section;
        ReportKind kind;
        int day, month, year, hour;
        const char *from, *to;
        int rows;   // of the period, total rows of the days included
        // The readings block compared: an hourly statement has one per day, and its
        // operating time is a reading there.
        bool readings;
    } sections[] = {
        {1, ReportKind::Daily, 10, 12, 25, 24, "01.12.25", "31.12.25", 31, true},
        {0, ReportKind::Hourly, 7, 1, 26, 10, "07.01.26", "08.01.26", 2 * 25, false},
        {2, ReportKind::Monthly, 30, 11, 25, 24, "31.10.25", "31.12.25", 3, false},
    };
    for (const Section &s : sections) {
        SCOPED_TRACE(s.from);
        const QString from = QString::fromLatin1(s.from), to = QString::fromLatin1(s.to);
        const Figures base = figures(healthy, s.kind, from, to);
        ASSERT_EQ(base.rows.size(), s.rows);
        QStringList once = base.rows;
        ASSERT_EQ(once.removeDuplicates(), 0);
        for (size_t c = 0; c < 6 && s.readings; ++c)
            ASSERT_NEAR(base.readings[c], base.table[c], kFloatSums) << kTotalColumns[c];
        const DumpEditor clean{healthy};
        const int at = clean.find(s.section, s.day, s.month, s.year, s.hour);
        ASSERT_GE(at, 0);
        for (const Damage &damage : damages()) {
            SCOPED_TRACE(damage.name);
            DumpEditor d{healthy};
            damage.apply(d, at);
            const Figures f = figures(d.bytes, s.kind, from, to);
            // Every row of the period once; a monthly table has no filler row for a
            // month whose record makes none.
            for (const QString &row : f.rows)
                EXPECT_TRUE(base.rows.contains(row)) << row.toStdString();
            QStringList once = f.rows;
            EXPECT_EQ(once.removeDuplicates(), 0);
            EXPECT_GE(f.rows.size(), base.rows.size() - (s.kind == ReportKind::Monthly ? 1 : 0));
            if (s.readings) {
                EXPECT_EQ(f.endReadings, base.endReadings);
            }
            for (size_t c = 0; c < 6; ++c) {
                const int column = kTotalColumns[c];
                const double lost = damage.lost.count(column) ? double(clean.floatAt(at + field(column))) : 0.0;
                EXPECT_NEAR(f.table[c], base.table[c] - lost, kFloatSums) << column;
                if (s.readings) {
                    EXPECT_NEAR(f.readings[c], base.readings[c] - lost, kFloatSums) << column;
                }
            }
            // Monthly statements have no time balance.
            if (base.hours >= 0) {
                EXPECT_GE(f.hours, 0.0);
                EXPECT_LE(f.hours, base.hours);
            }
        }
    }
}

// A record holds its own interval's operating time: a spiked one (2,2e6 h, as a damaged
// flash gives, or half as much again as its interval) on a monthly or yearly record is
// damaged like any amount, however few records its section holds: its row shows none
// (it printed 2200000,00 h). A daily row counts at most its day. No row prints more
// hours than its interval, and the readings block's operating time is the table's.
TEST_F(Km5DamagedStatements, AnOperatingTimeBeyondItsIntervalsHoursIsDamaged)
{
    const struct {
        int section;
        ReportKind kind;
        int day, month, year;
        const char *from, *to;
        double intervalHours;   // of the damaged record
        const char *shown;      // its row's operating time
    } cases[] = {
        {2, ReportKind::Monthly, 31, 12, 25, "30.09.25", "31.12.25", 744.0, "----"},
        {2, ReportKind::Monthly, 30, 11, 25, "30.09.25", "31.12.25", 720.0, "----"},
        {3, ReportKind::Yearly, 31, 12, 25, "31.12.24", "31.12.25", 8760.0, "----"},
        {1, ReportKind::Daily, 10, 12, 25, "01.12.25", "31.12.25", 24.0, "24,00"},
    };
    for (const auto &c : cases) {
        const QString from = QString::fromLatin1(c.from), to = QString::fromLatin1(c.to);
        const Figures base = figures(demoKm5Dump(), c.kind, from, to);
        for (const float spike : {2.2e6f, float(c.intervalHours * 1.5)}) {
            SCOPED_TRACE(std::string(c.from) + " record " + std::to_string(c.day) + "." + std::to_string(c.month) + " Tp "
                         + std::to_string(spike));
            DumpEditor d{demoKm5Dump()};
            const int at = d.find(c.section, c.day, c.month, c.year, 24);
            ASSERT_GE(at, 0);
            d.setFloat(at + field(kTp), spike);
            const Figures f = figures(d.bytes, c.kind, from, to);
            const ReportGrid &g = w.grid(GridId::Report);
            const QString date = QStringLiteral("%1.%2.%3").arg(c.day, 2, 10, QLatin1Char('0')).arg(c.month, 2, 10, QLatin1Char('0')).arg(c.year);
            EXPECT_EQ(rowAmounts(g, date).value(5), QString::fromLatin1(c.shown));
            // Each row's reading is the one before plus its hours (none where damaged).
            double before = std::nan("");
            for (int r = w.period().begin; r >= 0 && r <= w.period().end; ++r) {
                const QString cell = g.cell(Cell{r, kTp});
                double hours = 0, reading = 0;
                if (numfmt::parseFloat(cell.section(QLatin1Char('/'), 0, 0).trimmed(), hours)) {
                    EXPECT_LE(hours, c.kind == ReportKind::Daily ? 24.0 : 8784.0) << cell.toStdString();
                }
                ASSERT_TRUE(numfmt::parseFloat(cell.section(QLatin1Char('/'), 1).trimmed(), reading)) << cell.toStdString();
                if (!std::isnan(before)) {
                    EXPECT_EQ(reading, before + hours) << cell.toStdString();
                }
                before = reading;
            }
            EXPECT_LE(f.table[5], base.table[5]);
            EXPECT_GE(f.table[5], base.table[5] - c.intervalHours);
            if (f.readings.size() == 6) {
                EXPECT_EQ(f.readings[5], f.table[5]);
            }
        }
    }
}

// The daily record at a period's end whose hour byte changed to another hour of its day
// (a clock set back up to a day), beside a record whose V1 reads 0: its date holds, so
// its row holds its day's amounts, and the period's "Тотч." is its 336 hours.
TEST_F(Km5DamagedStatements, ADailyRecordWhoseHourByteChangedWithinItsDayKeepsItsRow)
{
    const QString from = QStringLiteral("30.09.25"), to = QStringLiteral("13.10.25");
    const Figures base = figures(demoKm5Dump(), ReportKind::Daily, from, to);
    const QStringList baseRow = rowAmounts(w.grid(GridId::Report), to);
    ASSERT_EQ(base.hours, 336.0);
    for (const int hour : {2, 12, 23}) {
        SCOPED_TRACE(hour);
        DumpEditor d{demoKm5Dump()};
        const int at = d.find(1, 13, 10, 25, 24), before = d.find(1, 12, 10, 25, 24);
        ASSERT_GE(at, 0);
        ASSERT_GE(before, 0);
        const double v1 = d.floatAt(before + field(col::V1));
        d.setFloat(before + field(col::V1), 0.0f);
        d.setByte(at + 3, hour);
        const Figures f = figures(d.bytes, ReportKind::Daily, from, to);
        EXPECT_EQ(rowAmounts(w.grid(GridId::Report), to), baseRow);
        EXPECT_EQ(f.hours, 336.0);
        EXPECT_NEAR(f.table[3], base.table[3] - v1, kFloatSums);
        EXPECT_EQ(f.table[0], base.table[0]);
    }
}

// An hourly day whose 24:00 record is lost (its date damaged: its amounts go to the next
// day's first row) has no 24:00 row: its readings block still runs from the day before's
// end to its own last row's, the operating time included (never its hours alone, 23,00,
// under a start of 41274,00), and the next day starts there; every block's end less
// start is its "Итого", the sum of its printed rows, in their decimals.
TEST_F(Km5DamagedStatements, AnHourlyDayWithoutIts2400RecordChainsItsReadings)
{
    for (const Damage &damage : {damages()[0], damages()[1]}) {
        SCOPED_TRACE(damage.name);
        DumpEditor d{demoKm5Dump()};
        const int at = d.find(0, 30, 12, 25, 24);
        ASSERT_GE(at, 0);
        damage.apply(d, at);
        decode(d.bytes, kKm5Name, ReportKind::Hourly);
        ASSERT_EQ(statement(QStringLiteral("29.12.25"), QStringLiteral("31.12.25")), 0);
        const DocumentChecks checks = ExpectDocumentsAgree(w, service, ReportKind::Hourly);
        EXPECT_GE(checks.readings, 3 * 6);
        EXPECT_GE(checks.sums, 3 * 6);
    }
}

// An hourly day whose last records' dates are spoilt (25.12.25): a KM-5's 24:00 row is
// made of its daily record in the spoilt 24:00's place, and holds the spoilt hours'
// amounts already, so they go to no other row; the next day's first row holds its own
// hour only (26.12.25 printed Q 10,8861 against its daily row's 10,4407, the spoilt
// 24:00's amounts counted on both days; dated as the next day's 1:00, the spoilt record
// made that row and the real one went to 2:00). A spoilt record after the day's end is
// the next day's and still goes to its next row. A ВИС.Т's daily rows are its hours.
// Each day's hourly "Итого" is its daily row's, and the readings chain: each hourly day
// ends where the daily table does, and the next day starts there, to the digit.
TEST_F(Km5DamagedStatements, ADaysSpoiltLastHoursCountOnceWhereItsDailyRecordMakesIts2400Row)
{
    // The ways a date is spoilt: damages() up to "repeats the newer neighbour's date".
    // Two neighbours each dated as the newer one read as a clock an hour on: their hours
    // shifted, no rule tells them from the meter's.
    const struct {
        const char *name;
        std::vector<std::pair<int, int>> spoilt;   // (day of December 2025, hour)
        size_t ways;
        // The hourly days' operating time is the daily rows' (a made 24:00 row counts
        // one hour of its own, not the 23:00 it stands for too: left open).
        bool hoursAsDaily;
    } hours[] = {
        {"24:00", {{25, 24}}, 6, true},
        {"23:00 and 24:00", {{25, 23}, {25, 24}}, 5, false},
        {"24:00 and the next day's 1:00", {{25, 24}, {26, 1}}, 5, true},
    };
    const struct {
        const char *name;
        QByteArray dump;
        bool madeDayEnds;   // keeps daily records its 24:00 rows are made of
    } meters[] = {{"KM-5", demoKm5Dump(), true}, {"ВИС.Т", archives::testing::DemoVisTDump(), false}};
    const QString days[] = {QStringLiteral("25.12.25"), QStringLiteral("26.12.25"), QStringLiteral("27.12.25")};
    const auto readingsOf = [](const QString &row) { return row.split(QStringLiteral(" | ")).mid(2).join(' ').toStdString(); };
    for (const auto &m : meters) {
        for (const auto &h : hours) {
            for (size_t how = 0; how < h.ways; ++how) {
                SCOPED_TRACE(std::string(m.name) + ", " + h.name + ", " + damages()[how].name);
                DumpEditor d{m.dump};
                std::vector<int> places;
                for (const auto &[day, hour] : h.spoilt)
                    places.push_back(d.find(0, day, 12, 25, hour));
                for (const int at : places) {
                    ASSERT_GE(at, 0);
                    damages()[how].apply(d, at);
                }
                decode(d.bytes, QStringLiteral("spoilt.dmp"), ReportKind::Daily);
                std::map<QString, Figures> daily;
                for (const QString &day : days) {
                    ASSERT_EQ(statement(day, day), 0);
                    daily[day] = statementFigures(ReportKind::Daily);
                }
                decode(d.bytes, QStringLiteral("spoilt.dmp"), ReportKind::Hourly);
                QString dayBefore;
                for (const QString &day : days) {
                    SCOPED_TRACE(day.toStdString());
                    ASSERT_EQ(statement(day, day), 0);
                    const Figures f = statementFigures(ReportKind::Hourly);
                    for (size_t c = 0; c < (h.hoursAsDaily || !m.madeDayEnds ? 6U : 5U); ++c) {
                        EXPECT_EQ(f.table[c], daily[day].table[c]) << kTotalColumns[c];
                        EXPECT_EQ(f.readings[c], daily[day].table[c]) << kTotalColumns[c];
                    }
                    EXPECT_EQ(readingsOf(f.endReadings), readingsOf(daily[day].endReadings));
                    const QStringList rows = readingsRows();
                    if (!dayBefore.isEmpty()) {
                        EXPECT_EQ(readingsOf(rows.value(rows.size() - 2)), readingsOf(dayBefore));
                    }
                    dayBefore = f.endReadings;
                }
            }
        }
    }
}

} // namespace
} // namespace reports::testing
