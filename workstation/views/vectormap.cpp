/*
 * Reads a map file's index and refuses it unless its numbers fit the file. The header comes first
 * because its layer and step counts size the block lists, and the offsets read with those lists
 * are then checked against the file size. The reader's failure flag stays set once raised, so a
 * run of reads can be checked at its end. The index's own functions turn its bounds and origin
 * into drawing offsets and scroll ranges.
 */
#include "workstation/views/vectormap.h"

#include <QIODevice>
#include <QtEndian>
#include <cstdlib>

namespace views {

namespace {

// Little-endian reader over the index bytes that fails once past the end.
class IndexReader {
public:
    explicit IndexReader(QIODevice &file) : file_(file) {}
    bool seek(qint64 pos)
    {
        ok_ = ok_ && pos >= 0 && pos <= file_.size() && file_.seek(pos);
        return ok_;
    }
    // After a failure this returns 0 without reading, so a 0 means something only while ok()
    // holds.
    qint16 i16()
    {
        char b[2] = {0, 0};
        ok_ = ok_ && file_.read(b, 2) == 2;
        return qFromLittleEndian<qint16>(b);
    }
    qint32 i32()
    {
        char b[4] = {0, 0, 0, 0};
        ok_ = ok_ && file_.read(b, 4) == 4;
        return qFromLittleEndian<qint32>(b);
    }
    bool ok() const { return ok_; }

private:
    QIODevice &file_;
    bool ok_ = true;
};

// The end may equal the size: offset 8000 with length 8000 fits a file of 16000 bytes.
bool inside(qint64 offset, qint64 length, qint64 size) { return offset >= 0 && length >= 0 && offset + length <= size; }

bool readHeader(IndexReader &r, qint64 size, VectorMapIndex &m)
{
    if (!r.seek(size - 16))
        return false;
    m.x0 = r.i32();
    m.y0 = r.i32();
    m.x1 = r.i32();
    m.y1 = r.i32();
    if (!r.seek(0))
        return false;
    m.layers = r.i16();
    m.steps = r.i16();
    m.unit = r.i16();
    // The step limit protects the fixed zoomValues array, and unit is a divisor later.
    if (m.layers < 1 || m.steps < 1 || m.steps > kMaxZoomSteps || m.unit == 0)
        return false;
    for (int z = 0; z < m.steps; ++z) {
        m.zoomValues[size_t(z)] = r.i16();
        if (!usableZoomValue(m.zoomValues[size_t(z)]))
            return false;
    }
    // Nine zoom values would fill bytes 6 to 23, so the origin has a fixed place at 24 however few
    // there are.
    if (!r.seek(24))
        return false;
    m.originX = r.i32();
    m.originY = r.i32();
    return r.ok();
}

bool readBlockLists(IndexReader &r, VectorMapIndex &m)
{
    // With 3 layers the lists start at byte 72.
    if (!r.seek(8 * qint64(m.layers) + 48))
        return false;
    // The loops follow the file order: for each step the block lists of all layers, then their
    // text sizes; the offsets of all steps come only after that.
    m.step.assign(size_t(m.steps), std::vector<VectorMapLayer>(size_t(m.layers)));
    for (auto &layers : m.step) {
        for (VectorMapLayer &layer : layers) {
            const int count = r.i16();
            if (!r.ok() || count < 0)
                return false;
            for (int b = 0; b < count; ++b) {
                const int used = r.i16();
                if (!r.ok() || used < 0 || used > kMapBlockWords)
                    return false;
                layer.blockWords.push_back(used);
            }
        }
        for (VectorMapLayer &layer : layers) {
            layer.textWords = r.i16();
            if (layer.textWords < 0)
                return false;
        }
    }
    for (auto &layers : m.step) {
        for (VectorMapLayer &layer : layers)
            layer.graphicOffset = r.i32();
        for (VectorMapLayer &layer : layers)
            layer.textOffset = r.i32();
    }
    return r.ok();
}

// Every step's blocks (from its layer-0 offset) and every text section lie in the file.
bool dataInside(const VectorMapIndex &m, qint64 size)
{
    for (const auto &layers : m.step) {
        qint64 blocks = 0;
        for (const VectorMapLayer &layer : layers)
            blocks += qint64(layer.blockWords.size());
        // The layers' blocks form one run: layers of 2 and 3 blocks need 40000 bytes from layer
        // 0's offset. readHeader guarantees that layer 0 exists.
        if (!inside(layers[0].graphicOffset, blocks * kMapBlockBytes, size))
            return false;
        for (const VectorMapLayer &layer : layers)
            if (layer.textWords > 0 && !inside(layer.textOffset, 2 * qint64(layer.textWords), size))
                return false;
    }
    return true;
}

} // namespace

qint64 VectorMapIndex::offsetX() const { return std::llabs(qint64(originX) - x0) / unit; }
qint64 VectorMapIndex::offsetY() const { return std::llabs(qint64(originY) - y0) / unit; }

// With bounds 1000000 apart, unit 10 and zoom value 327, q is 100 and the range is 1000.
int VectorMapIndex::rangeX(int zoomValue) const
{
    return int(std::llabs(qint64(x1) - x0) / (qint64(unitsPerPixel(zoomValue)) * unit));
}

int VectorMapIndex::rangeY(int zoomValue) const
{
    return int(std::llabs(qint64(y1) - y0) / (qint64(unitsPerPixel(zoomValue)) * unit));
}

VectorMapIndexResult readVectorMapIndex(QIODevice &file)
{
    VectorMapIndexResult result;
    const qint64 size = file.size();
    // The origin ends at byte 32 and the bounds take the last 16, which makes 48 the least size.
    if (size < 48)
        return result;
    IndexReader reader(file);
    VectorMapIndex &m = result.index;
    // A failed check can leave the index partly filled, so use it only when ok is set.
    result.ok = readHeader(reader, size, m) && readBlockLists(reader, m) && dataInside(m, size);
    return result;
}

} // namespace views
