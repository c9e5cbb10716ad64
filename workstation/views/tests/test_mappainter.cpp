// The vector map file and its painter: a map written byte by byte, painted into images.
#include "platform/codepage.h"
#include "workstation/views/mappainter.h"
#include "workstation/views/mapstate.h"
#include "workstation/views/tests/dvpfixture.h"

#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace views;
using dvp::add;
using dvp::figure;

namespace {

// Builds small vector maps word by word, reads their index from a temporary file or a buffer, and
// paints single zoom steps into images whose pixels are then checked. LoadedMap carries a map
// along that path: load() has to succeed before paint(), which draws from the file and index that
// load() left in the map state. That state outlives a paint, so the pen and the record of a
// reported fault pass from one paint to the next. Broken variants of a good map check what the
// index reader refuses.
constexpr quint16 kRed = 0x001F, kGreen = 0x03E0, kBlue = 0x7C00, kYellow = 0x03FF;
// A five-bit channel is shifted left by three, so its maximum 31 becomes 31 * 8 = 248 and not 255.
// Comparing with Qt's own pure colours would fail. Yellow is the red and green bits together:
// 0x001F | 0x03E0 = 0x03FF.
const QColor red(248, 0, 0), green(0, 248, 0), blue(0, 0, 248), yellow(248, 248, 0), white(Qt::white),
    silver(0xC0, 0xC0, 0xC0);

// Step 0 (zoom 32767, q = 1) with two layers and a text; step 1 (zoom 16383, q = 2).
DvpFile twoLayerMap()
{
    DvpFile f;
    DvpStep s0;
    s0.zoomValue = 32767;
    std::vector<quint16> b;
    // Settings stay in force until another word changes them, so the order of this stream matters.
    // 0x5A01 sets the line style (0 solid, 1 dotted), 0x5A0A the line colour and 0x5A2A the fill
    // colour.
    add(b, {0x5A01, 0, 0x5A0A, kRed});
    add(b, figure(0x5A0D, {10, 10, 100, 10}));
    add(b, {0x5A2A, kGreen});
    add(b, figure(0x5A19, {20, 20, 60, 20, 60, 60, 20, 60}));
    add(b, {0x5A0A, kBlue});
    add(b, figure(0x5A2D, {10, 80, 100, 80}));
    // The fill is made the same blue as the line, so the next figure must show as one 3-pixel
    // band, with no second colour beside it.
    add(b, {0x5A2A, kBlue});
    add(b, figure(0x5AAD, {10, 100, 100, 100}));
    // The dotted style is set before the polygon on purpose: its fill must still come out solid,
    // and the line after it must be dotted without a new style word.
    add(b, {0x5A2A, kYellow, 0x5A0A, kRed, 0x5A01, 1});
    add(b, figure(0x5A39, {120, 20, 160, 20, 160, 60, 120, 60}));
    add(b, figure(0x5A0D, {10, 130, 100, 130}));   // dotted again after the polygon
    DvpLayer l0;
    // A used-word count of -1 puts the whole block in use; a number from 0 up is stored as given.
    l0.blocks.push_back({b, -1});
    // Texts: "Ёжа" and "хата" in CP866.
    l0.text = {0x5A4A, kBlue, 0x5A11, 10, 200, 0, 3, 0x00F0, 0x00A6, 0x00A0};
    // Layer 1: a block whose used-word count is 0: only its first command runs.
    std::vector<quint16> b1;
    // Neither square sets a colour. The first is expected in yellow, the fill left by layer 0, so
    // the settings also carry over from one layer to the next.
    add(b1, figure(0x5A19, {200, 100, 260, 100, 260, 160, 200, 160}));
    add(b1, figure(0x5A19, {300, 100, 360, 100, 360, 160, 300, 160}));
    DvpLayer l1;
    l1.blocks.push_back({b1, 0});
    s0.layers = {l0, l1};

    DvpStep s1;
    // 32767 div 16383 is 2, so coordinates are halved: the line from (0, 20) to (200, 20) lands on
    // y = 10 and ends at x = 100.
    s1.zoomValue = 16383;
    std::vector<quint16> c;
    add(c, {0x5A01, 0, 0x5A0A, kRed});
    add(c, figure(0x5A0D, {0, 20, 200, 20}));
    DvpLayer m0;
    m0.blocks.push_back({c, -1});
    // Each step must supply an entry for both layers, since the layer count is shared by the whole
    // file; the empty one gives a layer without blocks.
    s1.layers = {m0, DvpLayer{}};
    f.steps = {s0, s1};
    return f;
}

// Owns the temporary folder and the map read from it. Members are destroyed in reverse order, so
// the map closes its file before the folder is removed; swapping the two would leave an open file
// in a folder being deleted, which Windows does not allow.
struct LoadedMap {
    QTemporaryDir dir;
    MapState map;
    bool load(const QByteArray &bytes)
    {
        const QString path = dir.filePath("Karta.dvp");
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return false;
        // Closing flushes the buffered bytes; without it the second QFile could see a file that is
        // still incomplete.
        out.close();
        map.vectorFile = std::make_unique<QFile>(path);
        if (!map.vectorFile->open(QIODevice::ReadOnly))
            return false;
        const VectorMapIndexResult r = readVectorMapIndex(*map.vectorFile);
        if (!r.ok)
            return false;
        map.index = r.index;
        map.MapKind = VectorMap;
        // Only the first steps entries of the index's zoom values are in use, so the loop is
        // bounded by the step count and not by the size of the container.
        for (int z = 0; z < r.index.steps; ++z)
            map.ZoomValues.push_back(r.index.zoomValues[size_t(z)]);
        return true;
    }
    QImage paint(int step, MapPaintFault *fault = nullptr)
    {
        // Selects the step to draw. The image is new and white on each call, while map keeps what
        // earlier paints left in it.
        map.ZoomIndex = step;
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        const MapPaintFault f = paintVectorStep(map, p);
        if (fault)
            *fault = f;
        return image;
    }
};

QColor at(const QImage &image, int x, int y) { return image.pixelColor(x, y); }

} // namespace

TEST(Rgb555ToColor, ChannelsShiftedIntoEightBits)
{
    // The top bit has no effect: 0xFFFF gives the same as three full channels and 0x8000 gives
    // black. 0x0421 has the lowest bit of each channel set, and 1 << 3 = 8.
    struct Case {
        quint16 word;
        QColor colour;
    } cases[] = {
        {0x001F, QColor(248, 0, 0)}, {0x03E0, QColor(0, 248, 0)}, {0x7C00, QColor(0, 0, 248)},
        {0xFFFF, QColor(248, 248, 248)}, {0x8000, QColor(0, 0, 0)}, {0x0421, QColor(8, 8, 8)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rgb555ToColor(c.word), c.colour) << std::hex << c.word;
}

TEST(VectorMapIndex, ReadsLayersStepsOffsetsAndBounds)
{
    LoadedMap m;
    ASSERT_TRUE(m.load(twoLayerMap().build()));
    const VectorMapIndex &i = m.map.index;
    EXPECT_EQ(i.layers, 2);
    EXPECT_EQ(i.steps, 2);
    EXPECT_EQ(i.zoomValues[0], 32767);
    EXPECT_EQ(i.zoomValues[1], 16383);
    EXPECT_EQ(i.x1, 400);
    EXPECT_EQ(i.y1, 300);
    ASSERT_EQ(i.step.size(), 2u);
    // blockWords holds one used-word count per block, so its size is the number of blocks. The 0
    // stored for layer 1 must survive reading as a 0, because the painter treats it specially.
    EXPECT_EQ(i.step[0][0].blockWords.size(), 1u);
    EXPECT_EQ(i.step[0][1].blockWords, std::vector<int>{0});
    EXPECT_EQ(i.step[0][0].textWords, 10);
    EXPECT_EQ(i.step[1][1].blockWords.size(), 0u);
    // Ranges: |X1 − X0| div (q × unit): q 1 at step 0, 2 at step 1.
    EXPECT_EQ(i.rangeX(32767), 400);
    EXPECT_EQ(i.rangeY(16383), 150);
}

TEST(VectorMapPainter, StepZeroDrawsEveryCommand)
{
    LoadedMap m;
    ASSERT_TRUE(m.load(twoLayerMap().build()));
    // Starts as a fault, so the check for None passes only if the painter really reported its
    // result.
    MapPaintFault fault = MapPaintFault::Graphic;
    const QImage image = m.paint(0, &fault);
    EXPECT_EQ(fault, MapPaintFault::None);
    EXPECT_EQ(at(image, 50, 10), red);                          // 0x5A0D
    EXPECT_EQ(at(image, 50, 11), white);
    EXPECT_EQ(at(image, 40, 40), green);                        // 0x5A19 filled with the fill colour
    EXPECT_EQ(at(image, 20, 40), red);                          // its outline in the line colour
    EXPECT_EQ(at(image, 50, 80), blue);                         // 0x5A2D: 2 pixels wide
    // A 2-pixel line has no middle pixel row, so the second row may fall on either side of y = 80.
    EXPECT_TRUE(at(image, 50, 79) == blue || at(image, 50, 81) == blue);
    for (int y = 99; y <= 101; ++y)                              // 0x5AAD, fill = line: a 3-pixel line only
        EXPECT_EQ(at(image, 50, y), blue) << y;
    EXPECT_EQ(at(image, 50, 97), white);
    EXPECT_EQ(at(image, 50, 103), white);
    EXPECT_EQ(at(image, 140, 40), yellow);                      // 0x5A39 after a dotted style: solid fill
    EXPECT_EQ(at(image, 140, 20), yellow);                      // its open outline in the fill colour
    // Back to dotted after the polygon: the line has gaps.
    int on = 0, off = 0;
    // The 70 columns from 20 to 89 stay clear of both line ends. Only a minimum of drawn and blank
    // pixels is asked for, which leaves the exact dot pattern open.
    for (int x = 20; x < 90; ++x)
        (at(image, x, 130) == red ? on : off) += 1;
    EXPECT_GT(on, 10);
    EXPECT_GT(off, 10);
    // The 0-word block of layer 1 ran its first command only.
    EXPECT_EQ(at(image, 230, 130), yellow);
    EXPECT_EQ(at(image, 330, 130), white);
    // The text: silver background with dark letters at (10, 200).
    int background = 0, ink = 0;
    // Glyph shapes depend on the installed font, so pixels are counted with loose limits. value()
    // is the largest channel, so the blue set by the text section, at 248, would not count as ink;
    // only dark pixels do.
    for (int y = 200; y < 212; ++y)
        for (int x = 10; x < 30; ++x) {
            const QColor c = at(image, x, y);
            background += c == silver;
            ink += c.value() < 100;
        }
    EXPECT_GT(background, 20);
    EXPECT_GT(ink, 5);
    EXPECT_EQ(at(image, 5, 205), white);
}

TEST(VectorMapPainter, StepOneReadsOnlyItsOwnBlocksAtItsScale)
{
    LoadedMap m;
    ASSERT_TRUE(m.load(twoLayerMap().build()));
    const QImage image = m.paint(1);
    EXPECT_EQ(at(image, 50, 10), red);     // (0, 20)–(200, 20) at q = 2
    EXPECT_EQ(at(image, 150, 10), white);
    EXPECT_EQ(at(image, 40, 40), white);   // nothing of step 0
}

TEST(VectorMapPainter, OriginOffsetMovesTheDrawing)
{
    DvpFile f = twoLayerMap();
    f.unit = 2;
    // The offset is an absolute difference, so the negative originY below also moves the drawing
    // in the positive direction.
    f.originX = 100;   // |100 − 0| div 2 = 50
    f.originY = -40;   // |−40 − 0| div 2 = 20
    LoadedMap m;
    ASSERT_TRUE(m.load(f.build()));
    const QImage image = m.paint(1);
    // The line runs from x = 25 to x = 125 at y = 20; x = 30 is just inside it and x = 20 just
    // before it.
    EXPECT_EQ(at(image, 30, 20), red);   // ((0 + 50) div 2 .. (200 + 50) div 2, (20 + 20) div 2)
    EXPECT_EQ(at(image, 20, 20), white);
}

TEST(VectorMapPainter, FaultsEndTheDrawingAndAreReportedOncePerMap)
{
    struct Case {
        const char *name;
        std::vector<quint16> words;
        std::vector<quint16> text;
        MapPaintFault fault;
        bool cutAfter = false;   // the block's used words end right after `words`
    };
    // All 551 points are really present, as are the 50 characters below, so it is the count that
    // is refused and not missing data.
    std::vector<quint16> tooManyPoints{0x5A0D, 551};
    tooManyPoints.resize(2 + 2 * 551, 5);
    std::vector<quint16> longText{0x5A11, 0, 0, 0, 50};
    longText.resize(5 + 50, 0x41);
    const Case cases[] = {
        {"unknown graphic word", {0x5A77, 0}, {}, MapPaintFault::Graphic},
        {"figure of 551 points", tooManyPoints, {}, MapPaintFault::Graphic},
        {"figure past the used words", {0x5A0D, 3, 0, 0, 10, 10}, {}, MapPaintFault::Graphic, true},
        {"unknown text word", {0x5A01, 0}, {0x5A12, 0}, MapPaintFault::Text},
        {"text of 50 characters", {0x5A01, 0}, longText, MapPaintFault::Text},
        {"text past its section", {0x5A01, 0}, {0x5A11, 0, 0, 0, 4, 0x41}, MapPaintFault::Text},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DvpFile f;
        DvpStep s;
        std::vector<quint16> b{0x5A01, 0, 0x5A0A, kRed};
        add(b, figure(0x5A0D, {10, 10, 100, 10}));
        add(b, c.words);
        // Taken after the words under test and before the next figure. With cutAfter, the
        // three-point figure has only two points inside the used words, and the third must not be
        // read from the words that follow.
        const int used = int(b.size());
        add(b, figure(0x5A0D, {10, 50, 100, 50}));   // after the fault: never drawn
        DvpLayer l;
        l.blocks.push_back({b, c.cutAfter ? used : -1});
        l.text = c.text;
        s.layers = {l};
        f.steps = {s};
        LoadedMap m;
        ASSERT_TRUE(m.load(f.build()));
        MapPaintFault fault = MapPaintFault::None;
        QImage image = m.paint(0, &fault);
        EXPECT_EQ(fault, c.fault);
        EXPECT_EQ(at(image, 50, 10), red);
        // Graphics after a graphic fault are skipped; a text fault comes after them all.
        EXPECT_EQ(at(image, 50, 50), c.fault == MapPaintFault::Graphic ? white : red);
        // The line at y = 50 tells the two kinds apart: a graphic fault stops before it, while the
        // text is read after the graphics and leaves it drawn.
        const QString expected = c.fault == MapPaintFault::Graphic ? "Error graphic comand" : "Error text comand";
        // The first call hands out the message and notes in the map that it was given, so the
        // second call after a repaint returns an empty string although the fault is the same.
        EXPECT_EQ(takeFaultMessage(m.map, fault), expected);
        image = m.paint(0, &fault);
        EXPECT_EQ(fault, c.fault);   // met again, but reported once
        EXPECT_EQ(takeFaultMessage(m.map, fault), QString());
    }
}

TEST(VectorMapPainter, PenAndStyleCarryOverToTheNextPaint)
{
    // A figure before any colour or style word is drawn with what the last paint left.
    DvpFile f;
    DvpStep s;
    // The figure comes before the colour word, so that word can only affect a later paint.
    std::vector<quint16> b = figure(0x5A0D, {10, 10, 100, 10});
    add(b, {0x5A0A, kBlue});
    DvpLayer l;
    l.blocks.push_back({b, -1});
    s.layers = {l};
    f.steps = {s};
    LoadedMap m;
    ASSERT_TRUE(m.load(f.build()));
    // The order of these two calls is the test: the first draws with the initial black and ends
    // with blue set, and the second starts from that blue.
    EXPECT_EQ(at(m.paint(0), 50, 10), QColor(Qt::black));
    EXPECT_EQ(at(m.paint(0), 50, 10), blue);
}

TEST(VectorMapIndex, BrokenMapsAreRefused)
{
    struct Case {
        const char *name;
        std::function<QByteArray()> bytes;
    };
    // Each broken map is a good one with a single change, so a refusal can be put down to that
    // change. The closure copies change because it runs after with() has returned.
    const auto with = [](std::function<void(DvpFile &)> change) {
        return [change] {
            DvpFile f = twoLayerMap();
            change(f);
            return f.build();
        };
    };
    const Case cases[] = {
        {"unit 0", with([](DvpFile &f) { f.unit = 0; })},
        {"zoom value 0", with([](DvpFile &f) { f.steps[1].zoomValue = 0; })},
        // 32767 div -32768 is 0 map units per pixel, and the windows divide by it.
        {"zoom value -32768", with([](DvpFile &f) { f.steps[1].zoomValue = -32768; })},
        {"ten zoom steps", with([](DvpFile &f) { f.stepsField = 10; })},
        {"no zoom step", with([](DvpFile &f) { f.stepsField = 0; })},
        {"truncated file", [] { return twoLayerMap().build().left(9000); }},
        {"offsets past the end",
         [] {
             // Takes out the 8000 bytes just before the last 16 and puts those 16 back. Unlike the
             // plain truncation, this keeps the end of the file intact while the data its offsets
             // lead to is gone.
             QByteArray b = twoLayerMap().build();
             return b.left(b.size() - 16 - 8000) + b.right(16);
         }},
        {"used words over 4000",
         with([](DvpFile &f) { f.steps[0].layers[0].blocks[0].used = 4001; })},
        {"too short for an index", [] { return QByteArray(20, '\0'); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes();
        // QBuffer works on this byte array without owning it, so the array must be a named
        // variable that lives as long as the buffer.
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        EXPECT_FALSE(readVectorMapIndex(buffer).ok);
    }
}
