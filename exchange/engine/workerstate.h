#pragma once
// The line worker's own state: what runs, the mode, the requests that carry over from
// one command to the next. Only the worker touches it; the window's commands reach it
// as queued calls that run once running work has returned to the worker's loop.
// The one exception is the stop of running work (StopRequested), which the window may
// ask for from its thread at any time.
#include "platform/runstop.h"
#include "platform/workprogress.h"
#include "protocol/messages.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace exchange {

using ::RunStop;

enum PollResult : int {
    PollPartial = 0,   // the meter answered, not every request succeeded
    PollComplete = 1,  // every request answered
    PollNoAnswer = 2,  // the meter did not answer
    PollStopped = 3,   // polling was switched off during the poll
};

struct WorkerState {
    // Where the work is, for the window: it listens to the text (status panel 2).
    WorkProgress Progress;
    // The stop of the run going on; the window's thread may ask for it at any time.
    RunStop StopRequested;

    bool ExchangeRunning = false;  // polling on, or an archive read running
    bool ArchiveMode = false;      // the mode box shows "Архив"
    bool ArchivePending = false;   // the running read was asked for by the workstation
    bool ResumePolling = false;    // polling goes on again after the requested read
    bool QuitRequested = false;
    bool PriorityMode = false;     // fast monitoring
    qint32 PriorityMeter = 0;
    bool FirstCycleDone = false;
    bool LinkReported = false;     // a meter has answered since start
    bool LinkPreset = false;       // the link settings were set by a service command or collector request
    qint32 ArchiveMeter = 0;
    int ArchiveRequest = 0;        // bits 0-7 of the request: family, append, date range
    int ArchiveResult = 1;         // ArchiveReadResult of the last read
    bool PausedByMessage = false;  // polling paused by the collector reader
    bool ResumeAfterService = false;
    bool RvlListRequested = false;
    bool ExportRunning = false;    // a regional export tick is running (Start is shown disabled)
    bool ServiceRunning = false;   // a meter search or collector command is running (likewise)
    bool CollectorArchive = false; // the archive is read through a data collector

    // Hourly and events are wanted until the first request says otherwise.
    protocol::ArchiveOptions ArchiveOptions = [] {
        protocol::ArchiveOptions o;
        o.hourly = true;
        o.events = true;
        return o;
    }();
    protocol::ArchivePeriod ArchivePeriod;

    bool archiveReadRunning() const { return ExchangeRunning && ArchiveMode; }
    // Work other than polling holds the link: an export tick, a service command or a read.
    bool linkInUse() const { return ExportRunning || ServiceRunning || archiveReadRunning(); }
};

} // namespace exchange
