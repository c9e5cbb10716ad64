// A decoded dump shown: the facts the archive opening read placed in the controls, the
// configuration read and the chosen report's table loaded, in the order the window's
// parts depend on one another.
#include "workstation/reports/reportworkspace.h"

#include "workstation/core/workstationstate.h"

namespace reports {

namespace {

// The leading space separates the mark from the caption it is added to.
QString cutMark(bool cut)
{
    return cut ? QStringLiteral(" !") : QString();
}

} // namespace

QString ReportWorkspace::workingTimeHint() const
{
    return QStringLiteral("Время работы ВУ при t1 < ") + QString::number(state_.settings.form.Dt1min[0])
         + QStringLiteral(" °С");
}

// Fills controls only, no grids. The default header later reads the meter type, software version
// and read date back from these controls, so this has to run before ReadConfig.
void ReportWorkspace::placeDumpFacts(const ws::ArchiveWindowFacts &f)
{
    setCaption(QStringLiteral("Обработка архива счетчика № ") + f.meterNumber + QStringLiteral(" (") + f.modelName
               + QLatin1Char(')'));
    // Model and number are joined without a separator: model "AB" and number "123" give
    // "AB123.vlx".
    setReportIdentity(f.modelName + f.meterNumber + QStringLiteral(".vlx"), f.modelName, f.meterNumber);
    setControlText(control::kMeterType, f.meterType);
    // The model control is written only for a batch opening; otherwise it keeps its text.
    if (f.batch)
        setControlText(control::kModel, f.model);
    setControlText(control::kSoftwareVersion, f.softwareVersion);
    setControlText(control::kReadDate, f.readDate);
    for (int row = 0; row < kHeatSystemRows; ++row)
        setControlText(control::heatSystemScheme(row), f.schemes[size_t(row)]);
    ShowHeatSystems(false);

    setControlText(control::kindRadio(ReportKind::Hourly), kindCaption(ReportKind::Hourly) + cutMark(f.hourlyCut));
    setControlText(control::kindRadio(ReportKind::Daily), kindCaption(ReportKind::Daily) + cutMark(f.dailyCut));
    setControlText(control::kindRadio(ReportKind::Events), kindCaption(ReportKind::Events) + cutMark(f.eventsCut));
    for (int s = 0; s < 4; ++s) {
        setControlText(control::heatSystemRadio(s), f.heatSystemCaptions[size_t(s)]);
        setControlText(control::heatSystemName(s), QStringLiteral(" - ") + f.heatSystemNames[size_t(s)]);
    }
    setControlText(control::kindRecordCount(ReportKind::Hourly), QString::number(f.hourlyRecords));
    setControlText(control::kindRecordCount(ReportKind::Daily), QString::number(f.dailyRecords));
    setControlText(control::kindRecordCount(ReportKind::Events), QString::number(f.eventRecords));
    setControlText(control::kindRecordCount(ReportKind::Monthly), QString::number(f.monthlyRecords));
    setControlText(control::kindRecordCount(ReportKind::Yearly), QString::number(f.yearlyRecords));
}

// Changes only what the table names. A table without a kind changes nothing, and a missing first
// or last date leaves that control alone, which is why showKindDates blanks both beforehand.
void ReportWorkspace::showTableDates(int index)
{
    const ws::TableDates dates = readBack_->GetBegEndDate(index);
    if (dates.kind < 0)
        return;
    // The kind comes from the table itself, not from the caller, so the dates land beside the kind
    // the table belongs to.
    const auto kind = ReportKind(dates.kind);
    if (dates.first)
        setControlText(control::kindFirstDate(kind), *dates.first);
    if (dates.last)
        setControlText(control::kindLastDate(kind), *dates.last);
}

// The kinds' dates of the heat system chosen. A kind whose decoded table holds no dated
// row has nothing to count, whatever the header says (a KM-5 dump's monthly and yearly
// tables keep only their heading).
void ReportWorkspace::showKindDates(const ws::ArchiveWindowFacts &f)
{
    for (ReportKind kind : kAllKinds) {
        // Tables lie in groups of eight per kind: heat system 2 of the kind numbered 1 is table
        // 10. Events have one table for all heat systems.
        const int index = kind == ReportKind::Events ? kEventsTableIndex : heatSystem_ + 8 * int(kind);
        // A table that names no date leaves no date of the dump shown before.
        setControlText(control::kindFirstDate(kind), QString());
        setControlText(control::kindLastDate(kind), QString());
        showTableDates(index);
        // The range is tested before the table is touched. A table that was not decoded keeps the
        // record count placed from the header, because only a decoded one can show that it has no
        // dates.
        const bool decoded = index >= 0 && index < ws::kArchiveTableCount && !f.tables[size_t(index)].isEmpty();
        if (decoded && text(control::kindFirstDate(kind)).isEmpty())
            setControlText(control::kindRecordCount(kind), QString());
    }
}

void ReportWorkspace::showPreviewHotWaterButton()
{
    // The state is kept in the members as well as handed to the statements, so both must change
    // together.
    workingTimeButtonVisible_ = true;
    workingTimeButtonHint_ = workingTimeHint();
    statements_->setWorkingTimeButton(true, workingTimeButtonHint_);
}

// The order matters throughout: tables and controls come first, then the configuration that reads
// them, then the dates, and last the load of the chosen report.
void ReportWorkspace::showDump(const ws::ArchiveWindowFacts &f)
{
    keepDecodedDump(f.tables, f.rows);
    placeDumpFacts(f);
    // Both configuration readers below take their sections from the list this call creates.
    LoadConfig();
    SelectReportDataSet();
    // A dump without configuration text leaves the memo as it was.
    if (f.configuration)
        setMemoLines(*f.configuration);
    ReadConfig();
    ReadConfigSpr();
    readBack_->GetStructDat(*this, tableIndex_, progress_);
    // This may blank record counts, so it has to come after placeDumpFacts, which would write them
    // back.
    showKindDates(f);
    GetBegEndInd();
    clearChangeFlags();
    // The radio, both dates and the count of a kind are shown or hidden together, so no stray
    // label is left beside a hidden report.
    for (ReportKind kind : {ReportKind::Monthly, ReportKind::Yearly})
        for (ControlId id : {control::kindRadio(kind), control::kindFirstDate(kind), control::kindLastDate(kind),
                             control::kindRecordCount(kind)})
            setControlVisible(id, f.monthsShown);
    // Replaces the caption placeDumpFacts gave the first heat system, so it must stay after that
    // call.
    if (f.firstHeatSystemMode)
        setControlText(control::heatSystemRadio(0), *f.firstHeatSystemMode);
    // The daily report is chosen before loadReportKind runs, not after, so that the choice is in
    // place when the load starts.
    if (f.batch)
        setControlChecked(control::kindRadio(ReportKind::Daily), true);
    loadReportKind();

    const QString firstScheme = heatSystemScheme(0);
    if (firstScheme == kOpenSchemeWithReturn)
        scheme2okSelected_ = true;
    // Only the scheme of the first heat system counts here; an open scheme on another one does not
    // bring up the button.
    if (firstScheme == kOpenScheme || firstScheme == kOpenSchemeWithReturn)
        showPreviewHotWaterButton();
}

} // namespace reports
