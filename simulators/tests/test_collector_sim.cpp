// The simulated УС2 collector heard frame by frame, without a line.
#include "simulators/collector.h"
#include "simulators/scenario.h"

#include "protocol/requestframe.h"

#include <gtest/gtest.h>

using namespace sim;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A collector file frame as the program builds it: BCD number, 127, sub-command, the
// text, zeros to 16 or 32 bytes, check bytes.
QByteArray fileFrame(uint32_t number, uint8_t sub, const QByteArray &text)
{
    // Seven characters still leave one zero in a 16-byte frame (6 + 7 + 1 + 2), so the name stays
    // ended by a zero; the eight of "00012345" need the 32-byte frame.
    const int length = text.size() < 8 ? 16 : 32;
    QByteArray body = protocol::makeRequest(number, 127, sub).left(6);
    body += text;
    body += QByteArray(length - 2 - body.size(), '\0');
    return protocol::withCheckBytes(body);
}

// Silence becomes an empty array, so a test expects no answer by comparing with QByteArray().
QByteArray answer(Us2Collector &c, const QByteArray &request)
{
    const std::optional<Reply> r = c.respond(request);
    return r ? r->bytes() : QByteArray();
}

} // namespace

// Collector 700123: 23 01 70 00; version "01.20", model F at byte 11.
TEST(CollectorSim, VersionAndAnEmptyUnitList)
{
    Us2Collector c(700123);
    // The request goes to the universal number, yet the answer starts with the collector's own.
    EXPECT_EQ(answer(c, protocol::makeRequest(protocol::UniversalMeterNumber, 0)),
              hex("23017000 00 30312E3230 00 46 0000 39 CB"));
    // No units: the count request is answered with command byte FE.
    EXPECT_EQ(answer(c, protocol::makeRequest(700123, 143, 255)), hex("23017000 FE 000000000000000000 AC 92"));
}

TEST(CollectorSim, UnitCountAndAddresses)
{
    Us2Collector c(700123);
    QList<uint32_t> units;
    for (uint32_t k = 1; k <= 8; ++k)
        units.append(12345670 + k);
    c.setUnits(units);
    const QByteArray count = answer(c, protocol::makeRequest(700123, 143, 255));
    ASSERT_EQ(count.size(), 16);
    EXPECT_EQ(uint8_t(count.at(5)), 8);
    // Here the sub-command is the place of the first unit wanted, counted from 0: 6 out of eight
    // units leaves the last two, four bytes each from byte 5.
    const QByteArray second = answer(c, protocol::makeRequest(700123, 143, 6));
    ASSERT_EQ(second.size(), 32);
    EXPECT_EQ(second.mid(5, 8), hex("77563412 78563412"));   // 12345677, 12345678
    EXPECT_EQ(second.mid(13, 4), hex("00000000"));
}

TEST(CollectorSim, FramesOfBothLengthsAreCutFromTheLine)
{
    Us2Collector c(1);
    const QByteArray shortFrame = fileFrame(1, 1, "/");
    const QByteArray longFrame = fileFrame(1, 1, "00012345");
    // The first six bytes are the same in both frames, so they cannot tell the length, and the
    // frame that follows must not change it.
    EXPECT_EQ(c.requestLength(shortFrame + longFrame), 16);
    EXPECT_EQ(c.requestLength(longFrame + shortFrame), 32);
    EXPECT_EQ(c.requestLength(longFrame.left(20)), 0);   // more bytes needed
    QByteArray broken = longFrame;
    // Byte 31 is a check byte. All 32 bytes are there, so waiting for more cannot help: the result
    // is -1, not 0.
    broken[31] = char(broken[31] + 1);
    EXPECT_EQ(c.requestLength(broken), -1);
    EXPECT_EQ(c.requestLength(protocol::makeRequest(1, 0)), 16);
}

// Each step relies on the folder and the place in its list that the steps before it left, so their
// order matters. Sub-command 1 enters a folder, 2 gives the next entry, 5 deletes a file and 6
// removes a folder.
TEST(CollectorSim, FileSystemWalk)
{
    Us2Collector c(1);
    c.storeMeter(12345, {"ARHIV.DAT"});
    EXPECT_EQ(answer(c, fileFrame(1, 1, "NOWHERE")), QByteArray());   // not there: no answer
    ASSERT_EQ(answer(c, fileFrame(1, 1, "DRAVEL")).size(), 32);
    const QByteArray entry = answer(c, fileFrame(1, 2, "."));
    // The name is padded to 8 characters and the extension to 3, so a folder without one ends in
    // three blanks.
    EXPECT_EQ(entry.mid(7, 11), QByteArray("00012345   "));
    // The same request again moves past the only entry, and FFFF marks the end.
    const QByteArray end = answer(c, fileFrame(1, 2, "."));
    EXPECT_EQ(end.mid(5, 2), hex("FFFF"));
    EXPECT_EQ(answer(c, fileFrame(1, 6, "00012345")), QByteArray());   // not empty
    ASSERT_EQ(answer(c, fileFrame(1, 1, "00012345")).size(), 32);
    ASSERT_EQ(answer(c, fileFrame(1, 5, "ARHIV.DAT")).size(), 16);
    // Back to the parent first, because the remove request names the folder from there.
    ASSERT_EQ(answer(c, fileFrame(1, 1, "..")).size(), 32);
    ASSERT_EQ(answer(c, fileFrame(1, 6, "00012345")).size(), 16);
    EXPECT_EQ(c.folders(), (QStringList{"/", "/DRAVEL"}));
    EXPECT_TRUE(c.files().isEmpty());
}

TEST(CollectorSim, ScenarioKeys)
{
    QList<DeviceSpec> specs;
    QString error;
    ASSERT_TRUE(parseScenario(QStringLiteral("[device]\nkind = collector\nnumber = 700123\ntransport = pty\n"
                                             "speed = 57600\nunits = 5, 6 7\nmeters = 5 6\n"),
                              specs, &error))
        << error.toStdString();
    const std::shared_ptr<SimulatedDevice> device = makeDevice(specs.first(), &error);
    ASSERT_TRUE(device) << error.toStdString();
    auto *c = dynamic_cast<Us2Collector *>(device.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->units(), (QList<uint32_t>{5, 6, 7}));
    // A meter's number becomes a folder name of eight digits; 7 is only a unit and gets no file.
    EXPECT_EQ(c->files(), (QStringList{"/DRAVEL/00000005/ARHIV.DAT", "/DRAVEL/00000006/ARHIV.DAT"}));
    // A stored meter answers through the collector with its own number.
    const QByteArray version = c->respond(protocol::makeRequest(5, 0))->bytes();
    EXPECT_EQ(version.left(5), hex("05000000 00"));

    // One word that is no number in the list makes makeDevice() return null.
    specs.first().settings.insert(QStringLiteral("units"), QStringLiteral("x"));
    EXPECT_FALSE(makeDevice(specs.first(), &error));
}
