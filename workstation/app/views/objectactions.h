#pragma once
// The main window's object actions: adding objects and heat systems (through the
// object editor), deleting an object, switching heat systems, meters or the whole
// table off and on, one telephone number for all objects. Each pauses the monitoring
// while it writes and resumes it as its plan says; the rules and writes are ws's
// object actions.
#include "workstation/views/objectactions.h"

#include <QObject>
#include <functional>

class CityMap;
class MainViews;
class ObjectEditing;
class ValveTab;

namespace ws {
struct WorkstationState;
class MonitoringSeam;
}

class ObjectActions : public QObject {
public:
    struct Window {
        MainViews *views = nullptr;
        CityMap *map = nullptr;
        ObjectEditing *editing = nullptr;
        ValveTab *valves = nullptr;
        // Whether the list shows one row per heat system (the "TSist" action checked).
        std::function<bool()> heatSystemsShown;
        // Whether switched-off meters are listed (the "OTKL" action checked).
        std::function<bool()> switchedOffShown;
    };
    ObjectActions(ws::WorkstationState &state, ws::MonitoringSeam &monitoring, Window window,
                  QObject *parent = nullptr);

    void AddSchExecute();
    void AddTsExecute();
    void DelTsExecute();
    void OffSchExecute();
    void OffOnSchExecute();
    void OffOnAllExecute();
    void AddTelAllExecute();

private:
    ws::ActionRow selectedRow() const;
    ws::EditorSql sql() const;
    // Pauses when the monitoring runs; true when it paused. Throws when a pass is
    // still running after the pause.
    bool pause();
    void resumeAfterSuccess(ws::ObjectAction action);
    // Pauses, runs `write` and resumes as `action` plans; `write` false: the selected
    // row was not found. A failing write is "Операция недоступна".
    void runWrite(ws::ObjectAction action, const std::function<bool()> &write);
    // "Объект не выбран." for a row without a state record.
    bool objectSelected(const ws::ActionRow &row) const;
    void resumeAfterMiss();
    void notFound();
    void unavailable(const ws::EditorDbError &e);
    // The single-row posts' after-post handler (status text, DbPostDone).
    void afterPost();

    ws::WorkstationState &state_;
    ws::MonitoringSeam &monitoring_;
    Window w_;
    bool paused_ = false;
};
