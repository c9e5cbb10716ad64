/*
 * Runs one session of the object editor and does the database work around it. A session pauses the
 * monitoring, fills the editor with a new object or the selected meter, runs it modally and then
 * resumes the monitoring. Saving happens inside the modal run through the editor's onSave, and
 * state_.DialogAccepted carries its result back to the session. Valve lists arrive later than they
 * are asked for: a request is posted to the exchange program, and its reply fills the editor if
 * that is still open.
 */
#include "workstation/app/views/objectediting.h"

#include "platform/prompter.h"
#include "protocol/messages.h"
#include "workstation/app/views/citymap.h"
#include "workstation/app/views/objecteditorwindow.h"
#include "workstation/core/meterstatereader.h"
#include "workstation/core/seams/exchange.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"
#include "workstation/views/objectactions.h"

#include <QMutexLocker>
#include <QPoint>
#include <QTableWidget>
#include <utility>

using namespace ws;

namespace {
const QString kNotSelected = QStringLiteral("Объект не выбран.");
const QString kUnavailable = QStringLiteral("Операция недоступна");
// Also the mark by which endDatabaseUpdate knows its own line, so it has to reach the status bar
// unaltered.
const QString kUpdatingText = QStringLiteral(" ИДЕТ ОБНОВЛЕНИЕ БАЗЫ ДАННЫХ");
}

ObjectEditing::ObjectEditing(WorkstationState &state, ViewsSeam &views, MonitoringSeam &monitoring,
                             ExchangeSeam &exchange, Window window)
    : runEditor([](ObjectEditorWindow &editor) { editor.exec(); }), state_(state), views_(views),
      monitoring_(monitoring), exchange_(exchange), w_(std::move(window))
{
}

ObjectEditing::~ObjectEditing() = default;

EditorSql ObjectEditing::sql() const
{
    return EditorSql(QSqlDatabase::database(state_.connectionName, false));
}

QString ObjectEditing::listCell(int column) const
{
    return views_.objectListCell(Cell{state_.settings.table.SlctRow, column});
}

void ObjectEditing::RdctDBExecute()
{
    if (listCell(1).isEmpty()) {
        prompter().message(kMainCaption, kNotSelected, Prompter::Information);
        return;
    }
    if (state_.DbOperationPending)
        return;
    runEditorSession(Opening::Edit, {});
}

void ObjectEditing::openForNewObject(const QPoint &mapPoint)
{
    if (!state_.DbOperationPending)
        runEditorSession(Opening::NewObject, mapPoint);
}

void ObjectEditing::openForNewHeatSystem()
{
    if (!state_.DbOperationPending)
        runEditorSession(Opening::NewHeatSystem, {});
}

bool ObjectEditing::fillEditor(Opening opening, const QPoint &mapPoint, ObjectEditorWindow &editor)
{
    const EditorSql db = sql();
    // The same list fills the combo box and goes to the code that fills the data, so that a type's
    // index in the data fits the box.
    const QList<ListChoice> devices = deviceTypeChoices(db);
    editor.setDeviceTypes(devices);
    editor.setSystemTypes(systemTypeChoices(db));
    if (opening == Opening::NewObject) {
        // Keeps the meter of an earlier session out of the new object's save.
        selected_ = {};
        prepareNewObject(editor.data(), state_.ComPortList, devices, mapPoint);
        return true;
    }
    selected_ = {listCell(3), listCell(4), listCell(6), listCell(7)};
    ControlMaskArray masks;
    {
        // Copied under the lock, so that the database reads below run without holding it.
        QMutexLocker locker(&state_.meters.lock);
        masks = state_.meters.masks;
    }
    std::optional<QPoint> movedTo;
    // Only an edit made during a map move takes over the picked point; adding a heat system does
    // not.
    if (opening == Opening::Edit && w_.map && w_.map->MovingObject)
        movedTo = QPoint(w_.map->MapPickX, w_.map->MapPickY);
    return openObjectForEditing(db, selected_, state_.ComPortList, devices, masks, movedTo, editor.data());
}

void ObjectEditing::runEditorSession(Opening opening, const QPoint &mapPoint)
{
    // Its destructor runs on every way out, after the editor is gone and the monitoring has been
    // dealt with.
    struct SessionEnd {
        std::function<void()> &then;
        ~SessionEnd()
        {
            // Taken out of afterSession before the call, so it cannot run twice and a handler set
            // during the call is kept.
            if (const std::function<void()> next = std::exchange(then, {}))
                next();
        }
    } end{afterSession};
    // Declared outside the try, and set before passRunning is checked, so that the catch knows
    // whether timers have to be restarted.
    bool paused = false;
    try {
        auto editor = std::make_unique<ObjectEditorWindow>(state_, w_.map, w_.form);
        if (monitoring_.isRunning()) {
            monitoring_.PauseMonitoring();
            paused = true;
            if (monitoring_.passRunning())
                throw EditorDbError{QStringLiteral("the monitoring pass did not end")};
        }
        if (!fillEditor(opening, mapPoint, *editor)) {
            // Destroyed first, so that no unfilled editor exists while the message is up.
            editor.reset();
            prompter().message(kMainCaption, QStringLiteral("Запись не найдена"), Prompter::Information);
            if (paused)
                monitoring_.resumeTimers();
            return;
        }
        // Needs the filled data: showData also takes the snapshot by which the editor later tells
        // whether anything changed.
        editor->showData();
        // The hook lives inside the editor it points to, so the pointer cannot outlast it.
        editor->onSave = [this, e = editor.get()] { saveEditor(*e); };
        editor->requestValveList = [this] { RequestRvlList(); };
        state_.DbPostDone = false;
        // Reset before the run, so that closing without a save does not show the acceptance of the
        // last session.
        state_.DialogAccepted = false;
        // OnRvlListMessage reaches the open editor through this pointer. It goes back to null
        // before the editor is destroyed, in the catch as well.
        editor_ = editor.get();
        runEditor(*editor);
        editor_ = nullptr;
        // After a saved session the flag stands until the monitoring has been resumed.
        if (state_.DialogAccepted)
            state_.DbOperationPending = true;
        // Destroying the editor lowers ObjectEditorOpen, and this is done before the monitoring
        // resumes.
        editor.reset();
        if (paused && !programClosing)
            monitoring_.resumeMonitoring(true);
        state_.DbOperationPending = false;
    } catch (const EditorDbError &e) {
        editor_ = nullptr;
        qWarning("object editor: %s", qPrintable(e.text));
        prompter().message(kMainCaption, kUnavailable, Prompter::Critical);
        state_.DbOperationPending = false;
        if (paused)
            monitoring_.resumeTimers();
    }
}

void ObjectEditing::saveEditor(ObjectEditorWindow &editor)
{
    beginDatabaseUpdate();
    const struct UpdateEnd {
        ObjectEditing &editing;
        ~UpdateEnd() { editing.endDatabaseUpdate(); }
    } updateEnd{*this};
    // selected_ still names the row the editor was opened on, while the number and other fields in
    // the data may have been edited.
    const SaveOutcome outcome = saveEditedObject(sql(), editor.data(), selected_);
    if (outcome.result != SaveOutcome::Saved) {
        qWarning("object editor save: %s", qPrintable(outcome.error));
        // The editor reads this flag as soon as onSave returns, to tell a failed save from a good
        // one.
        state_.DialogAccepted = false;
        prompter().message(QStringLiteral("Редактор базы данных"), QStringLiteral("Ошибка обновления базы данных"),
                           Prompter::Critical);
        return;
    }
    afterCommit(outcome);
}

void ObjectEditing::afterCommit(const SaveOutcome &outcome)
{
    // These texts come with a successful save and do not stop the steps below.
    for (const QString &text : outcome.notFound)
        prompter().message(kMainCaption, text, Prompter::Information);
    if (outcome.rowsChanged) {
        std::vector<int> keys;
        if (MeterStateReader(QSqlDatabase::database(state_.connectionName, false)).readObjectKeys(keys))
            RebuildMeterStates(state_.meters, keys);
        state_.RebuildListRequest = true;
    }
    {
        // Comes after the rebuild, so that nothing the rebuild does to the masks can undo the
        // saved wControl.
        QMutexLocker locker(&state_.meters.lock);
        applyWControl(state_.meters.masks, outcome.wControl);
    }
    for (int i = 0; i < outcome.postedRows; ++i)
        noteObjectListPosted();
    // When nothing was saved the flag stays down, and the session ends without raising
    // DbOperationPending.
    state_.DialogAccepted = outcome.anySaved;
    state_.ObjectsChanged = true;
}

void ObjectEditing::noteObjectListPosted()
{
    if (state_.BulkUpdate)
        return;
    if (w_.setStatus)
        w_.setStatus(LinkStatusPanel, kUpdatingText);
    state_.DbPostDone = true;
}

void ObjectEditing::beginDatabaseUpdate()
{
    // Without a reader an empty text is kept, but endDatabaseUpdate then changes nothing.
    statusBeforeUpdate_ = w_.statusText ? w_.statusText(LinkStatusPanel) : QString();
}

void ObjectEditing::endDatabaseUpdate()
{
    if (w_.setStatus && w_.statusText && w_.statusText(LinkStatusPanel) == kUpdatingText)
        w_.setStatus(LinkStatusPanel, statusBeforeUpdate_);
}

void ObjectEditing::RequestRvlList()
{
    if (state_.meters.meterCount() == 0)
        return;
    if (listCell(6).isEmpty()) {
        prompter().message(kMainCaption, kNotSelected, Prompter::Information);
        return;
    }
    const QString missing = QStringLiteral("Программа обмена с ТС не найдена!");
    if (exchange_.FindExchangeWindow()) {
        prompter().message(kMainCaption, missing, Prompter::Warning);
        return;
    }
    // Set before the post, so that a quick reply finds it set and can clear it. A failed post
    // takes it back.
    state_.RvlListPending = true;
    if (!exchange_.postToExchange(protocol::WM_RVL_LIST, 0, 0)) {
        state_.RvlListPending = false;
        prompter().message(kMainCaption, missing, Prompter::Warning);
    }
}

void ObjectEditing::OnRvlListMessage(qint64 wParam, qint64 lParam)
{
    // A message with another wParam is dropped before the pending flag is touched.
    if (state_.meters.meterCount() == 0 || listCell(6).isEmpty() || wParam != 0)
        return;
    state_.RvlListPending = false;
    // A reply that comes after the editor has closed still ends the pending state but fills
    // nothing.
    if (!state_.ObjectEditorOpen || !editor_)
        return;
    if (lParam == 0) {
        // The controllers the exchange program has just stored for the edited meter.
        const EditorSql db = sql();
        try {
            for (int key : editor_->data().HeatSystemKeys)
                if (key > 0)
                    loadValveControllers(db, key, selected_.number.toInt(), editor_->data());
        } catch (const EditorDbError &e) {
            qWarning("valve list: %s", qPrintable(e.text));
        }
        // Loaded controllers are no edit of the operator's, so they join the snapshot and do not
        // cause a question on quitting.
        editor_->takeValvesAsOpened();
    }
    // Done for any lParam: the redraw also takes the refresh picture out of its grey state.
    editor_->showGrids();
}
