// divivororur: the exchange program. The whole command-line tail is the database path.
#include "exchange/app/exchangewindow.h"
#include "exchange/dravel/dravelfamily.h"
#include "exchange/km5/km5family.h"
#include "exchange/service/servicecommandsplugin.h"
#include "exchange/tem106/tem106family.h"
#include "exchange/vis/regionalexportplugin.h"

#include "platform/eventloop.h"
#include "platform/russianlanguage.h"
#include "platform/singleinstance.h"
#include "platform/widgets/widgetprompter.h"
#include "protocol/messages.h"

#include <QApplication>
#include <QDir>

namespace {

// Everything plugged into the engine; made and released on the engine's line thread.
struct PlugIns {
    // Initialisers run in the order the members are declared, whatever the order written here.
    // services is handed the address of dravel.session, so dravel must stay declared before it.
    // Destruction runs in reverse, which lets services go while that session still exists.
    explicit PlugIns(exchange::ExchangeEngine &engine)
        : dravel(engine), km5(engine), tem106(engine), services(engine, &dravel.session),
          regionalExport(engine)
    {
    }
    exchange::dravel::DravelFamily dravel;
    exchange::km5::Km5Family km5;
    exchange::tem106::Tem106Family tem106;
    exchange::service::ServiceCommandsPlugIn services;
    exchange::vis::RegionalExportPlugIn regionalExport;
};

} // namespace

int main(int argc, char **argv)
{
    // Taken before QApplication is built, so that a second copy ends without setting up any user
    // interface. As a local of main it lasts until the program returns.
    SingleInstance instance(QString::fromUtf8(protocol::ExchangeInstanceName));
    // Three outcomes follow. Acquired: go on. Not acquired and no error text: another copy runs,
    // exit code 0. Not acquired with an error text: the failure waits until the application and
    // its language are set up, then refuseStart gives the exit code.
    const bool first = instance.acquire();
    if (!first && instance.errorString().isEmpty())
        return 0; // a copy runs already: end silently

    preferQtEventDispatcher();
    useRussianSystemLocale();
    QApplication app(argc, argv);
    useRussianLanguage(app);
    if (!first)
        return refuseStart(QString::fromUtf8(protocol::ExchangeWindowCaption), instance.errorString());
    // A window hidden to the tray would otherwise count as the last one closed and could end
    // app.exec() while polling should go on.
    app.setQuitOnLastWindowClosed(false);
    WidgetPrompter widgetPrompter;
    setPrompter(&widgetPrompter);

    QStringList args = app.arguments();
    args.removeFirst();
    exchange::EngineConfig config;
    config.iniPath = exchange::ExchangeSettings::pathForExecutable(app.applicationFilePath());
    // An unquoted path with blanks arrives in pieces: "/d/Data", "Base/x.db" becomes "/d/Data
    // Base/x.db" again. A run of several unquoted blanks comes back as one.
    config.commandLineTail = args.join(QLatin1Char(' '));
    config.startFolder = QDir::currentPath();
    config.programFolder = app.applicationDirPath();
    config.traceFilePath = config.programFolder + QLatin1Char('/')
        + QString::fromUtf8(protocol::ExchangeWindowCaption) + QStringLiteral(".txt");

    exchange::ExchangeWindow window(config);
    // The factory is set before start(). The shared_ptr<void> hides the type from the window but
    // keeps the deleter of PlugIns, so its members are still destroyed properly.
    window.setPlugIns([](exchange::ExchangeEngine &engine) {
        return std::static_pointer_cast<void>(std::make_shared<PlugIns>(engine));
    });
    window.show();
    window.start();
    const int rc = app.exec();
    setPrompter(nullptr);
    return rc;
}
