#include "platform/processalive.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace {

struct ProcessStat {
    bool running = false;
    quint64 startTicks = 0;
};

// /proc/<pid>/stat: "pid (name) state ppid ... starttime ..."; the name may hold blanks
// and parentheses, so the fields are counted from the last ')'. Field 3 is the state,
// field 22 the start time in clock ticks since boot.
ProcessStat statOf(qint64 pid)
{
    ProcessStat s;
    if (pid <= 0)
        return s;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return s;
    const QByteArray text = f.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return s;
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    constexpr int StateIndex = 0;       // field 3
    constexpr int StartTimeIndex = 19;  // field 22
    if (fields.size() <= StartTimeIndex)
        return s;
    const char state = fields.at(StateIndex).isEmpty() ? 'X' : fields.at(StateIndex).at(0);
    s.running = state != 'Z' && state != 'X' && state != 'x';
    s.startTicks = fields.at(StartTimeIndex).toULongLong();
    return s;
}

} // namespace

ProcessIdentity ProcessIdentity::of(qint64 pid)
{
    ProcessIdentity id;
    const ProcessStat s = statOf(pid);
    if (!s.running)
        return id;
    id.pid_ = pid;
    id.startTicks_ = s.startTicks;
    return id;
}

bool ProcessIdentity::isAlive() const
{
    if (!isValid())
        return false;
    const ProcessStat s = statOf(pid_);
    return s.running && s.startTicks == startTicks_;
}
