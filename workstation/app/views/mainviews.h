#pragma once
// The main window's views as the core sees them (ViewsSeam): the object list, the
// parameter table of the current object, the scheme page and the switching between
// the table, map and scheme views. The rules live in workstation/views; this class
// carries them out on the main window's widgets and forwards the operator's actions.
// The map view's own drawing comes with the map; until then its page stays empty.
#include "workstation/core/seams/views.h"
#include "workstation/views/objectlist.h"
#include "workstation/views/parametertable.h"
#include "workstation/views/schemecatalogue.h"
#include "workstation/views/schemepage.h"

#include <QObject>
#include <QString>
#include <array>
#include <memory>

class AlarmLists;
class GridColumnFit;
class ObjectListGrid;
class ObjectListModel;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QWidget;
class SchemePanel;
class MainWindow;

namespace ws {
struct WorkstationState;
class MonitoringSeam;
}

class MainViews : public QObject, public ws::ViewsSeam, private ws::ObjectListHost {
    Q_OBJECT
public:
    MainViews(MainWindow &window, ws::WorkstationState &state, AlarmLists &alarmLists);
    ~MainViews() override;

    // Monitoring is made after the views; its Timer2 is what "refresh at once" sets.
    void setMonitoring(ws::MonitoringSeam *monitoring) { monitoring_ = monitoring; }
    ws::ObjectList &objectList() { return *list_; }
    ws::ParameterTable &parameterTable() { return parameters_; }
    ws::SchemePage &schemePage() { return schemes_; }
    ws::SchemeCatalogue &schemeCatalogue() { return *catalogue_; }

    // ---- ViewsSeam ----
    void BuildObjectList(int row, bool showAll) override;
    void FillFilterCombos(bool keepSelection) override;
    void rememberListPlace() override { keptPlace_ = list_->currentPlace(); }
    void restoreListPlaceAtNextRefill() override { list_->restorePlaceAtNextRefill(keptPlace_); }
    void RestoreTabCaptions() override;
    void showTableView() override;
    void showMapView() override;
    void showSchemesView() override;
    void RefreshObjectListTexts() override;
    void RefreshObjectListValues() override;
    void RefreshGroupsAndErrors() override;
    void UpdateSchemeCaptions() override;
    void ShowCurrentObject(int mode, int row, int kind) override;
    QString objectListCell(int row, int column) const override;
    void storeSettings(ws::WorkstationSettings &s) const override;
    void SetFlowColumnCaptions() override;
    void SetIntegratorColumnCaptions() override;

    // ---- object list (mainviews_list.cpp) ----
    void setUpObjectList();
    void StringGrid1SelectCell(int column, int row);
    void StringGrid1MouseDown(int column, int row, Qt::MouseButton button, int x);
    void StringGrid1ContextPopup(int column, int row, const QPoint &globalPos);
    void PopupMenu1Popup();
    // The map's menu (PopupMenu2) is about to show: the add-object item with it.
    void PopupMenu2Popup();
    void ComboBox1Change(int box);
    void ComboBox1Exit();
    void OTKLExecute();
    void TSistExecute();
    void GrpShowExecute();
    void SelectObjectByNumber(int recordIndex) { list_->SelectObjectByNumber(recordIndex); }
    // After a database switch: the caption row and one empty row, selected, until the
    // list is rebuilt on the new records.
    void CutObjectList();
    void AutoFitColumns();
    QComboBox *filterCombo(int box) const { return combos_[size_t(box)]; }
    QMenu *objectMenu() const { return popupMenu1_; }
    // PopupFromMap and ContextMenuSource (the map's context handler sets the first).
    bool PopupFromMap = false;
    int ContextMenuSource = 0;
    bool TableViewForcedSystems = false;
    // The map centres the selection on its next placement of the picture.
    bool CentreOnSelection = false;

    // ---- parameter table (mainviews_parameters.cpp) ----
    void setUpParameterTable();
    void ClearParameterTable();
    void DetalsExecute();
    void ComboBox2Change(int index);
    void placeComboBox2(bool wide = false);
    void StringGrid2MouseDown(int column, int row, Qt::MouseButton button);
    void N34Click();
    void N35Click();
    void VidRashodClick();
    void VidIntegrClick();
    void PopupMenu3Popup();

    // ---- scheme page (mainviews_schemes.cpp) ----
    void setUpSchemePage();
    void LayoutSchemes(int layout);
    void SchemeDoubleClick(int panel);
    void AllTSClick();
    void TSClick(int heatSystem);
    // The shapes of panel 0..3 for its current size (empty without a record).
    int schemeRecord(int panel) const { return schemes_.SchemeRecords[size_t(panel)]; }

    // ---- layout (mainviews.cpp) ----
    void Splitter1Moved();
    void FormResize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // ObjectListHost
    void selectCell(int column, int row) override;
    void objectListEmptied() override;

    enum class View { None, Table, Map, Scheme };
    QAction *action(const char *name) const;
    void refreshSoon();
    void syncListSwitches();
    void setListColumnCount(int count);
    void applyColumnWidths(int first, int last);
    void listChanged(bool rowsChanged);
    void showPage(int page);
    void leaveTableView();
    void hideFilterCombos();
    void rememberSelectedRecord();
    void placeFilterCombos();
    void writeParameterTable();
    void repaintSchemes();
    void setStatus(int panel, const QString &text);

    MainWindow &window_;
    ws::WorkstationState &state_;
    AlarmLists &alarmLists_;
    ws::MonitoringSeam *monitoring_ = nullptr;
    std::unique_ptr<ws::ObjectList> list_;
    ws::ObjectList::Place keptPlace_;   // rememberListPlace
    std::unique_ptr<ws::SchemeCatalogue> catalogue_;
    ws::ParameterTable parameters_;
    ws::SchemePage schemes_;
    View view_ = View::None;
    QString LastShownGroup;

    ObjectListGrid *grid_ = nullptr;
    ObjectListModel *model_ = nullptr;
    GridColumnFit *listFit_ = nullptr;
    QGroupBox *groupBox2_ = nullptr;
    std::array<QComboBox *, ws::kFilterBoxes> combos_{};
    QMenu *popupMenu1_ = nullptr;
    QSplitter *splitter1_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QTabWidget *pageControl1_ = nullptr;

    QTableWidget *grid2_ = nullptr;
    GridColumnFit *parameterFit_ = nullptr;
    QGroupBox *groupBox1_ = nullptr;
    QComboBox *comboBox2_ = nullptr;
    QMenu *popupMenu3_ = nullptr;

    QWidget *pageShm_ = nullptr;
    QLabel *panel4_ = nullptr;
    QWidget *panel2_ = nullptr;
    QWidget *panel3_ = nullptr;
    std::array<QGroupBox *, 4> schemeBoxes_{};
    std::array<QLabel *, 4> formulaLabels_{};
    std::array<QLabel *, 4> schemeLabels_{};
    std::array<SchemePanel *, 4> paintBoxes_{};
    QMenu *popupMenu6_ = nullptr;
};
