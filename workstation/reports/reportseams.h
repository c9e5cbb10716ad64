#pragma once
// What the report workspace needs around it, each behind a small interface: the scheme
// catalogue, the facts of the last decoded dump, the chart and event windows, the
// statements with their preview and printing, the batch period with its cancel flag,
// and the window that shows the workspace. Every function is pure, so a host that
// leaves one out does not build; the No* classes stand for a part that is not there.
#include "workstation/archives/convertarchivedump.h"
#include "workstation/reports/reportcontrols.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace reports {

class ReportWorkspace;

// The scheme catalogue's look-ups.
class ReportSchemes {
public:
    virtual ~ReportSchemes() = default;
    // Text code of a numeric scheme code; sets the flow count read by LastSchemeFlowCount.
    virtual QString SchemeCodeText(int code) = 0;
    virtual int LastSchemeFlowCount() const = 0;
    virtual int SchemeFlowCount(int code) const = 0;
    virtual QString SchemeFormula(const QString &schemeText) const = 0;
    // Default column set 0..10 of a scheme code, 255 for none.
    virtual int SchemeColumnSet(int code) const = 0;
};

// What the report configuration reads of the last decoded dump.
struct ReportDumpFacts {
    bool isSa94 = false;
    bool isVisT = false;
    bool subtypeMaker = false;     // the maker's meter, sub-type 1 or 3
    bool subtypeVk = false;        // sub-type 4, Верилон-ВК
    bool amountRows = false;       // rows show each record's amount beside the reading (KM-5, ВИС.Т)
    // A KM-5 dump read from the meter holds no flow limits: the meter's poll has them,
    // in its heat systems' state records.
    bool limitsFromPoll = false;
    QString sa94ModeText;
    // Per heat system 0..3 and flow channel 0..2.
    std::array<std::array<QString, 3>, 4> flowChannelText;
    std::array<std::array<float, 3>, 4> flowChannelDiameter{};
    std::array<std::array<float, 3>, 4> gmin{};    // m3/h, from the configuration bytes 896..991
    std::array<std::array<float, 3>, 4> gmax{};
    // 1 a channel with a measuring range, 0 an impulse channel, -1 not listed; an
    // impulse channel's {K in l/imp, Gmax in m3/h}.
    std::array<std::array<int, 3>, 4> flowChannelKinds{{{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}}};
    std::array<std::array<std::pair<float, float>, 3>, 4> flowChannelScales{};
    // The flag word of each channel configuration entry (ChannelConfigFlags).
    std::array<int32_t, 4> channelFlagWords{};
    // Of each table kind (hourly .. yearly) decoded in this run: the records of its section
    // and those judged damaged; none for a table read back from its file.
    std::array<std::pair<qint64, qint64>, 4> damagedRecords{};
    // Whether more than half of the records of `kind`'s section were judged damaged.
    bool mostlyDamaged(int kind) const
    {
        return kind >= 0 && kind < 4 && 2 * damagedRecords[size_t(kind)].first > damagedRecords[size_t(kind)].second;
    }

    bool namesFamily() const { return isSa94 || isVisT || subtypeMaker || subtypeVk; }
    // The operating time's cell holds the running sum of the rows' hours, which no new
    // year starts again (KM-5, ВИС.Т; SA-94 daily tables close no day).
    bool operatingTimeRunsOn() const { return amountRows || isSa94; }
};

// The chart window and the event table.
class ReportCharts {
public:
    virtual ~ReportCharts() = default;
    virtual bool chartVisible() const = 0;
    // The chart window made anew, keeping its visibility and bounds.
    virtual void recreateChart() = 0;
    // The event page for the events kind, the value page otherwise.
    virtual void showChartPage(bool events) = 0;
    // The series list: (name, checked) for report columns 2..22.
    virtual void setSeries(const QList<QPair<QString, bool>> &series) = 0;
    virtual void setAxesAutomatic() = 0;
    virtual void drawValueChart(ReportWorkspace &workspace) = 0;
    virtual void drawEventChart(ReportWorkspace &workspace) = 0;
    // The event table filled with every code (allCodes) or the filtered ones, and shown.
    virtual void showEventTable(ReportWorkspace &workspace, bool allCodes) = 0;
    virtual void setEventTableRow(int row) = 0;
    virtual void closeEventTable() = 0;
    // The chart window and the event table closed when shown.
    virtual void closeWindows() = 0;
};

// A workspace without chart window and event table (a headless host, or a test that
// does not look at them): nothing is drawn and the chart is never visible.
class NoCharts : public ReportCharts {
public:
    bool chartVisible() const override { return false; }
    void recreateChart() override {}
    void showChartPage(bool events) override { (void)events; }
    void setSeries(const QList<QPair<QString, bool>> &series) override { (void)series; }
    void setAxesAutomatic() override {}
    void drawValueChart(ReportWorkspace &workspace) override { (void)workspace; }
    void drawEventChart(ReportWorkspace &workspace) override { (void)workspace; }
    void showEventTable(ReportWorkspace &workspace, bool allCodes) override
    {
        (void)workspace;
        (void)allCodes;
    }
    void setEventTableRow(int row) override { (void)row; }
    void closeEventTable() override {}
    void closeWindows() override {}
};

// The statements, their preview and printing.
class ReportStatements {
public:
    virtual ~ReportStatements() = default;
    virtual void setHtmlExportEnabled(bool on) = 0;
    // The preview's working-time button (ToolButton16) and its hint.
    virtual void setWorkingTimeButton(bool visible, const QString &hint) = 0;
    virtual void BuildStatement(ReportWorkspace &workspace, bool show) = 0;
    virtual void BuildSupplierStatement(ReportWorkspace &workspace, bool show) = 0;
    virtual void BuildHeaderOnly(ReportWorkspace &workspace, bool show) = 0;
    // The statement built last goes to the printer, then it is released; false when
    // the printer could not start (none installed or reachable).
    virtual bool printStatement() = 0;
    virtual void ReleaseStatement() = 0;
    virtual void closePreview() = 0;
};

// The result code of a batch run whose statement the printer would not take (its text
// is the last of the result texts).
constexpr int kPrinterMissing = 6;

// A workspace that makes no statements (a test of the window's logic alone): nothing
// is built, shown or printed.
class NoStatements : public ReportStatements {
public:
    void setHtmlExportEnabled(bool on) override { (void)on; }
    void setWorkingTimeButton(bool visible, const QString &hint) override
    {
        (void)visible;
        (void)hint;
    }
    void BuildStatement(ReportWorkspace &workspace, bool show) override { (void)workspace, (void)show; }
    void BuildSupplierStatement(ReportWorkspace &workspace, bool show) override { (void)workspace, (void)show; }
    void BuildHeaderOnly(ReportWorkspace &workspace, bool show) override { (void)workspace, (void)show; }
    bool printStatement() override { return true; }
    void ReleaseStatement() override {}
    void closePreview() override {}
};

// The batch run's period and its cancel flag (the batch form).
class BatchPeriod {
public:
    virtual ~BatchPeriod() = default;
    virtual bool cancelled() const = 0;
    virtual QDate fromDate() const = 0;
    virtual QDate toDate() const = 0;
};

// No batch form: nothing cancels, and there is no batch period (both dates null).
class NoBatchForm : public BatchPeriod {
public:
    bool cancelled() const override { return false; }
    QDate fromDate() const override { return {}; }
    QDate toDate() const override { return {}; }
};

// The window over the workspace.
class ReportWindowHost {
public:
    virtual ~ReportWindowHost() = default;
    // A control, grid or drop-down box changed in the workspace.
    virtual void controlChanged(ControlId id) = 0;
    virtual void gridChanged(GridId grid) = 0;
    virtual void boxChanged(BoxId box) = 0;
    // Tool bar and group boxes disabled while a table loads (the report grid hidden
    // meanwhile when the settings panel is open).
    virtual void setBusy(bool busy) = 0;
    virtual bool windowVisible() const = 0;
    virtual void showModal() = 0;
    virtual void closeWindow() = 0;
    // The calendar under a period box, limited to [first, last]; the date chosen
    // with "Ok", none when cancelled.
    virtual std::optional<QDate> pickDate(BoxId box, const QDate &first, const QDate &last, const QDate &date) = 0;
    virtual void closeCalendar() = 0;
    // The dump file chosen in the open dialog, empty when cancelled.
    virtual QString chooseDumpFile(const QString &folder) = 0;
    // Decodes the dump and refills this window through the archive opening; the
    // decoder's result (archives::DecodeCode, DecodeOk when decoded).
    virtual int reloadArchive(const QString &path, const QString &number, const QString &model, bool collector) = 0;
    // A saved export shown with the desktop's default application; false when no
    // program was there to show it.
    virtual bool openDocument(const QString &path) = 0;
    // The column chooser placed at x under the report grid's top.
    virtual void placeColumnChooser(int x) = 0;
};

// A workspace with no window over it (a headless host, or a test of the logic alone):
// changes are not mirrored, nothing is shown, every dialog counts as cancelled, and
// with no archive opening behind it no dump is decoded anew.
class NoReportWindow : public ReportWindowHost {
public:
    void controlChanged(ControlId id) override { (void)id; }
    void gridChanged(GridId grid) override { (void)grid; }
    void boxChanged(BoxId box) override { (void)box; }
    void setBusy(bool busy) override { (void)busy; }
    bool windowVisible() const override { return false; }
    void showModal() override {}
    void closeWindow() override {}
    std::optional<QDate> pickDate(BoxId box, const QDate &first, const QDate &last, const QDate &date) override
    {
        (void)box, (void)first, (void)last, (void)date;
        return std::nullopt;
    }
    void closeCalendar() override {}
    QString chooseDumpFile(const QString &folder) override
    {
        (void)folder;
        return QString();
    }
    int reloadArchive(const QString &path, const QString &number, const QString &model, bool collector) override
    {
        (void)path, (void)number, (void)model, (void)collector;
        return archives::DecodeCannotOpen;
    }
    bool openDocument(const QString &path) override
    {
        (void)path;
        return false;
    }
    void placeColumnChooser(int x) override { (void)x; }
};

} // namespace reports
