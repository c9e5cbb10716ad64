#pragma once
// Until the views subsystem is built, the main window shows the shown state records
// in its object list (StringGrid1) in the simplest form: one row per heat system,
// identity columns, state word in its colour, values. The views subsystem replaces
// this class as a whole.
#include "workstation/core/seams/views.h"

class QTableWidget;
class AlarmLists;

namespace ws {
struct WorkstationState;
}

class ObjectListStandIn : public ws::ViewsSeam {
public:
    ObjectListStandIn(ws::WorkstationState &state, QTableWidget *objectList, AlarmLists &alarmLists);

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
};
