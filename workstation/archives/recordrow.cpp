#include "workstation/archives/recordrow.h"

#include "protocol/sectiondamage.h"
#include "workstation/archives/intervalfit.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/restartcarries.h"
#include "workstation/archives/tablerows.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <utility>

namespace archives {

namespace {

using namespace tablecolumn;

static_assert(FieldsWithinRecord(RecordSize) && CountersWithinRecord(RecordSize), "a row reads within its record");

// t1 and t2 as the difference of the record rows takes them: two decimals, halves up.
double twoDecimals(double x)
{
    return std::trunc(x * 100.0 + 0.5) / 100.0;
}

class RowBuilder {
public:
    RowBuilder(TypedCell *cells, const RecordBuffer &buf, RowState &row, const RowForms &forms,
               const RecordRowSettings &settings)
        : cells_(cells), buf_(buf), r_(row), f_(forms), s_(settings)
    {
        // The section's decision for this record, read once: rows write to cells that
        // could be any of RowState's bytes, so each use would read it again. Rows of
        // interval amounts judge no readings.
        const bool decided = r_.damage.decided && r_.damage.recordIndex >= 0;
        damaged_ = decided && !r_.damage.undamaged ? r_.damage.decided : nullptr;
        index_ = r_.damage.recordIndex;
        system_ = std::clamp(r_.table.system, 0, RecordSystems - 1);
    }

    void build();

private:
    // Column col's float bits (0's where not in the record); no bounds checked per read.
    uint32_t bits(int col) const
    {
        if (RecordFieldOffsets[size_t(col)] == NotInRecord)
            return 0;
        return RecordFloatBits(buf_.data() + fieldOffset(col, system_));
    }
    bool absent(int col) const { return (bits(col) & RecordFloatExponent) == RecordFloatExponent; }
    float value(int col) const { return RecordFloatValue(bits(col)); }
    double rounded(int col) const { return RoundTo(double(value(col)), s_.columnDecimals[col]); }

    void yearChange();
    // In line: seven a row.
    __attribute__((always_inline)) void integrator(int col);
    // Both columns have an increment of this row, over the same rows.
    bool comparable(int a, int b) const
    {
        return r_.readings.present[a] && r_.readings.present[b] && r_.readings.incrementRows[a] == r_.readings.incrementRows[b];
    }
    // The section's decision: the record's reading of col lies off its column's chain
    // (a section decided undamaged has every reading on it).
    bool offTheChain(int col) const
    {
        const int slot = CountingSlot(col);
        return damaged_ && slot >= 0 && damaged_->readingDamaged(slot, index_);
    }
    bool nextReading(int col, double &next) const;
    void firstReading(int col, double current, bool restart);
    void endSkippedRun();
    // Cells of interval-amount rows.
    void amount(int col, int slot);
    void amountDifference(int col);
    void amountT1MinusT2();
    void amountOperatingTime();
    float counterValue(int i);
    float intervalLength() const
    {
        return s_.intervalAmounts ? s_.rowHours : std::min(dayLeft_, r_.table.intervalHours() * float(intervals_));
    }
    int spannedIntervals() const;
    int daysToNextGoodRecord() const;
    __attribute__((always_inline)) void difference(int col);
    __attribute__((always_inline)) void volumeDifference(int col);
    void means();
    // In line: nine a row.
    __attribute__((always_inline)) void mean(int col);
    // In line: eight a row.
    __attribute__((always_inline)) void addMean(int col, double v);
    void t1MinusT2();
    void operatingTime();
    void balance();
    void fitIntoInterval(std::array<float, CounterCount> &delta, const std::array<bool, CounterCount> &flag,
                         bool emptyPipe, unsigned &marks);
    __attribute__((always_inline)) void leakAndMixing(double share);
    void heat();
    __attribute__((always_inline)) void m2AsM1(double share);
    // The cell of table column `at` in record column col's form.
    void number(int at, int col, double x) { typed::number(cells_[at], f_.column[size_t(col)], x); }
    void number(int col, double x) { number(col, col, x); }
    // " ----/" and a reading in record column col's form: the last good one, or a new
    // count's first.
    void noGrowth(int col, double reading, CellDecision decision = CellDecision::NoGrowth)
    {
        typed::noGrowth(cells_[col], f_.column[size_t(col)], reading, decision);
    }
    // " ----/" and the running value in general notation, for a broken row.
    void brokenCell(int col, double running) { typed::noGrowth(cells_[col], f_.general74, running); }
    void none(int col) { typed::none(cells_[col]); }
    void noReading(int col) { typed::noReading(cells_[col], f_.decimals2); }

    TypedCell *cells_;
    const RecordBuffer &buf_;
    RowState &r_;
    const RowForms &f_;
    const RecordRowSettings &s_;
    const SectionDamage *damaged_ = nullptr;  // decided with damage: each reading is looked up
    qint64 index_ = -1;                       // the record's place in the decision
    int system_ = 0;                          // the heat system whose fields are read
    float tp_ = 0.0f;
    int intervals_ = 1;            // intervals this row's operating time covers
    float dayLeft_ = std::numeric_limits<float>::infinity();   // hours its day has left (hourly rows)
    bool withoutTime_ = false;     // the row has no operating time: it gives no hours
    bool tpAbsent_ = false;        // a row of amounts without a valid operating time: no power cut fills it
};

void RowBuilder::yearChange()
{
    if (s_.intervalAmounts) {
        // No previous reading enters these rows; only the day's operating time restarts.
        r_.day.totals[Tp] = 0.0;
        return;
    }
    for (int col = Q; col < RecordColumns; ++col) {
        if (col <= V3) {
            // A damaged reading, or none (a row made of another section's record may
            // hold none), tells nothing of a restart with the year.
            if (offTheChain(col) || absent(col))
                continue;
            r_.readings.current[col] = rounded(col);
            double carry = 0.0;   // a restart the hours saw inside the day is theirs, not the year's
            if (protocol::CountStartedAgainWithTheYear(r_.readings.current[col], r_.readings.previous[col])
                && !CarriedOver(r_.damage, CountingSlot(col), carry)) {
                // The count restarted with the year, also after a reading judged damaged
                // for want of good ones before it: it counts from zero.
                r_.readings.previous[col] = 0.0;
                r_.readings.known[col] = true;
            }
            // A meter that restarts its integrators with the year also does so after
            // skipped records: the growth counts from zero, not from before them.
            if (protocol::CountStartedAgainWithTheYear(r_.readings.current[col], r_.skipped.readingsBefore[col]))
                r_.skipped.readingsBefore[col] = 0.0;
        } else if (col == Tp && r_.readings.known[col] && !absent(col) && rounded(col) >= r_.readings.previous[col]) {
            // An operating time the meter went on counting through the year's end tells
            // how many hours the row worked (after records missing across it, those of
            // every interval since), not the whole reading: a row whose count stood
            // still worked none.
            continue;
        } else if (double carry = 0.0; col != Tp || !CarriedOver(r_.damage, int(kTpSlot), carry)) {
            r_.readings.previous[col] = 0.0;   // unless the hours saw a restart inside the day
        }
    }
    r_.day.totals[Tp] = 0.0;
}

inline void RowBuilder::integrator(int col)
{
    if (absent(col)) {
        // No reading (NaN, INF): as a spike, the cell shows the last good reading, if any.
        if (r_.readings.known[col] && !r_.walk.rowBroken)
            noGrowth(col, r_.readings.current[col]);
        else
            noReading(col);
        if (KeepsPresence(col))
            r_.readings.present[col] = false;
        r_.readings.previous[col] = r_.readings.current[col];
        return;
    }
    double &current = r_.readings.current[col];
    current = rounded(col);
    // The meter started counting again: its growth counts from this reading on.
    const int slot = CountingSlot(col);
    const bool restart = damaged_ && slot >= 0 && damaged_->restartsAt(slot, index_);
    if (!r_.readings.known[col] && !restart && offTheChain(col)) {
        // A damaged reading with no good one before it: nothing counts from it. It is
        // kept only to tell a restart with the new year.
        noReading(col);
        if (KeepsPresence(col))
            r_.readings.present[col] = false;
        r_.readings.previous[col] = current;
        return;
    }
    RestartCarries::Carry carry;   // a restart a finer section saw inside the row counts what it counted
    const bool carried = restart && r_.readings.known[col] && CarriedOver(r_.damage, slot, carry);
    if (carried)
        KeepNewCount(r_.damage, col, RoundTo(carry.newCount, s_.columnDecimals[col]));
    if ((!r_.readings.known[col] || restart) && !carried) {
        // A restart starts a new count below the one the table showed.
        firstReading(col, current, restart && r_.readings.known[col] && current < r_.readings.previous[col]);
        return;
    }
    // After skipped records the growth counts from the reading before them.
    const double last = r_.skipped.count > 0 ? r_.skipped.readingsBefore[col] : r_.readings.previous[col];
    if (!carried && protocol::IntegratorReadingIsDamage(current, last, offTheChain(col), r_.table.schemeCode)) {
        // The damaged record's reading, not the meter's: this row shows no growth in
        // this column and the next row counts from the last good reading.
        current = last;
        // In the column's own form, as the good readings: the readings block counts a
        // growth to the last digit every reading it takes shows.
        if (r_.walk.rowBroken)
            brokenCell(col, current);
        else
            noGrowth(col, current);
        if (KeepsPresence(col)) {
            r_.readings.present[col] = false;
            r_.readings.increment[col] = 0.0;
        }
        r_.readings.previous[col] = current;
        r_.readings.spansTwoRows[col] = true;
        return;
    }
    const double inc = current - last + carry.sum;
    if (r_.walk.rowBroken)
        brokenCell(col, current);
    else
        typed::growth(cells_[col], f_.column[size_t(col)], inc, f_.column[size_t(col)], current);
    r_.day.totals[col] += SummedIntegrator(col) ? inc : std::fabs(inc);
    if (KeepsPresence(col)) {
        r_.readings.present[col] = true;
        r_.readings.incrementRows[col] = r_.readings.spansTwoRows[col] ? 2 : 1;
        r_.readings.increment[col] = inc;
    }
    r_.readings.spansTwoRows[col] = false;
    r_.readings.previous[col] = current;
}

// The next record's reading of column col, rounded as the column is.
bool RowBuilder::nextReading(int col, double &next) const
{
    const int at = fieldOffset(col, r_.table.system);
    if (!r_.damage.nextRecord || IsInvalidFloat(*r_.damage.nextRecord, at))
        return false;
    next = RoundTo(double(DecodeRecordFloat(*r_.damage.nextRecord, at)), s_.columnDecimals[col]);
    return true;
}

// A reading without one before it in the table, or a new count's first after the
// meter restarted: the growth of its interval is not known, so the row shows none and
// adds none.
void RowBuilder::firstReading(int col, double current, bool restart)
{
    if (r_.walk.rowBroken) {
        brokenCell(col, current);
    } else {
        noGrowth(col, current, restart ? CellDecision::Restart : CellDecision::NoGrowth);
        // A count started again at 0: its reading, even where it shows as the mark.
        if (restart && current == 0.0)
            cells_[col].flags |= TypedCell::CountAtZero;
    }
    if (KeepsPresence(col)) {
        r_.readings.present[col] = false;
        r_.readings.increment[col] = 0.0;
    }
    r_.readings.previous[col] = current;
    r_.readings.known[col] = true;
}

// The increments after a run of skipped records count from the readings before it in
// the first row that shows values; from the next row on they are the growth between
// records again, whichever integrators the heat system has.
void RowBuilder::endSkippedRun()
{
    r_.skipped.count = 0;
}

// An amount cell: the record's amount of the interval and the integrator at its end.
void RowBuilder::amount(int col, int slot)
{
    if (absent(col)) {
        // A damaged amount is none: the reading stays where the last amount left it
        // (none before the column's first amount).
        if (r_.readings.known[col])
            typed::noGrowth(cells_[col], f_.decimals4, (*s_.integrators)[size_t(slot)]);
        else
            noReading(col);
        if (KeepsPresence(col))
            r_.readings.present[col] = false;
        return;
    }
    const float carried = s_.carriedAmounts ? std::exchange((*s_.carriedAmounts)[size_t(slot)], 0.0f) : 0.0f;
    // A month its days hold whole counts their sum as the daily rows print it.
    const double v = (s_.monthOfDaysSlots >> slot & 1U) != 0 ? s_.monthOfDays[size_t(slot)] + double(carried)
                                                             : double(value(col) + carried);
    // The reading grows by the amount as the row prints it, and a day's row sums them so.
    const double shown = AsARowPrintsIt(v, size_t(slot));
    double &integrator = (*s_.integrators)[size_t(slot)];
    integrator = AsARowPrintsIt(integrator + shown, size_t(slot));
    r_.readings.current[col] = v;
    r_.readings.known[col] = true;
    (*s_.runningValues)[size_t(col)] = integrator;
    // The amount and the reading with the column's four decimals at any size: a year's
    // 22054,4594 is no 22054,4590 of eight significant digits, nor M1 262054,4575 a
    // 262054,4600.
    typed::growth(cells_[col], f_.decimals4, shown, f_.decimals4, integrator);
    r_.day.totals[col] += shown;
    if (KeepsPresence(col)) {
        r_.readings.present[col] = true;
        r_.readings.increment[col] = v;
    }
}

// M1'-M2' and M2'-M1' of amount rows: hourly and daily tables from this record's
// masses (none when either is invalid), the others from the increments.
void RowBuilder::amountDifference(int col)
{
    const int a = col == M1MinusM2 ? M1 : M2, b = col == M1MinusM2 ? M2 : M1;
    if (r_.table.kind >= 2) {
        if (r_.walk.rowBroken || !r_.readings.present[M1] || !r_.readings.present[M2]) {
            none(col);
            return;
        }
        const double d = std::max(0.0, r_.readings.increment[a] - r_.readings.increment[b]);
        number(col, d);
        r_.day.totals[col] += d;
        return;
    }
    if (absent(M1) || absent(M2)) {
        none(col);
        return;
    }
    const double d = std::max(0.0, r_.readings.current[a] - r_.readings.current[b]);
    typed::number(cells_[col], f_.fixed74, d);
    r_.day.totals[col] += d;
}

void RowBuilder::amountT1MinusT2()
{
    if (r_.walk.rowBroken || absent(T1) || absent(T2)) {
        none(T1MinusT2);
        return;
    }
    const double d = f_.shownDifference(f_.column[T1], double(value(T1)), f_.column[T2], double(value(T2)));
    number(T1MinusT2, d);
    r_.day.totals[T1MinusT2] += d;
}

void RowBuilder::amountOperatingTime()
{
    const int col = Tp;
    if (absent(col)) {
        // No operating time: none at the reading the row before left (the 7FFF mark
        // and 0 are masked as damaged before the row is made).
        typed::noGrowth(cells_[col], f_.decimals2, (*s_.integrators)[kTpSlot]);
        tp_ = r_.balance.lastTp;
        tpAbsent_ = true;
        // The row's other values count in the day's means only when no row of the day worked.
        r_.day.tpMissing = true;
        r_.day.unknownHours += r_.table.dayOfHours ? 1.0 : 0.0;
        ++r_.day.rowCount;
        r_.day.closeRowMeans(false);
        return;
    }
    float v = r_.walk.rowBroken ? value(col) : r_.table.operatingTimeAmount(value(col));
    if (s_.carriedAmounts && !r_.walk.rowBroken)
        v = AmountRowOperatingTime(v, std::exchange((*s_.carriedAmounts)[kTpSlot], 0.0f), s_.carriedHoursLimit);
    r_.readings.current[col] = v;
    tp_ = v;
    r_.balance.lastTp = v;
    double &integrator = (*s_.integrators)[kTpSlot];
    if (r_.walk.rowBroken) {
        // More than its interval (the hours since the meter was set going): none of
        // them is its day's, and the balance fills its interval without power, as a
        // first row of readings does.
        brokenCell(col, r_.day.totals[col] + v);
        tp_ = 0.0f;
    } else {
        const double shown = AsARowPrintsIt(v, kTpSlot);
        r_.day.totals[col] += shown;
        integrator = AsARowPrintsIt(integrator + shown, kTpSlot);
        typed::growth(cells_[col], f_.decimals2, shown, f_.decimals2, integrator);
    }
    (*s_.runningValues)[size_t(col)] = integrator;
    ++r_.day.rowCount;
    r_.day.closeRowMeans(v > 0.0f);
}

// M1'-M2' and M2'-M1': the meter's own hourly values, else from the increments.
inline void RowBuilder::difference(int col)
{
    if (r_.table.kind != 0) {
        const int a = col == M1MinusM2 ? M1 : M2, b = col == M1MinusM2 ? M2 : M1;
        if (r_.walk.rowBroken || !comparable(M1, M2)) {
            none(col);
        } else {
            const double d = std::max(0.0, r_.readings.increment[a] - r_.readings.increment[b]);
            number(col, d);
            r_.day.totals[col] += d;
        }
    } else if (absent(col)) {
        none(col);
    } else {
        const double v = value(col);
        r_.readings.current[col] = v;
        const bool known = r_.readings.known[col];
        r_.readings.known[col] = true;
        double next = 0.0;
        const double last = r_.readings.previous[col];
        const bool hasNext = known && v < last && nextReading(col, next);
        if (known && protocol::RegisterReadingIsSpoiled(v, last, hasNext, next)) {
            // A reading below the last one that the next record returns above is the
            // spoiled record's, not a restart of the register: the last good reading
            // stays, as the integrators keep theirs, so the next row does not count the
            // whole register.
            none(col);
            r_.readings.current[col] = last;
            return;
        }
        if (r_.walk.rowBroken || !known)
            r_.readings.previous[col] = v;
        if (protocol::CountStartedAgainFromZero(v, r_.readings.previous[col]))
            r_.readings.previous[col] = 0.0;
        const double d = v - r_.readings.previous[col];
        if (r_.walk.rowBroken || !known)
            none(col);
        else
            number(col, d);
        r_.day.totals[col] += std::fabs(d);
    }
    if (absent(col)) {
        r_.readings.previous[col] = 0.0;
        r_.readings.known[col] = false;
    } else {
        r_.readings.previous[col] = r_.readings.current[col];
    }
}

inline void RowBuilder::volumeDifference(int col)
{
    const int a = col == V1MinusV2 ? V1 : V2, b = col == V1MinusV2 ? V2 : V1;
    if (r_.walk.rowBroken || !comparable(V1, V2)) {
        none(col);
        return;
    }
    const double d = std::max(0.0, r_.readings.increment[a] - r_.readings.increment[b]);
    number(col, d);
    r_.day.totals[col] += d;
}

inline void RowBuilder::mean(int col)
{
    if (absent(col) || r_.walk.rowBroken) {
        none(col);
        return;
    }
    double v = value(col);
    if (col >= T1 && col <= T4 && r_.newYear.set)
        v = r_.newYear.means[col - T1];
    number(col, v);
    addMean(col, v);
}

// The sums a shown mean enters.
inline void RowBuilder::addMean(int col, double v)
{
    r_.readings.current[col] = v;
    r_.day.totals[col] += v;
    r_.day.rowMeans.addMean(col, v);
    if (col == T1 && r_.readings.present[M1]) {
        r_.day.weighted[0] += std::fabs(r_.readings.increment[M1]) * v;
        r_.day.rowMeans.addWeighted(0, r_.readings.increment[M1], v);
    }
    if (col == T2) {
        const int m = r_.table.schemeFlowCount == 1 ? M1 : M2;
        if (r_.readings.present[m]) {
            r_.day.weighted[1] += std::fabs(r_.readings.increment[m]) * v;
            r_.day.rowMeans.addWeighted(1, r_.readings.increment[m], v);
        }
    }
}

// Columns t1..P3: the means and t1 - t2.
void RowBuilder::means()
{
#pragma GCC unroll 4
    for (int col = T1; col <= T4; ++col)
        mean(col);
    if (s_.intervalAmounts)
        amountT1MinusT2();
    else
        t1MinusT2();
#pragma GCC unroll 4
    for (int col = TAtm; col <= P3; ++col)
        mean(col);
}

void RowBuilder::t1MinusT2()
{
    // An absent temperature is no -1 in the difference.
    const bool missing = !r_.newYear.set && (absent(T1) || absent(T2));
    if (r_.walk.rowBroken || missing) {
        none(T1MinusT2);
        return;
    }
    const double a = twoDecimals(r_.newYear.set ? r_.newYear.means[0] : value(T1));
    const double b = twoDecimals(r_.newYear.set ? r_.newYear.means[1] : value(T2));
    number(T1MinusT2, a - b);
    r_.day.totals[T1MinusT2] += a - b;
}

void RowBuilder::operatingTime()
{
    const int col = Tp;
    double &current = r_.readings.current[col];
    const double last = r_.readings.previous[col];
    if (!absent(col))
        current = rounded(col);
    // A damaged reading (a spike, 0, the 7FFF mark) is no operating time, never a power cut.
    const bool damaged = !r_.walk.rowBroken
        && protocol::OperatingTimeIsDamage(current, last, offTheChain(col), r_.readings.known[col]);
    if (absent(col) || damaged) {
        // No operating time in this row: it gives no hours, and the next row with a
        // good reading fits the span since the last one.
        noReading(col);
        current = last;
        r_.balance.tpGap = true;
        withoutTime_ = true;
        r_.day.closeRowMeans(false);
        return;
    }
    // Monthly and yearly rows do not bound their hours: after damaged or skipped first
    // records, the first good operating time only starts the count.
    const bool startsCount = r_.table.kind > 1 && !r_.readings.known[col] && r_.balance.tpGap;
    // A daily or hourly table's first good operating time after damaged or skipped
    // records starts the count as its first record's does: only a count within its
    // interval (a meter set going in it) is its row's hours.
    const bool firstBeyondItsRow = r_.table.kind <= 1 && !r_.readings.known[col] && current > r_.table.intervalHours();
    if (r_.walk.rowBroken || startsCount || firstBeyondItsRow)
        r_.readings.previous[col] = current;
    r_.readings.known[col] = true;
    double carry = 0.0;   // a restart a finer section saw inside the row: its old count's hours too
    if (CarriedOver(r_.damage, int(kTpSlot), carry))
        r_.readings.previous[col] -= carry;
    else if (protocol::CountStartedAgainFromZero(current, r_.readings.previous[col]))
        r_.readings.previous[col] = 0.0;
    double d = current - r_.readings.previous[col];
    if (d < 0.0)
        d = current;
    intervals_ = spannedIntervals();
    const double most = double(r_.table.intervalHours()) * intervals_;
    // Hours a daily row cannot hold, up to those of the days before the next record
    // with a good date (records whose dates were damaged): its readings are of a later
    // day than its date (a record dated a day early next to a damaged one), and the
    // next row, which spans those days, counts them. A count started again (a new
    // year's first row, a restart) holds no hours of a later day.
    double carried = 0.0;
    if (r_.table.kind == 1 && d > most && r_.readings.previous[col] > 0.0 && current >= r_.readings.previous[col])
        carried = std::min(d - most, double(r_.table.intervalHours()) * double(std::max(0, daysToNextGoodRecord() - 1)));
    if (r_.table.kind <= 1 && (d < 0.0 || d > most))
        d = most;
    // A day holds 24 hours, whatever the rows' clock says: its operating time and the
    // hours its rows counted without it.
    if (r_.table.kind == 0) {
        double counted = r_.day.totals[col];
        for (int i = 0; i < CounterCount; ++i)
            counted += r_.day.totals[FirstCounter + i];
        dayLeft_ = float(std::max(0.0, 24.0 - counted));
        d = std::min(d, double(dayLeft_));
    }
    // A new year's first daily row that also holds the old year's last days (records
    // missing or misdated before 1 January): those days take their hours first, as the
    // meter counted on through them, and the year's sum only the rest, so it stays the
    // meter's; the readings block gives the old count those days' hours.
    if (r_.table.kind == 1 && r_.walk.yearChanged) {
        const int oldDays = std::max(0, intervals_ - r_.walk.recordTime.date().dayOfYear());
        r_.day.totals[col] += std::max(0.0, d - 24.0 * oldDays);
    } else {
        r_.day.totals[col] += d;
    }
    if (r_.walk.rowBroken || firstBeyondItsRow)
        brokenCell(col, r_.day.totals[col]);
    else
        typed::growth(cells_[col], f_.column[size_t(col)], d, f_.column[size_t(col)], r_.day.totals[col]);
    ++r_.day.rowCount;
    r_.day.closeRowMeans(d > 0.0);
    tp_ = float(d);
    r_.balance.lastTp = tp_;
    r_.balance.lastTpTime = r_.walk.recordTime;
    // Hours carried on: the filler rows up to the next good record give none.
    r_.balance.tpGap = carried > 0.0;
    r_.readings.previous[col] = current - carried;
}

// The days from the current record to the next one whose date is on the section's
// chain; 0 where that is not known or there is none.
int RowBuilder::daysToNextGoodRecord() const
{
    const SectionDamage *d = r_.damage.decided;
    return d && !r_.damage.undamaged ? d->daysToNextOnChain(r_.damage.recordIndex) : 0;
}

// The intervals a row's operating time may cover: its own, and after rows or records
// without operating time every interval since the last row that had it.
int RowBuilder::spannedIntervals() const
{
    if (!r_.balance.tpGap || !r_.balance.lastTpTime.isValid() || r_.table.kind > 1)
        return 1;
    // Daily rows span days, whatever hour a damaged hour byte gives a record.
    if (r_.table.kind == 1)
        return int(std::max<qint64>(1, r_.balance.lastTpTime.date().daysTo(r_.walk.recordTime.date())));
    const qint64 seconds = r_.balance.lastTpTime.secsTo(r_.walk.recordTime);
    const int spanned = int(std::max<qint64>(1, (seconds + 1800) / 3600));
    // An hourly row counts only hours of its own day: the hours of damaged records
    // before midnight are the day before's, which has closed without them.
    return std::min(spanned, std::max(1, int(buf_[3])));
}

void RowBuilder::balance()
{
    // Time counters: hours in the interval with the power off, in a failure, stopped
    // by t1 - t2 or by a flow limit. A row without operating time leaves their steps to
    // the next row with it.
    std::array<float, CounterCount> delta{};
    for (int i = 0; i < CounterCount && !withoutTime_; ++i) {
        delta[i] = counterValue(i);
        if (delta[i] < 0.0f)
            delta[i] = 0.0f;
    }
    static constexpr unsigned kLetters[CounterCount] = {PowerMark, FailureMark, TemperatureMark, FlowMark,
                                                        FlowMark};
    std::array<bool, CounterCount> flag{};
    unsigned marks = 0;
    flag[0] = delta[0] > 0.0f;
    for (int i = 0; i < CounterCount; ++i) {
        if (delta[i] > 0.005f) {
            flag[i] = true;
            marks |= kLetters[i];
        } else {
            delta[i] = 0.0f;
        }
    }

    float hours = 0.0f;
    bool emptyPipe = false;
    const int g1 = r_.table.flowChannelG1, g2 = r_.table.flowChannelG2;
    const EmptyPipeCounts *counts = s_.emptyPipeCounts;
    auto channelUsed = [counts](int g) { return counts && g >= 0 && g < EmptyPipeChannels && (*counts)[g] != 0; };
    if (channelUsed(g1) || channelUsed(g2)) {
        const QDateTime end = EventDateTime(buf_);
        if (end.isValid() && s_.emptyPipe) {
            hours = s_.emptyPipe->hours(r_.table.kind, g1, g2, end);
            emptyPipe = hours > 0.001f;
            if (emptyPipe && s_.F_EmptyPipe)
                marks |= EmptyPipeMark;
        }
    }

    // Monthly and yearly rows of readings span far more than the interval the balance
    // fits a row into: their counters keep their own increments. A record of amounts
    // holds its own interval's times, which the balance fills whatever its kind.
    if ((r_.table.kind <= 1 || s_.intervalAmounts) && !withoutTime_ && !tpAbsent_)
        fitIntoInterval(delta, flag, emptyPipe, marks);
    // A row of amounts without an operating time of its own (tp_ is the row before's)
    // keeps the hours its record's counters give.
    const bool fullTime = (r_.table.kind == 0 && tp_ >= 0.999f * float(intervals_))
        || (r_.table.kind == 1 && tp_ >= 23.999f * float(intervals_));
    if (fullTime && !withoutTime_ && !tpAbsent_) {
        if (!(emptyPipe && s_.F_EmptyPipe))
            marks = 0;
        delta.fill(0.0f);
    }
    typed::text(cells_[tablecolumn::Faults], TextForm::Marks, marks);
    for (int i = 0; i < CounterCount; ++i) {
        r_.day.totals[FirstCounter + i] += delta[i];
        typed::number(cells_[FirstCounter + i], f_.decimals4, delta[i]);
    }
    r_.day.totals[Tpt] += hours;
    typed::number(cells_[Tpt], f_.decimals4, hours);
}

// The counters and the operating time together fill the interval; hours no counter
// holds are without power ("П").
void RowBuilder::fitIntoInterval(std::array<float, CounterCount> &delta, const std::array<bool, CounterCount> &flag,
                                 bool emptyPipe, unsigned &marks)
{
    if (!FitCountersIntoInterval(tp_, intervalLength(), delta, flag))
        return;
    marks = PowerMark;
    if (emptyPipe && s_.F_EmptyPipe)
        marks |= EmptyPipeMark;
}

// The hours a time counter gives this row: the counter's step since the last
// record, or (amount rows) the record's own value; an invalid value gives 0.
float RowBuilder::counterValue(int i)
{
    const uint32_t bits = RecordFloatBits(buf_.data() + counterOffset(i, system_));
    if ((bits & RecordFloatExponent) == RecordFloatExponent)
        return 0.0f;   // an absent counter counts nothing and keeps its last value
    const float v = RecordFloatValue(bits);
    if (s_.intervalAmounts)
        return v;
    const float step = r_.walk.yearChanged ? v : v - r_.balance.counterPrevious[i];
    r_.balance.counterPrevious[i] = v;
    return std::isfinite(step) ? step : 0.0f;   // a step past the float range counts as none
}

inline void RowBuilder::leakAndMixing(double share)
{
    const int column = share < 0.015 ? Leak1 : Leak2;
    if (r_.walk.rowBroken || !comparable(M1, M2)) {
        none(column);
        none(column + 1);
        return;
    }
    const double m1 = r_.readings.increment[M1], m2 = r_.readings.increment[M2];
    double leak = m1 - m2, mixing = m2 - m1;
    if (share * m1 > leak)
        leak = 0.0;
    if (share * m1 > mixing)
        mixing = 0.0;
    number(column, M1MinusM2, leak);
    number(column + 1, M2MinusM1, mixing);
    r_.day.totals[column] += leak;
    r_.day.totals[column + 1] += mixing;
}

void RowBuilder::heat()
{
    const float q = HeatByScheme(r_.table.schemeCode, r_);
    number(SchemeHeat, Q, q);
    r_.day.totals[SchemeHeat] += q;
}

inline void RowBuilder::m2AsM1(double share)
{
    const int column = share < 0.015 ? M2Within1 : M2Within2;
    if (r_.walk.rowBroken || !comparable(M1, M2)) {
        none(column);
        return;
    }
    const double m1 = r_.readings.increment[M1], m2 = r_.readings.increment[M2];
    const double m = share * m1 > m1 - m2 ? m1 : m2;
    number(column, M2, m);
    r_.day.totals[column] += m;
}

void RowBuilder::build()
{
    if (r_.walk.yearChanged)
        yearChange();
    typed::text(cells_[Date], TextForm::RecordDate, typed::recordBytes(buf_[0], buf_[1], buf_[2]));
    typed::text(cells_[Time], TextForm::RecordHour, typed::recordBytes(0, buf_[3], buf_[4]));
    // Columns Q..P3 in their order, written out: a loop would ask each column's kind
    // again for every row (its loops are unrolled for that).
    if (s_.intervalAmounts) {
        for (int col = Q; col <= M3; ++col)
            amount(col, CountingSlot(col));
        amountDifference(M1MinusM2);
        amountDifference(M2MinusM1);
        for (int col = V1; col <= V3; ++col)
            amount(col, CountingSlot(col));
    } else {
#pragma GCC unroll 4
        for (int col = Q; col <= M3; ++col)
            integrator(col);
        difference(M1MinusM2);
        difference(M2MinusM1);
#pragma GCC unroll 4
        for (int col = V1; col <= V3; ++col)
            integrator(col);
    }
    endSkippedRun();
    volumeDifference(V1MinusV2);
    volumeDifference(V2MinusV1);
    means();
    if (s_.intervalAmounts)
        amountOperatingTime();
    else
        operatingTime();
    balance();
    leakAndMixing(0.01);
    leakAndMixing(0.02);
    heat();
    m2AsM1(0.01);
    m2AsM1(0.02);
}

} // namespace

void DecodeRecordRow(TypedCell *cells, const RecordBuffer &buf, RowState &row, const RowForms &forms,
                     const RecordRowSettings &settings)
{
    RowBuilder(cells, buf, row, forms, settings).build();
}

} // namespace archives
