// maptool: writes a vector map file (.dvp) from a short text description (UTF-8).
//   maptool DESCRIPTION.txt OUTPUT.dvp
#include "tools/maptool/mapdescription.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: maptool DESCRIPTION.txt OUTPUT.dvp\n");
        return 2;
    }
    QFile in(args[1]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "maptool: %s: %s\n", qPrintable(args[1]), qPrintable(in.errorString()));
        return 1;
    }
    const maptool::Result map = maptool::buildVectorMap(QString::fromUtf8(in.readAll()));
    if (!map.ok) {
        std::fprintf(stderr, "maptool: %s: %s\n", qPrintable(args[1]), qPrintable(map.error));
        return 1;
    }
    QFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly) || out.write(map.file) != map.file.size()) {
        std::fprintf(stderr, "maptool: %s: %s\n", qPrintable(args[2]), qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
