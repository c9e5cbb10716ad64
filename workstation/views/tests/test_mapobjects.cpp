// Map objects and map files without a window: the hint text, the hit square and the
// hit list, the map command and the raster list.
#include "workstation/core/meterstate.h"
#include "workstation/views/mapcommand.h"
#include "workstation/views/mapobjects.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace views;

// Checks the logic behind the map windows on plain values and one in-memory image: a meter state
// goes in, and a hint text, a marker hit or painted pixels come out. The hint cases show which
// state wins when several apply, and the marker tests tie map coordinates to pixels through a
// divisor in map units per pixel. The hit list test is one running sequence, where the expected
// cursor depends on the steps before it. The parser tests feed in well-formed and broken input and
// compare the parts or the ok flag.
TEST(MapObjectHint, FirstStateThatApplies)
{
    struct Case {
        const char *name;
        std::function<void(ws::MeterState &)> set;
        QString text;
    };
    // The expected texts fix an order of precedence: being switched off hides an alarm, a missing
    // answer is told even if values were never read, and summer mode 2 replaces the stopped count.
    // The summer mode is the number in IbErrors from bit 12 up: 1 << 13 is 2 and 3 << 12 is 3,
    // while 4 << 12 names no mode and leaves the state normal.
    const Case cases[] = {
        {"normal", [](ws::MeterState &) {}, "норма"},
        {"switched off with an alarm", [](ws::MeterState &m) { m.SwitchedOff = true; m.AlarmMask = 1; }, "отключен"},
        {"no answer", [](ws::MeterState &m) { m.NoAnswer = true; }, "нет связи"},
        {"answers, values never read", [](ws::MeterState &m) { m.ValuesRead = false; }, ""},
        {"no answer, values never read", [](ws::MeterState &m) { m.ValuesRead = false; m.NoAnswer = true; }, "нет связи"},
        {"counting off", [](ws::MeterState &m) { m.ExchangeFlags = 1 << 7; }, "счет выключен"},
        {"counting stopped", [](ws::MeterState &m) { m.ExchangeFlags = 1 << 3; }, "останов счета"},
        {"stopped in summer mode 2", [](ws::MeterState &m) { m.ExchangeFlags = 1 << 3; m.IbErrors = 1 << 13; }, "лето2"},
        {"equipment failure", [](ws::MeterState &m) { m.ExchangeFlags = 1 << 1; }, "отказ оборудования"},
        {"contract", [](ws::MeterState &m) { m.AlarmMask = 1 << 30; }, "договор"},
        {"summer 3", [](ws::MeterState &m) { m.IbErrors = 3 << 12; }, "лето3"},
        {"summer bits 4 and nothing else", [](ws::MeterState &m) { m.IbErrors = 4 << 12; }, "норма"},
        {"t1 low and t2 high",
         [](ws::MeterState &m) { m.TempCount = 2; m.AlarmMask = (1 << 0) | (1 << 5); },
         "ОШИБКА\n        t1 < tmin\n        t2 > tmax"},
        {"t3 without exchange, P1 high, G2 low, W high",
         [](ws::MeterState &m) {
             m.TempCount = 3;
             m.PressCount = 1;
             m.FlowCount = 2;
             // Needed for the W line: the last case sets a W bit without it and gets the bare
             // heading.
             m.HeatCounted = true;
             // Bit 5 marks t3 as without exchange. That line stands alone for t3, although bit 2
             // of AlarmMask is set too; the other three alarm bits give the lines for P1, G2 and
             // W, in that order.
             m.IbErrors = 1 << 5;
             m.AlarmMask = (1 << 2) | (1 << 12) | (1 << 17) | (1 << 25);
         },
         "ОШИБКА\n        t3 - нет обмена с ИБ\n        P1 > Pmax\n        G2 < Gmin\n        W > Wmax"},
        {"flow head without exchange", [](ws::MeterState &m) { m.FlowCount = 1; m.IbErrors = 1; },
         "ОШИБКА\n        G1 - нет обмена с ИБ"},
        {"W limits ignored without heat", [](ws::MeterState &m) { m.AlarmMask = 1 << 24; }, "ОШИБКА"},
    };
    for (const Case &c : cases) {
        // A new state for each case keeps flags from leaking into the next one; the first case
        // shows that the defaults alone read as normal.
        ws::MeterState m;
        c.set(m);
        EXPECT_EQ(MapObjectHint(m), QStringLiteral("\nсостояние: ") + c.text) << c.name;
    }
}

TEST(MapObjectHint, BlockNamesAddressMeterSchemeAndSystem)
{
    ws::MeterState m;
    m.Street = QStringLiteral("Садовая");
    m.House = QStringLiteral("12а");
    m.Number = 4711;
    m.SchemeCode = QStringLiteral("1.2");
    m.SystemTypeName = QStringLiteral("ГВС");
    EXPECT_EQ(mapHintBlock(m), QStringLiteral("Садовая 12а № 4711\n1.2 - ГВС\nсостояние: норма"));
}

TEST(MarkerHit, NinePixelSquare)
{
    // Offsets from -4 to 4 hit, so the square spans 4 + 1 + 4 = 9 pixels. An offset of 5 on one
    // axis is enough to miss, even with the other in range.
    const QPoint o(100, 50);
    for (const auto &[dx, dy, hit] : {std::tuple{0, 0, true}, {4, 4, true}, {-4, -4, true}, {5, 0, false},
                                      {-5, 0, false}, {0, 5, false}, {4, -5, false}})
        EXPECT_EQ(markerHit(o, o + QPoint(dx, dy)), hit) << dx << "," << dy;
    // At 327 map units per pixel, 3270 div 327 is 10, and 6547 div 327 is 20 with the remainder 7
    // dropped.
    ws::MeterState m;
    m.MapX = 3270;
    m.MapY = 6547;
    EXPECT_EQ(markerPixel(m, 327), QPoint(10, 20));
}

TEST(MapHitList, KeepsFiftyAndItsCursorInsideTheList)
{
    MapHitList hits;
    EXPECT_EQ(hits.current(), -1);
    hits.rebuild({7, 9});
    EXPECT_EQ(hits.current(), 7);
    hits.advance();
    EXPECT_EQ(hits.current(), 9);
    // Past the last entry the cursor wraps to the first. The next advance leaves it at index 1,
    // which the longer list after it still has.
    hits.advance();
    EXPECT_EQ(hits.current(), 7);
    hits.advance();
    hits.rebuild({7, 9, 11});   // a move that keeps the objects keeps the cursor
    EXPECT_EQ(hits.cursor(), 1);
    hits.rebuild({3});          // a shorter list: back to its first entry
    EXPECT_EQ(hits.current(), 3);
    // Each entry equals its index, so a list cut to fifty must hold 0 to 49; 49 and 50 probe both
    // sides of the limit and show that the front of the input is kept.
    std::vector<int> many(80);
    for (int i = 0; i < 80; ++i)
        many[size_t(i)] = i;
    hits.rebuild(many);
    EXPECT_EQ(hits.count(), 50);
    EXPECT_TRUE(hits.contains(49));
    EXPECT_FALSE(hits.contains(50));
    // cursor() reads 0 both for an empty list and at a first entry; current() tells them apart
    // with -1.
    hits.rebuild({});
    EXPECT_EQ(hits.current(), -1);
    EXPECT_EQ(hits.cursor(), 0);
}

TEST(MapMarkers, FivePassesInTheirSizesLaterOnTop)
{
    std::vector<ws::MeterState> states(3);
    // StateColour keeps red in its lowest byte, the reverse of Qt's RRGGBB order, so 0x0000FF is
    // expected as QColor(255, 0, 0).
    states[0].StateColour = 0x0000FF;   // red in the last pass, large
    states[0].MapX = 20;
    states[0].MapY = 20;
    states[1].StateColour = 0x00FF00;   // green, small
    states[1].MapX = 60;
    states[1].MapY = 20;
    states[2].StateColour = 0x123456;   // no pass: no marker
    states[2].MapX = 100;
    states[2].MapY = 20;
    // Each style pairs a colour with a flag for the large size, and an object takes the style
    // whose colour equals its own. Object 0 matches the last entry and is large, object 1 matches
    // the third and is small.
    std::array<MarkerStyle, 5> styles{{{0xC0C0C0, false}, {0, true}, {0x00FF00, false}, {0x00FFFF, true}, {0x0000FF, true}}};
    QImage image(120, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    // At 1 map unit per pixel the map coordinates are pixel positions, so the samples below are
    // distances from a centre: 6 lies in the large white ring, 4 in the small one, and 6 is
    // already outside the small one.
    drawMapObjects(p, states, {0, 1, 2}, styles, 1, nullptr);
    p.end();
    EXPECT_EQ(image.pixelColor(20, 20), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(26, 20), QColor(Qt::white));    // large: outer radius 7
    EXPECT_EQ(image.pixelColor(60, 20), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(64, 20), QColor(Qt::white));    // small: outer 5, inner 3
    EXPECT_EQ(image.pixelColor(66, 20), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(100, 20), QColor(Qt::black));
}

TEST(MapCommand, OnlyATrailingSwitchIsCut)
{
    // A switch is split off only where a space stands before its slash: "Karta.dir /d" is cut,
    // "Karta.dir/d" stays whole, and so do paths with many slashes or a space inside a folder
    // name.
    struct Case {
        QString command, path, switches;
    } cases[] = {
        {"Map\\Karta\\Karta.dir /d", "Map\\Karta\\Karta.dir", "d"},
        {"Map\\Karta\\Karta.dir", "Map\\Karta\\Karta.dir", ""},
        {"/home/op/Карты/Город.dvp /d", "/home/op/Карты/Город.dvp", "d"},
        {"/home/op/map.dvp", "/home/op/map.dvp", ""},
        {"Map/Karta.dir/d", "Map/Karta.dir/d", ""},
        {"a b/c.dvp", "a b/c.dvp", ""},
    };
    for (const Case &c : cases) {
        const MapCommand m = parseMapCommand(c.command);
        EXPECT_EQ(m.path, c.path) << c.command.toStdString();
        EXPECT_EQ(m.switches, c.switches) << c.command.toStdString();
    }
    EXPECT_TRUE(parseMapCommand("x.dir /d").startExchange());
    EXPECT_FALSE(parseMapCommand("x.dir").startExchange());
}

TEST(RasterMapList, CountNamesAndValues)
{
    // The bytes hold a count, that many names on lines of their own, then as many values on the
    // last line, parted by single spaces. A value must also give a non-zero result for 32767 div
    // value: -32767 gives -1 and passes, -32768 gives 0 and fails.
    struct Case {
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {"2\r\nA.bmp\r\nB.bmp\r\n100 50", true},
        {"1\r\nA.bmp\r\n32767", true},
        {"Karta.bmp\r\n", false},
        {"0\r\n", false},
        {"", false},
        {"2\r\nA.bmp\r\n100 50", false},             // a name missing
        {"2\r\nA.bmp\r\nB.bmp\r\n100", false},       // a value missing
        {"2\r\nA.bmp\r\nB.bmp\r\n100 50\r\n", false},   // a line break after the last value
        {"2\r\nA.bmp\r\nB.bmp\r\n100  50", false},
        {"2\r\nA.bmp\r\nB.bmp\r\n100 0", false},
        {"2\r\nA.bmp\r\nB.bmp\r\n100 -32767", true},
        {"2\r\nA.bmp\r\nB.bmp\r\n100 -32768", false},   // 0 map units per pixel
        {"2\r\nA.bmp\r\nB.bmp\r\n100 x", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseRasterMapList(c.bytes).ok, c.ok) << c.bytes.toStdString();
    std::vector<QByteArray> lines;
    // Twelve entries take both the count and the names into two digits. The values are joined with
    // a space before each but the first, because the parser refuses a doubled separator.
    QByteArray twelve = "12\r\n";
    QByteArray values;
    for (int i = 1; i <= 12; ++i) {
        twelve += "K" + QByteArray::number(i) + ".bmp\r\n";
        values += (i > 1 ? " " : "") + QByteArray::number(i * 100);
    }
    const RasterMapList list = parseRasterMapList(twelve + values);
    ASSERT_TRUE(list.ok);
    EXPECT_EQ(list.names.size(), 12);
    EXPECT_EQ(list.names[11], "K12.bmp");
    EXPECT_EQ(list.zoomValues[11], 1200);
}

TEST(StartZoomIndex, LastStepOrTheSavedOneLowered)
{
    // Five steps have indexes 0 to 4. With false the saved 2 is ignored and the last index is
    // used; a saved 7 is lowered to 4, and a saved 2 is taken as it is.
    EXPECT_EQ(startZoomIndex(5, false, 2), 4);
    EXPECT_EQ(startZoomIndex(5, true, 7), 4);
    EXPECT_EQ(startZoomIndex(5, true, 2), 2);
}
