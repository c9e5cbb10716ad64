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
// Runs parallel to kIntegratorColumns: the same index m picks the table column and its caption, so
// an entry added to one must be added to the other at the same place.
const char *const kIntegratorCaptions[11] = {"Дата",     "Время",    "Q, Гкал", "M1, Тонн", "M2, Тонн", "M3, Тонн",
                                             "V1, м3",   "V2, м3",   "V3, м3",  "Тр, час",  "Tош, час"};
// The first row names the hours, the second the heat. Each name carries the sign that follows it,
// so the captions read as an equation above the line of values.
const char *const kLegendNames[2][7] = {
    {"Тотч. = ", "Тнараб. + ", "Тсб.пит. + ", "Тф.отк. + ", "Тdt<min + ", "TG<min + ", "TG>max"},
    {"Qпотр. = ", "Q + ", "Qсб.пит. + ", "Qф.отк. + ", "Qdt<min + ", "QG<min + ", "QG>max"}};
// The signs for the value lines, matching those inside the names place by place; the seventh term
// ends the sum and has none.
const char *const kLegendSeparators[7] = {" = ", " + ", " + ", " + ", " + ", " + ", ""};

// Keeps what stands before the first slash: "15.2/3" gives "15.2", and text without a slash comes
// back whole.
QString valueOf(const QString &t)
{
    const int slash = t.indexOf(QLatin1Char('/'));
    return slash >= 0 ? t.left(slash) : t;
}

} // namespace

QString StatementBuilder::cell(Cell at) const
{
    return PeriodCellText(w_.reportGrid(), w_.results().Figures.firstRowHours, at);
}

CellValue StatementBuilder::cellValue(Cell at) const
{
    return PeriodCellValue(w_.reportGrid(), w_.results().Figures.firstRowHours, at);
}

void StatementBuilder::footer(int r)
{
    // The table row whose cells this footer reads: the last row for the daily kind, the totals row
    // itself for the hourly one, and the row sourceRow gives for the rest. From here on p_.y runs
    // down the page, and an optional line takes height only when it is printed.
    const int V = daily_ ? lastRow() : hourly_ ? r : sourceRow(r);
    p_.y += 32;
    // No one bills from a table most of whose records were damaged unawares.
    if (const QString warning = DamagedRecordsWarning(w_.dumpFacts(), kind_); !warning.isEmpty()) {
        f_.textLine(w_, 0, p_.y, warning);
        p_.y += 16;
    }
    // The footer's figures are the block's: the hourly day's, or the period's.
    const BlockFigures *figures = blockFigures(r);
    // Without T_ or without figures S is 0 and the line is left out, as it is for anything up to a
    // hundredth of an hour.
    if (const float S = T_ && figures ? figures->hoursBelowT1 : 0.0F; S > 0.01) {
        f_.textLine(w_, 0, p_.y,
                    QStringLiteral("Время работы ВУ при t1 < %1 гр. С: ").arg(form_.Dt1min[0])
                        + numfmt::formatFloat(QStringLiteral("0.00"), S) + QStringLiteral(" час."));
        p_.y += 16;
    }
    // The test is on the cell's text, so zero is listed in its spellings with a comma and with a
    // point.
    const QString tpt = cell(Cell{V, col::Tpt});
    if (form_.F_EmptyPipe && tpt != QLatin1String("0") && tpt != QLatin1String("0,00") && tpt != QLatin1String("0.00")) {
        f_.textLine(w_, 0, p_.y,
                    QStringLiteral("Время отсутствия теплоносителя: ") + tpt
                        + QStringLiteral(" час. (расход приравнивается к нулю)"));
        p_.y += 16;
    }
    if (hourly_ || daily_) {
        // The daily maximum is brought to an hour: 1.2 / 24 is 0.05, so a daily figure of 480
        // prints as 24.0000. The hourly maximum is printed as it is.
        const double scale = daily_ ? 1.2 / 24 : 1.0;
        const MaxFlows max = figures ? figures->maxFlows : MaxFlows();
        f_.textLine(w_, 0, p_.y,
                    QStringLiteral("Максимальный часовой расход (т/ч): ")
                        + numfmt::formatFloat(QStringLiteral("0.0000"), max.m1 * scale) + QStringLiteral("   (м3/ч): ")
                        + numfmt::formatFloat(QStringLiteral("0.0000"), max.v1 * scale));
        p_.y += 32;
        // The heading is placed with the column width left from before, as integratorTable sets
        // p_.c anew only afterwards. With the initial 60 it starts at pixel 120.
        f_.textLine(w_, 2 * p_.c, p_.y, QStringLiteral("Показания интеграторов:"));
        if (p_.A == -1)
            p_.A = r;
        integratorTable(r);
        p_.A = -1;
        p_.y += 32;
        if (!supplier_) {
            const int s = w_.selectedHeatSystem();
            // The index is checked against 0 to 3 before the scheme is asked for; for any other
            // value no scheme is looked up.
            const QString scheme = s >= 0 && s < 4 ? w_.heatSystemScheme(s) : QString();
            if (scheme == schemecode::M3vp || scheme == schemecode::M3zp) {
                const double qp = figures ? figures->makeUpHeat : 0.0;
                f_.textLine(w_, 0, p_.y,
                            QStringLiteral("Количество тепла затраченного на подпитку за отчетный период: Qп = ")
                                + numfmt::formatFloat(QStringLiteral("0.0000"), qp));
                p_.y += h_;
            }
        }
        // Must follow integratorTable, whose p_.c sets the left edge of the legends. Passing V
        // instead of r finds the same block: in an hourly statement the two are equal, and
        // otherwise blockOf takes the first block whatever the row.
        legends(V);
        if (!supplier_) {
            for (int key : WorkCounterKeys)
                f_.records.HeatCounterValues[key] = numfmt::formatFloat(QStringLiteral("0.0000"), 0);
            // Reads the heat term that legends has just stored in HeatBalance, so it has to come
            // after that call. The zeros are written first so that they cannot wipe keys 0 and 1.
            // A later footer of the same statement overwrites these records.
            f_.records.HeatCounterValues[0] = f_.records.HeatCounterValues[1]
                = numfmt::formatFloat(QStringLiteral("0.0000"), f_.HeatBalance[1]);
        }
    }
    signatures();
}

// The block of figures the footer under totals row `r` prints: the period's, or the
// hourly day's that `r` closes; none for a row no block closes.
int StatementBuilder::blockOf(int r) const
{
    const std::vector<ReadingsBlock> &blocks = w_.results().Figures.readings;
    // Outside the hourly statement the row is not compared and the first block is taken. In an
    // hourly one with blocks closing at rows 26 and 51, r = 51 gives 1 and r = 30 gives -1.
    for (size_t b = 0; b < blocks.size(); ++b)
        if (!hourly_ || blocks[b].totalsRow == r)
            return int(b);
    return -1;
}

const ReadingsBlock *StatementBuilder::readingsBlock(int r) const
{
    const int b = blockOf(r);
    // The pointer leads into the stored results and holds only while that vector is unchanged;
    // callers must expect null.
    return b >= 0 ? &w_.results().Figures.readings[size_t(b)] : nullptr;
}

const BlockFigures *StatementBuilder::blockFigures(int r) const
{
    const int b = blockOf(r);
    // The figures share their index with the readings, but the two lists may differ in length,
    // hence the size check. On null the callers print from default values.
    return b >= 0 && size_t(b) < w_.results().Figures.blocks.size() ? &w_.results().Figures.blocks[size_t(b)] : nullptr;
}

// Which counts the block shows (by their place in kCountColumns).
std::array<bool, kCounts> StatementBuilder::shownCounts() const
{
    std::array<bool, kCounts> shownCount{};
    // A column counts as shown when row 2 of the table holds "1" for it, which is what shown()
    // tests.
    for (size_t i = 0; i < kCounts; ++i)
        shownCount[i] = shown(kCountColumns[i]);
    return shownCount;
}

// The places where a shown count starts again, the latest first.
std::vector<const CountChange *> StatementBuilder::shownChanges(const ReadingsBlock &block) const
{
    // The pointers refer to elements of the block passed in, so that block must outlive the list
    // and stay unchanged.
    std::vector<const CountChange *> changes;
    const std::array<bool, kCounts> shownCount = shownCounts();
    for (auto c = block.changes.rbegin(); c != block.changes.rend(); ++c)
        if (block.startsAgain(*c, shownCount))
            changes.push_back(&*c);
    return changes;
}

void StatementBuilder::integratorTable(int r)
{
    // This condition adds three things together: the faults column, the row of average non-working
    // heat, and a total that includes that heat.
    const bool X = form_.Qsrednee && daily_ && w_.results().NonWorkingHeat > 0.0001F;
    std::vector<int> taking;
    // Date and time are taken without a test, so the list is never empty and back() below has an
    // element. Column 10 needs both the condition above and its own shown flag.
    for (int m = 0; m <= (X ? 10 : 9); ++m)
        if (m < 2 || shown(kIntegratorColumns[m]))
            taking.push_back(m);
    const int g = int(taking.size());
    const int Lm = taking.back();
    // Three quarters of the page width are shared among g columns plus two spare ones, one left of
    // the table and one between it and the classification text. With 718 pixels and g = 8 that is
    // 538 / 10 = 53. The width is kept in p_.c because legends lines up by it.
    p_.c = (3 * f_.doc.PageHeaderBand1.Width / 4) / (g + 2);
    const int c = p_.c;
    f_.textLine(w_, g * c, p_.y, QStringLiteral("Классификация нештатных ситуаций (НС):")).BesideTable = true;
    p_.y += 16;
    f_.textLine(w_, (g + 2) * c, p_.y, QStringLiteral("О-отсутствие теплоносителя")).BesideTable = true;
    p_.y += 16;
    static const char *const kSituations[4] = {"Т-отключение по t1-t2<min", "Р-отключение по Gmin, Gmax",
                                               "Ф-функциональный отказ", "П-отключение питания"};
    // With no readings block the grid is still drawn, but every cell, captions included, stays
    // empty.
    const ReadingsBlock *block = readingsBlock(r);
    const std::vector<const CountChange *> changes = block ? shownChanges(*block) : std::vector<const CountChange *>();
    const bool J = !changes.empty();
    // Every place a count starts again (a new year, each restart) has its two rows, the
    // latest first, so the rows pair up as each count's end and start.
    struct BlockRow {
        int q;
        const CountChange *change;
    };
    // The order of this list is the printed order. Two changes without the average row give q = 0,
    // 1, 2, 3, 2, 3, 4, 6. Rows 2 and 3 must carry their change, because integratorText reads
    // through that pointer.
    std::vector<BlockRow> blockRows{{0, nullptr}, {1, nullptr}};
    for (const CountChange *change : changes) {
        blockRows.push_back({2, change});
        blockRows.push_back({3, change});
    }
    for (int q = 4; q <= 6; ++q)
        if (q != 5 || X)
            blockRows.push_back({q, nullptr});
    for (size_t line = 0; line < blockRows.size(); ++line) {
        const int q = blockRows[line].q;
        int x = c, lastWidth = 0;
        for (int m : taking) {
            // The last two kinds of row have no time: their first cell is two columns wide and the
            // time column is skipped, so the counts stay aligned. With c = 53 the heat cell starts
            // at 159 in either case.
            if ((q == 5 || q == 6) && m == 1)
                continue;
            const int width = m == 0 && q >= 5 ? 2 * c : c;
            LabelFrame edges;
            edges.DrawTop = q <= 1;
            edges.DrawRight = m == Lm;
            // Without the average row the start row and the total are underlined. With it the line
            // under the counts moves down to the average row, and the start row keeps one only
            // under date and time.
            edges.DrawBottom = q >= 4 + (X ? 1 : 0) || (q == 4 && X && m < 2);
            const QString text = block ? integratorText(q, m, r, X, *block, blockRows[line].change) : QString();
            f_.tableCell(w_, h_, width, x, p_.y, edges, text, q == 0 || m < 2);
            x += width;
            lastWidth = width;
        }
        // Leaves one column free between the table and the classification text.
        x += lastWidth;
        int situation = -1;
        // Either way the four texts fall on the first four printed lines. When a count starts
        // again these are the captions, the end and the first pair of change rows; otherwise they
        // are the captions, the end, the start and the row after it.
        if (J)
            situation = line <= 3 ? int(line) : -1;
        else
            situation = q <= 1 ? q : q == 4 ? 2 : q == 5 ? 3 : (q == 6 && !X) ? 3 : -1;
        if (situation >= 0)
            f_.textLine(w_, x, p_.y, QString::fromUtf8(kSituations[situation])).BesideTable = true;
        p_.y += h_;
    }
}

// Row q of the readings block (0 captions, 1 end, 2 a new count's start, 3 the old
// count's end before it, 4 start, 5 "Сред. нераб.", 6 "Итого"), column m; the readings
// are the period's figures, "Итого" the table's totals row.
QString StatementBuilder::integratorText(int q, int m, int r, bool X, const ReadingsBlock &block,
                                         const CountChange *change) const
{
    // The local col does not hide the namespace alias of the same name, since a name before :: is
    // looked up among namespaces and types only.
    const int col = kIntegratorColumns[m];
    const QString zero = fmt(0, "0.00");
    const ReportRunResults &res = w_.results();
    // Heat by formula and M2 taken from a scheme column have no integrator reading to print. For
    // them the end row shows the totals cell and the start row zero, so that end less start still
    // agrees with the total.
    const bool qFormula = m == 2 && form_.Qformula;
    const bool m2 = m == 4 && (res.M2EqM1InEffect == 1 || res.M2EqM1InEffect == 2);
    // Meaningful only when m2 is true; it is then the first or second column after SchemeHeat.
    const int m2Column = col::SchemeHeat + res.M2EqM1InEffect;
    // The totals row of the block: the period's, or the hourly day's.
    const int V = block.totalsRow >= 0 ? block.totalsRow : (daily_ ? lastRow() : r);
    // Used only for the counts: the date, time and faults columns return before any line that
    // indexes with i.
    const int i = CountIndex(col);
    if (q == 0)
        return QString::fromUtf8(kIntegratorCaptions[m]);
    // The faults column has text in two rows, its caption, which has returned above, and the
    // average row.
    if (m == 10)
        return q == 5 ? cell(Cell{lastRow(), col::Faults}) : QString();
    switch (q) {
    case 1:
        if (m < 2)
            return m == 0 ? block.endDate : block.endTime;
        if (qFormula)
            return cell(Cell{V, col::SchemeHeat});
        if (m2)
            return cell(Cell{V, m2Column});
        return block.end[size_t(i)].text();
    case 2:
    case 3: {
        if (m < 2)
            return q == 2 ? (m == 0 ? change->startDate : change->startTime)
                          : (m == 0 ? change->endDate : change->endTime);
        // Left blank, as these columns are computed and have no count of their own that ends or
        // starts again.
        if (qFormula || m2)
            return QString();
        return (q == 2 ? change->newStart[size_t(i)] : change->oldEnd[size_t(i)]).text();
    }
    case 4:
        if (m == 0)
            return block.startDate;
        if (m == 1)
            return block.startTime;
        if (qFormula || m2)
            return zero;
        return block.start[size_t(i)].text();
    case 5:
        if (m == 0)
            return QStringLiteral("Сред. нераб.");
        return m == 2 ? numfmt::formatFloat(QStringLiteral("0.00"), res.NonWorkingHeat) : QString();
    default: {
        if (m == 0)
            return QStringLiteral("Итого");
        // Tested before the formula case, so when the average row is printed the heat total
        // includes the non-working heat even if heat comes from a formula.
        if (X && m == 2)
            return numfmt::formatFloat(QStringLiteral("0.00"), res.HeatWithNonWorking);
        if (qFormula)
            return valueOf(cell(Cell{V, col::SchemeHeat}));
        if (m2)
            return valueOf(cell(Cell{V, m2Column}));
        // A totals cell may carry a second part after a slash; the block prints only the part
        // before it.
        return valueOf(cell(Cell{V, col}));
    }
    }
}

void StatementBuilder::legends(int V)
{
    const bool all = supplier_ || form_.Qpotreb;
    // Column i ends at 2 * p_.c + 80 * (i + 1). With p_.c = 53 a label 50 wide in column 2 starts
    // at 296 and ends at 346. A label wider than 80 starts at the column's left edge and runs out
    // to the right.
    auto put = [&](int i, const QString &text) {
        StatementLabel &l = f_.textLine(w_, 0, p_.y, text);
        l.Alignment = LabelAlignment::Right;
        // Right-justified: the label ends where its 80-pixel column ends.
        l.Left = 2 * p_.c + 80 * i + std::max(0, 80 - l.Width);
    };
    const BlockFigures *figures = blockFigures(V);
    const TimeBalance balance = figures ? figures->balance : TimeBalance();
    // Stored even when the heat lines are not printed, because footer reads HeatBalance after this
    // call for its records.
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
                // The record keeps the bare term; the sign is added only to the printed text.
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
    // Starts at row 1, so row 0 of the footer grid is never printed.
    for (int i = 1; i < footer.rowCount(); ++i) {
        if (footer.cell(Cell{i, settingcolumn::Flag}) != QLatin1String("1"))
            continue;
        // An index and not a reference is kept, because appending the value label may move the
        // whole list. The name label is fetched again once both exist.
        const int nameAt = f_.doc.LabelCount();
        f_.textLine(w_, 0, 0, footer.cell(Cell{i, settingcolumn::Name}));
        const QString value = footer.cell(Cell{i, settingcolumn::Value});
        // Both labels are made at 0,0 first, since their widths decide where the pair goes. An
        // empty value becomes an underlined blank of fixed width to write on, 718 / 4 - 30 = 149
        // pixels.
        StatementLabel &v2 = f_.textLine(w_, 0, 0, value.isEmpty() ? QString(70, QLatin1Char(' ')) : value);
        if (value.isEmpty()) {
            v2.AutoSize = false;
            v2.Width = f_.doc.PageHeaderBand1.Width / 4 - 30;
            v2.Font.Underline = true;
        }
        StatementLabel &n = f_.doc.LabelSlots[size_t(nameAt)];
        // Name, gap of 10 and value must fit on the line together, or the pair moves down whole.
        // From x = 400 a name of 120 and a value of 149 reach 679 and stay within 718; the next
        // pair would start at 709 and wraps.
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
    StatementRecords &rec = f_.records;
    // Cleared first, so that a repeated build does not mix its records with those of an earlier
    // one.
    rec.TotalsStart.clear();
    rec.TotalsEnd.clear();
    rec.TotalsChanges.clear();
    // Text that does not parse as a date and time is passed on unchanged.
    auto asDate = [](const QString &t) {
        QDateTime d;
        return numfmt::parseDateTime(t, d) ? d.date().toString(QStringLiteral("dd.MM.yyyy")) : t;
    };
    // Key 0 holds the dates. These come from the table and are all that is recorded when there are
    // no readings blocks; an hourly statement keeps them in any case.
    rec.TotalsStart[0] = asDate(cell(Cell{B_, col::Date}));
    rec.TotalsEnd[0] = asDate(cell(Cell{Z, col::Date}));
    const std::vector<ReadingsBlock> &blocks = w_.results().Figures.readings;
    if (blocks.empty())
        return;
    // The readings are named by the days they were taken at, as the readings block does.
    if (!hourly_) {
        rec.TotalsStart[0] = asDate(blocks.front().startDate);
        rec.TotalsEnd[0] = asDate(blocks.back().endDate);
    }
    // The integrators' readings as the readings block prints them.
    for (int k = 1; k < int(TotalsColumns.size()); ++k) {
        // The start comes from the first block and the end from the last, so an hourly statement
        // of three days records the first day's start and the third day's end.
        const size_t i = size_t(CountIndex(TotalsColumns[size_t(k)]));
        rec.TotalsStart[k] = blocks.front().start[i].text();
        rec.TotalsEnd[k] = blocks.back().end[i].text();
    }
    // Where a count starts again the end less the start is no total: the protocol says so.
    for (const ReadingsBlock &block : blocks) {
        for (const CountChange &change : block.changes) {
            TotalsChange t;
            t.endAt = InstantText(asDate(change.endDate), change.endTime);
            t.startAt = InstantText(asDate(change.startDate), change.startTime);
            for (int k = 1; k < int(TotalsColumns.size()); ++k) {
                const size_t i = size_t(CountIndex(TotalsColumns[size_t(k)]));
                // Each count is judged by its own flag whether or not its column is shown, unlike
                // the printed block, which goes by the shown counts.
                if (change.startsAgain[i])
                    t.readings[k] = {change.oldEnd[i].text(), change.newStart[i].text()};
            }
            // A change that touches none of the recorded counts leaves no entry.
            if (!t.readings.isEmpty())
                rec.TotalsChanges.append(t);
        }
    }
}

} // namespace reports
