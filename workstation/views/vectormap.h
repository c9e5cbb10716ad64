#pragma once
// The vector map file (.dvp): a little-endian index and big-endian drawing data in
// 8000-byte blocks, one run of blocks per zoom step. Only the index is kept in
// memory; the painter reads the current step's drawing data on every paint.
#include <QString>
#include <QtGlobal>
#include <array>
#include <vector>

class QIODevice;

namespace views {

constexpr int kMapBlockWords = 4000;
constexpr int kMapBlockBytes = 2 * kMapBlockWords;
constexpr int kMaxZoomSteps = 9;

// One layer of one zoom step.
struct VectorMapLayer {
    std::vector<int> blockWords;   // used 16-bit words of each graphic block
    int textWords = 0;             // 16-bit words of the layer's text section
    qint64 graphicOffset = 0;      // only layer 0's is used: the step's blocks follow it
    qint64 textOffset = 0;
};

struct VectorMapIndex {
    int layers = 0;   // L
    int steps = 0;    // S
    int unit = 1;     // bound and origin units per drawing unit
    std::array<qint16, kMaxZoomSteps> zoomValues{};
    qint32 originX = 0, originY = 0;
    qint32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // bounds
    std::vector<std::vector<VectorMapLayer>> step;   // [zoom step][layer]

    // The drawing offsets added before dividing by q: |origin − bound| div unit.
    qint64 offsetX() const;
    qint64 offsetY() const;
    // Scroll ranges at zoom value `zoomValue`: |X1 − X0| div (q × unit), likewise Y.
    int rangeX(int zoomValue) const;
    int rangeY(int zoomValue) const;
};

struct VectorMapIndexResult {
    bool ok = false;
    VectorMapIndex index;
};

// Reads and checks the index of an open map file. A map whose layer or step count,
// unit, zoom values, offsets or block counts do not fit the file is refused as a whole.
VectorMapIndexResult readVectorMapIndex(QIODevice &file);

// Map units per pixel at zoom value v (q = 32767 div v).
inline int unitsPerPixel(int zoomValue) { return zoomValue == 0 ? 32767 : 32767 / zoomValue; }
// A zoom value the map can be shown at: the windows divide by its q, and -32768 gives
// a q of 0, as 0 gives no q at all.
inline bool usableZoomValue(int zoomValue) { return zoomValue != 0 && 32767 / zoomValue != 0; }

} // namespace views
