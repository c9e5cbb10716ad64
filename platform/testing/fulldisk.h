#pragma once
// A full disk for tests, without root: either the fault seam of the one writing
// function (in this process), or a child program run under a small RLIMIT_FSIZE with
// SIGXFSZ ignored, so its writes past the limit fail with EFBIG as a real write fails
// on a full disk.
#include "platform/replacingfile.h"

#include <QDir>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace fulldisk {

// The disk fills after `bytesAllowed` more bytes, until destroyed.
class SimulatedFullDisk {
public:
    explicit SimulatedFullDisk(qint64 bytesAllowed = 0, int error = ENOSPC, bool syncFails = false)
    {
        platform::simulateWriteFailureAfter(bytesAllowed, error, syncFails);
    }
    ~SimulatedFullDisk() { platform::simulateWriteFailureAfter(0, 0); }
    SimulatedFullDisk(const SimulatedFullDisk &) = delete;
    SimulatedFullDisk &operator=(const SimulatedFullDisk &) = delete;
};

// For runProgram's `inChild`: the program writes no file past `limitBytes`.
inline std::function<void()> fileSizeLimit(rlim_t limitBytes)
{
    return [limitBytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limitBytes, limitBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
}

// The names of the working files ("*.tmp") left in `folder`.
inline QStringList tempsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

} // namespace fulldisk
