// A simulated SA-94 meter's year, one record damaged in each way a meter's flash or a
// broken read damages it. Its records hold the meter's readings (an hourly one its own
// hour's operating time): a damaged date costs its row, a damaged reading its cell, and
// the next good row counts from the last good reading, so a period's totals stay the
// undamaged dump's, in the table and in the readings block alike, except for the growth
// of a damaged record at the period's end and an hour's own operating time that a damage
// takes with it; no row lies outside the period, and a damaged newest record refuses no
// period.
#include <cstddef>

#include "workstation/reports/tests/damage/documentagreement.h"
#include "workstation/reports/tests/damage/dumpstatements.h"

#include <cmath>
#include <set>
#include <tuple>

namespace reports::testing {
namespace {

const QString kSa94Name = QStringLiteral("24680135.dvz");

// The fields of the statement's totals columns (Q, M1, M2, V1, V2, Tp) in an SA-94 record.
constexpr int kFields[6] = {57, 36, 40, 48, 52, 65};
const std::set<int> kAll = {0, 1, 2, 3, 4, 5};

struct Damage {
    const char *name;
    std::function<void(DumpEditor &, int at, int older)> apply;   // at: the record; older: the one before it
    std::set<int> damaged;   // the totals whose reading of the record is damaged (kAll: its date)
};

void scale(DumpEditor &d, int at, float factor, float add = 0.0f)
{
    d.setFloat(at, d.floatAt(at) * factor + add);
}

const std::vector<Damage> &damages()
{
    static const std::vector<Damage> list = {
        {"hour byte 0", [](DumpEditor &d, int at, int) { d.setByte(at + 3, 0); }, kAll},
        {"day 32", [](DumpEditor &d, int at, int) { d.setByte(at, 32); }, kAll},
        {"month 13", [](DumpEditor &d, int at, int) { d.setByte(at + 1, 13); }, kAll},
        {"year 2001", [](DumpEditor &d, int at, int) { d.setByte(at + 2, 1); }, kAll},
        {"five years on", [](DumpEditor &d, int at, int) { d.setByte(at + 2, d.bytes[at + 2] + 5); }, kAll},
        {"the older record's date", [](DumpEditor &d, int at, int older) { d.bytes.replace(at, 6, d.bytes.mid(older, 6)); }, kAll},
        {"all zero", [](DumpEditor &d, int at, int) { d.bytes.replace(at, 512, QByteArray(512, '\0')); }, kAll},
        {"all 0xFF", [](DumpEditor &d, int at, int) { d.bytes.replace(at, 512, QByteArray(512, '\xff')); }, kAll},
        {"spiked Q", [](DumpEditor &d, int at, int) { scale(d, at + 57, 1000.0f, 1000.0f); }, {0}},
        {"spiked Q and M1", [](DumpEditor &d, int at, int) { scale(d, at + 57, 1.0f, 5000.0f), scale(d, at + 36, 1.0f, 100000.0f); }, {0, 1}},
        {"M2 stepped back", [](DumpEditor &d, int at, int) { scale(d, at + 40, 0.5f); }, {2}},
        {"NaN V1", [](DumpEditor &d, int at, int) { d.bytes.replace(at + 48, 4, QByteArray(4, '\xff')); }, {3}},
        {"7FFF mark V2", [](DumpEditor &d, int at, int) { d.bytes.replace(at + 52, 4, QByteArray("\x00\x00\x7F\xFF", 4)); }, {4}},
        {"spiked Tp", [](DumpEditor &d, int at, int) { scale(d, at + 65, 1.0f, 1000.0f); }, {5}},
    };
    return list;
}

class Sa94DamagedStatements : public DumpStatements {
protected:
    // The daily records of `first` to `last` of `d` spoilt by the damage named `spoil`.
    static void spoilDays(DumpEditor &d, const QDate &first, const QDate &last, const char *spoil)
    {
        for (QDate day = first; first.isValid() && day <= last; day = day.addDays(1)) {
            const int at = d.find(1, day.day(), day.month(), day.year() % 100);
            ASSERT_GE(at, 0);
            for (const Damage &damage : damages())
                if (damage.name == std::string(spoil))
                    damage.apply(d, at, at);
        }
    }
    // The record of `section` ending at 24:00 of `day` spoilt by the damage named `spoil`.
    static void spoilRecord(DumpEditor &d, int section, const QDate &day, const char *spoil)
    {
        const int at = d.find(section, day.day(), day.month(), day.year() % 100);
        ASSERT_GE(at, 0);
        for (const Damage &damage : damages())
            if (damage.name == std::string(spoil))
                damage.apply(d, at, at);
    }
    // The daily statement of `dump` from `from` to `to` as the operator picks them with
    // the calendar buttons: the report run's result.
    int statementPicked(const QByteArray &dump, const QDate &from, const QDate &to)
    {
        struct CalendarHost : NoReportWindow {
            QDate picked;
            std::optional<QDate> pickDate(BoxId, const QDate &, const QDate &, const QDate &) override { return picked; }
        };
        decode(dump, kSa94Name, ReportKind::Daily);
        showColumns({col::Date, col::Q, col::M1, col::M2, col::M1MinusM2, col::V1, col::V2, col::Tp, col::Faults});
        CalendarHost host;
        w.setHost(&host);
        host.picked = from;
        w.pickPeriodDate(BoxId::PeriodFrom);
        host.picked = to;
        w.pickPeriodDate(BoxId::PeriodTo);
        const int result = w.runReport();
        w.setHost(nullptr);
        return result;
    }

    Figures figures(const QByteArray &dump, ReportKind kind, const QString &from, const QString &to)
    {
        decode(dump, kSa94Name, kind);
        // A period runs from the first day the table has from its first day on, to the
        // last it has up to its last day.
        const auto held = [this](const QString &day, int step) {
            QDate date = QDate::fromString(day, QStringLiteral("dd.MM.yy")).addYears(100);
            QString text = day;
            for (int i = 0; i < 3 && !w.box(BoxId::PeriodFrom).items.contains(text); ++i) {
                date = date.addDays(step);
                text = date.toString(QStringLiteral("dd.MM.yy"));
            }
            return text;
        };
        const QString first = held(from, 1), last = held(to, -1);
        EXPECT_EQ(statement(first, last), 0) << first.toStdString() << " - " << last.toStdString();
        return statementFigures(kind);
    }
};

// The undamaged year: December 2021's table and readings block agree, and its operating
// time is the month's 744 hours.
TEST_F(Sa94DamagedStatements, TheUndamagedYearsTableAndReadingsAgree)
{
    const QByteArray healthy = sa94YearDump();
    ASSERT_FALSE(healthy.isEmpty());
    const Figures f = figures(healthy, ReportKind::Daily, QStringLiteral("01.12.21"), QStringLiteral("31.12.21"));
    ASSERT_EQ(f.rows.size(), 31);
    EXPECT_EQ(f.rows.first(), QStringLiteral("01.12.21 24:00"));
    EXPECT_EQ(f.rows.last(), QStringLiteral("31.12.21 24:00"));
    EXPECT_EQ(f.table[5], 744.0);
    for (size_t c = 0; c < 6; ++c)
        EXPECT_NEAR(f.readings[c], f.table[c], 0.01) << kTotalColumns[c];
}

// One damaged daily record, inside December 2021, on its first day and on its last;
// one damaged hour of 20.02.22; the monthly record of December 2021. The totals stay the
// undamaged dump's, less the growth of the damaged readings of the period's last record
// (the period ends at the last good ones; a damaged date of that day leaves its row to
// December's record, which ends with it) and the hours of a damaged first day (the
// period starts after it). Every row of the period once, none outside it; the time
// balance no longer.
TEST_F(Sa94DamagedStatements, ADamagedRecordCostsItsRowButNoTotal)
{
    const QByteArray healthy = sa94YearDump();
    ASSERT_FALSE(healthy.isEmpty());
    struct Place {
        int section;
        ReportKind kind;
        int day, month, year, hour;
        const char *from, *to;
        bool last;       // the period's last record
        bool first;      // the period's first record
        bool readings;   // the readings block compared (one per day in an hourly statement)
        // The operating time is the record's own hour's, no reading: a damaged date or
        // operating time costs that hour's.
        bool ownHours = false;
    } places[] = {
        {1, ReportKind::Daily, 10, 12, 21, 24, "01.12.21", "31.12.21", false, false, true},
        {1, ReportKind::Daily, 1, 12, 21, 24, "01.12.21", "31.12.21", false, true, true},
        {1, ReportKind::Daily, 31, 12, 21, 24, "01.12.21", "31.12.21", true, false, true},
        {0, ReportKind::Hourly, 20, 2, 22, 10, "20.02.22", "21.02.22", false, false, false, true},
        {2, ReportKind::Monthly, 31, 12, 21, 24, "31.10.21", "28.02.22", false, false, false},
    };
    for (const Place &p : places) {
        const QString from = QString::fromLatin1(p.from), to = QString::fromLatin1(p.to);
        SCOPED_TRACE(QStringLiteral("%1.%2.%3 %4:00").arg(p.day).arg(p.month).arg(p.year).arg(p.hour).toStdString());
        const Figures base = figures(healthy, p.kind, from, to);
        const DumpEditor clean{healthy};
        const int at = clean.find(p.section, p.day, p.month, p.year, p.hour);
        ASSERT_GE(at, 0);
        // The record before it in time (the simulated year is stored newest first).
        const int older = at + 512;
        for (const Damage &damage : damages()) {
            SCOPED_TRACE(damage.name);
            DumpEditor d{healthy};
            damage.apply(d, at, older);
            const Figures f = figures(d.bytes, p.kind, from, to);
            for (const QString &row : f.rows)
                EXPECT_TRUE(base.rows.contains(row)) << row.toStdString();
            QStringList once = f.rows;
            EXPECT_EQ(once.removeDuplicates(), 0);
            for (size_t c = 0; c < 6; ++c) {
                // A damaged date on the period's first day starts the period a day later,
                // whose first row counts only its own day's hours.
                const bool lost = (p.last && damage.damaged.count(int(c)) && damage.damaged != kAll)
                    || (p.first && damage.damaged == kAll && c == 5)
                    || (p.ownHours && c == 5 && damage.damaged.count(5));
                const double growth = !lost ? 0.0
                    : p.ownHours && c == 5
                        ? double(clean.floatAt(at + kFields[c]))
                        : double(clean.floatAt(at + kFields[c])) - double(clean.floatAt(older + kFields[c]));
                EXPECT_NEAR(f.table[c], base.table[c] - growth, 0.01) << kTotalColumns[c];
                if (p.readings) {
                    EXPECT_NEAR(f.readings[c], f.table[c], 0.01) << kTotalColumns[c];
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

// The meter restarted its readings on 10.12.21 (Q, M1, M2, V1, V2 and Tp start again
// near zero and grow as before): the restart's own day counts nothing, every other day
// its growth, and no total is negative.
TEST_F(Sa94DamagedStatements, ARestartCostsItsOwnDayOnly)
{
    const QByteArray healthy = sa94YearDump();
    ASSERT_FALSE(healthy.isEmpty());
    const Figures base = figures(healthy, ReportKind::Daily, QStringLiteral("01.12.21"), QStringLiteral("31.12.21"));
    DumpEditor d{healthy};
    const int at = d.find(1, 10, 12, 21);
    ASSERT_GE(at, 0);
    std::vector<double> ownDay;
    for (int field : kFields)
        ownDay.push_back(double(d.floatAt(at + field)) - double(d.floatAt(at + 512 + field)));
    // Newest first: the records from the 10th on lie at and before it.
    for (int c = 0; c < 6; ++c) {
        const float level = d.floatAt(at + kFields[c]);
        for (int r = d.offset(1); r <= at; r += 512)
            d.setFloat(r + kFields[c], d.floatAt(r + kFields[c]) - level + 0.5f);
    }
    const Figures f = figures(d.bytes, ReportKind::Daily, QStringLiteral("01.12.21"), QStringLiteral("31.12.21"));
    EXPECT_EQ(f.rows, base.rows);
    for (size_t c = 0; c < 6; ++c) {
        EXPECT_GE(f.table[c], 0.0) << kTotalColumns[c];
        EXPECT_NEAR(f.table[c], base.table[c] - ownDay[c], 0.05) << kTotalColumns[c];
    }
}

// The meter restarted its readings at 12.03.22 10:00 (Q, M1, M2, V1 and V2 of that hour
// and every later one start again near zero): the hourly statement of that day counts
// each hour's growth but the restart's own, in the table and in the readings block alike.
TEST_F(Sa94DamagedStatements, ARestartInsideAnHourlyDayCostsItsOwnHourOnly)
{
    const QByteArray healthy = sa94YearDump();
    ASSERT_FALSE(healthy.isEmpty());
    const Figures base = figures(healthy, ReportKind::Hourly, QStringLiteral("12.03.22"), QStringLiteral("12.03.22"));
    DumpEditor d{healthy};
    const int at = d.find(0, 12, 3, 22, 10);
    ASSERT_GE(at, 0);
    std::vector<double> ownHour;
    for (int c = 0; c < 5; ++c)
        ownHour.push_back(double(d.floatAt(at + kFields[c])) - double(d.floatAt(at + 512 + kFields[c])));
    // Newest first: the records from 10:00 on lie at and before it.
    for (int c = 0; c < 5; ++c) {
        const float level = d.floatAt(at + kFields[c]);
        for (int r = d.offset(0); r <= at; r += 512)
            d.setFloat(r + kFields[c], d.floatAt(r + kFields[c]) - level + 0.5f);
    }
    const Figures f = figures(d.bytes, ReportKind::Hourly, QStringLiteral("12.03.22"), QStringLiteral("12.03.22"));
    EXPECT_EQ(f.rows, base.rows);
    for (size_t c = 0; c < 5; ++c) {
        EXPECT_NEAR(f.table[c], base.table[c] - ownHour[c], 0.01) << kTotalColumns[c];
        EXPECT_NEAR(f.readings[c], f.table[c], 0.01) << kTotalColumns[c];
    }
}

// The newest record damaged: the statement up to the newest good day is made, with the
// undamaged dump's totals. (A newest record dated years ahead still follows the others:
// only the dump's reading time could tell, which the tables do not apply.)
TEST_F(Sa94DamagedStatements, ADamagedNewestRecordRefusesNoPeriod)
{
    const QByteArray healthy = sa94YearDump();
    ASSERT_FALSE(healthy.isEmpty());
    const Figures base = figures(healthy, ReportKind::Daily, QStringLiteral("01.03.22"), QStringLiteral("12.03.22"));
    const DumpEditor clean{healthy};
    const int at = clean.find(1, 13, 3, 22);
    ASSERT_EQ(at, clean.offset(1));
    for (const Damage &damage : damages()) {
        if (damage.damaged != kAll || damage.name == std::string("five years on"))
            continue;
        SCOPED_TRACE(damage.name);
        DumpEditor d{healthy};
        damage.apply(d, at, at + 512);
        decode(d.bytes, kSa94Name, ReportKind::Daily);
        EXPECT_EQ(w.box(BoxId::PeriodTo).items.value(w.box(BoxId::PeriodTo).items.size() - 1), QStringLiteral("12.03.22"));
        const Figures f = figures(d.bytes, ReportKind::Daily, QStringLiteral("01.03.22"), QStringLiteral("12.03.22"));
        EXPECT_EQ(f.rows, base.rows);
        for (size_t c = 0; c < 6; ++c)
            EXPECT_NEAR(f.table[c], base.table[c], 0.01) << kTotalColumns[c];
    }
}

// The undamaged year across its end: the operating time's cell is the running sum of the
// rows' hours, which the new year does not start again. The readings block shows at
// 1 January the sum of 31 December, and totals the period's 31 days of 24 hours.
TEST_F(Sa94DamagedStatements, TheOperatingTimesSumRunsOnIntoTheNewYear)
{
    const QByteArray healthy = sa94YearDump();
    ASSERT_FALSE(healthy.isEmpty());
    const Figures f = figures(healthy, ReportKind::Daily, QStringLiteral("20.12.21"), QStringLiteral("19.01.22"));
    EXPECT_EQ(f.table[5], 744.0);
    EXPECT_EQ(f.readings[5], 744.0);
    const QStringList rows = readingsRows();
    QString newYear, oldYear;
    for (const QString &row : rows) {
        const QStringList cells = row.split(QStringLiteral(" | "));
        if (cells.value(0) == QStringLiteral("01.01.22"))
            newYear = cells.value(7);
        if (cells.value(0) == QStringLiteral("31.12.21"))
            oldYear = cells.value(7);
    }
    EXPECT_FALSE(oldYear.isEmpty());
    EXPECT_EQ(newYear, oldYear);
}

// A daily record with a damaged date just before December 2021: the month's first row
// counts the growth of two days, the damaged day's and its own, but of the hours only
// its own day's; where November's monthly record tells the readings at 01.12 0:00, of
// the growth too only its own day's (it billed 30.11's heat in December). Table and
// readings block: Q the undamaged month's, or with November's record (and 30.11's last
// hour, where the hours reach back so far) damaged too, and the damaged day's; Tp the
// month's 744 hours; the time balance no longer than the undamaged month's.
TEST_F(Sa94DamagedStatements, ADamagedDayBeforeThePeriodCountsOnlyThePeriodsHours)
{
    const QByteArray healthy = sa94YearDump();
    ASSERT_FALSE(healthy.isEmpty());
    const Figures base = figures(healthy, ReportKind::Daily, QStringLiteral("01.12.21"), QStringLiteral("31.12.21"));
    const DumpEditor clean{healthy};
    const int at = clean.find(1, 30, 11, 21), november = clean.find(2, 30, 11, 21), hour = clean.find(0, 30, 11, 21);
    ASSERT_GE(at, 0);
    ASSERT_GE(november, 0);
    // Stored newest first: the record before it in time follows it.
    const double dayQ = double(clean.floatAt(at + kFields[0])) - double(clean.floatAt(at + 512 + kFields[0]));
    for (const bool novemberToo : {false, true}) {
        for (const Damage &damage : damages()) {
            if (damage.damaged != kAll)
                continue;
            SCOPED_TRACE(std::string(damage.name) + (novemberToo ? ", November too" : ""));
            DumpEditor d{healthy};
            damage.apply(d, at, at + 512);
            if (novemberToo) {
                damage.apply(d, november, november + 512);
                if (hour >= 0)
                    damage.apply(d, hour, hour + 512);
            }
            const Figures f =
                figures(d.bytes, ReportKind::Daily, QStringLiteral("01.12.21"), QStringLiteral("31.12.21"));
            EXPECT_EQ(f.rows, base.rows);
            EXPECT_NEAR(f.table[0], base.table[0] + (novemberToo ? dayQ : 0.0), 0.001);
            EXPECT_NEAR(f.readings[0], f.table[0], 0.001);
            EXPECT_EQ(f.table[5], 744.0);
            EXPECT_EQ(f.readings[5], 744.0);
            EXPECT_LE(f.hours, base.hours);
        }
    }
}

// The two oldest monthly records (28.02.21 and 31.03.21) damaged: the table's first row
// is April 2021, which counts its operating time reading from zero, 1143 h, more than
// April's 720. With no row before it, the statement counts only the hours the period
// holds up to it; the months after it count their growth. April to June: 720 h, then
// June's reading less April's; Q from zero, as the table counts a section's first good
// reading. The time balance stays within the period's 91 days.
TEST_F(Sa94DamagedStatements, TheTablesFirstMonthAfterDamagedOldestRecordsCountsOnlyItsHours)
{
    const QByteArray healthy = sa94YearDump();
    ASSERT_FALSE(healthy.isEmpty());
    const DumpEditor clean{healthy};
    const int oldest = clean.find(2, 28, 2, 21), second = clean.find(2, 31, 3, 21);
    const int april = clean.find(2, 30, 4, 21), june = clean.find(2, 30, 6, 21);
    ASSERT_TRUE(oldest >= 0 && second >= 0 && april >= 0 && june >= 0);
    const double aprilTp = clean.floatAt(april + kFields[5]);
    ASSERT_GT(aprilTp, 720.0);
    const double expectedTp = 720.0 + double(clean.floatAt(june + kFields[5])) - aprilTp;
    const double expectedQ = clean.floatAt(june + kFields[0]);
    const auto damage = [](const char *name) {
        for (const Damage &d : damages())
            if (d.name == std::string(name))
                return d.apply;
        ADD_FAILURE() << name;
        return std::function<void(DumpEditor &, int, int)>([](DumpEditor &, int, int) {});
    };
    const std::pair<const char *, const char *> cases[] = {
        {"five years on", "all 0xFF"}, {"all zero", "five years on"}, {"all 0xFF", "hour byte 0"},
        {"day 32", "month 13"},
    };
    for (const auto &[onOldest, onSecond] : cases) {
        SCOPED_TRACE(std::string(onOldest) + ", " + onSecond);
        DumpEditor d{healthy};
        damage(onOldest)(d, oldest, oldest);
        damage(onSecond)(d, second, oldest);
        const Figures f = figures(d.bytes, ReportKind::Monthly, QStringLiteral("30.04.21"), QStringLiteral("30.06.21"));
        EXPECT_EQ(f.rows, (QStringList{QStringLiteral("30.04.21 24:00"), QStringLiteral("31.05.21 24:00"),
                                       QStringLiteral("30.06.21 24:00")}));
        EXPECT_NEAR(f.table[5], expectedTp, 0.01);
        EXPECT_NEAR(f.table[0], expectedQ, 0.001);
        EXPECT_LE(f.hours, 91 * 24.0);
    }
}


// The operator asks for 01.03.22 to 13.03.22 with the calendar buttons, in a year whose
// daily records before that are spoilt: the statement prints only rows of those days,
// none of February, starts no earlier than the day asked, and bills no more hours than
// the days from there hold, however the dates before the period lie.
TEST_F(Sa94DamagedStatements, AStatementPrintsOnlyItsPeriodsRowsWhateverTheDatesBeforeIt)
{
    const struct {
        const char *name;
        QDate firstSpoilt, lastSpoilt;
    } cases[] = {
        {"1 March", QDate(2022, 3, 1), QDate(2022, 3, 1)},
        {"the week before 1 March", QDate(2022, 2, 22), QDate(2022, 2, 28)},
        {"the week before 1 March and 1 March", QDate(2022, 2, 22), QDate(2022, 3, 1)},
    };
    const QByteArray healthy = sa94YearDump();
    ASSERT_FALSE(healthy.isEmpty());
    const QDate from(2022, 3, 1), to(2022, 3, 13);
    for (const auto &c : cases) {
        for (const char *spoil : {"day 32", "all 0xFF"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + spoil);
            DumpEditor d{healthy};
            spoilDays(d, c.firstSpoilt, c.lastSpoilt, spoil);
            ASSERT_EQ(statementPicked(d.bytes, from, to), 0);
            const Figures f = statementFigures(ReportKind::Daily);
            ASSERT_FALSE(f.rows.isEmpty());
            for (const QString &row : f.rows) {
                const QDate day = QDate::fromString(row.left(8), QStringLiteral("dd.MM.yy")).addYears(100);
                EXPECT_TRUE(day >= from && day <= to) << row.toStdString();
            }
            // The period the statement names.
            const QDate first = QDate::fromString(w.periodStartText(), QStringLiteral("dd.MM.yy")).addYears(100);
            EXPECT_GE(first, from) << title().toStdString();
            const double hours = 24.0 * double(first.daysTo(to) + 1);
            EXPECT_LE(f.table[5], hours);
            EXPECT_LE(f.hours, hours);
        }
    }
}

// A daily period's first row that counts from readings taken before its first row's
// day (the days between spoilt) starts the period on the day asked, never before it, and
// bills the asked days only, in every document: a spoilt day whose hourly 24:00 record or
// monthly record tells the readings at its end has its row made of that record, so the
// first row counts from them (with 28.02 spoilt it billed 28.02's heat in March, Q
// 14,89014 for 01.03's 7,52173; with 01.03 spoilt, 13,09204 over 48 h); where neither
// does, its readings block labels the start readings with the instant they were taken
// at. Asked for 01.03.22 to 13.03.22: with 28.02 spoilt it labelled 27.02's reading
// "01.03.22 0:00"; with 01.03 spoilt it said "с 02.03.22" over a first row holding
// 01.03's heat and labelled 28.02's reading "02.03.22 0:00".
TEST_F(Sa94DamagedStatements, ADailyPeriodsStartReadingsAreLabelledWithTheInstantTheyWereTakenAt)
{
    const struct {
        const char *name;
        QDate firstSpoilt, lastSpoilt;   // none: invalid
        bool hourSpoilt, monthSpoilt;    // 28.02's 24:00 hour, February's monthly record
        const char *start;               // the readings block's start: date, time and Q
        double startQ;                   // that Q
        // The operating hours: the undamaged 299 where the first row's count holds only
        // days asked; else at most the days': its first row's growth over spoilt days
        // is operating time first (01.03 to 02.03 counting 48 h for its 42).
        double tp;
        const char *firstQ, *firstM1MinusM2;   // the first row's, as printed
    } cases[] = {
        {"undamaged", QDate(), QDate(), false, false, "01.03.22 | 0:00 | 2417,109", 2417.109, 299, "7,52173", "2,5195"},
        {"28 February", QDate(2022, 2, 28), QDate(2022, 2, 28), false, false, "01.03.22 | 0:00 | 2417,109", 2417.109,
         299, "7,52173", "2,5195"},
        {"28 February and its last hour", QDate(2022, 2, 28), QDate(2022, 2, 28), true, false,
         "01.03.22 | 0:00 | 2417,109", 2417.109, 299, "7,52173", "2,5195"},
        {"28 February, its last hour and February", QDate(2022, 2, 28), QDate(2022, 2, 28), true, true,
         "28.02.22 | 0:00 | 2409,740", 2409.740, 299, "14,89014", "5,0429"},
        {"1 March", QDate(2022, 3, 1), QDate(2022, 3, 1), false, false, "01.03.22 | 0:00 | 2417,109", 2417.109, 299,
         "7,52173", "2,5195"},
        {"the week before 1 March", QDate(2022, 2, 22), QDate(2022, 2, 28), false, false, "01.03.22 | 0:00 | 2417,109",
         2417.109, 299, "7,52173", "2,5195"},
        {"the week before 1 March, its last hour and February", QDate(2022, 2, 22), QDate(2022, 2, 28), true, true,
         "28.02.22 | 0:00 | 2409,740", 2409.740, 299, "14,89014", "5,0429"},
        {"the week before and 1 March", QDate(2022, 2, 22), QDate(2022, 3, 1), false, false, "01.03.22 | 0:00 | 2417,109",
         2417.109, 299, "7,52173", "2,5195"},
    };
    const QByteArray healthy = sa94YearDump();
    ASSERT_FALSE(healthy.isEmpty());
    const auto prefix = [](const QString &row) {
        return row.split(QStringLiteral(" | ")).mid(0, 3).join(QStringLiteral(" | ")).toStdString();
    };
    const Figures base = figures(healthy, ReportKind::Daily, QStringLiteral("01.03.22"), QStringLiteral("13.03.22"));
    ASSERT_EQ(base.hours, 312.0);
    const StatementLabel *maximum = labelStarting(QStringLiteral("Максимальный часовой расход"));
    ASSERT_NE(maximum, nullptr);
    const QString baseMaximum = maximum->Caption;
    for (const auto &c : cases) {
        for (const char *spoil : {"day 32", "all 0xFF"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + spoil);
            DumpEditor d{healthy};
            spoilDays(d, c.firstSpoilt, c.lastSpoilt, spoil);
            if (c.hourSpoilt)
                spoilRecord(d, 0, QDate(2022, 2, 28), spoil);
            if (c.monthSpoilt)
                spoilRecord(d, 2, QDate(2022, 2, 28), spoil);
            ASSERT_EQ(statementPicked(d.bytes, QDate(2022, 3, 1), QDate(2022, 3, 13)), 0);
            EXPECT_TRUE(title().contains(QStringLiteral("за период с 01.03.22 по 13.03.22"))) << title().toStdString();
            const Figures f = statementFigures(ReportKind::Daily);
            const QStringList rows = readingsRows();
            EXPECT_EQ(prefix(rows.value(rows.size() - 2)), c.start) << rows.join('\n').toStdString();
            // The heat since the start readings; the hours the asked days'.
            EXPECT_NEAR(f.table[0], base.table[0] + 2417.109 - c.startQ, 0.002);
            EXPECT_NEAR(f.readings[0], f.table[0], 0.002);
            for (size_t i = 1; i < 6; ++i)
                EXPECT_EQ(f.readings[i], f.table[i]) << i;
            EXPECT_EQ(f.table[5], c.tp);
            // The balance: the asked days' hours.
            EXPECT_EQ(f.hours, 312.0);
            // The first row as every document prints it: its day's heat as the hours
            // total it, and its M1'-M2' of the masses it prints.
            const StatementRowMap &firstRow = service.form.records.StatementRows.value(0);
            EXPECT_EQ(firstRow.value(col::Q).toStdString(), c.firstQ);
            EXPECT_EQ(firstRow.value(col::M1MinusM2).toStdString(), c.firstM1MinusM2);
            // A first row counting 01.03 alone gives that day's flow (it gave two days').
            if (std::string(c.firstQ) == "7,52173") {
                const StatementLabel *flow = labelStarting(QStringLiteral("Максимальный часовой расход"));
                ASSERT_NE(flow, nullptr);
                EXPECT_EQ(flow->Caption.toStdString(), baseMaximum.toStdString());
            }
            const DocumentChecks checks = ExpectDocumentsAgree(w, service, ReportKind::Daily);
            EXPECT_GT(checks.protocol, 0);
            EXPECT_GT(checks.workbook, 0);
        }
    }
}

// The day asked for the period's start follows every way the from box is chosen. With
// 27.02.22 spoilt (and its last hour, which would make its row) the calendar's 27.02
// shows the item 28.02.22 and starts the period on
// the day asked; the same item chosen later from the list, or the from box refilled by
// another kind's table, starts it on the item's day, as the list alone does (the day
// asked stayed: "с 27.02.22" over a box showing 28.02.22); the same table read again
// (the workbook reads it so) keeps the day asked.
TEST_F(Sa94DamagedStatements, TheDayAskedFollowsEveryWayThePeriodIsChosen)
{
    const QString item = QStringLiteral("28.02.22"), to = QStringLiteral("13.03.22");
    const auto choose = [this](BoxId id, const QString &text) {
        w.selectBoxItem(id, int(w.box(id).items.indexOf(text)));
    };
    const struct {
        const char *name;
        std::function<void()> then;   // after the calendar's 27.02.22 to 13.03.22
        bool asked;                   // the period starts on the day asked
    } cases[] = {
        {"nothing more", [] {}, true},
        {"the same item from the list", [&] { choose(BoxId::PeriodFrom, item); }, false},
        {"another item, then the same",
         [&] {
             choose(BoxId::PeriodFrom, QStringLiteral("03.03.22"));
             choose(BoxId::PeriodFrom, item);
         },
         false},
        {"the monthly table and back",
         [&] {
             for (ReportKind k : {ReportKind::Monthly, ReportKind::Daily}) {
                 w.setKind(k);
                 w.loadReportKind();
             }
             // The kind's table comes with its configured columns.
             showColumns({col::Date, col::Q, col::M1, col::M2, col::M1MinusM2, col::V1, col::V2, col::Tp, col::Faults});
             choose(BoxId::PeriodTo, to);
         },
         false},
        {"the same table read again", [&] { w.readTable(w.tableIndex()); }, true},
    };
    const QByteArray healthy = sa94YearDump();
    ASSERT_FALSE(healthy.isEmpty());
    DumpEditor d{healthy};
    spoilDays(d, QDate(2022, 2, 27), QDate(2022, 2, 27), "day 32");
    spoilRecord(d, 0, QDate(2022, 2, 27), "day 32");
    // What the statement tells: its title, table totals, readings block and balance.
    const auto made = [this] {
        const Figures f = statementFigures(ReportKind::Daily);
        return std::make_tuple(title().toStdString(), tableTotals(), readingsRows().join('\n').toStdString(), f.hours);
    };
    // What each way alone makes: the calendar's day asked, the list's item.
    ASSERT_EQ(statementPicked(d.bytes, QDate(2022, 2, 27), QDate(2022, 3, 13)), 0);
    const auto asked = made();
    decode(d.bytes, kSa94Name, ReportKind::Daily);
    ASSERT_EQ(statement(item, to), 0);
    const auto listed = made();
    EXPECT_NE(std::get<0>(asked).find("с 27.02.22 по 13.03.22"), std::string::npos) << std::get<0>(asked);
    EXPECT_NE(std::get<0>(listed).find("с 28.02.22 по 13.03.22"), std::string::npos) << std::get<0>(listed);
    EXPECT_EQ(std::get<3>(asked), 15 * 24.0);
    EXPECT_EQ(std::get<3>(listed), 14 * 24.0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(statementPicked(d.bytes, QDate(2022, 2, 27), QDate(2022, 3, 13)), 0);
        c.then();
        ASSERT_EQ(w.box(BoxId::PeriodFrom).text(), item);
        ASSERT_EQ(w.box(BoxId::PeriodTo).text(), to);
        ASSERT_EQ(w.runReport(), 0);
        EXPECT_EQ(made(), c.asked ? asked : listed);
    }
}

// A day's row after days whose dates were spoilt counts their growth and hours, and
// stands for their hours in the time balance: what its record cannot tell of them is
// "Ф". 01.03.22 to 13.03.22 works 299 of its 312 hours; with 05.03 to 07.03, or 01.03
// and 05.03, spoilt the balance still totals 312 (it lost the spoilt days' faults: 305,
// 306).
TEST_F(Sa94DamagedStatements, ASpoiltDaysHoursStayInTheTimeBalance)
{
    const struct {
        const char *name;
        std::vector<std::pair<int, int>> spoilt;   // runs of days of March 2022
    } cases[] = {
        {"5 March", {{5, 5}}},
        {"5 to 7 March", {{5, 7}}},
        {"1 and 5 March", {{1, 1}, {5, 5}}},
    };
    const QByteArray healthy = sa94YearDump();
    ASSERT_FALSE(healthy.isEmpty());
    for (const auto &c : cases) {
        for (const char *spoil : {"day 32", "all 0xFF"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + spoil);
            DumpEditor d{healthy};
            for (const auto &[first, last] : c.spoilt)
                spoilDays(d, QDate(2022, 3, first), QDate(2022, 3, last), spoil);
            ASSERT_EQ(statementPicked(d.bytes, QDate(2022, 3, 1), QDate(2022, 3, 13)), 0);
            const Figures f = statementFigures(ReportKind::Daily);
            EXPECT_EQ(f.table[5], 299.0);
            EXPECT_EQ(f.readings[5], 299.0);
            EXPECT_EQ(f.hours, 312.0);
        }
    }
}

// The meter's count of `field` at the end of the hourly record `at` (of `day`): the
// record's own reading, or for the operating time, which an hourly record holds as its
// own hour's, the day before's daily reading and the day's hours up to it; NaN where the
// dump holds none of those.
double countAt(const DumpEditor &d, int field, int at, const QDate &day, int hour)
{
    if (field != kFields[5])
        return d.floatAt(at + field);
    const QDate before = day.addDays(-1);
    const int daily = d.find(1, before.day(), before.month(), before.year() % 100);
    if (daily < 0)
        return std::nan("");
    double count = d.floatAt(daily + field);
    for (int h = 1; h <= hour; ++h) {
        const int r = d.find(0, day.day(), day.month(), day.year() % 100, h);
        if (r < 0)
            return std::nan("");
        count += d.floatAt(r + field);
    }
    return count;
}

// The counts of `fields` started again at `day` `hour`:00 from `start`, in every
// section: each record from that hour on reads the new count (the hourly records' own
// hours of operating time stay as they were).
QByteArray restartedAt(const QByteArray &healthy, const std::vector<int> &fields, const QDate &day, int hour, float start)
{
    DumpEditor d{healthy};
    const int at = d.find(0, day.day(), day.month(), day.year() % 100, hour);
    if (at < 0)
        return {};
    const auto stamp = [&d](int r) {
        const auto *p = reinterpret_cast<const uint8_t *>(d.bytes.constData() + r);
        return ((p[2] * 100 + p[1]) * 100 + p[0]) * 100 + p[3];
    };
    const int restart = stamp(at);
    std::vector<double> level;
    for (int field : fields)
        level.push_back(countAt(d, field, at, day, hour));
    for (double l : level)
        if (std::isnan(l))
            return {};
    for (int section = 0; section < 4; ++section)
        for (int i = 0; i < d.count(section); ++i)
            if (const int r = d.recordAt(section, i); stamp(r) >= restart)
                for (size_t k = 0; k < fields.size(); ++k)
                    if (section > 0 || fields[k] != kFields[5])
                        d.setFloat(r + fields[k], float(double(d.floatAt(r + fields[k])) - level[k] + start));
    return d.bytes;
}

// Q and M1 started again inside a day whose hours the dump holds, in every section,
// from 0 and from above 0: the day's row counts what its hours print (the old count's
// growth up to the restart and the new count's after it), the daily readings block
// shows the old count's end and the new one's start inside that day, end less start
// over both counts totalling the table (to the eight digits the block prints), and the
// month's row counts what its days print. Before, the row of 12.03.22 showed
// " ----/4,07788" and counted nothing, while its hours totalled Q 6,91528.
TEST_F(Sa94DamagedStatements, ARestartInsideADayCountsWhatItsHoursCountInTheDayAndTheMonth)
{
    const QByteArray healthy = sa94YearDump();
    ASSERT_FALSE(healthy.isEmpty());
    const struct {
        const char *name;
        const char *day, *monthEnd;   // the monthly row of the restart's month, where the section holds one
        int hour;
        float start;
    } cases[] = {
        {"to 0 on the newest day", "12.03.22", nullptr, 10, 0.0f},
        {"to just above 0 on the newest day", "12.03.22", nullptr, 10, 0.5f},
        {"to 0 in February", "20.02.22", "28.02.22", 10, 0.0f},
        {"to just above 0 on February's first hour", "20.02.22", "28.02.22", 1, 0.5f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString day = QString::fromLatin1(c.day);
        const QDate date = QDate::fromString(day, QStringLiteral("dd.MM.yy")).addYears(100);
        const QByteArray dump = restartedAt(healthy, {kFields[0], kFields[1]}, date, c.hour, c.start);
        ASSERT_FALSE(dump.isEmpty());
        decode(dump, kSa94Name, ReportKind::Hourly);
        ASSERT_EQ(statement(day, day), 0);
        const QStringList hours = rowAmounts(w.grid(GridId::Report), day, QStringLiteral("Итого"));
        ASSERT_EQ(hours.size(), 6);

        decode(dump, kSa94Name, ReportKind::Daily);
        const QString monthStart = date.addDays(1 - date.day()).toString(QStringLiteral("dd.MM.yy"));
        ASSERT_EQ(statement(monthStart, c.monthEnd ? QString::fromLatin1(c.monthEnd) : day), 0);
        const QStringList dayRow = rowAmounts(w.grid(GridId::Report), day);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(dayRow.value(i), hours[i]) << kTotalColumns[i];
        const QStringList days = QString::fromStdString(tableTotals()).split(QLatin1Char(' '));
        const QStringList block = readingsRows();
        ASSERT_EQ(block.size(), 5) << block.join(QLatin1Char('\n')).toStdString();
        // The old count ends and the new one starts inside the restart's day.
        for (int row = 1; row < 3; ++row)
            EXPECT_TRUE(block[row].startsWith(day + QStringLiteral(" |"))) << block[row].toStdString();
        for (int i = 0; i < 2; ++i) {
            double growth = 0, total = 0;
            for (int row = 0; row + 1 < block.size(); ++row) {
                double v = std::nan("");
                numfmt::parseFloat(block[row].split(QStringLiteral(" | ")).value(i + 2), v);
                growth += row % 2 == 0 ? v : -v;
            }
            ASSERT_TRUE(numfmt::parseFloat(days.value(i), total));
            EXPECT_NEAR(growth, total, 0.02) << kTotalColumns[i];
        }
        ExpectDocumentsAgree(w, service, ReportKind::Daily);
        if (!c.monthEnd)
            continue;
        decode(dump, kSa94Name, ReportKind::Monthly);
        ASSERT_EQ(statement(QStringLiteral("31.01.22"), QString::fromLatin1(c.monthEnd)), 0);
        const QStringList month = rowAmounts(w.grid(GridId::Report), QString::fromLatin1(c.monthEnd));
        ASSERT_EQ(month.size(), 6);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(month[i], days[i]) << kTotalColumns[i];
    }
}

// The meter's operating time count started again inside a day whose hours the dump
// holds, in every section, from 0 and from above 0: an hourly record holds its own
// hour's operating time, so the hours tell the day's, whatever the count. The day's
// row counts what its hours print, never more than 24 h; the hourly statement prints
// what the undamaged dump's does (its "Тотч." the day's 24 h); the daily and monthly
// readings blocks total their tables, the month's row what its days print, and the
// documents agree. Before, 12.03.22's row showed " ----" and counted no hour of the 24
// its hours printed (its statement "Тотч. = 0,00"), and February's " ----" (its days
// 648,00). On the newest daily record no later day tells the restart: its hours do.
TEST_F(Sa94DamagedStatements, AnOperatingTimeRestartInsideADayCountsTheHoursItsHoursPrint)
{
    const QByteArray healthy = sa94YearDump();
    ASSERT_FALSE(healthy.isEmpty());
    const struct {
        const char *name;
        const char *day, *monthEnd;   // the monthly row of the restart's month, where the section holds one
        int hour;
        float start;
    } cases[] = {
        {"to 0 on the newest day", "12.03.22", nullptr, 10, 0.0f},
        {"to just above 0 on the newest day", "12.03.22", nullptr, 10, 0.5f},
        {"to 0 in February", "20.02.22", "28.02.22", 10, 0.0f},
        {"to just above 0 on February's first hour", "20.02.22", "28.02.22", 1, 0.5f},
        {"to 0 on the newest daily record", "13.03.22", nullptr, 10, 0.0f},
    };
    const auto blockGrowth = [](const QStringList &block, int cell) {
        double growth = 0;
        for (int row = 0; row + 1 < block.size(); ++row) {
            double v = std::nan("");
            numfmt::parseFloat(block[row].split(QStringLiteral(" | ")).value(cell), v);
            growth += row % 2 == 0 ? v : -v;
        }
        return growth;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString day = QString::fromLatin1(c.day);
        const QDate date = QDate::fromString(day, QStringLiteral("dd.MM.yy")).addYears(100);
        const QByteArray dump = restartedAt(healthy, {kFields[5]}, date, c.hour, c.start);
        ASSERT_FALSE(dump.isEmpty());

        // The hourly statement: the undamaged dump's.
        decode(healthy, kSa94Name, ReportKind::Hourly);
        ASSERT_EQ(statement(day, day), 0);
        const QStringList healthyHours = rowAmounts(w.grid(GridId::Report), day, QStringLiteral("Итого"));
        const QStringList healthyBlock = readingsRows();
        decode(dump, kSa94Name, ReportKind::Hourly);
        ASSERT_EQ(statement(day, day), 0);
        const QStringList hours = rowAmounts(w.grid(GridId::Report), day, QStringLiteral("Итого"));
        ASSERT_EQ(hours.size(), 6);
        EXPECT_EQ(hours.join(' ').toStdString(), healthyHours.join(' ').toStdString());
        EXPECT_EQ(readingsRows().join('\n').toStdString(), healthyBlock.join('\n').toStdString());
        EXPECT_EQ(balanceHours(), 24.0);
        double dayHours = 0;
        ASSERT_TRUE(numfmt::parseFloat(hours[5], dayHours));
        EXPECT_LE(dayHours, 24.0);
        EXPECT_NEAR(blockGrowth(readingsRows(), 7), dayHours, 0.001);
        ExpectDocumentsAgree(w, service, ReportKind::Hourly);

        // The day's own daily statement, and its month's up to it.
        decode(dump, kSa94Name, ReportKind::Daily);
        ASSERT_EQ(statement(day, day), 0);
        EXPECT_EQ(rowAmounts(w.grid(GridId::Report), day).value(5).toStdString(), hours[5].toStdString());
        EXPECT_EQ(balanceHours(), 24.0);
        const QString monthStart = date.addDays(1 - date.day()).toString(QStringLiteral("dd.MM.yy"));
        ASSERT_EQ(statement(monthStart, c.monthEnd ? QString::fromLatin1(c.monthEnd) : day), 0);
        EXPECT_EQ(rowAmounts(w.grid(GridId::Report), day).value(5).toStdString(), hours[5].toStdString());
        const QStringList days = QString::fromStdString(tableTotals()).split(QLatin1Char(' '));
        double total = 0;
        ASSERT_TRUE(numfmt::parseFloat(days.value(5), total));
        const QStringList block = readingsRows();
        EXPECT_NEAR(blockGrowth(block, 7), total, 0.001) << block.join(QLatin1Char('\n')).toStdString();
        EXPECT_LE(total, balanceHours());
        ExpectDocumentsAgree(w, service, ReportKind::Daily);
        if (!c.monthEnd)
            continue;
        decode(dump, kSa94Name, ReportKind::Monthly);
        ASSERT_EQ(statement(QStringLiteral("31.01.22"), QString::fromLatin1(c.monthEnd)), 0);
        const QStringList month = rowAmounts(w.grid(GridId::Report), QString::fromLatin1(c.monthEnd));
        ASSERT_EQ(month.size(), 6);
        EXPECT_EQ(month[5].toStdString(), days[5].toStdString());
        ExpectDocumentsAgree(w, service, ReportKind::Monthly);
    }
}

} // namespace
} // namespace reports::testing
