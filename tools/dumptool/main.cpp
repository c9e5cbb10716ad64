// dumptool: the workstation's archive dump operations from the command line.
#include "decodecommand.h"
#include "filecommands.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QLatin1String("decode"))
        return dumptool::runDecode(args, out, err);
    if (command == QLatin1String("repair"))
        return dumptool::runRepair(args, out, err);
    if (command == QLatin1String("merge"))
        return dumptool::runMerge(args, out, err);
    err << "usage: dumptool decode DUMP [OUTDIR] [--root DIR] [--db DB]\n"
           "       dumptool repair IN OUT\n"
           "       dumptool merge OUT IN...\n";
    return 2;
}
