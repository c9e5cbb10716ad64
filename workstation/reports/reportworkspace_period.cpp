// The report period: its rows in the grid, the totals, the heat of hours without
// working time, one report run and the batch run over every heat system.
#include "workstation/reports/reportworkspace.h"

#include "database/schemecodes.h"
#include "platform/numformat.h"
#include "platform/prompter.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/reports/firstrowsplit.h"
#include "workstation/reports/htmlprotocolheader.h"
#include "workstation/reports/periodfigures.h"
#include "workstation/reports/reporttotals.h"
#include "workstation/reports/statementform.h"
#include "workstation/reports/tablevalues.h"
#include "workstation/core/workstationstate.h"

namespace reports {

namespace {

constexpr int kLeakMixScheme = 18;

std::optional<QDate> dateOf(const QString &text)
{
    QDate d;
    if (!numfmt::parseDate(text, d))
        return std::nullopt;
    return d;
}

// The most decimals the period's rows show in a column (its value before "/"), -1 when
// no row shows a number there. A table's own decimals can exceed the settings' (a
// KM-5's days are sums of its hours with four), and a total shows those of its column.
int shownDecimals(const ReportGrid &grid, int first, int last, int column)
{
    int shown = -1;
    for (int row = std::max(first, 0); row <= last && row < grid.rowCount(); ++row) {
        if (IsSummaryRow(grid, row))
            continue;
        const QString text = grid.cell(Cell{row, column}).section(QLatin1Char('/'), 0, 0).trimmed();
        if (!CellValueAt(grid, Cell{row, column}).isNumber() || text.contains(QLatin1Char('E'), Qt::CaseInsensitive))
            continue;
        const int separator = int(std::max(text.indexOf(QLatin1Char(',')), text.indexOf(QLatin1Char('.'))));
        shown = std::max(shown, separator < 0 ? 0 : int(text.size()) - separator - 1);
    }
    return shown;
}

// The decimals of a number format ("0.000" 3, "0" 0).
int patternDecimals(const QString &pattern)
{
    const int point = int(pattern.indexOf(QLatin1Char('.')));
    return point < 0 ? 0 : int(pattern.size()) - point - 1;
}

// The scheme texts that decide the HTML protocol's type.
int protocolTypeOf(const QString &scheme, int32_t channelFlags)
{
    for (const QString &closed : {schemecode::M2z, schemecode::M2zv, schemecode::M1z})
        if (scheme == closed)
            return 0;
    for (const QString &open : {schemecode::M2o, schemecode::M1o})
        if (scheme == open)
            return 1;
    for (const QString &three : {schemecode::M3z, schemecode::M3zv, schemecode::M3zp, schemecode::M3vp})
        if (scheme == three)
            return 2;
    if (scheme == schemecode::M1 || scheme == schemecode::Bare1)
        return channelFlags != 0 ? 1 : 0;
    return -1;
}

// Monthly and yearly rows are dated at their period's last day (24:00, the same instant
// as the next period's start), so they are looked up by the month or year a date lies in.
QDate periodKey(ReportKind kind, const QDate &date)
{
    if (kind == ReportKind::Monthly)
        return QDate(date.year(), date.month(), 1);
    if (kind == ReportKind::Yearly)
        return QDate(date.year(), 1, 1);
    return date;
}

// Another table of the heat system read aside, its cells and their values; its boxes
// are none of the window's.
class AsideTable : public ws::ArchiveTableTarget {
public:
    ReportGrid grid{tablecolumn::Count, 0};
    int gridColumnCount() const override { return tablecolumn::Count; }
    void setGridRowCount(int rows) override { grid.setRowCount(rows); }
    void setGridCell(Cell at, const QString &text) override { grid.setCell(at, text); }
    void setGridValue(Cell at, const archives::CellValue &value) override { grid.setValue(at, value); }
    int boxCount(ws::TableBox) const override { return 0; }
    QString boxText(ws::TableBox) const override { return QString(); }
    void clearBox(ws::TableBox) override {}
    void addBoxItem(ws::TableBox, const QString &) override {}
    void insertBoxItem(ws::TableBox, int, const QString &) override {}
    QString boxItem(ws::TableBox, int) const override { return QString(); }
    void setBoxIndex(ws::TableBox, int) override {}
    void gridLoaded() override {}
};

} // namespace

void ReportWorkspace::GetBegEndInd()
{
    const QString from = periodFromText(), to = periodToText();
    const std::optional<QDate> fromDate = dateOf(from), toDate = dateOf(to);
    const ReportKind k = kind();
    if (k == ReportKind::Daily && !from.isEmpty() && !to.isEmpty())
        period_.yearChange = fromDate && toDate && fromDate->year() != toDate->year();
    period_.begin = -1;
    period_.end = -1;
    period_.lastHourlyDate.clear();
    if (from.isEmpty() || to.isEmpty())
        return;
    const ReportGrid &g = reportGrid();
    bool beginFound = false, yearChangeFound = false;
    int endState = 0;
    for (int row = kFirstDataRow; row < g.rowCount(); ++row) {
        const QString date = g.cell(Cell{row, tablecolumn::Date});
        if (k == ReportKind::Hourly) {
            const QString faults = g.cell(Cell{row, tablecolumn::Faults});
            if (!faults.isEmpty() && faults.startsWith(QLatin1Char(' '))) {
                period_.lastHourly = row;
                period_.lastHourlyDate = date;
            }
        }
        // Only a row of the period starts its new year: a damaged record's row before it
        // may carry any year.
        if (k == ReportKind::Daily && beginFound && !yearChangeFound && fromDate && !date.isEmpty()
            && date != QStringLiteral("Итого") && date != QStringLiteral("Среднее")) {
            const std::optional<QDate> d = dateOf(date);
            if (d && d->year() > fromDate->year()) {
                period_.firstYearLast = row - 1;
                yearChangeFound = true;
            }
        }
        if (date == from && !beginFound) {
            period_.begin = row;
            beginFound = true;
        }
        if (date == to && endState < 2) {
            endState = 1;
            period_.end = row;
        } else if (endState == 1) {
            endState = 2;
        }
        if (beginFound && endState == 2)
            break;
    }
}

void ReportWorkspace::setPeriodRows(int begin, int end)
{
    period_.begin = begin;
    period_.end = end;
}

void ReportWorkspace::writeTotals()
{
    TotalsRules rules;
    rules.decimals = state_.tables.ColumnDecimals;
    rules.formats = state_.tables.ColumnFormats;
    rules.flowCount = schemes_.LastSchemeFlowCount();
    rules.withMeans = state_.settings.form.F_Srednee;
    for (int c = tablecolumn::Q; c < tablecolumn::Tp; ++c) {
        // A sum is printed in the decimals its rows show, the sum of the cells as
        // printed. Of a mean only more decimals than the column's format are kept: fewer
        // stay as they are (a mean of whole numbers has its fraction).
        const int shown = shownDecimals(reportGrid(), period_.begin, period_.end, c);
        const bool sum = c <= tablecolumn::V2MinusV1;
        if (shown < 0 || (!sum && shown <= patternDecimals(rules.formats[size_t(c)])))
            continue;
        rules.decimals[size_t(c)] = shown;
        rules.formats[size_t(c)] = shown > 0 ? QStringLiteral("0.") + QString(shown, QLatin1Char('0')) : QStringLiteral("0");
    }
    CountRules counts = countRules();
    counts.toldAtStart = readingsToldAtPeriodStart(counts);
    counts.schemeCode = readBack_->GetTableSchemeCode(tableIndex_);
    PeriodFigures &figures = results_.Figures;
    figures = ComputePeriodFigures(reportGrid(), period_.begin, period_.end, counts, rules,
                                   state_.settings.form.Dt1min[0]);
    int bad = 0;
    if (counts.kind == ReportKind::Hourly) {
        // Each day's "Итого" is the sum of its rows as they are printed.
        for (size_t d = 0; d < figures.readings.size(); ++d) {
            if (figures.readings[d].totalsRow >= 0)
                writeDayTotals(reportGrid(), figures.readings[d].totalsRow, figures.blocks[d].sums, rules);
            bad += figures.blocks[d].sums.bad;
        }
    } else {
        writePeriodTotals(reportGrid(), figures.sums, rules);
        bad = figures.sums.bad;
        // The means row may have moved the totals row down.
        for (ReadingsBlock &block : figures.readings)
            block.totalsRow = reportGrid().rowCount() - 1;
    }
    results_.CountedRows = figures.sums.counted;
    // One message for the run: a table full of bad cells must not stack up boxes.
    if (bad > 0)
        prompter().message(ws::kApplicationTitle, QStringLiteral("Error: SetItogString()"));
    gridChanged(GridId::Report);
}

// The heat of the hours without working time, from the mean of the three full days
// before each short one.
void ReportWorkspace::sumNonWorkingHeat()
{
    results_.NonWorkingHeat = 0;
    results_.HeatWithNonWorking = 0;
    if (kind() != ReportKind::Daily)
        return;
    results_.NonWorkingHeat =
        PeriodNonWorkingHeat(reportGrid(), results_.Figures.firstRowHours, period_.begin, period_.end);
    const int heat = state_.settings.form.Qformula ? tablecolumn::SchemeHeat : tablecolumn::Q;
    results_.HeatWithNonWorking = results_.Figures.sums.totals[size_t(heat)] + double(results_.NonWorkingHeat);
}

// The time and heat balance under each totals row, with the flow range of the heat
// system the statement is of (the defaults 0.016 and 16 where the dump has none).
void ReportWorkspace::balanceTime()
{
    const int s = layout_ == StatementLayout::Supplier ? reportedHeatSystem_ : heatSystem_;
    float gmin = s >= 0 && s < 4 ? dumpFacts().gmin[size_t(s)][0] : 0;
    float gmax = s >= 0 && s < 4 ? dumpFacts().gmax[size_t(s)][0] : 0;
    if (!IsUsableFloat(gmin) || gmin < 0.0001F)
        gmin = 0.016F;
    if (!IsUsableFloat(gmax) || gmax < 0.0001F)
        gmax = 16;
    PeriodFigures &f = results_.Figures;
    for (size_t b = 0; b < f.readings.size() && b < f.blocks.size(); ++b)
        if (f.readings[b].totalsRow >= 0)
            f.blocks[b].balance = PeriodTimeBalance(reportGrid(), f.firstRowHours, f.readings[b].first, f.readings[b].last,
                                                  f.readings[b].totalsRow, gmin, gmax);
}

int ReportWorkspace::runReport()
{
    GetBegEndInd();
    if (period_.begin == -1 || period_.end == -1)
        return 2;
    if (period_.end < period_.begin)
        return 3;
    setControlEnabled(control::kToolBar, false);
    const int schemeCode = readBack_->GetTableSchemeCode(tableIndex_);
    schemes_.SchemeCodeText(schemeCode);
    const ReportKind k = kind();
    results_.Figures = PeriodFigures();
    writeTotals();
    sumNonWorkingHeat();
    const bool leakScheme = schemeCode == kLeakMixScheme;
    results_.LeakMixInEffect = leakScheme ? state_.settings.form.UtchPodm : 0;
    results_.M2EqM1InEffect = leakScheme ? state_.settings.form.M2EqM1 : 0;
    reportedHeatSystem_ = checkedHeatSystem();
    balanceTime();
    results_.ReportHeaderMap.clear();
    results_.FlowRangeMap.clear();
    FillProtocolHeader(*this, results_.ReportHeaderMap, results_.FlowRangeMap);
    statements_->setHtmlExportEnabled(false);
    results_.ProtocolType = -1;
    if (k == ReportKind::Daily) {
        const int entry = results_.ReportHeaderMap.value(16).toInt() - 1;
        const int32_t flags = entry >= 0 && entry < 4 ? dumpFacts().channelFlagWords[size_t(entry)] : 0;
        results_.ProtocolType = protocolTypeOf(results_.ReportHeaderMap.value(17), flags);
        if (results_.ProtocolType >= 0)
            statements_->setHtmlExportEnabled(true);
    }
    const bool show = host_->windowVisible();
    switch (layout_) {
    case StatementLayout::Supplier:
        statements_->setHtmlExportEnabled(false);
        statements_->BuildSupplierStatement(*this, show);
        break;
    case StatementLayout::HeaderOnly:
        statements_->BuildHeaderOnly(*this, show);
        break;
    case StatementLayout::Standard:
        statements_->BuildStatement(*this, show);
        break;
    }
    setControlEnabled(control::kToolBar, true);
    return 0;
}

void ReportWorkspace::selectPeriodDate(BoxId id, int direction, const QDate &date)
{
    DropDownBox &b = box(id);
    // Every item must be a date; a box it cannot read is emptied rather than searched.
    std::optional<QDate> best;
    int bestAt = -1;
    bool readable = !b.items.isEmpty() && date.isValid();
    const ReportKind k = kind();
    const QDate wanted = date.isValid() ? periodKey(k, date) : date;
    for (int i = 0; readable && i < b.items.size(); ++i) {
        std::optional<QDate> d = dateOf(b.items[i]);
        if (!d) {
            readable = false;
            break;
        }
        d = periodKey(k, *d);
        const bool onSide = direction < 0 ? *d <= wanted : *d >= wanted;
        const bool better = !best || (direction < 0 ? *d > *best : *d < *best);
        if (onSide && better) {
            best = d;
            bestAt = i;
        }
    }
    b.index = readable ? bestAt : -1;
    boxChanged(id);
    if (id == BoxId::PeriodFrom) {
        askedFrom_ = date;
        askedFromItem_ = periodFromText();
        askedFromKind_ = tableIndex_ / 8;
    }
}

QDate ReportWorkspace::askedPeriodFrom() const
{
    const QString shown = periodFromText();
    const std::optional<QDate> item = dateOf(shown);
    if (!item)
        return {};
    // The date asked never lies after the item chosen for it.
    if (askedFrom_.isValid() && askedFromItem_ == shown && askedFrom_ <= *item)
        return askedFrom_;
    return *item;
}

CountRules ReportWorkspace::countRules() const
{
    CountRules counts;
    counts.kind = kind();
    counts.askedFrom = askedPeriodFrom();
    const ReportDumpFacts facts = dumpFacts();
    counts.amountRows = facts.amountRows;
    counts.yearlyOperatingTime = !facts.operatingTimeRunsOn();
    return counts;
}

QString ReportWorkspace::periodStartText() const
{
    const QDate day = PeriodStartDay(reportGrid(), period_.begin, countRules());
    return day.isValid() ? day.toString(QStringLiteral("dd.MM.yy")) : periodFromText();
}

ReadingsAtInstant ReportWorkspace::readingsToldAtPeriodStart(const CountRules &counts) const
{
    ReadingsAtInstant told;
    const ReportGrid &g = reportGrid();
    int first = period_.begin;
    while (first >= kFirstDataRow && first < g.rowCount() && IsSummaryRow(g, first))
        ++first;
    const QDate taken = DailyStartReadingsDay(g, period_.begin, counts.kind, counts.amountRows);
    QDate start = PeriodStartDay(g, period_.begin, counts);
    if (!start.isValid()
        && (first < kFirstDataRow || !numfmt::parseDate(g.cell(Cell{first, tablecolumn::Date}), start)))
        return told;
    // Only a first row counting from readings taken before the period's first instant
    // asks; the hourly table's 24:00 record before it first, else the month's ending there.
    if (!taken.isValid() || taken >= start || tableIndex_ < 8 * int(ReportKind::Daily))
        return told;
    const int system = tableIndex_ - 8 * int(ReportKind::Daily);
    for (const ReportKind side : {ReportKind::Hourly, ReportKind::Monthly}) {
        if (side == ReportKind::Monthly && start.day() != 1)
            continue;
        AsideTable aside;
        WorkProgress quiet;
        readBack_->GetStructDat(aside, system + 8 * int(side), quiet, true);
        const ReadingsAtInstant readings = ReadingsOfRowEndingAt(aside.grid, start.addDays(-1));
        for (size_t c = 0; c < told.size(); ++c)
            if (!told[c].known)
                told[c] = readings[c];
    }
    return told;
}

QString ReportWorkspace::startReadingsText() const
{
    const QString start = periodStartText();
    const std::optional<FirstRowHours> &split = results_.Figures.firstRowHours;
    if (split && split->splitsReadings())
        return start;
    const QDate taken = DailyStartReadingsDay(reportGrid(), period_.begin, kind(), dumpFacts().amountRows);
    const std::optional<QDate> day = dateOf(start);
    return taken.isValid() && day && taken < *day ? taken.toString(QStringLiteral("dd.MM.yy")) : start;
}

QString ReportWorkspace::endReadingsText() const
{
    const int row = EndReadingsRow(reportGrid(), period_.begin, period_.end, kind(), dumpFacts().amountRows);
    return row >= 0 ? reportGrid().cell(Cell{row, tablecolumn::Date}) : periodToText();
}

// A period asked for by date starts at the first listed date from it on and ends at the
// last up to its end: a date the table lacks (a day whose record was spoilt) never pulls
// in a row from outside the period, whose growth and hours are not the period's.
void ReportWorkspace::selectPeriodBox(BoxId id, const QDate &date)
{
    selectPeriodDate(id, id == BoxId::PeriodFrom ? 1 : -1, date);
}

bool ReportWorkspace::selectPeriodWithinTable(const QDate &from, const QDate &to)
{
    selectPeriodBox(BoxId::PeriodFrom, from);
    selectPeriodBox(BoxId::PeriodTo, to);
    const QStringList &items = box(BoxId::PeriodFrom).items;
    const std::optional<QDate> firstItem = items.isEmpty() ? std::nullopt : dateOf(items.first());
    const std::optional<QDate> lastItem = items.isEmpty() ? std::nullopt : dateOf(items.last());
    if (!firstItem || !lastItem || !from.isValid() || !to.isValid())
        return false;
    const ReportKind k = kind();
    const QDate first = periodKey(k, *firstItem), last = periodKey(k, *lastItem);
    const QDate wantedFrom = periodKey(k, from), wantedTo = periodKey(k, to);
    // A period with nothing of it in the table is left as the boxes found it.
    if (wantedTo < first || wantedFrom > last || wantedTo < wantedFrom)
        return false;
    bool moved = false;
    if (wantedFrom < first) {
        selectBoxItem(BoxId::PeriodFrom, 0);
        moved = true;
    }
    if (wantedTo > last) {
        selectBoxItem(BoxId::PeriodTo, int(box(BoxId::PeriodTo).items.size()) - 1);
        moved = true;
    }
    return moved;
}

void ReportWorkspace::pickPeriodDate(BoxId id)
{
    const DropDownBox &b = box(id);
    if (b.text().isEmpty()) {
        prompter().message(ws::kApplicationTitle, QStringLiteral("Нет данных для отображения."));
        return;
    }
    const QDate first = dateOf(b.items.first()).value_or(QDate());
    const QDate last = dateOf(b.items.last()).value_or(QDate());
    const QDate shown = dateOf(b.text()).value_or(QDate());
    if (const std::optional<QDate> chosen = host_->pickDate(id, first, last, shown))
        selectPeriodBox(id, *chosen);
}

int ReportWorkspace::RunBatchReports()
{
    int result = 0;
    for (int row = 0; row < kHeatSystemRows; ++row) {
        if (batch_->cancelled())
            return 4;
        if (!isHeatSystemShown(row))
            continue;
        selectHeatSystem(row);
        selectPeriodBox(BoxId::PeriodFrom, batch_->fromDate());
        selectPeriodBox(BoxId::PeriodTo, batch_->toDate());
        result = runReport();
        if (result == 0) {
            const bool printed = statements_->printStatement();
            statements_->ReleaseStatement();
            // Without a printer no other heat system would print either, and the
            // batch must not log the dump as done.
            if (!printed)
                return kPrinterMissing;
        }
    }
    return result;
}

} // namespace reports
