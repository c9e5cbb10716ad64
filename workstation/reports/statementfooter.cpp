// The footer blocks that follow a totals row: working time, missing flow, maximum
// flow, the integrator table with the classification of abnormal situations, the
// make-up heat, the balance legends and the signature lines; and the records the
// standard statement leaves at its end.
#include "workstation/reports/statementbuilder.h"

#include "database/schemecodes.h"
#include "platform/numformat.h"
#include "workstation/core/workstationstate.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/reports/dumpreportfacts.h"
#include "workstation/reports/periodfigures.h"
#include "workstation/reports/reportgridcolumns.h"
#include "workstation/reports/reporttotals.h"
#include "workstation/reports/tablevalues.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <vector>

namespace reports {

namespace {

namespace col = archives::tablecolumn;

// The readings block's columns: date, time, the integrators, the operating time, the faults.
constexpr int kIntegratorColumns[11] = {col::Date, col::Time, col::Q,  col::M1, col::M2,    col::M3,
                                       col::V1,   col::V2,   col::V3, col::Tp, col::Faults};
const char *const kIntegratorCaptions[11] = {"Дата",     "Время",    "Q, Гкал", "M1, Тонн", "M2, Тонн", "M3, Тонн",
                                             "V1, м3",   "V2, м3",   "V3, м3",  "Тр, час",  "Tош, час"};
const char *const kLegendNames[2][7] = {
    {"Тотч. = ", "Тнараб. + ", "Тсб.пит. + ", "Тф.отк. + ", "Тdt<min + ", "TG<min + ", "TG>max"},
    {"Qпотр. = ", "Q + ", "Qсб.пит. + ", "Qф.отк. + ", "Qdt<min + ", "QG<min + ", "QG>max"}};
const char *const kLegendSeparators[7] = {" = ", " + ", " + ", " + ", " + ", " + ", ""};

QString readingOf(const QString &t)
{
    const int slash = t.indexOf(QLatin1Char('/'));
    return slash >= 0 ? t.mid(slash + 1) : t;
}

// The reading before a row's growth: its reading less its amount, in the reading's own
// decimals (a row without a reading shows what it holds after "/").
QString readingBeforeAmount(const CellValue &v, const QString &text)
{
    if (!v.hasReading)
        return readingOf(text);
    const int decimals = std::max(0, v.readingDecimals);
    const QString pattern = decimals > 0 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
    return numfmt::formatFloat(pattern, v.isNumber() ? v.readingBefore() : v.reading);
}

// Whether reading `later` falls below `earlier` by more than the coarser of their last
// shown digits: a meter that restarted, not a reading shown rounded.
bool fallsBelow(double later, int laterDecimals, double earlier, int earlierDecimals)
{
    const int decimals = std::max(0, std::min(laterDecimals < 0 ? 0 : laterDecimals, earlierDecimals < 0 ? 0 : earlierDecimals));
    return later < earlier - std::pow(10.0, -decimals);
}

// Whether an hourly day follows the hour the period lookup remembered: its readings block
// has that lookup's split rows.
bool lookupSplit(bool hourly, const QString &dayBefore, const ReportWorkspace &w)
{
    return hourly && dayBefore == w.period().lastHourlyDate;
}

QString valueOf(const QString &t)
{
    const int slash = t.indexOf(QLatin1Char('/'));
    return slash >= 0 ? t.left(slash) : t;
}

// A reading the block shows as a number (0 for none).
double shownNumber(const QString &shown)
{
    const CellValue v = ReadCellValue(QStringLiteral("0/") + shown);
    return v.hasReading ? v.reading : 0.0;
}

} // namespace

// A figure of the totals row `row` under the table: the period's sums (the run computed
// them once), or an hourly day's total row as the decoder wrote it.
double StatementBuilder::footerFigure(int row, int col) const
{
    if (!hourly_ && row == lastRow())
        return w_.results().Figures.sums.totals[size_t(col)];
    const CellValue v = PeriodCellValue(w_.reportGrid(), w_.results().Figures.firstRowHours, Cell{row, col});
    return v.isNumber() ? v.amount : 0.0;
}

QString StatementBuilder::cell(Cell at) const
{
    return PeriodCellText(w_.reportGrid(), w_.results().Figures.firstRowHours, at);
}

CellValue StatementBuilder::cellValue(Cell at) const
{
    return PeriodCellValue(w_.reportGrid(), w_.results().Figures.firstRowHours, at);
}

float StatementBuilder::hoursBelowT1(int first, int last) const
{
    float S = 0;
    for (int row = first; row <= last; ++row)
        if (!isTotalsRow(row))
            S += HoursBelowT1(w_.reportGrid(), w_.results().Figures.firstRowHours, row, form_.Dt1min[0]);
    return S;
}

void StatementBuilder::footer(int r)
{
    const int V = daily_ ? lastRow() : hourly_ ? r : sourceRow(r);
    p_.y += 32;
    // No one bills from a table most of whose records were damaged unawares.
    if (const QString warning = DamagedRecordsWarning(w_.dumpFacts(), kind_); !warning.isEmpty()) {
        f_.textLine(w_, 0, p_.y, warning);
        p_.y += 16;
    }
    // The footer's figures count the rows since the last footer: the hourly day's, or the
    // period's (not its "Среднее" row, which stands in the statement before its "Итого").
    const int lastCounted = hourly_ ? r - 1 : lastPeriodRow(r);
    if (const float S = T_ ? hoursBelowT1(footerFrom_, lastCounted) : 0.0F; S > 0.01) {
        f_.textLine(w_, 0, p_.y,
                    QStringLiteral("Время работы ВУ при t1 < %1 гр. С: ").arg(form_.Dt1min[0])
                        + numfmt::formatFloat(QStringLiteral("0.00"), S) + QStringLiteral(" час."));
        p_.y += 16;
    }
    const QString tpt = cell(Cell{V, col::Tpt});
    if (form_.F_EmptyPipe && tpt != QLatin1String("0") && tpt != QLatin1String("0,00") && tpt != QLatin1String("0.00")) {
        f_.textLine(w_, 0, p_.y,
                    QStringLiteral("Время отсутствия теплоносителя: ") + tpt
                        + QStringLiteral(" час. (расход приравнивается к нулю)"));
        p_.y += 16;
    }
    if (hourly_ || daily_) {
        const double scale = daily_ ? 1.2 / 24 : 1.0;
        const MaxFlows max = PeriodMaxFlows(w_.reportGrid(), footerFrom_, lastCounted, hourly_);
        f_.textLine(w_, 0, p_.y,
                    QStringLiteral("Максимальный часовой расход (т/ч): ")
                        + numfmt::formatFloat(QStringLiteral("0.0000"), max.m1 * scale) + QStringLiteral("   (м3/ч): ")
                        + numfmt::formatFloat(QStringLiteral("0.0000"), max.v1 * scale));
        p_.y += 32;
        f_.textLine(w_, 2 * p_.c, p_.y, QStringLiteral("Показания интеграторов:"));
        if (p_.A == -1)
            p_.A = r;
        integratorTable(r);
        p_.A = -1;
        p_.y += 32;
        if (!supplier_) {
            const int s = w_.selectedHeatSystem();
            const QString scheme = s >= 0 && s < 4 ? w_.heatSystemScheme(s) : QString();
            if (scheme == schemecode::M3vp || scheme == schemecode::M3zp) {
                const double qp = (footerFigure(V, col::T2) - footerFigure(V, col::T3)) * footerFigure(V, col::M3) * 0.001;
                f_.textLine(w_, 0, p_.y,
                            QStringLiteral("Количество тепла затраченного на подпитку за отчетный период: Qп = ")
                                + numfmt::formatFloat(QStringLiteral("0.0000"), qp));
                p_.y += h_;
            }
        }
        legends(V);
        if (!supplier_) {
            for (int key : WorkCounterKeys)
                f_.records.HeatCounterValues[key] = numfmt::formatFloat(QStringLiteral("0.0000"), 0);
            f_.records.HeatCounterValues[0] = f_.records.HeatCounterValues[1]
                = numfmt::formatFloat(QStringLiteral("0.0000"), f_.HeatBalance[1]);
        }
    }
    signatures();
}

void StatementBuilder::integratorTable(int r)
{
    const bool X = form_.Qsrednee && daily_ && w_.results().NonWorkingHeat > 0.0001F;
    std::vector<int> taking;
    for (int m = 0; m <= (X ? 10 : 9); ++m)
        if (m < 2 || shown(kIntegratorColumns[m]))
            taking.push_back(m);
    const int g = int(taking.size());
    const int Lm = taking.back();
    p_.c = (3 * f_.doc.PageHeaderBand1.Width / 4) / (g + 2);
    const int c = p_.c;
    f_.textLine(w_, g * c, p_.y, QStringLiteral("Классификация нештатных ситуаций (НС):")).BesideTable = true;
    p_.y += 16;
    f_.textLine(w_, (g + 2) * c, p_.y, QStringLiteral("О-отсутствие теплоносителя")).BesideTable = true;
    p_.y += 16;
    const bool J = splitsAtRestart(r);
    static const char *const kSituations[4] = {"Т-отключение по t1-t2<min", "Р-отключение по Gmin, Gmax",
                                               "Ф-функциональный отказ", "П-отключение питания"};
    // Every place a count starts again (a new year, each restart) has its two rows, the
    // latest first, so the rows pair up as each count's end and start.
    struct BlockRow {
        int q;
        size_t split;
    };
    std::vector<BlockRow> blockRows{{0, 0}, {1, 0}};
    if (J) {
        const size_t places = std::max<size_t>(1, splitRows(r).size());
        for (size_t k = places; k-- > 0;) {
            blockRows.push_back({2, k});
            blockRows.push_back({3, k});
        }
    }
    for (int q = 4; q <= 6; ++q)
        if (q != 5 || X)
            blockRows.push_back({q, 0});
    for (size_t line = 0; line < blockRows.size(); ++line) {
        const int q = blockRows[line].q;
        int x = c, lastWidth = 0;
        for (int m : taking) {
            if ((q == 5 || q == 6) && m == 1)
                continue;
            const int width = m == 0 && q >= 5 ? 2 * c : c;
            LabelFrame edges;
            edges.DrawTop = q <= 1;
            edges.DrawRight = m == Lm;
            edges.DrawBottom = q >= 4 + (X ? 1 : 0) || (q == 4 && X && m < 2);
            f_.tableCell(w_, h_, width, x, p_.y, edges, integratorText(q, m, r, X, blockRows[line].split), q == 0 || m < 2);
            x += width;
            lastWidth = width;
        }
        x += lastWidth;
        int situation = -1;
        if (J)
            situation = line <= 3 ? int(line) : -1;
        else
            situation = q <= 1 ? q : q == 4 ? 2 : q == 5 ? 3 : (q == 6 && !X) ? 3 : -1;
        if (situation >= 0)
            f_.textLine(w_, x, p_.y, QString::fromUtf8(kSituations[situation])).BesideTable = true;
        p_.y += h_;
    }
}

// Whether the integrator table has the rows of a restart of the integrators: a daily
// period into a new year, a period or an hourly day in which the meter started counting
// again, or an hourly day after the hour the period lookup remembered.
bool StatementBuilder::splitsAtRestart(int r) const
{
    return ((daily_ || hourly_) && !splitRows(r).empty()) || lookupSplit(hourly_, cell(Cell{r - 1, col::Date}), w_);
}

// The row of the reading before row `row`: an hourly day's first row follows the previous
// day's total row, whose last hour holds it.
int StatementBuilder::readingRowBefore(int row) const
{
    return hourly_ && row == p_.A ? row - 2 : row - 1;
}

// The last row of a daily period's table, or of an hourly day's.
int StatementBuilder::lastPeriodRow(int r) const
{
    return hourly_ ? r - 1 : r - (form_.F_Srednee ? 1 : 0) - 1;
}

// The rows of a daily period at which a count starts again: 1 January of a period into
// a new year (the operating time's sum starts again there), and each row at which a
// shown integrator's reading falls below its last good one (the meter restarted: the
// row shows no growth and the new count's first reading).
std::vector<int> StatementBuilder::splitRows(int r) const
{
    if (splitRows_ && splitRows_->r == r && splitRows_->A == p_.A)
        return splitRows_->rows;
    std::vector<int> rows;
    // An hourly day after the hour the period lookup remembered keeps its own split rows.
    if (!daily_ && (!hourly_ || lookupSplit(hourly_, cell(Cell{r - 1, col::Date}), w_)))
        return rows;
    const int first = std::max(p_.A < 0 ? r : p_.A, 3), last = lastPeriodRow(r);
    if (daily_ && w_.period().yearChange && w_.period().firstYearLast + 1 > first && w_.period().firstYearLast + 1 <= last)
        rows.push_back(w_.period().firstYearLast + 1);
    for (int m = 2; m <= 8; ++m) {
        const int col = kIntegratorColumns[m];
        if (!shown(col))
            continue;
        // An hourly day starts at the previous day's last hour, before its total row; a
        // restart at the day's first hour splits it too.
        for (const int row : CountRestartRows(w_.reportGrid(), readingRowBefore(first), last, col, readingDecimals(col)))
            if (row > first || (hourly_ && row == first))
                rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    splitRows_ = SplitRows{r, p_.A, rows};
    return rows;
}

// Where the count of column col starts again at row `at`: the new count's first reading
// when the meter restarted there, else the last good reading before it. Never the zero of
// a damaged or missing record.
QString StatementBuilder::countStart(int at, int last, int col) const
{
    const QString before = goodReading(readingRowBefore(at), col);
    // Running sums of the rows' amounts (KM-5, ВИС.Т) never restart; their float sums may
    // only seem to drop by a rounding.
    if (w_.dumpFacts().amountRows)
        return before;
    const CellValue b = ReadCellValue(QStringLiteral("0/") + before);
    for (int row = at; row <= last; ++row) {
        const CellValue v = cellValue(Cell{row, col});
        if (!v.hasReading)
            continue;
        if (v.isNumber()) {
            if (b.hasReading && fallsBelow(v.readingBefore(), v.readingDecimals, b.reading, b.readingDecimals))
                return v.readingBefore() < std::pow(10.0, -std::max(0, v.readingDecimals))
                    ? fmt(0, "0.00")
                    : readingBeforeAmount(v, cell(Cell{row, col}));
            return before;
        }
        if (b.hasReading && fallsBelow(v.reading, v.readingDecimals, b.reading, b.readingDecimals))
            return readingOf(cell(Cell{row, col}));
        return before;
    }
    return before;
}

// The operating time's reading at the old year's end, when the new year starts at row
// `at`: the last good reading before it, and the hours the new year's first row with
// hours holds beyond its reading (the old year's last days, whose records were missing
// or misdated): the new year's sum counts from 0 at 1 January.
QString StatementBuilder::oldYearsWorkingTime(int at, int last, int col) const
{
    const QString before = goodReading(readingRowBefore(at), col);
    for (int row = at; row <= last; ++row) {
        const CellValue v = cellValue(Cell{row, col});
        if (!v.isNumber())
            continue;
        const CellValue b = ReadCellValue(QStringLiteral("0/") + before);
        const double oldDays = v.amount - v.reading;
        if (!v.hasReading || !b.hasReading || oldDays < 0.005)
            return before;
        const int decimals = std::max(0, b.readingDecimals);
        const QString pattern =
            decimals > 0 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
        return numfmt::formatFloat(pattern, b.reading + oldDays);
    }
    return before;
}

QString StatementBuilder::integratorText(int q, int m, int r, bool X, size_t split) const
{
    const int col = kIntegratorColumns[m];
    const QString zero = fmt(0, "0.00");
    const ReportRunResults &res = w_.results();
    const bool qFormula = m == 2 && form_.Qformula;
    const bool m2 = m == 4 && (res.M2EqM1InEffect == 1 || res.M2EqM1InEffect == 2);
    const int m2Column = col::SchemeHeat + res.M2EqM1InEffect;
    const int A = p_.A;
    const ReportDumpFacts facts = w_.dumpFacts();
    const bool ownReadings = supplier_ && (facts.isVisT || facts.isSa94);
    const bool newYear = w_.periodFromText().startsWith(QLatin1String("01.01."));
    if (q == 0)
        return QString::fromUtf8(kIntegratorCaptions[m]);
    if (m == 10)
        return q == 5 ? cell(Cell{lastRow(), col::Faults}) : QString();
    switch (q) {
    case 1: {
        const int r1 = daily_ && form_.F_Srednee ? r - 2 : r - 1;
        if (m < 2)
            return cell(Cell{r1, m});
        if (qFormula)
            return cell(Cell{r, col::SchemeHeat});
        if (m2)
            return cell(Cell{r, m2Column});
        if (facts.amountRows && m <= 8)
            return countFigures(col, A, r1, daily_ ? lastRow() : r).end;
        return goodReading(r1, col);
    }
    case 2: {
        const std::vector<int> splits = splitRows(r);
        const int first = splits.empty() ? w_.period().firstYearLast + 1 : splits[std::min(split, splits.size() - 1)];
        const bool newYear = !splits.empty() && first == w_.period().firstYearLast + 1 && w_.period().yearChange;
        const bool lookup = hourly_ && splits.empty();
        if (m < 2) {
            if (lookup)
                return cell(Cell{w_.period().lastHourly, m});
            if (m == 0)
                return cell(Cell{first, col::Date});
            return newYear ? QStringLiteral("0:00") : cell(Cell{first, col::Time});
        }
        if (qFormula || m2)
            return QString();
        if (m == 9 && hourly_)
            return QString();
        if (lookup)
            return zero;
        // The readings at the start of 1 January are the last good ones of the old year,
        // unless the meter restarted its integrators at the new year; the operating
        // time's sum starts again with the year, unless the readings are the running sums
        // of the rows' amounts (KM-5, ВИС.Т), which never restart.
        if (m == 9 && newYear && !facts.operatingTimeRunsOn())
            return zero;
        return countStart(first, lastPeriodRow(r), col);
    }
    case 3: {
        const std::vector<int> splits = splitRows(r);
        const bool lookup = hourly_ && splits.empty();
        const int at = splits.empty() ? -1 : splits[std::min(split, splits.size() - 1)];
        const int row = lookup ? w_.period().lastHourly - 1 : splits.empty() ? w_.period().firstYearLast : readingRowBefore(at);
        if (m < 2)
            return cell(Cell{row, m});
        if (qFormula || m2 || (m == 9 && hourly_))
            return QString();
        if (m == 9 && !lookup && at == w_.period().firstYearLast + 1 && w_.period().yearChange
            && !facts.operatingTimeRunsOn())
            return oldYearsWorkingTime(at, lastPeriodRow(r), col);
        return lookup ? readingOf(cell(Cell{row, col})) : goodReading(row, col);
    }
    case 4: {
        if (m == 0)
            return cell(Cell{A, col::Date});
        if (m == 1)
            return QStringLiteral("0:00");
        if (qFormula || m2)
            return zero;
        // Readings that are running sums of the rows never restart: the start is the
        // reading before the period's first row.
        if (facts.amountRows && m <= 8)
            return countFigures(col, A, lastPeriodRow(r), daily_ ? lastRow() : r).start;
        if (facts.amountRows && !hourly_)
            return A > 3 ? readingOf(cell(Cell{A - 1, col}))
                         : readingBeforeAmount(cellValue(Cell{A, col}), cell(Cell{A, col}));
        if (m == 9) {
            // An hourly table's operating time restarts with each day, unless it is the
            // running sum of the rows' amounts: then it is the reading before the day.
            if (hourly_)
                return facts.amountRows && A > 3 ? goodReading(A - 2, col) : zero;
            // Only a count that starts again with the year starts at 0 on 1 January.
            if (((newYear && !facts.operatingTimeRunsOn()) || A < 4) && !ownReadings)
                return zero;
            const QString before = workingTimeBefore(A, col);
            if (w_.period().yearChange)
                return before;
            const int last = r - (form_.F_Srednee ? 1 : 0) - 1;
            return shownNumber(goodReading(last, col)) >= shownNumber(before) ? before : zero;
        }
        // The last good reading before the period, on 1 January too: the integrators
        // count on through the new year. An hourly block shows a restart at the day's
        // first hour as its new count: its old count starts before it.
        if (hourly_)
            return ReadingBefore(w_.reportGrid(), A, lastPeriodRow(r), col, readingDecimals(col)).text();
        return countFigures(col, A, lastPeriodRow(r), daily_ ? lastRow() : r).start;
    }
    case 5:
        if (m == 0)
            return QStringLiteral("Сред. нераб.");
        return m == 2 ? numfmt::formatFloat(QStringLiteral("0.00"), res.NonWorkingHeat) : QString();
    default: {
        if (m == 0)
            return QStringLiteral("Итого");
        const int row = daily_ ? lastRow() : r;
        // Readings that are running float sums of the rows' amounts (KM-5, ВИС.Т) drift
        // from the amounts by the float's steps: their total is the rows'.
        // The table's total, whatever the readings: every document prints it alike.
        QString v = qFormula ? valueOf(cell(Cell{r, col::SchemeHeat}))
            : m2             ? valueOf(cell(Cell{r, m2Column}))
                             : QString();
        if (v.isEmpty())
            v = valueOf(cell(Cell{row, col}));
        if (X && m == 2)
            v = numfmt::formatFloat(QStringLiteral("0.00"),
                                    (qFormula ? footerFigure(r, col::SchemeHeat) : footerFigure(row, col::Q))
                                        + res.NonWorkingHeat);
        return v;
    }
    }
}

// The reading of column col at the end of row `row`: that of the last row up to it
// whose cell holds a value, not a filler's rounded reading or a skipped row's zero, or
// the new count's first reading of a restart after it; the row's own when no row before
// it has one.
// The period's figures of column col over rows first..last with its totals row.
CountFigures StatementBuilder::countFigures(int col, int first, int last, int totalRow) const
{
    return PeriodCountFigures(w_.reportGrid(), first, last, col, totalRow, w_.dumpFacts().amountRows);
}

QString StatementBuilder::goodReading(int row, int col) const
{
    return ReadingAtEnd(w_.reportGrid(), row, col, readingDecimals(col)).text();
}

// The decimals the period's rows show column col's readings in.
int StatementBuilder::readingDecimals(int col) const
{
    int &decimals = readingDecimals_[size_t(col)];
    if (decimals == kUnknownDecimals)
        decimals = ReadingDecimalsOf(w_.reportGrid(), B_ - 1, E_, col);
    return decimals;
}

// The operating time's reading at the period's start: the last good one before it,
// unless the period's first row with a value counts from before the period (a damaged
// record just before it); then that row's reading less the hours it counts inside the
// period, as the table's total has them.
QString StatementBuilder::workingTimeBefore(int A, int col) const
{
    // The first row's hours limited to the period (also where a day before it has no row).
    if (const std::optional<FirstRowHours> &limit = w_.results().Figures.firstRowHours; limit && limit->row >= A)
        return readingBeforeAmount(cellValue(Cell{limit->row, col}), cell(Cell{limit->row, col}));
    if (cellValue(Cell{A - 1, col}).kind == CellValue::Kind::NoGrowth)
        for (int row = A; row <= E_; ++row)
            if (cellValue(Cell{row, col}).kind != CellValue::Kind::NoGrowth)
                return readingBeforeAmount(cellValue(Cell{row, col}), cell(Cell{row, col}));
    return goodReading(A - 1, col);
}

void StatementBuilder::legends(int V)
{
    const bool all = supplier_ || form_.Qpotreb;
    const int s = supplier_ ? w_.reportedHeatSystem() : w_.selectedHeatSystem();
    const ReportDumpFacts facts = w_.dumpFacts();
    // Flow ranges exist for heat systems 1..4; the others use the defaults 0.016 and 16.
    float gmin = s >= 0 && s < 4 ? facts.gmin[size_t(s)][0] : 0;
    float gmax = s >= 0 && s < 4 ? facts.gmax[size_t(s)][0] : 0;
    if (!IsUsableFloat(gmin) || gmin < 0.0001F)
        gmin = 0.016F;
    if (!IsUsableFloat(gmax) || gmax < 0.0001F)
        gmax = 16;
    auto put = [&](int i, const QString &text) {
        StatementLabel &l = f_.textLine(w_, 0, p_.y, text);
        l.Alignment = LabelAlignment::Right;
        // Right-justified: the label ends where its 80-pixel column ends.
        l.Left = 2 * p_.c + 80 * i + std::max(0, 80 - l.Width);
    };
    const TimeBalance balance = PeriodTimeBalance(w_.reportGrid(), w_.results().Figures.firstRowHours, V, gmin, gmax);
    std::copy(balance.heat.begin(), balance.heat.end(), f_.HeatBalance.begin());
    for (int line = 0; line < 4; ++line) {
        if (line >= 2 && !all)
            break;
        for (int i = 0; i < 7; ++i) {
            QString text;
            if (line == 0 || line == 2) {
                text = QString::fromUtf8(kLegendNames[line / 2][i]);
            } else if (line == 1) {
                const QString &term = balance.hours[size_t(i)];
                if (!supplier_)
                    f_.records.WorkCounterValues[WorkCounterKeys[size_t(i)]] = term;
                text = term + QString::fromUtf8(kLegendSeparators[i]);
            } else {
                text = fmt(f_.HeatBalance[size_t(i)], "0.0000") + QString::fromUtf8(kLegendSeparators[i]);
            }
            put(i, text);
        }
        p_.y += h_;
    }
}

void StatementBuilder::signatures()
{
    const ReportGrid &footer = w_.grid(GridId::Footer);
    int x = 0;
    p_.y += 32;
    const int bandWidth = f_.doc.BandSlots.back().Width;
    for (int i = 1; i < footer.rowCount(); ++i) {
        if (footer.cell(Cell{i, settingcolumn::Flag}) != QLatin1String("1"))
            continue;
        const int nameAt = f_.doc.LabelCount();
        f_.textLine(w_, 0, 0, footer.cell(Cell{i, settingcolumn::Name}));
        const QString value = footer.cell(Cell{i, settingcolumn::Value});
        StatementLabel &v2 = f_.textLine(w_, 0, 0, value.isEmpty() ? QString(70, QLatin1Char(' ')) : value);
        if (value.isEmpty()) {
            v2.AutoSize = false;
            v2.Width = f_.doc.PageHeaderBand1.Width / 4 - 30;
            v2.Font.Underline = true;
        }
        StatementLabel &n = f_.doc.LabelSlots[size_t(nameAt)];
        if (bandWidth < n.Width + x + v2.Width + 10) {
            x = 0;
            p_.y += h_;
        }
        n.Left = x;
        n.Top = p_.y;
        v2.Left = n.Width + x + 10;
        v2.Top = p_.y;
        x = v2.Left + v2.Width + 30;
    }
}

void StatementBuilder::endRecords()
{
    const int Z = !hourly_ && form_.F_Srednee ? R_ - 2 : R_ - 1;
    const auto &formats = w_.state().tables.ColumnFormats;
    StatementRecords &rec = f_.records;
    rec.TotalsStart.clear();
    rec.TotalsEnd.clear();
    auto asDate = [](const QString &t) {
        QDateTime d;
        return numfmt::parseDateTime(t, d) ? d.date().toString(QStringLiteral("dd.MM.yyyy")) : t;
    };
    for (int i = 0; i < 9; ++i) {
        const int k = TotalsColumns[size_t(i)];
        const int startRow = i == 0 || B_ == 0 ? B_ : B_ - 1;
        QString end = cell(Cell{Z, k});
        QString start = startRow < 3 ? numfmt::formatFloat(formats[size_t(k)], 0) : cell(Cell{startRow, k});
        if (i > 0 && k != col::Tp) {
            // The integrators' readings as the readings block prints them.
            const CountFigures figures = countFigures(k, B_, Z, lastRow());
            end = figures.end;
            start = figures.start;
        } else if (i > 0 && !hourly_) {
            // The operating time after a damaged record just before the period: the first
            // row's reading less only its hours inside the period.
            end = goodReading(Z, k);
            start = startRow < 3 ? readingOf(start) : workingTimeBefore(B_, k);
        } else if (i > 0) {
            end = readingOf(end);
            start = readingOf(start);
        } else {
            end = asDate(end);
            start = asDate(start);
        }
        rec.TotalsEnd[i] = end;
        rec.TotalsStart[i] = start;
    }
    // Only the operating time's sum starts again with the year (not where it is the
    // running sum of the rows' hours); the integrators count on.
    if (rec.TotalsStart.value(0).startsWith(QLatin1String("01.01")) && !w_.dumpFacts().operatingTimeRunsOn())
        rec.TotalsStart[8] = numfmt::formatFloat(formats[size_t(col::Tp)], 0);
}

} // namespace reports
