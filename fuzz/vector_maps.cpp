// The vector map file (.dvp): its index reader, then every zoom step drawn as the map
// window draws it, with the scroll ranges and marker places the window takes from it.
// Half of the inputs are the file's bytes as they are; the other half build a map
// whose index fits the file from the input (layer, step and block counts, zoom values,
// bounds, then the drawing words), so that the drawing interpreter sees well-formed
// files with any drawing words, which raw bytes of a few kB can hardly make (one block
// alone is 8000 bytes).
#include "fuzzsupport.h"
#include "workstation/core/meterstate.h"
#include "workstation/views/mapobjects.h"
#include "workstation/views/mappainter.h"
#include "workstation/views/mapstate.h"
#include "workstation/views/tests/dvpfixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>

using namespace views;

namespace {

// Reads the input from the front, zeros once it is used up.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    quint8 u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    quint16 u16() { return quint16(u8() << 8 | u8()); }
    qint32 i32() { return qint32(quint32(u16()) << 16 | u16()); }
    size_t left() const { return size_ - pos_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// A map whose index fits the file: every count comes from the input, so do the
// words of each block and text section (their number too, up to what is left).
QByteArray builtMap(Input &in)
{
    DvpFile f;
    f.unit = qint16(in.u16());
    if (f.unit == 0)
        f.unit = 1;
    f.originX = in.i32();
    f.originY = in.i32();
    f.x0 = in.i32();
    f.y0 = in.i32();
    f.x1 = in.i32();
    f.y1 = in.i32();
    const int layers = 1 + in.u8() % 3;
    const int steps = 1 + in.u8() % 3;
    auto words = [&in](size_t most) {
        std::vector<quint16> w(std::min<size_t>(in.u16() % (most + 1), in.left() / 2));
        for (quint16 &word : w)
            word = in.u16();
        return w;
    };
    for (int s = 0; s < steps; ++s) {
        DvpStep step;
        step.zoomValue = qint16(in.u16());
        if (step.zoomValue == 0)
            step.zoomValue = 1;
        for (int l = 0; l < layers; ++l) {
            DvpLayer layer;
            for (int b = in.u8() % 3; b > 0; --b) {
                DvpBlock block;
                block.words = words(kMapBlockWords);
                const int used = in.u16() % (kMapBlockWords + 2);
                block.used = used > kMapBlockWords ? -1 : used;
                layer.blocks.push_back(block);
            }
            layer.text = words(600);
            step.layers.push_back(layer);
        }
        f.steps.push_back(step);
    }
    return f.build();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The map's texts need fonts. The application lives until the process ends: as a
    // static it would be destroyed after Qt's own thread storage, leaving the font
    // caches it owns unreachable (reported as leaks at exit).
    static QGuiApplication *app = new QGuiApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes;
    if (size > 0 && data[0] % 2 == 1) {
        Input in(data + 1, size - 1);
        bytes = builtMap(in);
    } else {
        bytes = fuzz::bytesOf(size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
    }
    MapState map;
    map.vectorFile = std::make_unique<QFile>(fuzz::writeInput(QStringLiteral("Karta.dvp"), bytes));
    if (!map.vectorFile->open(QIODevice::ReadOnly))
        std::abort();
    const VectorMapIndexResult read = readVectorMapIndex(*map.vectorFile);
    if (!read.ok)
        return 0;
    fuzz::require(read.index.steps >= 1 && read.index.steps <= kMaxZoomSteps && read.index.layers >= 1);
    map.index = read.index;
    map.MapKind = VectorMap;
    map.ZoomValues.assign(read.index.zoomValues.begin(), read.index.zoomValues.begin() + read.index.steps);
    QImage image(64, 48, QImage::Format_RGB32);
    const ws::MeterState marker;
    for (int step = 0; step < map.stepCount(); ++step) {
        map.ZoomIndex = step;
        image.fill(Qt::white);
        QPainter painter(&image);
        paintVectorStep(map, painter);
        // The map window and the location picker divide by q.
        fuzz::require(map.q() != 0);
        fuzz::require(map.rangeX() >= 0 && map.rangeY() >= 0);
        markerPixel(marker, map.q());
    }
    return 0;
}
