// The device side without a transport: the Dravel version answer, faults, the request
// log and cutting requests out of a byte stream.
#include "simulators/dravel.h"
#include "simulators/front.h"

#include "protocol/requestframe.h"

#include <gtest/gtest.h>

namespace {

using sim::DravelMeter;
using sim::Faults;
using sim::Reply;

// fromHex skips characters that are not hex digits, so the constants can have spaces between their
// fields.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Request to 12345678, command 0: number 78 56 34 12, XOR 08, sum 0x114 -> 14.
const char VersionRequest12345678[] = "78563412 00 0000000000 00000000 08 14";
// The same request to the universal number 54535251.
const char VersionRequestUniversal[] = "51525354 00 0000000000 00000000 04 4A";
// Answer of meter 12345678 with version "06.54" and model 'A':
// 78 56 34 12 | 00 | '0' '6' '.' '5' '4' | 00 | 'A' | 00 00 | XOR 60, sum 0x252 -> 52.
const char VersionAnswer12345678[] = "78563412 00 30362E3534 00 41 0000 60 52";

// Both requests get the same 16 bytes: asked by the universal number, the meter still answers with
// its own number, 78 56 34 12. Without faults the answer is a single chunk with no delay.
TEST(DravelVersion, AnswersItsOwnNumberAndTheUniversalNumber)
{
    DravelMeter meter(12345678);
    for (const char *request : {VersionRequest12345678, VersionRequestUniversal}) {
        const std::optional<Reply> reply = meter.respond(hex(request));
        ASSERT_TRUE(reply) << request;
        EXPECT_EQ(reply->bytes().toHex(), hex(VersionAnswer12345678).toHex()) << request;
        EXPECT_EQ(reply->chunks.size(), 1);
        EXPECT_EQ(reply->delayMs, 0);
    }
    // The log keeps the requests as raw bytes in the order they came, the universal one included.
    EXPECT_EQ(meter.requests(), QList<QByteArray>({hex(VersionRequest12345678), hex(VersionRequestUniversal)}));
    EXPECT_EQ(meter.answersSent(), 2);
}

TEST(DravelVersion, VersionAndModelFromSettings)
{
    // A short number is filled up with zeros to eight digits before it is packed low pair first,
    // so 1234 becomes 34 12 00 00.
    DravelMeter meter(1234);
    QString error;
    ASSERT_TRUE(meter.configure({{QStringLiteral("version"), QStringLiteral("05.12")},
                                 {QStringLiteral("model"), QStringLiteral("B")}},
                                &error))
        << qPrintable(error);
    // 34 12 00 00 | 00 | '0' '5' '.' '1' '2' | 00 | 'B' | 00 00 | XOR 4C, sum 0x17E -> 7E.
    const std::optional<Reply> reply = meter.respond(protocol::makeRequest(1234, 0));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes().toHex(), hex("34120000 00 30352E3132 00 42 0000 4C 7E").toHex());

    // configure refuses a key it does not know, and a version of seven characters where the answer
    // has five bytes for it.
    EXPECT_FALSE(meter.configure({{QStringLiteral("colour"), QStringLiteral("red")}}, &error));
    EXPECT_FALSE(meter.configure({{QStringLiteral("version"), QStringLiteral("1234567")}}, &error));
}

// The first request differs from the meter's number in its last digit, the second has the right
// number but a command the meter does not serve. Both are logged and neither counts as an answer.
TEST(DravelVersion, KeepsSilentWhenNotAddressedOrCommandUnknown)
{
    DravelMeter meter(12345678);
    EXPECT_FALSE(meter.respond(protocol::makeRequest(12345679, 0)));
    EXPECT_FALSE(meter.respond(protocol::makeRequest(12345678, 77)));
    EXPECT_EQ(meter.requests().size(), 2);  // it heard them all the same
    EXPECT_EQ(meter.answersSent(), 0);
}

// Faults shape the answer of meter 12345678 (VersionAnswer12345678).
TEST(DeviceFaults, ShapeTheAnswer)
{
    // Each row gives the fault text and the reply it has to produce. Noise is a chunk of its own
    // ahead of the answer, counting up from F0, and is not part of the split. A split divides the
    // 16 bytes evenly and the last piece takes the rest: three pieces are 5, 5 and 6 bytes, two
    // are 8 and 8. Rows that leave out the last member expect -1, no second sending.
    const struct {
        const char *faults;
        QList<QByteArray> chunks;
        int delayMs;
        int pauseMs;
        int againAfterMs = -1;
    } cases[] = {
        {"", {hex(VersionAnswer12345678)}, 0, 0},
        // Sum byte 52 + 1.
        {"badcheck", {hex("78563412 00 30362E3534 00 41 0000 60 53")}, 0, 0},
        // Byte 4 = 01, check bytes right for it: XOR 60^01 = 61, sum 52+1 = 53.
        {"othercommand", {hex("78563412 01 30362E3534 00 41 0000 61 53")}, 0, 0},
        {"noise:3", {hex("F0F1F2"), hex(VersionAnswer12345678)}, 0, 0},
        {"split:3/40", {hex("7856341200"), hex("30362E3534"), hex("004100006052")}, 0, 40},
        {"delay:250", {hex(VersionAnswer12345678)}, 250, 0},
        {"noise:2 split:2/10 delay:5",
         {hex("F0F1"), hex("7856341200 30362E"), hex("3534 00 41 0000 60 52")}, 5, 10},
        {"twice:300", {hex(VersionAnswer12345678)}, 0, 0, 300},
        // Number bytes 21 43 65 87: XOR 60 ^ 08 ^ 80 = E8, sum 52 - 14 + 50 = 8E.
        {"number:87654321", {hex("21436587 00 30362E3534 00 41 0000 E8 8E")}, 0, 0},
    };
    for (const auto &c : cases) {
        // A new meter for each row, so no fault or count carries over from the row before.
        DravelMeter meter(12345678);
        Faults f;
        ASSERT_TRUE(sim::parseFaults(QString::fromLatin1(c.faults), f, nullptr)) << c.faults;
        meter.setFaults(f);
        const std::optional<Reply> reply = meter.respond(hex(VersionRequest12345678));
        ASSERT_TRUE(reply) << c.faults;
        EXPECT_EQ(reply->chunks, c.chunks) << c.faults;
        EXPECT_EQ(reply->delayMs, c.delayMs) << c.faults;
        EXPECT_EQ(reply->pauseMs, c.pauseMs) << c.faults;
        EXPECT_EQ(reply->againAfterMs, c.againAfterMs) << c.faults;
    }
}

TEST(DeviceFaults, SilenceMeansNoAnswerButTheRequestIsHeard)
{
    DravelMeter meter(12345678);
    // The braces fill the first member of Faults, which is silence; the order of the members
    // matters here.
    meter.setFaults(Faults{true});
    EXPECT_FALSE(meter.respond(hex(VersionRequest12345678)));
    EXPECT_EQ(meter.requests().size(), 1);
    EXPECT_EQ(meter.answersSent(), 0);
}

// Queued faults are used up one per addressed request, in the order they were queued. A silence
// uses up its place too, although nothing is sent: the first request gets the wrong sum byte, the
// second no answer, the third the plain answer of the standing faults.
TEST(DeviceFaults, QueuedFaultsServeTheNextAnswersThenTheStandingOnesReturn)
{
    DravelMeter meter(12345678);
    Faults bad;
    bad.badCheck = true;
    Faults quiet;
    quiet.silence = true;
    meter.queueFaults(bad);
    meter.queueFaults(quiet);
    const QByteArray request = hex(VersionRequest12345678);

    // Not addressed: no answer, so the queue stays as it is.
    EXPECT_FALSE(meter.respond(protocol::makeRequest(1, 0)));
    EXPECT_EQ(meter.respond(request)->bytes(), hex("78563412 00 30362E3534 00 41 0000 60 53"));
    EXPECT_FALSE(meter.respond(request));
    EXPECT_EQ(meter.respond(request)->bytes(), hex(VersionAnswer12345678));

    // clearFaults takes back the standing faults as well, so the next answer is correct again.
    meter.setFaults(bad);
    meter.clearFaults();
    EXPECT_EQ(meter.respond(request)->bytes(), hex(VersionAnswer12345678));
    // clearLog empties the request list and also sets the count of answers, three by now, back to
    // zero.
    meter.clearLog();
    EXPECT_TRUE(meter.requests().isEmpty());
    EXPECT_EQ(meter.answersSent(), 0);
}

// "every:N" spoils only every n-th answer the standing faults serve, counted from when
// they were set; a queued fault is served as it stands and not counted.
TEST(DeviceFaults, EveryNthAnswerOnlyIsSpoiled)
{
    DravelMeter meter(12345678);
    Faults f;
    ASSERT_TRUE(sim::parseFaults(QStringLiteral("delay:1500, every:3"), f, nullptr));
    EXPECT_EQ(f.every, 3);
    meter.setFaults(f);
    Faults quiet;
    quiet.silence = true;
    const QByteArray request = hex(VersionRequest12345678);
    QList<int> delays;
    for (int i = 0; i < 7; ++i) {
        // The silence is queued after four counted answers. If it were counted as the fifth, the
        // second delay of 1500 would come at i = 5; it comes at i = 6, with the sixth counted
        // answer.
        if (i == 4)
            meter.queueFaults(quiet);
        const std::optional<Reply> reply = meter.respond(request);
        // -1 marks a request that got no answer, as a delay is never negative.
        delays << (reply ? reply->delayMs : -1);
    }
    // Answers 1 2 3 4, the queued silence, answers 5 6.
    EXPECT_EQ(delays, (QList<int>{0, 0, 1500, 0, -1, 0, 1500}));

    meter.setFaults(f);   // counted afresh
    EXPECT_EQ(meter.respond(request)->delayMs, 0);
    EXPECT_EQ(meter.respond(request)->delayMs, 0);
    EXPECT_EQ(meter.respond(request)->delayMs, 1500);
}

// Fault names are read without regard to case and may be separated by commas, and "none" gives the
// default Faults. Refused are unknown names, missing values, values out of range such as a split
// into one piece, a value on a fault that takes none, and a number of nine digits, since four
// bytes hold eight.
TEST(DeviceFaults, ParseRejectsWhatItDoesNotKnow)
{
    Faults f;
    QString error;
    EXPECT_TRUE(sim::parseFaults(QStringLiteral("none"), f, &error));
    EXPECT_EQ(f, Faults());
    EXPECT_TRUE(sim::parseFaults(QStringLiteral("Silence, BADCHECK"), f, &error));
    EXPECT_TRUE(f.silence && f.badCheck);
    for (const char *bad : {"loud", "noise", "noise:0", "split:1/10", "split:2", "delay:-5",
                            "badcheck:1", "silence:yes", "twice", "number:100000000", "number:x", "every:0",
                            "every"}) {
        EXPECT_FALSE(sim::parseFaults(QString::fromLatin1(bad), f, &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
}

// takeRequests changes the stream it is given: whole frames and the junk ahead of them are
// removed, and the start of an unfinished frame stays for the next call. The caller therefore has
// to append new bytes to the same buffer. Here 7 of the 16 bytes wait until the other 9 arrive.
TEST(DeviceBus, CutsRequestsOutOfTheStream)
{
    sim::DeviceBus bus;
    bus.add(std::make_shared<DravelMeter>(12345678));
    const QByteArray a = protocol::makeRequest(12345678, 0);
    // Number 11 belongs to no device on this bus, yet its frame is cut out like the others;
    // addressing is left to dispatch.
    const QByteArray b = protocol::makeRequest(11, 16, 0, 1, 50);
    // Junk ahead, two whole frames, and the first half of a third one.
    QByteArray stream = hex("FF00") + a + b + a.left(7);
    EXPECT_EQ(bus.takeRequests(stream), QList<QByteArray>({a, b}));
    EXPECT_EQ(stream, a.left(7));
    stream += a.mid(7);
    EXPECT_EQ(bus.takeRequests(stream), QList<QByteArray>({a}));
    EXPECT_TRUE(stream.isEmpty());
}

// dispatch lets both meters log the request, but the reply comes from the one whose number it
// carries. A number that no device has gives an empty optional. The first meter's log is checked
// before that last request, which would add to it.
TEST(DeviceBus, TheAddressedDeviceAnswersAndEveryDeviceHears)
{
    sim::DeviceBus bus;
    auto first = std::make_shared<DravelMeter>(11111111);
    auto second = std::make_shared<DravelMeter>(22222222);
    bus.add(first);
    bus.add(second);
    const std::optional<Reply> reply = bus.dispatch(protocol::makeRequest(22222222, 0));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes().left(4), hex("22222222"));
    EXPECT_EQ(first->requests().size(), 1);
    EXPECT_EQ(first->answersSent(), 0);
    EXPECT_EQ(second->answersSent(), 1);
    EXPECT_FALSE(bus.dispatch(protocol::makeRequest(33333333, 0)));
}

} // namespace
