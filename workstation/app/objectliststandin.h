#pragma once
// Until the views subsystem is built, the main window shows the shown state records
// in its object list (StringGrid1) in the simplest form: one row per heat system,
// identity columns, state word in its colour, values. The map command is taken only
// as far as monitoring and the exchange program need it: the map file is checked
// and nothing is drawn, monitoring is switched on, " /d" starts the exchange program.
// The views subsystem replaces this class as a whole.
#include "workstation/core/seams/views.h"

#include <functional>

class QAction;
class QTableWidget;
class AlarmLists;

namespace ws {
struct WorkstationState;
}

class ObjectListStandIn : public ws::ViewsSeam {
public:
    ObjectListStandIn(ws::WorkstationState &state, QTableWidget *objectList, AlarmLists &alarmLists,
                      QAction *goMntr, std::function<void()> startExchange);

    void LoadMap(const QString &mapCommand) override;
    int mapKind() const override { return mapKind_; }
    void BuildObjectList(int row, bool keepFilters) override;
    void RefreshObjectListTexts() override;
    void RefreshObjectListValues() override;
    void RefreshGroupsAndErrors() override;
    QString objectListCell(int row, int column) const override;
    // The table view gives the object list the whole width; the map and scheme views
    // show their (empty) pages beside it.
    void TblShowExecute() override { showPage(-1); }
    void MapShowExecute() override { showPage(0); }
    void ShmShowExecute() override { showPage(1); }

private:
    void writeIdentity(int row, int index);
    void writeValues(int row, int index);
    void fitValueColumns();
    void selectRow(int row);
    void showPage(int page);

    ws::WorkstationState &state_;
    QTableWidget *list_;
    AlarmLists &alarmLists_;
    QAction *goMntr_;
    std::function<void()> startExchange_;
    int mapKind_ = 0;
};
