#include "workstation/archives/sa94rows.h"

#include "protocol/sectiondamage.h"
#include "workstation/archives/fastnumbers.h"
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
    Sa94Row(TableText &out, const RecordBuffer &buf, RowState &row, const Sa94RowSettings &s)
        : out_(out), buf_(buf), row_(row), s_(s)
    {
    }

    void build();

private:
    bool damaged(int column) const
    {
        return s_.damage && s_.record >= 0 && s_.damage->readingDamaged(column, s_.record);
    }
    bool restarts(int column) const
    {
        return s_.damage && s_.record >= 0 && s_.damage->restartsAt(column, s_.record);
    }
    void reading(int column, const ReadingField &field, int precision, int digits);
    void massBalances();
    void volumeBalances();
    void means();
    void temperatureDifference();
    float operatingTime();
    void faultTimes(float tpRow);
    bool tpKnown_ = true;   // the row has a good operating time
    void fixed(double x, int precision, int digits)
    {
        AppendFixed(out_, x, precision, digits);
        out_.put(';');
    }
    void hundredths(double x)
    {
        AppendDecimals(out_, x, 2);
        out_.put(';');
    }
    // The same for number `second` (0 or 1) of table column `col`, then `separator`:
    // most of them repeat from row to row, and the text the row before showed for the
    // same value is copied. Each of them is always written in one form.
    void repeatedFixed(int col, int second, double x, int precision, int digits, char separator = ';')
    {
        row_.shownNumbers[size_t(2 * col + second)].put(out_, x, separator, [precision, digits](TableText &out, double v) {
            AppendFixed(out, v, precision, digits);
        });
    }
    void repeatedDecimals(int col, double x, int decimals)
    {
        row_.shownNumbers[size_t(2 * col)].put(out_, x, ';', [decimals](TableText &out, double v) {
            AppendDecimals(out, v, decimals);
        });
    }

    TableText &out_;
    const RecordBuffer &buf_;
    RowState &row_;
    const Sa94RowSettings &s_;
};

void Sa94Row::build()
{
    PutRecordDate(out_, buf_);
    out_.put(';');
    PutRecordHour(out_, buf_);
    out_.put(';');
    for (int i = 0; i < 4; ++i)
        reading(i, Readings[i], 12, i == 0 ? 5 : 4);
    massBalances();
    for (int i = 4; i < 7; ++i)
        reading(i, Readings[i], 8, 4);
    volumeBalances();
    means();
    const float tpRow = operatingTime();
    faultTimes(tpRow);
    out_.put('\n');
}

// A reading and its increment since the last good one. An invalid or damaged reading
// (off the section's chain: a spike, a step back) shows the last good reading and adds
// nothing, so the next increment starts from that reading. Where the meter restarted
// the row shows its reading without an increment, and the next counts from it.
void Sa94Row::reading(int column, const ReadingField &field, int precision, int digits)
{
    const int col = field.col;
    const int offset = s_.withConfig ? field.at : field.atWithoutConfig;
    double &previous = row_.readings.previous[size_t(col)];
    if (IsInvalidFloat(buf_, offset) || damaged(column)) {
        row_.readings.increment[size_t(col)] = 0.0;
        row_.readings.current[size_t(col)] = previous;
        PutNoReading(out_);
        fixed(previous, precision, digits);
        return;
    }
    // Taken to the digits the rows show: the increments then add up, row by row and over
    // a month alike, to the difference of the shown readings.
    const double value = RoundTo(readingValue(buf_, offset, field.heat ? s_.heatFactor : 1.0f), digits);
    if (restarts(column)) {
        previous = value;
        row_.readings.increment[size_t(col)] = 0.0;
        row_.readings.current[size_t(col)] = value;
        PutNoReading(out_);
        fixed(value, precision, digits);
        return;
    }
    const double delta = value - previous;
    previous = value;
    row_.readings.current[size_t(col)] = value;
    row_.readings.increment[size_t(col)] = delta;
    row_.day.totals[size_t(col)] += delta;
    repeatedFixed(col, 0, delta, precision, digits, '/');
    fixed(value, precision, digits);
}

// M1'-M2' and M2'-M1' from the increments; no value in monthly and yearly tables.
void Sa94Row::massBalances()
{
    const double dm1 = row_.readings.increment[M1], dm2 = row_.readings.increment[M2];
    if (s_.kind >= 2) {
        PutNoValue(out_);
        PutNoValue(out_);
        return;
    }
    const double leak = std::max(0.0, dm1 - dm2);
    const double mix = dm1 <= dm2 ? dm2 - dm1 : 0.0;
    row_.day.totals[M1MinusM2] += leak;
    row_.day.totals[M2MinusM1] += mix;
    repeatedFixed(M1MinusM2, 0, leak, 12, 4);
    repeatedFixed(M2MinusM1, 0, mix, 12, 4);
}

// V1'-V2' and V2'-V1' from the increments, in single precision.
void Sa94Row::volumeBalances()
{
    const float dv1 = float(row_.readings.increment[V1]), dv2 = float(row_.readings.increment[V2]);
    const float volumeBalance[2] = {std::max(0.0f, dv1 - dv2), std::max(0.0f, dv2 - dv1)};
    for (int i = 0; i < 2; ++i) {
        row_.readings.current[size_t(V1MinusV2 + i)] = volumeBalance[i];
        row_.day.totals[size_t(V1MinusV2 + i)] += volumeBalance[i];
        repeatedFixed(V1MinusV2 + i, 0, volumeBalance[i], 12, 4);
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
            PutNoValue(out_);
            continue;
        }
        const double value = DecodeRecordFloat(buf_, offset);
        row_.readings.current[size_t(col)] = value;
        row_.day.totals[size_t(col)] += value;
        row_.day.rowMeans.addMean(col, value);
        repeatedDecimals(col, value, 2);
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
        PutNoValue(out_);
        return;
    }
    const double d = row_.readings.current[T1] - row_.readings.current[T2];
    row_.readings.current[T1MinusT2] = d;
    row_.day.totals[T1MinusT2] += d;
    repeatedDecimals(T1MinusT2, d, 2);
}

// Tp of the row: the hourly table's own value, the increment in the others; shown
// with the sum since the last total row. A row without a good one (an hour's value
// that is no number or a damaged amount, a damaged reading, a restart) shows none
// and counts no hours: the next good reading counts from the last good one.
float Sa94Row::operatingTime()
{
    const float tp = DecodeRecordFloat(buf_, TpAt);
    const bool invalid = IsInvalidFloat(buf_, TpAt);
    const bool hourDamaged = s_.hourDamage && s_.record >= 0 && s_.hourDamage->readingDamaged(0, s_.record);
    const bool none = s_.kind == 0 ? invalid || hourDamaged
                                   : invalid || damaged(Sa94OperatingTimeColumn) || restarts(Sa94OperatingTimeColumn);
    if (none) {
        if (s_.kind != 0 && !invalid && !damaged(Sa94OperatingTimeColumn))
            row_.readings.previous[Tp] = tp;
        row_.readings.current[Tp] = 0.0;
        tpKnown_ = false;
        ++row_.day.rowCount;
        row_.day.closeRowMeans(false);
        PutNoReading(out_);
        hundredths(row_.day.totals[Tp]);
        return 0.0f;
    }
    // An hour counts its record's own value, at most the hour, or what is left of an
    // hour cut short (docs/damaged-records.md, "Hours of a day"): never more than 24 h a day.
    const float tpRow = s_.kind != 0 ? float(tp - row_.readings.previous[Tp]) : std::min(tp, s_.hourLeft);
    row_.readings.previous[Tp] = tp;
    row_.readings.current[Tp] = tpRow;
    row_.day.totals[Tp] += tpRow;
    ++row_.day.rowCount;
    row_.day.closeRowMeans(tpRow > 0.0f);
    row_.shownNumbers[size_t(2 * Tp)].put(out_, tpRow, '/',
                                          [](TableText &out, double v) { AppendDecimals(out, v, 2); });
    hundredths(row_.day.totals[Tp]);
    return tpRow;
}

// НС and Tu, Te, Tdt, Tgd, Tgu, Tpt: what the period lacks of operating and fault
// time is Te; a time of 0.005 hours or less counts as none. A row without a good
// operating time lacks nothing: the next good reading counts its hours.
void Sa94Row::faultTimes(float tpRow)
{
    float tu = DecodeRecordFloat(buf_, TuAt);
    float tdt = DecodeRecordFloat(buf_, TdtAt);
    float tgu = 2.0f * DecodeRecordFloat(buf_, TguAt);
    float tgd = 2.0f * DecodeRecordFloat(buf_, TgdAt);
    const float period = s_.kind == 0 ? s_.hourLeft : s_.periodHours;
    float te = period - (tu + tdt + tgu + tgd + tpRow);
    if (te < Negligible || !tpKnown_)
        te = 0.0f;
    if (tu > Negligible)
        out_.put(rowtext::Power);
    if (te > Negligible)
        out_.put(rowtext::Failure);
    if (tdt > Negligible)
        out_.put(rowtext::Temperature);
    if (tgd > Negligible || tgu > Negligible)
        out_.put(rowtext::Flow);
    out_.put(';');
    const float times[5] = {tu, te, tdt, tgd, tgu};
    for (int i = 0; i < 5; ++i) {
        const float t = times[i] > Negligible ? times[i] : 0.0f;
        row_.day.totals[size_t(Tu + i)] += t;
        repeatedDecimals(Tu + i, t, 4);
    }
    repeatedDecimals(Tpt, 0.0, 4);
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

void Sa94RecordRow(TableText &out, const RecordBuffer &buf, RowState &row, const Sa94RowSettings &settings)
{
    Sa94Row(out, buf, row, settings).build();
}

} // namespace archives
