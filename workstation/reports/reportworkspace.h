#pragma once
// The archive processing window without its widgets: the report grid (37 columns; row
// 0 headings, row 1 captions, row 2 shown flags, data from row 3) with the header,
// footer, chart and reference grids, the period boxes, the report kind and the eight
// heat-system rows, the per-meter report configuration, the period and its totals.
// The archive opening fills it through ArchiveFormSeam; ArchiveProcessingWindow shows
// it and forwards the operator's actions; the statements, charts and exports read it.
// GUI thread only.
//
// Its parts, one file each:
//   reportworkspace.cpp         the model, the report kind and heat system, the runs
//                               the tool bar starts (statements, chart, reference)
//   reportworkspace_config.cpp  the report configuration file's sections and defaults
//   reportworkspace_period.cpp  the period rows, totals, one report run, the batch run
//   reportworkspace_edit.cpp    the operator's grid edits, the column chooser and
//                               loading another dump
#include "workstation/archives/archiveformseam.h"
#include "workstation/reports/htmlprotocol.h"
#include "workstation/reports/reportcontrols.h"
#include "workstation/reports/reportgrid.h"
#include "workstation/reports/reportseams.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace ws {
struct WorkstationState;
class ArchiveTableReadBack;
}

namespace reports {

constexpr int kReportColumns = 37;
constexpr int kFirstDataRow = 3;
constexpr int kHeatSystemRows = 8;
constexpr int kEventsTableIndex = 32;
constexpr int kNoCheckedHeatSystem = 8;

// What a report run leaves for the statements.
struct ReportRunResults {
    float NonWorkingHeat = 0;
    int LeakMixInEffect = 0;
    int M2EqM1InEffect = 0;
    int ProtocolType = -1;          // -1: no HTML protocol for this scheme
    QMap<int, QString> ReportHeaderMap;
    QMap<int, mvIbtmDu> FlowRangeMap;
    int CountedRows = 0;
};

// The rows of the report grid that the chosen period covers (-1 when not found), and
// the rows beside it that the statement's footer reads.
struct PeriodRows {
    int begin = -1;
    int end = -1;
    int firstYearLast = -1;     // daily: the last row of the period's first year
    int lastHourly = -1;        // hourly: the last row whose faults cell begins with a blank
    QString lastHourlyDate;     // and its date
    bool yearChange = false;    // daily: the period runs from one year into the next
};

// Which statement the next report run builds.
enum class StatementLayout { Standard, Supplier, HeaderOnly };

class ReportWorkspace : public ws::ArchiveFormSeam {
public:
    ReportWorkspace(ws::WorkstationState &state, ReportSchemes &schemes);
    ~ReportWorkspace() override;

    // Neighbours; none set: they do nothing.
    void setHost(ReportWindowHost *host);
    void setCharts(ReportCharts *charts);
    void setStatements(ReportStatements *statements);
    void setBatchPeriod(BatchPeriod *batch);
    // The facts of the last decoding; once the opening has filled the workspace, those of
    // the decoding that filled it.
    void setDumpFacts(std::function<ReportDumpFacts()> facts) { dumpFacts_ = std::move(facts); }
    ReportDumpFacts dumpFacts() const { return keptFacts_ ? *keptFacts_ : dumpFacts_(); }
    ReportWindowHost &host() const { return *host_; }
    ReportCharts &charts() const { return *charts_; }
    ReportStatements &statements() const { return *statements_; }
    ws::WorkstationState &state() const { return state_; }

    // ---- the model (reportworkspace.cpp) ----
    ReportGrid &grid(GridId id) { return grids_[size_t(int(id) - 1)]; }
    const ReportGrid &grid(GridId id) const { return grids_[size_t(int(id) - 1)]; }
    ReportGrid &reportGrid() { return grid(GridId::Report); }
    const ReportGrid &reportGrid() const { return grid(GridId::Report); }
    const ReportGrid &headerGrid() const { return grid(GridId::Header); }
    const ReportGrid &footerGrid() const { return grid(GridId::Footer); }
    const ReportGrid &chartGrid() const { return grid(GridId::Chart); }
    const ReportGrid &referenceGrid() const { return grid(GridId::Reference); }
    DropDownBox &box(BoxId id) { return boxes_[size_t(int(id) - 1)]; }
    const DropDownBox &box(BoxId id) const { return boxes_[size_t(int(id) - 1)]; }
    QString periodFromText() const { return box(BoxId::PeriodFrom).text(); }
    QString periodToText() const { return box(BoxId::PeriodTo).text(); }
    const ControlStates &controls() const { return controls_; }
    void setControlText(const QString &name, const QString &text);
    void setControlVisible(const QString &name, bool visible);
    void setControlEnabled(const QString &name, bool enabled);
    // Checking a report-kind radio unchecks the other four.
    void setControlChecked(const QString &name, bool checked);
    bool isChecked(const QString &name) const { return controls_.get(name).checked; }
    bool isShown(const QString &name) const { return controls_.get(name).visible; }
    QString caption() const { return caption_; }
    QStringList memoLines() const { return memo_; }
    int gaugeMinimum() const { return gauge_[0]; }
    int gaugeMaximum() const { return gauge_[1]; }
    int gaugePosition() const { return gauge_[2]; }
    bool settingsPanelOpen() const { return settingsPanelOpen_; }
    void setSettingsPanelOpen(bool open) { settingsPanelOpen_ = open; }
    // The settings' name of report column k (0..23): [Report] FieldNam_k.
    QString settingsColumnName(int column) const;

    // ---- the meter and the table shown (reportworkspace.cpp) ----
    QString meterTypeText() const { return meterTypeText_; }
    QString meterNumberText() const { return meterNumberText_; }
    // The archive table shown: heat system + 8 x kind, or kEventsTableIndex.
    void setTableIndex(int index) { tableIndex_ = index; }
    ReportKind kind() const;
    // Checks the kind's radio; loadReportKind() then shows its table.
    void setKind(ReportKind kind) { setControlChecked(control::kindRadio(kind), true); }
    // The first checked heat-system row, kNoCheckedHeatSystem when none is.
    int checkedHeatSystem() const;
    // The heat-system row of the last report run.
    int reportedHeatSystem() const { return reportedHeatSystem_; }
    bool isHeatSystemShown(int row) const { return isShown(control::heatSystemPanel(row)); }
    QString heatSystemScheme(int row) const { return text(control::heatSystemScheme(row)); }
    QString heatSystemCaption(int row) const { return controls_.get(control::heatSystemRadio(row)).text; }
    QString formulaText(int row) const { return formulaTexts_[size_t(row)]; }
    void setFormulaText(int row, const QString &formula) { formulaTexts_[size_t(row)] = formula; }
    // The scheme "М[2oк]" chosen, and the preview's working-time button as the last
    // heat-system choice left it.
    bool scheme2okSelected() const { return scheme2okSelected_; }
    bool workingTimeButtonVisible() const { return workingTimeButtonVisible_; }
    QString workingTimeButtonHint() const { return workingTimeButtonHint_; }

    // ---- what the window's tool bar and choices start (reportworkspace.cpp) ----
    // The table of the checked kind shown, its period boxes refilled.
    void loadReportKind() override;
    // The archive table `index` of the dump shown loaded into the report grid.
    void readTable(int index);
    // Heat-system row 0..7 checked and its table shown.
    void selectHeatSystem(int row);
    void makeStandardStatement();
    void makeSupplierStatement();
    void makeHeaderOnlyStatement();
    // The chart of the period, or the event table and chart for the events kind.
    void showChartOrEvents();
    void makeReferenceWorkbook();
    void collapseDataRows();
    void expandDataRows();
    void noteWindowShown() { windowShown_ = true; }
    bool windowShown() const { return windowShown_; }
    // The changed sections stored, the configuration saved, the companions closed.
    void saveOnClose();

    // ---- the operator's edits (reportworkspace_edit.cpp) ----
    // A mouse press on a grid's cell; `right` for the right button, `x` the
    // pointer's position in the grid.
    void gridPress(GridId id, Cell at, bool right, int x);
    // The column chooser's item `index` becomes the caption of the chosen column.
    void chooseColumnCaption(int index);
    // "Загрузить архив...": another dump chosen, decoded and shown.
    void loadAnotherDump();

    // ---- the report configuration (reportworkspace_config.cpp) ----
    // The file: <program folder>/Temp/ + the configuration file name as one name.
    QString configFilePath() const;
    QString tempFolder() const;
    // The file's lines while the window is open; null when released.
    const QStringList *configLines() const { return configLines_.get(); }
    bool configChanged() const { return configChanged_; }
    void setConfigChanged(bool changed) { configChanged_ = changed; }
    bool referenceChanged() const { return referenceChanged_; }
    void setReferenceChanged(bool changed) { referenceChanged_ = changed; }
    // The section of the table shown, written at the end of the lines or removed.
    void writeTableSection();
    void removeTableSection();
    // The lines written to the file and released.
    void saveConfigFile();

    // ---- the period and a report run (reportworkspace_period.cpp) ----
    const PeriodRows &period() const { return period_; }
    // The period rows as a caller chose them (a statement built without a search).
    void setPeriodRows(int begin, int end);
    const ReportRunResults &results() const { return results_; }
    // The HTML export writes back the header fields the operator accepted.
    ReportRunResults &results() { return results_; }
    void setStatementLayout(StatementLayout layout) { layout_ = layout; }
    StatementLayout statementLayout() const { return layout_; }
    // Totals and means written under the period's rows.
    void writeTotals();
    // Builds the statement of the layout set; 0, or a result code (resultText).
    int runReport();
    // The item of a period box nearest to `date`, at or before it (direction < 0) or at
    // or after it; none when the box holds anything but dates.
    void selectPeriodDate(BoxId id, int direction, const QDate &date);
    // The calendar under a period box; the date chosen selects the nearest item.
    void pickPeriodDate(BoxId id);
    QString resultText(int code) const;

    // ---- ArchiveFormSeam: what the archive opening fills ----
    void keepDecodedDump(const std::array<QString, ws::kArchiveTableCount> &tablePaths) override;
    void prepareForAnotherDump() override;
    void anotherDumpDone(bool loaded) override;
    void setCaption(const QString &caption) override;
    void setText(const QString &component, const QString &text) override { setControlText(component, text); }
    QString text(const QString &component) const override { return controls_.get(component).text; }
    void setVisible(const QString &component, bool visible) override { setControlVisible(component, visible); }
    void setChecked(const QString &component, bool checked) override { setControlChecked(component, checked); }
    void placeAtPanelEnd(const QString &, const QString &) override {}
    void setMemoLines(const QStringList &lines) override;
    void setReportIdentity(const QString &configFile, const QString &modelText, const QString &number) override;
    void clearChangeFlags() override;
    void setOpenScheme2okFlag(bool on) override { scheme2okSelected_ = on; }
    void showPreviewHotWaterButton(const QString &hint) override;
    void ShowHeatSystems(bool keepSelection) override;
    void LoadConfig() override;
    void SelectReportDataSet() override;
    int selectedHeatSystem() const override { return heatSystem_; }
    int tableIndex() const override { return tableIndex_; }
    void ReadConfig() override;
    void ReadConfigSpr() override;
    void GetBegEndInd() override;
    int RunBatchReports() override;
    void showModal() override { host_->showModal(); }
    void setGridRowCount(int rows) override;
    void setGridCell(Cell at, const QString &text) override { reportGrid().setCell(at, text); }
    int comboCount(int n) const override { return isBox(n) ? int(box(BoxId(n)).items.size()) : 0; }
    QString comboText(int n) const override { return isBox(n) ? box(BoxId(n)).text() : QString(); }
    void clearCombo(int n) override;
    void addComboItem(int n, const QString &item) override;
    void insertComboItem(int n, int index, const QString &item) override;
    QString comboItem(int n, int index) const override { return isBox(n) ? box(BoxId(n)).items.value(index) : QString(); }
    void setComboIndex(int n, int index) override;
    void setGauge(int minimum, int maximum, int position) override;
    void setGaugePosition(int position) override { gauge_[2] = position; }
    void gridLoaded() override { host_->gridChanged(GridId::Report); }
    void processPendingEvents() override { host_->processPendingEvents(); }

private:
    static bool isBox(int n) { return n >= 1 && n <= 6; }
    // run
    void busy(bool on);
    void storeLeftSection();
    void storeReferenceSection();
    void applyWorkingTimeButton(const QString &schemeText);
    void reloadTable();
    void closeCompanions();
    void runStatement(StatementLayout layout);
    // edits
    void editNameAndValue(GridId id, int row);
    void showColumnChooser(int column, int x);
    void gridChanged(GridId id) { host_->gridChanged(id); }
    void boxChanged(BoxId id) { host_->boxChanged(id); }
    // configuration
    bool readTableSection(int at);
    void finishHeader(int layout, bool defaults);
    void writeReferenceSection();
    void removeReferenceSection();
    void fillDefaultLayout();
    void fillChartSeries(bool defaults);
    void fillReferenceDefaults();
    // The default shown flags of report columns 0..23 for the table shown.
    std::array<quint8, 24> defaultColumnFlags() const;
    // period
    void sumNonWorkingHeat();

    ws::WorkstationState &state_;
    ReportSchemes &schemes_;
    std::unique_ptr<ws::ArchiveTableReadBack> readBack_;
    std::function<ReportDumpFacts()> dumpFacts_;
    std::optional<ReportDumpFacts> keptFacts_;
    ReportWindowHost *host_;
    ReportCharts *charts_;
    ReportStatements *statements_;
    BatchPeriod *batch_;

    // the model
    std::array<ReportGrid, 5> grids_;
    std::array<DropDownBox, 6> boxes_;
    ControlStates controls_;
    QString caption_;
    QStringList memo_;
    std::array<int, 3> gauge_{0, 0, 0};
    bool settingsPanelOpen_ = false;
    bool windowShown_ = false;

    // the meter and the table shown
    QString configFileName_, meterTypeText_, meterNumberText_;
    int tableIndex_ = 0;
    int heatSystem_ = 0;
    std::array<QString, kHeatSystemRows> formulaTexts_;
    bool scheme2okSelected_ = false;
    bool workingTimeButtonVisible_ = false;
    QString workingTimeButtonHint_;

    // the configuration
    std::unique_ptr<QStringList> configLines_;
    bool configChanged_ = false;
    bool referenceChanged_ = false;
    int chooserColumn_ = 0;

    // the period and the run
    PeriodRows period_;
    int reportedHeatSystem_ = kNoCheckedHeatSystem;
    StatementLayout layout_ = StatementLayout::Standard;
    ReportRunResults results_;
};

} // namespace reports
