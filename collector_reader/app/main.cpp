// sklavor: the collector archive reader. No command line; one copy per user.
#include "collector_reader/app/sklavorwindow.h"

#include "platform/russianlanguage.h"
#include "platform/singleinstance.h"
#include "platform/widgets/widgetprompter.h"

#include <QApplication>

int main(int argc, char **argv)
{
    SingleInstance instance(QStringLiteral("MorvestaSklavor"));
    const bool first = instance.acquire();
    if (!first && instance.errorString().isEmpty())
        return 0;   // a copy runs already: end silently

    useRussianSystemLocale();
    QApplication app(argc, argv);
    useRussianLanguage(app);
    if (!first)
        return refuseStart(QStringLiteral("Чтение архива с УС"), instance.errorString());
    WidgetPrompter widgetPrompter;
    setPrompter(&widgetPrompter);
    int rc = 0;
    {
        collector::SklavorWindow window(app.applicationDirPath());
        window.start();
        rc = app.exec();
    }
    setPrompter(nullptr);
    return rc;
}
