// The map painter (file read on every paint, drawing words interpreted) with 10,000
// object markers, against the same polylines and circles drawn from memory; and the
// hover hit test over the 10,000 objects.
//
//   bench_map_paint [runs = 15]
#include "bench/support/benchsupport.h"
#include "platform/windowscolour.h"
#include "tools/maptool/mapdescription.h"
#include "workstation/core/meterstate.h"
#include "workstation/views/mapobjects.h"
#include "workstation/views/mappainter.h"
#include "workstation/views/mapstate.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kFigures = 500;
constexpr int kPointsPerFigure = 200;
constexpr int kObjects = 10000;
constexpr int kSizeX = 8000, kSizeY = 6000;   // map units; 2000 × 1500 pixels at q = 4

struct Figure {
    QColor colour;
    QPolygon points;
};

// 500 polylines of 200 points: the description for maptool and the same lines in memory.
QString generate(std::vector<Figure> &figures)
{
    // The fixed seed gives the same lines each time the program runs, so timings from two runs
    // compare like with like.
    QRandomGenerator rng(4711);
    QString text = QStringLiteral("size %1 %2\nsteps 8191\n").arg(kSizeX).arg(kSizeY);
    for (int f = 0; f < kFigures; ++f) {
        Figure fig;
        fig.colour = QColor::fromRgb(rng.bounded(256) & 0xF8, rng.bounded(256) & 0xF8, rng.bounded(256) & 0xF8);
        text += QStringLiteral("line %1 1").arg(fig.colour.name());
        int x = rng.bounded(kSizeX), y = rng.bounded(kSizeY);
        for (int p = 0; p < kPointsPerFigure; ++p) {
            // bounded(81) yields 0 to 80, so a step is -40 to 40 units, and the clamp keeps the
            // walk inside the declared size: from x = 7990 a step of 40 stops at 7999.
            x = std::clamp(x + int(rng.bounded(81)) - 40, 0, kSizeX - 1);
            y = std::clamp(y + int(rng.bounded(81)) - 40, 0, kSizeY - 1);
            text += QStringLiteral(" %1 %2").arg(x).arg(y);
            // The text holds map units and the figure holds pixels, so 7999 becomes 1999 here.
            // Dividing now keeps the scaling out of the timed drawing from memory.
            fig.points << QPoint(x / 4, y / 4);
        }
        text += QLatin1Char('\n');
        figures.push_back(fig);
    }
    return text;
}

std::vector<ws::MeterState> objects()
{
    QRandomGenerator rng(815);
    std::vector<ws::MeterState> states(kObjects);
    // Keep these equal to the style colours in main: the drawing from memory skips a state whose
    // colour matches no style.
    const int colours[] = {0xC0C0C0, 0x000000, 0x00FF00, 0x00FFFF, 0x0000FF};
    for (ws::MeterState &m : states) {
        m.MapX = rng.bounded(kSizeX);
        m.MapY = rng.bounded(kSizeY);
        m.StateColour = colours[rng.bounded(5)];
    }
    return states;
}

template <typename F>
double medianMs(int runs, F &&work)
{
    // A sample is stored after the clock is read, so growth of the vector is not counted. The
    // median keeps one slow call from deciding the result.
    std::vector<qint64> ns;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        ns.push_back(t.nsecsElapsed());
    }
    return bench::median(ns) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    std::vector<Figure> figures;
    // generate also fills figures, so this call has to come before the drawing from memory uses
    // them.
    const maptool::Result built = maptool::buildVectorMap(generate(figures));
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.dvp");
    QFile out(path);
    if (!built.ok || !out.open(QIODevice::WriteOnly) || out.write(built.file) != built.file.size()) {
        std::fprintf(stderr, "cannot write the map: %s\n", qPrintable(built.error));
        return 1;
    }
    // Closing flushes what QFile still buffers; without it the index read below, through a second
    // QFile, could find a shortened file.
    out.close();
    views::MapState map;
    // map is declared after dir, so at the end of main its open file goes first and the temporary
    // folder can be removed, even where open files cannot be deleted.
    map.vectorFile = std::make_unique<QFile>(path);
    map.vectorFile->open(QIODevice::ReadOnly);
    const views::VectorMapIndexResult index = views::readVectorMapIndex(*map.vectorFile);
    if (!index.ok)
        return 1;
    map.index = index.index;
    map.MapKind = views::VectorMap;
    // The drawing from memory and the hover test use a literal 4, so map.q() has to be 4 with this
    // zoom value, or the sides cover different pixels.
    map.ZoomValues = {index.index.zoomValues[0]};
    const std::vector<ws::MeterState> states = objects();
    std::vector<int> records(kObjects);
    for (int i = 0; i < kObjects; ++i)
        records[size_t(i)] = i;
    const std::array<views::MarkerStyle, 5> styles{
        {{0xC0C0C0, false}, {0x000000, true}, {0x00FF00, false}, {0x00FFFF, true}, {0x0000FF, true}}};
    QImage image(map.rangeX(), map.rangeY(), QImage::Format_RGB32);

    const double painter = medianMs(runs, [&] {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        views::paintVectorStep(map, p);
        p.setPen(Qt::black);
        views::drawMapObjects(p, states, records, styles, map.q(), nullptr);
    });
    const double memory = medianMs(runs, [&] {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        for (const Figure &f : figures) {
            p.setPen(QPen(f.colour, 1));
            p.drawPolyline(f.points);
        }
        p.setPen(Qt::black);
        // One pass over the states per style, 50,000 colour checks for 10,000 markers, stacks them
        // by style: where markers overlap, the later style ends on top.
        for (const views::MarkerStyle &style : styles)
            for (const ws::MeterState &m : states)
                if (m.StateColour == style.colour)
                    views::drawMarker(p, QPoint(m.MapX / 4, m.MapY / 4), style.large, wincolour::toQColor(style.colour));
    });
    int hits = 0;
    const double hover = medianMs(runs * 20, [&] {
        const QPoint mouse(1000, 750);
        // Reset per pass, so the printed count belongs to one pass and not to the sum of all of
        // them (300 by default).
        hits = 0;
        for (int record : records)
            hits += views::markerHit(views::markerPixel(states[size_t(record)], 4), mouse);
    });
    std::printf("map painter + markers: %.2f ms (median of %d)\n", painter, runs);
    std::printf("from memory:           %.2f ms\n", memory);
    std::printf("ratio:                 %.2f (goal: at most 1.5)\n", painter / memory);
    std::printf("hover hit test:        %.3f ms over %d objects (%d hit)\n", hover, kObjects, hits);
    return 0;
}
