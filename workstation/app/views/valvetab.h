#pragma once
// The main window's valve tab ("РВ-Л", TabSheet4): StringGrid5 with the controlled
// valve controllers, refilled at every refresh, and the four command buttons of
// ToolBar3. The rules are ws's valve-controller functions over a text grid.
#include "workstation/views/textgrid.h"

#include <QObject>

class QTableWidget;
class QTabWidget;
class QToolBar;

namespace ws {
struct WorkstationState;
class ViewsSeam;
}

class ValveTab : public QObject {
public:
    ValveTab(ws::WorkstationState &state, ws::ViewsSeam &views, QTabWidget *pages, QTableWidget *grid,
             QToolBar *toolBar);

    void FillRvlTable();
    // sender: the button whose hint words the question (nullptr: none).
    void SendRvlCommand(QObject *sender, int command);
    void ClearRvlCommands(int meterNumber);
    void selectValveRow(int row);
    const ws::TextGrid &cells() const { return tab_; }
    int selectedRow() const { return selected_; }

private:
    void show();

    ws::WorkstationState &state_;
    ws::ViewsSeam &views_;
    QTabWidget *pages_;
    QTableWidget *grid_;
    ws::TextGrid tab_;
    int selected_ = 1;
};
