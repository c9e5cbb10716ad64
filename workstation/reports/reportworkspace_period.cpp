// The report period: its rows in the grid, the totals, the heat of hours without
// working time, one report run and the batch run over every heat system.
#include "workstation/reports/reportworkspace.h"

#include "platform/numformat.h"
#include "platform/prompter.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/reports/htmlprotocolheader.h"
#include "workstation/reports/reporttotals.h"
#include "workstation/core/workstationstate.h"

namespace reports {

namespace {

constexpr int kDateColumn = 0;
constexpr int kHeatColumn = 2;
constexpr int kWorkingTimeColumn = 22;
constexpr int kFaultsColumn = 23;
constexpr int kLeakMixScheme = 18;

std::optional<QDate> dateOf(const QString &text)
{
    QDateTime t;
    if (!numfmt::parseDateTime(text, t))
        return std::nullopt;
    return t.date();
}

double cellNumber(const QString &text)
{
    double v = 0;
    return reportCellValue(text, true, v) ? v : 0.0;
}

// The scheme texts that decide the HTML protocol's type.
int protocolTypeOf(const QString &scheme, int32_t channelFlags)
{
    for (const char *closed : {"M[2з]", "М[2зв]", "М[1з]"})
        if (scheme == QString::fromUtf8(closed))
            return 0;
    for (const char *open : {"M[2o]", "M[1о]"})
        if (scheme == QString::fromUtf8(open))
            return 1;
    for (const char *three : {"М[3з]", "М[3зв]", "М[3зп]", "М[3вп]"})
        if (scheme == QString::fromUtf8(three))
            return 2;
    if (scheme == QLatin1String("M[1]") || scheme == QLatin1String("[1]"))
        return channelFlags != 0 ? 1 : 0;
    return -1;
}

} // namespace

void ReportWorkspace::GetBegEndInd()
{
    const QString from = box(1).text(), to = box(2).text();
    const std::optional<QDate> fromDate = dateOf(from), toDate = dateOf(to);
    const ReportKind k = kind();
    if (k == ReportKind::Daily && !from.isEmpty() && !to.isEmpty())
        YearChange = fromDate && toDate && fromDate->year() != toDate->year();
    BeginRow = -1;
    EndRow = -1;
    LastHourlyDate.clear();
    if (from.isEmpty() || to.isEmpty())
        return;
    const ReportGrid &g = grid(1);
    bool beginFound = false, yearChangeFound = false;
    int endState = 0;
    for (int row = kFirstDataRow; row < g.rowCount(); ++row) {
        const QString date = g.cell(kDateColumn, row);
        if (k == ReportKind::Hourly) {
            const QString faults = g.cell(kFaultsColumn, row);
            if (!faults.isEmpty() && faults.startsWith(QLatin1Char(' '))) {
                LastHourlyRow = row;
                LastHourlyDate = date;
            }
        }
        if (k == ReportKind::Daily && !yearChangeFound && fromDate && !date.isEmpty()
            && date != QLatin1String("Итого") && date != QLatin1String("Среднее")) {
            const std::optional<QDate> d = dateOf(date);
            if (d && d->year() > fromDate->year()) {
                FirstYearLastRow = row - 1;
                yearChangeFound = true;
            }
        }
        if (date == from && !beginFound) {
            BeginRow = row;
            beginFound = true;
        }
        if (date == to && endState < 2) {
            endState = 1;
            EndRow = row;
        } else if (endState == 1) {
            endState = 2;
        }
        if (beginFound && endState == 2)
            break;
    }
}

void ReportWorkspace::SetItogString()
{
    TotalsRules rules;
    rules.decimals = state_.tables.ColumnDecimals;
    rules.formats = state_.tables.ColumnFormats;
    rules.flowCount = schemes_.LastSchemeFlowCount();
    rules.withMeans = state_.settings.form.F_Srednee;
    int bad = 0;
    results.CountedRows = writePeriodTotals(grid(1), BeginRow, EndRow, rules, &bad);
    // One message for the run: a table full of bad cells must not stack up boxes.
    if (bad > 0)
        prompter().message(ws::kApplicationTitle, QStringLiteral("Error: SetItogString()"));
    host_->gridChanged(1);
}

void ReportWorkspace::CheckOperatingTime()
{
    results.NonWorkingHeat = 0;
    if (kind() != ReportKind::Daily)
        return;
    const ReportGrid &g = grid(1);
    for (int d = std::max(BeginRow, kFirstDataRow); d <= EndRow && d < g.rowCount(); ++d) {
        const double hours = cellNumber(g.cell(kWorkingTimeColumn, d));
        if (hours >= 24)
            continue;
        float heat = 0;
        int fullDays = 0;
        for (int row = d - 1; row >= kFirstDataRow && fullDays < 3; --row) {
            if (cellNumber(g.cell(kWorkingTimeColumn, row)) > 23.999) {
                heat += float(cellNumber(g.cell(kHeatColumn, row)));
                ++fullDays;
            }
        }
        if (fullDays == 3)
            results.NonWorkingHeat += float(24 - hours) * heat / 72.0F;
    }
}

int ReportWorkspace::RunReport()
{
    GetBegEndInd();
    if (BeginRow == -1 || EndRow == -1)
        return 2;
    if (EndRow < BeginRow)
        return 3;
    setControlEnabled(QStringLiteral("ToolBar2"), false);
    const int schemeCode = readBack_->GetTableSchemeCode(ArchiveTableIndex);
    schemes_.SchemeCodeText(schemeCode);
    const ReportKind k = kind();
    if (k == ReportKind::Daily || k == ReportKind::Monthly || k == ReportKind::Yearly)
        SetItogString();
    CheckOperatingTime();
    const bool leakScheme = schemeCode == kLeakMixScheme;
    results.LeakMixInEffect = leakScheme ? state_.settings.form.UtchPodm : 0;
    results.M2EqM1InEffect = leakScheme ? state_.settings.form.M2EqM1 : 0;
    CheckedHeatSystem = FirstCheckedHeatSystem();
    results.ReportHeaderMap.clear();
    results.FlowRangeMap.clear();
    FillProtocolHeader(*this, results.ReportHeaderMap, results.FlowRangeMap);
    statements_->setHtmlExportEnabled(false);
    results.ProtocolType = -1;
    if (k == ReportKind::Daily) {
        const int entry = results.ReportHeaderMap.value(16).toInt() - 1;
        const int32_t flags = entry >= 0 && entry < 4 ? dumpFacts_().channelFlagWords[size_t(entry)] : 0;
        results.ProtocolType = protocolTypeOf(results.ReportHeaderMap.value(17), flags);
        if (results.ProtocolType >= 0)
            statements_->setHtmlExportEnabled(true);
    }
    const bool show = host_->windowVisible();
    if (SupplierLayoutRequested) {
        statements_->setHtmlExportEnabled(false);
        statements_->BuildSupplierStatement(*this, show);
    } else if (HeaderOnlyRequested) {
        statements_->BuildHeaderOnly(*this, show);
    } else {
        statements_->BuildStatement(*this, show);
    }
    setControlEnabled(QStringLiteral("ToolBar2"), true);
    return 0;
}

void ReportWorkspace::SelectPeriodDate(int n, int direction, const QDate &date)
{
    DropDownBox &b = box(n);
    // Every item must be a date; a box it cannot read is emptied rather than searched.
    std::optional<QDate> best;
    int bestAt = -1;
    bool readable = !b.items.isEmpty() && date.isValid();
    for (int i = 0; readable && i < b.items.size(); ++i) {
        const std::optional<QDate> d = dateOf(b.items[i]);
        if (!d) {
            readable = false;
            break;
        }
        const bool onSide = direction < 0 ? *d <= date : *d >= date;
        const bool better = !best || (direction < 0 ? *d > *best : *d < *best);
        if (onSide && better) {
            best = d;
            bestAt = i;
        }
    }
    b.index = readable ? bestAt : -1;
    boxChanged(n);
}

void ReportWorkspace::SpeedButton1Click(int button)
{
    const int n = button == 2 ? 2 : 1;
    const DropDownBox &b = box(n);
    if (b.text().isEmpty()) {
        prompter().message(ws::kApplicationTitle, QStringLiteral("Нет данных для отображения."));
        return;
    }
    const QDate first = dateOf(b.items.first()).value_or(QDate());
    const QDate last = dateOf(b.items.last()).value_or(QDate());
    const QDate shown = dateOf(b.text()).value_or(QDate());
    if (const std::optional<QDate> chosen = host_->pickDate(n, first, last, shown))
        SelectPeriodDate(n, n == 1 ? -1 : 1, *chosen);
}

int ReportWorkspace::RunBatchReports()
{
    int result = 0;
    for (int row = 0; row < kHeatSystemRows; ++row) {
        if (batch_->cancelled())
            return 4;
        if (!isShown(QStringLiteral("Panel%1").arg(8 + row)))
            continue;
        RadioButton4Click(row);
        SelectPeriodDate(1, -1, batch_->fromDate());
        SelectPeriodDate(2, 1, batch_->toDate());
        result = RunReport();
        if (result == 0) {
            statements_->printStatement();
            statements_->ReleaseStatement();
        }
    }
    return result;
}

} // namespace reports
