// veltrano: the dispatcher workstation.
#include "platform/prompter.h"
#include "platform/russianlanguage.h"
#include "platform/singleinstance.h"
#include "platform/widgets/widgetprompter.h"
#include "workstation/app/mainwindow.h"
#include "workstation/core/seams/archives.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationini.h"
#include "workstation/core/workstationstate.h"

#include <QApplication>
#include <QSessionManager>
#include <QDir>
#include <QFileInfo>

int main(int argc, char **argv)
{
    // One copy per user: a second start leaves silently, before any window exists.
    SingleInstance single(ws::kSingleInstanceName);
    const bool first = single.acquire();
    if (!first && single.errorString().isEmpty())
        return 0;

    useRussianSystemLocale();
    QApplication app(argc, argv);
    useRussianLanguage(app);
    if (!first)
        return refuseStart(ws::kApplicationTitle, single.errorString());
    QApplication::setApplicationDisplayName(ws::kApplicationTitle);
    QApplication::setQuitOnLastWindowClosed(true);

    // Without a screen (offscreen) nobody can answer a dialog: messages go to the log
    // and take their default answer, inputs count as cancelled.
    const bool interactive = QGuiApplication::platformName() != QLatin1String("offscreen");
    WidgetPrompter widgetPrompter;
    if (interactive)
        setPrompter(&widgetPrompter);

    const QString executable = QCoreApplication::applicationFilePath();
    const QString programDir = QFileInfo(executable).absolutePath();
    QDir::setCurrent(programDir);

    MainWindow window(programDir, ws::WorkstationIni::pathForExecutable(executable), interactive);
    const ws::StartupResult started = window.start();
    if (started.outcome == ws::StartupOutcome::Declined)
        return 0;
    if (started.outcome == ws::StartupOutcome::Failed) {
        prompter().message(ws::kApplicationTitle, started.error, Prompter::Critical);
        return 1;
    }
    window.showAsSaved();
    // The desktop session ends: the window closes as its close button closes it, so the
    // open object editor and the quit question answer first; a close they keep back
    // cancels the logout where the session lets the program ask.
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, &window,
        [&window](QSessionManager &session) {
            if (session.allowsInteraction() && !window.close())
                session.cancel();
            session.release();
        },
        Qt::DirectConnection);

    // The command line: a map command when no map came from the settings, and the
    // open-archive dialog once when there is any argument.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!arguments.isEmpty() && window.views().mapKind() == 0)
        window.views().LoadMap(arguments.join(QLatin1Char(' ')));
    if (!arguments.isEmpty())
        window.archives().openArchiveDump();

    return app.exec();
}
