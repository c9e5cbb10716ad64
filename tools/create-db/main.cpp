// create-db PATH: makes a new, empty dispatcher database with its catalogue rows.
// An existing file is never touched.
#include "database/dispatcherdb.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2 || args.at(1).isEmpty() || args.at(1).startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: create-db PATH\n"
                             "Creates a new dispatcher database at PATH; PATH must not exist.\n");
        return 2;
    }
    const QString path = args.at(1);
    const dispatcherdb::OpenResult result = dispatcherdb::create(path);
    if (!result.ok) {
        std::fprintf(stderr, "create-db: %s\n", qUtf8Printable(result.error));
        return 1;
    }
    std::printf("%s\n", qUtf8Printable(path));
    return 0;
}
