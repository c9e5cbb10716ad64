// The serial readers against simulated meters on pseudo-terminals: Dravel over RS-232
// and over an RS-CAN adapter (echo ahead of the answer), KM-5 and TEM-106.
#include "exchange/link/tests/linktestsupport.h"

#include "simulators/dravel.h"
#include "simulators/ptyfront.h"
#include "simulators/ptyline.h"

#include <memory>
#include <optional>
#include <string>

using namespace exchange;
using namespace linktest;

namespace {

constexpr int ComPort = 5;
constexpr int VersionReplySpan = 32;   // 16-byte answer + 16

struct DravelOnPty : LinkTest {
    void start(bool rsCanEcho)
    {
        front = std::make_unique<sim::PtyFront>(9600);
        front->setEcho(rsCanEcho);
        meter = std::make_shared<sim::DravelMeter>(MeterNumber);
        front->addDevice(meter);
        QString error;
        ASSERT_TRUE(front->start(&error)) << error.toStdString();
        link.comPortMap().set(ComPort, front->slavePath());
        link.settings.comPort = ComPort;
        link.settings.serialProtocol = rsCanEcho ? 0 : 1;
        link.answerTurns = 2;
        ASSERT_EQ(link.openComPort(9600), 0);
        link.meterNumber = MeterNumber;
        link.makeRequest(protocol::CMD_VERSION);
    }
    int readVersion() { return dravel::readAnswer(link, 16, VersionReplySpan); }

    MeterLink link{log};
    std::unique_ptr<sim::PtyFront> front;
    std::shared_ptr<sim::DravelMeter> meter;
};

TEST_F(DravelOnPty, RsCanAnswerFollowsItsEchoAtByte16)
{
    start(true);
    EXPECT_EQ(link.answerStart(), 16);
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    EXPECT_EQ(bufferBytes(link, 0, 16), requestBytes(link));
    EXPECT_EQ(bufferBytes(link, 16, 16), versionAnswer());
    EXPECT_TRUE(log.memoContains(QStringLiteral("     Bytes read: 32 Ok")));
}

TEST_F(DravelOnPty, Rs232AnswerStandsAtByte0)
{
    start(false);
    EXPECT_EQ(link.answerStart(), 0);
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    EXPECT_EQ(bufferBytes(link, 0, 16), versionAnswer());
}

TEST_F(DravelOnPty, NoiseAndSplitDeliveryAreSkippedAndGathered)
{
    struct Case { bool echo; sim::Faults faults; };
    sim::Faults noise;
    noise.noiseBytes = 7;
    sim::Faults split;
    split.splitPieces = 3;
    split.splitPauseMs = 15;
    sim::Faults both = noise;
    both.splitPieces = 4;
    both.splitPauseMs = 10;
    for (const Case &c : {Case{true, noise}, Case{false, noise}, Case{false, split}, Case{true, both}}) {
        SCOPED_TRACE(c.echo ? "RS-CAN" : "RS-232");
        start(c.echo);
        meter->setFaults(c.faults);
        ASSERT_EQ(readVersion(), protocol::ExchangeOk);
        EXPECT_EQ(bufferBytes(link, link.answerStart(), 16), versionAnswer());
        link.closeAllPorts();
        front.reset();
    }
}

TEST_F(DravelOnPty, UniversalNumberTakesTheAnswerFromTheStart)
{
    start(false);
    link.meterNumber = protocol::UniversalMeterNumber;
    link.makeRequest(protocol::CMD_VERSION);
    EXPECT_EQ(requestBytes(link, 4), QByteArray::fromHex("51525354"));
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    // The meter names itself.
    EXPECT_EQ(bufferBytes(link, 0, 16), versionAnswer());
}

TEST_F(DravelOnPty, SilentMeterGivesNoAnswerAfterItsTurns)
{
    start(false);
    meter->setFaults([] { sim::Faults f; f.silence = true; return f; }());
    const qint64 before = clock.tickMs();
    EXPECT_EQ(readVersion(), protocol::ExchangeNoAnswer);
    // AnswerCycles + 11 read turns of about L + 1 ms each (L = 16 without the echo area).
    const qint64 turns = link.answerTurns + 11;
    const qint64 elapsed = clock.tickMs() - before;
    EXPECT_GE(elapsed, turns * 17);
    EXPECT_LT(elapsed, (turns + 1) * 17);
    EXPECT_EQ(log.memo.last(), QStringLiteral("No answer 0"));
}

TEST_F(DravelOnPty, SilentMeterBehindRsCanLeavesOnlyTheEcho)
{
    start(true);
    meter->setFaults([] { sim::Faults f; f.silence = true; return f; }());
    EXPECT_EQ(readVersion(), protocol::ExchangeNoAnswer);
    EXPECT_EQ(log.memo.last(), QStringLiteral("No answer 16"));
}

TEST_F(DravelOnPty, WrongAnswersGiveTheirResults)
{
    struct Case { sim::Faults faults; int result; const char *logText; };
    sim::Faults badCheck;
    badCheck.badCheck = true;
    sim::Faults otherCommand;
    otherCommand.otherCommand = true;
    for (const Case &c : {Case{badCheck, protocol::ExchangeBadCheck, "Ошибка КС"},
                          Case{otherCommand, protocol::ExchangeOtherCommand, "Busy resource"}}) {
        for (bool echo : {true, false}) {
            SCOPED_TRACE(c.logText);
            start(echo);
            meter->setFaults(c.faults);
            EXPECT_EQ(readVersion(), c.result);
            EXPECT_EQ(log.memo.last(), QString::fromUtf8(c.logText));
            link.closeAllPorts();
            front.reset();
            log.clear();
        }
    }
}

TEST_F(DravelOnPty, TraceLinesGoToMemoAndFile)
{
    start(false);
    log.DebugBits = 3;
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    const QString sent = QStringLiteral("-> 78 56 34 12 00 00 00 00 00 00 00 00 00 00 08 14 ");
    const QString got = QStringLiteral("<- 78 56 34 12 00 30 36 2E 35 34 00 41 00 00 60 52 ");
    EXPECT_EQ(log.memo, (QStringList{sent, QStringLiteral("     Bytes read: 16 Ok"), got}));
    EXPECT_EQ(log.file, sent + QLatin1Char('\n') + got + QLatin1Char('\n'));

    // A silent meter with tracing: the count goes to both, as a trace text.
    log.clear();
    meter->setFaults([] { sim::Faults f; f.silence = true; return f; }());
    EXPECT_EQ(readVersion(), protocol::ExchangeNoAnswer);
    EXPECT_EQ(log.memo.last(), QStringLiteral("No answer 0"));
    EXPECT_TRUE(log.file.endsWith(QStringLiteral("No answer 0\n")));
}

// A meter behind an RS-CAN adapter whose answers come just past the answer time: the
// late answer to one request and the echo of the next arrive together. A flag, formula
// and version request each get no answer then, never their own echo or another
// request's answer; once the meter is quick again the right answer is taken.
TEST_F(DravelOnPty, AnswersJustPastTheAnswerTimeNeverPassForLaterRequests)
{
    // State flags 04 .. 80 in bytes 8-13, scheme code 7 in byte 7 and (all four heat
    // systems) bytes 8-11; the check bytes by the frame rule.
    struct Kind { const char *name; quint8 command, p1, p2, p3; QByteArray answer; };
    const Kind kinds[] = {
        {"flags", protocol::CMD_READ_BLOCK, 0, 0, 50,
         protocol::withCheckBytes(QByteArray::fromHex("78563412" "10" "000000" "040000000080"))},
        {"formula", protocol::CMD_READ_BLOCK, 10, 0, 0,
         protocol::withCheckBytes(QByteArray::fromHex("78563412" "10" "0000" "07" "07000000" "0000"))},
        {"version", protocol::CMD_VERSION, 0, 0, 0, versionAnswer()},
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        start(true);
        sim::DravelHeatSystem s;
        s.stateFlags = {0x04, 0, 0, 0, 0, 0x80};
        s.schemeCode = 7;
        meter->setHeatSystem(0, s);
        // Answer time: AnswerCycles + 11 read turns of L + 1 ms (L = 32 with the echo).
        const int answerTime = (link.answerTurns + 11) * (VersionReplySpan + 1);
        sim::Faults late;
        late.delayMs = answerTime + 20;
        meter->setFaults(late);
        link.makeRequest(k.command, k.p1, k.p2, k.p3);
        EXPECT_EQ(readVersion(), protocol::ExchangeNoAnswer);
        EXPECT_EQ(readVersion(), protocol::ExchangeNoAnswer);   // the first answer and this echo
        meter->setFaults(sim::Faults());
        ASSERT_EQ(readVersion(), protocol::ExchangeOk);          // the second answer and this echo, then its answer
        EXPECT_EQ(bufferBytes(link, 16, 16), k.answer);
        link.closeAllPorts();
        front.reset();
    }
}

TEST_F(DravelOnPty, PortStaysOpenAndKeepsItsSettings)
{
    start(true);
    ASSERT_TRUE(link.isPortOpen(ComPort));
    // Another row on the same port with RS-232 only changes where the answer lies.
    link.settings.serialProtocol = 1;
    EXPECT_EQ(link.openComPort(19200), 0);
    EXPECT_EQ(link.answerStart(), 0);
    EXPECT_EQ(link.port(ComPort)->speed(), 9600);
    link.closeAllPortsChecked();
    EXPECT_FALSE(link.isPortOpen(ComPort));
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(LinkTest, PortThatCannotBeOpenedIsLogged)
{
    MeterLink link(log);
    link.comPortMap().set(12, QStringLiteral("/nonexistent/tty12"));
    link.settings.comPort = 12;
    EXPECT_EQ(link.openComPort(9600), 1);
    EXPECT_EQ(log.memo, QStringList{QStringLiteral("Ошибка инициализации порта COM12")});
    EXPECT_EQ(MeterLink::portName(9), QStringLiteral("COM9"));
    EXPECT_EQ(MeterLink::portName(12), QStringLiteral("\\\\.\\COM12"));
}

// --- KM-5 and TEM-106 -------------------------------------------------------------------

// A KM-5 meter answering every frame to it with `length` bytes: number, command,
// filler, check bytes.
class Km5Meter : public sim::SimulatedDevice {
public:
    Km5Meter(quint32 number, int length) : SimulatedDevice(number), length_(length) {}
    QString kind() const override { return QStringLiteral("km5-test"); }
protected:
    QByteArray answer(const QByteArray &request) override
    {
        if (!addressedToMe(request))
            return QByteArray();
        QByteArray body = request.left(5);
        while (body.size() < length_ - 2)
            body.append(char(0x10 + body.size()));
        return length_ < 7 ? body.left(length_) : protocol::withCheckBytes(body);
    }
private:
    int length_;
};

// A TEM-106 meter: 6-byte requests, answers of 10 bytes whose sum is 0 mod 256.
class Tem106Meter : public sim::SimulatedDevice {
public:
    Tem106Meter() : SimulatedDevice(1) {}
    QString kind() const override { return QStringLiteral("tem-test"); }
    int requestLength(const QByteArray &pending) const override { return pending.size() >= 6 ? 6 : 0; }
    bool corrupt = false;
protected:
    QByteArray answer(const QByteArray &) override
    {
        QByteArray a = QByteArray::fromHex("5501020304050607" "08");
        quint8 sum = 0;
        for (char ch : a)
            sum = quint8(sum + quint8(ch));
        a.append(char(quint8(0x100 - sum) + (corrupt ? 1 : 0)));
        return a;
    }
};

struct SerialFamilies : LinkTest {
    void start(std::shared_ptr<sim::SimulatedDevice> device)
    {
        front = std::make_unique<sim::PtyFront>(9600);
        front->addDevice(device);
        QString error;
        ASSERT_TRUE(front->start(&error)) << error.toStdString();
        link.comPortMap().set(ComPort, front->slavePath());
        link.settings.comPort = ComPort;
        link.settings.serialProtocol = 1;
        link.answerTurns = 2;
        ASSERT_EQ(link.openComPort(9600), 0);
    }
    MeterLink link{log};
    std::unique_ptr<sim::PtyFront> front;
};

TEST_F(SerialFamilies, Km5AnswerIsCheckedFromByte0)
{
    start(std::make_shared<Km5Meter>(MeterNumber, 24));
    link.meterNumber = MeterNumber;
    link.makeRequest(8);
    ASSERT_EQ(km5::readAnswer(link, 24), protocol::ExchangeOk);
    EXPECT_EQ(bufferBytes(link, 0, 5), requestBytes(link, 5));
    // Command 8 keeps a read constant of 100 ms on the port afterwards.
    EXPECT_EQ(link.port(ComPort)->timeouts().constant, 100u);
    link.makeRequest(95);
    ASSERT_EQ(km5::readAnswer(link, 24), protocol::ExchangeOk);
    EXPECT_EQ(link.port(ComPort)->timeouts().constant, 800u);
}

TEST_F(SerialFamilies, Km5ShortFirstReadIsNoAnswer)
{
    start(std::make_shared<Km5Meter>(MeterNumber, 5));
    link.meterNumber = MeterNumber;
    link.makeRequest(8);
    EXPECT_EQ(km5::readAnswer(link, 24), protocol::ExchangeNoAnswer);
    EXPECT_EQ(log.memo.last(), QStringLiteral("No answer"));
}

TEST_F(SerialFamilies, Tem106AnswerSumsToZero)
{
    auto meter = std::make_shared<Tem106Meter>();
    start(meter);
    // Addressed as the answer names its meter: bytes 1 and 2 (01, 02).
    const QByteArray request = QByteArray::fromHex("5501020F0103");
    link.setRequest(request);
    ASSERT_EQ(tem106::readAnswer(link, 6, 10), protocol::ExchangeOk);
    EXPECT_EQ(bufferBytes(link, 0, 2), QByteArray::fromHex("5501"));
    meter->corrupt = true;
    EXPECT_EQ(tem106::readAnswer(link, 6, 10), protocol::ExchangeBadCheck);
    EXPECT_EQ(log.memo.last(), QStringLiteral("Ошибка КС"));
}

TEST_F(SerialFamilies, ReaderOnClosedPortFails)
{
    MeterLink other(log);
    other.settings.comPort = 77;
    other.makeRequest(0);
    const std::pair<int, std::function<int()>> readers[] = {
        {FamilyDravel, [&] { return dravel::readAnswer(other, 16, 32); }},
        {FamilyKm5, [&] { return km5::readAnswer(other, 32); }},
        {FamilyTem106, [&] { return tem106::readAnswer(other, 16, 32); }},
    };
    for (const auto &[family, read] : readers)
        EXPECT_EQ(read(), protocol::ExchangeNoAnswer) << family;
}

// --- A stop inside the wait of an exchange -----------------------------------------

// A line on which nothing answers (an RS-CAN adapter still echoes the request). A stop
// that comes during the wait of an exchange whose tries a stop ends (they stand in a
// CancellableWaits) ends the wait in the slice where it comes, with the cancel result
// and no line logged; outside one (a request that closes a stopped read) the same wait
// runs its course. The stop comes at a moment of the manual clock: nothing races.
TEST_F(LinkTest, AStopDuringASerialWaitEndsItInTheNextSliceWithTheCancelResult)
{
    struct Case {
        const char *what;
        bool rsCanEcho;
        int serialProtocol;
        std::function<int(MeterLink &)> exchange;
        qint64 stopAfterMs;   // within the exchange's first read turn or later
    };
    const Case cases[] = {
        {"Dravel over RS-232", false, 1,
         [](MeterLink &l) { l.makeRequest(protocol::CMD_VERSION); return dravel::readAnswer(l, 16, 32); }, 50},
        {"Dravel behind RS-CAN, its echo come", true, 0,
         [](MeterLink &l) { l.makeRequest(protocol::CMD_VERSION); return dravel::readAnswer(l, 16, 32); }, 50},
        {"KM-5", false, 1, [](MeterLink &l) { l.makeRequest(8); return km5::readAnswer(l, 24); }, 50},
        {"TEM-106", false, 1,
         [](MeterLink &l) {
             l.setRequest(QByteArray::fromHex("010203040506"));
             return tem106::readAnswer(l, 6, 10);
         },
         5},   // its one turn: nothing in it is no answer
    };
    for (const Case &c : cases) {
        for (const bool cancellable : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (cancellable ? ", tries a stop ends" : ", a closing request"));
            sim::PtyFront front(9600);   // no device on it
            front.setEcho(c.rsCanEcho);
            QString error;
            ASSERT_TRUE(front.start(&error)) << error.toStdString();
            MeterLink link(log);
            link.comPortMap().set(ComPort, front.slavePath());
            link.settings.comPort = ComPort;
            link.settings.serialProtocol = c.serialProtocol;
            link.answerTurns = 10;
            ASSERT_EQ(link.openComPort(9600), 0);
            link.meterNumber = MeterNumber;

            const qint64 start = clock.tickMs();
            link.stopRequested = [&] { return clock.tickMs() >= start + c.stopAfterMs; };
            const qsizetype logged = log.memo.size();
            std::optional<MeterLink::CancellableWaits> waits;
            if (cancellable)
                waits.emplace(link);
            const int result = c.exchange(link);
            const qint64 elapsed = clock.tickMs() - start;
            if (cancellable) {
                EXPECT_EQ(result, protocol::ExchangeCancelled);
                EXPECT_TRUE(link.waitCancelled());
                EXPECT_GE(elapsed, c.stopAfterMs);
                EXPECT_LE(elapsed, c.stopAfterMs + clock.stepMs);
                EXPECT_EQ(log.memo.size(), logged) << qPrintable(log.memo.join('\n'));
            } else {
                EXPECT_EQ(result, protocol::ExchangeNoAnswer);
                EXPECT_FALSE(link.waitCancelled());
                EXPECT_GT(elapsed, c.stopAfterMs);   // past the stop, to its own end
            }
        }
    }
}

// --- What a late or echoed answer leaves on the line -----------------------------------

// The far end of a line that answers the k-th request it hears with the pieces a script
// gives (a short pause between pieces): an RS-CAN adapter and a meter whose answers run
// late, byte for byte as the test wants them.
class ScriptedLine : public sim::PtyLineFront {
public:
    using Script = std::function<QList<QByteArray>(int k, const QByteArray &request)>;
    ScriptedLine(int requestLength, Script script) : requestLength_(requestLength), script_(std::move(script)) {}
    ~ScriptedLine() override { stop(); }
    QString transport() const override { return QStringLiteral("pty"); }

protected:
    void takeBytes(const QByteArray &bytes) override
    {
        pending_.append(bytes);
        while (pending_.size() >= requestLength_) {
            const QByteArray request = pending_.left(requestLength_);
            pending_.remove(0, requestLength_);
            const QList<QByteArray> pieces = script_(heard_++, request);
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                if ((i > 0 && !pause(5)) || !writeMaster(pieces[i]))
                    return;
            }
        }
    }
    bool hasPartial() const override { return !pending_.isEmpty(); }
    void forgetPartial() override { pending_.clear(); }

private:
    int requestLength_;
    Script script_;
    QByteArray pending_;
    int heard_ = 0;
};

// A 16-byte answer to `request`: its number and command, then `fill` in bytes 5-13.
QByteArray shortAnswerTo(const QByteArray &request, char fill)
{
    return protocol::withCheckBytes(request.left(5) + QByteArray(9, fill));
}

struct LateAnswers : LinkTest {
    void start(ScriptedLine::Script script, bool rsCan, int requestLength = 16)
    {
        line = std::make_unique<ScriptedLine>(requestLength, std::move(script));
        QString error;
        ASSERT_TRUE(line->start(&error)) << error.toStdString();
        link.comPortMap().set(ComPort, line->slavePath());
        link.settings.comPort = ComPort;
        link.settings.serialProtocol = rsCan ? 0 : 1;
        link.answerTurns = 2;
        ASSERT_EQ(link.openComPort(9600), 0);
        link.meterNumber = MeterNumber;
    }
    MeterLink link{log};
    std::unique_ptr<ScriptedLine> line;
};

// Requests of the poll whose short answers have the very form of their own request.
struct Ask {
    const char *name;
    quint8 command, p1, p2, p3;
};
constexpr Ask ShortAsks[] = {
    {"flags", protocol::CMD_READ_BLOCK, 0, 2, 1},
    {"formula", protocol::CMD_READ_BLOCK, 10, 2, 0},
    {"version", protocol::CMD_VERSION, 0, 0, 0},
};

TEST_F(LateAnswers, RsCanAnswerIsTakenOnlyAfterThisRequestsEcho)
{
    // What the adapter and the meter send after the second of two requests of the same
    // kind (the first got its echo only: the meter answered just past the answer time).
    // "late" is the first request's answer, "echo" the second request, "answer" its answer.
    struct Case { const char *name; QStringList pieces; bool answered; };
    const Case cases[] = {
        {"late answer and echo together", {"late+echo"}, false},
        {"late answer, echo, answer", {"late+echo", "answer"}, true},
        {"echo split, then the answer", {"echo:0-7", "echo:7-16", "answer"}, true},
        {"echo twice and nothing else", {"echo", "echo"}, false},
        {"late answer split around the echo", {"late:0-9", "late:9-16+echo", "answer"}, true},
    };
    for (const Ask &ask : ShortAsks) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(ask.name) + ": " + c.name);
            start([&](int k, const QByteArray &request) {
                if (k == 0)
                    return QList<QByteArray>{request};   // the echo only
                const QByteArray late = shortAnswerTo(request, 0x11);
                const QByteArray answer = shortAnswerTo(request, 0x22);
                QList<QByteArray> out;
                for (const QString &piece : c.pieces) {
                    QByteArray bytes;
                    for (const QString &part : piece.split(QLatin1Char('+'))) {
                        const QString what = part.section(QLatin1Char(':'), 0, 0);
                        const QByteArray whole = what == QLatin1String("late") ? late
                                               : what == QLatin1String("echo") ? request : answer;
                        const QString range = part.section(QLatin1Char(':'), 1);
                        if (range.isEmpty()) {
                            bytes += whole;
                        } else {
                            const int from = range.section(QLatin1Char('-'), 0, 0).toInt();
                            const int to = range.section(QLatin1Char('-'), 1).toInt();
                            bytes += whole.mid(from, to - from);
                        }
                    }
                    out << bytes;
                }
                return out;
            }, true);
            link.makeRequest(ask.command, ask.p1, ask.p2, ask.p3);
            EXPECT_EQ(dravel::readAnswer(link, 16, 32), protocol::ExchangeNoAnswer);
            const QByteArray request = requestBytes(link);
            const int result = dravel::readAnswer(link, 16, 32);
            if (c.answered) {
                ASSERT_EQ(result, protocol::ExchangeOk);
                EXPECT_EQ(bufferBytes(link, 0, 16), request);
                EXPECT_EQ(bufferBytes(link, 16, 16), shortAnswerTo(request, 0x22));
            } else {
                EXPECT_EQ(result, protocol::ExchangeNoAnswer);
            }
            link.closeAllPorts();
            line.reset();
            log.clear();
        }
    }
}

TEST_F(LateAnswers, OwnRequestComingBackIsNeverTheAnswer)
{
    // A line without an adapter that still brings the request back (a loop on the
    // converter): Dravel, KM-5 and TEM-106 readers skip it and take what follows, or
    // find no answer when nothing follows.
    // Addressed as the answer names its meter: bytes 1 and 2 (01, 02).
    const QByteArray temRequest = QByteArray::fromHex("5501020F0103");
    // Ten bytes summing to 0 mod 256: 55 + 01 + ... + 08 = 0x79, so the last is 0x87.
    const QByteArray temAnswer = QByteArray::fromHex("55010203040506070887");
    struct Case { const char *name; int family; bool answerFollows; };
    for (const Case &c : {Case{"dravel", FamilyDravel, true}, Case{"dravel", FamilyDravel, false},
                          Case{"km5", FamilyKm5, true}, Case{"km5", FamilyKm5, false},
                          Case{"tem106", FamilyTem106, true}, Case{"tem106", FamilyTem106, false}}) {
        SCOPED_TRACE(std::string(c.name) + (c.answerFollows ? " with answer" : " echo only"));
        const bool tem = c.family == FamilyTem106;
        start([&](int, const QByteArray &request) {
            QList<QByteArray> out{request};
            if (c.answerFollows)
                out << (tem ? temAnswer : shortAnswerTo(request, 0x33));
            return out;
        }, false, tem ? 6 : 16);
        int result = 0;
        if (tem) {
            link.setRequest(temRequest);
            result = tem106::readAnswer(link, 6, 10);
        } else {
            link.makeRequest(protocol::CMD_VERSION);
            result = c.family == FamilyKm5 ? km5::readAnswer(link, 16) : dravel::readAnswer(link, 16, 32);
        }
        if (c.answerFollows) {
            ASSERT_EQ(result, protocol::ExchangeOk);
            EXPECT_EQ(bufferBytes(link, 0, tem ? 10 : 16),
                      tem ? temAnswer : shortAnswerTo(requestBytes(link), 0x33));
        } else {
            EXPECT_EQ(result, protocol::ExchangeNoAnswer);
        }
        link.closeAllPorts();
        line.reset();
        log.clear();
    }
}

TEST_F(LateAnswers, StaleBytesOnTheLineAreDiscardedBeforeTheRequest)
{
    // The meter answers the first request twice; the second copy waits on the line and
    // must not pass for the answer to the next request (which gets none).
    for (bool rsCan : {true, false}) {
        SCOPED_TRACE(rsCan ? "RS-CAN" : "RS-232");
        start([&](int k, const QByteArray &request) {
            const QByteArray answer = shortAnswerTo(request, 0x44);
            const QByteArray echo = rsCan ? request : QByteArray();
            if (k == 0)
                return QList<QByteArray>{echo + answer + answer};
            return QList<QByteArray>{echo};
        }, rsCan);
        link.makeRequest(protocol::CMD_VERSION);
        ASSERT_EQ(dravel::readAnswer(link, 16, 32), protocol::ExchangeOk);
        EXPECT_EQ(dravel::readAnswer(link, 16, 32), protocol::ExchangeNoAnswer);
        link.closeAllPorts();
        line.reset();
    }
}

TEST(SerialAnswerSearch, WhereTheAnswerLiesAmongTheBytesReceived)
{
    const QByteArray request = protocol::makeRequest(MeterNumber, protocol::CMD_VERSION);
    const QByteArray anyRequest = protocol::makeRequest(protocol::UniversalMeterNumber, protocol::CMD_VERSION);
    const QByteArray answer = shortAnswerTo(request, 0x22);
    const QByteArray late = shortAnswerTo(request, 0x11);
    const QByteArray noise = QByteArray::fromHex("F0F1F2");
    // Another meter's answer: 87 65 43 21 in place of our number.
    const QByteArray foreign = protocol::withCheckBytes(QByteArray::fromHex("87654321") + answer.mid(4, 10));
    struct Case {
        const char *name;
        bool echoFirst, anyNumber;
        QByteArray received;
        int echoAt, answerAt;
    };
    const Case cases[] = {
        {"plain line, answer alone", false, false, answer, -1, 0},
        {"plain line, noise first", false, false, noise + answer, -1, 3},
        {"plain line, request came back first", false, false, request + answer, -1, 16},
        {"plain line, answer not whole yet", false, false, request + answer.left(8), -1, -1},
        {"plain line, another meter's answer", false, false, foreign, -1, -1},
        {"adapter, echo then answer", true, false, request + answer, 0, 16},
        {"adapter, late answer then echo", true, false, late + request, 16, -1},
        {"adapter, late answer, echo, answer", true, false, late + request + answer, 16, 32},
        {"adapter, answer without echo", true, false, answer, -1, -1},
        {"adapter, echo, noise, answer", true, false, request + noise + answer, 0, 19},
        {"adapter, echo twice", true, false, request + request, 0, -1},
        {"any meter: the request is skipped, any number taken", false, true, anyRequest + foreign, -1, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray &req = c.anyNumber ? anyRequest : request;
        const dravel::SerialAnswer found = dravel::findSerialAnswer(
            reinterpret_cast<const quint8 *>(c.received.constData()), int(c.received.size()),
            reinterpret_cast<const quint8 *>(req.constData()), 16, 16, c.echoFirst, c.anyNumber);
        if (c.answerAt >= 0 || c.echoFirst) {
            EXPECT_EQ(found.echoAt, c.echoAt);
        }
        EXPECT_EQ(found.answerAt, c.answerAt);
    }
}

} // namespace
