/*
 * Turns a map description into the bytes of a map file. Each line is parsed into 16-bit words,
 * with figures and texts gathered apart in the current layer, and the first bad line ends the work
 * with its number. When the whole text has passed, the figures are packed into blocks and the file
 * is put together as index, offset table, drawing data and tail. Drawing words are stored high
 * byte first, the other numbers low byte first.
 */
#include "tools/maptool/mapdescription.h"

#include "platform/codepage.h"

#include <QColor>
#include <QStringList>
#include <QtEndian>
#include <vector>

namespace maptool {

namespace {

// A block takes 8000 bytes in the file, however few words it holds.
constexpr int kBlockWords = 4000;

using Words = std::vector<quint16>;

struct Layer {
    std::vector<Words> commands;   // graphic commands, each kept whole inside a block
    Words text;
};

// Only the low 16 bits are written, so the value has to fit them.
void le16(QByteArray &b, qint64 v)
{
    char c[2];
    qToLittleEndian<qint16>(qint16(v), c);
    b.append(c, 2);
}

void le32(QByteArray &b, qint64 v)
{
    char c[4];
    qToLittleEndian<qint32>(qint32(v), c);
    b.append(c, 4);
}

void be16(QByteArray &b, quint16 v)
{
    b.append(char(v >> 8));
    b.append(char(v & 0xFF));
}

// Keeps the top five bits of each channel, with red lowest: #FF8000 gives 31 + (16 << 5) + 0 =
// 0x021F. QColor also accepts colour names, hence the test for '#'.
bool rgb555(const QString &text, quint16 &word)
{
    const QColor c = QColor(text);
    if (!text.startsWith(QLatin1Char('#')) || !c.isValid())
        return false;
    word = quint16((c.red() >> 3) | ((c.green() >> 3) << 5) | ((c.blue() >> 3) << 10));
    return true;
}

// Appends the number of points and then the coordinates from item `from` on. It takes 2 to 550
// whole points, so the longest figure, with five words before its count, is 5 + 1 + 1100 = 1106
// words and fits a block. After a failure `out` may hold part of the points and must be dropped.
bool coordinates(const QStringList &items, int from, Words &out)
{
    const int count = int(items.size()) - from;
    if (count < 4 || count % 2 != 0 || count / 2 > 550)
        return false;
    out.push_back(quint16(count / 2));
    for (int i = from; i < items.size(); ++i) {
        bool ok = false;
        const int v = items[i].toInt(&ok);
        if (!ok || v < -32768 || v > 32767)
            return false;
        out.push_back(quint16(qint16(v)));
    }
    return true;
}

// Splits the layer's commands into blocks of at most 4000 words.
std::vector<Words> blocksOf(const Layer &layer)
{
    std::vector<Words> blocks;
    for (const Words &c : layer.commands) {
        // A figure is never split: when 3500 words are in the block, one of 600 words opens the
        // next.
        if (blocks.empty() || blocks.back().size() + c.size() > size_t(kBlockWords))
            blocks.emplace_back();
        blocks.back().insert(blocks.back().end(), c.begin(), c.end());
    }
    return blocks;
}

QByteArray writeFile(const std::vector<Layer> &layers, const std::vector<qint16> &steps, qint32 sizeX, qint32 sizeY)
{
    const int L = int(layers.size());
    std::vector<std::vector<Words>> blocks;
    for (const Layer &l : layers)
        blocks.push_back(blocksOf(l));
    QByteArray index;
    le16(index, L);
    le16(index, qint64(steps.size()));
    le16(index, 1);
    // Nine slots are written whatever the number of steps; those without a step hold 0.
    for (int z = 0; z < 9; ++z)
        le16(index, z < int(steps.size()) ? steps[size_t(z)] : 0);
    le32(index, 0);
    le32(index, 0);
    index.append(QByteArray(8 * L + 16, '\0'));
    for (size_t z = 0; z < steps.size(); ++z) {
        for (int l = 0; l < L; ++l) {
            le16(index, qint64(blocks[size_t(l)].size()));
            for (const Words &b : blocks[size_t(l)])
                le16(index, qint64(b.size()));
        }
        for (const Layer &l : layers)
            le16(index, qint64(l.text.size()));
    }
    // One copy of the drawing data serves every step: the same figures at every zoom.
    const qint64 dataStart = index.size() + qint64(steps.size()) * 2 * L * 4;
    QByteArray data, offsets;
    std::vector<qint64> graphic, text;
    for (int l = 0; l < L; ++l) {
        // Offsets count from the start of the file, so the index and the offset table are already
        // included in them.
        graphic.push_back(dataStart + data.size());
        for (const Words &b : blocks[size_t(l)]) {
            QByteArray block;
            for (quint16 w : b)
                be16(block, w);
            // Zeros fill the block to its full size; the index holds the number of words really
            // used.
            block.append(QByteArray(2 * kBlockWords - block.size(), '\0'));
            data.append(block);
        }
    }
    for (const Layer &l : layers) {
        text.push_back(dataStart + data.size());
        for (quint16 w : l.text)
            be16(data, w);
    }
    // Must fill exactly the room reckoned in dataStart: 3 steps and 2 layers take 3 * 2 * 2 * 4 =
    // 48 bytes. A change to one without the other shifts the data away from its offsets.
    for (size_t z = 0; z < steps.size(); ++z) {
        for (qint64 g : graphic)
            le32(offsets, g);
        for (qint64 t : text)
            le32(offsets, t);
    }
    QByteArray file = index + offsets + data;
    le32(file, 0);
    le32(file, 0);
    le32(file, sizeX);
    le32(file, sizeY);
    return file;
}

} // namespace

Result buildVectorMap(const QString &description)
{
    Result r;
    // One layer exists from the start, so figures may come before the first "layer" line.
    std::vector<Layer> layers(1);
    std::vector<qint16> steps;
    qint32 sizeX = 0, sizeY = 0;
    const QStringList lines = description.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList items = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString &what = items[0];
        // Valid for this pass only, because adding a layer may move the others in memory. A
        // "layer" line leaves `c` empty, so the reference is not used after that.
        Layer &layer = layers.back();
        Words c;
        quint16 c1 = 0, c2 = 0;
        bool ok = true;
        if (what == QLatin1String("size") && items.size() == 3) {
            sizeX = items[1].toInt(&ok);
            bool okY = false;
            sizeY = items[2].toInt(&okY);
            ok = ok && okY && sizeX > 0 && sizeY > 0;
        } else if (what == QLatin1String("steps") && items.size() >= 2 && items.size() <= 10) {
            for (int i = 1; i < items.size() && ok; ++i) {
                const int v = items[i].toInt(&ok);
                ok = ok && v > 0 && v <= 32767;
                steps.push_back(qint16(v));
            }
        } else if (what == QLatin1String("layer") && items.size() == 1) {
            // While the current layer is empty the line adds nothing, so a leading or repeated
            // "layer" leaves no empty layer behind.
            if (!layer.commands.empty() || !layer.text.empty())
                layers.emplace_back();
        } else if ((what == QLatin1String("dotted") || what == QLatin1String("solid")) && items.size() == 1) {
            layer.commands.push_back({0x5A01, quint16(what == QLatin1String("dotted") ? 1 : 0)});
        } else if (what == QLatin1String("line") && items.size() > 2 && rgb555(items[1], c1) &&
                   (items[2] == QLatin1String("1") || items[2] == QLatin1String("2"))) {
            c = {0x5A0A, c1, quint16(items[2] == QLatin1String("1") ? 0x5A0D : 0x5A2D)};
            ok = coordinates(items, 3, c);
        } else if ((what == QLatin1String("road") || what == QLatin1String("area") || what == QLatin1String("block")) &&
                   items.size() > 3 && rgb555(items[1], c1) && rgb555(items[2], c2)) {
            const quint16 word = what == QLatin1String("road") ? 0x5AAD : what == QLatin1String("area") ? 0x5A19 : 0x5A39;
            c = {0x5A0A, c1, 0x5A2A, c2, word};
            ok = coordinates(items, 3, c);
        } else if (what == QLatin1String("text") && items.size() >= 5 && rgb555(items[1], c1)) {
            bool okX = false, okY = false;
            const int x = items[2].toInt(&okX), y = items[3].toInt(&okY);
            // Words are joined by one space each, however many stood between them. The limit of 49
            // counts bytes after the conversion.
            const QByteArray chars = codepage::toCp866(items.mid(4).join(QLatin1Char(' ')));
            ok = okX && okY && chars.size() <= 49;
            // Seven words come before the characters, so a text of two characters takes nine.
            layer.text.insert(layer.text.end(), {0x5A4A, c1, 0x5A11, quint16(qint16(x)), quint16(qint16(y)), 0,
                                                 quint16(chars.size())});
            // Without the step through quint8 a signed char such as 0x80 would become 0xFF80.
            for (char ch : chars)
                layer.text.push_back(quint16(quint8(ch)));
        } else {
            // Known words end here too when their item count, colour or width did not pass the
            // conditions above.
            ok = false;
        }
        if (!ok) {
            r.error = QStringLiteral("строка %1: %2").arg(n + 1).arg(line);
            return r;
        }
        if (!c.empty())
            layer.commands.push_back(c);
    }
    // An accepted "size" line sets both sizes above zero, so testing sizeX is enough to notice
    // that it is absent.
    if (steps.empty() || sizeX <= 0) {
        r.error = QStringLiteral("в описании нет размера карты (size) и шагов масштаба (steps)");
        return r;
    }
    for (const Layer &l : layers) {
        if (l.commands.empty()) {
            r.error = QStringLiteral("в каждом слое (layer) нужна хотя бы одна фигура");
            return r;
        }
    }
    r.file = writeFile(layers, steps, sizeX, sizeY);
    r.ok = true;
    return r;
}

} // namespace maptool
