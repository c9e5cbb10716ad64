#include "workstation/archives/tablerows.h"

#include "platform/numformat.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/enthalpy.h"
#include "workstation/archives/fastnumbers.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/recordtables.h"

#include <cmath>
#include <functional>

namespace archives {

namespace {

const QString kNoValue = QStringLiteral(" ----;");

int hourLabel(const QDateTime &t)
{
    return t.time().hour() + 1;
}

} // namespace

bool RecordDateTime(const RecordBuffer &buf, QDateTime &out)
{
    const int hour = buf[3], minute = buf[4];
    if (hour == 0 || hour > 24 || minute > 59)
        return false;
    QDate date(2000 + buf[2], buf[1], buf[0]);
    if (buf[0] > 31 || buf[1] > 12 || !date.isValid())
        date = QDate(2000, 1, 1);
    out = QDateTime(date, QTime(hour - 1, minute), Qt::UTC);
    return true;
}

QString TableDate(const QDate &d)
{
    return numfmt::formatDate(d);
}

CellNumbers::CellNumbers(bool seven, const std::array<QString, 24> &formats) : seven_(seven), formats_(formats)
{
    for (size_t c = 0; c < formats.size(); ++c)
        decimals_[c] = PatternDecimals(formats[c]);
}

QString CellNumbers::fmt(int col, double x) const
{
    if (seven_)
        return general(x, 7, 4);
    return decimals_[size_t(col)] >= 0 ? FormatDecimals(x, decimals_[size_t(col)])
                                       : numfmt::formatFloat(formats_[size_t(col)], x);
}

QString CellNumbers::pattern(const QString &p, double x)
{
    const int decimals = PatternDecimals(p);
    return decimals >= 0 ? FormatDecimals(x, decimals) : numfmt::formatFloat(p, x);
}

QString CellNumbers::general(double x, int precision, int digits)
{
    return numfmt::floatToStrF(x, numfmt::FloatFormat::General, precision, digits);
}

QString CellNumbers::fixed(double x, int precision, int digits)
{
    return numfmt::floatToStrF(x, numfmt::FloatFormat::Fixed, precision, digits);
}

TableRows::TableRows(DecodingSession &session, RowState &row, ArchiveTableWriter &writer,
                     const RecordBuffer &record, const CellNumbers &numbers)
    : session_(session), row_(row), writer_(writer), record_(record), numbers_(numbers)
{
}

void TableRows::writeRow(const QString &text)
{
    writer_.write(text);
}

TableRows::Placement TableRows::PlaceRecord(int hour)
{
    const QDate date = row_.RecordTime.date();
    if (row_.ResyncPending) {
        if (row_.SkipThroughDate >= date)
            return Placement::Resync;
        if (hour >= 2 && hour <= 24)
            WriteHourRows(date, 1, hour, 0);
        row_.ResyncPending = false;
    } else if (row_.HavePreviousRecord) {
        if (FillRecordGap() == 2)
            return Placement::Repeat;
    } else if (row_.kind == 0 && hour >= 2) {
        row_.LeadingFill = true;
        WriteHourRows(date, 1, hour, 0);
    }
    row_.LeadingFill = false;
    row_.PreviousRecordTime = row_.RecordTime;
    row_.HavePreviousRecord = true;
    return row_.ResyncPending ? Placement::Resync : Placement::Row;
}

int TableRows::FillRecordGap()
{
    const QDateTime &p = row_.PreviousRecordTime;
    const QDateTime &c = row_.RecordTime;
    if (p.date().year() < c.date().year())
        row_.YearChanged = true;
    const int lp = hourLabel(p), lc = hourLabel(c);
    if (row_.kind == 1) {
        const qint64 days = p.date().daysTo(c.date());
        const int years = c.date().year() - p.date().year();
        if (days >= 2 && (years == 0 || years == 1)) {
            WriteHourRows(p.date(), 1, int(days), 1);
            return 1;
        }
        return 0;
    }
    if (row_.kind != 0)
        return 0;
    if (p.date() != c.date()) {
        WriteHourRows(p.date(), lp + 1, 25, 0);
        if (lc > 1)
            WriteHourRows(c.date(), 1, lc, 0);
        return 1;
    }
    if (lc - lp >= 2) {
        WriteHourRows(c.date(), lp + 1, lc, 0);
        return 1;
    }
    if (lc < lp) {
        WriteHourRows(p.date(), lp + 1, 25, 0);
        row_.ResyncPending = true;
        row_.SkipThroughDate = p.date();
        return 1;
    }
    return lc == lp ? 2 : 0;
}

QString TableRows::fillerIntegrator(int col) const
{
    const int offset = fieldOffset(col, row_.system);
    double value = row_.RecordValues[col];
    if (!IsInvalidFloat(record_, offset)) {
        value = DecodeRecordFloat(record_, offset);
        row_.RecordValues[col] = value;
    }
    if (row_.LeadingFill) {
        const int tpAt = fieldOffset(22, row_.system);
        if (!IsInvalidFloat(record_, tpAt) && DecodeRecordFloat(record_, tpAt) <= 1.0f)
            value = 0.0;
    }
    return QStringLiteral(" ----/") + CellNumbers::pattern(QStringLiteral("0.00"), value) + QLatin1Char(';');
}

void TableRows::WriteHourRows(const QDate &date, int first, int end, int mode)
{
    const double hours = mode == 0 ? 1.0 : 24.0;
    const QString timeTail = CellNumbers::pattern(QStringLiteral("0.00"), hours) + QLatin1Char(';')
        + QStringLiteral("0,00;0,00;0,00;0,00;0,00;") + kNoValue.repeated(7);
    for (int q = first; q < end; ++q) {
        const QDate rowDate = mode == 0 ? date : date.addDays(q);
        QString text = TableDate(rowDate) + QLatin1Char(';');
        text += mode == 0 ? QString::number(q) + QStringLiteral(":00;") : QStringLiteral("24:00;");
        for (int col = 2; col <= 21; ++col) {
            const bool integrator = (col >= 2 && col <= 5) || (col >= 8 && col <= 10);
            text += integrator ? fillerIntegrator(col) : kNoValue;
        }
        text += QStringLiteral(" ----/") + CellNumbers::pattern(QStringLiteral("0.00"), row_.ColumnTotals[22])
            + QLatin1Char(';');
        text += QStringLiteral("П;") + timeTail + QLatin1Char('\n');
        writeRow(text);
        row_.DayTotalsWritten = false;
        row_.ColumnTotals[24] += hours;
        if (mode == 0 && q == 24 && hourlyLeft_ > 0)
            AddItogRec(rowDate);
    }
}

TableRows::DayMeans TableRows::dayMeans() const
{
    const auto &ct = row_.ColumnTotals;
    const int m = row_.schemeFlowCount == 1 ? 3 : 4;
    DayMeans d;
    d.t1 = ct[3] != 0.0 ? row_.WeightedSums[0] / ct[3] : perRow(13);
    d.t2 = ct[m] != 0.0 ? row_.WeightedSums[1] / ct[m] : perRow(14);
    return d;
}

double TableRows::perRow(int col) const
{
    return row_.DayRowCount == 0 ? 0.0 : row_.ColumnTotals[col] / row_.DayRowCount;
}

void TableRows::resetDaySums()
{
    row_.ColumnTotals.fill(0.0);
    row_.WeightedSums.fill(0.0);
    row_.DayRowCount = 0;
    row_.DayTotalsWritten = true;
}

namespace {

// How one total-row form writes its cells.
struct TotalForm {
    std::function<QString(double)> q;          // column 2
    std::function<QString(double)> sums;       // columns 3..12
    std::function<QString(double)> means;      // 13, 14, 17
    std::function<QString(int, double)> meanOf;// 15, 16, 18..21 (column, value)
    std::function<QString(double)> tp;         // 22
    std::function<QString(double)> faults;     // 23
    std::function<QString(double)> times;      // 24..36
};

} // namespace

static QString totalRow(const QString &head, const TotalForm &f, const RowState &r, double t1, double t2,
                        const std::function<double(int)> &perRow)
{
    const auto &ct = r.ColumnTotals;
    QString text = head;
    text += f.q(ct[2]) + QLatin1Char(';');
    for (int c = 3; c <= 12; ++c)
        text += f.sums(ct[c]) + QLatin1Char(';');
    text += f.means(t1) + QLatin1Char(';') + f.means(t2) + QLatin1Char(';');
    for (int c : {15, 16})
        text += f.meanOf(c, perRow(c)) + QLatin1Char(';');
    text += f.means(t1 - t2) + QLatin1Char(';');
    for (int c = 18; c <= 21; ++c)
        text += f.meanOf(c, perRow(c)) + QLatin1Char(';');
    text += f.tp(ct[22]) + QLatin1Char(';');
    text += f.faults(double(float(ct[24] + ct[25] + ct[26] + ct[27] + ct[28]))) + QLatin1Char(';');
    for (int c = 24; c <= 36; ++c)
        text += f.times(ct[c]) + QLatin1Char(';');
    return text + QLatin1Char('\n');
}

void TableRows::AddItogRec(const QDate &date)
{
    const bool seven = session_.context.F_Seven;
    const auto &formats = session_.context.tables.ColumnFormats;
    auto pattern = [seven](const char *p) {
        return [seven, p](double x) {
            return seven ? CellNumbers::general(x, 7, 4) : CellNumbers::pattern(QLatin1String(p), x);
        };
    };
    auto plain = [](double x) { return CellNumbers::pattern(QStringLiteral("0.00"), x); };
    TotalForm f;
    f.q = pattern("0.00000");
    f.sums = pattern("0.0000");
    f.means = plain;
    f.meanOf = [&](int c, double x) { return seven ? CellNumbers::general(x, 7, 4) : CellNumbers::pattern(formats[c], x); };
    f.tp = plain;
    f.faults = pattern("0.00");
    f.times = plain;
    const DayMeans m = dayMeans();
    writeRow(totalRow(TableDate(date) + QStringLiteral(";Итого;"), f, row_, m.t1, m.t2,
                      [this](int c) { return perRow(c); }));
    resetDaySums();
}

void TableRows::AddItogRecSa94(const QDate &date)
{
    const auto &formats = session_.context.tables.ColumnFormats;
    auto plain = [](double x) { return CellNumbers::pattern(QStringLiteral("0.00"), x); };
    TotalForm f;
    f.q = [](double x) { return CellNumbers::fixed(x, 12, 5); };
    f.sums = [](double x) { return CellNumbers::fixed(x, 12, 4); };
    f.means = plain;
    f.meanOf = [&](int c, double x) { return CellNumbers::pattern(formats[c], x); };
    f.tp = plain;
    f.faults = plain;
    f.times = plain;
    const DayMeans m = dayMeans();
    writeRow(totalRow(TableDate(date) + QStringLiteral(";Итого;"), f, row_, m.t1, m.t2,
                      [this](int c) { return perRow(c); }));
    resetDaySums();
}

void TableRows::AddDayItogRec(const QDate &date)
{
    const bool seven = session_.context.F_Seven;
    const auto &formats = session_.context.tables.ColumnFormats;
    auto fixed = [](int digits) { return [digits](double x) { return CellNumbers::fixed(x, 7, digits); }; };
    TotalForm f;
    f.q = fixed(4);
    f.sums = fixed(4);
    f.means = fixed(1);
    f.meanOf = [&](int c, double x) { return seven ? CellNumbers::general(x, 7, 4) : CellNumbers::pattern(formats[c], x); };
    f.tp = fixed(2);
    f.faults = fixed(2);
    f.times = fixed(4);
    const DayMeans m = dayMeans();
    writeRow(totalRow(TableDate(date) + QStringLiteral(";Итого;"), f, row_, m.t1, m.t2,
                      [this](int c) { return perRow(c); }));
    resetDaySums();
}

void TableRows::AddDailyRec(const QDate &date)
{
    const auto &ct = row_.ColumnTotals;
    const auto &running = session_.state.ColumnRunningValues2;
    auto f8 = [](double x, int digits) { return CellNumbers::fixed(x, 8, digits); };
    QString text = TableDate(date) + QStringLiteral(";24:00;");
    for (int c = 2; c <= 12; ++c) {
        const bool pair = c <= 5 || (c >= 8 && c <= 10);
        text += f8(ct[c], 4) + (pair ? QLatin1Char('/') + f8(running[c], 4) : QString()) + QLatin1Char(';');
    }
    const DayMeans m = dayMeans();
    auto one = [](double x) { return CellNumbers::pattern(QStringLiteral("0.0"), x); };
    text += one(m.t1) + QLatin1Char(';') + one(m.t2) + QLatin1Char(';');
    text += f8(ct[15], 1) + QLatin1Char(';') + f8(ct[16], 1) + QLatin1Char(';');
    text += one(m.t1 - m.t2) + QLatin1Char(';');
    for (int c = 18; c <= 21; ++c)
        text += f8(ct[c], 1) + QLatin1Char(';');
    text += f8(ct[22], 2) + QLatin1Char('/') + f8(running[22], 2) + QLatin1Char(';');
    bool missing = ct[22] == 0.0;
    QString letters;
    if (ct[24] > 0.005)
        letters += QStringLiteral("П");
    if (ct[25] > 0.005)
        letters += QStringLiteral("Ф");
    if (ct[26] > 0.005)
        letters += QStringLiteral("Т");
    if (ct[27] > 0.005 || ct[28] > 0.005)
        letters += QStringLiteral("Р");
    if (ct[29] > 0.005)
        letters += QStringLiteral("О");
    if (ct[25] > 0.005 || ct[26] > 0.005 || ct[27] > 0.005 || ct[28] > 0.005 || ct[29] > 0.005)
        missing = false;
    text += letters + QLatin1Char(';');
    for (int c = 24; c <= 36; ++c)
        text += f8(ct[c], 1) + QLatin1Char(';');
    text += QLatin1Char('\n');
    resetDaySums();
    if (missing) {
        // The filler row stands for this day only: its 24 hours do not go into the
        // next day's row.
        WriteHourRows(date, 0, 1, 1);
        row_.ColumnTotals[24] = 0.0;
    } else {
        writeRow(text);
    }
    row_.DayTotalsWritten = true;
}

void WriteRecordTable(DecodingSession &session, ArchiveTableWriter &writer, RowState &row,
                      const RecordBuffer &record, const CellNumbers &numbers, qint64 &count,
                      std::pair<int, int> flowChannels, const std::function<void()> &prepare,
                      const std::function<void(qint64, TableRows &)> &walk)
{
    const int kind = row.kind;
    OpenRecordTable(session, writer, kind, row.system);
    row.schemeCode = session.state.schemeCode(row.system);
    row.schemeFlowCount = session.context.schemes.LastSchemeFlowCount();
    row.flowChannelG1 = flowChannels.first;
    row.flowChannelG2 = flowChannels.second;
    session.progressShow(count);
    if (prepare)
        prepare();
    TableRows rows(session, row, writer, record, numbers);
    for (qint64 r = count - 1; r >= 0; --r) {
        rows.setHourlyRecordsLeft(kind == 0 ? count : 0);
        walk(r, rows);
    }
    rows.setHourlyRecordsLeft(kind == 0 ? count : 0);
    if (!row.DayTotalsWritten && kind == 0 && count != 0)
        rows.AddItogRec(row.rowDate);
    session.closeTable(writer);
    session.progressHide();
}

float HeatByScheme(int8_t code, const RowState &row)
{
    const float dq = float(row.IntervalIncrements[2]);
    if (dq > 0.001f)
        return dq;
    const auto &v = row.RecordValues;
    const float h1 = WaterEnthalpy(float(v[13]), float(v[19]));
    const float h2 = WaterEnthalpy(float(v[14]), float(v[20]));
    const float h3 = WaterEnthalpy(float(v[15]), float(v[21]));
    const float m1 = float(row.IntervalIncrements[3]);
    const float m2 = float(row.IntervalIncrements[4]);
    const float m3 = 0.0f;   // no record column gives the M3 increment here
    float q = 0.0f;
    switch (code) {
    case 0: q = h1 * m1 - h2 * m2 - h3 * m3; break;
    case 1: case 33: case 48: case 55: q = (h1 - h3) * m1 - (h2 - h3) * m2; break;
    case 2: q = (h1 - h2) * m1 + (h2 - h3) * m2; break;
    case 17: q = (h1 - h2) * m2; break;
    case 18: case 32: case 53: case 54: q = (h1 - h2) * m1; break;
    default: q = 0.0f; break;
    }
    return q < 0.0f ? 0.0f : q;
}

std::pair<int, int> WriteSystemConfig(const QStringList &lines, int system)
{
    std::pair<int, int> out{-1, -1};
    int header = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(QStringLiteral("Конфигурация тепловых систем"))) {
            header = i;
            break;
        }
    }
    const int at = header + system + 1;
    if (header < 0 || at >= lines.size())
        return out;
    const QString &line = lines[at];
    if (line.isEmpty() || line.at(0) != QChar(QLatin1Char(char('1' + system))))
        return out;
    auto digitAfter = [&line](const QString &key) {
        const int k = line.indexOf(key);
        if (k < 0 || k + key.size() >= line.size())
            return -1;
        const QChar c = line.at(k + key.size());
        return c.isDigit() ? c.digitValue() : -1;
    };
    out.first = digitAfter(QStringLiteral("G1="));
    out.second = digitAfter(QStringLiteral("G2="));
    return out;
}

} // namespace archives
