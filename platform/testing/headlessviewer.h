#pragma once
// Independent readers of what we write (LibreOffice, chromium), run headless and bounded.
// They are heavy: the tests that start them are registered apart and run one at a time
// (see VIEWERS in the top CMakeLists.txt), so several never compete on a loaded machine.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace testing_support {

struct ViewerRun {
    bool finished = false;   // ended on its own within the bound
    int exitCode = -1;
    QByteArray out;          // standard output
    QByteArray err;          // standard error

    bool ok() const { return finished && exitCode == 0; }
};

// Runs `program` with `args`, at most two minutes; a run that does not end is killed.
inline ViewerRun runViewer(const QString &program, const QStringList &args)
{
    ViewerRun run;
    QProcess p;
    p.start(program, args);
    run.finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(10000);
    }
    run.exitCode = run.finished ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

// The document chromium builds from `file` (its DOM after scripts ran, or as written
// when `scripts` is false), with a profile of its own in `profileDir`.
inline ViewerRun chromiumDumpDom(const QString &chromium, const QString &profileDir, const QString &file,
                                 bool scripts = true)
{
    // The page's scripts are blocked by the profile's content setting: chromium's own
    // switch for it would stop --dump-dom as well.
    if (!scripts && QDir().mkpath(profileDir + QStringLiteral("/Default"))) {
        QFile preferences(profileDir + QStringLiteral("/Default/Preferences"));
        if (preferences.open(QIODevice::WriteOnly))
            preferences.write(R"({"profile":{"default_content_setting_values":{"javascript":2}}})");
    }
    return runViewer(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                                QStringLiteral("--disable-gpu"), QStringLiteral("--user-data-dir=") + profileDir,
                                QStringLiteral("--dump-dom"), QUrl::fromLocalFile(file).toString()});
}

} // namespace testing_support
