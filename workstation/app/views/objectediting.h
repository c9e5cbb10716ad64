#pragma once
// The object editor as the main window runs it: RdctDBExecute (also the map's move
// command), the OK button's writes and what follows them (state records, masks,
// list rebuild, the after-post status), and the valve-list request with its reply.
#include "workstation/views/objecteditorstore.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <memory>

class CityMap;
class QWidget;
class ObjectEditorWindow;

namespace ws {
struct WorkstationState;
class ViewsSeam;
class MonitoringSeam;
class ExchangeSeam;
}

class ObjectEditing {
public:
    struct Window {
        QWidget *form = nullptr;
        CityMap *map = nullptr;
        std::function<void(int, const QString &)> setStatus;
        std::function<QString(int)> statusText;
    };
    ObjectEditing(ws::WorkstationState &state, ws::ViewsSeam &views, ws::MonitoringSeam &monitoring,
                  ws::ExchangeSeam &exchange, Window window);
    ~ObjectEditing();

    void RdctDBExecute();
    // AddSch's editor: a new object whose heat systems stand at `mapPoint`.
    void openForNewObject(const QPoint &mapPoint);
    // AddTs's editor: the selected meter's heat systems as RdctDB shows them, so that
    // the operator takes a free slot into use; its save writes the new rows.
    void openForNewHeatSystem();
    // The OK button's writes for the open editor.
    void saveEditor(ObjectEditorWindow &editor);
    // After a post of Список_счетчиков (unless a bulk update runs): the status bar
    // says the database is being updated.
    void noteObjectListPosted();
    // Around a write that may post: when it ends, the status bar's update line gives
    // way to what the bar said before (a text put there meanwhile by others stays).
    void beginDatabaseUpdate();
    void endDatabaseUpdate();
    void RequestRvlList();
    void OnRvlListMessage(qint64 wParam, qint64 lParam);

    ObjectEditorWindow *editor() const { return editor_; }
    // Run once when the editor's session has ended (the monitoring resumed, the
    // database work done), then forgotten: a close that waited for the editor.
    std::function<void()> afterSession;
    // Set once the program's close is confirmed while the editor's session is still
    // under way: the session then ends without resuming the monitoring.
    bool programClosing = false;
    // How the editor runs modally; tests replace it to work the open editor.
    std::function<void(ObjectEditorWindow &)> runEditor;

private:
    enum class Opening { Edit, NewObject, NewHeatSystem };
    void runEditorSession(Opening opening, const QPoint &mapPoint);
    // Fills the editor for `opening`; false when the selected meter has no row.
    bool fillEditor(Opening opening, const QPoint &mapPoint, ObjectEditorWindow &editor);
    ws::EditorSql sql() const;
    QString listCell(int column) const;
    void afterCommit(const ws::SaveOutcome &outcome);

    ws::WorkstationState &state_;
    ws::ViewsSeam &views_;
    ws::MonitoringSeam &monitoring_;
    ws::ExchangeSeam &exchange_;
    Window w_;
    ObjectEditorWindow *editor_ = nullptr;
    ws::SelectedMeter selected_;
    QString statusBeforeUpdate_;
};
