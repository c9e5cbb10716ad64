#pragma once
// The state one record table is written with: the values and increments of the
// current and last row, the day sums the total rows print, and the walk's flags.
// Both record branches and the row writers share it; it is reset for each table.
#include "workstation/archives/fastnumbers.h"
#include "workstation/archives/recordfields.h"
#include "workstation/archives/tablecolumns.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace protocol {
class SectionDamage;
}

namespace archives {

using protocol::SectionDamage;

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

struct RowState {
    // Per column: value of the current row, of the last row that carried one, and
    // the current row's increment (integrators); whether the current row carries it.
    std::array<double, RecordColumns> RecordValues{};
    std::array<double, RecordColumns> PreviousValues{};
    std::array<double, RecordColumns> IntervalIncrements{};
    std::array<bool, RecordColumns> ValuePresent{};
    // Whether the table has shown a reading of the column (integrators, and the
    // meter's own M1'-M2', M2'-M1' of hourly rows) since the last one went missing:
    // only then has a row an increment.
    std::array<bool, RecordColumns> ReadingKnown{};
    // The column's last row showed no growth for a damaged reading: its next increment
    // spans two rows. Differences are taken only between increments of as many rows.
    std::array<bool, RecordColumns> SpansTwoRows{};
    std::array<uint8_t, RecordColumns> IncrementRows{};
    // Day sums, reset by every total row.
    std::array<double, TableColumns> ColumnTotals{};
    std::array<double, 2> WeightedSums{};
    WorkedMeans RowMeans, WorkedDayMeans;
    // The current row's means enter the day's worked ones when it worked.
    void closeRowMeans(bool worked)
    {
        if (worked)
            WorkedDayMeans.add(RowMeans);
        RowMeans = WorkedMeans{};
    }
    int DayRowCount = 0;
    bool DayTotalsWritten = false;
    bool DayTpMissing = false;           // a record of the day had no valid operating time

    // The walk.
    QDateTime RecordTime;
    QDateTime PreviousRecordTime;
    QDate SkipThroughDate;
    bool ResyncPending = false;
    bool HavePreviousRecord = false;
    bool YearChanged = false;
    bool RowBroken = false;
    bool LeadingFill = false;
    QDate rowDate;                       // date of the last decoded row

    // Records skipped since the last row that showed values, the row shown empty after
    // them, and the readings before them, from which the next row counts.
    int skippedCount = 0;
    bool afterSkip = false;
    qint64 lastSkippedIndex = -1;
    std::array<double, RecordColumns> skipSnapshot{};

    // The record after the current one in the walk (none for the newest): a reading
    // above both the last good one and the next record's is the damaged record's,
    // unless the section's damage was decided (readingDamage, the current record's
    // place in its section).
    const RecordBuffer *nextRecord = nullptr;
    const SectionDamage *readingDamage = nullptr;
    bool readingDamageFree = false;   // readingDamage found nothing damaged
    qint64 recordIndex = -1;
    // Time of the last row that counted operating time, and whether rows or records
    // since then went without it: the next row that has it fits the whole span.
    QDateTime lastTpTime;
    bool tpGap = false;

    // 1 January of a daily table: t1..t4 taken from elsewhere.
    bool correctionSet = false;
    std::array<float, 4> correction{};

    // Time balance: the five counters' last values, the last row's operating time.
    std::array<float, CounterCount> counterPrevious{};
    float lastTp = 0.0f;

    // The numbers the last record row showed, two per table column (a value and the
    // reading after it), each always written in its column's one form.
    std::array<RepeatedNumber, 2 * TableColumns> shownNumbers{};

    // The integrators (Q, M1, M2, M3, V1, V2, V3, Tp) of a table whose rows show each
    // record's amount: a filler row shows their readings.
    const std::array<float, 8> *amountReadings = nullptr;

    // The table.
    int system = 0;
    int kind = 0;
    int8_t schemeCode = 0;
    int schemeFlowCount = 0;             // LastSchemeFlowCount while the header was made
    int flowChannelG1 = -1;
    int flowChannelG2 = -1;

    void resetForTable(int s, int k)
    {
        *this = RowState();
        system = s;
        kind = k;
        const QDateTime start(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
        RecordTime = PreviousRecordTime = start;
        SkipThroughDate = start.date();
    }
    // The interval a row of this table covers, in hours.
    float intervalHours() const { return kind == 0 ? 1.0f : 24.0f; }
    // A record's own operating time as an hourly or daily row counts it: never more
    // than the row's interval (a spoiled value would outweigh the period).
    float operatingTimeAmount(float tp) const
    {
        return kind <= 1 ? std::min(tp, intervalHours()) : tp;
    }
};

} // namespace archives
