#pragma once
// One monitoring pass (ReadDataBD) and the take-over of its result.
//
// The pass runs on the monitoring thread with that thread's own connection. It reads
// the joined rows without holding MeterStatesLock, takes the lock only to borrow the
// work set and copy the control masks, and fills the work set outside the lock. What
// carries over from the shown set (a state word the rules keep, its colour, an
// acknowledged alarm) is merged at the take-over. No window ever sees a half-filled
// set: the shown set changes only in TakeOverPass, on the GUI thread, under the lock,
// and that take-over is a swap plus one walk.
#include "workstation/core/alarms.h"
#include "workstation/core/meterstate.h"
#include "workstation/core/metersourcerow.h"

#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace ws {

struct PassResult {
    bool complete = false;
    QString error;                        // why the pass failed
    std::vector<MeterState> work;         // the filled work set (borrowed from the sets)
    bool borrowedWork = false;            // `work` came out of MeterStateSets::work
    bool rowsChanged = false;             // the object list has other rows (count or keys)
    ControlMaskArray masks;               // the masks the pass used (by key when rowsChanged)
    int alarmCount = 0;                   // PassAlarmCount
    int alarmColour = 0;                  // the colour of "ОШИБКА" and "УТЕЧКА"
    quint64 generation = 0;               // MeterStateSets::generation the pass started from
    qint64 lockHeldNs = 0;                // how long the pass held MeterStatesLock
};

// Hooks for tests and the benchmark: called on the monitoring thread.
struct PassHooks {
    std::function<void()> afterRead;      // the rows are read, the lock not yet taken
};

// ReadDataBD: the whole pass. `abandon` set by the GUI thread ends it early as failed.
// `rows`, when given, is the monitoring thread's buffer for the joined rows, kept
// from pass to pass so that ten thousand rows are not reallocated every time.
// The heat systems in `notCurrent` (Код_сч) are filled as having no values read: what
// the database holds of them is not current.
std::shared_ptr<PassResult> ReadDataBD(const QSqlDatabase &db, MeterStateSets &sets,
                                       const AlarmSettings &settings, const std::atomic_bool &abandon,
                                       const PassHooks &hooks = {}, std::vector<MeterSourceRow> *rows = nullptr,
                                       const QSet<int> &notCurrent = {});

enum class TakeOverOutcome {
    TakenOver,   // the result is now the shown set
    Failed,      // the pass failed; nothing changed but the work set given back
    Stale,       // the sets were rebuilt while the pass ran; the result was dropped
};

// The take-over of OnMonitorPassFinished, under MeterStatesLock: the filled work set
// becomes the shown set and the former shown set the next work set; with another
// rows the masks follow the new rows by Код_сч (taken from the masks as they
// are now, so a mask changed during the pass is kept). An alarm acknowledged during
// the pass stays acknowledged while the heat system is still in an alarm state.
// `alarmStateCount` becomes the pass's alarm count when it is taken over.
TakeOverOutcome TakeOverPass(MeterStateSets &sets, PassResult &result, int *alarmStateCount);

} // namespace ws
