#include "workstation/archives/recordrow.h"

#include "protocol/sectiondamage.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/tablerows.h"

#include <cmath>
#include <utility>

namespace archives {

namespace {

bool isSummedIntegrator(int col)
{
    return col == 3 || col == 4 || col == 8 || col == 9;
}

bool keepsPresence(int col)
{
    return col == 2 || col == 3 || col == 4 || col == 8 || col == 9;
}

// The marks cell of a row: a few letters and ';', built without the heap.
class MarkText {
public:
    explicit MarkText(const char *text) { add(text); }
    void add(const char *text)
    {
        while (*text && size_ < sizeof bytes_)
            bytes_[size_++] = *text++;
    }
    void set(const char *text)
    {
        size_ = 0;
        add(text);
    }
    const char *data() const { return bytes_; }
    size_t size() const { return size_; }

private:
    char bytes_[16];
    size_t size_ = 0;
};

class RowBuilder {
public:
    RowBuilder(TableText &out, const RecordBuffer &buf, RowState &row, const CellNumbers &numbers,
               const RecordRowSettings &settings)
        : out_(out), buf_(buf), r_(row), n_(numbers), s_(settings)
    {
    }

    void build();

private:
    bool absent(int col) const { return IsInvalidFloat(buf_, fieldOffset(col, r_.system)); }
    float value(int col) const { return DecodeRecordFloat(buf_, fieldOffset(col, r_.system)); }
    double rounded(int col) const { return RoundTo(double(value(col)), s_.columnDecimals[col]); }

    void yearChange();
    void integrator(int col);
    bool outOfLine(int col, double current, double last) const;
    // Both columns have an increment of this row, over the same rows.
    bool comparable(int a, int b) const
    {
        return r_.ValuePresent[a] && r_.ValuePresent[b] && r_.IncrementRows[a] == r_.IncrementRows[b];
    }
    bool spikes(int col, double current, double last) const;
    bool nextReading(int col, double &next) const;
    void firstReading(int col, double current);
    void endSkippedRun();
    // Cells of interval-amount rows.
    void amount(int col, int slot);
    void amountDifference(int col);
    void amountT1MinusT2();
    void amountOperatingTime();
    float counterValue(int i);
    float intervalLength() const { return s_.intervalAmounts ? 1.0f : r_.intervalHours() * float(intervals_); }
    int spannedIntervals() const;
    void difference(int col);
    void volumeDifference(int col);
    void mean(int col);
    void t1MinusT2();
    void operatingTime();
    void balance();
    void fitIntoInterval(std::array<float, CounterCount> &delta, const std::array<bool, CounterCount> &flag,
                         bool emptyPipe, MarkText &marks);
    void leakAndMixing(double share);
    void heat();
    void m2AsM1(double share);
    // Number `second` (0 or 1) of table column `at` as `format` writes it, then
    // `separator`: the text of the row before when x is the same value. Each of them is
    // always written in one form.
    template <typename Format>
    void repeatable(int at, int second, double x, char separator, const Format &format)
    {
        r_.shownNumbers[size_t(2 * at + second)].put(out_, x, separator, format);
    }
    // The same in record column col's form.
    void number(int at, int second, int col, double x, char separator)
    {
        repeatable(at, second, x, separator, [this, col](TableText &out, double v) { n_.put(out, col, v); });
    }
    // The cell of table column `at` in record column col's form: x and ';'.
    void cell(int at, int col, double x) { number(at, 0, col, x, ';'); }
    void cell(int col, double x) { cell(col, col, x); }
    // " ----/" and the running value in general notation, for a broken row.
    void brokenCell(double running)
    {
        out_.put(rowtext::NoReading);
        AppendGeneral(out_, running, 7, 4);
        out_.put(';');
    }

    TableText &out_;
    const RecordBuffer &buf_;
    RowState &r_;
    const CellNumbers &n_;
    const RecordRowSettings &s_;
    float tp_ = 0.0f;
    int intervals_ = 1;            // intervals this row's operating time covers
    bool withoutTime_ = false;     // the row has no operating time: it gives no hours
};

void RowBuilder::yearChange()
{
    if (s_.intervalAmounts) {
        // No previous reading enters these rows; only the day's operating time restarts.
        r_.ColumnTotals[22] = 0.0;
        return;
    }
    for (int col = 2; col < RecordColumns; ++col) {
        if (col <= 10) {
            // A damaged reading tells nothing of a restart with the year.
            const int slot = CountingSlot(col);
            if (r_.readingDamage && !r_.readingDamageFree && r_.recordIndex >= 0 && slot >= 0
                && r_.readingDamage->readingDamaged(slot, r_.recordIndex))
                continue;
            r_.RecordValues[col] = rounded(col);
            if (r_.RecordValues[col] < r_.PreviousValues[col])
                r_.PreviousValues[col] = 0.0;
            // A meter that restarts its integrators with the year also does so after
            // skipped records: the growth counts from zero, not from before them.
            if (r_.RecordValues[col] < r_.skipSnapshot[col])
                r_.skipSnapshot[col] = 0.0;
        } else {
            r_.PreviousValues[col] = 0.0;
        }
    }
    r_.ColumnTotals[22] = 0.0;
}

void RowBuilder::integrator(int col)
{
    if (absent(col) || r_.afterSkip) {
        out_.put(rowtext::NoValuePair);
        if (keepsPresence(col))
            r_.ValuePresent[col] = false;
        r_.PreviousValues[col] = r_.RecordValues[col];
        return;
    }
    double &current = r_.RecordValues[col];
    current = rounded(col);
    // The meter started counting again: its growth counts from this reading on.
    const int slot = CountingSlot(col);
    const bool restart = r_.readingDamage && !r_.readingDamageFree && r_.recordIndex >= 0 && slot >= 0
        && r_.readingDamage->restartsAt(slot, r_.recordIndex);
    if (!r_.ReadingKnown[col] || restart) {
        firstReading(col, current);
        return;
    }
    // After skipped records the growth counts from the reading before them.
    const double last = r_.skippedCount > 0 ? r_.skipSnapshot[col] : r_.PreviousValues[col];
    if (r_.schemeCode != 59 && outOfLine(col, current, last)) {
        // The damaged record's reading, not the meter's: this row shows no growth in
        // this column and the next row counts from the last good reading.
        current = last;
        brokenCell(current);
        if (keepsPresence(col)) {
            r_.ValuePresent[col] = false;
            r_.IntervalIncrements[col] = 0.0;
        }
        r_.PreviousValues[col] = current;
        r_.SpansTwoRows[col] = true;
        return;
    }
    const double inc = current - last;
    if (r_.RowBroken) {
        brokenCell(current);
    } else {
        number(col, 0, col, inc, '/');
        number(col, 1, col, current, ';');
    }
    r_.ColumnTotals[col] += isSummedIntegrator(col) ? inc : std::fabs(inc);
    if (keepsPresence(col)) {
        r_.ValuePresent[col] = true;
        r_.IncrementRows[col] = r_.SpansTwoRows[col] ? 2 : 1;
        r_.IntervalIncrements[col] = inc;
    }
    r_.SpansTwoRows[col] = false;
    r_.PreviousValues[col] = current;
}

// A reading below the last good one, or above it and above the next record's reading
// (which does not fall below the last good one), belongs to a damaged record.
bool RowBuilder::outOfLine(int col, double current, double last) const
{
    return current < last || spikes(col, current, last);
}

// A reading above the last good one and above the next record's, which does not fall
// below the last good one.
bool RowBuilder::spikes(int col, double current, double last) const
{
    // The section's own decision: off its column's chain of readings (a spike, two in a
    // row, one on the newest record alike).
    if (r_.readingDamage && r_.recordIndex >= 0) {
        const int slot = CountingSlot(col);
        if (slot >= 0)
            return current > last && !r_.readingDamageFree
                && r_.readingDamage->readingDamaged(slot, r_.recordIndex);
    }
    const int at = fieldOffset(col, r_.system);
    if (current <= last || !r_.nextRecord || IsInvalidFloat(*r_.nextRecord, at))
        return false;
    // Most next readings lie above: rounding keeps them there, so they need none.
    const double raw = DecodeRecordFloat(*r_.nextRecord, at);
    if (raw > current)
        return false;
    const double next = RoundTo(raw, s_.columnDecimals[col]);
    return next >= last && current > next;
}

// The next record's reading of column col, rounded as the column is.
bool RowBuilder::nextReading(int col, double &next) const
{
    const int at = fieldOffset(col, r_.system);
    if (!r_.nextRecord || IsInvalidFloat(*r_.nextRecord, at))
        return false;
    next = RoundTo(double(DecodeRecordFloat(*r_.nextRecord, at)), s_.columnDecimals[col]);
    return true;
}

// A reading without one before it in the table: the growth of its interval is not
// known, so the row shows none and adds none.
void RowBuilder::firstReading(int col, double current)
{
    if (r_.RowBroken) {
        brokenCell(current);
    } else {
        out_.put(rowtext::NoReading);
        number(col, 1, col, current, ';');
    }
    if (keepsPresence(col)) {
        r_.ValuePresent[col] = false;
        r_.IntervalIncrements[col] = 0.0;
    }
    r_.PreviousValues[col] = current;
    r_.ReadingKnown[col] = true;
}

// The increments after a run of skipped records count from the readings before it in
// the first row that shows values; from the next row on they are the growth between
// records again, whichever integrators the heat system has.
void RowBuilder::endSkippedRun()
{
    if (r_.afterSkip)
        return;
    r_.skippedCount = 0;
}

// An amount cell: the record's amount of the interval and the integrator at its end.
void RowBuilder::amount(int col, int slot)
{
    if (absent(col)) {
        out_.put(rowtext::NoValuePair);
        if (keepsPresence(col))
            r_.ValuePresent[col] = false;
        return;
    }
    float v = value(col);
    if (s_.carriedAmounts)
        v += std::exchange((*s_.carriedAmounts)[size_t(slot)], 0.0f);
    float &integrator = (*s_.integrators)[size_t(slot)];
    integrator += v;
    r_.RecordValues[col] = v;
    (*s_.runningValues)[size_t(col)] = integrator;
    auto fixed8 = [](TableText &out, double x) { AppendFixed(out, x, 8, 4); };
    repeatable(col, 0, v, '/', fixed8);
    repeatable(col, 1, integrator, ';', fixed8);
    r_.ColumnTotals[col] += v;
    if (keepsPresence(col)) {
        r_.ValuePresent[col] = true;
        r_.IntervalIncrements[col] = v;
    }
}

// M1'-M2' and M2'-M1' of amount rows: hourly and daily tables from this record's
// masses (none when either is invalid), the others from the increments.
void RowBuilder::amountDifference(int col)
{
    const int a = col == 6 ? 3 : 4, b = col == 6 ? 4 : 3;
    if (r_.kind >= 2) {
        if (r_.RowBroken || !r_.ValuePresent[3] || !r_.ValuePresent[4]) {
            out_.put(rowtext::NoValue);
            return;
        }
        const double d = std::max(0.0, r_.IntervalIncrements[a] - r_.IntervalIncrements[b]);
        cell(col, d);
        r_.ColumnTotals[col] += d;
        return;
    }
    if (absent(3) || absent(4)) {
        out_.put(rowtext::NoValue);
        return;
    }
    const double d = std::max(0.0, r_.RecordValues[a] - r_.RecordValues[b]);
    repeatable(col, 0, d, ';', [](TableText &out, double x) { AppendFixed(out, x, 7, 4); });
    r_.ColumnTotals[col] += d;
}

void RowBuilder::amountT1MinusT2()
{
    if (r_.RowBroken || absent(13) || absent(14)) {
        out_.put(rowtext::NoValue);
        return;
    }
    const double d = double(value(13)) - double(value(14));
    cell(17, d);
    r_.ColumnTotals[17] += d;
}

void RowBuilder::amountOperatingTime()
{
    const int col = 22;
    if (absent(col)) {
        out_.put(rowtext::NoValuePair);
        tp_ = r_.lastTp;
        // The row's other values count in the day's means only when no row of the day worked.
        r_.DayTpMissing = true;
        ++r_.DayRowCount;
        r_.closeRowMeans(false);
        return;
    }
    const float v = r_.RowBroken ? value(col) : r_.operatingTimeAmount(value(col));
    r_.RecordValues[col] = v;
    tp_ = v;
    r_.lastTp = v;
    r_.ColumnTotals[col] += v;
    float &integrator = (*s_.integrators)[7];
    if (r_.RowBroken) {
        brokenCell(r_.ColumnTotals[col]);
    } else {
        integrator += v;
        auto twoDecimals = [](TableText &out, double x) { AppendDecimals(out, x, 2); };
        repeatable(col, 0, v, '/', twoDecimals);
        repeatable(col, 1, integrator, ';', twoDecimals);
    }
    (*s_.runningValues)[size_t(col)] = integrator;
    ++r_.DayRowCount;
    r_.closeRowMeans(v > 0.0f);
}

// M1'-M2' and M2'-M1': the meter's own hourly values, else from the increments.
void RowBuilder::difference(int col)
{
    if (r_.kind != 0) {
        const int a = col == 6 ? 3 : 4, b = col == 6 ? 4 : 3;
        if (r_.RowBroken || r_.afterSkip || !comparable(3, 4)) {
            out_.put(rowtext::NoValue);
        } else {
            const double d = std::max(0.0, r_.IntervalIncrements[a] - r_.IntervalIncrements[b]);
            cell(col, d);
            r_.ColumnTotals[col] += d;
        }
    } else if (absent(col) || r_.afterSkip) {
        out_.put(rowtext::NoValue);
    } else {
        const double v = value(col);
        r_.RecordValues[col] = v;
        const bool known = r_.ReadingKnown[col];
        r_.ReadingKnown[col] = true;
        double next = 0.0;
        const double last = r_.PreviousValues[col];
        if (known && v < last && nextReading(col, next) && next >= last) {
            // A reading below the last one that the next record returns above is the
            // spoiled record's, not a restart of the register: the last good reading
            // stays, as the integrators keep theirs, so the next row does not count the
            // whole register.
            out_.put(rowtext::NoValue);
            r_.RecordValues[col] = last;
            return;
        }
        if (r_.RowBroken || !known)
            r_.PreviousValues[col] = v;
        if (v < r_.PreviousValues[col] && v >= 0.0)
            r_.PreviousValues[col] = 0.0;
        const double d = v - r_.PreviousValues[col];
        if (r_.RowBroken || !known)
            out_.put(rowtext::NoValue);
        else
            cell(col, d);
        r_.ColumnTotals[col] += std::fabs(d);
    }
    if (absent(col)) {
        r_.PreviousValues[col] = 0.0;
        r_.ReadingKnown[col] = false;
    } else {
        r_.PreviousValues[col] = r_.RecordValues[col];
    }
}

void RowBuilder::volumeDifference(int col)
{
    const int a = col == 11 ? 8 : 9, b = col == 11 ? 9 : 8;
    if (r_.RowBroken || r_.afterSkip || !comparable(8, 9)) {
        out_.put(rowtext::NoValue);
        return;
    }
    const double d = std::max(0.0, r_.IntervalIncrements[a] - r_.IntervalIncrements[b]);
    cell(col, d);
    r_.ColumnTotals[col] += d;
}

void RowBuilder::mean(int col)
{
    if (absent(col) || r_.afterSkip || r_.RowBroken) {
        out_.put(rowtext::NoValue);
        return;
    }
    double v = value(col);
    if (col >= 13 && col <= 16 && r_.correctionSet)
        v = r_.correction[col - 13];
    r_.RecordValues[col] = v;
    cell(col, v);
    r_.ColumnTotals[col] += v;
    r_.RowMeans.addMean(col, v);
    if (col == 13 && r_.ValuePresent[3]) {
        r_.WeightedSums[0] += std::fabs(r_.IntervalIncrements[3]) * v;
        r_.RowMeans.addWeighted(0, r_.IntervalIncrements[3], v);
    }
    if (col == 14) {
        const int m = r_.schemeFlowCount == 1 ? 3 : 4;
        if (r_.ValuePresent[m]) {
            r_.WeightedSums[1] += std::fabs(r_.IntervalIncrements[m]) * v;
            r_.RowMeans.addWeighted(1, r_.IntervalIncrements[m], v);
        }
    }
}

void RowBuilder::t1MinusT2()
{
    // An absent temperature is no -1 in the difference.
    const bool missing = !r_.correctionSet && (absent(13) || absent(14));
    if (r_.RowBroken || r_.afterSkip || missing) {
        out_.put(rowtext::NoValue);
        return;
    }
    auto twoDecimals = [](double x) { return std::trunc(x * 100.0 + 0.5) / 100.0; };
    const double a = twoDecimals(r_.correctionSet ? r_.correction[0] : value(13));
    const double b = twoDecimals(r_.correctionSet ? r_.correction[1] : value(14));
    cell(17, a - b);
    r_.ColumnTotals[17] += a - b;
}

void RowBuilder::operatingTime()
{
    const int col = 22;
    double &current = r_.RecordValues[col];
    const double last = r_.PreviousValues[col];
    if (!absent(col))
        current = rounded(col);
    if (absent(col) || r_.afterSkip || (!r_.RowBroken && spikes(col, current, last))) {
        // No operating time in this row: it gives no hours, and the next row with a
        // good reading fits the span since the last one.
        out_.put(rowtext::NoValuePair);
        current = last;
        r_.tpGap = true;
        withoutTime_ = true;
        r_.closeRowMeans(false);
        return;
    }
    if (r_.RowBroken)
        r_.PreviousValues[col] = current;
    if (current < r_.PreviousValues[col] && current >= 0.0)
        r_.PreviousValues[col] = 0.0;
    double d = current - r_.PreviousValues[col];
    if (d < 0.0)
        d = current;
    intervals_ = spannedIntervals();
    const double most = double(r_.intervalHours()) * intervals_;
    if (r_.kind <= 1 && (d < 0.0 || d > most))
        d = most;
    r_.ColumnTotals[col] += d;
    if (r_.RowBroken) {
        brokenCell(r_.ColumnTotals[col]);
    } else {
        number(col, 0, col, d, '/');
        number(col, 1, col, r_.ColumnTotals[col], ';');
    }
    ++r_.DayRowCount;
    r_.closeRowMeans(d > 0.0);
    tp_ = float(d);
    r_.lastTp = tp_;
    r_.lastTpTime = r_.RecordTime;
    r_.tpGap = false;
    r_.PreviousValues[col] = current;
}

// The intervals a row's operating time may cover: its own, and after rows or records
// without operating time every interval since the last row that had it.
int RowBuilder::spannedIntervals() const
{
    if (!r_.tpGap || !r_.lastTpTime.isValid() || r_.kind > 1)
        return 1;
    const qint64 seconds = r_.lastTpTime.secsTo(r_.RecordTime);
    const qint64 interval = r_.kind == 0 ? 3600 : 86400;
    return int(std::max<qint64>(1, (seconds + interval / 2) / interval));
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
    static const char *const kLetters[CounterCount] = {rowtext::Power, rowtext::Failure, rowtext::Temperature,
                                                       rowtext::Flow, rowtext::Flow};
    std::array<bool, CounterCount> flag{};
    MarkText marks(r_.afterSkip ? rowtext::Power : "");
    flag[0] = delta[0] > 0.0f;
    bool pressureMark = false;
    for (int i = 0; i < CounterCount; ++i) {
        if (delta[i] > 0.005f) {
            flag[i] = true;
            if (i == 4 && pressureMark)
                continue;
            marks.add(kLetters[i]);
            pressureMark = pressureMark || i == 3;
        } else {
            delta[i] = 0.0f;
        }
    }

    float hours = 0.0f;
    bool emptyPipe = false;
    const int g1 = r_.flowChannelG1, g2 = r_.flowChannelG2;
    const EmptyPipeCounts *counts = s_.emptyPipeCounts;
    auto channelUsed = [counts](int g) { return counts && g >= 0 && g < EmptyPipeChannels && (*counts)[g] != 0; };
    if (channelUsed(g1) || channelUsed(g2)) {
        const QDateTime end = EventDateTime(buf_);
        if (end.isValid() && s_.emptyPipe) {
            hours = s_.emptyPipe->hours(r_.kind, g1, g2, end);
            emptyPipe = hours > 0.001f;
            if (emptyPipe && s_.F_EmptyPipe)
                marks.add(rowtext::EmptyPipe);
        }
    }
    marks.add(";");

    // Monthly and yearly rows span far more than the interval the balance fits a row
    // into: their counters keep their own increments.
    if (r_.kind <= 1 && !withoutTime_)
        fitIntoInterval(delta, flag, emptyPipe, marks);
    const bool fullTime = (r_.kind == 0 && tp_ >= 0.999f * float(intervals_))
        || (r_.kind == 1 && tp_ >= 23.999f * float(intervals_));
    if (fullTime && !withoutTime_) {
        if (!((emptyPipe && s_.F_EmptyPipe) || r_.afterSkip))
            marks.set(";");
        delta.fill(0.0f);
    }
    out_.put(marks.data(), marks.size());
    auto fourDecimals = [](TableText &out, double x) { AppendDecimals(out, x, 4); };
    for (int i = 0; i < CounterCount; ++i) {
        r_.ColumnTotals[24 + i] += delta[i];
        repeatable(24 + i, 0, delta[i], ';', fourDecimals);
    }
    r_.ColumnTotals[29] += hours;
    repeatable(29, 0, hours, ';', fourDecimals);
}

// The counters and the operating time together fill the interval: an excess is taken
// from the first flagged counter that can give way, a deficit goes to the first
// flagged one (or to Tu, marked "П").
void RowBuilder::fitIntoInterval(std::array<float, CounterCount> &delta, const std::array<bool, CounterCount> &flag,
                                 bool emptyPipe, MarkText &marks)
{
    const float L = intervalLength();
    auto total = [&] { return tp_ + delta[0] + delta[1] + delta[2] + delta[3] + delta[4]; };
    // A counter that neither the excess nor halving changes (huge beside the excess,
    // or not finite) cannot give way and is passed over. Every pass lowers a counter,
    // and halving a float down to a day takes some 130 passes: the bound only guards
    // rows whose rounding keeps leaving a sliver of excess.
    constexpr int kMostPasses = 1024;
    int pass = 0;
    for (float excess = total() - L; excess > 0.001f && pass < kMostPasses; excess = total() - L, ++pass) {
        bool gave = false;
        for (int i = 0; i < CounterCount && !gave; ++i) {
            if (!flag[i] || !std::isfinite(delta[i]))
                continue;
            const float lowered = delta[i] >= excess ? delta[i] - excess : delta[i] > L ? delta[i] / 2.0f : delta[i];
            gave = lowered != delta[i];
            delta[i] = lowered;
        }
        if (!gave)
            break;
    }
    const float deficit = L - total();
    if (deficit > 0.0f) {
        int first = -1;
        for (int i = 0; i < CounterCount && first < 0; ++i)
            if (flag[i])
                first = i;
        if (first >= 0) {
            delta[first] += deficit;
        } else {
            delta[0] += deficit;
            marks.set(rowtext::Power);
            if (emptyPipe && s_.F_EmptyPipe)
                marks.add(rowtext::EmptyPipe);
            marks.add(";");
        }
    }
}

// The hours a time counter gives this row: the counter's step since the last
// record, or (amount rows) the record's own value; an invalid value gives 0.
float RowBuilder::counterValue(int i)
{
    const int at = counterOffset(i, r_.system);
    if (IsInvalidFloat(buf_, at))
        return 0.0f;   // an absent counter counts nothing and keeps its last value
    const float v = DecodeRecordFloat(buf_, at);
    if (s_.intervalAmounts)
        return v;
    const float step = r_.YearChanged ? v : v - r_.counterPrevious[i];
    r_.counterPrevious[i] = v;
    return std::isfinite(step) ? step : 0.0f;   // a step past the float range counts as none
}

void RowBuilder::leakAndMixing(double share)
{
    const int column = share < 0.015 ? 30 : 32;
    if (r_.RowBroken || r_.afterSkip || !comparable(3, 4)) {
        out_.put(rowtext::NoValue);
        out_.put(rowtext::NoValue);
        return;
    }
    const double m1 = r_.IntervalIncrements[3], m2 = r_.IntervalIncrements[4];
    double leak = m1 - m2, mixing = m2 - m1;
    if (share * m1 > leak)
        leak = 0.0;
    if (share * m1 > mixing)
        mixing = 0.0;
    cell(column, 6, leak);
    cell(column + 1, 7, mixing);
    r_.ColumnTotals[column] += leak;
    r_.ColumnTotals[column + 1] += mixing;
}

void RowBuilder::heat()
{
    const float q = HeatByScheme(r_.schemeCode, r_);
    cell(34, 2, q);
    r_.ColumnTotals[34] += q;
}

void RowBuilder::m2AsM1(double share)
{
    const int column = share < 0.015 ? 35 : 36;
    if (r_.RowBroken || r_.afterSkip || !comparable(3, 4)) {
        out_.put(rowtext::NoValue);
        return;
    }
    const double m1 = r_.IntervalIncrements[3], m2 = r_.IntervalIncrements[4];
    const double m = share * m1 > m1 - m2 ? m1 : m2;
    cell(column, 4, m);
    r_.ColumnTotals[column] += m;
}

void RowBuilder::build()
{
    if (r_.YearChanged)
        yearChange();
    PutRecordDate(out_, buf_);
    out_.put(';');
    PutRecordHour(out_, buf_);
    out_.put(';');
    for (int col = 2; col <= 21; ++col) {
        const bool integratorColumn = (col >= 2 && col <= 5) || (col >= 8 && col <= 10);
        if (s_.intervalAmounts && integratorColumn)
            amount(col, col <= 5 ? col - 2 : col - 4);
        else if (s_.intervalAmounts && (col == 6 || col == 7))
            amountDifference(col);
        else if (s_.intervalAmounts && col == 17)
            amountT1MinusT2();
        else if (integratorColumn)
            integrator(col);
        else if (col == 6 || col == 7)
            difference(col);
        else if (col == 11 || col == 12)
            volumeDifference(col);
        else if (col == 17)
            t1MinusT2();
        else
            mean(col);
        if (col == 10)
            endSkippedRun();
    }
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
    out_.put('\n');
}

} // namespace

void DecodeRecordRow(TableText &out, const RecordBuffer &buf, RowState &row, const CellNumbers &numbers,
                     const RecordRowSettings &settings)
{
    RowBuilder(out, buf, row, numbers, settings).build();
}

} // namespace archives
