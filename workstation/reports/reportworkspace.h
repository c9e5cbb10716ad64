#pragma once
// The archive processing window without its widgets: the report grid (37 columns; row
// 0 headings, row 1 captions, row 2 shown flags, data from row 3) with the header,
// footer, chart and reference grids, the period boxes, the report kind and the eight
// heat-system rows, the per-meter report configuration, the period and its totals.
// The archive opening hands it a dump's facts through ArchiveFormSeam; ArchiveProcessingWindow shows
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
//   reportworkspace_dump.cpp    a decoded dump's facts shown and its table loaded
#include "platform/workprogress.h"
#include "database/schemecodes.h"
#include "workstation/archives/archiveformseam.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/reports/firstrowsplit.h"
#include "workstation/reports/htmlprotocol.h"
#include "workstation/reports/periodfigures.h"
#include "workstation/reports/reportcontrols.h"
#include "workstation/reports/reportgrid.h"
#include "workstation/reports/reportgridcolumns.h"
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

constexpr int kFirstDataRow = 3;
constexpr int kHeatSystemRows = 8;
constexpr int kEventsTableIndex = 32;
constexpr int kNoCheckedHeatSystem = 8;
// The open hot-water schemes, whose statements offer the working time under a minimum t1.
inline const QString kOpenScheme = schemecode::M2o;
inline const QString kOpenSchemeWithReturn = schemecode::M2ok;   // Cyrillic М and к, Latin o

// A report kind's radio caption ("Часовой", ...).
QString kindCaption(ReportKind kind);

// What a report run leaves for the statements.
struct ReportRunResults {
    float NonWorkingHeat = 0;
    // The period's heat and that of its hours without working time: the readings block's
    // "Итого" of Q when it shows "Сред. нераб.".
    double HeatWithNonWorking = 0;
    int LeakMixInEffect = 0;
    int M2EqM1InEffect = 0;
    int ProtocolType = -1;          // -1: no HTML protocol for this scheme
    QMap<int, QString> ReportHeaderMap;
    QMap<int, FlowRange> FlowRangeMap;
    int CountedRows = 0;
    // The period's figures, computed once by the run (periodfigures.h).
    PeriodFigures Figures;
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

class ReportWorkspace : public ws::ArchiveFormSeam, public ws::ArchiveTableTarget {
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
    // The last decoded dump's facts; a dump that holds no flow limits where the meter's
    // poll has them gets those of its heat systems' state records.
    ReportDumpFacts dumpFacts() const;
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
    // The day the period was asked from: the date chosen for the from box (a day the
    // table lacks too) while the box shows the item chosen for it, else the box's.
    QDate askedPeriodFrom() const;
    // How the period's rows count: the family, the kind, the day asked from.
    CountRules countRules() const;
    // The day the period's documents name as its start: PeriodStartDay where its first
    // row also counts days before its own, else the from box's.
    QString periodStartText() const;
    // The day whose 0:00 the period's start readings were taken at (DailyStartReadingsDay,
    // days before the period where the rows between hold none), else periodStartText.
    QString startReadingsText() const;
    // The day at whose end the period's end readings were taken at (EndReadingsRow), else
    // the to box's.
    QString endReadingsText() const;
    const ControlStates &controls() const { return controls_; }
    void setControlText(ControlId id, const QString &text);
    void setControlVisible(ControlId id, bool visible);
    void setControlEnabled(ControlId id, bool enabled);
    // Checking a report-kind radio unchecks the other four.
    void setControlChecked(ControlId id, bool checked);
    bool isChecked(ControlId id) const { return controls_.get(id).checked; }
    bool isShown(ControlId id) const { return controls_.get(id).visible; }
    QString caption() const { return caption_; }
    QStringList memoLines() const { return memo_; }
    // The progress of a table's loading and a statement's building; the window lets its
    // events run at each breath.
    WorkProgress &progress() { return progress_; }
    int gaugeMinimum() const { return progress_.minimum(); }
    int gaugeMaximum() const { return progress_.maximum(); }
    int gaugePosition() const { return progress_.position(); }
    bool settingsPanelOpen() const { return settingsPanelOpen_; }
    void setSettingsPanelOpen(bool open) { settingsPanelOpen_ = open; }
    // The settings' name of report column k (0..23): [Report] FieldNam_k.
    QString settingsColumnName(int column) const;

    // ---- the meter and the table shown (reportworkspace.cpp) ----
    QString meterTypeText() const { return meterTypeText_; }
    QString meterNumberText() const { return meterNumberText_; }
    // What the database's meter list holds of the dump's meter: its subscriber
    // ("Абонент") and its address ("Улица Дом"); empty when the list lacks it.
    QString meterSubscriber() const;
    QString meterAddress() const;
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
    void loadReportKind();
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
    // or after it; none when the box holds anything but dates. Monthly and yearly items
    // are compared by their month or year.
    void selectPeriodDate(BoxId id, int direction, const QDate &date);
    // A period box set for a date asked for: the from box to the first item from it on,
    // the to box to the last up to it.
    void selectPeriodBox(BoxId id, const QDate &date);
    // Both period boxes set for `from`..`to`; a period that runs past either end of the
    // table keeps the part the table holds. True when an end was moved in so.
    bool selectPeriodWithinTable(const QDate &from, const QDate &to);
    // The calendar under a period box; the date chosen selects the nearest item inside
    // the period (selectPeriodBox).
    void pickPeriodDate(BoxId id);
    QString resultText(int code) const;

    // ---- ArchiveFormSeam: what the archive opening fills ----
    // The dump's facts placed in the controls, the chosen report's table loaded.
    void showDump(const ws::ArchiveWindowFacts &facts) override;
    void prepareForAnotherDump() override;
    void anotherDumpDone(bool loaded) override;
    int RunBatchReports() override;
    void showModal() override { host_->showModal(); }
    // The tables of the decoding shown, read from now on: its record tables as the typed
    // rows it wrote (`rows`), any other from its file.
    void keepDecodedDump(const std::array<QString, ws::kArchiveTableCount> &tablePaths,
                         const archives::DecodedRows &rows = {});
    void setCaption(const QString &caption);
    void setMemoLines(const QStringList &lines);
    void setReportIdentity(const QString &configFile, const QString &modelText, const QString &number);
    void clearChangeFlags();
    void ShowHeatSystems(bool keepSelection);
    void LoadConfig();
    void SelectReportDataSet();
    int selectedHeatSystem() const { return heatSystem_; }
    int tableIndex() const { return tableIndex_; }
    void ReadConfig();
    void ReadConfigSpr();
    void GetBegEndInd();
    QString text(ControlId id) const { return controls_.get(id).text; }
    // Item `index` of a box selected; none when out of range. The from box's item chosen
    // so is the day the period is asked from.
    void selectBoxItem(BoxId id, int index);

    // ---- ArchiveTableTarget: where a table is read into ----
    int gridColumnCount() const override { return tablecolumn::Count; }
    void setGridRowCount(int rows) override;
    void setGridCell(Cell at, const QString &text) override { reportGrid().setCell(at, text); }
    void setGridValue(Cell at, const archives::CellValue &value) override { reportGrid().setValue(at, value); }
    int boxCount(ws::TableBox id) const override { return int(box(boxOf(id)).items.size()); }
    QString boxText(ws::TableBox id) const override { return box(boxOf(id)).text(); }
    void clearBox(ws::TableBox id) override;
    void addBoxItem(ws::TableBox id, const QString &item) override { box(boxOf(id)).items << item; }
    void insertBoxItem(ws::TableBox id, int index, const QString &item) override;
    QString boxItem(ws::TableBox id, int index) const override { return box(boxOf(id)).items.value(index); }
    // A table read in keeps the from box's item: the day asked for it stays while the
    // table is of the kind it was asked of (another heat system's, the workbook's).
    void setBoxIndex(ws::TableBox id, int index) override;
    void gridLoaded() override { host_->gridChanged(GridId::Report); }

private:
    static BoxId boxOf(ws::TableBox id);
    // dump (reportworkspace_dump.cpp)
    void placeDumpFacts(const ws::ArchiveWindowFacts &facts);
    void showKindDates(const ws::ArchiveWindowFacts &facts);
    void showTableDates(int index);
    void showPreviewHotWaterButton();
    QString workingTimeHint() const;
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
    // The readings at a daily period's first instant as the hourly or monthly table tells
    // them, where its first row counts from readings taken before then.
    ReadingsAtInstant readingsToldAtPeriodStart(const CountRules &counts) const;
    void sumNonWorkingHeat();
    void balanceTime();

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
    WorkProgress progress_;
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
    // The date the from box was last set for, the item it chose then and the kind of
    // the table it was chosen in.
    QDate askedFrom_;
    QString askedFromItem_;
    int askedFromKind_ = -1;
    int reportedHeatSystem_ = kNoCheckedHeatSystem;
    StatementLayout layout_ = StatementLayout::Standard;
    ReportRunResults results_;
};

} // namespace reports
