/*
 * Builds a complete map file in memory from steps, layers, blocks and texts, so a test can
 * describe a map as plain data. The build method writes the index first, then a table of absolute
 * offsets, then the data, and ends with the four corner coordinates. Offsets depend on the final
 * index size, so the index is finished before any of them is computed. Members filled in by the
 * test can also override computed fields to make a file inconsistent.
 */
#pragma once
// A vector map file built byte by byte from the file's layout: index little-endian,
// drawing words big-endian, 8000-byte blocks.
#include <QByteArray>
#include <QtEndian>
#include <vector>

struct DvpBlock {
    std::vector<quint16> words;
    int used = -1;   // -1: all the words
};

struct DvpLayer {
    std::vector<DvpBlock> blocks;
    std::vector<quint16> text;
};

struct DvpStep {
    qint16 zoomValue = 32767;
    std::vector<DvpLayer> layers;
};

struct DvpFile {
    qint16 unit = 1;
    qint32 originX = 0, originY = 0;
    qint32 x0 = 0, y0 = 0, x1 = 400, y1 = 300;
    std::vector<DvpStep> steps;
    // Raw fields written over the computed ones (for broken maps).
    int stepsField = -1;
    qint64 layer1GraphicShift = 1234;   // layer 1's graphic offset is not used

    // Takes a wide value and keeps its low 16 bits, so sizes and counts can be passed without a
    // cast at each call.
    static void le16(QByteArray &b, qint64 v)
    {
        char c[2];
        qToLittleEndian<qint16>(qint16(v), c);
        b.append(c, 2);
    }
    static void le32(QByteArray &b, qint64 v)
    {
        char c[4];
        qToLittleEndian<qint32>(qint32(v), c);
        b.append(c, 4);
    }
    static void be16(QByteArray &b, quint16 v)
    {
        b.append(char(v >> 8));
        b.append(char(v & 0xFF));
    }

    QByteArray build() const
    {
        // The first step sets the layer count for the whole file: there must be at least one step,
        // and each step needs this same number of layers, because the offset loops below index by
        // it.
        const int L = int(steps.front().layers.size());
        QByteArray index;
        le16(index, L);
        // An override changes only this count; the sizes, offsets and data still describe the real
        // steps.
        le16(index, stepsField >= 0 ? stepsField : int(steps.size()));
        le16(index, unit);
        // The index has nine zoom slots whatever the step count; unused ones hold 0.
        for (int z = 0; z < 9; ++z)
            le16(index, z < int(steps.size()) ? steps[size_t(z)].zoomValue : 0);
        le32(index, originX);
        le32(index, originY);
        index.append(QByteArray(8 * L + 16, '\0'));
        for (const DvpStep &s : steps) {
            for (const DvpLayer &l : s.layers) {
                le16(index, qint64(l.blocks.size()));
                for (const DvpBlock &b : l.blocks)
                    le16(index, b.used >= 0 ? b.used : qint64(b.words.size()));
            }
            for (const DvpLayer &l : s.layers)
                le16(index, qint64(l.text.size()));
        }
        const qint64 offsetsSize = qint64(steps.size()) * 2 * L * 4;
        // Data after the offsets: per step its blocks, then its texts.
        QByteArray data;
        // Offsets count from the start of the file. One step with two layers of one block each and
        // no text has an index of 48 + 16 + 12 = 76 bytes and 16 bytes of offsets, so data starts
        // at 92 and the second block at 8092.
        const qint64 dataStart = index.size() + offsetsSize;
        QByteArray offsets;
        for (const DvpStep &s : steps) {
            std::vector<qint64> graphic, text;
            for (const DvpLayer &l : s.layers) {
                graphic.push_back(dataStart + data.size());
                for (const DvpBlock &b : l.blocks) {
                    QByteArray block;
                    for (quint16 w : b.words)
                        be16(block, w);
                    // Padding keeps blocks at a fixed stride. A block may hold at most 4000 words,
                    // since a longer one would not be cut.
                    block.append(QByteArray(8000 - block.size(), '\0'));
                    data.append(block);
                }
            }
            for (const DvpLayer &l : s.layers) {
                text.push_back(dataStart + data.size());
                for (quint16 w : l.text)
                    be16(data, w);
            }
            // For layers after the first the stored value lies 1234 bytes past the true start
            // unless the test sets the shift to 0.
            for (int l = 0; l < L; ++l)
                le32(offsets, graphic[size_t(l)] + (l > 0 ? layer1GraphicShift : 0));
            for (int l = 0; l < L; ++l)
                le32(offsets, text[size_t(l)]);
        }
        QByteArray file = index + offsets + data;
        le32(file, x0);
        le32(file, y0);
        le32(file, x1);
        le32(file, y1);
        return file;
    }
};

// Drawing words.
namespace dvp {
// Gives the word, the number of points, then the coordinates as 16-bit two's complement: {10, 20,
// -1, 5} becomes word, 2, 10, 20, 0xFFFF, 5. Coordinates must come in pairs.
inline std::vector<quint16> figure(quint16 word, std::initializer_list<int> xy)
{
    std::vector<quint16> w{word, quint16(xy.size() / 2)};
    for (int v : xy)
        w.push_back(quint16(qint16(v)));
    return w;
}
inline void add(std::vector<quint16> &to, const std::vector<quint16> &words) { to.insert(to.end(), words.begin(), words.end()); }
}
