// dumptool: the workstation's archive dump operations from the command line.
#include "decodecommand.h"
#include "filecommands.h"
#include "referencecommand.h"
#include "statementcommand.h"
#include "usage.h"

#include "platform/russianlanguage.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    // A statement or reference sheet measures and draws its text: it needs a GUI
    // application, on the offscreen platform so that no display is needed and no window
    // appears.
    const bool statement = argc > 1 && qstrcmp(argv[1], "statement") == 0;
    const bool reference = argc > 1 && qstrcmp(argv[1], "reference") == 0;
    const bool gui = statement || reference;
    if (gui)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(gui ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    useRussianLanguage(*app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app->arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QLatin1String("decode"))
        return dumptool::runDecode(args, out, err);
    if (command == QLatin1String("repair"))
        return dumptool::runRepair(args, out, err);
    if (command == QLatin1String("merge"))
        return dumptool::runMerge(args, out, err);
    if (statement)
        return dumptool::runStatement(args, out, err);
    if (reference)
        return dumptool::runReference(args, out, err);
    err << dumptool::usageOfAll();
    return 2;
}
