#pragma once
// dumptool run as a process, its exit code and both outputs.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// `inChild` runs in the started process before dumptool's own code (to give up rights).
inline ToolRun runDumptool(const QStringList &args, const std::function<void()> &inChild = {})
{
    QProcess p;
    p.setProgram(qEnvironmentVariable("VELTRANO_BIN_DIR") + QStringLiteral("/dumptool"));
    p.setArguments(args);
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start();
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
