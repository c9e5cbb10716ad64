#include "workstation/reports/periodreadings.h"

#include "platform/numformat.h"
#include "workstation/reports/firstrowsplit.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>

namespace reports {

namespace {

namespace col = archives::tablecolumn;

constexpr int kFirstDataRow = 3;

QString patternOf(int decimals)
{
    return decimals > 0 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
}

// Whether `later` falls below `earlier` by more than the coarser of their last shown
// digits: a count that started again, not a reading shown rounded.
bool fallsBelow(const ShownReading &later, const ShownReading &earlier)
{
    const int decimals = std::max(0, std::min(later.decimals, earlier.decimals));
    return later.value < earlier.value - std::pow(10.0, -decimals);
}

// How one column's cells read in a block.
struct ColumnRules {
    int column = 0;
    bool amountRows = false;
    int columnDecimals = 0;   // the decimals its readings show (a filler's shorter copy is none)
};

ShownReading readingOf(const CellValue &v, const ColumnRules &c)
{
    return ShownReading{true, v.reading, std::max(0, int(v.readingDecimals)), !c.amountRows};
}

// Whether `v` holds a reading of its own: a row with growth, or a row without growth
// whose reading shows the column's decimals (not a filler's shortened copy). A running
// sum of amounts shows the reading the row before left in a row without growth.
bool holdsReading(const CellValue &v, const ColumnRules &c)
{
    if (!v.hasReading)
        return false;
    if (v.isNumber())
        return true;
    return !c.amountRows && v.kind == CellValue::Kind::NoGrowth && v.readingDecimals >= c.columnDecimals;
}

// The decimals the data rows first..last show column col's readings in.
int readingDecimalsOf(const GridCells &grid, int first, int last, int column)
{
    int decimals = -1;
    for (int row = std::max(first, kFirstDataRow); row <= last && row < grid.rowCount(); ++row) {
        if (IsSummaryRow(grid, row))
            continue;
        const CellValue v = CellValueAt(grid, Cell{row, column});
        if (v.hasReading)
            decimals = std::max(decimals, int(v.readingDecimals));
    }
    return decimals;
}

// The reading at the end of `row`: that of the last row up to it with growth, or the new
// count's first reading of a restart after it; unknown when no row up to it holds one.
// `heldBy`, where given, is set to the row whose reading it is (-1 for none).
ShownReading readingAtEnd(const GridCells &grid, int row, const ColumnRules &c, int *heldBy = nullptr)
{
    ShownReading drop;
    int dropRow = -1;
    for (int at = std::min(row, grid.rowCount() - 1); at >= kFirstDataRow; --at) {
        if (IsSummaryRow(grid, at))
            continue;
        const CellValue v = CellValueAt(grid, Cell{at, c.column});
        if (v.isNumber() && v.hasReading) {
            const ShownReading good = readingOf(v, c);
            const bool dropped = drop.known && fallsBelow(drop, good);
            if (heldBy)
                *heldBy = dropped ? dropRow : at;
            return dropped ? drop : good;
        }
        if (!drop.known && holdsReading(v, c)) {
            drop = readingOf(v, c);
            dropRow = at;
        }
    }
    if (heldBy)
        *heldBy = dropRow;
    return drop;
}

int dataRowBefore(const GridCells &grid, int row)
{
    for (int at = row - 1; at >= kFirstDataRow; --at)
        if (!IsSummaryRow(grid, at))
            return at;
    return -1;
}

// Where a count starting again at `row` begins: at the row's end when the row shows the
// new count's first reading without growth (a restart), at its start for a new year's
// operating time; inside it where the row counts the old count's growth up to a restart
// and the new count's from 0 after it (a day whose hours saw where).
enum class StartsAt { None, RowEnd, RowStart, InsideRow };

// Whether column c's count starts again at `row`: the row shows no growth and, in full,
// a reading below the level of the count before (the meter restarted it: the restart's
// own interval counts nothing), the new count's first reading at the row's end; or the
// row ends below the level and grows from below it (the earlier of two records of its
// hour started the count again), the new count starting from what the row grew from;
// where that is 0 or below, the row's growth holds the old count's last growth too (if
// any): the new count starts at 0 inside the row.
StartsAt startsAgainAt(const CellValue &v, const ShownReading &level, const ColumnRules &c, ShownReading &start)
{
    if (c.amountRows || !level.known || !holdsReading(v, c))
        return StartsAt::None;
    start = readingOf(v, c);
    if (v.isNumber() && v.startsNewCount()) {
        // Single precision, shown with the reading's decimals.
        const double scale = std::pow(10.0, start.decimals);
        start.value = std::round(double(v.newCount) * scale) / scale;
        return StartsAt::InsideRow;
    }
    if (!fallsBelow(start, level))
        return StartsAt::None;
    if (!v.isNumber())
        return StartsAt::RowEnd;
    start.value = v.readingBefore();
    if (!fallsBelow(start, level))
        return StartsAt::None;
    if (start.value > 0.0)
        return StartsAt::RowEnd;
    start.value = 0.0;
    return StartsAt::InsideRow;
}

// The first rows of the daily rows first..last at which a new year begins.
std::vector<int> newYearRows(const GridCells &grid, int first, int last)
{
    std::vector<int> rows;
    QDate previous;
    const int before = dataRowBefore(grid, first);
    if (before >= 0)
        numfmt::parseDate(grid.cell(Cell{before, col::Date}), previous);
    for (int row = first; row <= last && row < grid.rowCount(); ++row) {
        QDate d;
        if (IsSummaryRow(grid, row) || !numfmt::parseDate(grid.cell(Cell{row, col::Date}), d))
            continue;
        if (previous.isValid() && d.year() > previous.year())
            rows.push_back(row);
        previous = d;
    }
    return rows;
}

// The operating time's hours of the old year that the new year's first row with hours
// holds beyond its reading (the old year's last days, whose records were missing or
// misdated): the old count ends that much later.
double oldYearsHours(const GridCells &grid, int from, int last)
{
    for (int row = from; row <= last && row < grid.rowCount(); ++row) {
        if (IsSummaryRow(grid, row))
            continue;
        const CellValue v = CellValueAt(grid, Cell{row, col::Tp});
        if (!v.isNumber())
            continue;
        const double old = v.amount - v.reading;
        return v.hasReading && old >= 0.005 ? old : 0.0;
    }
    return 0.0;
}

// One column's walk over a block: its start, end and, per place where a count starts
// again, the old count's end and the new one's start.
class ColumnWalk {
public:
    ColumnWalk(const GridCells &grid, const ColumnRules &c, const CountRules &rules, const std::vector<int> &newYears)
        : grid_(grid), c_(c), rules_(rules), newYears_(newYears)
    {
    }

    // Collects the rows first..last at which the column's count starts again, and
    // whether the new count starts at the row's end.
    void findChanges(int first, int last, std::vector<std::pair<int, StartsAt>> &rows)
    {
        walk(first, last, nullptr, &rows);
    }

    // Fills the column's readings of `block` (its changes' rows set).
    void fill(ReadingsBlock &block) { walk(block.first, block.last, &block, nullptr); }

private:
    bool yearCount() const { return c_.column == col::Tp && rules_.yearlyOperatingTime; }

    ShownReading startOf(int first, int last) const
    {
        const ShownReading before = readingAtEnd(grid_, dataRowBefore(grid_, first), c_);
        if (before.known)
            return before;
        // The table's first rows: the reading the first row holding one grew from.
        for (int row = std::max(first, kFirstDataRow); row <= last && row < grid_.rowCount(); ++row) {
            if (IsSummaryRow(grid_, row))
                continue;
            const CellValue v = CellValueAt(grid_, Cell{row, c_.column});
            if (!holdsReading(v, c_))
                continue;
            ShownReading r = readingOf(v, c_);
            if (v.isNumber())
                r.value = v.readingBefore();
            return r;
        }
        return ShownReading{};
    }

    // At a new year's first daily row: the operating time's yearly count starts again at
    // 0 (its old count ending with the hours of the old year's last days this row holds
    // too); an integrator the meter started again with the year reads below its last
    // reading at the row's end, its new count starting from what the row grew from.
    StartsAt startsAgainWithTheYear(const CellValue &v, ShownReading &level, int row, int last, ShownReading &start) const
    {
        if (yearCount()) {
            start = ShownReading{true, 0.0, std::max(0, level.known ? level.decimals : c_.columnDecimals),
                                 !c_.amountRows};
            level.value += oldYearsHours(grid_, row, last);
            return StartsAt::RowStart;
        }
        if (c_.amountRows || !level.known || !v.isNumber() || !v.hasReading || v.startsNewCount())
            return startsAgainAt(v, level, c_, start);
        start = readingOf(v, c_);
        if (!fallsBelow(start, level))
            return StartsAt::None;
        // Below 0 by more than rounding: the row holds the old count's last growth too.
        start.value = v.readingBefore();
        const bool inside = start.value < -0.5 * std::pow(10.0, -std::max(0, start.decimals));
        start.value = std::max(0.0, start.value);
        return inside ? StartsAt::InsideRow : StartsAt::RowStart;
    }

    void walk(int first, int last, ReadingsBlock *block, std::vector<std::pair<int, StartsAt>> *changes)
    {
        ShownReading level = startOf(first, last);
        const size_t i = size_t(CountIndex(c_.column));
        if (block)
            block->start[i] = level;
        size_t next = 0;   // the block's next change
        for (int row = std::max(first, kFirstDataRow); row <= last && row < grid_.rowCount(); ++row) {
            if (IsSummaryRow(grid_, row))
                continue;
            const CellValue v = CellValueAt(grid_, Cell{row, c_.column});
            ShownReading start;
            StartsAt at = StartsAt::None;
            if (std::find(newYears_.begin(), newYears_.end(), row) != newYears_.end())
                at = startsAgainWithTheYear(v, level, row, last, start);
            else
                at = startsAgainAt(v, level, c_, start);
            if (changes && at != StartsAt::None)
                changes->emplace_back(row, at);
            // The old count's growth inside the row: what it grew by less the new count's
            // (from its first reading, 0 unless the row shows another).
            if (at == StartsAt::InsideRow)
                level.value -= v.readingBefore() - start.value;
            if (block && next < block->changes.size() && block->changes[next].row == row) {
                CountChange &change = block->changes[next++];
                change.oldEnd[i] = level;
                change.newStart[i] = at != StartsAt::None ? start : level;
                change.startsAgain[i] = at != StartsAt::None;
            }
            if (at != StartsAt::None)
                level = start;
            if (v.isNumber() && v.hasReading)
                level = readingOf(v, c_);
        }
        if (block)
            block->end[i] = level;
    }

    const GridCells &grid_;
    ColumnRules c_;
    const CountRules &rules_;
    const std::vector<int> &newYears_;
};

// The instant a row ends at: its date, and its time ("24:00" the next day's 0:00); a
// row without a time of day ends with its date's day.
QDateTime rowEnd(const GridCells &grid, int row)
{
    QDate date;
    if (row < 0 || !numfmt::parseDate(grid.cell(Cell{row, col::Date}), date))
        return QDateTime();
    const QString time = grid.cell(Cell{row, col::Time});
    const int hour = time.section(QLatin1Char(':'), 0, 0).toInt();
    return QDateTime(date, QTime(0, 0), Qt::UTC).addSecs(3600LL * (time.contains(QLatin1Char(':')) ? hour : 24));
}

// Whether the counts of `row` ran from before it: another of its counts grew (its
// operating time, an integrator), or, none growing, the next row's operating time
// counts more hours than lie between the two rows' ends (the row's readings spoilt, the
// day's start's shown).
bool countsFromBefore(const GridCells &grid, int row, int last, int column)
{
    for (int c = col::Q; c <= col::Tp; ++c)
        if (c != column && (col::isIntegrator(c) || c == col::Tp) && CellValueAt(grid, Cell{row, c}).isNumber())
            return true;
    for (int next = row + 1; next <= last && next < grid.rowCount(); ++next) {
        const CellValue tp = CellValueAt(grid, Cell{next, col::Tp});
        if (IsSummaryRow(grid, next) || !tp.isNumber())
            continue;
        const QDateTime from = rowEnd(grid, row), to = rowEnd(grid, next);
        return from.isValid() && to.isValid() && tp.amount > double(from.secsTo(to)) / 3600.0 + 0.005;
    }
    return false;
}

// The row at whose end the first reading of rows first..last was taken: the first row
// that shows one without growth, or the row before the first that grew from one (-1 for
// none, or none before the table's first row). A first row that grew after filler rows
// of the period alone grew from the period's start (an hourly archive's first day
// counts from the daily reading at its 0:00): -1, as one whose counts ran from there.
int firstReadingsRow(const GridCells &grid, int first, int last, const ColumnRules &c)
{
    for (int row = std::max(first, kFirstDataRow); row <= last && row < grid.rowCount(); ++row) {
        if (IsSummaryRow(grid, row))
            continue;
        const CellValue v = CellValueAt(grid, Cell{row, c.column});
        if (!holdsReading(v, c))
            continue;
        const int before = dataRowBefore(grid, row);
        const bool afterFillers = before >= first && !holdsReading(CellValueAt(grid, Cell{before, c.column}), c);
        // A reading shown without growth after the fillers is the day's start's where the
        // row's counts ran from there (its own reading spoilt, the others' too).
        if (!v.isNumber())
            return afterFillers && countsFromBefore(grid, row, last, c.column) ? -1 : row;
        return afterFillers ? -1 : before;
    }
    return -1;
}

bool countsNothing(const GridCells &grid, int first, int last, int column);

// An hourly day's start and end name the instants their readings were taken at: where
// the rows at the day's edge hold none (an hour's record missing or damaged), the
// reading is an earlier hour's, and the block names that hour's end, not the day's
// first or last instant (whose reading the daily table tells). The day's operating
// time is its own count, which no instant changes.
void nameTheReadingsInstants(const GridCells &grid, ReadingsBlock &block, int firstData, int lastData,
                             const std::array<ColumnRules, kCounts> &columns)
{
    const auto nameBy = [&grid](int row, QString &date, QString &time) {
        date = grid.cell(Cell{row, col::Date});
        time = grid.cell(Cell{row, col::Time});
    };
    const int before = dataRowBefore(grid, firstData);
    QDate firstDay;
    numfmt::parseDate(grid.cell(Cell{firstData, col::Date}), firstDay);
    const QDateTime periodStart(firstDay, QTime(0, 0), Qt::UTC);
    for (const ColumnRules &c : columns) {
        int held = -1;
        if (c.amountRows || c.column == col::Tp)
            continue;
        if (before < 0 || !readingAtEnd(grid, before, c, &held).known) {
            // No row before the day holds a reading (the archive's first hours are
            // fillers): the day starts where its first reading was taken. A count the
            // meter does not keep (0 throughout) tells no instant.
            held = countsNothing(grid, kFirstDataRow, grid.rowCount() - 1, c.column)
                ? -1
                : firstReadingsRow(grid, firstData, lastData, c);
            if (held < 0)
                continue;
        }
        if (held >= 0 && rowEnd(grid, held).isValid() && rowEnd(grid, held) != periodStart)
            nameBy(held, block.startDate, block.startTime);
        break;
    }
    for (const ColumnRules &c : columns) {
        int held = -1;
        if (c.amountRows || c.column == col::Tp || !readingAtEnd(grid, lastData, c, &held).known)
            continue;
        if (held >= 0 && held != lastData && rowEnd(grid, held).isValid()
            && rowEnd(grid, held) != rowEnd(grid, lastData))
            nameBy(held, block.endDate, block.endTime);
        break;
    }
}

QString dateTimeText(const GridCells &grid, int row, int column)
{
    return row >= 0 ? grid.cell(Cell{row, column}) : QString();
}

// The date and time texts of a change at `row`: the old counts end with the row before;
// the new ones start with the row's end where its reading is the new count's first,
// else with its start (a daily row's 0:00; an hourly row's, the hour before's end);
// both inside the row, its date without a time, where the row holds both counts' growth.
void dateChange(const GridCells &grid, CountChange &change, StartsAt at, ReportKind kind)
{
    // An hour is the finest row: a count it holds from 0 starts at its end.
    const bool atRowEnd = at == StartsAt::RowEnd || (at == StartsAt::InsideRow && kind == ReportKind::Hourly);
    if (at == StartsAt::InsideRow && !atRowEnd) {
        change.endDate = change.startDate = grid.cell(Cell{change.row, col::Date});
        return;
    }
    const int before = dataRowBefore(grid, change.row);
    change.endDate = dateTimeText(grid, before, col::Date);
    change.endTime = dateTimeText(grid, before, col::Time);
    change.startDate = grid.cell(Cell{change.row, col::Date});
    if (atRowEnd)
        change.startTime = grid.cell(Cell{change.row, col::Time});
    else if (kind == ReportKind::Hourly) {
        change.startDate = change.endDate;
        change.startTime = change.endTime;
    } else {
        change.startTime = QStringLiteral("0:00");
    }
}

// The readings of a column of rows of their own amounts (KM-5, ВИС.Т) at each row's start
// and end, from row `from` on: the newest row's reading less the amounts the rows after
// it print, exact to the millionth. So a period's readings grow by what its rows total,
// and each starts where the one before it ended, to the digit.
class RunningReadings {
public:
    RunningReadings(const GridCells &grid, int column, int from) : from_(std::max(from, kFirstDataRow))
    {
        const int rows = std::max(0, grid.rowCount() - from_);
        start_.assign(size_t(rows), kUnknown);
        end_.assign(size_t(rows), kUnknown);
        int anchor = grid.rowCount() - 1;
        CellValue v;
        for (; anchor >= from_; --anchor) {
            if (IsSummaryRow(grid, anchor))
                continue;
            // Only a row that counts holds a reading of the sum: one without growth may
            // show another count (an hourly row's, the hours of its day).
            v = CellValueAt(grid, Cell{anchor, column});
            if (v.isNumber() && v.hasReading)
                break;
        }
        if (anchor < from_)
            return;
        decimals_ = std::max(0, int(v.readingDecimals));
        const long long anchorUnits = std::llround(v.reading * kUnits);
        // The rows after it (the newest ones, their readings damaged) add what they print.
        long long units = anchorUnits;
        for (int row = anchor + 1; row < grid.rowCount(); ++row) {
            if (IsSummaryRow(grid, row))
                continue;
            start_[size_t(row - from_)] = units;
            const CellValue r = CellValueAt(grid, Cell{row, column});
            if (r.isNumber())
                units += std::llround(r.amount * kUnits);
            end_[size_t(row - from_)] = units;
        }
        units = anchorUnits;
        for (int row = anchor; row >= from_; --row) {
            if (IsSummaryRow(grid, row))
                continue;
            end_[size_t(row - from_)] = units;
            const CellValue r = CellValueAt(grid, Cell{row, column});
            if (r.isNumber())
                units -= std::llround(r.amount * kUnits);
            start_[size_t(row - from_)] = units;
        }
    }
    ShownReading atStart(int row) const { return shown(start_, row); }
    ShownReading atEnd(int row) const { return shown(end_, row); }

private:
    static constexpr double kUnits = 1e6;
    static constexpr long long kUnknown = std::numeric_limits<long long>::min();
    ShownReading shown(const std::vector<long long> &units, int row) const
    {
        const size_t at = size_t(row - from_);
        if (row < from_ || at >= units.size() || units[at] == kUnknown)
            return ShownReading{};
        return ShownReading{true, double(units[at]) / kUnits, decimals_, false};
    }
    int from_;
    int decimals_ = 0;
    std::vector<long long> start_, end_;
};

} // namespace

bool IsSummaryRow(const GridCells &grid, int row)
{
    const QString date = grid.cell(Cell{row, col::Date});
    return date == QStringLiteral("Итого") || date == QStringLiteral("Среднее")
        || grid.cell(Cell{row, col::Time}) == QStringLiteral("Итого");
}

int DecimalsAFloatHolds(double value)
{
    const float f = std::fabs(float(value));
    if (!std::isfinite(f))
        return 0;
    const double halfStep = double(std::nextafter(f, INFINITY) - f) / 2.0;
    int decimals = 0;
    while (decimals < 9 && std::pow(10.0, -(decimals + 1)) >= halfStep)
        ++decimals;
    return decimals;
}

int ShownReading::printedDecimals() const
{
    return singlePrecision && known ? std::min(decimals, DecimalsAFloatHolds(value)) : decimals;
}

QString ShownReading::text() const
{
    return known ? numfmt::formatFloat(patternOf(printedDecimals()), value) : QStringLiteral(" ----");
}

int CountIndex(int column)
{
    const auto at = std::find(kCountColumns.begin(), kCountColumns.end(), column);
    return at == kCountColumns.end() ? -1 : int(at - kCountColumns.begin());
}

bool ReadingsBlock::startsAgain(const CountChange &c, const std::array<bool, kCounts> &shown) const
{
    if (c.newYear && c.row > first)
        return true;
    for (size_t i = 0; i < kCounts; ++i)
        if (shown[i] && c.startsAgain[i])
            return true;
    return false;
}

namespace {

// Whether the data rows first..last count nothing in `column`.
bool countsNothing(const GridCells &grid, int first, int last, int column)
{
    for (int row = std::max(first, kFirstDataRow); row <= last && row < grid.rowCount(); ++row) {
        const CellValue v = CellValueAt(grid, Cell{row, column});
        if (!IsSummaryRow(grid, row) && v.isNumber() && v.amount != 0.0)
            return false;
    }
    return true;
}

// The hours the rows first..last print (an hourly day's own count of its operating time),
// summed exactly in their hundredths.
double dayHours(const GridCells &grid, int first, int last)
{
    long long hundredths = 0;
    for (int row = std::max(first, kFirstDataRow); row <= last && row < grid.rowCount(); ++row) {
        const CellValue v = CellValueAt(grid, Cell{row, col::Tp});
        if (!IsSummaryRow(grid, row) && v.isNumber())
            hundredths += std::llround(v.amount * 100.0);
    }
    return double(hundredths) / 100.0;
}

// The places in [first, last] where a count starts again, in order, each dated; a
// daily period's new year is one whatever starts again there.
std::vector<CountChange> countChanges(const GridCells &grid, int first, int last, const CountRules &rules,
                                      const std::vector<int> &newYears,
                                      const std::array<ColumnRules, kCounts> &columns, bool daysOwnHours)
{
    // The changes' rows, and where in the row its new counts start (inside it before at
    // its end, before at its start).
    std::vector<std::pair<int, StartsAt>> changeRows;
    for (int row : newYears)
        changeRows.emplace_back(row, StartsAt::RowStart);
    for (size_t i = 0; i < kCounts; ++i) {
        if ((daysOwnHours && kCountColumns[i] == col::Tp) || rules.amountRows)
            continue;
        std::vector<std::pair<int, StartsAt>> rows;
        ColumnWalk(grid, columns[i], rules, newYears).findChanges(first, last, rows);
        for (const auto &[row, at] : rows) {
            const auto known = std::find_if(changeRows.begin(), changeRows.end(), [row](auto &c) { return c.first == row; });
            if (known == changeRows.end())
                changeRows.emplace_back(row, at);
            else if (at == StartsAt::InsideRow || known->second != StartsAt::InsideRow)
                known->second = at == StartsAt::RowStart ? known->second : at;
        }
    }
    std::sort(changeRows.begin(), changeRows.end());
    std::vector<CountChange> changes;
    for (const auto &[row, at] : changeRows) {
        CountChange change;
        change.row = row;
        change.newYear = std::find(newYears.begin(), newYears.end(), row) != newYears.end();
        dateChange(grid, change, at, rules.kind);
        changes.push_back(change);
    }
    return changes;
}

// The operating time of a first row that counts from before the period (a damaged
// record just before it) starts at its reading less its hours inside the period.
void startAtTheFirstRowsHours(const GridCells &grid, ReadingsBlock &block, const CountRules &rules,
                              const std::vector<RunningReadings> &running)
{
    const size_t tp = size_t(CountIndex(col::Tp));
    const auto &limit = rules.firstRowHours;
    if (!limit || !limit->hoursLimited || limit->row < block.first || limit->row > block.last)
        return;
    const CellValue v = CellValueAt(grid, Cell{limit->row, col::Tp});
    const ShownReading end = rules.amountRows && tp < running.size() ? running[tp].atEnd(limit->row)
                             : v.hasReading ? ShownReading{true, v.reading, std::max(0, int(v.readingDecimals)), true}
                                            : ShownReading{};
    if (v.isNumber() && end.known) {
        block.start[tp] = end;
        block.start[tp].value -= limit->hours;
    }
}

ReadingsBlock computeBlock(const GridCells &grid, int first, int last, int totalsRow, const CountRules &rules,
                           const std::vector<RunningReadings> &running)
{
    ReadingsBlock block;
    block.first = first;
    block.last = last;
    block.totalsRow = totalsRow;
    int lastData = last;
    while (lastData >= first && IsSummaryRow(grid, lastData))
        --lastData;
    block.startDate = grid.cell(Cell{first, col::Date});
    block.startTime = QStringLiteral("0:00");
    // A daily period's start readings are labelled with the instant they were taken at,
    // days before its first row where the rows between hold none (and no other section
    // told those at its first instant).
    QDate firstDay;
    const QDate taken = DailyStartReadingsDay(grid, first, rules.kind, rules.amountRows);
    const bool split = rules.firstRowHours && rules.firstRowHours->splitsReadings();
    if (split && rules.startDay.isValid())
        block.startDate = rules.startDay.toString(QStringLiteral("dd.MM.yy"));
    else if (!split && taken.isValid() && numfmt::parseDate(block.startDate, firstDay) && taken < firstDay)
        block.startDate = taken.toString(QStringLiteral("dd.MM.yy"));
    // The end readings are labelled with the instant they were taken at: an earlier
    // row's end where the period's last rows hold none of their own.
    const int endHeld = EndReadingsRow(grid, first, last, rules.kind, rules.amountRows);
    block.endDate = grid.cell(Cell{endHeld >= 0 ? endHeld : lastData, col::Date});
    block.endTime = grid.cell(Cell{endHeld >= 0 ? endHeld : lastData, col::Time});
    const std::vector<int> newYears =
        rules.kind == ReportKind::Daily ? newYearRows(grid, first, last) : std::vector<int>();
    // An hourly day's operating time is the day's own count, from 0, where the readings
    // are the meter's (not a running sum of the rows' hours).
    const bool daysOwnHours = rules.kind == ReportKind::Hourly && !rules.amountRows;
    std::array<ColumnRules, kCounts> columns;
    for (size_t i = 0; i < kCounts; ++i) {
        columns[i] = ColumnRules{kCountColumns[i], rules.amountRows, 0};
        columns[i].columnDecimals = readingDecimalsOf(grid, first - 1, last, kCountColumns[i]);
    }
    block.changes = countChanges(grid, first, last, rules, newYears, columns, daysOwnHours);
    int firstData = first;
    while (firstData <= lastData && IsSummaryRow(grid, firstData))
        ++firstData;
    for (size_t i = 0; i < kCounts; ++i) {
        if (daysOwnHours && kCountColumns[i] == col::Tp) {
            // The day's own count: the hours its rows print, from 0; it runs through the
            // places where another count starts again.
            block.start[i] = ShownReading{true, 0.0, std::max(0, columns[i].columnDecimals), true};
            block.end[i] = block.start[i];
            block.end[i].value = dayHours(grid, firstData, lastData);
            for (CountChange &change : block.changes) {
                change.oldEnd[i] = change.newStart[i] = block.start[i];
                change.oldEnd[i].value = change.newStart[i].value = dayHours(grid, firstData, change.row - 1);
            }
        } else if (rules.amountRows && i < running.size()) {
            // Running sums never start again: a change (a new year) has them run through.
            block.start[i] = running[i].atStart(firstData);
            block.end[i] = running[i].atEnd(lastData);
            for (CountChange &change : block.changes)
                change.oldEnd[i] = change.newStart[i] = running[i].atStart(change.row);
        } else {
            ColumnWalk(grid, columns[i], rules, newYears).fill(block);
            // The first row split at the period's first instant counts from there.
            if (const ShownReading told = SplitStartReading(grid, rules.firstRowHours, kCountColumns[i]); told.known)
                block.start[i] = told;
        }
    }
    if (lastData >= firstData && rules.kind == ReportKind::Hourly && !rules.amountRows)
        nameTheReadingsInstants(grid, block, firstData, lastData, columns);
    // A column the meter keeps no count of (no reading, nothing counted in the whole
    // table) reads 0; one whose readings are unknown only here stays unknown.
    for (size_t i = 0; i < kCounts; ++i)
        if (!block.start[i].known && !block.end[i].known
            && countsNothing(grid, kFirstDataRow, grid.rowCount() - 1, kCountColumns[i])) {
            block.start[i].known = block.end[i].known = true;
            block.start[i].value = block.end[i].value = 0.0;
        }
    if (!daysOwnHours)
        startAtTheFirstRowsHours(grid, block, rules, running);
    return block;
}

// The row every integrator's reading at the end of `row` is held by, -1 where they are
// held by different rows: a block names one instant, and one reading spoilt alone leaves
// it to the others. The operating time is the table's own sum, held by no row. Its
// decimals are those rows `from`..`to` show.
int rowHoldingTheReadings(const GridCells &grid, int row, int from, int to)
{
    int heldBy = -1;
    for (int column : kCountColumns) {
        const ColumnRules c{column, false, readingDecimalsOf(grid, from, to, column)};
        int held = -1;
        if (column == col::Tp || row < 0 || !readingAtEnd(grid, row, c, &held).known)
            continue;
        if (held < 0 || (heldBy >= 0 && held != heldBy))
            return -1;
        heldBy = held;
    }
    return heldBy;
}

} // namespace

int EndReadingsRow(const GridCells &grid, int first, int last, ReportKind kind, bool amountRows)
{
    int lastData = std::min(last, grid.rowCount() - 1);
    while (lastData >= first && lastData >= kFirstDataRow && IsSummaryRow(grid, lastData))
        --lastData;
    if (lastData < first || lastData < kFirstDataRow)
        return -1;
    if (kind == ReportKind::Hourly || amountRows)
        return lastData;
    const int held = rowHoldingTheReadings(grid, lastData, first - 1, last);
    return held >= 0 ? held : lastData;
}

QDate DailyStartReadingsDay(const GridCells &grid, int first, ReportKind kind, bool amountRows)
{
    if (kind != ReportKind::Daily || amountRows || first < kFirstDataRow)
        return {};
    int firstData = first;
    while (firstData < grid.rowCount() && IsSummaryRow(grid, firstData))
        ++firstData;
    const int before = dataRowBefore(grid, std::min(firstData, grid.rowCount()));
    const int heldBy = rowHoldingTheReadings(grid, before, before, first);
    // A day's row ends with its day, whatever time a clock set back gave it.
    QDate heldDay;
    if (heldBy < 0 || !numfmt::parseDate(grid.cell(Cell{heldBy, col::Date}), heldDay))
        return {};
    return heldDay.addDays(1);
}

QDate PeriodStartDay(const GridCells &grid, int first, const CountRules &rules)
{
    const QDate taken = DailyStartReadingsDay(grid, first, rules.kind, rules.amountRows);
    int firstData = first;
    while (firstData < grid.rowCount() && IsSummaryRow(grid, firstData))
        ++firstData;
    QDate firstDay;
    if (!taken.isValid() || firstData >= grid.rowCount()
        || !numfmt::parseDate(grid.cell(Cell{firstData, col::Date}), firstDay) || taken >= firstDay)
        return {};
    // Days before the one asked for are not the period's, however the first row counts.
    const QDate from = rules.askedFrom.isValid() ? std::max(taken, rules.askedFrom) : firstDay;
    return from < firstDay ? from : QDate();
}

std::vector<ReadingsBlock> ComputePeriodReadings(const GridCells &grid, int first, int last, const CountRules &rules)
{
    std::vector<ReadingsBlock> blocks;
    if (first < kFirstDataRow || last < first)
        return blocks;
    // Running sums are worked back once, from the table's newest row to the period's start.
    std::vector<RunningReadings> running;
    if (rules.amountRows)
        for (int column : kCountColumns)
            running.emplace_back(grid, column, first);
    if (rules.kind != ReportKind::Hourly) {
        blocks.push_back(computeBlock(grid, first, last, grid.rowCount() - 1, rules, running));
        return blocks;
    }
    int dayFirst = first;
    for (int row = first; row <= last && row < grid.rowCount(); ++row) {
        if (grid.cell(Cell{row, col::Time}) != QStringLiteral("Итого"))
            continue;
        if (row > dayFirst)
            blocks.push_back(computeBlock(grid, dayFirst, row - 1, row, rules, running));
        dayFirst = row + 1;
    }
    return blocks;
}

} // namespace reports
