// The heat-system schematic as shapes for a 650 x 400 panel: the expected rectangles
// are worked out by hand from step = (650 - 250) / 5 = 80 and the pipe tops
// y(i) = 400 / 3 + i * 400 / 4 = 133, 233, 333.
#include "workstation/core/meterstate.h"
#include "workstation/views/schemedrawing.h"
#include "workstation/views/schemepage.h"

#include <QRect>

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

using ws::SchemeShape;

namespace {

const std::array<int, 5> kColours{0xC0C0C0, 0x000000, 0x00FF00, 0x00FFFF, 0x0000FF};
constexpr int W = 650, H = 400;
constexpr quint32 kOwn = 0x0F012345;   // meter 12345

ws::MeterState heatSystem()
{
    ws::MeterState r;
    r.Number = 12345;
    r.SchemeCode = "[2р]";
    r.FlowCount = 2;
    r.FlowSource = {0x123, 0x456, 0};
    for (size_t k = 0; k < 4; ++k) {
        r.G[k] = 12.5f, r.Gmin[k] = 1, r.Gmax[k] = 20;
        r.t[k] = 50, r.tmin[k] = 0, r.tmax[k] = 100;
        r.P[k] = 5, r.Pmin[k] = 0, r.Pmax[k] = 10;
    }
    return r;
}

SchemeShape rect(int l, int t, int r, int b, int brush, int pen = 0)
{
    SchemeShape s;
    s.kind = SchemeShape::Rectangle;
    s.left = l, s.top = t, s.right = r, s.bottom = b, s.brush = brush, s.pen = pen;
    return s;
}

SchemeShape fill(int l, int t, int r, int b)
{
    SchemeShape s;
    s.kind = SchemeShape::Fill;
    s.left = l, s.top = t, s.right = r, s.bottom = b;
    return s;
}

SchemeShape tri(QPoint a, QPoint b, QPoint c)
{
    SchemeShape s;
    s.kind = SchemeShape::Triangle;
    s.corners = {a, b, c};
    return s;
}

SchemeShape pic(int index, int l, int t, int r, int b)
{
    SchemeShape s;
    s.kind = SchemeShape::Picture;
    s.picture = index;
    s.left = l, s.top = t, s.right = r, s.bottom = b;
    return s;
}

SchemeShape text(const char *t, int x, int y)
{
    SchemeShape s;
    s.kind = SchemeShape::Label;
    s.left = x, s.top = y;
    s.text = QString::fromUtf8(t);
    return s;
}

SchemeShape value(const char *t, int l, int top, int r, int b, int colour)
{
    SchemeShape s;
    s.kind = SchemeShape::ValueBox;
    s.left = l, s.top = top, s.right = r, s.bottom = b, s.brush = colour;
    s.text = QString::fromUtf8(t);
    return s;
}

int count(const std::vector<SchemeShape> &shapes, const SchemeShape &s)
{
    return int(std::count(shapes.begin(), shapes.end(), s));
}

std::string describe(const SchemeShape &s)
{
    return QStringLiteral("kind %1 (%2,%3,%4,%5) '%6'")
        .arg(s.kind).arg(s.left).arg(s.top).arg(s.right).arg(s.bottom).arg(s.text).toStdString();
}

bool hasLabel(const std::vector<SchemeShape> &shapes, const QString &t)
{
    return std::any_of(shapes.begin(), shapes.end(),
                       [&t](const SchemeShape &s) { return s.kind == SchemeShape::Label && s.text == t; });
}

} // namespace

TEST(SchemeDrawing, TwoPipesTwoFlowMetersWithoutBus)
{
    const std::vector<SchemeShape> expected = {
        rect(25, 133, 625, 143, 0xFFFFFF), rect(25, 138, 625, 140, 0xFF0000, 0xFF0000),
        fill(5, 138, 15, 139), tri({15, 134}, {15, 142}, {21, 138}),
        rect(25, 233, 625, 243, 0xFFFFFF), rect(25, 238, 625, 240, 0xFF0000, 0xFF0000),
        fill(10, 238, 20, 239), tri({10, 234}, {10, 242}, {4, 238}),
        // Flow meter 1 on pipe 0, wired to the heat computer's right edge.
        pic(1, 510, 68, 590, 168), fill(580, 98, 590, 97), fill(590, 29, 591, 98), fill(80, 29, 590, 30),
        text("G1", 540, 130), text("000123", 525, 85), value("12,50000", 518, 100, 582, 115, 0x00FF00),
        // Flow meter 2 on pipe 1, its wires one step further.
        pic(1, 510, 168, 590, 268), fill(580, 198, 600, 197), fill(600, 25, 601, 198), fill(80, 25, 600, 26),
        text("G2", 540, 230), text("000456", 525, 185), value("12,50000", 518, 200, 582, 215, 0x00FF00),
        rect(0, 20, 80, 120, 0xFFFFFF), pic(0, 1, 21, 79, 119),
    };
    const std::vector<SchemeShape> shapes = ws::heatSchemeShapes(heatSystem(), W, H, false, kColours);
    ASSERT_EQ(shapes.size(), expected.size());
    for (size_t i = 0; i < shapes.size(); ++i)
        EXPECT_EQ(shapes[i], expected[i]) << i << ": " << describe(shapes[i]);
}

TEST(SchemeDrawing, OneFlowReturnSchemePutsItsMeterOnPipe1)
{
    ws::MeterState r = heatSystem();
    r.SchemeCode = "М[1в]";
    r.FlowCount = 1;
    const std::vector<SchemeShape> shapes = ws::heatSchemeShapes(r, W, H, true, kColours);
    EXPECT_EQ(count(shapes, rect(25, 233, 625, 243, 0xFFFFFF)), 0);   // one pipe only
    EXPECT_EQ(count(shapes, pic(1, 510, 168, 590, 268)), 1);
    // On the bus: a wire to it and a riser up to the bus line.
    EXPECT_EQ(count(shapes, fill(580, 198, 600, 197)), 1);
    EXPECT_EQ(count(shapes, fill(600, 37, 603, 198)), 1);
    EXPECT_EQ(count(shapes, fill(80, 37, 600, 38)), 1);
    EXPECT_EQ(count(shapes, text("CAN", 610, 50)), 1);
}

TEST(SchemeDrawing, TemperaturesOnTheOwnHeadAndOnFlowMeterHeads)
{
    ws::MeterState r = heatSystem();
    r.TempCount = 3;
    r.TempSource = {0x456, 0x123, int(kOwn), 0};
    const std::vector<SchemeShape> shapes = ws::heatSchemeShapes(r, W, H, false, kColours);
    // t1 (n = 0) on the head of flow meter 2 (r = 1): n < r, drawn above the pipe's underside.
    EXPECT_EQ(count(shapes, fill(100, 185, 520, 186)), 1);
    EXPECT_EQ(count(shapes, fill(100, 144, 101, 185)), 1);
    EXPECT_EQ(count(shapes, tri({100, 144}, {96, 150}, {104, 150})), 1);
    EXPECT_EQ(count(shapes, text("t1", 96, 118)), 1);
    EXPECT_EQ(count(shapes, value("50,00", 80, 98, 120, 113, 0x00FF00)), 1);
    // t2 (n = 1) on the head of flow meter 1 (r = 0): n >= r, on top of pipe 1.
    EXPECT_EQ(count(shapes, fill(180, 90, 520, 91)), 1);
    EXPECT_EQ(count(shapes, fill(180, 226, 181, 90)), 1);
    EXPECT_EQ(count(shapes, tri({180, 232}, {176, 226}, {184, 226})), 1);
    EXPECT_EQ(count(shapes, text("t2", 176, 243)), 1);
    EXPECT_EQ(count(shapes, value("50,00", 160, 258, 200, 273, 0x00FF00)), 1);
    // t3 (n = 2) on the heat computer's own head: drawn in the pass of each pipe.
    EXPECT_EQ(count(shapes, fill(80, 44, 260, 45)), 2);
    EXPECT_EQ(count(shapes, fill(260, 44, 261, 326)), 2);
    EXPECT_EQ(count(shapes, tri({260, 332}, {256, 326}, {264, 326})), 2);
    EXPECT_EQ(count(shapes, text("t3", 256, 343)), 2);
    // A source that is neither: not drawn.
    r.TempSource = {0, 0x999, 0, 0};
    const std::vector<SchemeShape> none = ws::heatSchemeShapes(r, W, H, false, kColours);
    EXPECT_FALSE(hasLabel(none, "t1"));
    EXPECT_FALSE(hasLabel(none, "t2"));
}

TEST(SchemeDrawing, PressuresOnTheOwnHeadAndAFlowMeterHead)
{
    ws::MeterState r = heatSystem();
    r.PressCount = 2;
    r.PressSource = {int(kOwn), 0x456, 0};
    const std::vector<SchemeShape> shapes = ws::heatSchemeShapes(r, W, H, false, kColours);
    // P1 (n = 0, x = 3 * 80 + 100 = 340) own head: tap on top of pipe 0.
    EXPECT_EQ(count(shapes, fill(80, 40, 340, 41)), 2);
    EXPECT_EQ(count(shapes, fill(340, 40, 341, 129)), 2);
    EXPECT_EQ(count(shapes, fill(336, 129, 344, 131)), 2);
    EXPECT_EQ(count(shapes, text("P1", 333, 143)), 2);
    // P2 (n = 1, x = 420) on flow meter 2 (r = 1): n >= r, tap on top of pipe 1.
    EXPECT_EQ(count(shapes, fill(420, 205, 650 - 130, 206)), 1);
    EXPECT_EQ(count(shapes, fill(420, 229, 421, 205)), 1);
    EXPECT_EQ(count(shapes, fill(416, 229, 424, 231)), 1);
    EXPECT_EQ(count(shapes, value("5,00", 404, 258, 436, 273, 0x00FF00)), 1);
}

TEST(SchemeDrawing, ProgrammedTemperaturesAreNotDrawn)
{
    ws::MeterState r = heatSystem();
    r.SchemeCode = "M[3р]";   // Latin M: three programmed channels
    r.TempCount = 4;
    r.TempSource = {int(kOwn), int(kOwn), int(kOwn), int(kOwn)};
    r.IbErrors = 1 << 28;
    const std::vector<SchemeShape> shapes = ws::heatSchemeShapes(r, W, H, true, kColours);
    EXPECT_TRUE(hasLabel(shapes, "t1"));
    for (const char *t : {"t2", "t3", "t4"})
        EXPECT_FALSE(hasLabel(shapes, QString::fromLatin1(t))) << t;
}

TEST(SchemeDrawing, NoPipesNothingAtAll)
{
    ws::MeterState r = heatSystem();
    r.FlowCount = 0;
    r.PressCount = 0;
    r.TempCount = 4;
    r.TempSource = {int(kOwn), int(kOwn), int(kOwn), int(kOwn)};
    EXPECT_TRUE(ws::heatSchemeShapes(r, W, H, true, kColours).empty());
}

TEST(SchemeDrawing, ValueBoxesAndContractColours)
{
    ws::MeterState r = heatSystem();
    r.TempCount = 2;
    r.TempSource = {int(kOwn), int(kOwn), 0, 0};
    r.t[0] = 123.45f;
    r.ExchangeFlags = 1 << 18;   // contract t2, label unchanged
    const std::vector<SchemeShape> shapes = ws::heatSchemeShapes(r, W, H, false, kColours);
    // Six characters: 48 pixels wide, centred on x = 100; above its 100 °C: out of limits.
    EXPECT_EQ(count(shapes, value("123,45", 76, 158, 124, 173, 0x0000FF)), 2);
    EXPECT_EQ(count(shapes, value("50,00", 160, 258, 200, 273, 0x00FFFF)), 2);
    EXPECT_EQ(count(shapes, text("t2", 176, 243)), 2);
    r.ExchangeFlags = 1 << 26;
    EXPECT_TRUE(hasLabel(ws::heatSchemeShapes(r, W, H, false, kColours), "t2(д)"));
}

TEST(SchemeDrawing, ChannelStates)
{
    ws::MeterState r = heatSystem();
    r.TempCount = 4;
    r.PressCount = 3;
    EXPECT_EQ(ws::TempChannelState(r, 1), 2);
    r.t[0] = 101;
    EXPECT_EQ(ws::TempChannelState(r, 1), 4);
    r.ControlMask = 1 << 24;
    EXPECT_EQ(ws::TempChannelState(r, 1), 2);
    r.NoAnswer = true;
    EXPECT_EQ(ws::TempChannelState(r, 1), 1);
    r.SwitchedOff = true;
    EXPECT_EQ(ws::PressChannelState(r, 1), 0);
    r = heatSystem();
    r.PressCount = 3;
    r.IbErrors = 1 << 30;
    EXPECT_EQ(ws::PressChannelState(r, 3), 5);   // "[2р]": the last two are programmed
    EXPECT_EQ(ws::PressChannelState(r, 2), 5);
    EXPECT_EQ(ws::PressChannelState(r, 1), 2);
    r.ExchangeFlags = 1 << 12;
    EXPECT_EQ(ws::PressChannelState(r, 2), 3);
    // A flow is judged by its volume, whatever is shown.
    r = heatSystem();
    r.Gm[0] = 50;
    EXPECT_EQ(ws::FlowChannelState(r, 1), 2);
    r.G[1] = std::nanf("");
    EXPECT_EQ(ws::FlowChannelState(r, 2), 4);
    r.ExchangeFlags = 1 << 30;
    EXPECT_EQ(ws::FlowChannelState(r, 3), 3);
}

// A heat system polled only for an answer (its state row all NULL, read as zeros): every
// value box stands where a reading would, as wide, but empty, on neutral grey (not the
// colour of "Норма"); with the link lost, in the no-link colour. Zeros under limits of 1 ... 20
// would otherwise be shown, and shown out of limits.
TEST(SchemeDrawing, ValuesNeverReadLeaveTheBoxesEmptyAndUnjudged)
{
    ws::MeterState read = heatSystem();
    read.TempCount = 2;
    read.PressCount = 2;
    read.TempSource = {int(kOwn), int(kOwn), 0, 0};
    read.PressSource = {int(kOwn), int(kOwn), 0};
    read.G = {}, read.t = {}, read.P = {};
    const std::vector<SchemeShape> asRead = ws::heatSchemeShapes(read, W, H, false, kColours);
    ASSERT_EQ(count(asRead, value("0,00000", 522, 100, 578, 115, kColours[4])), 1);   // G1 below its 1
    ws::MeterState never = read;
    never.ValuesRead = false;
    for (const bool linked : {true, false}) {
        never.NoAnswer = !linked;
        const std::vector<SchemeShape> shapes = ws::heatSchemeShapes(never, W, H, false, kColours);
        ASSERT_EQ(shapes.size(), asRead.size());
        int boxes = 0;
        for (size_t i = 0; i < shapes.size(); ++i) {
            SchemeShape expected = asRead[i];
            if (expected.kind == SchemeShape::ValueBox) {
                ++boxes;
                expected.text.clear();
                expected.brush = linked ? ws::kSchemeUnread : kColours[1];
            }
            EXPECT_EQ(shapes[i], expected) << linked << " " << describe(shapes[i]);
        }
        EXPECT_EQ(boxes, 2 + 2 * 2 + 2 * 2) << linked;   // each flow; t1, t2, P1, P2 in both pipes' passes
        EXPECT_EQ(ws::TempChannelState(never, 1), linked ? 2 : 1);
        EXPECT_EQ(ws::PressChannelState(never, 1), linked ? 2 : 1);
        EXPECT_EQ(ws::FlowChannelState(never, 1), linked ? 2 : 1);
    }
}

TEST(SchemeDrawing, OwnHeadAddressAndCanBus)
{
    EXPECT_EQ(ws::OwnHeadAddress(12345), 0x0F012345u);
    EXPECT_EQ(ws::OwnHeadAddress(11111111), 0x1F111111u);
    EXPECT_EQ(ws::OwnHeadAddress(0), 0x0F000000u);
    EXPECT_TRUE(ws::schemeHasCan("М[3зв]"));    // Cyrillic М
    EXPECT_TRUE(ws::schemeHasCan("M[2o]"));     // Latin M
    EXPECT_FALSE(ws::schemeHasCan("[2р]"));
    EXPECT_FALSE(ws::schemeHasCan(""));
}

namespace {

// Labels 7 pixels a character and 14 high.
int sevenPerCharacter(const QString &t)
{
    return 7 * int(t.size());
}

QRect covered(const SchemeShape &s)
{
    if (s.kind == SchemeShape::Label)
        return QRect(s.left, s.top, sevenPerCharacter(s.text), 14);
    return QRect(QPoint(s.left, s.top), QPoint(s.right - 1, s.bottom - 1));
}

} // namespace

TEST(SchemeTexts, TheDefaultSplitsCrowdedSchemeKeepsEveryTextClearOfPicturesAndTexts)
{
    // A small panel of a four-temperature, three-pressure, three-flow heat system with
    // its sensors on the meter's own head: the Part's places put the flow meters'
    // labels and boxes on their pictures, and the pictures overlap.
    constexpr int w = 360, h = 200;
    ws::MeterState r = heatSystem();
    r.TempCount = 4, r.PressCount = 3, r.FlowCount = 3;
    r.FlowSource = {0x123, 0x456, 0x789};
    r.TempSource = {int(kOwn), int(kOwn), int(kOwn), int(kOwn)};
    r.PressSource = {int(kOwn), int(kOwn), int(kOwn)};
    std::vector<SchemeShape> shapes = ws::heatSchemeShapes(r, w, h, true, kColours);
    ws::separateSchemeTexts(shapes, h, sevenPerCharacter, 14);

    std::vector<QRect> pictures, texts;
    for (const SchemeShape &s : shapes) {
        EXPECT_EQ(count(shapes, s), 1) << describe(s);
        if (s.kind == SchemeShape::Picture)
            pictures.push_back(covered(s));
    }
    int flowTexts = 0;
    for (const SchemeShape &s : shapes) {
        if (s.kind != SchemeShape::Label && s.kind != SchemeShape::ValueBox)
            continue;
        const QRect area = covered(s);
        for (const QRect &p : pictures)
            EXPECT_FALSE(area.intersects(p)) << describe(s);
        for (const QRect &t : texts)
            EXPECT_FALSE(area.intersects(t)) << describe(s);
        texts.push_back(area);
        if (s.text.startsWith('G') || s.text.startsWith("000") || s.text == "12,50000") {
            ++flowTexts;
            EXPECT_LE(area.right(), w - 140 - 2) << describe(s);   // beside the flow meters
        }
    }
    EXPECT_EQ(flowTexts, 9);
    // Every sensor's label and box are there once: t1..t4, P1..P3.
    for (const char *name : {"t1", "t2", "t3", "t4", "P1", "P2", "P3"})
        EXPECT_TRUE(hasLabel(shapes, QString::fromLatin1(name))) << name;
}

TEST(SchemeTexts, AFlowsNameBesideItsMeterStandsAboveThePipeNotAcrossIt)
{
    // The Part's place of "G1" and "G2" is on the flow meter's picture, three pixels
    // above the pipe's top: put out beside the meter it would cross the pipe's lines.
    const QSize sizes[] = {{360, 200}, {372, 330}, {640, 400}};
    for (const QSize &size : sizes) {
        std::vector<SchemeShape> shapes = ws::heatSchemeShapes(heatSystem(), size.width(), size.height(), true, kColours);
        ws::separateSchemeTexts(shapes, size.height(), sevenPerCharacter, 14);
        std::vector<QRect> pipes, pictures;
        for (const SchemeShape &s : shapes) {
            if (s.kind == SchemeShape::Rectangle && s.brush == 0xFFFFFF && s.left == 25)
                pipes.push_back(covered(s));
            if (s.kind == SchemeShape::Picture)
                pictures.push_back(covered(s));
        }
        ASSERT_EQ(pipes.size(), 2u);
        int names = 0;
        for (const SchemeShape &s : shapes) {
            if (s.kind != SchemeShape::Label || !s.text.startsWith('G'))
                continue;
            ++names;
            const QRect name = covered(s);
            const std::string what = s.text.toStdString() + " at " + std::to_string(size.width()) + "x"
                                     + std::to_string(size.height());
            EXPECT_LE(name.right(), size.width() - 140 - 2) << what;
            EXPECT_GE(name.top(), 0) << what;
            for (const QRect &r : pipes)
                EXPECT_FALSE(name.intersects(r)) << what;
            for (const QRect &r : pictures)
                EXPECT_FALSE(name.intersects(r)) << what;
        }
        EXPECT_EQ(names, 2);
    }
}

TEST(SchemeTexts, ASensorMovedClearOfAnotherTextNeverLandsAcrossAPipe)
{
    // Sensors on both flow meters' heads and on the own head, as a boiler house's hot
    // water has them: P1 read on flow meter 2's head stands above pipe 0 beside flow
    // meter 1's value, which pushes it aside; one step down would put its box on the
    // pipe and its name across the pipe's lines.
    const QSize sizes[] = {{360, 200}, {372, 330}, {397, 533}, {420, 460}, {640, 400}};
    ws::MeterState r = heatSystem();
    r.TempCount = 2, r.PressCount = 2;
    r.TempSource = {int(kOwn), 0x456, 0, 0};
    r.PressSource = {0x456, 0x123, 0};
    for (const QSize &size : sizes) {
        std::vector<SchemeShape> shapes = ws::heatSchemeShapes(r, size.width(), size.height(), true, kColours);
        ws::separateSchemeTexts(shapes, size.height(), sevenPerCharacter, 14);
        std::vector<QRect> pipes;
        for (const SchemeShape &s : shapes)
            if (s.kind == SchemeShape::Rectangle && s.brush == 0xFFFFFF && s.left == 25)
                pipes.push_back(covered(s).adjusted(0, 2, 0, -2));   // the pipe's lines
        ASSERT_EQ(pipes.size(), 2u);
        for (const SchemeShape &s : shapes) {
            if (s.kind != SchemeShape::Label && s.kind != SchemeShape::ValueBox)
                continue;
            for (const QRect &pipe : pipes)
                EXPECT_FALSE(covered(s).intersects(pipe))
                    << describe(s) << " at " << size.width() << "x" << size.height();
        }
        for (const char *name : {"t1", "t2", "P1", "P2"})
            EXPECT_TRUE(hasLabel(shapes, QString::fromLatin1(name))) << name;
    }
}

TEST(SchemeTexts, OverlappingTextsMoveDownByTheirHeightOrUpAtTheBottom)
{
    std::vector<SchemeShape> shapes = {
        value("1,00", 100, 50, 132, 65, 0), value("2,00", 110, 55, 142, 70, 0),    // the later one moves down 15
        value("3,00", 300, 185, 332, 200, 0), value("4,00", 300, 185, 340, 200, 1), // no room below: up 15
        value("6,00", 190, 40, 222, 55, 0),
        text("P1", 200, 20), value("5,00", 195, 35, 227, 50, 0),  // a sensor's name and value move as one
    };
    ws::separateSchemeTexts(shapes, 200, sevenPerCharacter, 14);
    const std::vector<SchemeShape> expected = {
        value("1,00", 100, 50, 132, 65, 0), value("2,00", 110, 70, 142, 85, 0),
        value("3,00", 300, 185, 332, 200, 0), value("4,00", 300, 170, 340, 185, 1),
        value("6,00", 190, 40, 222, 55, 0),
        text("P1", 200, 80), value("5,00", 195, 95, 227, 110, 0),
    };
    ASSERT_EQ(shapes.size(), expected.size());
    for (size_t i = 0; i < shapes.size(); ++i)
        EXPECT_EQ(shapes[i], expected[i]) << i << ": " << describe(shapes[i]);
}
