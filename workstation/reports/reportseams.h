#pragma once
// What the report workspace needs around it, each behind a small interface whose
// default does nothing: the scheme catalogue, the facts of the last decoded dump, the
// chart and event windows, the statements with their preview and printing, the batch
// period with its cancel flag, and the window that shows the workspace.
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

    bool namesFamily() const { return isSa94 || isVisT || subtypeMaker || subtypeVk; }
};

// The chart window and the event table.
class ReportCharts {
public:
    virtual ~ReportCharts() = default;
    virtual bool chartVisible() const { return false; }
    // The chart window made anew, keeping its visibility and bounds.
    virtual void recreateChart() {}
    // The event page for the events kind, the value page otherwise.
    virtual void showChartPage(bool events) { (void)events; }
    // The series list: (name, checked) for report columns 2..22.
    virtual void setSeries(const QList<QPair<QString, bool>> &series) { (void)series; }
    virtual void setAxesAutomatic() {}
    virtual void drawValueChart(ReportWorkspace &workspace) { (void)workspace; }
    virtual void drawEventChart(ReportWorkspace &workspace) { (void)workspace; }
    // The event table filled with every code (allCodes) or the filtered ones, and shown.
    virtual void showEventTable(ReportWorkspace &workspace, bool allCodes)
    {
        (void)workspace;
        (void)allCodes;
    }
    virtual void setEventTableRow(int row) { (void)row; }
    virtual void closeEventTable() {}
    // The chart window and the event table closed when shown.
    virtual void closeWindows() {}
};

// The statements, their preview and printing.
class ReportStatements {
public:
    virtual ~ReportStatements() = default;
    virtual void setHtmlExportEnabled(bool on) { (void)on; }
    // The preview's working-time button (ToolButton16) and its hint.
    virtual void setWorkingTimeButton(bool visible, const QString &hint)
    {
        (void)visible;
        (void)hint;
    }
    virtual void BuildStatement(ReportWorkspace &workspace, bool show) { (void)workspace, (void)show; }
    virtual void BuildSupplierStatement(ReportWorkspace &workspace, bool show) { (void)workspace, (void)show; }
    virtual void BuildHeaderOnly(ReportWorkspace &workspace, bool show) { (void)workspace, (void)show; }
    // The statement built last goes to the printer, then it is released.
    virtual void printStatement() {}
    virtual void ReleaseStatement() {}
    virtual void closePreview() {}
};

// The batch run's period and its cancel flag (the batch form).
class BatchPeriod {
public:
    virtual ~BatchPeriod() = default;
    virtual bool cancelled() const { return false; }
    virtual QDate fromDate() const { return {}; }
    virtual QDate toDate() const { return {}; }
};

// The window over the workspace.
class ReportWindowHost {
public:
    virtual ~ReportWindowHost() = default;
    // A control, grid or drop-down box changed in the workspace.
    virtual void controlChanged(ControlId id) { (void)id; }
    virtual void gridChanged(GridId grid) { (void)grid; }
    virtual void boxChanged(BoxId box) { (void)box; }
    // Tool bar and group boxes disabled while a table loads (the report grid hidden
    // meanwhile when the settings panel is open).
    virtual void setBusy(bool busy) { (void)busy; }
    virtual bool windowVisible() const { return false; }
    virtual void showModal() {}
    virtual void closeWindow() {}
    // The calendar under a period box, limited to [first, last]; the date chosen
    // with "Ok", none when cancelled.
    virtual std::optional<QDate> pickDate(BoxId box, const QDate &first, const QDate &last, const QDate &date)
    {
        (void)box, (void)first, (void)last, (void)date;
        return std::nullopt;
    }
    virtual void closeCalendar() {}
    // The dump file chosen in the open dialog, empty when cancelled.
    virtual QString chooseDumpFile(const QString &folder)
    {
        (void)folder;
        return QString();
    }
    // Decodes the dump and refills this window through the archive opening; the
    // decoder's result (0 decoded).
    virtual int reloadArchive(const QString &path, const QString &number, const QString &model, bool collector)
    {
        (void)path, (void)number, (void)model, (void)collector;
        return 5;
    }
    // A saved export shown with the desktop's default application; false when no
    // program was there to show it.
    virtual bool openDocument(const QString &path)
    {
        (void)path;
        return false;
    }
    // The column chooser placed at x under the report grid's top.
    virtual void placeColumnChooser(int x) { (void)x; }
};

} // namespace reports
