#pragma once
// dumptool run as a process, its exit code and both outputs.
#include "database/dispatcherdb.h"
#include "platform/testing/programrun.h"

#include <QDir>

#include <QTemporaryDir>

using ToolRun = ProgramRun;

// `inChild` runs in the started process before dumptool's own code (to give up rights).
// The run gets a private runtime folder when the session has none, as a desktop session
// always does: without one Qt writes a warning of its own into the stderr under test.
inline ToolRun runDumptool(const QStringList &args, QProcessEnvironment env,
                           const std::function<void()> &inChild = {})
{
    QTemporaryDir runtime;
    if (env.value(QStringLiteral("XDG_RUNTIME_DIR")).isEmpty())
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    return runProgram(qEnvironmentVariable("VELTRANO_BIN_DIR") + QStringLiteral("/dumptool"), args, 60000, env,
                      inChild);
}

inline ToolRun runDumptool(const QStringList &args, const std::function<void()> &inChild = {})
{
    return runDumptool(args, QProcessEnvironment::systemEnvironment(), inChild);
}

// An installation folder for dumptool's --root: Arhiv, Temp and a new dispatcher
// database in Program/DataBase.
inline bool makeToolInstallation(const QString &root)
{
    return QDir().mkpath(root + QStringLiteral("/Arhiv")) && QDir().mkpath(root + QStringLiteral("/Temp"))
           && QDir().mkpath(root + QStringLiteral("/Program/DataBase"))
           && dispatcherdb::create(root + QStringLiteral("/Program/DataBase/ZoveZuve.db")).ok;
}
