// tarvimonel: the remote console of one Dravel heat computer. Switches: /p port,
// /n device number, /s speed, /k heat system, /i IP address, /t TCP port,
// /a network adapter, /m telephone, /d modem type.
#include "console/app/consolewindow.h"
#include "console/core/consolesettings.h"

#include "platform/messagebus.h"
#include "platform/russianlanguage.h"
#include "platform/singleinstance.h"
#include "platform/widgets/widgetprompter.h"
#include "protocol/messages.h"

#include <QApplication>

int main(int argc, char **argv)
{
    SingleInstance instance(QStringLiteral("MYPROGRAM_TARVIMONEL"));
    const bool first = instance.acquire();
    if (!first && instance.errorString().isEmpty())
        return 0;   // a copy runs already: end silently

    useRussianSystemLocale();
    QApplication app(argc, argv);
    useRussianLanguage(app);
    if (!first)
        return refuseStart(QString::fromUtf8(console::ConsoleWindow::Caption), instance.errorString());
    WidgetPrompter widgetPrompter;
    setPrompter(&widgetPrompter);

    QStringList args = app.arguments();
    args.removeFirst();
    console::ConsoleWindow window(console::settingsPathFor(app.applicationFilePath()), args);

    winmsg::Endpoint endpoint(QString::fromUtf8(protocol::MainWindowClass), QString::fromUtf8(console::ConsoleWindow::Caption));
    endpoint.setHandler([&window](const winmsg::Message &m) -> qint64 {
        if (m.msg == winmsg::WM_CLOSE)
            QMetaObject::invokeMethod(&window, [&window] { window.close(); }, Qt::QueuedConnection);
        return 0;
    });
    endpoint.open();

    window.show();
    const int rc = app.exec();
    setPrompter(nullptr);
    return rc;
}
