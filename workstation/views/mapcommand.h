#pragma once
// The map command and the raster map list (.dir).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace views {

// "<map path> /<letters>": only a trailing blank, slash and letters are a switch, so
// a path keeps its own slashes. "d" asks to start the exchange program.
struct MapCommand {
    QString path;
    QString switches;
    bool startExchange() const { return switches.contains(QLatin1Char('d'), Qt::CaseInsensitive); }
};
MapCommand parseMapCommand(const QString &command);

// The raster list: the step count, one bitmap name per step (relative to the list's
// folder), then the zoom values separated by single blanks, the last one ending the
// file. Lines end with CR LF.
struct RasterMapList {
    bool ok = false;
    QStringList names;
    std::vector<qint16> zoomValues;
};
RasterMapList parseRasterMapList(const QByteArray &bytes);

// The start zoom step: the last one unless a map was shown at the last close, then
// the saved step, lowered to the last one.
int startZoomIndex(int steps, bool flagMap, int savedScale);

} // namespace views
