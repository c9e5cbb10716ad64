#pragma once
// ObjectEditorWindow, the object editor ("Редактор объектов"): a meter's address and link
// settings, one row per heat system, its impulse-input heads and valve controllers.
// The contents and their rules are ws::ObjectEditorData; this window shows them and
// forwards the operator's actions. The grids show their heading row as row 0, as the
// rules address it.
#include "workstation/views/objecteditor.h"

#include <QDialog>
#include <functional>

class CityMap;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace ws {
struct WorkstationState;
}

class ObjectEditorWindow : public QDialog {
    Q_OBJECT
public:
    ObjectEditorWindow(ws::WorkstationState &state, CityMap *map, QWidget *parent = nullptr);
    ~ObjectEditorWindow() override;

    ws::ObjectEditorData &data() { return data_; }
    // The entries and lists as the data holds them (after the opener filled it); what
    // they show then counts as unchanged.
    void showData();
    // The workstation is closing. An unchanged editor closes; a changed one asks its
    // own save question first and saves or drops the change as answered. False while
    // the editor stays open: a check failed, the save failed, or a window of its own
    // still waits for the operator.
    bool closeForQuit();
    // The valve grid as the exchange program's reply has just filled it counts as
    // unchanged.
    void takeValvesAsOpened();
    // The entries into the data (before the save).
    void collectEntries();
    // The grids redrawn from the data.
    void showGrids();

    // Lists filled by the caller: device types, system types. The link kinds come
    // with the data (showData).
    void setDeviceTypes(const QList<ws::ListChoice> &types);
    void setSystemTypes(const QList<ws::ListChoice> &types);

    // The OK button's database work after its checks and question; it sets
    // DialogAccepted when it saved. Set by the caller.
    std::function<void()> onSave;
    // The valve grid's heading click (RequestRvlList).
    std::function<void()> requestValveList;

    // The controls a test works as the operator does.
    QTableWidget *heatGrid() const { return grids_[0]; }
    QTableWidget *pulseGrid() const { return grids_[1]; }
    QTableWidget *valveGrid() const { return grids_[2]; }
    QComboBox *systemTypeList() const { return systemTypeList_; }
    QPushButton *okButton() const { return okButton_; }
    QPushButton *cancelButton() const { return cancelButton_; }
    QLineEdit *groupEdit() const { return groupEdit_; }
    QLineEdit *streetEdit() const { return streetEdit_; }
    QLineEdit *houseEdit() const { return houseEdit_; }
    QLineEdit *meterNumberEdit() const { return meterNumberEdit_; }
    QLineEdit *telephoneEdit() const { return telephoneEdit_; }
    QLineEdit *tcpPortEdit() const { return tcpPortEdit_; }
    QLineEdit *ipAddressEdit() const { return ipAddressEdit_; }
    QComboBox *linkBox() const { return linkBox_; }
    QComboBox *deviceTypeBox() const { return deviceTypeBox_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The link kind's panels shown, the others hidden.
    void showLinkPanels();
    // The heat-system grid cut to the rows the device type has.
    void fitHeatSystemRows();
    // OK: the checks, the question, then the caller's save.
    void saveChanges();
    enum class SaveAnswer { CheckFailed, Saved, SaveFailed, Dropped };
    // The checks and the save question; Yes runs the caller's save. The window stays
    // open: the caller closes it as the answer asks.
    SaveAnswer askAndSave();
    void cancelChanges();
    // A left click on a cell of the heat-system, pulse-input and valve grid.
    void clickHeatCell(Cell at);
    void clickPulseCell(Cell at);
    void clickValveCell(Cell at);
    // The system-type list's choice into the heat-system row it was opened on.
    void chooseSystemType(int index);
    void pickPositionOnMap(int row);

    void buildEntries();
    void setLinkKinds(const QStringList &links);
    void buildGrids();
    QTableWidget *makeGrid(const char *name, int columns, const std::vector<int> &widths);
    void showGrid(QTableWidget *grid, const ws::TextGrid &text, int rows);

    ws::WorkstationState &state_;
    CityMap *map_;
    ws::ObjectEditorData data_;
    ws::ObjectEditorData opened_;   // data_ as showData showed it
    QLineEdit *groupEdit_ = nullptr, *streetEdit_ = nullptr, *houseEdit_ = nullptr, *meterNumberEdit_ = nullptr,
              *subscriberEdit_ = nullptr, *tcpPortEdit_ = nullptr, *ipAddressEdit_ = nullptr, *zunetEdit_ = nullptr,
              *telephoneEdit_ = nullptr;
    QComboBox *systemTypeList_ = nullptr, *linkBox_ = nullptr, *deviceTypeBox_ = nullptr, *protocolBox_ = nullptr,
              *archiveRateBox_ = nullptr, *modemBox_ = nullptr, *ipProtocolBox_ = nullptr;
    QPushButton *okButton_ = nullptr, *cancelButton_ = nullptr;
    QWidget *serialPanel_ = nullptr, *networkPanel_ = nullptr, *archivePanel_ = nullptr;
    QLabel *zunetLabel_ = nullptr;
    QTableWidget *grids_[3] = {};
    int systemTypeRow_ = 0;   // the heat-system row the system-type list was opened on
    QList<ws::ListChoice> deviceTypes_;
};
