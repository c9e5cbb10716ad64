// maptool: writes a vector map file (.dvp) from a short text description (UTF-8).
//   maptool DESCRIPTION.txt OUTPUT.dvp
#include "platform/replacingfile.h"
#include "tools/maptool/mapdescription.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "использование: maptool ОПИСАНИЕ.txt КАРТА.dvp\n");
        return 2;
    }
    QFile in(args[1]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "maptool: %s: %s\n", qUtf8Printable(args[1]),
                     QFile::exists(args[1]) ? "файл не открывается для чтения" : "файл не найден");
        return 1;
    }
    const maptool::Result map = maptool::buildVectorMap(QString::fromUtf8(in.readAll()));
    if (!map.ok) {
        std::fprintf(stderr, "maptool: %s: %s\n", qUtf8Printable(args[1]), qUtf8Printable(map.error));
        return 1;
    }
    // A map that cannot be written whole leaves the earlier one as it was.
    QString reason;
    if (!platform::writeFileReplacing(args[2], map.file, &reason)) {
        std::fprintf(stderr, "maptool: %s\n", qUtf8Printable(platform::fileWriteFailedText(args[2], reason)));
        return 1;
    }
    return 0;
}
