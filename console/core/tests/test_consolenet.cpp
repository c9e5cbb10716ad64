// The console's network link takes a reply only for the request that waits: after it
// went out, before its wait ended, with its address and command. The test plays the
// device with a plain UDP socket on 127.0.0.2 and runs the link's events itself, so
// every step happens in a known order.
#include "consoletestsupport.h"

#include "protocol/requestframe.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace console;

namespace {

const QByteArray Device = QByteArray::fromHex("78563412");      // 12345678 in BCD
const QByteArray Stranger = QByteArray::fromHex("21436587");
const QByteArray Universal = QByteArray::fromHex("51525354");
constexpr quint8 Control = 5;
constexpr quint8 ReadBlock = 3;

// A 16-byte frame: address, command, the rest zero, check bytes.
QByteArray frame(const QByteArray &address, quint8 command)
{
    QByteArray f = address + char(command) + QByteArray(9, '\0');
    return protocol::withCheckBytes(f);
}

struct Step {
    enum When { InItsWait, AfterItsWait } when;
    QByteArray reply;
};

struct Case {
    const char *what;
    QByteArray request;
    Step step;
    bool taken;
    bool anotherCommand;
    const char *dropNote;   // the trace line's reason; null when nothing is dropped
};

class ConsoleNetReplies : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        net.setUp(ConsoleNet::Udp, QStringLiteral("127.0.0.2"), device.localPort());
    }

    // Sends `request` through the link and lets the device play `step`; whether the
    // link took the reply.
    bool exchange(const QByteArray &request, const Step &step, quint64 *id)
    {
        *id = net.post(request, 16);
        // The device hears the request: it went out, its wait is open.
        EXPECT_TRUE(pumpUntil([&] { return device.hasPendingDatagrams(); }, 10000));
        QHostAddress from;
        quint16 fromPort = 0;
        QByteArray heard(64, '\0');
        heard.resize(device.readDatagram(heard.data(), heard.size(), &from, &fromPort));
        EXPECT_EQ(heard, request);
        console_ = from;
        consolePort_ = fromPort;
        if (step.when == Step::AfterItsWait)
            net.endWait(*id);
        answer(step.reply);
        // The link has handled the reply: taken, or dropped with a note.
        const int dropped = net.droppedReplies();
        QByteArray reply;
        EXPECT_TRUE(pumpUntil([&] { return net.takeReply(*id, reply) || net.droppedReplies() > dropped; }, 10000));
        return net.takeReply(*id, reply) && reply == step.reply;
    }

    // To where the last request came from.
    void answer(const QByteArray &bytes) { device.writeDatagram(bytes, console_, consolePort_); }

    QUdpSocket device;
    ConsoleNet net;
    QHostAddress console_;
    quint16 consolePort_ = 0;
};

TEST_F(ConsoleNetReplies, OnlyTheReplyToTheRequestThatWaitsIsTaken)
{
    const Case cases[] = {
        {"its reply in its wait", frame(Device, Control), {Step::InItsWait, frame(Device, Control)}, true, false,
         nullptr},
        {"any device answers the universal number", frame(Universal, 0), {Step::InItsWait, frame(Device, 0)},
         true, false, nullptr},
        {"another device's reply", frame(Device, Control), {Step::InItsWait, frame(Stranger, Control)}, false,
         false, "another device"},
        {"its device answering another command", frame(Device, Control),
         {Step::InItsWait, frame(Device, ReadBlock)}, false, true, "another command"},
        {"a reply after its wait ended", frame(Device, Control), {Step::AfterItsWait, frame(Device, Control)},
         false, false, "late"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        net.takeDropNotes();
        quint64 id = 0;
        EXPECT_EQ(exchange(c.request, c.step, &id), c.taken);
        EXPECT_EQ(net.answeredWithAnotherCommand(id), c.anotherCommand);
        const QStringList notes = net.takeDropNotes();
        if (c.dropNote) {
            ASSERT_EQ(notes.size(), 1);
            EXPECT_EQ(notes.first(), QStringLiteral("Reply dropped (%1): <- %2")
                                         .arg(QLatin1String(c.dropNote),
                                              QString::fromLatin1(c.step.reply.toHex(' '))));
        } else {
            EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char('\n')).toStdString();
        }
        net.endWait(id);
    }
}

TEST_F(ConsoleNetReplies, AReplyThatCameBeforeItsRequestWentOutIsNeverItsReply)
{
    // The first exchange tells the device where the console listens.
    quint64 id = 0;
    ASSERT_TRUE(exchange(frame(Device, Control), {Step::InItsWait, frame(Device, Control)}, &id));
    net.endWait(id);
    net.takeDropNotes();
    const int dropped = net.droppedReplies();
    // A reply of the very shape the next request awaits, on the line before it goes.
    const QByteArray early = frame(Device, ReadBlock);
    answer(early);
    id = net.post(frame(Device, ReadBlock), 16);
    ASSERT_TRUE(pumpUntil([&] { return device.hasPendingDatagrams() && net.droppedReplies() > dropped; }, 10000));
    QByteArray reply;
    EXPECT_FALSE(net.takeReply(id, reply));
    const QStringList notes = net.takeDropNotes();
    ASSERT_EQ(notes.size(), 1);
    // Dropped when the request went out, or on arrival while no request waited.
    EXPECT_TRUE(notes.first().startsWith(QStringLiteral("Reply dropped (before its request)"))
                || notes.first().startsWith(QStringLiteral("Reply dropped (late)")))
        << notes.first().toStdString();
    // Its own reply, once it went out, is taken.
    device.receiveDatagram();
    const QByteArray own = frame(Device, ReadBlock);
    answer(own);
    const bool got = pumpUntil([&] { return net.takeReply(id, reply); }, 3000);
    EXPECT_TRUE(got) << net.takeDropNotes().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(reply, own);
}

// A test's clock moves only while the link is idle: a request handed over but not yet
// sent, or a reply on the socket not yet taken, holds it.
TEST_F(ConsoleNetReplies, TheLinkIsIdleOnlyOnceItsThreadSentAndTookEverything)
{
    EXPECT_TRUE(net.idle());
    const QByteArray request = frame(Device, Control);
    const quint64 id = net.post(request, 16);
    EXPECT_FALSE(net.idle());   // the send waits for this thread's events
    ASSERT_TRUE(pumpUntil([&] { return device.hasPendingDatagrams(); }, 10000));
    EXPECT_TRUE(net.idle());
    QHostAddress from;
    quint16 fromPort = 0;
    QByteArray heard(64, '\0');
    heard.resize(device.readDatagram(heard.data(), heard.size(), &from, &fromPort));
    device.writeDatagram(request, from, fromPort);
    QByteArray reply;
    ASSERT_TRUE(pumpUntil([&] { return net.takeReply(id, reply); }, 10000));
    EXPECT_TRUE(net.idle());
}

} // namespace
