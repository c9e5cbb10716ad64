/*
 * Draws one zoom step of a vector map by running the command words stored in its file.
 * paintVectorStep checks the map and starts an Interpreter, which runs the graphic blocks of all
 * layers first and the text sections after them, so captions lie on top. Commands either set
 * registers or draw with them. The registers belong to MapState, so a colour or style lasts over
 * blocks, layers and paints until changed. The first command that cannot be carried out ends the
 * run with a fault; what was drawn by then remains.
 */
#include "workstation/views/mappainter.h"

#include "platform/codepage.h"
#include "workstation/views/mapstate.h"

#include <QFont>
#include <QPainter>
#include <QPoint>
#include <QtEndian>
#include <array>

namespace views {

namespace {

// Command words; the B forms draw just like their plain ones, and an unlisted word is a fault.
enum : quint16 {
    kStyle = 0x5A01,
    kLineColour = 0x5A0A,
    kFillColour = 0x5A2A,
    kLine1 = 0x5A0D,
    kLine2 = 0x5A2D,
    kLineOutlined = 0x5AAD,
    kPolygon = 0x5A19,
    kPolygonB = 0x5A59,
    kPolygonOutlined = 0x5A39,
    kPolygonOutlinedB = 0x5A79,
    kText = 0x5A11,
    kTextColour = 0x5A4A,
};

const QColor kTextBackground(0xC0, 0xC0, 0xC0);

// Big-endian words of one block or text section with a limit that no command may pass.
class WordStream {
public:
    WordStream(const QByteArray &bytes, int limit) : bytes_(bytes), limit_(limit) {}
    bool next(quint16 &word)
    {
        // limit_ counts words and the array counts bytes, so a short read is caught too: word 3
        // needs bytes 6 and 7.
        if (pos_ >= limit_ || 2 * pos_ + 1 >= bytes_.size())
            return false;
        word = qFromBigEndian<quint16>(bytes_.constData() + 2 * pos_);
        ++pos_;
        return true;
    }
    bool nextSigned(int &value)
    {
        quint16 w = 0;
        if (!next(w))
            return false;
        value = qint16(w);
        return true;
    }
    int position() const { return pos_; }

private:
    // Only a reference: the bytes must outlive the stream.
    const QByteArray &bytes_;
    int limit_;
    int pos_ = 0;
};

class Interpreter {
public:
    Interpreter(MapState &map, QPainter &painter)
        : map_(map), r_(map.registers), p_(painter), q_(map.q()), offX_(map.index.offsetX()),
          offY_(map.index.offsetY())
    {
    }

    MapPaintFault run()
    {
        const auto &layers = map_.index.step[size_t(map_.ZoomIndex)];
        QFile &file = *map_.vectorFile;
        // One seek is enough: the blocks of all layers follow each other in the file and each read
        // moves on to the next.
        if (!file.seek(layers[0].graphicOffset))
            return MapPaintFault::Graphic;
        for (const VectorMapLayer &layer : layers)
            for (int used : layer.blockWords)
                if (!block(file.read(kMapBlockBytes), used))
                    return MapPaintFault::Graphic;
        for (const VectorMapLayer &layer : layers)
            if (layer.textWords > 0 && !texts(file, layer))
                return MapPaintFault::Text;
        return MapPaintFault::None;
    }

private:
    // The block's first command always runs; a block of 0 used words gives it the
    // whole block for its arguments.
    bool block(const QByteArray &bytes, int used)
    {
        // A block takes its full size in the file even when few words are used, so a shorter read
        // is a fault.
        if (bytes.size() != kMapBlockBytes)
            return false;
        WordStream words(bytes, used == 0 ? kMapBlockWords : used);
        do {
            if (!graphic(words))
                return false;
        } while (words.position() < used);
        return true;
    }

    bool graphic(WordStream &w)
    {
        quint16 word = 0, arg = 0;
        if (!w.next(word))
            return false;
        switch (word) {
        case kStyle:
            if (!w.next(arg))
                return false;
            // Kept apart from the pen's own flag because polygons switch to solid for a while and
            // then restore this choice.
            r_.dotted = arg != 0;
            setStyles(r_.dotted);
            return true;
        case kLineColour:
            if (!w.next(arg))
                return false;
            // lineColour is the lasting choice, penColour the one in use; outlined figures swap
            // the latter and put it back.
            r_.lineColour = r_.penColour = Rgb555ToColor(arg);
            return true;
        case kFillColour:
            if (!w.next(arg))
                return false;
            r_.fillColour = r_.brushColour = Rgb555ToColor(arg);
            return true;
        case kLine1:
        case kLine2:
        case kLineOutlined:
        case kPolygon:
        case kPolygonB:
        case kPolygonOutlined:
        case kPolygonOutlinedB:
            return figure(word, w);
        default:
            return false;
        }
    }

    bool figure(quint16 word, WordStream &w)
    {
        int n = 0;
        // The upper limit is the size of points_, which keeps the writes below in bounds; words
        // from 0x8000 read as negative and are refused.
        if (!w.nextSigned(n) || n < 0 || n > kMaxFigurePoints)
            return false;
        for (int i = 0; i < n; ++i) {
            int x = 0, y = 0;
            if (!w.nextSigned(x) || !w.nextSigned(y))
                return false;
            // The offset is added before dividing, in 64 bits: x -30, offset 1000 and q 100 give
            // 9.
            points_[size_t(i)] = QPoint(int((x + offX_) / q_), int((y + offY_) / q_));
        }
        draw(word, n);
        return true;
    }

    void draw(quint16 word, int n)
    {
        const QPoint *pts = points_.data();
        switch (word) {
        case kLine1:
            polyline(pts, n, 1);
            break;
        case kLine2:
            polyline(pts, n, 2);
            break;
        case kLineOutlined:
            polyline(pts, n, 3);
            r_.penColour = r_.fillColour;
            polyline(pts, n, 1);
            r_.penColour = r_.lineColour;
            break;
        default:   // the four polygon words
            // Polygons get a solid border and a fill even in the dotted style, which would
            // otherwise clear the brush.
            setStyles(false);
            r_.penColour = r_.lineColour;
            r_.brushColour = r_.fillColour;
            applyPen(1);
            applyBrush();
            p_.drawPolygon(pts, n);
            if (word == kPolygonOutlined || word == kPolygonOutlinedB) {
                r_.penColour = r_.fillColour;
                // drawPolyline does not join the last point to the first, so unless the data
                // repeats the first point the closing edge keeps the line colour.
                polyline(pts, n, 1);
                r_.penColour = r_.lineColour;
            }
            setStyles(r_.dotted);
            break;
        }
    }

    void polyline(const QPoint *pts, int n, int width)
    {
        applyPen(width);
        p_.drawPolyline(pts, n);
    }

    void setStyles(bool dotted)
    {
        r_.penDotted = dotted;
        r_.brushClear = dotted;
    }

    void applyPen(int width)
    {
        QPen pen(r_.penColour, width, r_.penDotted ? Qt::DotLine : Qt::SolidLine);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        p_.setPen(pen);
    }

    void applyBrush() { p_.setBrush(r_.brushClear ? QBrush(Qt::NoBrush) : QBrush(r_.brushColour)); }

    bool texts(QFile &file, const VectorMapLayer &layer)
    {
        if (!file.seek(layer.textOffset))
            return false;
        // A file that ends early gives fewer bytes, and the stream then fails before textWords is
        // reached.
        const QByteArray bytes = file.read(2 * qint64(layer.textWords));
        WordStream w(bytes, layer.textWords);
        while (w.position() < layer.textWords)
            if (!textCommand(w))
                return false;
        return true;
    }

    bool textCommand(WordStream &w)
    {
        quint16 word = 0, arg = 0;
        if (!w.next(word))
            return false;
        if (word == kTextColour) {
            if (!w.next(arg))
                return false;
            r_.textColour = r_.penColour = Rgb555ToColor(arg);
            return true;
        }
        if (word != kText)
            return false;
        int x = 0, y = 0, n = 0;
        if (!w.nextSigned(x) || !w.nextSigned(y) || !w.next(arg) || !w.nextSigned(n) || n < 0 || n > kMaxTextChars)
            return false;
        QByteArray chars;
        for (int i = 0; i < n; ++i) {
            if (!w.next(arg))
                return false;
            // One word per character, the code page byte in its low half: 0x0041 is "A".
            chars.append(char(arg & 0xFF));
        }
        drawText(QPoint(int((x + offX_) / q_), int((y + offY_) / q_)), codepage::fromCp866(chars));
        return true;
    }

    void drawText(const QPoint &at, const QString &text)
    {
        r_.brushColour = kTextBackground;
        r_.brushClear = false;
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(10);
        p_.setFont(font);
        p_.setPen(Qt::black);
        p_.setBackgroundMode(Qt::OpaqueMode);
        p_.setBackground(kTextBackground);
        p_.drawText(QRect(at, QSize(4096, 64)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        // Left opaque, the mode would also fill the gaps of dotted lines.
        p_.setBackgroundMode(Qt::TransparentMode);
    }

    MapState &map_;
    MapRegisters &r_;
    QPainter &p_;
    qint64 q_;
    qint64 offX_, offY_;
    std::array<QPoint, kMaxFigurePoints> points_;
};

} // namespace

QColor Rgb555ToColor(quint16 word)
{
    // Red is in the lowest five bits, then green, then blue; the top bit is ignored. Shifting by 3
    // gives at most 248, so 0x001F is (248, 0, 0).
    return QColor((word & 0x1F) << 3, ((word >> 5) & 0x1F) << 3, ((word >> 10) & 0x1F) << 3);
}

MapPaintFault paintVectorStep(MapState &map, QPainter &painter)
{
    // Having no vector map or step to paint is not a fault. Past this test the Interpreter uses
    // the file and indexes the step without checks of its own.
    if (map.MapKind != VectorMap || !map.vectorFile || map.ZoomIndex < 0 || map.ZoomIndex >= int(map.index.step.size()))
        return MapPaintFault::None;
    return Interpreter(map, painter).run();
}

QString takeFaultMessage(MapState &map, MapPaintFault fault)
{
    // One message per map while faultReported stays set, so repeated paints do not repeat it.
    if (fault == MapPaintFault::None || map.faultReported)
        return QString();
    map.faultReported = true;
    return fault == MapPaintFault::Graphic ? QStringLiteral("Error graphic comand") : QStringLiteral("Error text comand");
}

} // namespace views
