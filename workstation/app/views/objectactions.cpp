/*
 * Carries out the operator's commands on the selected meter or on the whole table. The writing
 * commands leave at once while a database operation is pending, then pause the monitoring, write,
 * and resume by one of two ways out: one for success, one for a miss or an error. paused_ links
 * the pause to the resume, so that only a monitoring paused here is started again. Single-row
 * writes share runWrite; the two whole-table commands go through the same steps themselves, with a
 * question to the operator between the pause and the write.
 */
#include "workstation/app/views/objectactions.h"

#include "platform/prompter.h"
#include "workstation/app/views/citymap.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/app/views/objectediting.h"
#include "workstation/app/views/valvetab.h"
#include "workstation/core/meterstatereader.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/workstationstate.h"

#include <QMutexLocker>

using namespace ws;

namespace {
const QString kNotSelected = QStringLiteral("Объект не выбран.");
const QString kNotFound = QStringLiteral("Запись не найдена");

// Clears the flag on every way out of the scope.
struct FlagScope {
    bool &flag;
    explicit FlagScope(bool &f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
};
} // namespace

ObjectActions::ObjectActions(WorkstationState &state, MonitoringSeam &monitoring, Window window, QObject *parent)
    : QObject(parent), state_(state), monitoring_(monitoring), w_(std::move(window))
{
}

EditorSql ObjectActions::sql() const
{
    // The false keeps Qt from opening a closed connection here; the connection is used as it
    // stands.
    return EditorSql(QSqlDatabase::database(state_.connectionName, false));
}

ActionRow ObjectActions::selectedRow() const
{
    const int row = state_.settings.table.SlctRow;
    const auto cell = [&](int column) { return w_.views->objectListCell(Cell{row, column}); };
    // The values are matched to ActionRow's fields by position, so their order must follow that
    // type.
    return {cell(1), cell(3), cell(4), cell(6), cell(7), cell(9), cell(10)};
}

bool ObjectActions::pause()
{
    // Reset first: when the monitoring is not running, the later resume has to do nothing.
    paused_ = false;
    if (!monitoring_.isRunning())
        return false;
    monitoring_.PauseMonitoring();
    // Set before the check below, so that whoever catches its throw still restarts the timers.
    paused_ = true;
    if (monitoring_.passRunning())
        throw EditorDbError{QStringLiteral("the monitoring pass did not end")};
    return true;
}

void ObjectActions::resumeAfterSuccess(ObjectAction action)
{
    if (!paused_)
        return;
    paused_ = false;
    // The plan is reached only after a real pause. With the monitoring stopped, the early return
    // above also skips the list rebuild and the list build below.
    const ResumePlan plan = resumePlan(action);
    monitoring_.resumeMonitoring(true, plan.refilterBefore);
    // The refresh that resumeMonitoring asked for runs after this returns.
    if (plan.rebuildListAfter)
        state_.RebuildListRequest = true;
    if (plan.buildListWhenOffHidden && !w_.switchedOffShown())
        w_.views->BuildObjectList(state_.settings.table.SlctRow, false);
}

void ObjectActions::resumeAfterMiss()
{
    // The way out after a miss, a cancelled entry or an error: the timers start again and the
    // action's plan is not applied.
    if (paused_)
        monitoring_.resumeTimers();
    paused_ = false;
}

void ObjectActions::notFound()
{
    prompter().message(kMainCaption, kNotFound, Prompter::Information);
    resumeAfterMiss();
}

void ObjectActions::unavailable(const EditorDbError &e)
{
    qWarning("object action: %s", qPrintable(e.text));
    // A throw from a write skips the line in runWrite that clears this flag, and a flag left set
    // would block every later action.
    state_.DbOperationPending = false;
    prompter().message(kMainCaption, QStringLiteral("Операция недоступна"), Prompter::Critical);
    resumeAfterMiss();
}

void ObjectActions::afterPost()
{
    // noteObjectListPosted raises the flag again, except during a bulk update, when it stays down.
    state_.DbPostDone = false;
    w_.editing->noteObjectListPosted();
}

// ---- adding ----

void ObjectActions::AddSchExecute()
{
    QPoint point;
    // The map's mouse position counts only when the menu was opened on the map. From elsewhere the
    // editor gets the point (0, 0).
    if (w_.views->lastMenuSource() == MainViews::MenuSource::Map && w_.map) {
        point = newObjectMapPoint(w_.map->mapState().zoomValue(), w_.map->mapMouse());
        w_.map->MapPickX = point.x();
        w_.map->MapPickY = point.y();
    }
    w_.editing->openForNewObject(point);
}

void ObjectActions::AddTsExecute()
{
    if (state_.DbOperationPending)
        return;
    const ActionRow row = selectedRow();
    int slot = 0;
    {
        // The lock covers the search alone and is gone before the message box, so the operator's
        // wait does not hold up other users of the meter states.
        QMutexLocker locker(&state_.meters.lock);
        slot = FreeHeatSystemSlot(state_.meters.shown, row.number, row.deviceTypeName);
    }
    // The slot only answers whether one is free; its number is not passed on to the editor.
    if (slot < 0) {
        prompter().message(kMainCaption, QStringLiteral("Тепловая система не может быть добавлена."),
                           Prompter::Information);
        return;
    }
    w_.editing->openForNewHeatSystem();
}

// ---- deleting and switching off ----

void ObjectActions::runWrite(ObjectAction action, const std::function<bool()> &write)
{
    w_.editing->beginDatabaseUpdate();
    // Tied to the scope, so the status text is put back after a success, a miss and an error
    // alike. w_.editing must be set.
    const struct UpdateEnd {
        ObjectEditing *editing;
        ~UpdateEnd() { editing->endDatabaseUpdate(); }
    } updateEnd{w_.editing};
    try {
        // The result is not needed here: paused_ carries it to the resume.
        pause();
        state_.DbOperationPending = true;
        // A `write` may return false only when it has changed nothing, because this way out skips
        // the plan's list refresh.
        if (!write()) {
            state_.DbOperationPending = false;
            notFound();
            return;
        }
        resumeAfterSuccess(action);
        // Lowered after the resume, so the flag still stands while resumeMonitoring runs.
        state_.DbOperationPending = false;
    } catch (const EditorDbError &e) {
        unavailable(e);
    }
}

bool ObjectActions::objectSelected(const ActionRow &row) const
{
    if (row.record.isEmpty())
        prompter().message(kMainCaption, kNotSelected, Prompter::Information);
    return !row.record.isEmpty();
}

void ObjectActions::DelTsExecute()
{
    if (state_.DbOperationPending)
        return;
    const ActionRow row = selectedRow();
    // Asked before runWrite, so the monitoring goes on while the operator decides.
    if (!objectSelected(row)
        || prompter().message(kMainCaption, deleteQuestion(row), Prompter::Question, Prompter::YesNo) != Prompter::Yes)
        return;
    runWrite(ObjectAction::DelTs, [&] {
        if (deleteMeter(sql(), row) == 0)
            return false;
        std::vector<int> keys;
        // When the keys cannot be read, the meter states stay as they were and the deletion still
        // counts as done.
        if (MeterStateReader(sql().db()).readObjectKeys(keys))
            RebuildMeterStates(state_.meters, keys);
        state_.ObjectsChanged = true;
        return true;
    });
}

void ObjectActions::OffSchExecute()
{
    if (state_.DbOperationPending)
        return;
    const ActionRow row = selectedRow();
    runWrite(ObjectAction::OffSch, [&] {
        const std::optional<int> key = locateSelectedRow(sql(), row, w_.heatSystemsShown());
        if (!key)
            return false;
        const bool meterOff = toggleHeatSystem(sql(), *key, row);
        afterPost();
        if (meterOff && w_.valves)
            w_.valves->ClearRvlCommands(row.number.toInt());
        return true;
    });
}

void ObjectActions::OffOnSchExecute()
{
    if (state_.DbOperationPending)
        return;
    const ActionRow row = selectedRow();
    if (!objectSelected(row))
        return;
    runWrite(ObjectAction::OffOnSch, [&] {
        const MeterSwitch done = switchMeter(sql(), row);
        // Each written row gets its own after-post call, just as a single post would.
        for (int i = 0; i < done.written; ++i)
            afterPost();
        if (done.off && w_.valves)
            w_.valves->ClearRvlCommands(row.number.toInt());
        return true;
    });
}

void ObjectActions::OffOnAllExecute()
{
    if (state_.DbOperationPending)
        return;
    try {
        pause();
        // Without a target no question is asked, and the monitoring resumes as after a success.
        if (const std::optional<bool> off = switchAllTarget(sql())) {
            const QString question = *off ? QStringLiteral("Отключить все счетчики?")
                                          : QStringLiteral("Включить все счетчики?");
            if (prompter().message(kMainCaption, question, Prompter::Question, Prompter::YesNo) == Prompter::Yes) {
                {
                    // Keeps noteObjectListPosted quiet during the writes. The inner scope lowers
                    // the flag before the valve commands are cleared and the monitoring resumes.
                    const FlagScope bulk(state_.BulkUpdate);
                    switchAll(sql(), *off);
                }
                if (*off && w_.valves)
                    w_.valves->ClearRvlCommands(0);
            }
        }
        // A "No" comes through here too, so the resume is the same whether or not the table was
        // written.
        resumeAfterSuccess(ObjectAction::OffOnAll);
        state_.DbOperationPending = false;
    } catch (const EditorDbError &e) {
        // Nothing was written: the transaction went back as a whole.
        qWarning("OffOnAll: %s", qPrintable(e.text));
        state_.DbOperationPending = false;
        // Shows the error's own text, where unavailable() gives a fixed one.
        prompter().message(kApplicationTitle, e.text, Prompter::Critical);
        resumeAfterMiss();
    }
}

void ObjectActions::AddTelAllExecute()
{
    if (state_.DbOperationPending)
        return;
    QString telephone;
    try {
        // The monitoring stays paused from here until the operator has answered and the numbers
        // are written.
        pause();
        telephone = telephoneProposal(sql(), selectedRow(), w_.heatSystemsShown());
    } catch (const EditorDbError &e) {
        unavailable(e);
        return;
    }
    // telephone goes in as the proposal and comes back as the entered text.
    if (!prompter().inputQuery(QStringLiteral("Изменить № телефона"), QStringLiteral("Укажите № телефона для всех счетчиков:"),
                               telephone)) {
        resumeAfterMiss();
        return;
    }
    try {
        {
            const FlagScope bulk(state_.BulkUpdate);
            setAllTelephones(sql(), telephone);
        }
        resumeAfterSuccess(ObjectAction::AddTelAll);
        state_.DbOperationPending = false;
    } catch (const EditorDbError &e) {
        unavailable(e);
    }
}
