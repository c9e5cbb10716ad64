#pragma once
// The named controls of the archive processing window as state: each control's text
// (an edit's text, a radio's or label's caption), whether it is shown, checked and
// enabled; and the drop-down lists (period boxes, event codes, column chooser) with
// their items and selection. The window mirrors them; the report logic reads them.
// The controls' object names are listed once here: the window gives them to its
// widgets, the archive opening and the tests look controls up by them.
#include <QHash>
#include <QString>
#include <QStringList>

namespace reports {

enum class ReportKind { Hourly = 0, Daily = 1, Monthly = 2, Yearly = 3, Events = 4 };

// The window's grids; the value is the number of its StringGrid object.
enum class GridId { Report = 1, Header = 2, Footer = 3, Chart = 4, Reference = 5 };
constexpr GridId kAllGrids[] = {GridId::Report, GridId::Header, GridId::Footer, GridId::Chart, GridId::Reference};

// The window's drop-down boxes; the value is the number of its ComboBox object.
enum class BoxId { PeriodFrom = 1, PeriodTo = 2, SettingsPage = 3, EventKinds = 4, ChartBands = 5, ColumnChooser = 6 };
constexpr BoxId kAllBoxes[] = {BoxId::PeriodFrom, BoxId::PeriodTo,   BoxId::SettingsPage,
                               BoxId::EventKinds, BoxId::ChartBands, BoxId::ColumnChooser};

// Object names of the controls the report logic reads or changes.
namespace control {
inline const QString kWindow = QStringLiteral("Form2");           // its caption
inline const QString kConfiguration = QStringLiteral("Memo1");    // the meter's configuration text
inline const QString kMeterType = QStringLiteral("Edit14");
inline const QString kModel = QStringLiteral("Edit15");
inline const QString kModelLabel = QStringLiteral("Label7");
inline const QString kSoftwareVersion = QStringLiteral("Edit16");
inline const QString kReadDate = QStringLiteral("Edit17");
inline const QString kServiceCode = QStringLiteral("MaskEdit1");
inline const QString kToolBar = QStringLiteral("ToolBar2");
inline const QString kSettingsButton = QStringLiteral("ToolButton1");
inline const QString kStandardStatementButton = QStringLiteral("ToolButton2");
inline const QString kChartButton = QStringLiteral("ToolButton3");
inline const QString kLoadDumpButton = QStringLiteral("ToolButton5");
inline const QString kReferenceButton = QStringLiteral("ToolButton6");
inline const QString kSupplierStatementButton = QStringLiteral("tbtLoren");
inline const QString kFullTableButton = QStringLiteral("btFullTable");
inline const QString kHeaderOnlyButton = QStringLiteral("Button2");
inline const QString kKindGroup = QStringLiteral("GroupBox1");
inline const QString kHeatSystemGroup = QStringLiteral("GroupBox2");
inline const QString kPeriodGroup = QStringLiteral("GroupBox3");
inline const QString kReportGridGroup = QStringLiteral("GroupBox4");
inline const QString kHeaderGridGroup = QStringLiteral("GroupBox5");
inline const QString kEventKindGroup = QStringLiteral("GroupBox8");

// The radio button of a report kind.
QString kindRadio(ReportKind kind);
// Heat-system row 0..7: its panel, its scheme edit and its radio button.
QString heatSystemPanel(int row);
QString heatSystemScheme(int row);
QString heatSystemRadio(int row);
QString gridName(GridId grid);
QString boxName(BoxId box);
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
    const ControlState &get(const QString &name) const;
    ControlState &edit(const QString &name) { return controls_[name]; }
    QStringList names() const { return controls_.keys(); }

private:
    QHash<QString, ControlState> controls_;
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
