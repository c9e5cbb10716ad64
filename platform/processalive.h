#pragma once
// Whether another program of the system still runs, told by its process id. The id is
// taken together with the process's start time, so a later process that happens to
// get the same id is not taken for it; a process that has ended but was not yet
// reaped by its parent (a zombie) counts as ended.
#include <QtGlobal>

class ProcessIdentity {
public:
    ProcessIdentity() = default;
    // The process as it runs now; invalid when pid is 0 or no such process runs.
    static ProcessIdentity of(qint64 pid);

    bool isValid() const { return pid_ > 0; }
    qint64 pid() const { return pid_; }
    // The same process still runs.
    bool isAlive() const;

private:
    qint64 pid_ = 0;
    quint64 startTicks_ = 0;
};
