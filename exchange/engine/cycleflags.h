#pragma once
// The flags through which the message handlers, the two timers and the running
// exchange steer each other. They belong to the engine's thread (the program's line
// thread); a command taken as an interrupt inside a wait of running work changes
// only these flags and lets the running work notice.
#include "protocol/messages.h"

#include <QtGlobal>

namespace exchange {

enum PollResult : int {
    PollPartial = 0,   // the meter answered, not every request succeeded
    PollComplete = 1,  // every request answered
    PollNoAnswer = 2,  // the meter did not answer
    PollStopped = 3,   // polling was switched off during the poll
};

struct CycleFlags {
    int CycleGuard = 0;            // 0 idle, 1 cycle running, 2 running and another follows
    bool ExchangeRunning = false;  // polling on, or an archive read running
    bool ArchiveMode = false;      // the mode box shows "Архив"
    bool StopRequested = false;    // stop the running archive read
    bool ArchivePending = false;   // an archive request waits for the cycle's end
    bool ResumePolling = false;    // polling goes on again after the pending read
    bool QuitRequested = false;
    bool ClosePortsPending = false;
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
    bool ExportRunning = false;    // a regional export tick is running
    bool ServiceRunning = false;   // a meter search or collector command is running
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
    // Some exchange holds the link: a cycle, an export tick, a service command or a read.
    bool linkInUse() const
    {
        return CycleGuard != 0 || ExportRunning || ServiceRunning || archiveReadRunning();
    }
};

} // namespace exchange
