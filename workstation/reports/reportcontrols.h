#pragma once
// The controls of the archive processing window as state: each control's text (an
// edit's text, a radio's or label's caption), whether it is shown, checked and enabled;
// and the drop-down lists (period boxes, event codes, column chooser) with their items
// and selection. The window mirrors them; the report logic reads them. Controls are
// named here by role; the window alone gives them their documented object names.
#include <QHash>
#include <QString>
#include <QStringList>

namespace reports {

enum class ReportKind { Hourly = 0, Daily = 1, Monthly = 2, Yearly = 3, Events = 4 };
constexpr ReportKind kAllKinds[] = {ReportKind::Hourly, ReportKind::Daily, ReportKind::Monthly, ReportKind::Yearly,
                                    ReportKind::Events};

// The window's grids; the value is the number of its StringGrid object.
enum class GridId { Report = 1, Header = 2, Footer = 3, Chart = 4, Reference = 5 };
constexpr GridId kAllGrids[] = {GridId::Report, GridId::Header, GridId::Footer, GridId::Chart, GridId::Reference};

// The window's drop-down boxes; the value is the number of its ComboBox object.
enum class BoxId { PeriodFrom = 1, PeriodTo = 2, SettingsPage = 3, EventKinds = 4, ChartBands = 5, ColumnChooser = 6 };
constexpr BoxId kAllBoxes[] = {BoxId::PeriodFrom, BoxId::PeriodTo,   BoxId::SettingsPage,
                               BoxId::EventKinds, BoxId::ChartBands, BoxId::ColumnChooser};

// The controls the report logic reads or changes, by role.
enum class Control {
    Window,              // its caption
    Configuration,       // the meter's configuration text
    MeterType,
    Model,
    ModelLabel,
    SoftwareVersion,
    ReadDate,
    ServiceCode,
    ToolBar,
    SettingsButton,
    StandardStatementButton,
    ChartButton,
    LoadDumpButton,
    ReferenceButton,
    SupplierStatementButton,
    FullTableButton,
    HeaderOnlyButton,
    KindGroup,
    HeatSystemGroup,
    PeriodGroup,
    ReportGridGroup,
    HeaderGridGroup,
    EventKindGroup,
    // One per report kind (the index is the ReportKind).
    KindRadio,
    KindFirstDate,
    KindLastDate,
    KindRecordCount,
    // One per heat-system row 0..7.
    HeatSystemPanel,
    HeatSystemScheme,
    HeatSystemRadio,
    HeatSystemName,
};

// A control: its role, and for a kind's or a heat-system row's control the kind or row.
struct ControlId {
    Control role;
    int index = 0;

    friend bool operator==(ControlId a, ControlId b) { return a.role == b.role && a.index == b.index; }
    friend bool operator!=(ControlId a, ControlId b) { return !(a == b); }
};
inline size_t qHash(ControlId id, size_t seed = 0) { return qHashMulti(seed, int(id.role), id.index); }

namespace control {
inline constexpr ControlId kWindow{Control::Window};
inline constexpr ControlId kConfiguration{Control::Configuration};
inline constexpr ControlId kMeterType{Control::MeterType};
inline constexpr ControlId kModel{Control::Model};
inline constexpr ControlId kModelLabel{Control::ModelLabel};
inline constexpr ControlId kSoftwareVersion{Control::SoftwareVersion};
inline constexpr ControlId kReadDate{Control::ReadDate};
inline constexpr ControlId kServiceCode{Control::ServiceCode};
inline constexpr ControlId kToolBar{Control::ToolBar};
inline constexpr ControlId kSettingsButton{Control::SettingsButton};
inline constexpr ControlId kStandardStatementButton{Control::StandardStatementButton};
inline constexpr ControlId kChartButton{Control::ChartButton};
inline constexpr ControlId kLoadDumpButton{Control::LoadDumpButton};
inline constexpr ControlId kReferenceButton{Control::ReferenceButton};
inline constexpr ControlId kSupplierStatementButton{Control::SupplierStatementButton};
inline constexpr ControlId kFullTableButton{Control::FullTableButton};
inline constexpr ControlId kHeaderOnlyButton{Control::HeaderOnlyButton};
inline constexpr ControlId kKindGroup{Control::KindGroup};
inline constexpr ControlId kHeatSystemGroup{Control::HeatSystemGroup};
inline constexpr ControlId kPeriodGroup{Control::PeriodGroup};
inline constexpr ControlId kReportGridGroup{Control::ReportGridGroup};
inline constexpr ControlId kHeaderGridGroup{Control::HeaderGridGroup};
inline constexpr ControlId kEventKindGroup{Control::EventKindGroup};

// A report kind's radio button, first and last date and record count.
constexpr ControlId kindRadio(ReportKind kind) { return {Control::KindRadio, int(kind)}; }
constexpr ControlId kindFirstDate(ReportKind kind) { return {Control::KindFirstDate, int(kind)}; }
constexpr ControlId kindLastDate(ReportKind kind) { return {Control::KindLastDate, int(kind)}; }
constexpr ControlId kindRecordCount(ReportKind kind) { return {Control::KindRecordCount, int(kind)}; }
// Heat-system row 0..7: its panel, its scheme edit, its radio button and its name.
constexpr ControlId heatSystemPanel(int row) { return {Control::HeatSystemPanel, row}; }
constexpr ControlId heatSystemScheme(int row) { return {Control::HeatSystemScheme, row}; }
constexpr ControlId heatSystemRadio(int row) { return {Control::HeatSystemRadio, row}; }
constexpr ControlId heatSystemName(int row) { return {Control::HeatSystemName, row}; }
} // namespace control

struct ControlState {
    QString text;
    bool visible = true;
    bool checked = false;
    bool enabled = true;
};

class ControlStates {
public:
    // A control not met before reads as an empty, shown, unchecked, enabled one.
    const ControlState &get(ControlId id) const;
    ControlState &edit(ControlId id) { return controls_[id]; }

private:
    QHash<ControlId, ControlState> controls_;
};

// A drop-down list: its items and the selected one; an emptied box has no selection
// and an empty text.
struct DropDownBox {
    QStringList items;
    int index = -1;
    bool visible = true;

    QString text() const { return index >= 0 && index < items.size() ? items[index] : QString(); }
    void clear()
    {
        items.clear();
        index = -1;
    }
};

} // namespace reports
