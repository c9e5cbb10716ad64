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

int main(int argc, char **argv)
{
    SingleInstance instance(QStringLiteral("MorvestaObmen"));
    const bool first = instance.acquire();
    if (!first && instance.errorString().isEmpty())
        return 0; // a copy runs already: end silently

    preferQtEventDispatcher();  // the poll runs pending events before every request
    useRussianSystemLocale();
    QApplication app(argc, argv);
    useRussianLanguage(app);
    if (!first)
        return refuseStart(QString::fromUtf8(protocol::ExchangeWindowCaption), instance.errorString());
    app.setQuitOnLastWindowClosed(false);
    WidgetPrompter widgetPrompter;
    setPrompter(&widgetPrompter);

    QStringList args = app.arguments();
    args.removeFirst();
    exchange::EngineConfig config;
    config.iniPath = exchange::ExchangeSettings::pathForExecutable(app.applicationFilePath());
    config.commandLineTail = args.join(QLatin1Char(' '));
    config.startFolder = QDir::currentPath();
    config.programFolder = app.applicationDirPath();
    config.traceFilePath = config.programFolder + QLatin1Char('/')
        + QString::fromUtf8(protocol::ExchangeWindowCaption) + QStringLiteral(".txt");

    exchange::ExchangeWindow window(config);
    exchange::dravel::DravelFamily dravel(window.engine());
    exchange::km5::Km5Family km5(window.engine());
    exchange::tem106::Tem106Family tem106(window.engine());
    exchange::service::ServiceCommandsPlugIn services(window.engine(), &dravel.session);
    exchange::vis::RegionalExportPlugIn regionalExport(window.engine());
    window.show();
    window.start();
    const int rc = app.exec();
    setPrompter(nullptr);
    return rc;
}
