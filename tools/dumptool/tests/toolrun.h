#pragma once
// dumptool run as a process, its exit code and both outputs.
#include <QProcess>
#include <QString>
#include <QStringList>

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

inline ToolRun runDumptool(const QStringList &args)
{
    QProcess p;
    p.setProgram(qEnvironmentVariable("VELTRANO_BIN_DIR") + QStringLiteral("/dumptool"));
    p.setArguments(args);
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
