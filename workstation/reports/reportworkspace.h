#pragma once
// The archive processing window without its widgets: the report grid StringGrid1 (37
// columns; row 0 headings, row 1 captions, row 2 shown flags, data from row 3) with the
// header, footer, chart and reference grids StringGrid2..StringGrid5, the period boxes
// ComboBox1/ComboBox2, the report kind and the eight heat-system rows, the per-meter
// report configuration, the period and its totals. The archive opening fills it
// through ArchiveFormSeam; ArchiveProcessingWindow shows it and forwards the operator's actions; the
// statements, charts and exports read it. GUI thread only.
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

namespace ws {
struct WorkstationState;
class ArchiveTableReadBack;
}

namespace reports {

enum class ReportKind { Hourly = 0, Daily = 1, Monthly = 2, Yearly = 3, Events = 4 };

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

class ReportWorkspace : public ws::ArchiveFormSeam {
public:
    ReportWorkspace(ws::WorkstationState &state, ReportSchemes &schemes);
    ~ReportWorkspace() override;

    // Neighbours; none set: they do nothing.
    void setHost(ReportWindowHost *host);
    void setCharts(ReportCharts *charts);
    void setStatements(ReportStatements *statements);
    void setBatchPeriod(BatchPeriod *batch);
    void setDumpFacts(std::function<ReportDumpFacts()> facts) { dumpFacts_ = std::move(facts); }
    ReportDumpFacts dumpFacts() const { return dumpFacts_(); }
    ReportWindowHost &host() const { return *host_; }
    ReportCharts &charts() const { return *charts_; }
    ReportStatements &statements() const { return *statements_; }
    ws::WorkstationState &state() const { return state_; }

    // ---- the model ----
    ReportGrid &grid(int n) { return grids_[size_t(n - 1)]; }               // StringGrid1..5
    const ReportGrid &grid(int n) const { return grids_[size_t(n - 1)]; }
    DropDownBox &box(int n) { return boxes_[size_t(n - 1)]; }             // ComboBox1..6
    const DropDownBox &box(int n) const { return boxes_[size_t(n - 1)]; }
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
    ReportKind kind() const;
    int gaugeMinimum() const { return gauge_[0]; }
    int gaugeMaximum() const { return gauge_[1]; }
    int gaugePosition() const { return gauge_[2]; }
    bool settingsPanelOpen() const { return settingsPanelOpen_; }
    void setSettingsPanelOpen(bool open) { settingsPanelOpen_ = open; }
    // The settings' name of report column k (0..23): [Report] FieldNam_k.
    QString settingsColumnName(int column) const;
    // The report configuration file: <program folder>/Temp/ + ConfigFileName as one name.
    QString configFilePath() const;
    QString tempFolder() const;

    // Fields.
    QString ConfigFileName, MeterTypeText, MeterNumberText;
    int ArchiveTableIndex = 0;
    int HeatSystemIndex = 0;
    int BeginRow = -1, EndRow = -1, FirstYearLastRow = -1, LastHourlyRow = -1;
    QString LastHourlyDate;
    bool YearChange = false;
    int CheckedHeatSystem = kNoCheckedHeatSystem;
    bool ConfigChanged = false;
    bool ReferenceChanged = false;
    bool WindowShown = false;
    bool SchemeM2okSelected = false;
    std::array<QString, kHeatSystemRows> FormulaTexts;
    int ColumnChooserColumn = 0;
    // The preview's working-time button as the last heat-system choice left it.
    bool WorkingTimeButtonVisible = false;
    QString WorkingTimeButtonHint;
    // Layout flags of the next report.
    bool SupplierLayoutRequested = false;
    bool HeaderOnlyRequested = false;
    ReportRunResults results;
    // Lines of the report configuration file while the window is open; null when released.
    std::unique_ptr<QStringList> ReportConfigList;

    // ---- the window's operations ----
    int FirstCheckedHeatSystem() const;
    void CollapseDataRows();
    void ExpandDataRows();
    void ShowColumnChooser(int column, int x);
    void ComboBox6Click(int index);
    void RadioButton4Click(int row);              // heat system row 0..7
    void ToolButton2Click();                      // "Отчет"
    void tbtLorenClick();                         // "Отчет ЛОРЭН"
    void Button2Click();                          // header only
    void ToolButton3Click();                      // chart or events
    void ToolButton5Click();                      // load another dump
    void ToolButton6Click();                      // reference workbook
    void btFullTableClick() { ExpandDataRows(); }
    void FormShow();
    void FormClose();
    // A mouse press on grid n (1..5) at (column, row); `right` for the right button,
    // `x` the pointer's position in the grid.
    void gridPress(int n, int column, int row, bool right, int x);

    // Report configuration.
    void ReadConfigImpl();
    void WriteConfig();
    void DeleteConfig();
    void SaveConfig();
    void WriteConfigSpr();
    void DeleteConfigSpr();
    void BuildReportHeader();
    void FillChartSeries(bool defaults);
    void FillReferenceDefaults();
    // The default shown flags of report columns 0..23 for the table shown.
    std::array<quint8, 24> defaultColumnFlags() const;

    // Period and totals.
    int RunReport();
    void SetItogString();
    void CheckOperatingTime();
    void SelectPeriodDate(int box, int direction, const QDate &date);
    void SpeedButton1Click(int button);           // 1 or 2
    int RunBatchReports() override;
    QString resultText(int code) const;

    // ---- ArchiveFormSeam: what the archive opening fills ----
    void setCaption(const QString &caption) override;
    void setText(const QString &component, const QString &text) override { setControlText(component, text); }
    QString text(const QString &component) const override { return controls_.get(component).text; }
    void setVisible(const QString &component, bool visible) override { setControlVisible(component, visible); }
    void setChecked(const QString &component, bool checked) override { setControlChecked(component, checked); }
    void placeAtPanelEnd(const QString &, const QString &) override {}
    void setMemoLines(const QStringList &lines) override;
    void setReportIdentity(const QString &configFile, const QString &modelText, const QString &number) override;
    void clearChangeFlags() override;
    void setOpenScheme2okFlag(bool on) override { SchemeM2okSelected = on; }
    void showPreviewHotWaterButton(const QString &hint) override;
    void ShowHeatSystems(bool keepSelection) override;
    void LoadConfig() override;
    void SelectReportDataSet() override;
    int selectedHeatSystem() const override { return HeatSystemIndex; }
    int tableIndex() const override { return ArchiveTableIndex; }
    void ReadConfig() override { ReadConfigImpl(); }
    void ReadConfigSpr() override;
    void GetBegEndInd() override;
    void RadioButton1Click() override;
    void showModal() override { host_->showModal(); }
    void setGridRowCount(int rows) override;
    void setGridCell(int column, int row, const QString &text) override { grid(1).setCell(column, row, text); }
    int comboCount(int n) const override { return n >= 1 && n <= 6 ? int(box(n).items.size()) : 0; }
    QString comboText(int n) const override { return n >= 1 && n <= 6 ? box(n).text() : QString(); }
    void clearCombo(int n) override;
    void addComboItem(int n, const QString &item) override;
    void insertComboItem(int n, int index, const QString &item) override;
    QString comboItem(int n, int index) const override { return n >= 1 && n <= 6 ? box(n).items.value(index) : QString(); }
    void setComboIndex(int n, int index) override;
    void setGauge(int minimum, int maximum, int position) override;
    void setGaugePosition(int position) override { gauge_[2] = position; }
    void gridLoaded() override { host_->gridChanged(1); }
    void processPendingEvents() override { host_->processPendingEvents(); }

private:
    void busy(bool on);
    void storeLeftSection();
    void applyWorkingTimeButton(const QString &schemeText);
    void reloadTable();
    void editNameAndValue(int n, int row);
    bool readSection(int at);
    void finishHeader(int layout, bool defaults);
    void boxChanged(int n) { host_->boxChanged(n); }

    ws::WorkstationState &state_;
    ReportSchemes &schemes_;
    std::unique_ptr<ws::ArchiveTableReadBack> readBack_;
    std::function<ReportDumpFacts()> dumpFacts_;
    ReportWindowHost *host_;
    ReportCharts *charts_;
    ReportStatements *statements_;
    BatchPeriod *batch_;
    std::array<ReportGrid, 5> grids_;
    std::array<DropDownBox, 6> boxes_;
    ControlStates controls_;
    QString caption_;
    QStringList memo_;
    std::array<int, 3> gauge_{0, 0, 0};
    bool settingsPanelOpen_ = false;
};

} // namespace reports
