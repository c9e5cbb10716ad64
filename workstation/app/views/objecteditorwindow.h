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
    // The entries and lists as the data holds them (after the opener filled it).
    void showData();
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

    // Handlers.
    void ComboBox2Change();
    void ComboBox3Change();
    void BitBtn1Click();
    void BitBtn2Click();
    void StringGrid1MouseDown(Cell at);
    void StringGrid2MouseDown(Cell at);
    void StringGrid3MouseDown(Cell at);
    void ComboBox1Change(int index);
    void PickMapPosition(int row);

    QTableWidget *grid(int n) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildEntries();
    void setLinkKinds(const QStringList &links);
    void buildGrids();
    QTableWidget *makeGrid(const char *name, int columns, const std::vector<int> &widths);
    void showGrid(QTableWidget *grid, const ws::TextGrid &text, int rows);

    ws::WorkstationState &state_;
    CityMap *map_;
    ws::ObjectEditorData data_;
    QLineEdit *edGroup_ = nullptr, *edit1_ = nullptr, *edit2_ = nullptr, *edit3_ = nullptr, *edit4_ = nullptr,
              *edit5_ = nullptr, *edit6_ = nullptr, *edit7_ = nullptr, *edit9_ = nullptr;
    QComboBox *comboBox1_ = nullptr, *comboBox2_ = nullptr, *comboBox3_ = nullptr, *comboBox4_ = nullptr,
              *comboBox5_ = nullptr, *comboBox6_ = nullptr, *comboBox7_ = nullptr;
    QWidget *panel6_ = nullptr, *panel7_ = nullptr, *panel8_ = nullptr;
    QLabel *label9_ = nullptr;
    QTableWidget *grids_[3] = {};
    QList<ws::ListChoice> deviceTypes_;
};
