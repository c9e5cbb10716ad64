#include "workstation/reports/tests/damage/documentagreement.h"

#include "platform/numformat.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/reports/exportworkbook.h"
#include "workstation/reports/htmlprotocolexport.h"
#include "workstation/reports/referenceworkbook.h"
#include "workstation/reports/reportworkspace.h"
#include "workstation/reports/statementservice.h"
#include "workstation/reports/tablevalues.h"

#include <gtest/gtest.h>

#include <QDate>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace reports::testing {

namespace {

namespace col = archives::tablecolumn;

// The counting columns every document prints: Q, M1, M2, M3, V1, V2, V3.
struct Counted {
    int column;
    const char *caption;     // in the readings block
    int totalsKey;           // in the HTML protocol's totals (TotalsColumns)
};
constexpr Counted kCounted[] = {{col::Q, "Q, Гкал", 1},  {col::M1, "M1, Тонн", 2}, {col::M2, "M2, Тонн", 3},
                                {col::M3, "M3, Тонн", 4}, {col::V1, "V1, м3", 5},   {col::V2, "V2, м3", 6},
                                {col::V3, "V3, м3", 7}};

std::optional<double> numberOf(const QString &text)
{
    double v = 0;
    if (!numfmt::parseFloat(text.trimmed(), v))
        return std::nullopt;
    return v;
}

// One unit of the last digit the text shows.
double lastDigit(const QString &text)
{
    const QString t = text.trimmed();
    const int separator = int(std::max(t.lastIndexOf(QLatin1Char(',')), t.lastIndexOf(QLatin1Char('.'))));
    return separator < 0 ? 1.0 : std::pow(10.0, -(int(t.size()) - separator - 1));
}

// Whether `a` and `b` agree to one unit of the coarser last digit of `texts`: each
// printed figure is rounded once.
void expectAgree(double a, double b, const std::vector<QString> &texts, const std::string &what)
{
    double unit = 0;
    for (const QString &t : texts)
        unit = std::max(unit, lastDigit(t));
    EXPECT_LE(std::fabs(a - b), 1.01 * unit) << what << ": " << a << " against " << b;
}

// A readings block of the statement: its rows (the first the period's end, the last
// "Итого"), each as the texts under the captions of kCounted.
struct ReadingsBlock {
    std::vector<QString> dates;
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
        int dateLeft = -1;
        std::vector<int> lefts;
        ReadingsBlock block;
        for (const StatementLabel &l : doc.LabelSlots)
            if (l.Band == heading.Band && l.Top == captionsTop && l.Caption == QStringLiteral("Дата"))
                dateLeft = l.Left;
        for (const Counted &c : kCounted) {
            int left = -1;
            for (const StatementLabel &l : doc.LabelSlots)
                if (l.Band == heading.Band && l.Top == captionsTop && l.Caption == QString::fromUtf8(c.caption))
                    left = l.Left;
            lefts.push_back(left);
            block.shown.push_back(left >= 0);
        }
        if (dateLeft < 0)
            continue;
        for (int top = captionsTop + 16; top < captionsTop + 16 * 10; top += 16) {
            const StatementLabel *date = at(top, dateLeft);
            if (!date)
                break;
            std::vector<QString> row;
            for (int left : lefts) {
                const StatementLabel *l = left >= 0 ? at(top, left) : nullptr;
                row.push_back(l ? l->Caption : QString());
            }
            block.rows.push_back(row);
            block.dates.push_back(date->Caption);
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

// The places in first..last at which the column's count starts again: each row without
// growth whose reading falls below the last good one by more than its last digit (a
// daily period's first row starts its one count there), and a daily period's first row
// of a new year.
std::set<int> countStartsOf(const ReportGrid &g, int first, int last, int column, ReportKind kind)
{
    std::set<int> rows;
    std::optional<double> good;
    // A filler row's reading is a copy cut to fewer decimals than the column's: no reading.
    int columnDecimals = 0;
    for (int r = std::max(first - 1, 3); r <= last && r < g.rowCount(); ++r)
        columnDecimals = std::max(columnDecimals, CellValueAt(g, Cell{r, column}).readingDecimals);
    int firstYear = 0;
    bool newYearFound = false;
    for (int r = std::max(first - 1, 3); r <= last && r < g.rowCount(); ++r) {
        QDate d;
        if (kind == ReportKind::Daily && r >= first && numfmt::parseDate(g.cell(Cell{r, col::Date}), d)) {
            if (firstYear == 0)
                firstYear = d.year();
            if (d.year() != firstYear && !newYearFound) {
                rows.insert(r);
                newYearFound = true;
            }
        }
        const CellValue v = CellValueAt(g, Cell{r, column});
        if (!v.hasReading || (v.kind == CellValue::Kind::NoGrowth && v.readingDecimals < columnDecimals))
            continue;
        // A row that ends below the last good reading and grows from below it started
        // its count again within its interval.
        const double unit = std::pow(10.0, -std::max(0, v.readingDecimals));
        const bool drop = good && (v.kind == CellValue::Kind::NoGrowth || v.isNumber()) && v.reading < *good - unit
            && (!v.isNumber() || v.readingBefore() < *good - unit);
        if (drop && (r > first || (r == first && kind == ReportKind::Hourly)))
            rows.insert(r);
        if (v.isNumber() || drop)
            good = v.reading;
    }
    return rows;
}

// The readings block: its "Итого" is the table's, and what its readings grew by (each
// count from its start to its end: the block's rows pair up end and start) is its "Итого".
void expectReadingsBlocksAgree(const ReportWorkspace &w, const StatementDocument &doc, ReportKind kind,
                               std::vector<std::vector<QString>> &blockGrowths, int &checked)
{
    const ReportGrid &g = w.grid(GridId::Report);
    const std::vector<ReadingsBlock> blocks = readingsBlocks(doc);
    const std::vector<int> totals = tableTotalRows(w, kind);
    ASSERT_EQ(blocks.size(), totals.size()) << "readings blocks and table totals";
    for (size_t b = 0; b < blocks.size(); ++b) {
        const ReadingsBlock &block = blocks[b];
        ASSERT_GE(block.rows.size(), 3U) << "readings block " << b;
        const std::vector<QString> &total = block.rows.back();
        // The rows before "Итого": end, start; with a new count: end, its start, the old
        // count's end, the old count's start (a "Сред. нераб." row adds none).
        std::vector<std::vector<QString>> readings;
        for (size_t r = 0; r + 1 < block.rows.size(); ++r)
            if (block.dates[r] != QStringLiteral("Сред. нераб."))
                readings.push_back(block.rows[r]);
        // The places where any shown count starts again split every count of the block.
        const int blockFirst = kind == ReportKind::Hourly && b > 0 ? totals[b - 1] + 1 : w.period().begin;
        const int blockLast = kind == ReportKind::Hourly ? totals[b] - 1 : w.period().end;
        std::set<int> starts;
        for (size_t i = 0; i < std::size(kCounted); ++i)
            if (block.shown[i])
                starts.merge(countStartsOf(g, blockFirst, blockLast, kCounted[i].column, kind));
        const size_t counts = starts.size() + 1;
        std::vector<QString> growths;
        for (size_t i = 0; i < std::size(kCounted); ++i) {
            if (!block.shown[i])
                continue;
            const std::string name = std::string(kCounted[i].caption) + " block " + std::to_string(b);
            const QString tableText = g.cell(Cell{totals[b], kCounted[i].column}).section(QLatin1Char('/'), 0, 0);
            const std::optional<double> blockTotal = numberOf(total[i]), tableTotal = numberOf(tableText);
            ASSERT_TRUE(blockTotal && tableTotal) << name << " " << total[i].toStdString() << " " << tableText.toStdString();
            expectAgree(*blockTotal, *tableTotal, {total[i], tableText}, name + " Итого against the table's");
            ++checked;
            double growth = 0;
            std::vector<QString> texts{total[i]};
            bool readable = true;
            for (size_t r = 0; r + 1 < readings.size() && readable; r += 2) {
                const std::optional<double> end = numberOf(readings[r][i]), start = numberOf(readings[r + 1][i]);
                readable = end && start;
                if (readable)
                    growth += *end - *start;
                texts.push_back(readings[r][i]);
                texts.push_back(readings[r + 1][i]);
            }
            EXPECT_TRUE(readable) << name << " readings";
            std::string shownRows;
            for (size_t r = 0; r < block.rows.size(); ++r)
                shownRows += " | " + block.dates[r].toStdString() + " " + block.rows[r][i].toStdString();
            // The block shows every place where a count starts again (the new year's, each
            // restart's): a pair of rows for each count.
            if (counts > 1) {
                EXPECT_EQ(readings.size(), 2 * counts) << name << " counts" << shownRows;
            }
            if (readable && readings.size() % 2 == 0 && (counts == 1 || readings.size() == 2 * counts))
                expectAgree(growth, *blockTotal, texts, name + " end less start against Итого" + shownRows);
            growths.push_back(readings.size() == 2 ? total[i] : QString());
        }
        blockGrowths.push_back(growths);
    }
}

// The HTML protocol of a daily statement: its table's "Итого" is the statement's, and
// "Нарастающим итогом" grows by it where the block shows one count.
void expectHtmlProtocolAgrees(const ReportWorkspace &w, const StatementService &service, bool oneCount, int &checked)
{
    const HtmlProtocolData data = htmlProtocolData(w, service.form.records);
    ASSERT_FALSE(data.Records.StatementRows.isEmpty()) << "no protocol rows";
    const StatementRowMap &sum = data.Records.StatementRows.last();
    const ReportGrid &g = w.grid(GridId::Report);
    for (const Counted &c : kCounted) {
        const QString tableText = g.cell(Cell{g.rowCount() - 1, c.column});
        const QString protocolText = sum.value(c.column);
        if (protocolText.isEmpty())
            continue;
        const std::string name = std::string(c.caption) + " protocol";
        const std::optional<double> table = numberOf(tableText), protocol = numberOf(protocolText);
        ASSERT_TRUE(table && protocol) << name << " " << protocolText.toStdString();
        expectAgree(*protocol, *table, {protocolText, tableText}, name + " table total");
        ++checked;
        const QString startText = data.Records.TotalsStart.value(c.totalsKey);
        const QString endText = data.Records.TotalsEnd.value(c.totalsKey);
        const std::optional<double> start = numberOf(startText), end = numberOf(endText);
        ASSERT_TRUE(start && end) << name << " totals " << startText.toStdString() << " " << endText.toStdString();
        if (oneCount)
            expectAgree(*end - *start, *protocol, {startText, endText, protocolText},
                        name + " Нарастающим итогом " + endText.toStdString() + " - " + startText.toStdString());
    }
}

// The reference workbook of the statement's heat system over its period: its
// consumption is the table's total and its readings grow by it.
void expectReferenceWorkbookAgrees(ReportWorkspace &w, const std::map<int, QString> &tableTotals, bool oneCount,
                                   int &checked)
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
    const struct {
        int row, startColumn, endColumn, totalColumn, column;
    } cells[] = {{2, 3, 5, 7, col::Q}, {3, 3, 5, 7, col::V1}};
    for (const auto &c : cells) {
        const QString start = book.fromExcelCell(Cell{c.row, c.startColumn});
        const QString end = book.fromExcelCell(Cell{c.row, c.endColumn});
        const QString consumption = book.fromExcelCell(Cell{c.row, c.totalColumn});
        const std::string name = "reference workbook column " + std::to_string(c.column);
        const std::optional<double> s = numberOf(start), e = numberOf(end), t = numberOf(consumption);
        const auto table = tableTotals.find(c.column);
        ASSERT_TRUE(s && e && t && table != tableTotals.end())
            << name << " " << start.toStdString() << " " << end.toStdString() << " " << consumption.toStdString();
        const std::optional<double> tableTotal = numberOf(table->second);
        ASSERT_TRUE(tableTotal);
        expectAgree(*t, *tableTotal, {consumption, table->second}, name + " consumption against the table");
        ++checked;
        if (oneCount)
            expectAgree(*e - *s, *t, {start, end, consumption}, name + " end less start against consumption");
    }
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
    for (int r = std::max(first - 1, 3); r <= last && r < daily.rowCount(); ++r) {
        const QDate d = rowDate(daily.cell(Cell{r, col::Date}));
        if (!d.isValid())
            continue;
        const QDate month(d.year(), d.month(), 1);
        for (const Counted &c : kCounted) {
            const CellValue v = CellValueAt(daily, Cell{r, c.column});
            if (r < first) {
                // The row before the month must hold its own growth: else the month's
                // first row counts the days before it too.
                if (!v.isNumber())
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
            const CellValue v = CellValueAt(monthly, Cell{r, c.column});
            if (!v.isNumber() || !m->second.whole[c.column])
                continue;
            // To the last printed digit: the month's total of its printed days, in the
            // monthly row's decimals.
            const QString text = monthly.cell(Cell{r, c.column}).section(QLatin1Char('/'), 0, 0).trimmed();
            const int decimals = int(std::lround(-std::log10(lastDigit(text))));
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
    std::vector<std::vector<QString>> growths;
    if (kind != ReportKind::Monthly)
        expectReadingsBlocksAgree(w, service.form.doc, kind, growths, checks.readings);
    if (kind != ReportKind::Daily)
        return checks;
    const bool oneCount = !growths.empty() && std::none_of(growths[0].begin(), growths[0].end(),
                                                            [](const QString &t) { return t.isEmpty(); });
    expectHtmlProtocolAgrees(w, service, oneCount, checks.protocol);
    const ReportGrid &g = w.grid(GridId::Report);
    std::map<int, QString> tableTotals;
    for (const Counted &c : kCounted)
        tableTotals[c.column] = g.cell(Cell{g.rowCount() - 1, c.column});
    expectReferenceWorkbookAgrees(w, tableTotals, oneCount, checks.workbook);
    expectMonthlyRowsAgree(w, checks.monthly);
    return checks;
}

} // namespace reports::testing
