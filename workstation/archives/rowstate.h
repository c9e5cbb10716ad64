#pragma once
// The state one record table is written with, in named parts: the readings of the
// current and last row per column, the day sums the total rows print, the walk's
// place and flags, the skipped run, the damage checks, the time balance, the 1 January
// correction and the table's facts. Both record branches and the row writers share
// it; it is reset for each table.
#include "workstation/archives/fastnumbers.h"
#include "workstation/archives/recordfields.h"
#include "workstation/archives/tablecolumns.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace protocol {
class SectionDamage;
}

namespace archives {

using protocol::SectionDamage;
class RestartCarries;

constexpr int RecordColumns = tablecolumn::ReadCount;   // the columns read from a record
constexpr int CounterCount = 5;                         // Tu, Te, Tdt, Tgd, Tgu
constexpr int TableColumns = tablecolumn::Count;        // the columns of a record table's row

// The day means of 1 January from an hourly table, for the daily table of the same
// heat system.
struct NewYearDayMeans {
    QDate date;
    float t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    int system = 0;
};

// The means of rows that worked (operating time above 0): the current row's, kept
// until its operating time is known, and the day's. A day in which a row worked takes
// its means from those rows alone; a row without operating time enters none.
struct WorkedMeans {
    std::array<double, tablecolumn::MeanCount> sums{};   // t1..P3
    std::array<double, 2> weighted{};    // |M| x t1, |M| x t2
    std::array<double, 2> masses{};      // the |M| of those products
    int rows = 0;

    void addMean(int col, double v) { sums[size_t(col - tablecolumn::FirstMean)] += v; }
    void addWeighted(int i, double mass, double t)
    {
        weighted[size_t(i)] += std::fabs(mass) * t;
        masses[size_t(i)] += std::fabs(mass);
    }
    void add(const WorkedMeans &row)
    {
        for (size_t i = 0; i < sums.size(); ++i)
            sums[i] += row.sums[i];
        for (size_t i = 0; i < 2; ++i) {
            weighted[i] += row.weighted[i];
            masses[i] += row.masses[i];
        }
        ++rows;
    }
    double mean(int col) const { return rows == 0 ? 0.0 : sums[size_t(col - tablecolumn::FirstMean)] / rows; }
};

// Per record column: the current row's value, the value of the last row that carried
// one, the current row's increment (integrators) and whether it carries one.
struct ColumnReadings {
    std::array<double, RecordColumns> current{};
    std::array<double, RecordColumns> previous{};
    std::array<double, RecordColumns> increment{};
    std::array<bool, RecordColumns> present{};
    // Whether the table has shown a reading of the column (integrators, and the
    // meter's own M1'-M2', M2'-M1' of hourly rows) since the last one went missing:
    // only then has a row an increment.
    std::array<bool, RecordColumns> known{};
    // The column's last row showed no growth for a damaged reading: its next increment
    // spans two rows. Differences are taken only between increments of as many rows.
    std::array<bool, RecordColumns> spansTwoRows{};
    std::array<uint8_t, RecordColumns> incrementRows{};
};

// The day's sums, reset by every total row.
struct DaySums {
    std::array<double, TableColumns> totals{};
    std::array<double, 2> weighted{};
    WorkedMeans rowMeans, workedMeans;
    int rowCount = 0;
    bool totalsWritten = false;
    bool tpMissing = false;              // a record of the day had no valid operating time
    // Hours of the day's hourly records whose operating time is unknown (a daily table of
    // hourly records): neither worked nor without power.
    double unknownHours = 0;
    // Amount rows: the day had a record row, and the counting slots (CountingColumns)
    // of which one of its records gave an amount; a slot none gave shows no amount.
    bool amountRecords = false;
    uint8_t amountSlots = 0;
    // Amount rows: a bit per mean column (from FirstMean) one of its records held a
    // value of; one none held shows none (a day made of its month's record).
    uint16_t meanColumns = 0;

    // The current row's means enter the day's worked ones when it worked.
    void closeRowMeans(bool worked)
    {
        if (worked)
            workedMeans.add(rowMeans);
        // Member by member: a whole-struct reset is a string store, slow to start for
        // its hundred bytes, once a row.
        rowMeans.sums.fill(0.0);
        rowMeans.weighted.fill(0.0);
        rowMeans.masses.fill(0.0);
        rowMeans.rows = 0;
    }
};

// Where the walk over the table's records stands.
struct RecordWalk {
    QDateTime recordTime;
    QDateTime previousRecordTime;
    QDate skipThroughDate;
    bool resyncPending = false;
    bool havePreviousRecord = false;
    bool yearChanged = false;
    bool rowBroken = false;
    bool leadingFill = false;
    QDate rowDate;                       // date of the last decoded row
};

// Records skipped since the last row that showed values and the readings before them,
// from which the next row counts.
struct SkippedRun {
    int count = 0;
    qint64 lastIndex = -1;
    std::array<double, RecordColumns> readingsBefore{};
    // The times, in order, of the section's records whose dates are off its chain: a
    // filler row at such a time stands for a damaged record, not for an interval
    // without one.
    std::vector<qint64> damagedTimes;
    bool damagedRecordIn(qint64 from, qint64 to) const
    {
        const auto at = std::lower_bound(damagedTimes.begin(), damagedTimes.end(), from);
        return at != damagedTimes.end() && *at < to;
    }
};

// The record after the current one in the walk (none for the newest): a reading
// above both the last good one and the next record's is the damaged record's,
// unless the section's damage was decided (`decided`, the current record's place in
// its section).
struct ReadingChecks {
    const RecordBuffer *nextRecord = nullptr;
    const SectionDamage *decided = nullptr;
    bool undamaged = false;              // `decided` found nothing damaged
    qint64 recordIndex = -1;
    const RestartCarries *carries = nullptr;   // restarts a finer section saw inside a row
    // The row's columns whose counts started again inside it from above 0, and each new
    // count's first reading: the table keeps them beside the row (TypedTable::setNewCount).
    std::array<std::pair<int, double>, 8> newCounts{};
    int newCountColumns = 0;
};

// Time balance: the five counters' last values, the last row's operating time; the
// time of the last row that counted operating time, and whether rows or records since
// then went without it: the next row that has it fits the whole span.
struct TimeBalance {
    std::array<float, CounterCount> counterPrevious{};
    float lastTp = 0.0f;
    QDateTime lastTpTime;
    bool tpGap = false;
};

// 1 January of a daily table: t1..t4 taken from elsewhere.
struct NewYearCorrection {
    bool set = false;
    std::array<float, 4> means{};
};

// The table being written.
struct TableFacts {
    int system = 0;
    int kind = 0;
    int8_t schemeCode = 0;
    int schemeFlowCount = 0;             // LastSchemeFlowCount while the header was made
    int flowChannelG1 = -1;
    int flowChannelG2 = -1;
    // A daily table whose rows sum hourly records (ВИС.Т): a day holds 24 hours, and
    // those none of its records tells are hours without power, as in its hourly table.
    bool dayOfHours = false;

    // The interval a row of this table covers, in hours.
    float intervalHours() const { return kind == 0 ? 1.0f : 24.0f; }
    // A record's own operating time as an hourly or daily row counts it: never more
    // than the record's interval (a spoiled value would outweigh the period; a day's
    // row of hours takes each hour's at most).
    float operatingTimeAmount(float tp) const
    {
        return kind <= 1 ? std::min(tp, dayOfHours ? 1.0f : intervalHours()) : tp;
    }
};

struct RowState {
    ColumnReadings readings;
    DaySums day;
    RecordWalk walk;
    SkippedRun skipped;
    ReadingChecks damage;
    TimeBalance balance;
    NewYearCorrection newYear;

    // The integrators (Q, M1, M2, M3, V1, V2, V3, Tp) of a table whose rows show each
    // record's amount: a filler row shows their readings.
    const PerCountingSlot<double> *amountReadings = nullptr;

    TableFacts table;

    void resetForTable(int s, int k)
    {
        *this = RowState();
        table.system = s;
        table.kind = k;
        const QDateTime start(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
        walk.recordTime = walk.previousRecordTime = start;
        walk.skipThroughDate = start.date();
    }
};

} // namespace archives
