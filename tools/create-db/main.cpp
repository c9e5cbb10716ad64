// create-db [--catalogue FILE] PATH: makes a new dispatcher database a site can start
// from: its tables, the device types, the heat-system types and the scheme catalogue
// (built in, or a site's own from FILE). An existing file is never touched.
// create-db --print-catalogue: writes the built-in catalogue in the file's form, as a
// start for a site's own.
#include "database/dispatcherdb.h"
#include "database/sitecatalogue.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: create-db [--catalogue FILE] PATH\n"
                         "       create-db --print-catalogue\n"
                         "Creates a new dispatcher database at PATH; PATH must not exist. The heat-system\n"
                         "types and schemes come from FILE (UTF-8, the form --print-catalogue writes)\n"
                         "instead of the built-in catalogue.\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args == QStringList{QStringLiteral("--print-catalogue")}) {
        std::fputs(dispatcherdb::catalogueText(dispatcherdb::builtInSiteCatalogue()).toUtf8().constData(), stdout);
        return 0;
    }
    dispatcherdb::SiteCatalogue catalogue = dispatcherdb::builtInSiteCatalogue();
    if (args.size() == 3 && args.at(0) == QLatin1String("--catalogue")) {
        const QString file = args.at(1);
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "create-db: %s: %s\n", qUtf8Printable(file), qUtf8Printable(f.errorString()));
            return 1;
        }
        QString why;
        if (!dispatcherdb::parseCatalogueText(QString::fromUtf8(f.readAll()), catalogue, &why)) {
            std::fprintf(stderr, "create-db: %s: %s\n", qUtf8Printable(file), qUtf8Printable(why));
            return 1;
        }
        args = args.mid(2);
    }
    if (args.size() != 1 || args.at(0).isEmpty() || args.at(0).startsWith(QLatin1Char('-')))
        return usage();
    const QString path = args.at(0);
    const dispatcherdb::OpenResult result = dispatcherdb::create(path, catalogue);
    if (!result.ok) {
        std::fprintf(stderr, "create-db: %s\n", qUtf8Printable(result.error));
        return 1;
    }
    std::printf("%s\n", qUtf8Printable(path));
    return 0;
}
