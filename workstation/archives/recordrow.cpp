#include "workstation/archives/recordrow.h"

#include "workstation/archives/recordlayout.h"
#include "workstation/archives/tablerows.h"

#include <cmath>

namespace archives {

namespace {

const QString kNoValue = QStringLiteral(" ----;");

bool isSummedIntegrator(int col)
{
    return col == 3 || col == 4 || col == 8 || col == 9;
}

bool keepsPresence(int col)
{
    return col == 2 || col == 3 || col == 4 || col == 8 || col == 9;
}

class RowBuilder {
public:
    RowBuilder(const RecordBuffer &buf, RowState &row, const CellNumbers &numbers, const RecordRowSettings &settings)
        : buf_(buf), r_(row), n_(numbers), s_(settings)
    {
    }

    QString build();

private:
    bool absent(int col) const { return IsInvalidFloat(buf_, fieldOffset(col, r_.system)); }
    float value(int col) const { return DecodeRecordFloat(buf_, fieldOffset(col, r_.system)); }
    double rounded(int col) const { return RoundTo(double(value(col)), s_.columnDecimals[col]); }

    void yearChange();
    void integrator(int col);
    // Cells of interval-amount rows.
    void amount(int col, int slot);
    void amountDifference(int col);
    void amountT1MinusT2();
    void amountOperatingTime();
    float counterValue(int i);
    float intervalLength() const { return s_.intervalAmounts ? 1.0f : r_.intervalHours(); }
    void difference(int col);
    void volumeDifference(int col);
    void mean(int col);
    void t1MinusT2();
    void operatingTime();
    void balance();
    void leakAndMixing(double share);
    void heat();
    void m2AsM1(double share);

    const RecordBuffer &buf_;
    RowState &r_;
    const CellNumbers &n_;
    const RecordRowSettings &s_;
    QString text_;
    float tp_ = 0.0f;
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
            r_.RecordValues[col] = rounded(col);
            if (r_.RecordValues[col] < r_.PreviousValues[col])
                r_.PreviousValues[col] = 0.0;
        } else {
            r_.PreviousValues[col] = 0.0;
        }
    }
    r_.ColumnTotals[22] = 0.0;
}

void RowBuilder::integrator(int col)
{
    if (absent(col) || r_.afterSkip) {
        text_ += n_.noValuePair();
        if (keepsPresence(col))
            r_.ValuePresent[col] = false;
        r_.PreviousValues[col] = r_.RecordValues[col];
        return;
    }
    double &current = r_.RecordValues[col];
    current = rounded(col);
    if (current < r_.PreviousValues[col] && r_.schemeCode != 59) {
        current = r_.PreviousValues[col];
        r_.RowBroken = true;
    }
    const double inc = r_.skippedCount > 0
        ? (current - r_.skipSnapshot[col]) / double(r_.skippedCount + r_.extraCount + 1)
        : current - r_.PreviousValues[col];
    if (r_.RowBroken)
        text_ += QStringLiteral(" ----/") + CellNumbers::general(current, 7, 4) + QLatin1Char(';');
    else
        text_ += n_.fmt(col, inc) + QLatin1Char('/') + n_.fmt(col, current) + QLatin1Char(';');
    r_.ColumnTotals[col] += isSummedIntegrator(col) ? inc : std::fabs(inc);
    if (keepsPresence(col)) {
        r_.ValuePresent[col] = true;
        r_.IntervalIncrements[col] = inc;
    }
    if (col == 10 && r_.skippedCount > 0) {
        r_.skippedCount = 0;
        r_.extraCount = 0;
    }
    r_.PreviousValues[col] = current;
}

// An amount cell: the record's amount of the interval and the integrator at its end.
void RowBuilder::amount(int col, int slot)
{
    if (absent(col)) {
        text_ += n_.noValuePair();
        if (keepsPresence(col))
            r_.ValuePresent[col] = false;
        return;
    }
    const float v = value(col);
    float &integrator = (*s_.integrators)[size_t(slot)];
    integrator += v;
    r_.RecordValues[col] = v;
    (*s_.runningValues)[size_t(col)] = integrator;
    text_ += CellNumbers::fixed(v, 8, 4) + QLatin1Char('/') + CellNumbers::fixed(integrator, 8, 4) + QLatin1Char(';');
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
            text_ += kNoValue;
            return;
        }
        const double d = std::max(0.0, r_.IntervalIncrements[a] - r_.IntervalIncrements[b]);
        text_ += n_.fmt(col, d) + QLatin1Char(';');
        r_.ColumnTotals[col] += d;
        return;
    }
    if (absent(3) || absent(4)) {
        text_ += kNoValue;
        return;
    }
    const double d = std::max(0.0, r_.RecordValues[a] - r_.RecordValues[b]);
    text_ += CellNumbers::fixed(d, 7, 4) + QLatin1Char(';');
    r_.ColumnTotals[col] += d;
}

void RowBuilder::amountT1MinusT2()
{
    if (r_.RowBroken || absent(13) || absent(14)) {
        text_ += kNoValue;
        return;
    }
    const double d = double(value(13)) - double(value(14));
    text_ += n_.fmt(17, d) + QLatin1Char(';');
    r_.ColumnTotals[17] += d;
}

void RowBuilder::amountOperatingTime()
{
    const int col = 22;
    if (absent(col)) {
        text_ += n_.noValuePair();
        tp_ = r_.lastTp;
        return;
    }
    const float v = value(col);
    r_.RecordValues[col] = v;
    tp_ = v;
    r_.lastTp = v;
    r_.ColumnTotals[col] += v;
    float &integrator = (*s_.integrators)[7];
    if (r_.RowBroken) {
        text_ += QStringLiteral(" ----/") + CellNumbers::general(r_.ColumnTotals[col], 7, 4) + QLatin1Char(';');
    } else {
        integrator += v;
        text_ += CellNumbers::pattern(QStringLiteral("0.00"), v) + QLatin1Char('/')
            + CellNumbers::pattern(QStringLiteral("0.00"), integrator) + QLatin1Char(';');
    }
    (*s_.runningValues)[size_t(col)] = integrator;
    ++r_.DayRowCount;
}

// M1'-M2' and M2'-M1': the meter's own hourly values, else from the increments.
void RowBuilder::difference(int col)
{
    if (r_.kind != 0) {
        const int a = col == 6 ? 3 : 4, b = col == 6 ? 4 : 3;
        if (r_.RowBroken || r_.afterSkip || !r_.ValuePresent[3] || !r_.ValuePresent[4]) {
            text_ += kNoValue;
        } else {
            const double d = std::max(0.0, r_.IntervalIncrements[a] - r_.IntervalIncrements[b]);
            text_ += n_.fmt(col, d) + QLatin1Char(';');
            r_.ColumnTotals[col] += d;
        }
    } else if (absent(col) || r_.afterSkip) {
        text_ += kNoValue;
    } else {
        const double v = value(col);
        r_.RecordValues[col] = v;
        if (r_.RowBroken)
            r_.PreviousValues[col] = v;
        if (v < r_.PreviousValues[col] && v >= 0.0)
            r_.PreviousValues[col] = 0.0;
        const double d = v - r_.PreviousValues[col];
        text_ += r_.RowBroken ? kNoValue : n_.fmt(col, d) + QLatin1Char(';');
        r_.ColumnTotals[col] += std::fabs(d);
    }
    r_.PreviousValues[col] = absent(col) ? 0.0 : r_.RecordValues[col];
}

void RowBuilder::volumeDifference(int col)
{
    const int a = col == 11 ? 8 : 9, b = col == 11 ? 9 : 8;
    if (r_.RowBroken || r_.afterSkip || !r_.ValuePresent[8] || !r_.ValuePresent[9]) {
        text_ += kNoValue;
        return;
    }
    const double d = std::max(0.0, r_.IntervalIncrements[a] - r_.IntervalIncrements[b]);
    text_ += n_.fmt(col, d) + QLatin1Char(';');
    r_.ColumnTotals[col] += d;
}

void RowBuilder::mean(int col)
{
    if (absent(col) || r_.afterSkip || r_.RowBroken) {
        text_ += kNoValue;
        return;
    }
    double v = value(col);
    if (col >= 13 && col <= 16 && r_.correctionSet)
        v = r_.correction[col - 13];
    r_.RecordValues[col] = v;
    text_ += n_.fmt(col, v) + QLatin1Char(';');
    r_.ColumnTotals[col] += v;
    if (col == 13 && r_.ValuePresent[3])
        r_.WeightedSums[0] += std::fabs(r_.IntervalIncrements[3]) * v;
    if (col == 14) {
        const int m = r_.schemeFlowCount == 1 ? 3 : 4;
        if (r_.ValuePresent[m])
            r_.WeightedSums[1] += std::fabs(r_.IntervalIncrements[m]) * v;
    }
}

void RowBuilder::t1MinusT2()
{
    // An absent temperature is no -1 in the difference.
    const bool missing = !r_.correctionSet && (absent(13) || absent(14));
    if (r_.RowBroken || r_.afterSkip || missing) {
        text_ += kNoValue;
        return;
    }
    auto twoDecimals = [](double x) { return std::trunc(x * 100.0 + 0.5) / 100.0; };
    const double a = twoDecimals(r_.correctionSet ? r_.correction[0] : value(13));
    const double b = twoDecimals(r_.correctionSet ? r_.correction[1] : value(14));
    text_ += n_.fmt(17, a - b) + QLatin1Char(';');
    r_.ColumnTotals[17] += a - b;
}

void RowBuilder::operatingTime()
{
    const int col = 22;
    if (absent(col) || r_.afterSkip) {
        text_ += n_.noValuePair();
        tp_ = r_.lastTp;
    } else {
        double &current = r_.RecordValues[col];
        current = rounded(col);
        if (r_.RowBroken)
            r_.PreviousValues[col] = current;
        if (current < r_.PreviousValues[col] && current >= 0.0)
            r_.PreviousValues[col] = 0.0;
        double d = current - r_.PreviousValues[col];
        if (d < 0.0)
            d = current;
        if (r_.kind == 0 && (d < 0.0 || d > 1.0))
            d = 1.0;
        else if (r_.kind == 1 && (d < 0.0 || d > 24.0))
            d = 24.0;
        r_.ColumnTotals[col] += d;
        if (r_.RowBroken)
            text_ += QStringLiteral(" ----/") + CellNumbers::general(r_.ColumnTotals[col], 7, 4) + QLatin1Char(';');
        else
            text_ += n_.fmt(col, d) + QLatin1Char('/') + n_.fmt(col, r_.ColumnTotals[col]) + QLatin1Char(';');
        ++r_.DayRowCount;
        tp_ = float(d);
        r_.lastTp = tp_;
    }
    r_.PreviousValues[col] = absent(col) ? 0.0 : r_.RecordValues[col];
}

void RowBuilder::balance()
{
    // Time counters: hours in the interval with the power off, in a failure, stopped
    // by t1 - t2 or by a flow limit.
    std::array<float, CounterCount> delta{};
    for (int i = 0; i < CounterCount; ++i) {
        delta[i] = counterValue(i);
        if (delta[i] < 0.0f)
            delta[i] = 0.0f;
    }
    static const QString kLetters[CounterCount] = {QStringLiteral("П"), QStringLiteral("Ф"), QStringLiteral("Т"),
                                                   QStringLiteral("Р"), QStringLiteral("Р")};
    std::array<bool, CounterCount> flag{};
    QString marks = r_.afterSkip ? QStringLiteral("П") : QString();
    flag[0] = delta[0] > 0.0f;
    bool pressureMark = false;
    for (int i = 0; i < CounterCount; ++i) {
        if (delta[i] > 0.005f) {
            flag[i] = true;
            if (i == 4 && pressureMark)
                continue;
            marks += kLetters[i];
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
        if (end.isValid() && s_.emptyPipeIntervals) {
            hours = EmptyPipeHours(r_.kind, g1, g2, end, *s_.emptyPipeIntervals);
            emptyPipe = hours > 0.001f;
            if (emptyPipe && s_.F_EmptyPipe)
                marks += QStringLiteral("О");
        }
    }
    marks += QLatin1Char(';');

    const float L = intervalLength();
    auto total = [&] { return tp_ + delta[0] + delta[1] + delta[2] + delta[3] + delta[4]; };
    for (float excess = total() - L; excess > 0.001f; excess = total() - L) {
        bool gave = false;
        for (int i = 0; i < CounterCount && !gave; ++i) {
            if (!flag[i])
                continue;
            if (delta[i] > excess) {
                delta[i] -= excess;
                gave = true;
            } else if (delta[i] > L) {
                delta[i] /= 2.0f;
                gave = true;
            }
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
            marks = emptyPipe && s_.F_EmptyPipe ? QStringLiteral("ПО;") : QStringLiteral("П;");
        }
    }
    const bool fullTime = (r_.kind == 0 && tp_ >= 0.999f) || (r_.kind == 1 && tp_ >= 23.999f);
    if (fullTime) {
        if (!((emptyPipe && s_.F_EmptyPipe) || r_.afterSkip))
            marks = QStringLiteral(";");
        delta.fill(0.0f);
    }
    text_ += marks;
    for (int i = 0; i < CounterCount; ++i) {
        r_.ColumnTotals[24 + i] += delta[i];
        text_ += CellNumbers::pattern(QStringLiteral("0.0000"), delta[i]) + QLatin1Char(';');
    }
    r_.ColumnTotals[29] += hours;
    text_ += CellNumbers::pattern(QStringLiteral("0.0000"), hours) + QLatin1Char(';');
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
    return step;
}

void RowBuilder::leakAndMixing(double share)
{
    const int column = share < 0.015 ? 30 : 32;
    if (r_.RowBroken || r_.afterSkip || !r_.ValuePresent[3] || !r_.ValuePresent[4]) {
        text_ += kNoValue + kNoValue;
        return;
    }
    const double m1 = r_.IntervalIncrements[3], m2 = r_.IntervalIncrements[4];
    double leak = m1 - m2, mixing = m2 - m1;
    if (share * m1 > leak)
        leak = 0.0;
    if (share * m1 > mixing)
        mixing = 0.0;
    text_ += n_.fmt(6, leak) + QLatin1Char(';') + n_.fmt(7, mixing) + QLatin1Char(';');
    r_.ColumnTotals[column] += leak;
    r_.ColumnTotals[column + 1] += mixing;
}

void RowBuilder::heat()
{
    const float q = HeatByScheme(r_.schemeCode, r_);
    text_ += n_.fmt(2, q) + QLatin1Char(';');
    r_.ColumnTotals[34] += q;
}

void RowBuilder::m2AsM1(double share)
{
    const int column = share < 0.015 ? 35 : 36;
    if (r_.RowBroken || r_.afterSkip || !r_.ValuePresent[3] || !r_.ValuePresent[4]) {
        text_ += kNoValue;
        return;
    }
    const double m1 = r_.IntervalIncrements[3], m2 = r_.IntervalIncrements[4];
    const double m = share * m1 > m1 - m2 ? m1 : m2;
    text_ += n_.fmt(4, m) + QLatin1Char(';');
    r_.ColumnTotals[column] += m;
}

QString RowBuilder::build()
{
    text_.reserve(400);
    if (r_.YearChanged)
        yearChange();
    text_ += FormatRecordDate(buf_, 0) + QLatin1Char(';');
    text_ += QString::number(buf_[3]) + QLatin1Char(':') + QString::number(buf_[4] / 10)
        + QString::number(buf_[4] % 10) + QLatin1Char(';');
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
    text_ += QLatin1Char('\n');
    return text_;
}

} // namespace

QString DecodeRecordRow(const RecordBuffer &buf, RowState &row, const CellNumbers &numbers,
                        const RecordRowSettings &settings)
{
    return RowBuilder(buf, row, numbers, settings).build();
}

} // namespace archives
