#include "workstation/archives/tablerows.h"

#include "platform/numformat.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/enthalpy.h"
#include "workstation/archives/fastnumbers.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/recordtables.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace archives {

namespace {

int hourLabel(const QDateTime &t)
{
    return t.time().hour() + 1;
}

} // namespace

bool RecordDateTime(const RecordBuffer &buf, QDateTime &out)
{
    // A date that does not exist would date the record 1 January 2000 and stretch the
    // table back to then with filler rows.
    const qint64 end = RecordEndMsecs(buf.data());
    if (end < 0)
        return false;
    // As QDateTime(date, QTime(hour - 1, minute), Qt::UTC), from the day number:
    // the calendar's own construction costs several times more, once per record.
    out = QDateTime::fromMSecsSinceEpoch(end, Qt::UTC);
    return true;
}

QDate RecordDate(uint8_t day, uint8_t month, uint8_t year)
{
    return IsCalendarDate(2000 + year, month, day) ? QDate(2000 + year, month, day) : QDate(2000, 1, 1);
}

NumberForm ColumnForm(bool seven, const QString &pattern)
{
    return seven ? NumberForm::general(7, 4) : NumberForm::pattern(pattern);
}

CellNumbers::CellNumbers(bool seven, const std::array<QString, 24> &formats)
{
    for (size_t c = 0; c < formats.size(); ++c)
        forms_[c] = ColumnForm(seven, formats[c]);
}

RowForms::RowForms(TypedTable &table, const CellNumbers &numbers) : table(&table)
{
    for (size_t c = 0; c < column.size(); ++c)
        column[c] = table.form(numbers.form(int(c)));
    general74 = table.form(NumberForm::general(7, 4));
    decimals1 = table.form(NumberForm::decimals(1));
    decimals2 = table.form(NumberForm::decimals(2));
    decimals4 = table.form(NumberForm::decimals(4));
    fixed74 = table.form(NumberForm::fixed(7, 4));
    fixed81 = table.form(NumberForm::fixed(8, 1));
    fixed82 = table.form(NumberForm::fixed(8, 2));
    fixed84 = table.form(NumberForm::fixed(8, 4));
    fixed12x4 = table.form(NumberForm::fixed(12, 4));
    fixed12x5 = table.form(NumberForm::fixed(12, 5));
}

TableRows::TableRows(DecodingSession &session, RowState &row, ArchiveTableWriter &writer,
                     const RecordBuffer &record, const CellNumbers &numbers)
    : session_(session), row_(row), writer_(writer), record_(&record), numbers_(numbers),
      forms_(writer.rows(), numbers)
{
}

TableRows::~TableRows() = default;

// Record times are UTC: the date and hour label come from the milliseconds, without
// the calendar's conversions (two records a row, every row).
TableRows::DateAndLabel TableRows::dateAndLabel(const QDateTime &t)
{
    if (t.timeSpec() != Qt::UTC)
        return {t.date(), hourLabel(t)};
    constexpr qint64 kDayMsecs = 86400000, kHourMsecs = 3600000, kJulianDayOfEpoch = 2440588;
    const qint64 msecs = t.toMSecsSinceEpoch();
    qint64 day = msecs / kDayMsecs, rest = msecs % kDayMsecs;
    if (rest < 0) {
        --day;
        rest += kDayMsecs;
    }
    return {QDate::fromJulianDay(day + kJulianDayOfEpoch), int(rest / kHourMsecs) + 1};
}

TableRows::Placement TableRows::PlaceRecord(int hour)
{
    const DateAndLabel now = dateAndLabel(row_.walk.recordTime);
    const QDate &date = now.date;
    if (row_.walk.resyncPending) {
        if (row_.walk.skipThroughDate >= date)
            return Placement::Resync;
        if (hour >= 2 && hour <= 24)
            WriteHourRows(date, 1, hour, 0);
        row_.walk.resyncPending = false;
    } else if (row_.walk.havePreviousRecord) {
        // Only this walk sets the previous record's time: its date and label are the ones
        // it placed.
        const DateAndLabel previous = previousPlaced_ ? previous_ : dateAndLabel(row_.walk.previousRecordTime);
        if (fillRecordGap(previous, now) == 2)
            return Placement::Repeat;
    } else if (row_.table.kind == 0 && hour >= 2) {
        row_.walk.leadingFill = true;
        WriteHourRows(date, 1, hour, 0);
    }
    row_.walk.leadingFill = false;
    row_.walk.previousRecordTime = row_.walk.recordTime;
    previous_ = now;
    previousPlaced_ = true;
    row_.walk.havePreviousRecord = true;
    return row_.walk.resyncPending ? Placement::Resync : Placement::Row;
}

int TableRows::FillRecordGap()
{
    return fillRecordGap(dateAndLabel(row_.walk.previousRecordTime), dateAndLabel(row_.walk.recordTime));
}

int TableRows::fillRecordGap(const DateAndLabel &previous, const DateAndLabel &current)
{
    const QDate &pd = previous.date, &cd = current.date;
    // Most records fall on the day before them: their years need no working out.
    const int years = pd == cd ? 0 : cd.year() - pd.year();
    if (years > 0)
        row_.walk.yearChanged = true;
    const int lp = previous.label, lc = current.label;
    if (row_.table.kind == 1) {
        const qint64 days = pd.daysTo(cd);
        if (days >= 2 && (years == 0 || years == 1)) {
            WriteHourRows(pd, 1, int(days), 1);
            return 1;
        }
        return 0;
    }
    if (row_.table.kind != 0)
        return 0;
    if (pd != cd) {
        WriteHourRows(pd, lp + 1, 25, 0);
        if (lc > 1)
            WriteHourRows(cd, 1, lc, 0);
        return 1;
    }
    if (lc - lp >= 2) {
        WriteHourRows(cd, lp + 1, lc, 0);
        return 1;
    }
    if (lc < lp) {
        WriteHourRows(pd, lp + 1, 25, 0);
        row_.walk.resyncPending = true;
        row_.walk.skipThroughDate = pd;
        return 1;
    }
    return lc == lp ? 2 : 0;
}

void TableRows::fillerIntegrator(TypedCell &cell, int col) const
{
    if (row_.amountReadings) {
        // Amount rows: the reading the meter had when the last row ended.
        typed::noGrowth(cell, forms_.decimals4, (*row_.amountReadings)[size_t(CountingSlot(col))], CellDecision::Filler);
        return;
    }
    const int offset = fieldOffset(col, row_.table.system);
    double value = row_.readings.current[col];
    if (!IsInvalidFloat(*record_, offset)) {
        value = DecodeRecordFloat(*record_, offset);
        row_.readings.current[col] = value;
    }
    if (row_.walk.leadingFill) {
        const int tpAt = fieldOffset(tablecolumn::Tp, row_.table.system);
        if (!IsInvalidFloat(*record_, tpAt) && DecodeRecordFloat(*record_, tpAt) <= 1.0f)
            value = 0.0;
    }
    typed::noGrowth(cell, forms_.decimals2, value, CellDecision::Filler);
}

void TableRows::WriteHourRows(const QDate &date, int first, int end, int mode)
{
    // An hourly row takes the hours carried to it only from its own day: the rows of a
    // day before it are hours without power, as its day's row counts them.
    const bool carriedPast = mode == 0 && date < dateAndLabel(row_.walk.recordTime).date;
    for (int q = first; q < end; ++q) {
        const QDate rowDate = mode == 0 ? date : date.addDays(q);
        // The rows in place of skipped damaged records give no hours: the next row with
        // a good operating time covers them. So do the rows of a damaged record's
        // time, wherever it lies in the section, and the rows after a damaged
        // operating time (the next good one spans them too).
        bool damagedRow = !carriedPast && (row_.skipped.count > 0 || (row_.balance.tpGap && !row_.amountReadings));
        if (!damagedRow && !carriedPast && !row_.skipped.damagedTimes.empty()) {
            const qint64 rowStart = QDateTime(rowDate, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()
                + (mode == 0 ? qint64(q - 1) * 3600000 : 0);
            damagedRow = row_.skipped.damagedRecordIn(rowStart, rowStart + (mode == 0 ? 3600000 : 86400000));
        }
        if (damagedRow && row_.skipped.count == 0)
            row_.balance.tpGap = true;
        const double hours = damagedRow ? 0.0 : mode == 0 ? 1.0 : 24.0;
        // A filler row that holds its hours is the last the next row with operating time
        // spans from: those before it were held already.
        if (hours > 0.0 && !row_.amountReadings && row_.balance.lastTpTime.isValid())
            row_.balance.lastTpTime = QDateTime(rowDate, QTime(mode == 0 ? q - 1 : 23, 0), Qt::UTC);
        TypedCell *cell = writer_.newRow();
        for (int col = 0; col < tablecolumn::Count; ++col)
            cell[col].decision = CellDecision::Filler;
        typed::date(cell[tablecolumn::Date], rowDate);
        if (mode == 0)
            typed::text(cell[tablecolumn::Time], TextForm::HourLabel, q);
        else
            typed::text(cell[tablecolumn::Time], TextForm::DayEnd);
        for (int col = tablecolumn::Q; col <= tablecolumn::P3; ++col) {
            if (tablecolumn::isIntegrator(col))
                fillerIntegrator(cell[col], col);
            else
                typed::none(cell[col], CellDecision::Filler);
        }
        // A filler row of amount rows shows the operating-time reading, the running sum
        // its other rows show; the others the count of the rows' hours so far.
        const bool tpReading = row_.amountReadings != nullptr;
        TypedCell &tp = cell[tablecolumn::Tp];
        typed::noGrowth(tp, forms_.decimals2,
                        tpReading ? double((*row_.amountReadings)[size_t(CountingSlot(tablecolumn::Tp))])
                                  : row_.day.totals[tablecolumn::Tp],
                        CellDecision::Filler);
        // A row whose hours a later row holds (its operating time spans them) had no
        // power cut of its own: only hours it holds without power are marked.
        typed::text(cell[tablecolumn::Faults], TextForm::Marks, hours > 0.0 ? PowerMark : 0U);
        typed::number(cell[tablecolumn::Tu], forms_.decimals2, hours, CellDecision::Filler);
        for (int col = tablecolumn::Te; col <= tablecolumn::Tpt; ++col)
            typed::number(cell[col], forms_.decimals2, 0.0, CellDecision::Filler);
        for (int col = tablecolumn::Leak1; col < tablecolumn::Count; ++col)
            typed::none(cell[col], CellDecision::Filler);
        endRow();
        row_.day.totalsWritten = false;
        // A daily filler row is a day of its own: its hours stay out of the next row.
        if (mode == 0)
            row_.day.totals[tablecolumn::Tu] += hours;
        if (mode == 0 && q == 24 && hourlyLeft_ > 0)
            AddItogRec(rowDate);
    }
}

TableRows::DayMeans TableRows::dayMeans() const
{
    const auto &ct = row_.day.totals;
    const int m = row_.table.schemeFlowCount == 1 ? tablecolumn::M1 : tablecolumn::M2;
    DayMeans d;
    if (const WorkedMeans &worked = row_.day.workedMeans; worked.rows > 0) {
        d.t1 = worked.masses[0] != 0.0 ? worked.weighted[0] / worked.masses[0] : worked.mean(tablecolumn::T1);
        d.t2 = worked.masses[1] != 0.0 ? worked.weighted[1] / worked.masses[1] : worked.mean(tablecolumn::T2);
        return d;
    }
    d.t1 = ct[tablecolumn::M1] != 0.0 ? row_.day.weighted[0] / ct[tablecolumn::M1] : perRow(tablecolumn::T1);
    d.t2 = ct[m] != 0.0 ? row_.day.weighted[1] / ct[m] : perRow(tablecolumn::T2);
    return d;
}

double TableRows::perRow(int col) const
{
    if (row_.day.workedMeans.rows > 0)
        return row_.day.workedMeans.mean(col);
    return row_.day.rowCount == 0 ? 0.0 : row_.day.totals[col] / row_.day.rowCount;
}

void TableRows::resetDaySums()
{
    row_.day.totals.fill(0.0);
    row_.day.weighted.fill(0.0);
    row_.day.workedMeans = WorkedMeans{};
    row_.day.rowCount = 0;
    row_.day.tpMissing = false;
    row_.day.unknownHours = 0;
    row_.day.amountRecords = false;
    row_.day.amountSlots = 0;
    row_.day.meanColumns = 0;
    row_.day.totalsWritten = true;
}

// How one total-row form writes its cells: places among the table's forms.
struct TableRows::TotalForm {
    uint8_t q;                           // Q
    uint8_t sums;                        // M1..V2'-V1'
    uint8_t means;                       // t1, t2, t1-t2
    std::array<uint8_t, 24> meanOf{};    // t3, t4, tатм, P1..P3
    uint8_t tp;                          // Tp
    uint8_t faults;                      // НС
    uint8_t times;                       // Tu..M2
};

void TableRows::writeTotalRow(const QDate &date, const TotalForm &f)
{
    const auto &ct = row_.day.totals;
    const DayMeans m = dayMeans();
    TypedCell *cell = writer_.newRow();
    typed::date(cell[tablecolumn::Date], date);
    typed::text(cell[tablecolumn::Time], TextForm::Total);
    typed::number(cell[tablecolumn::Q], f.q, ct[tablecolumn::Q]);
    for (int c = tablecolumn::M1; c <= tablecolumn::V2MinusV1; ++c)
        typed::number(cell[c], f.sums, ct[c]);
    typed::number(cell[tablecolumn::T1], f.means, m.t1);
    typed::number(cell[tablecolumn::T2], f.means, m.t2);
    for (int c : {tablecolumn::T3, tablecolumn::T4})
        typed::number(cell[c], f.meanOf[c], perRow(c));
    typed::number(cell[tablecolumn::T1MinusT2], f.means, forms_.shownDifference(f.means, m.t1, f.means, m.t2));
    for (int c = tablecolumn::TAtm; c <= tablecolumn::P3; ++c)
        typed::number(cell[c], f.meanOf[c], perRow(c));
    typed::number(cell[tablecolumn::Tp], f.tp, ct[tablecolumn::Tp]);
    typed::number(cell[tablecolumn::Faults], f.faults,
                  double(float(ct[tablecolumn::Tu] + ct[tablecolumn::Te] + ct[tablecolumn::Tdt] + ct[tablecolumn::Tgd]
                               + ct[tablecolumn::Tgu])));
    for (int c = tablecolumn::Tu; c < tablecolumn::Count; ++c)
        typed::number(cell[c], f.times, ct[c]);
    resetDaySums();
}

// The number forms of each kind of total row, made once per table: an hourly table
// has a total row a day.
const TableRows::TotalForm &TableRows::totalForm(TotalKind kind)
{
    std::unique_ptr<TotalForm> &made = totalForms_[size_t(kind)];
    if (made)
        return *made;
    auto f = std::make_unique<TotalForm>();
    TypedTable &table = writer_.rows();
    const auto &formats = session_.context.tables.ColumnFormats;
    auto meansOf = [&](bool seven) {
        for (int c :
             {tablecolumn::T3, tablecolumn::T4, tablecolumn::TAtm, tablecolumn::P1, tablecolumn::P2, tablecolumn::P3})
            f->meanOf[size_t(c)] = table.form(ColumnForm(seven, formats[size_t(c)]));
    };
    switch (kind) {
    case TotalKind::Hourly: {
        const bool seven = session_.context.F_Seven;
        auto pattern = [&](int decimals) {
            return table.form(seven ? NumberForm::general(7, 4) : NumberForm::decimals(decimals));
        };
        f->q = pattern(5);
        f->sums = pattern(4);
        f->means = forms_.decimals2;
        meansOf(seven);
        f->tp = forms_.decimals2;
        f->faults = pattern(2);
        f->times = forms_.decimals2;
        break;
    }
    case TotalKind::Sa94:
        f->q = forms_.fixed12x5;
        f->sums = forms_.fixed12x4;
        f->means = forms_.decimals2;
        meansOf(false);
        f->tp = forms_.decimals2;
        f->faults = forms_.decimals2;
        f->times = forms_.decimals2;
        break;
    case TotalKind::SecondBranch:
        f->q = table.form(NumberForm::fixed(7, 4));
        f->sums = f->q;
        f->means = table.form(NumberForm::fixed(7, 1));
        meansOf(session_.context.F_Seven);
        f->tp = table.form(NumberForm::fixed(7, 2));
        f->faults = f->tp;
        f->times = f->q;
        break;
    }
    made = std::move(f);
    return *made;
}

void TableRows::AddItogRec(const QDate &date)
{
    // A day holds 24 hours: a row whose operating time also covers the hours of a
    // damaged record before midnight does not make its day longer.
    double &dayHours = row_.day.totals[tablecolumn::Tp];
    dayHours = std::min(dayHours, 24.0);
    // A table of amounts closes a day at a filler row or at its end in its own day-total
    // form, so each "Итого" shows its column's decimals.
    writeTotalRow(date, totalForm(row_.amountReadings ? TotalKind::SecondBranch : TotalKind::Hourly));
    endRow();
}

void TableRows::AddItogRecSa94(const QDate &date)
{
    writeTotalRow(date, totalForm(TotalKind::Sa94));
    endRow();
}

void TableRows::AddDayItogRec(const QDate &date)
{
    writeTotalRow(date, totalForm(TotalKind::SecondBranch));
    endRow();
}

void TableRows::addHoursWithoutRecords()
{
    auto &totals = row_.day.totals;
    double told = row_.day.unknownHours + totals[tablecolumn::Tp];
    for (int c = tablecolumn::FirstCounter; c <= tablecolumn::LastCounter; ++c)
        told += totals[c];
    if (24.0 - told > 0.005)
        totals[tablecolumn::Tu] += 24.0 - told;
}

void TableRows::dailyAmountCells(TypedCell *cell) const
{
    const auto &ct = row_.day.totals;
    const auto &running = session_.state.ColumnRunningValues2;
    // A column none of the day's records gave an amount of (a damaged or invalid one)
    // shows none, not a measured 0; the differences need both of their columns.
    auto noAmount = [this](int col) {
        const int slot = CountingSlot(col);
        return row_.day.amountRecords && slot >= 0 && (row_.day.amountSlots >> slot & 1U) == 0;
    };
    for (int c = tablecolumn::Q; c <= tablecolumn::V2MinusV1; ++c) {
        const bool none = c == tablecolumn::M1MinusM2 || c == tablecolumn::M2MinusM1
                              ? noAmount(tablecolumn::M1) || noAmount(tablecolumn::M2)
                          : c == tablecolumn::V1MinusV2 || c == tablecolumn::V2MinusV1
                              ? noAmount(tablecolumn::V1) || noAmount(tablecolumn::V2)
                              : noAmount(c);
        if (!tablecolumn::isIntegrator(c)) {
            if (none)
                typed::none(cell[c]);
            else
                typed::number(cell[c], forms_.fixed84, ct[c]);
        } else if (none) {
            typed::noGrowth(cell[c], forms_.decimals4, running[c]);
        } else {
            typed::growth(cell[c], forms_.decimals4, ct[c], forms_.decimals4, running[c]);
        }
    }
}

unsigned TableRows::dayMarks() const
{
    const auto &ct = row_.day.totals;
    unsigned marks = 0;
    if (ct[tablecolumn::Tu] > 0.005)
        marks |= PowerMark;
    if (ct[tablecolumn::Te] > 0.005)
        marks |= FailureMark;
    if (ct[tablecolumn::Tdt] > 0.005)
        marks |= TemperatureMark;
    if (ct[tablecolumn::Tgd] > 0.005 || ct[tablecolumn::Tgu] > 0.005)
        marks |= FlowMark;
    if (ct[tablecolumn::Tpt] > 0.005)
        marks |= EmptyPipeMark;
    return marks;
}

// A day of a daily record of amounts shows no mean it does not hold (a day made of its
// month's record): not a mean of 0.
void TableRows::noMeansNoneHeld(TypedCell *cell) const
{
    const auto held = [this](int c) { return (row_.day.meanColumns >> (c - tablecolumn::FirstMean) & 1U) != 0; };
    for (int c = tablecolumn::FirstMean; c <= tablecolumn::LastMean; ++c) {
        const bool computed = RecordFieldOffsets[size_t(c)] == NotInRecord;
        if (computed ? c == tablecolumn::T1MinusT2 && !(held(tablecolumn::T1) && held(tablecolumn::T2)) : !held(c))
            typed::none(cell[c]);
    }
}

void TableRows::AddDailyRec(const QDate &date)
{
    const auto &ct = row_.day.totals;
    const auto &running = session_.state.ColumnRunningValues2;
    TypedCell *cell = writer_.newRow();
    typed::date(cell[tablecolumn::Date], date);
    typed::text(cell[tablecolumn::Time], TextForm::DayEnd);
    dailyAmountCells(cell);
    const DayMeans m = dayMeans();
    typed::number(cell[tablecolumn::T1], forms_.decimals1, m.t1);
    typed::number(cell[tablecolumn::T2], forms_.decimals1, m.t2);
    // A day of several records shows their means, not their sums.
    typed::number(cell[tablecolumn::T3], forms_.fixed81, perRow(tablecolumn::T3));
    typed::number(cell[tablecolumn::T4], forms_.fixed81, perRow(tablecolumn::T4));
    typed::number(cell[tablecolumn::T1MinusT2], forms_.decimals1,
                  forms_.shownDifference(forms_.decimals1, m.t1, forms_.decimals1, m.t2));
    for (int c = tablecolumn::TAtm; c <= tablecolumn::P3; ++c)
        typed::number(cell[c], forms_.fixed81, perRow(c));
    if (row_.day.amountRecords && !row_.table.dayOfHours)
        noMeansNoneHeld(cell);
    // A day whose operating time went missing keeps its amounts: only its Tp is unknown.
    const bool tpUnknown = row_.day.tpMissing && ct[tablecolumn::Tp] == 0.0;
    TypedCell &tp = cell[tablecolumn::Tp];
    if (tpUnknown) {
        typed::noGrowth(tp, forms_.fixed82, running[tablecolumn::Tp]);
    } else {
        typed::growth(tp, forms_.fixed82, ct[tablecolumn::Tp], forms_.fixed82, running[tablecolumn::Tp]);
    }
    // A day of amount records without operating time keeps its row (its amounts, and
    // the hours its balance gave "П"); a day of readings without it is a filler's.
    bool missing = !row_.amountReadings && ct[tablecolumn::Tp] == 0.0 && !tpUnknown;
    if (row_.table.dayOfHours)
        addHoursWithoutRecords();
    const unsigned marks = dayMarks();
    // A day with a fault of the meter's own keeps its row.
    if ((marks & ~unsigned(PowerMark)) != 0)
        missing = false;
    typed::text(cell[tablecolumn::Faults], TextForm::Marks, marks);
    for (int c = tablecolumn::Tu; c < tablecolumn::Count; ++c)
        typed::number(cell[c], forms_.fixed81, ct[c]);
    resetDaySums();
    if (missing) {
        // The filler row stands for this day only: its 24 hours do not go into the
        // next day's row.
        writer_.rows().dropLastRow();
        WriteHourRows(date, 0, 1, 1);
    } else {
        endRow();
    }
    row_.day.totalsWritten = true;
}

namespace {

// The row's facts of its table: the scheme (as the header just made it known) and
// the heat system's flow channels.
void setTableFacts(DecodingSession &session, RowState &row, std::pair<int, int> flowChannels)
{
    row.table.schemeCode = session.state.schemeCode(row.table.system);
    row.table.schemeFlowCount = session.context.schemes.LastSchemeFlowCount();
    row.table.flowChannelG1 = flowChannels.first;
    row.table.flowChannelG2 = flowChannels.second;
}

} // namespace

void WalkRecordTable(DecodingSession &session, ArchiveTableWriter &writer, RowState &row,
                     const RecordBuffer &record, const CellNumbers &numbers, qint64 &count,
                     const std::function<void()> &prepare, const std::function<void(qint64, TableRows &)> &walk)
{
    const int kind = row.table.kind;
    // A row per record, and a total row a day in an hourly table.
    writer.rows().expectRows(count + (kind == 0 ? count / 24 + 2 : 1));
    if (prepare)
        prepare();
    TableRows rows(session, row, writer, record, numbers);
    for (qint64 r = count - 1; r >= 0; --r) {
        rows.setHourlyRecordsLeft(kind == 0 ? count : 0);
        walk(r, rows);
    }
    rows.setHourlyRecordsLeft(kind == 0 ? count : 0);
    if (!row.day.totalsWritten && kind == 0 && count != 0)
        rows.AddItogRec(row.walk.rowDate);
    session.closeTable(writer);
}

void WriteRecordTable(DecodingSession &session, ArchiveTableWriter &writer, RowState &row,
                      const RecordBuffer &record, const CellNumbers &numbers, qint64 &count,
                      std::pair<int, int> flowChannels, const std::function<void()> &prepare,
                      const std::function<void(qint64, TableRows &)> &walk)
{
    OpenRecordTable(session, writer, row.table.kind, row.table.system);
    setTableFacts(session, row, flowChannels);
    session.progressShow(count);
    WalkRecordTable(session, writer, row, record, numbers, count, prepare, walk);
    session.progressHide();
}

float HeatByScheme(int8_t code, const RowState &row)
{
    namespace tc = tablecolumn;
    const float dq = float(row.readings.increment[tc::Q]);
    if (dq > 0.001f)
        return dq;
    const auto &v = row.readings.current;
    const float h1 = WaterEnthalpy(float(v[tc::T1]), float(v[tc::P1]));
    const float h2 = WaterEnthalpy(float(v[tc::T2]), float(v[tc::P2]));
    const float h3 = WaterEnthalpy(float(v[tc::T3]), float(v[tc::P3]));
    const float q = SchemeHeatOfMasses(code, h1, h2, h3, float(row.readings.increment[tc::M1]),
                                       float(row.readings.increment[tc::M2]));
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
