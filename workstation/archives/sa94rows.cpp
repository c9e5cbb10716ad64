#include "workstation/archives/sa94rows.h"

#include "protocol/sectiondamage.h"
#include "workstation/archives/dayendrecords.h"
#include "workstation/archives/fastnumbers.h"
#include "workstation/archives/restartcarries.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/archives/tablerows.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace archives {

namespace {

using namespace tablecolumn;

constexpr int QAt = 57;
constexpr int TpAt = 65;
constexpr int TuAt = 24, TdtAt = 73, TguAt = 77, TgdAt = 81;
constexpr int MassAt[3] = {36, 40, 44};
constexpr int VolumeAt[3] = {48, 52, 61};
// Means: t1..t4, tатм, P1..P3 by column.
constexpr std::pair<int, int> MeanFields[] = {{T1, 97},  {T2, 101}, {T3, 105}, {T4, 121},
                                              {TAtm, 6}, {P1, 109}, {P2, 113}, {P3, 117}};
constexpr double Negligible = 0.005;

// The reading columns in row order: column, field offset with and without the
// configuration (masses or volumes in the M columns), divided by the heat factor.
struct ReadingField {
    int col;
    int at;
    int atWithoutConfig;
    bool heat;
};
constexpr ReadingField Readings[] = {{Q, QAt, QAt, true},
                                     {M1, MassAt[0], VolumeAt[0], false},
                                     {M2, MassAt[1], VolumeAt[1], false},
                                     {M3, MassAt[2], VolumeAt[2], false},
                                     {V1, VolumeAt[0], VolumeAt[0], false},
                                     {V2, VolumeAt[1], VolumeAt[1], false},
                                     {V3, VolumeAt[2], VolumeAt[2], false}};

// The value of a valid reading as the row shows it.
double readingValue(const RecordBuffer &buf, int offset, float divisor)
{
    return double(DecodeRecordFloat(buf, offset) / divisor);
}

class Sa94Row {
public:
    Sa94Row(TypedCell *cells, const RecordBuffer &buf, RowState &row, const RowForms &forms, const Sa94RowSettings &s)
        : cells_(cells), buf_(buf), row_(row), f_(forms), s_(s)
    {
    }

    // The row; the hours it counts, operating and fault times.
    float build();

private:
    bool damaged(int column) const
    {
        return s_.damage && s_.record >= 0 && s_.damage->readingDamaged(column, s_.record);
    }
    bool restarts(int column) const
    {
        return s_.damage && s_.record >= 0 && s_.damage->restartsAt(column, s_.record);
    }
    void reading(int column, const ReadingField &field, uint8_t form);
    void growth(int col, uint8_t form, double value, double delta);
    void massBalances();
    void volumeBalances();
    void means();
    void temperatureDifference();
    float operatingTime();
    float faultTimes(float tpRow);
    bool tpKnown_ = true;   // the row has a good operating time

    TypedCell *cells_;
    const RecordBuffer &buf_;
    RowState &row_;
    const RowForms &f_;
    const Sa94RowSettings &s_;
};

float Sa94Row::build()
{
    typed::text(cells_[Date], TextForm::RecordDate, typed::recordBytes(buf_[0], buf_[1], buf_[2]));
    typed::text(cells_[Time], TextForm::RecordHour, typed::recordBytes(0, buf_[3], buf_[4]));
    for (int i = 0; i < 4; ++i)
        reading(i, Readings[i], i == 0 ? f_.fixed12x5 : f_.fixed12x4);
    massBalances();
    for (int i = 4; i < 7; ++i)
        reading(i, Readings[i], f_.fixed84);
    volumeBalances();
    means();
    const float tpRow = operatingTime();
    return tpRow + faultTimes(tpRow);
}

// A reading and its increment since the last good one. An invalid or damaged reading
// (off the section's chain: a spike, a step back) shows the last good reading and adds
// nothing, so the next increment starts from that reading. Where the meter restarted
// the row shows its reading without an increment, and the next counts from it.
void Sa94Row::reading(int column, const ReadingField &field, uint8_t form)
{
    const int digits = form == f_.fixed12x5 ? 5 : 4;
    const int col = field.col;
    const int offset = s_.withConfig ? field.at : field.atWithoutConfig;
    double &previous = row_.readings.previous[size_t(col)];
    if (IsInvalidFloat(buf_, offset) || damaged(column)) {
        row_.readings.increment[size_t(col)] = 0.0;
        row_.readings.current[size_t(col)] = previous;
        typed::noGrowth(cells_[col], form, previous);
        return;
    }
    // Taken to the digits the rows show: the increments then add up, row by row and over
    // a month alike, to the difference of the shown readings.
    const double value = RoundTo(readingValue(buf_, offset, field.heat ? s_.heatFactor : 1.0f), digits);
    RestartCarries::Carry carry;   // a restart a finer section saw inside the row counts what it counted
    if (restarts(column) && CarriedOver(row_.damage, column, carry)) {
        KeepNewCount(row_.damage, col, RoundTo(carry.newCount, digits));
        growth(col, form, value, value - previous + carry.sum);
        return;
    }
    if (restarts(column)) {
        // A new count below the one the table showed.
        const CellDecision decision = value < previous ? CellDecision::Restart : CellDecision::NoGrowth;
        previous = value;
        row_.readings.increment[size_t(col)] = 0.0;
        row_.readings.current[size_t(col)] = value;
        typed::noGrowth(cells_[col], form, value, decision);
        // The new count's readings show four or five decimals: a start at 0 is no mark.
        return;
    }
    growth(col, form, value, value - previous);
}

// A reading `value` of column `col` that grew by `delta` since the row before.
void Sa94Row::growth(int col, uint8_t form, double value, double delta)
{
    row_.readings.previous[size_t(col)] = value;
    row_.readings.current[size_t(col)] = value;
    row_.readings.increment[size_t(col)] = delta;
    row_.day.totals[size_t(col)] += delta;
    typed::growth(cells_[col], form, delta, form, value);
}

// M1'-M2' and M2'-M1' from the increments; no value in monthly and yearly tables.
void Sa94Row::massBalances()
{
    const double dm1 = row_.readings.increment[M1], dm2 = row_.readings.increment[M2];
    if (s_.kind >= 2) {
        typed::none(cells_[M1MinusM2]);
        typed::none(cells_[M2MinusM1]);
        return;
    }
    const double leak = std::max(0.0, dm1 - dm2);
    const double mix = dm1 <= dm2 ? dm2 - dm1 : 0.0;
    row_.day.totals[M1MinusM2] += leak;
    row_.day.totals[M2MinusM1] += mix;
    typed::number(cells_[M1MinusM2], f_.fixed12x4, leak);
    typed::number(cells_[M2MinusM1], f_.fixed12x4, mix);
}

// V1'-V2' and V2'-V1' from the increments, in single precision.
void Sa94Row::volumeBalances()
{
    const float dv1 = float(row_.readings.increment[V1]), dv2 = float(row_.readings.increment[V2]);
    const float volumeBalance[2] = {std::max(0.0f, dv1 - dv2), std::max(0.0f, dv2 - dv1)};
    for (int i = 0; i < 2; ++i) {
        row_.readings.current[size_t(V1MinusV2 + i)] = volumeBalance[i];
        row_.day.totals[size_t(V1MinusV2 + i)] += volumeBalance[i];
        typed::number(cells_[V1MinusV2 + i], f_.fixed12x4, volumeBalance[i]);
    }
}

// t1..t4, t1-t2, tатм, P1..P3; an invalid value shows none and counts for nothing.
void Sa94Row::means()
{
    for (const auto &[col, offset] : MeanFields) {
        if (col == TAtm)
            temperatureDifference();
        row_.readings.present[size_t(col)] = !IsInvalidFloat(buf_, offset);
        if (!row_.readings.present[size_t(col)]) {
            typed::none(cells_[col]);
            continue;
        }
        const double value = DecodeRecordFloat(buf_, offset);
        row_.readings.current[size_t(col)] = value;
        row_.day.totals[size_t(col)] += value;
        row_.day.rowMeans.addMean(col, value);
        typed::number(cells_[col], f_.decimals2, value);
        if (col == T1) {
            row_.day.weighted[0] += std::fabs(row_.readings.increment[M1]) * value;
            row_.day.rowMeans.addWeighted(0, row_.readings.increment[M1], value);
        }
        if (col == T2) {
            const double dm = row_.table.schemeFlowCount == 1 ? row_.readings.increment[M1] : row_.readings.increment[M2];
            row_.day.weighted[1] += std::fabs(dm) * value;
            row_.day.rowMeans.addWeighted(1, dm, value);
        }
    }
}

// t1-t2 only when both temperatures are valid.
void Sa94Row::temperatureDifference()
{
    if (!row_.readings.present[T1] || !row_.readings.present[T2]) {
        typed::none(cells_[T1MinusT2]);
        return;
    }
    const double d = f_.shownDifference(f_.decimals2, row_.readings.current[T1], f_.decimals2, row_.readings.current[T2]);
    row_.readings.current[T1MinusT2] = d;
    row_.day.totals[T1MinusT2] += d;
    typed::number(cells_[T1MinusT2], f_.decimals2, d);
}

// Tp of the row: the hourly table's own value, the increment in the others (a restart
// the finer rows span, the hours they count); shown with the sum since the last total
// row. A row without a good one (an hour's value that is no number or a damaged amount,
// a damaged reading, another restart) shows none and counts no hours: the next good
// reading counts from the last good one.
float Sa94Row::operatingTime()
{
    const float tp = DecodeRecordFloat(buf_, TpAt);
    const bool invalid = IsInvalidFloat(buf_, TpAt);
    const bool hourDamaged = s_.hourDamage && s_.record >= 0 && s_.hourDamage->readingDamaged(0, s_.record);
    const bool restart = s_.kind != 0 && restarts(Sa94OperatingTimeColumn);
    const bool carried = restart && s_.restartHours >= 0.0;
    const bool none = s_.kind == 0 ? invalid || hourDamaged
                                   : invalid || damaged(Sa94OperatingTimeColumn) || (restart && !carried);
    if (none) {
        if (s_.kind != 0 && !invalid && !damaged(Sa94OperatingTimeColumn))
            row_.readings.previous[Tp] = tp;
        row_.readings.current[Tp] = 0.0;
        tpKnown_ = false;
        ++row_.day.rowCount;
        row_.day.closeRowMeans(false);
        typed::noGrowth(cells_[Tp], f_.decimals2, row_.day.totals[Tp]);
        return 0.0f;
    }
    // An hour counts its record's own value, at most the hour, or what is left of an
    // hour cut short (docs/damaged-records.md, "Hours of a day"): never more than 24 h a day.
    const float tpRow = carried       ? float(s_.restartHours)
                        : s_.kind != 0 ? float(tp - row_.readings.previous[Tp])
                                       : std::min(tp, s_.hourLeft);
    row_.readings.previous[Tp] = tp;
    row_.readings.current[Tp] = tpRow;
    row_.day.totals[Tp] += tpRow;
    ++row_.day.rowCount;
    row_.day.closeRowMeans(tpRow > 0.0f);
    typed::growth(cells_[Tp], f_.decimals2, tpRow, f_.decimals2, row_.day.totals[Tp]);
    return tpRow;
}

// НС and Tu, Te, Tdt, Tgd, Tgu, Tpt: what the period lacks of operating and fault
// time is Te; a time of 0.005 hours or less counts as none. A row without a good
// operating time lacks nothing: the next good reading counts its hours.
float Sa94Row::faultTimes(float tpRow)
{
    float tu = DecodeRecordFloat(buf_, TuAt);
    if (s_.kind == 0 && s_.powerOffAdded != 0.0f)
        tu = std::max(0.0f, tu + s_.powerOffAdded);
    float tdt = DecodeRecordFloat(buf_, TdtAt);
    float tgu = 2.0f * DecodeRecordFloat(buf_, TguAt);
    float tgd = 2.0f * DecodeRecordFloat(buf_, TgdAt);
    const float period = s_.kind == 0 ? s_.hourLeft : s_.periodHours;
    float te = period - (tu + tdt + tgu + tgd + tpRow);
    if (te < Negligible || !tpKnown_)
        te = 0.0f;
    unsigned marks = 0;
    if (tu > Negligible)
        marks |= PowerMark;
    if (te > Negligible)
        marks |= FailureMark;
    if (tdt > Negligible)
        marks |= TemperatureMark;
    if (tgd > Negligible || tgu > Negligible)
        marks |= FlowMark;
    typed::text(cells_[Faults], TextForm::Marks, marks);
    const float times[5] = {tu, te, tdt, tgd, tgu};
    float counted = 0.0f;
    for (int i = 0; i < 5; ++i) {
        const float t = times[i] > Negligible ? times[i] : 0.0f;
        row_.day.totals[size_t(Tu + i)] += t;
        typed::number(cells_[Tu + i], f_.decimals4, t);
        counted += t;
    }
    typed::number(cells_[Tpt], f_.decimals4, 0.0);
    return counted;
}

} // namespace

std::vector<int> Sa94DamageOffsets(const Sa94RowSettings &settings)
{
    std::vector<int> offsets;
    for (const ReadingField &field : Readings)
        offsets.push_back(settings.withConfig ? field.at : field.atWithoutConfig);
    if (settings.kind != 0)
        offsets.push_back(TpAt);
    return offsets;
}

void Sa94DayEndFields(const Sa94RowSettings &settings, DayEndLayout &layout)
{
    const std::vector<int> readings = Sa94DamageOffsets(settings);
    for (size_t slot = 0; slot < size_t(Sa94ReadingColumns); ++slot)
        layout.running.push_back({readings[slot], int(slot)});
    layout.integratorSlots = Sa94ReadingColumns;
    for (const auto &mean : MeanFields)
        layout.means.push_back(mean.second);
    layout.ownTimes = {TuAt, TdtAt, TguAt, TgdAt};
    layout.powerOffTime = TuAt;
    layout.operatingTime = TpAt;
    layout.operatingTimeSlot = Sa94OperatingTimeColumn;
}

bool Sa94PowerOffHours(const RecordBuffer &record, double most, double &hours)
{
    if (IsInvalidFloat(record, TuAt))
        return false;
    const double tu = DecodeRecordFloat(record, TuAt);
    if (!(tu >= 0.0 && tu <= most))
        return false;
    hours = tu > Negligible ? tu : 0.0;
    return true;
}

CarryInputs Sa94CarryInputs(const Sa94RowSettings &settings)
{
    CarryInputs in;
    in.kind = settings.kind;
    for (const ReadingField &field : Readings) {
        in.offsets.push_back(settings.withConfig ? field.at : field.atWithoutConfig);
        in.divisors.push_back(field.heat ? settings.heatFactor : 1.0f);
        in.decimals.push_back(field.col == Q ? 5 : 4);
    }
    in.oldestFirstOtherwise = true;
    return in;
}

void Sa94StartReadings(RowState &row, const Sa94RecordAt &daily, const std::vector<Sa94RecordAt> &firstDay,
                       const Sa94RowSettings &settings)
{
    const auto spoilt = [](const Sa94RecordAt &r, int column, int offset) {
        return IsInvalidFloat(r.record, offset) || r.damage.readingDamaged(column, r.index);
    };
    for (int i = 0; i < Sa94ReadingColumns; ++i) {
        const ReadingField &field = Readings[i];
        const int offset = settings.withConfig ? field.at : field.atWithoutConfig;
        if (spoilt(daily, i, offset) || daily.damage.restartsAt(i, daily.index))
            continue;
        // The day's first good hourly reading: the row that counts from the day's start.
        const auto hour = std::find_if(firstDay.begin(), firstDay.end(),
                                       [&](const Sa94RecordAt &r) { return !spoilt(r, i, offset); });
        if (hour == firstDay.end() || hour->damage.restartsAt(i, hour->index))
            continue;
        const int digits = field.col == Q ? 5 : 4;
        const float divisor = field.heat ? settings.heatFactor : 1.0f;
        const double start = RoundTo(readingValue(daily.record, offset, divisor), digits);
        // A daily reading above the hour's is none of this count's (a restart between).
        if (start >= 0.0 && start <= RoundTo(readingValue(hour->record, offset, divisor), digits))
            row.readings.previous[size_t(field.col)] = start;
    }
}

float Sa94RecordRow(TypedCell *cells, const RecordBuffer &buf, RowState &row, const RowForms &forms,
                    const Sa94RowSettings &settings)
{
    return Sa94Row(cells, buf, row, forms, settings).build();
}

} // namespace archives
