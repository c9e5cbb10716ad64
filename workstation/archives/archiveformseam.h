#pragma once
// The archive processing window ArchiveProcessingWindow as the archive side fills it: its named
// components (edits, radio buttons, static texts, panels, Memo1), the report grid
// StringGrid1 with the period boxes, the event-code box and the progress gauge, and
// the window's own methods that opening an archive calls in order. The processing
// window implements it; the logic here never touches a widget.
#include "workstation/core/globaltables.h"

#include "platform/cell.h"

#include <QString>
#include <QStringList>
#include <array>

namespace ws {

class ArchiveFormSeam {
public:
    virtual ~ArchiveFormSeam() = default;

    // Components by their names ("Edit14", "RadioButton1", "StaticText1", "Panel8" ...).
    virtual void setCaption(const QString &caption) = 0;
    virtual void setText(const QString &component, const QString &text) = 0;
    virtual QString text(const QString &component) const = 0;
    virtual void setVisible(const QString &component, bool visible) = 0;
    virtual void setChecked(const QString &component, bool checked) = 0;
    // A static text placed at its row panel's width minus its own width minus 10.
    virtual void placeAtPanelEnd(const QString &component, const QString &panel) = 0;
    virtual void setMemoLines(const QStringList &lines) = 0;   // Memo1

    // Fields: the report configuration file name, model text and meter number; the
    // two change flags; the flag of the scheme "М[2oк]"; the preview's ToolButton16.
    virtual void setReportIdentity(const QString &configFile, const QString &modelText, const QString &number) = 0;
    virtual void clearChangeFlags() = 0;
    virtual void setOpenScheme2okFlag(bool on) = 0;
    virtual void showPreviewHotWaterButton(const QString &hint) = 0;

    // The tables the decoding that fills the window wrote: the window reads these (and
    // the facts of that decoding) for as long as it shows that dump.
    virtual void keepDecodedDump(const std::array<QString, kArchiveTableCount> &tablePaths) { (void)tablePaths; }
    // Another dump is about to be loaded into the open window: its pending settings are
    // stored as a reload stores them, its companion windows closed, its controls
    // disabled. `anotherDumpDone` follows; false leaves the window on the dump it had.
    virtual void prepareForAnotherDump() {}
    virtual void anotherDumpDone(bool loaded) { (void)loaded; }

    // The window's own methods.
    virtual void ShowHeatSystems(bool keepSelection) = 0;
    virtual void LoadConfig() = 0;
    virtual void SelectReportDataSet() = 0;
    virtual int selectedHeatSystem() const = 0;   // set by SelectReportDataSet
    virtual int tableIndex() const = 0;           // ArchiveTableIndex of the chosen report
    virtual void ReadConfig() = 0;
    virtual void ReadConfigSpr() = 0;
    virtual void GetBegEndInd() = 0;
    // The report of the kind the radio buttons choose: heading, table, dates, chart.
    virtual void loadReportKind() = 0;
    virtual int RunBatchReports() = 0;            // 4: cancelled
    virtual void showModal() = 0;

    // The report grid and what loads with it (StringGrid1, ComboBox1/2/4, CGauge1).
    virtual int gridColumnCount() const { return 37; }
    virtual void setGridRowCount(int rows) = 0;
    virtual void setGridCell(Cell at, const QString &text) = 0;
    virtual int comboCount(int box) const = 0;
    virtual QString comboText(int box) const = 0;
    virtual void clearCombo(int box) = 0;
    virtual void addComboItem(int box, const QString &item) = 0;
    virtual void insertComboItem(int box, int index, const QString &item) = 0;
    virtual QString comboItem(int box, int index) const = 0;
    virtual void setComboIndex(int box, int index) = 0;
    virtual void setGauge(int minimum, int maximum, int position) = 0;
    virtual void setGaugePosition(int position) = 0;
    // The grid's cells are all written: the grid may show them.
    virtual void gridLoaded() {}
    // Pending window messages run while a long table loads.
    virtual void processPendingEvents() {}
};

} // namespace ws
