#include "workstation/reports/tests/damage/documentagreement.h"

#include "platform/codepage.h"
#include "platform/numformat.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/reports/exportworkbook.h"
#include "workstation/reports/htmlprotocol.h"
#include "workstation/reports/htmlprotocolexport.h"
#include "workstation/reports/referenceworkbook.h"
#include "workstation/reports/reportworkspace.h"
#include "workstation/reports/statementservice.h"
#include "workstation/reports/tablevalues.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace reports::testing {

namespace {

namespace col = archives::tablecolumn;

// The counts every document prints: Q, M1, M2, M3, V1, V2, V3 and the operating time.
struct Counted {
    int column;
    const char *caption;     // in the readings block
    int totalsKey;           // in the HTML protocol's totals (TotalsColumns)
};
constexpr Counted kCounted[kCheckedCounts] = {{col::Q, "Q, Гкал", 1},  {col::M1, "M1, Тонн", 2}, {col::M2, "M2, Тонн", 3},
                                              {col::M3, "M3, Тонн", 4}, {col::V1, "V1, м3", 5},   {col::V2, "V2, м3", 6},
                                              {col::V3, "V3, м3", 7},   {col::Tp, "Тр, час", 8}};

// The place of `column` in kCounted.
constexpr size_t countOf(int column)
{
    size_t i = 0;
    while (i + 1 < std::size(kCounted) && kCounted[i].column != column)
        ++i;
    return i;
}
constexpr size_t kTpCount = countOf(col::Tp);

std::optional<double> numberOf(const QString &text)
{
    double v = 0;
    if (!numfmt::parseFloat(text.trimmed(), v))
        return std::nullopt;
    return v;
}

int decimalsOf(const QString &text)
{
    const QString t = text.trimmed();
    const int separator = int(std::max(t.lastIndexOf(QLatin1Char(',')), t.lastIndexOf(QLatin1Char('.'))));
    return separator < 0 ? 0 : int(t.size()) - separator - 1;
}

// One unit of the last digit the text shows.
double lastDigit(const QString &text) { return std::pow(10.0, -decimalsOf(text)); }

// Whether `a` and `b` agree to one unit of the coarser last digit of `texts`: each
// printed figure is rounded once.
void expectAgree(double a, double b, const std::vector<QString> &texts, const std::string &what)
{
    double unit = 0;
    for (const QString &t : texts)
        unit = std::max(unit, lastDigit(t));
    EXPECT_LE(std::fabs(a - b), 1.01 * unit) << what << ": " << a << " against " << b;
}

QString amountText(const QString &cell) { return cell.section(QLatin1Char('/'), 0, 0).trimmed(); }

// A date of the table ("01.01.26") as the protocol writes it ("01.01.2026").
QString longDate(const QString &text)
{
    QDate d;
    return numfmt::parseDate(text, d) ? d.toString(QStringLiteral("dd.MM.yyyy")) : text;
}

// A readings block of the statement: its rows (the first the period's end, the last
// "Итого"), each as the texts under the captions of kCounted.
struct ReadingsBlock {
    std::vector<QString> dates, times;
    std::vector<std::vector<QString>> rows;
    std::vector<bool> shown;
};

std::vector<ReadingsBlock> readingsBlocks(const StatementDocument &doc)
{
    std::vector<ReadingsBlock> blocks;
    for (const StatementLabel &heading : doc.LabelSlots) {
        if (heading.Caption != QStringLiteral("Показания интеграторов:"))
            continue;
        const int captionsTop = heading.Top + 32;
        auto at = [&](int top, int left) -> const StatementLabel * {
            for (const StatementLabel &l : doc.LabelSlots)
                if (l.Band == heading.Band && l.Top == top && l.Left == left)
                    return &l;
            return nullptr;
        };
        auto captionLeft = [&](const QString &caption) {
            for (const StatementLabel &l : doc.LabelSlots)
                if (l.Band == heading.Band && l.Top == captionsTop && l.Caption == caption)
                    return l.Left;
            return -1;
        };
        const int dateLeft = captionLeft(QStringLiteral("Дата")), timeLeft = captionLeft(QStringLiteral("Время"));
        if (dateLeft < 0)
            continue;
        ReadingsBlock block;
        std::vector<int> lefts;
        for (const Counted &c : kCounted) {
            lefts.push_back(captionLeft(QString::fromUtf8(c.caption)));
            block.shown.push_back(lefts.back() >= 0);
        }
        for (int top = captionsTop + 16; top < captionsTop + 16 * 30; top += 16) {
            const StatementLabel *date = at(top, dateLeft);
            if (!date)
                break;
            const StatementLabel *time = at(top, timeLeft);
            std::vector<QString> row;
            for (int left : lefts) {
                const StatementLabel *l = left >= 0 ? at(top, left) : nullptr;
                row.push_back(l ? l->Caption : QString());
            }
            block.rows.push_back(row);
            block.dates.push_back(date->Caption);
            block.times.push_back(time ? time->Caption : QString());
            if (date->Caption == QStringLiteral("Итого"))
                break;
        }
        blocks.push_back(block);
    }
    return blocks;
}

// The table's totals rows the readings blocks stand under: the period's "Итого", or
// each hourly day's.
std::vector<int> tableTotalRows(const ReportWorkspace &w, ReportKind kind)
{
    const ReportGrid &g = w.grid(GridId::Report);
    std::vector<int> rows;
    if (kind != ReportKind::Hourly) {
        rows.push_back(g.rowCount() - 1);
        return rows;
    }
    for (int r = std::max(w.period().begin, 0); r <= w.period().end && r < g.rowCount(); ++r)
        if (g.cell(Cell{r, col::Time}) == QStringLiteral("Итого") || g.cell(Cell{r, col::Date}) == QStringLiteral("Итого"))
            rows.push_back(r);
    return rows;
}

bool isSummary(const ReportGrid &g, int r)
{
    const QString date = g.cell(Cell{r, col::Date});
    return date == QStringLiteral("Итого") || date == QStringLiteral("Среднее")
        || g.cell(Cell{r, col::Time}) == QStringLiteral("Итого");
}

// The places in first..last at which the column's count starts again, found here on
// their own: each row without growth whose reading falls below the last good one by
// more than its last digit (the meter restarted), and in a daily period every new
// year's first row after the period's first (where the operating time's yearly count
// starts again, also at the period's first row, and where an integrator reads below its
// old count). An hourly day's own operating time, and running sums of amounts, start
// again nowhere.
std::set<int> countStartsOf(const ReportGrid &g, int first, int last, int column, ReportKind kind,
                            const ReportDumpFacts &facts)
{
    std::set<int> rows;
    std::optional<double> good;
    // A filler row's reading is a copy cut to fewer decimals than the column's: no reading.
    int columnDecimals = 0;
    for (int r = std::max(first - 1, 3); r <= last && r < g.rowCount(); ++r)
        if (!isSummary(g, r))
            columnDecimals = std::max(columnDecimals, int(CellValueAt(g, Cell{r, column}).readingDecimals));
    const bool yearly = column == col::Tp && !facts.operatingTimeRunsOn();
    // The count's level before the period: its last reading with growth.
    int from = std::max(first - 1, 3);
    for (int r = first - 1; r >= 3; --r) {
        from = r;
        if (!isSummary(g, r) && CellValueAt(g, Cell{r, column}).isNumber() && CellValueAt(g, Cell{r, column}).hasReading)
            break;
    }
    QDate previous;
    for (int r = from; r <= last && r < g.rowCount(); ++r) {
        if (isSummary(g, r))
            continue;
        QDate d;
        const bool dated = numfmt::parseDate(g.cell(Cell{r, col::Date}), d);
        const CellValue v = CellValueAt(g, Cell{r, column});
        const bool newYear = kind == ReportKind::Daily && r >= first && dated && previous.isValid() && d.year() > previous.year();
        if (dated)
            previous = d;
        if (newYear && (r > first || yearly))
            rows.insert(r);
        if (newYear && yearly)
            good = 0.0;
        if (facts.amountRows || (kind == ReportKind::Hourly && column == col::Tp))
            continue;
        if (newYear && v.isNumber() && v.hasReading && good && v.reading < *good - std::pow(10.0, -std::max(0, int(v.readingDecimals))))
            rows.insert(r);
        if (!v.hasReading || (v.kind == CellValue::Kind::NoGrowth && v.readingDecimals < columnDecimals))
            continue;
        // A row that ends below the last good reading and grows from below it started
        // its count again within its interval.
        const double unit = std::pow(10.0, -std::max(0, int(v.readingDecimals)));
        const bool drop = good && (v.kind == CellValue::Kind::NoGrowth || v.isNumber()) && v.reading < *good - unit
            && (!v.isNumber() || v.readingBefore() < *good - unit);
        if (drop && r >= first)
            rows.insert(r);
        if (v.isNumber() || drop)
            good = v.reading;
    }
    return rows;
}

// A readings block's rows before "Итого" (not "Сред. нераб."): the end, then per place a
// count starts again (the latest first) the new count's start and the old count's end,
// then the start.
struct BlockReadings {
    std::vector<std::vector<QString>> rows;
    std::vector<QString> dates, times;
};

BlockReadings readingsOf(const ReadingsBlock &block)
{
    BlockReadings out;
    for (size_t r = 0; r + 1 < block.rows.size(); ++r)
        if (block.dates[r] != QStringLiteral("Сред. нераб.")) {
            out.rows.push_back(block.rows[r]);
            out.dates.push_back(block.dates[r]);
            out.times.push_back(block.times[r]);
        }
    return out;
}

// The reading (after "/") the table prints at the end of the last data row up to `row`,
// empty where that row shows none.
QString tableReadingAt(const ReportGrid &g, int row, int column)
{
    for (int r = row; r >= 0; --r)
        if (!isSummary(g, r))
            return g.cell(Cell{r, column}).section(QLatin1Char('/'), 1).trimmed();
    return QString();
}

// Rows of their own amounts (KM-5, ВИС.Т): a block's end is the reading its last row
// prints, and its start the one the row before it prints, to the digit (the operating
// time of a first row counting hours from before the period starts within it).
void expectBlockReadsAsTheTable(const ReportGrid &g, const BlockReadings &readings, int first, int last, size_t i,
                                const std::string &name)
{
    if (readings.rows.size() != 2)
        return;
    const QString end = tableReadingAt(g, last, kCounted[i].column);
    if (numberOf(end)) {
        EXPECT_EQ(readings.rows.front()[i].trimmed().toStdString(), end.toStdString()) << name << " end against the table";
    }
    const QString start = tableReadingAt(g, first - 1, kCounted[i].column);
    if (i != kTpCount && first > 3 && numberOf(start)) {
        EXPECT_EQ(readings.rows.back()[i].trimmed().toStdString(), start.toStdString()) << name << " start against the table";
    }
}

// The readings blocks: each one's "Итого" is the table's, it shows every place where a
// count starts again, and what its counts grew by (each from its start to its end: the
// block's rows pair up end and start) is its "Итого".
void expectReadingsBlocksAgree(const ReportWorkspace &w, const std::vector<ReadingsBlock> &blocks, ReportKind kind,
                               DocumentChecks &checks)
{
    const ReportGrid &g = w.grid(GridId::Report);
    const std::vector<int> totals = tableTotalRows(w, kind);
    ASSERT_EQ(blocks.size(), totals.size()) << "readings blocks and table totals";
    std::vector<QString> dayBeforeEnds;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const ReadingsBlock &block = blocks[b];
        ASSERT_GE(block.rows.size(), 3U) << "readings block " << b;
        const std::vector<QString> &total = block.rows.back();
        const BlockReadings readings = readingsOf(block);
        // An hourly day starts where the day before it ended, to the digit (the meter's
        // operating time of a Dravel or SA-94 hourly day is the day's own count, from 0).
        for (size_t i = 0; i < dayBeforeEnds.size() && !readings.rows.empty(); ++i) {
            if (block.shown[i] && (i != kTpCount || w.dumpFacts().amountRows)) {
                EXPECT_EQ(readings.rows.back()[i].toStdString(), dayBeforeEnds[i].toStdString())
                    << kCounted[i].caption << " block " << b << " starts where the day before ended";
            }
        }
        if (!readings.rows.empty())
            dayBeforeEnds = readings.rows.front();
        const int blockFirst = kind == ReportKind::Hourly && b > 0 ? totals[b - 1] + 1 : w.period().begin;
        const int blockLast = kind == ReportKind::Hourly ? totals[b] - 1 : w.period().end;
        std::set<int> starts;
        for (size_t i = 0; i < kCheckedCounts; ++i)
            if (block.shown[i])
                starts.merge(countStartsOf(g, blockFirst, blockLast, kCounted[i].column, kind, w.dumpFacts()));
        const size_t counts = starts.size() + 1;
        std::string shownRows;
        for (size_t r = 0; r < block.rows.size(); ++r) {
            shownRows += "\n  " + block.dates[r].toStdString() + " " + block.times[r].toStdString();
            for (const QString &t : block.rows[r])
                shownRows += " | " + t.toStdString();
        }
        EXPECT_EQ(readings.rows.size(), 2 * counts) << "block " << b << " shows every count" << shownRows;
        if (b == 0)
            checks.start = readings.rows.back();
        if (b + 1 == blocks.size())
            checks.end = readings.rows.front();
        checks.shown = block.shown;
        for (size_t i = 0; i < kCheckedCounts; ++i) {
            if (!block.shown[i])
                continue;
            const std::string name = std::string(kCounted[i].caption) + " block " + std::to_string(b);
            const QString tableText = amountText(g.cell(Cell{totals[b], kCounted[i].column}));
            EXPECT_EQ(total[i].trimmed().toStdString(), tableText.toStdString()) << name << " Итого against the table's";
            if (w.dumpFacts().amountRows)
                expectBlockReadsAsTheTable(g, readings, blockFirst, blockLast, i, name + shownRows);
            const std::optional<double> blockTotal = numberOf(total[i]);
            ASSERT_TRUE(blockTotal) << name << " " << total[i].toStdString() << shownRows;
            ++checks.readings;
            if (readings.rows.size() % 2 != 0)
                continue;
            double growth = 0;
            std::vector<QString> texts{total[i]};
            bool readable = true;
            for (size_t r = 0; r + 1 < readings.rows.size() && readable; r += 2) {
                const std::optional<double> end = numberOf(readings.rows[r][i]), start = numberOf(readings.rows[r + 1][i]);
                readable = end && start;
                if (readable)
                    growth += *end - *start;
                texts.push_back(readings.rows[r][i]);
                texts.push_back(readings.rows[r + 1][i]);
            }
            // A count whose readings no row of the table tells prints them all unknown
            // (" ----"), never some of them.
            const bool noneKnown = std::none_of(readings.rows.begin(), readings.rows.end(),
                                                [i](const std::vector<QString> &row) { return numberOf(row[i]).has_value(); });
            EXPECT_TRUE(readable || noneKnown) << name << " readings" << shownRows;
            if (readable)
                expectAgree(growth, *blockTotal, texts, name + " end less start against Итого" + shownRows);
        }
    }
}

// The table's "Итого" of each counted column is the sum of the cells its rows print (the
// first row's hours as the period counts them), in their decimals at least.
void expectTableSumsAgree(const ReportWorkspace &w, ReportKind kind, DocumentChecks &checks)
{
    const ReportGrid &g = w.grid(GridId::Report);
    const std::vector<int> totals = tableTotalRows(w, kind);
    int first = w.period().begin;
    for (int totalRow : totals) {
        const int last = kind == ReportKind::Hourly ? totalRow - 1 : w.period().end;
        for (const Counted &c : kCounted) {
            long long units = 0;   // in millionths: the printed cells add up exactly
            int decimals = -1;
            for (int r = std::max(first, 3); r <= last && r < g.rowCount(); ++r) {
                if (isSummary(g, r))
                    continue;
                const CellValue v = PeriodCellValue(g, w.results().Figures.firstRowHours, Cell{r, c.column});
                if (!v.isNumber())
                    continue;
                const QString text = amountText(PeriodCellText(g, w.results().Figures.firstRowHours, Cell{r, c.column}));
                decimals = std::max(decimals, decimalsOf(text));
                units += std::llround((c.column == col::Q ? std::fabs(v.amount) : v.amount) * 1e6);
            }
            const QString totalText = amountText(g.cell(Cell{totalRow, c.column}));
            const std::string what = std::string(c.caption) + " Итого of row " + std::to_string(totalRow);
            EXPECT_GE(decimalsOf(totalText), decimals) << what << " " << totalText.toStdString();
            const QString sum = numfmt::formatFloat(
                decimalsOf(totalText) > 0 ? QStringLiteral("0.") + QString(decimalsOf(totalText), QLatin1Char('0'))
                                          : QStringLiteral("0"),
                double(units) / 1e6);
            EXPECT_EQ(totalText.toStdString(), sum.toStdString()) << what << ": the sum of its printed rows";
            ++checks.sums;
        }
        first = totalRow + 1;
    }
}

// The HTML protocol of a daily statement: its table's "Итого" is the statement's,
// "Нарастающим итогом" the readings block's start and end, a note for each count that
// starts again in the period (its old end and new start the block's), and the page drawn
// without scripts prints the same "Итого:" and notes.
void expectHtmlProtocolAgrees(const ReportWorkspace &w, const StatementService &service, const ReadingsBlock &block,
                              DocumentChecks &checks)
{
    const HtmlProtocolData data = htmlProtocolData(w, service.form.records);
    ASSERT_FALSE(data.Records.StatementRows.isEmpty()) << "no protocol rows";
    const StatementRowMap &sum = data.Records.StatementRows.last();
    const ReportGrid &g = w.grid(GridId::Report);
    const BlockReadings readings = readingsOf(block);
    // "Нарастающим итогом на:" the days the readings block's start and end readings were taken at.
    if (!readings.dates.empty()) {
        EXPECT_EQ(data.Records.TotalsStart.value(0).toStdString(), longDate(readings.dates.back()).toStdString())
            << "the protocol's start";
        EXPECT_EQ(data.Records.TotalsEnd.value(0).toStdString(), longDate(readings.dates.front()).toStdString())
            << "the protocol's end";
    }
    for (size_t i = 0; i < kCheckedCounts; ++i) {
        const Counted &c = kCounted[i];
        const std::string name = std::string(c.caption) + " protocol";
        EXPECT_EQ(sum.value(c.column).trimmed().toStdString(), amountText(g.cell(Cell{g.rowCount() - 1, c.column})).toStdString())
            << name << " table's Итого";
        if (!block.shown[i])
            continue;
        EXPECT_EQ(data.Records.TotalsStart.value(c.totalsKey).toStdString(), checks.start[i].toStdString())
            << name << " Нарастающим итогом at the start";
        EXPECT_EQ(data.Records.TotalsEnd.value(c.totalsKey).toStdString(), checks.end[i].toStdString())
            << name << " Нарастающим итогом at the end";
        ++checks.protocol;
        // Each count that starts again: the block's new count's start and old count's end.
        for (size_t r = 1; r + 2 < readings.rows.size(); r += 2) {
            const QString startAt = InstantText(longDate(readings.dates[r]), readings.times[r]);
            const auto change = std::find_if(data.Records.TotalsChanges.begin(), data.Records.TotalsChanges.end(),
                                             [&](const TotalsChange &t) { return t.startAt == startAt; });
            const bool restarts = readings.rows[r][i] != readings.rows[r + 1][i];
            if (!restarts)
                continue;
            ASSERT_NE(change, data.Records.TotalsChanges.end()) << name << " no note of the count started at " << startAt.toStdString();
            EXPECT_EQ(change->readings.value(c.totalsKey),
                      std::make_pair(readings.rows[r + 1][i], readings.rows[r][i]))
                << name << " note of " << startAt.toStdString();
            ++checks.protocol;
        }
    }
    // The page without scripts (the renderer draws the same from the same XML).
    HtmlProtocolWriter writer(QStringLiteral("01234567890123456789"));
    writer.SetHeader(data.ReportHeaderMap);
    writer.SetProtocolType(data.ProtocolType >= 0 ? data.ProtocolType : 0);
    writer.SetRows(data.Records.StatementRows);
    writer.SetTotalsStart(data.Records.TotalsStart);
    writer.SetTotalsEnd(data.Records.TotalsEnd);
    writer.SetTotalsChanges(data.Records.TotalsChanges);
    const bool singleFlow = IsSingleFlowProtocol(data.ReportHeaderMap.value(17));
    QString page = codepage::fromCp1251(writer.render());
    page = page.mid(page.indexOf(QStringLiteral("<BODY")));
    QString lastTotal = page.mid(page.lastIndexOf(QStringLiteral("Итого:")));
    lastTotal = lastTotal.left(lastTotal.indexOf(QStringLiteral("</tr>")));
    lastTotal.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral("|"));
    lastTotal.replace(QRegularExpression(QStringLiteral("\\|+")), QStringLiteral("|"));
    for (size_t i = 0; i < kCheckedCounts; ++i) {
        const QString text = sum.value(kCounted[i].column);
        // The make-up water's M3 and V3 are columns of the heat-energy protocol (type 2)
        // only; a single-flow protocol leaves its second flow's and make-up's empty.
        const int column = kCounted[i].column;
        const bool makeUp = column == col::M3 || column == col::V3;
        const bool secondFlow = makeUp || column == col::M2 || column == col::V2;
        if (block.shown[i] && !text.isEmpty() && (!makeUp || data.ProtocolType == 2)
            && !(secondFlow && singleFlow)) {
            EXPECT_TRUE(lastTotal.contains(QLatin1Char('|') + text + QLatin1Char('|')))
                << kCounted[i].caption << " the page's Итого: " << lastTotal.toStdString();
        }
    }
    // A note a count that starts again, but for the counts a single-flow protocol leaves out.
    int notes = 0;
    for (const TotalsChange &t : data.Records.TotalsChanges)
        for (auto r = t.readings.begin(); r != t.readings.end(); ++r)
            notes += singleFlow && (r.key() == 3 || r.key() == 4 || r.key() == 6 || r.key() == 7) ? 0 : 1;
    EXPECT_EQ(int(page.count(QStringLiteral("счет начат заново"))), notes) << "the page's notes";
    // A restart inside a day's row has no time of its own: its instant is the date alone.
    for (const TotalsChange &t : data.Records.TotalsChanges)
        for (const QString &at : {t.endAt, t.startAt})
            EXPECT_EQ(at.toStdString(), at.simplified().toStdString()) << "the page's note of a restart";
}

// The reference workbook of the statement's heat system over the statement's period:
// its readings are the readings block's, its consumption the table's "Итого", and a note
// beside the block where its heat or volume count starts again in the period.
void expectReferenceWorkbookAgrees(ReportWorkspace &w, const std::map<int, QString> &tableTotals,
                                   const ReadingsBlock &block, DocumentChecks &checks)
{
    const int system = w.checkedHeatSystem();
    const QString code = w.heatSystemCaption(system == kNoCheckedHeatSystem ? 0 : system);
    if (code.isEmpty())
        return;
    ExcelBook book(1);
    const QString value = QStringLiteral("{знач}");
    // Row 1: the dates; rows 2 and 3 a heat system's block: heat, then the first flow's volume.
    book.current().Cells = {{{1, 3}, QStringLiteral("{НРП}")},
                            {{1, 5}, QStringLiteral("{ОРП}")},
                            {{2, 2}, QLatin1Char('{') + code + QLatin1Char('}')},
                            {{2, 3}, value},
                            {{2, 5}, value},
                            {{2, 7}, value},
                            {{3, 2}, QStringLiteral("{м.куб.}")},
                            {{3, 3}, value},
                            {{3, 5}, value},
                            {{3, 7}, value}};
    const ReferencePlaceholders placeholders = referencePlaceholders(w, {code});
    FillReferenceWorkbook(w, book, placeholders, 9, 5);
    const BlockReadings readings = readingsOf(block);
    // "Показания на" the instants the readings block's start and end readings were taken at.
    if (!readings.dates.empty()) {
        EXPECT_EQ(book.fromExcelCell(Cell{1, 3}).toStdString(), longDate(readings.dates.back()).toStdString())
            << "the workbook's start";
        EXPECT_EQ(book.fromExcelCell(Cell{1, 5}).toStdString(), longDate(readings.dates.front()).toStdString())
            << "the workbook's end";
    }
    bool restart = false;
    const struct {
        int row, column;
        size_t count;
    } cells[] = {{2, col::Q, countOf(col::Q)}, {3, col::V1, countOf(col::V1)}};
    for (const auto &c : cells) {
        const std::string name = "reference workbook column " + std::to_string(c.column);
        const std::optional<double> s = numberOf(book.fromExcelCell(Cell{c.row, 3})),
                                    e = numberOf(book.fromExcelCell(Cell{c.row, 5})),
                                    t = numberOf(book.fromExcelCell(Cell{c.row, 7}));
        const auto table = tableTotals.find(c.column);
        ASSERT_TRUE(s && e && t && table != tableTotals.end()) << name << " " << book.fromExcelCell(Cell{c.row, 3}).toStdString();
        EXPECT_EQ(*t, numberOf(table->second).value_or(-1)) << name << " consumption against the table";
        if (!block.shown[c.count])
            continue;
        EXPECT_EQ(*s, numberOf(checks.start[c.count]).value_or(-1)) << name << " start against the readings block";
        EXPECT_EQ(*e, numberOf(checks.end[c.count]).value_or(-1)) << name << " end against the readings block";
        for (size_t r = 1; r + 2 < readings.rows.size(); r += 2)
            restart = restart || readings.rows[r][c.count] != readings.rows[r + 1][c.count];
        ++checks.workbook;
    }
    // The note stands right of the template's cells, beside the block's first row.
    EXPECT_EQ(book.fromExcelCell(Cell{2, 8}).contains(QStringLiteral("счет начат заново")), restart)
        << "the workbook's note: " << book.fromExcelCell(Cell{2, 8}).toStdString();
    EXPECT_FALSE(book.fromExcelCell(Cell{2, 8}).contains(QStringLiteral("  ")))
        << "the workbook's note: " << book.fromExcelCell(Cell{2, 8}).toStdString();
}

QDate rowDate(const QString &text)
{
    QDate d;
    if (numfmt::parseDate(text, d))
        return d;
    d = QDate::fromString(text.trimmed(), QStringLiteral("MM.yy"));
    return d.isValid() ? d.addYears(100) : d;
}

// The monthly table's row of each month the daily period holds whole: it totals what
// the daily rows of that month total, where each of them and the row before them
// counted its own growth.
void expectMonthlyRowsAgree(ReportWorkspace &w, int &checked)
{
    const ReportGrid &daily = w.grid(GridId::Report);
    const int first = w.period().begin, last = w.period().end;
    struct Month {
        std::map<int, double> sums;
        std::map<int, bool> whole;
        int days = 0;
    };
    std::map<QDate, Month> months;
    QDate previous;
    // A first row split at the period's first instant counts the month's growth only.
    const std::optional<FirstRowHours> &split = w.results().Figures.firstRowHours;
    const auto splitAt = [&split](int column) { return split && !std::isnan(split->amounts[size_t(column)]); };
    for (int r = std::max(first - 1, 3); r <= last && r < daily.rowCount(); ++r) {
        const QDate d = rowDate(daily.cell(Cell{r, col::Date}));
        if (!d.isValid())
            continue;
        const QDate month(d.year(), d.month(), 1);
        for (const Counted &c : kCounted) {
            if (c.column == col::Tp)
                continue;
            const CellValue v = PeriodCellValue(daily, split, Cell{r, c.column});
            if (r < first) {
                // The row before the month must hold its own growth: else the month's
                // first row counts the days before it too.
                if (!v.isNumber() && !splitAt(c.column))
                    months[month.addMonths(1)].whole[c.column] = false;
                continue;
            }
            Month &m = months[month];
            if (!m.whole.count(c.column))
                m.whole[c.column] = true;
            m.whole[c.column] = m.whole[c.column] && v.isNumber();
            m.sums[c.column] += v.amount;
        }
        if (r >= first) {
            ++months[month].days;
            if (previous.isValid() && previous.daysTo(d) != 1)
                for (const Counted &c : kCounted)
                    months[month].whole[c.column] = false;
            previous = d;
        }
    }
    for (auto it = months.begin(); it != months.end();) {
        if (it->second.days != it->first.daysInMonth())
            it = months.erase(it);
        else
            ++it;
    }
    if (months.empty())
        return;
    w.setKind(ReportKind::Monthly);
    w.loadReportKind();
    const ReportGrid &monthly = w.grid(GridId::Report);
    for (int r = 3; r < monthly.rowCount(); ++r) {
        const QDate d = rowDate(monthly.cell(Cell{r, col::Date}));
        if (!d.isValid())
            continue;
        const auto m = months.find(QDate(d.year(), d.month(), 1));
        if (m == months.end())
            continue;
        for (const Counted &c : kCounted) {
            if (c.column == col::Tp)
                continue;
            const CellValue v = CellValueAt(monthly, Cell{r, c.column});
            if (!v.isNumber() || !m->second.whole[c.column])
                continue;
            // To the last printed digit: the month's total of its printed days, in the
            // monthly row's decimals.
            const QString text = amountText(monthly.cell(Cell{r, c.column}));
            const int decimals = decimalsOf(text);
            const QString days = numfmt::formatFloat(
                decimals > 0 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0"),
                m->second.sums[c.column]);
            const std::string what =
                std::string(c.caption) + " monthly row " + d.toString(QStringLiteral("MM.yy")).toStdString() + " against the daily rows";
            EXPECT_EQ(text.toStdString(), days.toStdString()) << what;
            ++checked;
        }
        m->second.whole.clear();
    }
}

} // namespace

DocumentChecks ExpectDocumentsAgree(ReportWorkspace &w, StatementService &service, ReportKind kind)
{
    SCOPED_TRACE("documents of the period " + w.periodFromText().toStdString() + " - " + w.periodToText().toStdString());
    DocumentChecks checks;
    checks.tpStartsAtItsHours = w.results().Figures.firstRowHours && w.results().Figures.firstRowHours->hoursLimited;
    expectTableSumsAgree(w, kind, checks);
    if (kind == ReportKind::Monthly || kind == ReportKind::Yearly)
        return checks;
    const std::vector<ReadingsBlock> blocks = readingsBlocks(service.form.doc);
    expectReadingsBlocksAgree(w, blocks, kind, checks);
    if (kind != ReportKind::Daily || blocks.empty() || checks.start.empty())
        return checks;
    expectHtmlProtocolAgrees(w, service, blocks.front(), checks);
    const ReportGrid &g = w.grid(GridId::Report);
    std::map<int, QString> tableTotals;
    for (const Counted &c : kCounted)
        tableTotals[c.column] = amountText(g.cell(Cell{g.rowCount() - 1, c.column}));
    expectReferenceWorkbookAgrees(w, tableTotals, blocks.front(), checks);
    expectMonthlyRowsAgree(w, checks.monthly);
    return checks;
}

void ExpectStartsWhereTheLastEnded(const DocumentChecks &before, const DocumentChecks &after, ReportKind kind,
                                   bool dayCounts)
{
    if (before.end.size() != kCheckedCounts || after.start.size() != kCheckedCounts)
        return;
    for (size_t i = 0; i < kCheckedCounts; ++i) {
        if (!before.shown[i] || !after.shown[i])
            continue;
        if (i == kTpCount && (after.tpStartsAtItsHours || (dayCounts && kind == ReportKind::Hourly)))
            continue;
        EXPECT_EQ(after.start[i].toStdString(), before.end[i].toStdString())
            << kCounted[i].caption << ": the period starts where the one before it ended";
    }
}

} // namespace reports::testing
