// create-db [--catalogue FILE] PATH: makes a new dispatcher database a site can start
// from: its tables, the device types, the heat-system types, the scheme catalogue and
// the names of the archive events (built in, or a site's own from FILE). An existing
// file is never touched.
// create-db --print-catalogue: writes every row a new database gets in the file's form,
// as a start for a site's own.
#include "database/dispatcherdb.h"
#include "database/sitecatalogue.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <cstdio>

namespace {

int usage()
{
    std::fputs("использование: create-db [--catalogue ФАЙЛ] ПУТЬ\n"
               "               create-db --print-catalogue\n"
               "Создает новую базу данных диспетчера в ПУТЬ (файла с таким именем быть не должно).\n"
               "Типы тепловых систем, схемы и названия событий берутся из ФАЙЛА (UTF-8, в том виде,\n"
               "в каком его пишет --print-catalogue) вместо встроенного каталога.\n",
               stderr);
    return 2;
}

int fail(const QString &text)
{
    std::fprintf(stderr, "create-db: %s\n", qUtf8Printable(text));
    return 1;
}

// The catalogue file read as UTF-8; false with *why when it cannot be read or is not UTF-8
// (a file saved by an editor in code page 1251 would otherwise give garbled names).
bool readCatalogueFile(const QString &file, QString *text, QString *why)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        // Qt's own reason is English; the two cases an operator meets are said here.
        *why = QFile::exists(file) ? QStringLiteral("%1: файл не открывается для чтения").arg(file)
                                   : QStringLiteral("%1: файл не найден").arg(file);
        return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    *text = utf8.decode(f.readAll());
    if (utf8.hasError()) {
        *why = QStringLiteral("%1: файл не в кодировке UTF-8; сохраните его в UTF-8").arg(file);
        return false;
    }
    return true;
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
        QString text, why;
        if (!readCatalogueFile(file, &text, &why))
            return fail(why);
        if (!dispatcherdb::parseCatalogueText(text, catalogue, &why))
            return fail(QStringLiteral("%1: %2").arg(file, why));
        args = args.mid(2);
    }
    if (args.size() != 1 || args.at(0).isEmpty() || args.at(0).startsWith(QLatin1Char('-')))
        return usage();
    const QString path = args.at(0);
    const dispatcherdb::OpenResult result = dispatcherdb::create(path, catalogue);
    if (!result.ok)
        return fail(result.error);
    std::printf("%s\n", qUtf8Printable(path));
    return 0;
}
