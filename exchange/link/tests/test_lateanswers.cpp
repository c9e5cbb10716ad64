// A meter that answers late, on every line: each request's answer comes a fixed delay
// after it, just under or just over the time its reader waits, or later than twice
// that wait. Under it, every request is answered by its own answer; over it, the
// answer to request k comes while request k + 1 would wait, and must never be taken
// for that one's: the poll finds no answer and nothing the late answers carry reaches
// the database. And one answer in the midst of a poll that comes late by any amount,
// twice, or under another meter's number: no answer is taken for another request's.
#include "exchange/dravel/tests/dravelfixture.h"

#include "exchange/km5/km5poller.h"
#include "protocol/km5frame.h"
#include "simulators/km5.h"
#include "simulators/netfront.h"

#include <QSqlQuery>

#include <cstring>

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

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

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

// Each value an answer carries is its own, so an answer taken for another request's
// shows in the database. Dravel: integrator j is 1000 + 111 j (+ 0.25 from its second
// float), G1 limits 2/18/1/20 (group 1), G2 limits 3/19/4/21 (group 2); KM-5: the
// simulated parameter with code c answers c / 4 (G1dn 66, G1dv 67, G1min 68, G1max 70,
// G2dn 71), totals: item 1 Q 1234.5, item 2 M1 2345.5, item 3 M2 3456.5.
const Field OwnValues[] = {
    {"Q", 1000.25, 1234.5},          {"M1", 1111.25, 2345.5},         {"M2", 1222.25, 3456.5},
    {"M3", 1333.25, NotChecked},     {"V1", 1444.25, NotChecked},     {"V2", 1555.25, NotChecked},
    {"V3", 1666.25, NotChecked},     {"G1min", 2, 68 / 4.0},          {"G1max", 18, 70 / 4.0},
    {"G1dn", 1, 66 / 4.0},           {"G1dv", 20, 67 / 4.0},          {"G2min", 3, NotChecked},
    {"G2dn", 4, 71 / 4.0},           {"t1min", 45, 56 / 4.0},         {"P1dn", NotChecked, 33 / 4.0},
};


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
        for (const Field &f : OwnValues) {
            const QString name = QStringLiteral("\"%1\"").arg(QString::fromUtf8(f.name));
            if (!sets.contains(name))
                sets << name;
        }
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

// --- One answer out of its place in a poll ---------------------------------------------

// The request whose answer is put out of its place: Dravel the integrator M1 (in the
// midst of seven answers of one length and command), KM-5 the G1dn limit (in the midst
// of forty), and the field its answer fills. Unanswered after its tries, that field
// keeps its value and the poll goes on with the next request.
const char *const FaultedField = "M1";
const char *const FaultedKm5Field = "G1dn";
constexpr quint8 Km5G1dnCode = 66;

enum class Out {
    InTime,                  // the first try's answer just under its wait
    JustPastTheWait,         // the first try's answer just over it: its window drops it
    PastTheDropWindow,       // the last try's answer past the window after it
    SecondsLate,             // the last try's answer seconds later
    EverySecondsLate,        // every answer seconds late: no answer is the meter's own
    FromAnotherMeter,        // every answer under another meter's number
    TwiceRightBehind,        // every answer sent twice, the copy right behind it
    TwiceIntoTheNextWait,    // every answer sent twice, the copy while the next request waits
};

struct OutCase {
    const char *what;
    Out out;
};
const OutCase OutCases[] = {
    {"in time", Out::InTime},
    {"just past the wait", Out::JustPastTheWait},
    {"past the drop window", Out::PastTheDropWindow},
    {"seconds late", Out::SecondsLate},
    {"every answer seconds late", Out::EverySecondsLate},
    {"from another meter", Out::FromAnotherMeter},
    {"twice, the copy right behind", Out::TwiceRightBehind},
    {"twice, the copy in the next wait", Out::TwiceIntoTheNextWait},
};

class OneAnswerOutOfPlace : public AnswersOnEveryLine, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        AnswersOnEveryLine::SetUp();
        sim::DravelHeatSystem s = dravelMeter->heatSystem(0);
        for (size_t j = 0; j < s.integrators.size(); ++j)
            s.integrators[j] = {sim::floatBits(1000.0f + 111.0f * float(j)), sim::floatBits(0.25f)};
        s.limits[1] = {{3.0f, 19.0f, 4.0f, 21.0f}, {46, 141, 41, 151}, {0, 0, 0, 0}};
        dravelMeter->setHeatSystem(0, s);
        km5Meter->setTotal(2, 2345.5f);
        km5Meter->setTotal(3, 3456.5f);
    }

    // The index, among the meter's answers in a poll where each request is answered at
    // once, of the faulted request's answer.
    int faultedAnswerIndex(Line line)
    {
        const ObjectRow row = plugIn(line, 0);
        EXPECT_EQ(poll(line, row), PollComplete);
        int index = -1;
        if (line == Line::Km5Rs232) {
            const QList<QByteArray> heard = km5Meter->requests();
            for (int i = 0; i < heard.size() && index < 0; ++i) {
                if (quint8(heard.at(i).at(4)) == protocol::km5::KM5_PARAMETER && quint8(heard.at(i).at(5)) == Km5G1dnCode)
                    index = i;
            }
        } else {
            index = int(dravelMeter->requestLog().indexOf(QStringLiteral("integrator/0/1")));
        }
        unplug();
        return index;
    }

    // Each case on a line, a link and a log of its own.
    void unplug()
    {
        ctx->link().closeAllPorts();
        ctx->link().closeTcp();
        serial.reset();
        tcp.reset();
        if (udp)
            udp->stop();
        udp.reset();
        dravelMeter->clearFaults();
        dravelMeter->clearLog();
        dravelMeter->clearRequestLog();
        km5Meter->clearFaults();
        km5Meter->clearLog();
        exec(QStringLiteral("DELETE FROM \"Сост_сч\""));
        exec(QStringLiteral("DELETE FROM \"Счетчики\""));
        exec(QStringLiteral("DELETE FROM \"Список_счетчиков\""));
        poller.reset();
        km5Poller.reset();
        ctx = std::make_unique<TestContext>();
        ctx->connection = connection;
        poller = std::make_unique<DravelPoller>(*ctx, session);
        km5Poller = std::make_unique<km5::Km5Poller>(*ctx);
    }

    void setFaults(Line line, const sim::Faults &f)
    {
        if (line == Line::Km5Rs232)
            km5Meter->setFaults(f);
        else
            dravelMeter->setFaults(f);
    }
    void queueFaults(Line line, const sim::Faults &f)
    {
        if (line == Line::Km5Rs232)
            km5Meter->queueFaults(f);
        else
            dravelMeter->queueFaults(f);
    }
};

// How long after a try is given up its late answer is still dropped: twice the try's
// wait, at least 1 s, at most 3 s.
int dropWindowMs(Line line)
{
    return LateAnswers::windowAfter(firstWaitMs(line));
}

TEST_P(OneAnswerOutOfPlace, IsNeverTakenForAnotherRequest)
{
    {
        const Case &c = GetParam();
        const bool km5 = c.line == Line::Km5Rs232;
        const int tries = km5 ? 5 : 3;   // of a request after the version
        clock.stepMs = c.stepMs;
        const int index = faultedAnswerIndex(c.line);
        ASSERT_GE(index, 0) << c.name;
        const int wait = firstWaitMs(c.line);
        // Seconds later than the try's wait and the window after it.
        const int secondsLate = wait + dropWindowMs(c.line) + 2000;
        for (const OutCase &o : OutCases) {
            SCOPED_TRACE(std::string(c.name) + ", " + o.what);
            sim::Faults late;
            switch (o.out) {
            case Out::InTime:
            case Out::JustPastTheWait:
            case Out::PastTheDropWindow:
            case Out::SecondsLate: {
                for (int i = 0; i < index; ++i)
                    queueFaults(c.line, sim::Faults());
                const bool lastTry = o.out == Out::PastTheDropWindow || o.out == Out::SecondsLate;
                sim::Faults silent;
                silent.silence = true;
                for (int t = 0; lastTry && t < tries - 1; ++t)
                    queueFaults(c.line, silent);
                late.delayMs = o.out == Out::InTime            ? wait - c.marginMs
                             : o.out == Out::JustPastTheWait   ? wait + c.marginMs
                             : o.out == Out::PastTheDropWindow ? wait + dropWindowMs(c.line) + c.marginMs
                                                               : secondsLate;
                queueFaults(c.line, late);
                break;
            }
            case Out::EverySecondsLate: late.delayMs = secondsLate; setFaults(c.line, late); break;
            case Out::FromAnotherMeter: late.answerNumber = 87654321; setFaults(c.line, late); break;
            case Out::TwiceRightBehind: late.twiceAfterMs = 0; setFaults(c.line, late); break;
            case Out::TwiceIntoTheNextWait: late.twiceAfterMs = c.stepMs; setFaults(c.line, late); break;
            }
            // plugIn sets the standing faults again: the queued ones stay.
            const ObjectRow row = [&] {
                sim::Faults standing = late;
                const bool queued = o.out == Out::InTime || o.out == Out::JustPastTheWait
                                 || o.out == Out::PastTheDropWindow || o.out == Out::SecondsLate;
                ObjectRow r = plugIn(c.line, 0);
                setFaults(c.line, queued ? sim::Faults() : standing);
                return r;
            }();
            const int result = poll(c.line, row);

            // Every answer late: a retry may take the answer of the try before it, which
            // is the same request's (over TCP, whose wait is 10 s, the version's), but the
            // poll is never whole and writes nothing.
            const bool everyLate = o.out == Out::EverySecondsLate;
            const bool noAnswer = everyLate || o.out == Out::FromAnotherMeter;
            const bool faultedUnanswered = o.out == Out::PastTheDropWindow || o.out == Out::SecondsLate;
            if (everyLate) {
                EXPECT_NE(result, PollComplete);
            } else {
                EXPECT_EQ(result, noAnswer ? PollNoAnswer : faultedUnanswered ? PollPartial : PollComplete);
                EXPECT_EQ(state(row.code, QStringLiteral("ошибки")).toInt(), noAnswer ? 1 : 0);
            }
            const char *faulted = km5 ? FaultedKm5Field : FaultedField;
            for (const Field &f : OwnValues) {
                const double own = km5 ? f.km5 : f.dravel;
                if (own == NotChecked)
                    continue;
                const bool untouched = noAnswer || (faultedUnanswered && std::strcmp(f.name, faulted) == 0);
                EXPECT_DOUBLE_EQ(state(row.code, QString::fromUtf8(f.name)).toDouble(), untouched ? Untouched : own)
                    << f.name;
            }
            unplug();
        }
    }
}

// Answers that are never taken: under another meter's number, or with spoilt check bytes.
struct NamedFault {
    const char *what;
    sim::Faults fault;
};
std::vector<NamedFault> answersNeverTaken()
{
    sim::Faults another;
    another.answerNumber = 87654321;
    sim::Faults spoilt;
    spoilt.badCheck = true;
    return {{"another meter's number", another}, {"spoilt check bytes", spoilt}};
}

// A meter whose answers are never taken (another meter's number, spoilt check bytes,
// every answer seconds late) is a silent one to the cycle: its poll ends without link,
// and it holds the line, and every line after it, no longer than a silent meter does.
TEST_P(OneAnswerOutOfPlace, AMeterWhoseAnswersAreNotTakenCostsTheCycleNoMoreThanASilentOne)
{
    const Case &c = GetParam();
    clock.stepMs = c.stepMs;
    auto costOf = [&](const sim::Faults &f) {
        const ObjectRow row = plugIn(c.line, 0);
        setFaults(c.line, f);
        const qint64 start = clock.tickMs();
        EXPECT_EQ(poll(c.line, row), PollNoAnswer);
        const qint64 cost = clock.tickMs() - start;
        EXPECT_EQ(state(row.code, QStringLiteral("ошибки")).toInt(), 1);
        unplug();
        return cost;
    };
    sim::Faults silent;
    silent.silence = true;
    const qint64 silence = costOf(silent);
    sim::Faults late;
    late.delayMs = firstWaitMs(c.line) + dropWindowMs(c.line) + 2000;
    std::vector<NamedFault> cases = answersNeverTaken();
    cases.push_back({"seconds late", late});
    for (const NamedFault &k : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + k.what);
        const qint64 cost = costOf(k.fault);
        EXPECT_LE(cost, silence) << "silent: " << silence << " ms";
    }
}

std::string lineName(const ::testing::TestParamInfo<Case> &info)
{
    const char *const names[] = {"DravelRs232", "DravelRsCan", "DravelUdp", "DravelTcp", "Km5Rs232"};
    return names[int(info.param.line)];
}

INSTANTIATE_TEST_SUITE_P(EveryLine, OneAnswerOutOfPlace, ::testing::ValuesIn(Lines), lineName);

} // namespace
