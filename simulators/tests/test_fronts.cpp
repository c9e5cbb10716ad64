// A simulated Dravel meter behind each transport, reached the way the exchange
// program reaches meters: SerialLine on the pseudo-terminal, UDP and TCP sockets on
// loopback.
#include "simulators/dravel.h"
#include "simulators/netfront.h"
#include "simulators/ptyfront.h"

#include "platform/clock.h"
#include "platform/serialline.h"
#include "protocol/requestframe.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <memory>

namespace {

using sim::DravelMeter;

constexpr uint32_t MeterNumber = 12345678;
constexpr int VersionAnswerSize = 16;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Request 0 to 12345678 and its answer for version "06.54", model 'A' (see
// test_simulateddevice.cpp for the byte-by-byte derivation).
const QByteArray VersionRequest = hex("78563412 00 0000000000 00000000 08 14");
const QByteArray VersionAnswer = hex("78563412 00 30362E3534 00 41 0000 60 52");

// The answer rules for a version answer: the request's number (any number for the
// universal one) and command, check bytes.
int resultOf(const QByteArray &request, const QByteArray &answer)
{
    const bool anyMeter = request.left(4) == QByteArray::fromHex("51525354");
    if (answer.size() < VersionAnswerSize || (!anyMeter && answer.left(4) != request.left(4)))
        return protocol::ExchangeNoAnswer;
    if (answer[4] != request[4])
        return protocol::ExchangeOtherCommand;
    if (!protocol::checkBytesMatch(reinterpret_cast<const uint8_t *>(answer.constData()), VersionAnswerSize - 2))
        return protocol::ExchangeBadCheck;
    return protocol::ExchangeOk;
}

// --- the pseudo-terminal with SerialLine -------------------------------------------------

class PtyDravel : public ::testing::Test {
protected:
    void SetUp() override
    {
        meter_ = std::make_shared<DravelMeter>(MeterNumber);
        front_.addDevice(meter_);
        QString error;
        ASSERT_TRUE(front_.start(&error)) << qPrintable(error);
        ASSERT_TRUE(line_.open(front_.slavePath())) << qPrintable(line_.errorString());
    }
    QByteArray exchange(const QByteArray &request, int count, int waitMs)
    {
        line_.purge();
        EXPECT_EQ(line_.write(request), request.size());
        line_.setTimeouts({0, 0, quint32(waitMs)});
        return line_.read(count);
    }

    std::shared_ptr<DravelMeter> meter_;
    sim::PtyFront front_{9600};
    SerialLine line_;
};

TEST_F(PtyDravel, VersionRequestGetsItsAnswer)
{
    ASSERT_TRUE(line_.setSpeed(9600));
    const QByteArray answer = exchange(VersionRequest, VersionAnswerSize, 2000);
    EXPECT_EQ(answer.toHex(), VersionAnswer.toHex());
    EXPECT_EQ(resultOf(VersionRequest, answer), protocol::ExchangeOk);
    EXPECT_EQ(meter_->requests(), QList<QByteArray>({VersionRequest}));
}

TEST_F(PtyDravel, UniversalNumberIsAnsweredWithTheMetersOwnNumber)
{
    ASSERT_TRUE(line_.setSpeed(9600));
    const QByteArray request = hex("51525354 00 0000000000 00000000 04 4A");
    const QByteArray answer = exchange(request, VersionAnswerSize, 2000);
    EXPECT_EQ(answer.toHex(), VersionAnswer.toHex());
    EXPECT_EQ(resultOf(request, answer), protocol::ExchangeOk);
}

TEST_F(PtyDravel, AtAnotherSpeedTheMeterHearsNothing)
{
    ASSERT_TRUE(line_.setSpeed(19200));
    EXPECT_EQ(front_.lineSpeed(), 19200);
    QElapsedTimer timer;
    timer.start();
    const QByteArray answer = exchange(VersionRequest, VersionAnswerSize, 300);
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_EQ(resultOf(VersionRequest, answer), protocol::ExchangeNoAnswer);
    // Nothing comes back to show the front heard the request: look once it has handled it.
    settlePeers();
    EXPECT_TRUE(meter_->requests().isEmpty());
    EXPECT_EQ(front_.ignoredRequests(), 1);

    // Back at the meter's speed the same request is answered.
    ASSERT_TRUE(line_.setSpeed(9600));
    EXPECT_EQ(exchange(VersionRequest, VersionAnswerSize, 2000), VersionAnswer);
}

TEST_F(PtyDravel, AnotherMetersNumberGetsNoAnswer)
{
    ASSERT_TRUE(line_.setSpeed(9600));
    const QByteArray request = protocol::makeRequest(12345679, 0);
    EXPECT_TRUE(exchange(request, VersionAnswerSize, 300).isEmpty());
    // However long the front took to hear it: once it has handled what it heard, the
    // meter has the request and the line holds no answer.
    settlePeers();
    EXPECT_EQ(meter_->requests(), QList<QByteArray>({request}));
    EXPECT_EQ(line_.bytesAvailable(), 0);
}

// A device forgets half a request after a pause in the line, and that pause counts on
// the clock in use: a program slow to write the rest (a busy machine) has made none.
TEST(PtyRequestGap, HalfARequestIsForgottenOnlyAfterAPauseOnTheClockInUse)
{
    struct Case { const char *name; int clockPauseMs; int realPauseMs; bool newClock; bool heard; };
    const Case cases[] = {
        {"the program slow to write, the clock still", 0, 300, false, true},
        {"a pause on the clock", 250, 0, false, false},
        {"a pause just short of the gap", 190, 0, false, true},
        // The first half's time is on a clock that is gone: no pause can be told.
        {"another clock set between the halves", 0, 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        ManualClock next;
        setClock(&clock);
        auto meter = std::make_shared<DravelMeter>(MeterNumber);
        sim::PtyFront front(9600);
        front.addDevice(meter);
        QString error;
        ASSERT_TRUE(front.start(&error)) << qPrintable(error);
        SerialLine line;
        ASSERT_TRUE(line.open(front.slavePath()));
        ASSERT_TRUE(line.setSpeed(9600));
        ASSERT_EQ(line.write(VersionRequest.left(7)), 7);
        settlePeers();
        QThread::msleep(static_cast<unsigned long>(c.realPauseMs));
        clock.advance(c.clockPauseMs);
        if (c.newClock)
            setClock(&next);
        ASSERT_EQ(line.write(VersionRequest.mid(7)), 9);
        settlePeers();
        EXPECT_EQ(meter->requests(), c.heard ? QList<QByteArray>({VersionRequest}) : QList<QByteArray>());
        line.close();
        front.stop();
        setClock(nullptr);
    }
}

TEST(PtyRsCan, TheAdapterEchoesTheRequestAheadOfTheAnswer)
{
    sim::PtyFront front(9600);
    front.setEcho(true);
    front.addDevice(std::make_shared<DravelMeter>(MeterNumber));
    QString error;
    ASSERT_TRUE(front.start(&error)) << qPrintable(error);
    SerialLine line;
    ASSERT_TRUE(line.open(front.slavePath()));
    ASSERT_TRUE(line.setSpeed(9600));
    ASSERT_EQ(line.write(VersionRequest), VersionRequest.size());
    line.setTimeouts({0, 0, 2000});
    EXPECT_EQ(line.read(32), VersionRequest + VersionAnswer);
}

// --- every fault over every transport ----------------------------------------------------

// The program's end of one transport.
class Link {
public:
    virtual ~Link() = default;
    virtual void send(const QByteArray &bytes) = 0;
    // The first delivery: bytes up to a short gap (pty), one datagram (UDP), one
    // receive (TCP); empty when nothing comes within waitMs.
    virtual QByteArray firstPiece(int waitMs) = 0;
    // Everything that arrives until count bytes are in or waitMs have passed (a line
    // that delivers in pieces overrides it).
    virtual QByteArray gather(int count, int waitMs)
    {
        QElapsedTimer timer;
        timer.start();
        QByteArray got;
        while (got.size() < count && timer.elapsed() < waitMs)
            got += firstPiece(int(waitMs - timer.elapsed()));
        return got;
    }
};

class PtyLink : public Link {
public:
    explicit PtyLink(const QString &path)
    {
        EXPECT_TRUE(line_.open(path));
        EXPECT_TRUE(line_.setSpeed(9600));
    }
    void send(const QByteArray &bytes) override { EXPECT_EQ(line_.write(bytes), bytes.size()); }
    QByteArray firstPiece(int waitMs) override
    {
        line_.setTimeouts({40, 0, quint32(waitMs)});
        return line_.read(256);
    }
    QByteArray gather(int count, int waitMs) override
    {
        line_.setTimeouts({0, 0, quint32(waitMs)});
        return line_.read(count);
    }

private:
    SerialLine line_;
};

class UdpLink : public Link {
public:
    explicit UdpLink(quint16 port) : port_(port)
    {
        EXPECT_TRUE(socket_.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    }
    void send(const QByteArray &bytes) override
    {
        EXPECT_EQ(socket_.writeDatagram(bytes, QHostAddress(QStringLiteral("127.0.0.1")), port_), bytes.size());
    }
    QByteArray firstPiece(int waitMs) override
    {
        if (!socket_.hasPendingDatagrams() && !socket_.waitForReadyRead(waitMs))
            return QByteArray();
        QByteArray datagram(int(socket_.pendingDatagramSize()), '\0');
        socket_.readDatagram(datagram.data(), datagram.size());
        return datagram;
    }

private:
    QUdpSocket socket_;
    quint16 port_;
};

class TcpLink : public Link {
public:
    explicit TcpLink(quint16 port)
    {
        socket_.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
        EXPECT_TRUE(socket_.waitForConnected(3000));
    }
    void send(const QByteArray &bytes) override
    {
        socket_.write(bytes);
        EXPECT_TRUE(socket_.waitForBytesWritten(3000));
    }
    QByteArray firstPiece(int waitMs) override
    {
        if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(waitMs))
            return QByteArray();
        return socket_.readAll();
    }

private:
    QTcpSocket socket_;
};

struct FaultCase {
    const char *name;
    const char *faults;
    int result;        // of the answer found behind the noise
    int noise;         // bytes ahead of the answer
    int firstPiece;    // bytes of the first delivery; 0 = not looked at
    int quietMs;       // nothing arrives for this long
};

const FaultCase FaultCases[] = {
    {"None", "", protocol::ExchangeOk, 0, 16, 0},
    {"Silence", "silence", protocol::ExchangeNoAnswer, 0, 0, 300},
    {"BadCheck", "badcheck", protocol::ExchangeBadCheck, 0, 16, 0},
    {"OtherCommand", "othercommand", protocol::ExchangeOtherCommand, 0, 16, 0},
    {"Noise", "noise:3", protocol::ExchangeOk, 3, 0, 0},
    {"Split", "split:2/250", protocol::ExchangeOk, 0, 8, 0},
    {"Delay", "delay:400", protocol::ExchangeOk, 0, 0, 100},
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const FaultCase &c, std::ostream *out)
{
    *out << c.name;
}

using FaultParam = std::tuple<std::string, FaultCase>;

class FaultsOverTransports : public ::testing::TestWithParam<FaultParam> {
protected:
    void SetUp() override
    {
        const QString transport = QString::fromStdString(std::get<0>(GetParam()));
        meter_ = std::make_shared<DravelMeter>(MeterNumber);
        if (transport == QLatin1String("pty"))
            front_ = std::make_unique<sim::PtyFront>(9600);
        else if (transport == QLatin1String("udp"))
            front_ = std::make_unique<sim::UdpFront>();
        else
            front_ = std::make_unique<sim::TcpFront>();
        front_->addDevice(meter_);
        QString error;
        ASSERT_TRUE(front_->start(&error)) << qPrintable(error);
        if (auto *pty = dynamic_cast<sim::PtyFront *>(front_.get()))
            link_ = std::make_unique<PtyLink>(pty->slavePath());
        else if (auto *udp = dynamic_cast<sim::UdpFront *>(front_.get()))
            link_ = std::make_unique<UdpLink>(udp->port());
        else
            link_ = std::make_unique<TcpLink>(static_cast<sim::TcpFront *>(front_.get())->port());
    }

    // The meter's requests once it has `count` of them, or once it plainly never will.
    // Over a socket the bytes may reach the front's side after the sender's call returned,
    // so settling the front's thread alone would not do.
    QList<QByteArray> requestsOnceHeard(int count) const
    {
        const QDeadlineTimer bound(10000);
        while (meter_->requests().size() < count && !bound.hasExpired())
            QThread::msleep(1);
        return meter_->requests();
    }

    std::shared_ptr<DravelMeter> meter_;
    std::unique_ptr<sim::Front> front_;
    std::unique_ptr<Link> link_;
};

TEST_P(FaultsOverTransports, AreObservedByTheProgram)
{
    const FaultCase &c = std::get<1>(GetParam());
    sim::Faults faults;
    ASSERT_TRUE(sim::parseFaults(QString::fromLatin1(c.faults), faults, nullptr));
    // Queued for the next answer only: the answer after it is sound again.
    meter_->queueFaults(faults);

    link_->send(VersionRequest);
    QByteArray got;
    if (c.quietMs > 0)
        got = link_->firstPiece(c.quietMs);
    EXPECT_TRUE(got.isEmpty()) << "arrived too early";
    if (c.firstPiece > 0) {
        got = link_->firstPiece(2000);
        EXPECT_EQ(got.size(), c.firstPiece);
    }
    const int expected = c.noise + VersionAnswerSize;
    if (c.result != protocol::ExchangeNoAnswer)
        got += link_->gather(expected - got.size(), 3000);
    ASSERT_GE(got.size(), c.noise);

    EXPECT_EQ(resultOf(VersionRequest, got.mid(c.noise)), c.result);
    if (c.result == protocol::ExchangeNoAnswer)
        EXPECT_TRUE(got.isEmpty());
    else
        EXPECT_EQ(got.size(), expected);
    if (c.noise > 0) {
        EXPECT_NE(got.left(4), VersionRequest.left(4));
        EXPECT_EQ(got.mid(c.noise), VersionAnswer);
    }
    // A meter that stays silent gives no sign of having heard: the front may read the
    // request only after the quiet wait (a busy machine), so look once it has.
    EXPECT_EQ(requestsOnceHeard(1), QList<QByteArray>({VersionRequest}));

    link_->send(VersionRequest);
    EXPECT_EQ(link_->gather(VersionAnswerSize, 3000), VersionAnswer);
}

INSTANTIATE_TEST_SUITE_P(Dravel, FaultsOverTransports,
                         ::testing::Combine(::testing::Values(std::string("pty"), std::string("udp"), std::string("tcp")),
                                            ::testing::ValuesIn(FaultCases)),
                         [](const ::testing::TestParamInfo<FaultParam> &info) {
                             return std::get<0>(info.param) + "_"
                                    + std::get<1>(info.param).name;
                         });

TEST(NetFronts, ListenOnLoopbackOnly)
{
    sim::UdpFront outside(QStringLiteral("10.0.0.1"), 0);
    QString error;
    EXPECT_FALSE(outside.start(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("127.0.0.0/8"))) << qPrintable(error);

    sim::TcpFront second(QStringLiteral("127.0.0.2"), 0);
    ASSERT_TRUE(second.start(&error)) << qPrintable(error);
    EXPECT_TRUE(second.where().startsWith(QStringLiteral("127.0.0.2:")));
    EXPECT_NE(second.port(), 0);
}

// No two endpoints answer for one address and port: a second simulator on it is
// refused, whoever holds it, over UDP and over TCP; the same port on another address
// is that address's own.
TEST(NetFronts, AnAddressAndPortAlreadyBoundAreRefused)
{
    auto make = [](bool udp, const QString &address, quint16 port) -> std::unique_ptr<sim::NetFront> {
        if (udp)
            return std::make_unique<sim::UdpFront>(address, port);
        return std::make_unique<sim::TcpFront>(address, port);
    };
    for (const bool udp : {true, false}) {
        SCOPED_TRACE(udp ? "udp" : "tcp");
        QString error;
        auto first = make(udp, QStringLiteral("127.0.0.3"), 0);
        ASSERT_TRUE(first->start(&error)) << qPrintable(error);
        const quint16 port = first->port();

        auto second = make(udp, QStringLiteral("127.0.0.3"), port);
        EXPECT_FALSE(second->start(&error));
        const QString expected = QStringLiteral("%1 127.0.0.3:%2 is already in use by another simulator or program")
                                     .arg(udp ? QStringLiteral("udp") : QStringLiteral("tcp"))
                                     .arg(port);
        EXPECT_EQ(error.toStdString(), expected.toStdString());

        auto elsewhere = make(udp, QStringLiteral("127.0.0.4"), port);
        EXPECT_TRUE(elsewhere->start(&error)) << qPrintable(error);
    }
}

// A socket of another program on the address is refused too; the program under test
// taking the port on every address (its announcement port, shared) is not in the way.
TEST(NetFronts, AUdpPortHeldByAProgramIsRefusedOnlyOnItsOwnAddress)
{
    QUdpSocket exact;
    ASSERT_TRUE(exact.bind(QHostAddress(QStringLiteral("127.0.0.5")), 0, QUdpSocket::ShareAddress));
    sim::UdpFront onExact(QStringLiteral("127.0.0.5"), exact.localPort());
    QString error;
    EXPECT_FALSE(onExact.start(&error));
    EXPECT_TRUE(error.endsWith(QStringLiteral("is already in use by another simulator or program"))) << qPrintable(error);

    QUdpSocket everywhere;
    ASSERT_TRUE(everywhere.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    sim::UdpFront beside(QStringLiteral("127.0.0.5"), everywhere.localPort());
    EXPECT_TRUE(beside.start(&error)) << qPrintable(error);
}

} // namespace
