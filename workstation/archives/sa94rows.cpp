#include "workstation/archives/sa94rows.h"

#include "workstation/archives/fastnumbers.h"
#include "workstation/archives/tablerows.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace archives {

namespace {

using tablecolumn::Q, tablecolumn::M1, tablecolumn::M2, tablecolumn::M3, tablecolumn::V1, tablecolumn::V2,
    tablecolumn::V3, tablecolumn::T1, tablecolumn::T2, tablecolumn::Tp;

constexpr int QAt = 57;
constexpr int TpAt = 65;
constexpr int TuAt = 24, TdtAt = 73, TguAt = 77, TgdAt = 81;
constexpr int MassAt[3] = {36, 40, 44};
constexpr int VolumeAt[3] = {48, 52, 61};
// Means: t1..t4, tатм, P1..P3 by column.
constexpr std::pair<int, int> MeanFields[] = {{T1, 97},
                                              {T2, 101},
                                              {tablecolumn::T3, 105},
                                              {tablecolumn::T4, 121},
                                              {tablecolumn::TAtm, 6},
                                              {tablecolumn::P1, 109},
                                              {tablecolumn::P2, 113},
                                              {tablecolumn::P3, 117}};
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
    void reading(const ReadingField &field, int precision, int digits);
    void massBalances();
    void volumeBalances();
    void means();
    void temperatureDifference();
    float operatingTime();
    void faultTimes(float tpRow);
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
    void tenThousandths(double x)
    {
        AppendDecimals(out_, x, 4);
        out_.put(';');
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
        reading(Readings[i], 12, i == 0 ? 5 : 4);
    massBalances();
    for (int i = 4; i < 7; ++i)
        reading(Readings[i], 8, 4);
    volumeBalances();
    means();
    const float tpRow = operatingTime();
    faultTimes(tpRow);
    out_.put('\n');
}

// A reading and its increment since the last valid one. An invalid field shows the
// last reading and adds nothing, so the next increment starts from that reading.
void Sa94Row::reading(const ReadingField &field, int precision, int digits)
{
    const int col = field.col;
    const int offset = s_.withConfig ? field.at : field.atWithoutConfig;
    double &previous = row_.PreviousValues[size_t(col)];
    if (IsInvalidFloat(buf_, offset)) {
        row_.IntervalIncrements[size_t(col)] = 0.0;
        row_.RecordValues[size_t(col)] = previous;
        out_.put(rowtext::NoReading);
        fixed(previous, precision, digits);
        return;
    }
    const double value = readingValue(buf_, offset, field.heat ? s_.heatFactor : 1.0f);
    const double delta = value - previous;
    previous = value;
    row_.RecordValues[size_t(col)] = value;
    row_.IntervalIncrements[size_t(col)] = delta;
    row_.ColumnTotals[size_t(col)] += delta;
    AppendFixed(out_, delta, precision, digits);
    out_.put('/');
    fixed(value, precision, digits);
}

// M1'-M2' and M2'-M1' from the increments; no value in monthly and yearly tables.
void Sa94Row::massBalances()
{
    const double dm1 = row_.IntervalIncrements[M1], dm2 = row_.IntervalIncrements[M2];
    if (s_.kind >= 2) {
        out_.put(rowtext::NoValue);
        out_.put(rowtext::NoValue);
        return;
    }
    const double leak = std::max(0.0, dm1 - dm2);
    const double mix = dm1 <= dm2 ? dm2 - dm1 : 0.0;
    row_.ColumnTotals[tablecolumn::M1MinusM2] += leak;
    row_.ColumnTotals[tablecolumn::M2MinusM1] += mix;
    fixed(leak, 12, 4);
    fixed(mix, 12, 4);
}

// V1'-V2' and V2'-V1' from the increments, in single precision.
void Sa94Row::volumeBalances()
{
    const float dv1 = float(row_.IntervalIncrements[V1]), dv2 = float(row_.IntervalIncrements[V2]);
    const float volumeBalance[2] = {std::max(0.0f, dv1 - dv2), std::max(0.0f, dv2 - dv1)};
    for (int i = 0; i < 2; ++i) {
        row_.RecordValues[size_t(tablecolumn::V1MinusV2 + i)] = volumeBalance[i];
        row_.ColumnTotals[size_t(tablecolumn::V1MinusV2 + i)] += volumeBalance[i];
        fixed(volumeBalance[i], 12, 4);
    }
}

// t1..t4, t1-t2, tатм, P1..P3; an invalid value shows none and counts for nothing.
void Sa94Row::means()
{
    for (const auto &[col, offset] : MeanFields) {
        if (col == tablecolumn::TAtm)
            temperatureDifference();
        row_.ValuePresent[size_t(col)] = !IsInvalidFloat(buf_, offset);
        if (!row_.ValuePresent[size_t(col)]) {
            out_.put(rowtext::NoValue);
            continue;
        }
        const double value = DecodeRecordFloat(buf_, offset);
        row_.RecordValues[size_t(col)] = value;
        row_.ColumnTotals[size_t(col)] += value;
        row_.RowMeans.addMean(col, value);
        hundredths(value);
        if (col == T1) {
            row_.WeightedSums[0] += std::fabs(row_.IntervalIncrements[M1]) * value;
            row_.RowMeans.addWeighted(0, row_.IntervalIncrements[M1], value);
        }
        if (col == T2) {
            const double dm = row_.schemeFlowCount == 1 ? row_.IntervalIncrements[M1] : row_.IntervalIncrements[M2];
            row_.WeightedSums[1] += std::fabs(dm) * value;
            row_.RowMeans.addWeighted(1, dm, value);
        }
    }
}

// t1-t2 only when both temperatures are valid.
void Sa94Row::temperatureDifference()
{
    if (!row_.ValuePresent[T1] || !row_.ValuePresent[T2]) {
        out_.put(rowtext::NoValue);
        return;
    }
    const double d = row_.RecordValues[T1] - row_.RecordValues[T2];
    row_.RecordValues[tablecolumn::T1MinusT2] = d;
    row_.ColumnTotals[tablecolumn::T1MinusT2] += d;
    hundredths(d);
}

// Tp of the row: the hourly table's own value, the increment in the others; shown
// with the sum since the last total row.
float Sa94Row::operatingTime()
{
    const float tp = DecodeRecordFloat(buf_, TpAt);
    const float tpRow = s_.kind == 0 ? tp : float(tp - row_.PreviousValues[Tp]);
    row_.PreviousValues[Tp] = tp;
    row_.RecordValues[Tp] = tpRow;
    row_.ColumnTotals[Tp] += tpRow;
    ++row_.DayRowCount;
    row_.closeRowMeans(tpRow > 0.0f);
    AppendDecimals(out_, tpRow, 2);
    out_.put('/');
    hundredths(row_.ColumnTotals[Tp]);
    return tpRow;
}

// НС and Tu, Te, Tdt, Tgd, Tgu, Tpt: what the period lacks of operating and fault
// time is Te; a time of 0.005 hours or less counts as none.
void Sa94Row::faultTimes(float tpRow)
{
    float tu = DecodeRecordFloat(buf_, TuAt);
    float tdt = DecodeRecordFloat(buf_, TdtAt);
    float tgu = 2.0f * DecodeRecordFloat(buf_, TguAt);
    float tgd = 2.0f * DecodeRecordFloat(buf_, TgdAt);
    const float period = s_.kind == 0 ? 1.0f : 24.0f;
    float te = period - (tu + tdt + tgu + tgd + tpRow);
    if (te < Negligible)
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
        row_.ColumnTotals[size_t(tablecolumn::Tu + i)] += t;
        tenThousandths(t);
    }
    tenThousandths(0.0);
}

} // namespace

void Sa94RecordRow(TableText &out, const RecordBuffer &buf, RowState &row, const Sa94RowSettings &settings)
{
    Sa94Row(out, buf, row, settings).build();
}

} // namespace archives
