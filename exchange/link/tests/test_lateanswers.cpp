// A meter that answers late, on every line: each request's answer comes a fixed delay
// after it, just under or just over the time its reader waits, or later than twice
// that wait. Under it, every request is answered by its own answer; over it, the
// answer to request k comes while request k + 1 would wait, and must never be taken
// for that one's: the poll finds no answer and nothing the late answers carry reaches
// the database.
#include "exchange/dravel/tests/dravelfixture.h"

#include "exchange/km5/km5poller.h"
#include "simulators/km5.h"
#include "simulators/netfront.h"

#include <QSqlQuery>

namespace {

using namespace draveltest;

constexpr quint32 Meter = 12345678;

enum class Line { Rs232, RsCan, Udp, Tcp, Km5Rs232 };

// How long a reader waits for the first answer of a poll (the version's), by the rules
// of each reader, with an answer time of 0 (11 read turns):
// RS-232: 11 turns of 16 + 1 ms (16 answer bytes, 1 ms per byte plus 1 ms);
// RS-CAN: 32 + 1 ms a turn (the echo's 16 bytes ahead of the answer), of which the
// first ends as soon as the adapter's echo came: 10 turns;
// UDP: the datagram wait of 1000 ms; TCP: 10000 ms;
// KM-5: its first read turn must bring the answer's start: 100 ms + 2 ms per byte of
// the 32-byte answer.
int firstWaitMs(Line line)
{
    switch (line) {
    case Line::Rs232: return 11 * 17;
    case Line::RsCan: return 10 * 33;
    case Line::Udp: return 1000;
    case Line::Tcp: return 10000;
    case Line::Km5Rs232: return 100 + 2 * 32;
    }
    return 0;
}

struct Case {
    const char *name;
    Line line;
    int stepMs;     // the manual clock's step: finer than the margin around the wait
    int marginMs;   // the delay is the wait minus or plus this
    // An answer later than twice the wait is dropped too: the window after a try given
    // up is twice the try's wait, at most 3 s (TCP waits 10 s).
    bool lateByMoreThanOneWaitDropped;
};

const Case Lines[] = {
    {"Dravel on RS-232", Line::Rs232, 10, 25, true},
    {"Dravel behind RS-CAN", Line::RsCan, 10, 30, true},
    {"Dravel over UDP", Line::Udp, 50, 100, true},
    {"Dravel over TCP", Line::Tcp, 250, 500, false},
    {"KM-5 on RS-232", Line::Km5Rs232, 5, 20, true},
};

// The heat system's fields a poll writes, and what this meter gives them (set below);
// NotChecked where the family's poll gives the field no value of this meter's.
constexpr double NotChecked = -1e9;
struct Field {
    const char *name;
    double dravel;
    double km5;
};
// Dravel: G1 limits 2/18/1/20, t1 limits 45/140/40/150, W 12.5, Q 1000 + 0.25.
// KM-5: the simulated parameter with code c answers c / 4 (G1max is code 70, t3min 64,
// P1dn 33); W is instant value 10; Q total item 1.
const Field Fields[] = {
    {"G1min", 2, NotChecked},  {"G1max", 18, 70 / 4.0},          {"G1dn", 1, NotChecked},
    {"G1dv", 20, NotChecked},  {"t1min", 45, NotChecked},        {"t1max", 140, NotChecked},
    {"t3min", NotChecked, 64 / 4.0}, {"P1dn", NotChecked, 33 / 4.0}, {"W", 12.5, 7.5},
    {"Q", 1000.25, 1234.5},
};
constexpr double Untouched = -7;

class AnswersOnEveryLine : public DravelFixture {
protected:
    void SetUp() override
    {
        DravelFixture::SetUp();
        addScheme(49, 1, 2, 1);
        dravelMeter = std::make_shared<sim::DravelMeter>(Meter);
        sim::DravelHeatSystem s;
        s.schemeCode = 49;
        s.sources = {0x01, 0x00, 0x00, 0x12, 0x22, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};
        s.instant[0] = sim::floatBits(12.5f);
        s.limits[0] = {{2.0f, 18.0f, 1.0f, 20.0f}, {45, 140, 40, 150}, {0, 0, 0, 0}};
        for (auto &i : s.integrators)
            i = {sim::floatBits(1000.0f), sim::floatBits(0.25f)};
        dravelMeter->setHeatSystem(0, s);
        dravelMeter->setBlock(1, {1001, 50, 0});
        dravelMeter->setBlock(2, {1002, 0, 0x10000001});
        dravelMeter->setBlock(3, {1003, 0, 0x10000000});
        km5Meter = std::make_shared<sim::Km5Meter>(Meter);
        km5Meter->setInstant(10, 7.5f);
        km5Meter->setTotal(1, 1234.5f);
        km5Poller = std::make_unique<km5::Km5Poller>(*ctx);
    }
    void TearDown() override
    {
        ctx->link().closeAllPorts();
        ctx->link().closeTcp();
        serial.reset();
        tcp.reset();
        km5Poller.reset();
        DravelFixture::TearDown();
    }

    // The meter on its line, every answer `delayMs` late; the row that reaches it, with
    // its state row's fields at Untouched.
    ObjectRow plugIn(Line line, int delayMs)
    {
        sim::Faults late;
        late.delayMs = delayMs;
        dravelMeter->setFaults(late);
        km5Meter->setFaults(late);
        const int code = addHeatSystem(Meter, 0);
        QStringList sets;
        for (const Field &f : Fields)
            sets << QStringLiteral("\"%1\"").arg(QString::fromUtf8(f.name));
        exec(QStringLiteral("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", %1) VALUES (?, 0%2)")
                 .arg(sets.join(QStringLiteral(", ")), QStringLiteral(", -7").repeated(int(sets.size()))),
             {code});
        ObjectRow row = serialRow(code, Meter, 0);
        QString error;
        switch (line) {
        case Line::Rs232:
        case Line::RsCan:
        case Line::Km5Rs232:
            serial = std::make_unique<sim::PtyFront>(9600);
            serial->setEcho(line == Line::RsCan);
            serial->addDevice(line == Line::Km5Rs232 ? std::shared_ptr<sim::SimulatedDevice>(km5Meter)
                                                      : std::shared_ptr<sim::SimulatedDevice>(dravelMeter));
            EXPECT_TRUE(serial->start(&error)) << error.toStdString();
            ctx->link().comPortMap().set(MeterPort, serial->slavePath());
            ctx->link().answerTurns = 0;
            row.link.serialProtocol = line == Line::RsCan ? 0 : 1;
            break;
        case Line::Udp:
            startUdp({dravelMeter});
            row = udpRow(code, Meter, 0);
            break;
        case Line::Tcp:
            tcp = std::make_unique<sim::TcpFront>();
            tcp->addDevice(dravelMeter);
            EXPECT_TRUE(tcp->start(&error)) << error.toStdString();
            row = udpRow(code, Meter, 0, 1);
            row.link.networkPort = tcp->port();
            break;
        }
        return row;
    }

    int poll(Line line, const ObjectRow &row)
    {
        if (line != Line::Km5Rs232)
            return pollRow(row);
        MeterLink &link = ctx->link();
        link.settings = row.link;
        EXPECT_EQ(link.openComPort(9600), 0);
        km5Poller->resetPollState();
        link.meterNumber = Meter;
        return km5Poller->poll(row);
    }

    std::shared_ptr<sim::DravelMeter> dravelMeter;
    std::shared_ptr<sim::Km5Meter> km5Meter;
    std::unique_ptr<km5::Km5Poller> km5Poller;
    std::unique_ptr<sim::PtyFront> serial;
    std::unique_ptr<sim::TcpFront> tcp;
};

TEST_F(AnswersOnEveryLine, AreTakenOnlyByTheirOwnRequest)
{
    enum Lateness { JustUnder, JustOver, ByMoreThanOneWait };
    for (const Case &c : Lines) {
        for (const Lateness lateness : {JustUnder, JustOver, ByMoreThanOneWait}) {
            if (lateness == ByMoreThanOneWait && !c.lateByMoreThanOneWaitDropped)
                continue;
            SCOPED_TRACE(std::string(c.name) + (lateness == JustUnder  ? ", answers just under the wait"
                                                : lateness == JustOver ? ", just over it"
                                                                       : ", late by more than one wait"));
            clock.stepMs = c.stepMs;
            const bool overTheWait = lateness != JustUnder;
            const int wait = firstWaitMs(c.line);
            const int delay = lateness == JustUnder ? wait - c.marginMs
                            : lateness == JustOver  ? wait + c.marginMs
                                                    : 2 * wait + c.marginMs;
            const ObjectRow row = plugIn(c.line, delay);
            const int result = poll(c.line, row);
            const bool km5 = c.line == Line::Km5Rs232;
            if (overTheWait) {
                EXPECT_EQ(result, PollNoAnswer);
                EXPECT_EQ(state(row.code, QStringLiteral("ошибки")).toInt(), 1);
            } else {
                EXPECT_EQ(result, PollComplete);
                EXPECT_EQ(state(row.code, QStringLiteral("ошибки")).toInt(), 0);
            }
            for (const Field &f : Fields) {
                const double answered = km5 ? f.km5 : f.dravel;
                if (answered == NotChecked)
                    continue;
                const double expected = overTheWait ? Untouched : answered;
                EXPECT_DOUBLE_EQ(state(row.code, QString::fromUtf8(f.name)).toDouble(), expected) << f.name;
            }
            // The next case starts on a line of its own.
            ctx->link().closeAllPorts();
            ctx->link().closeTcp();
            serial.reset();
            tcp.reset();
            if (udp)
                udp->stop();
            udp.reset();
            exec(QStringLiteral("DELETE FROM \"Сост_сч\""));
            exec(QStringLiteral("DELETE FROM \"Счетчики\""));
            exec(QStringLiteral("DELETE FROM \"Список_счетчиков\""));
        }
    }
}

} // namespace
