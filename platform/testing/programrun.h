#pragma once
// A program run as a child process to its end: its exit code and both outputs, decoded as UTF-8.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

struct ProgramRun {
    int exitCode = -1; // -1 also when it crashed or did not end within the bound
    QString out;
    QString err;
};

// `inChild` runs in the started process before the program's own code (to give up rights).
inline ProgramRun runProgram(const QString &program, const QStringList &args, int timeoutMs,
                             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                             const std::function<void()> &inChild = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setArguments(args);
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start();
    ProgramRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
