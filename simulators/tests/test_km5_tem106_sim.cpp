// The simulated KM-5 and TEM-106 meters: scenario settings and answers, bytes written
// out by hand.
#include "simulators/km5.h"
#include "simulators/scenario.h"
#include "simulators/tem106.h"

#include "protocol/requestframe.h"

#include <gtest/gtest.h>

namespace {

// Parses the text as a scenario and builds its first device only; sections after that are ignored.
// A null result comes from either step, the parser or makeDevice, and both put their reason into
// the same error string. Text without a [device] section is already refused by the parser, so
// first() has an entry to take.
std::shared_ptr<sim::SimulatedDevice> deviceFrom(const char *text, QString *error)
{
    QList<sim::DeviceSpec> specs;
    if (!sim::parseScenario(QString::fromUtf8(text), specs, error))
        return nullptr;
    return sim::makeDevice(specs.first(), error);
}

// A device that gives no reply yields an empty array here, so the tests check for silence with
// isEmpty().
QByteArray answerTo(sim::SimulatedDevice &device, const QByteArray &request)
{
    const std::optional<sim::Reply> reply = device.respond(request);
    return reply ? reply->bytes() : QByteArray();
}

TEST(Km5Sim, ScenarioSettingsReachTheAnswers)
{
    QString error;
    auto device = deviceFrom("[device]\nkind = km5\nnumber = 12345678\ntransport = pty\n"
                             "version = 02.09\nflags = 4\nscheme = 3\nclock = 31.12.23 23:59:07\n"
                             "param.33 = 2.5\nhourly = 130/100\n",
                             &error);
    ASSERT_TRUE(device) << error.toStdString();
    // The cast is to a reference, so a device of another class throws and fails the test instead
    // of handing on a null pointer.
    auto &meter = dynamic_cast<sim::Km5Meter &>(*device);
    // "02.09" is held as 2 * 100 + 9 = 209, just below the 210 from which the clock command
    // further down is known.
    EXPECT_EQ(meter.versionNumber(), 209);
    // 130 records written to a ring of 100 places wrap round once: the last one lands at (130 - 1)
    // % 100 = 29.
    EXPECT_EQ(meter.newestIndex(0), 29);

    // Version: number, 09, "02.09", zeros, XOR and sum.
    QByteArray version = answerTo(meter, protocol::makeRequest(12345678, 9));
    ASSERT_EQ(version.size(), 32);
    EXPECT_EQ(version.left(10), QByteArray::fromHex("7856341209" "30322e3039"));
    // The check bytes are computed afresh over the first 30 bytes, which leaves just the last two
    // of the 32 to compare.
    EXPECT_EQ(version.right(2), protocol::withCheckBytes(version.left(30)).right(2));
    // Flags byte 9; totals item 0: BCD date at 6, scheme at 9, BCD time at 10.
    EXPECT_EQ(answerTo(meter, protocol::makeRequest(12345678, 8)).at(9), 4);
    EXPECT_EQ(answerTo(meter, protocol::makeRequest(12345678, 44, 0)).mid(6, 7),
              QByteArray::fromHex("311223" "03" "235907"));
    // Parameter 33 as set, 34 by default (34 / 4 = 8.5: 00 00 08 41).
    EXPECT_EQ(answerTo(meter, protocol::makeRequest(12345678, 14, 33, 4)).mid(5, 4), QByteArray::fromHex("00002040"));
    EXPECT_EQ(answerTo(meter, protocol::makeRequest(12345678, 14, 34, 4)).mid(5, 4), QByteArray::fromHex("00000841"));
    // A meter before 02.10 does not know the clock command.
    EXPECT_TRUE(answerTo(meter, protocol::makeRequest(12345678, 95)).isEmpty());
    // Section header of the wrapped hourly ring: records and wrapped, last 99, newest 29.
    EXPECT_EQ(answerTo(meter, protocol::makeRequest(12345678, 50, 0)).mid(8, 5), QByteArray::fromHex("c063001d00"));
}

TEST(Km5Sim, BadSettingsAreRefused)
{
    // One wrong setting per device, each refused by itself: 256 does not fit the single flags
    // byte, "5" lacks the ring size after the slash and "5/0" gives a ring without places.
    for (const char *setting : {"version = 2.1", "flags = 256", "clock = yesterday", "instant = 1, 2",
                                "param.x = 1", "hourly = 5", "hourly = 5/0", "colour = red"}) {
        QString error;
        // The text needs a name of its own: constData() points into it while deviceFrom reads.
        const QByteArray text = QByteArray("[device]\nkind = km5\ntransport = pty\n") + setting + "\n";
        EXPECT_FALSE(deviceFrom(text.constData(), &error)) << setting;
        EXPECT_TRUE(error.contains(QStringLiteral("km5"))) << qPrintable(error);
    }
}

TEST(Km5Sim, SearchFindsTheHourOrTheOldestLaterRecord)
{
    sim::Km5Meter meter(1);
    meter.setClock(QDateTime(QDate(2024, 1, 15), QTime(12, 30, 45)));
    meter.setRing(0, 10, 100);   // hourly records 03:00 ... 12:00 on 15.01.24, indexes 0 ... 9
    // Month 1 and year 24 are fixed and ring 0 is the hourly one, so a search varies by day and
    // hour alone.
    auto search = [&](int day, int hour) {
        return answerTo(meter, protocol::makeRequest(1, 52, 0, quint8(day), 1, 24, quint8(hour)));
    };
    // 07:00 is four hours after the oldest record at 03:00, hence index 4, sent low byte first as
    // 04 00, followed by the record's own date and time.
    EXPECT_EQ(search(15, 7).mid(5, 11), QByteArray::fromHex("40" "0400" "00" "150124" "00" "070000"));
    EXPECT_EQ(search(14, 23).mid(5, 3), QByteArray::fromHex("400000"));   // the oldest: 03:00
    EXPECT_EQ(search(15, 13).at(5), 0);                                    // nothing that late
}

TEST(Tem106Sim, AnswersAMemoryReadSummingToZero)
{
    QString error;
    auto device = deviceFrom("[device]\nkind = tem106\nnumber = 1234\ntransport = pty\n", &error);
    ASSERT_TRUE(device) << error.toStdString();
    const QByteArray request = QByteArray::fromHex("55D22E0F0103015A0439");
    // Three outcomes: the length of a whole request even when more bytes follow it (10 of the 11
    // here), 0 while the request is still incomplete, and -1 for bytes that cannot begin one, such
    // as 78 in place of 55.
    EXPECT_EQ(device->requestLength(request + "x"), 10);
    EXPECT_EQ(device->requestLength(request.left(5)), 0);
    EXPECT_EQ(device->requestLength(QByteArray::fromHex("7856")), -1);
    // AA, address, negated, nibbles, count 4, the version bytes 01 06 02 03, check.
    EXPECT_EQ(answerTo(*device, request), QByteArray::fromHex("AAD22E0F0104010602033" "6"));

    // Another address, or a frame whose sum is not 0, gets no answer.
    EXPECT_TRUE(answerTo(*device, QByteArray::fromHex("55D32D0F0103015A0439")).isEmpty());
    // The last byte is 3A where 39 would bring the sum to 0x200, so the low byte of the sum is 1,
    // not 0.
    EXPECT_TRUE(answerTo(*device, QByteArray::fromHex("55D22E0F0103015A043A")).isEmpty());
}

TEST(Tem106Sim, MemoryFromSettings)
{
    QString error;
    auto device = deviceFrom("[device]\nkind = tem106\nnumber = 5\ntransport = pty\n"
                             "version = 0a0b0c0d\nformulas = 010203040506\n",
                             &error);
    ASSERT_TRUE(device) << error.toStdString();
    auto &meter = dynamic_cast<sim::Tem106Meter &>(*device);
    // 0x015A is also the address in the read request of the test above, so this setting takes the
    // place of the default bytes 01 06 02 03.
    EXPECT_EQ(meter.memory(0x015A, 4), QByteArray::fromHex("0a0b0c0d"));
    EXPECT_EQ(meter.memory(0x00CA, 6), QByteArray::fromHex("010203040506"));
    // The version must fill its four bytes; two are refused, not padded.
    EXPECT_FALSE(deviceFrom("[device]\nkind = tem106\ntransport = pty\nversion = 0102\n", &error));
}

} // namespace
