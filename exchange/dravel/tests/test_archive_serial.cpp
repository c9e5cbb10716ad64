// readArchive over a COM port: the version tries step the port's speed down from
// 57600 until the meter answers, the meter is switched to the archive speed before
// the configuration and back to 9600 at the end; an answer out of its place on it.
#include "exchange/dravel/tests/test_archive_support.h"
#include "exchange/testsupport/outofplaceanswers.h"

#include "exchange/link/modem.h"
#include "platform/clock.h"
#include "simulators/hayesmodem.h"
#include "simulators/ptyfront.h"

#include <QFile>

#include <optional>

using namespace archivetest;
using namespace protocol;

namespace {

constexpr int ComPort = 7;

// The lines a COM port may have to the meter: plain, an RS-CAN adapter echoing each
// request, or a telephone call through a Hayes modem.
struct SerialLineKind {
    const char *name;
    bool echo;
    bool modem;
};
const SerialLineKind SerialLineKinds[] = {{"RS-232", false, false}, {"RS-CAN", true, false}, {"modem", false, true}};

// The meter on a line of `kind` reached as COM7, the port open (over a modem: the modem
// set up and the meter called); read() reads its archive as the workstation asks and
// ends the call as the exchange program does.
struct ComLine {
    ComLine(RecordingContext &context, std::shared_ptr<sim::SimulatedDevice> meter, const SerialLineKind &kind)
        : ctx(context), overModem(kind.modem)
    {
        if (kind.modem) {
            auto hayes = std::make_unique<sim::HayesModemFront>(9600);
            modem = hayes.get();
            front = std::move(hayes);
        } else {
            auto pty = std::make_unique<sim::PtyFront>(9600);
            pty->setEcho(kind.echo);
            front = std::move(pty);
        }
        front->addDevice(std::move(meter));
        QString error;
        started = front->start(&error);
        EXPECT_TRUE(started) << error.toStdString();
        LinkSettings &l = ctx.link_.settings;
        l.comPort = ComPort;
        l.serialProtocol = kind.echo ? 0 : 1;
        l.modemType = kind.modem ? 1 : 0;
        l.archiveSpeedIndex = 0;
        ctx.link_.comPortMap().set(ComPort, front->slavePath());
        started = started && ctx.link_.openComPort(9600) == 0;
        EXPECT_TRUE(started);
    }
    ~ComLine()
    {
        ctx.link_.closeAllPorts();
        ctx.link_.settings.modemType = 0;
        front->stop();
    }
    void read(dravel::DravelArchiveReader &reader)
    {
        if (overModem) {
            ctx.link_.modem().callState = ctx.link_.modem().dial(QStringLiteral("5551234")) ? 1 : 0;
            EXPECT_EQ(ctx.link_.modem().callState, 1);
        }
        ctx.flags_.ArchivePending = true;
        reader.readArchive(qint32(MeterNumber), 0);
        if (overModem)
            ctx.link_.modem().hangUp();
    }

    RecordingContext &ctx;
    const bool overModem;
    std::unique_ptr<sim::PtyLineFront> front;
    sim::HayesModemFront *modem = nullptr;
    bool started = false;
};

// The meter taken off its network front and put on a plain COM port; false when the
// port could not be had.
bool moveToComPort(std::optional<ComLine> &line, sim::UdpFront &front, RecordingContext &ctx,
                   std::shared_ptr<sim::DravelMeter> meter)
{
    front.stop();
    line.emplace(ctx, std::move(meter), SerialLineKinds[0]);
    return line->started;
}

TEST_F(ArchiveTest, ComPortReadingStepsTheSpeedAndSwitchesToTheArchiveRate)
{
    front->stop();
    sim::PtyFront line(57600);   // the meter was left at 57600 by an earlier reading
    line.addDevice(meter);
    QString error;
    ASSERT_TRUE(line.start(&error)) << error.toStdString();
    ManualClock clock;
    setClock(&clock);

    LinkSettings &l = ctx.link_.settings;
    l.comPort = ComPort;
    l.serialProtocol = 1;   // RS-232: no echo
    l.modemType = 0;
    l.archiveSpeedIndex = 3;  // 57600
    ctx.link_.comPortMap().set(ComPort, line.slavePath());
    ASSERT_EQ(ctx.link_.openComPort(9600), 0);
    ctx.flags_.ArchivePending = true;
    reader->readArchive(qint32(MeterNumber), 0);
    setClock(nullptr);

    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    // First try at 9600 unheard, the second at 57600 answered.
    EXPECT_GE(line.ignoredRequests(), 1);
    const QStringList log = meter->requestLog();
    EXPECT_EQ(log.count(QStringLiteral("version")), 1);
    ASSERT_TRUE(log.contains(QStringLiteral("speed/3")));
    EXPECT_LT(log.indexOf(QStringLiteral("speed/3")), log.indexOf(QStringLiteral("formula/0")));
    EXPECT_EQ(log.last(), QStringLiteral("speed/0"));
    EXPECT_EQ(adapter->modeRequests(), 0);   // no network adapter on a COM port
    EXPECT_TRUE(fileBytes(path(QStringLiteral("12345678.dvz"))) == expected());
    ctx.link_.closeAllPorts();
    line.stop();
}

// One answer of a reading out of its place on a COM port, plain (RS-232), behind an
// echoing RS-CAN adapter or over a telephone call through a Hayes modem, for the Dravel
// whose record answers repeat no record: just past its wait, past the window after its
// try, seconds late, under another meter's number, or sent twice (right behind, into
// the next request's wait, or taken for the next request's whose own answer comes after
// that wait). The dump is the clean reading's, or the reading ends with its reason;
// never "Архив прочитан" over a dump that differs. On the manual clock: nothing races.
TEST_F(ArchiveTest, AnAnswerOutOfItsPlaceOnAComPortNeverGivesAnotherRecordsBytes)
{
    const auto cases = testsupport::outOfPlaceAnswers({{"just past the wait", 300}, {"past the drop window", 2500}, {"seconds late", 7000}});
    front->stop();
    const QByteArray clean = expected();
    for (const SerialLineKind &kind : SerialLineKinds) {
        for (const testsupport::OutOfPlaceAnswer &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + kind.name);
            QFile::remove(path(QStringLiteral("12345678.dvz")));
            ManualClock clock;
            clock.stepMs = 5;
            setClock(&clock);
            ComLine line(ctx, meter, kind);
            ASSERT_TRUE(line.started);
            bool faulted = false;
            ctx.onStatus = [&](int, const QString &text) {
                if (!faulted && text.contains(QStringLiteral("Чтение часового архива"))) {
                    testsupport::queueOutOfPlace(*meter, c);
                    faulted = true;
                }
            };
            line.read(*reader);
            setClock(nullptr);
            ctx.onStatus = {};
            ASSERT_TRUE(faulted);
            testsupport::expectCleanDumpOrReason(ctx.flags_.ArchiveResult, ctx.statusText(2),
                                                 fileBytes(path(QStringLiteral("12345678.dvz"))), clean);
            ctx.flags_.ArchiveResult = -1;
        }
    }
}

// The same answers out of their place at the last record of a section, whose answers
// are followed by the next section's header, not by another record's: the last answer
// of the record taken from a copy of the one before, its own coming in the header's
// wait, is noticed only there. The record is then read again, as any other; the dump is
// the clean reading's, or the reading ends with its reason. Over a datagram line and a
// COM port, at the hourly section's end and at the yearly one's, whose single record is
// followed by the events.
TEST_F(ArchiveTest, AnAnswerOutOfItsPlaceAtASectionsLastRecordNeverGivesAnotherRecordsBytes)
{
    const auto cases = testsupport::outOfPlaceAnswers({{"past the drop window", 3500}, {"seconds late", 7000}});
    // A record here is asked in five parts: the common one and two of each of the two
    // heat systems the meter has.
    constexpr int PartsBeforeTheFault = 3;
    const char *const sections[] = {"Чтение часового архива ", "Чтение годового архива "};
    const QByteArray clean = expected();
    // One clock for every case: the simulator's late answers keep their time.
    ManualClock clock;
    clock.stepMs = 5;
    setClock(&clock);
    for (const bool overComPort : {false, true}) {
        for (const char *section : sections) {
            for (const testsupport::OutOfPlaceAnswer &c : cases) {
                SCOPED_TRACE(std::string(c.what) + ", " + section + (overComPort ? ", RS-232" : ", UDP"));
                QFile::remove(path(QStringLiteral("12345678.dvz")));
                std::optional<ComLine> line;
                if (overComPort && !moveToComPort(line, *front, ctx, meter)) {
                    setClock(nullptr);
                    FAIL() << "no line";
                }
                // The last record's status comes as many times as the section has
                // records ("index/last index").
                int seen = 0;
                bool faulted = false;
                ctx.onStatus = [&](int, const QString &text) {
                    const int at = int(text.indexOf(QString::fromUtf8(section)));
                    if (faulted || at < 0)
                        return;
                    const int records = text.mid(at).section(QLatin1Char('/'), 1).toInt() + 1;
                    if (++seen < records)
                        return;
                    for (int part = 0; part < PartsBeforeTheFault; ++part)
                        meter->queueFaults({});
                    testsupport::queueOutOfPlace(*meter, c);
                    faulted = true;
                };
                if (line) {
                    line->read(*reader);
                } else {
                    readFromWorkstation();
                }
                ctx.onStatus = {};
                meter->clearFaults();
                EXPECT_TRUE(faulted);
                testsupport::expectCleanDumpOrReason(ctx.flags_.ArchiveResult, ctx.statusText(2),
                                                     fileBytes(path(QStringLiteral("12345678.dvz"))), clean);
                ctx.flags_.ArchiveResult = -1;
            }
        }
    }
    setClock(nullptr);
}

// The same answers out of their place in what a reading asks besides the records: a
// block of the configuration that goes into the dump (a part of the EEPROM, the last
// limits, followed by the hourly section's header), a section's header, an event, the
// event block before the last and the last one, the reading's last item (which no
// request follows: only the watch of the line after it can find it out of step). The
// item is asked again, with the one kept before it when the line is found out of step
// only at the next; the dump is the clean reading's, or the reading ends with its
// reason. Over a datagram line and a COM port.
struct BesideTheRecords : ArchiveTest {
    void checkOutOfPlaceAnswers(bool overComPort);
};

void BesideTheRecords::checkOutOfPlaceAnswers(bool overComPort)
{
    const auto cases = testsupport::outOfPlaceAnswers({{"past the drop window", 3500}, {"seconds late", 7000}});
    const testsupport::LoggedRequest places[] = {
        {"an EEPROM part", "Чтение EEPROM:", 5},
        {"the last limits", "Запрос пороговых значений:", 12},
        {"the daily section's header", "Запрос заголовка архива:", 2},
        {"an event", "Запрос записи архива событий:", 3},
        // Five single events, then five blocks of eight.
        {"the event block before the last", "Запрос записи архива событий:", 9},
        {"the last event block", "Запрос записи архива событий:", 10},
    };
    const QByteArray clean = expected();
    // One clock for every case: the simulator's late answers keep their time.
    ManualClock clock;
    clock.stepMs = 5;
    setClock(&clock);
    {
        std::optional<ComLine> line;
        if (overComPort && !moveToComPort(line, *front, ctx, meter)) {
            setClock(nullptr);
            FAIL() << "no line";
        }
        for (const auto &place : places) {
            for (const testsupport::OutOfPlaceAnswer &c : cases) {
                SCOPED_TRACE(std::string(c.what) + ", " + place.what + (overComPort ? ", RS-232" : ", UDP"));
                QFile::remove(path(QStringLiteral("12345678.dvz")));
                testsupport::NthText request{QString::fromUtf8(place.logged), place.occurrence};
                ctx.memo().onLine = [&](const QString &text) {
                    if (request(text))
                        testsupport::queueOutOfPlace(*meter, c);
                };
                if (line)
                    line->read(*reader);
                else
                    readFromWorkstation();
                ctx.memo().onLine = {};
                meter->clearFaults();
                EXPECT_TRUE(request.reached);
                testsupport::expectCleanDumpOrReason(ctx.flags_.ArchiveResult, ctx.statusText(2),
                                                     fileBytes(path(QStringLiteral("12345678.dvz"))), clean);
                ctx.flags_.ArchiveResult = -1;
            }
        }
    }
    setClock(nullptr);
}

TEST_F(BesideTheRecords, AnAnswerOutOfItsPlaceOnADatagramLineNeverGivesAnotherItemsBytes)
{
    checkOutOfPlaceAnswers(false);
}

TEST_F(BesideTheRecords, AnAnswerOutOfItsPlaceOnAComPortNeverGivesAnotherItemsBytes)
{
    checkOutOfPlaceAnswers(true);
}

// The carrier lost in place of a record's answer: the number is called again and the
// read goes on; the dump is the clean reading's.
TEST_F(ArchiveTest, ACarrierLostInPlaceOfAnAnswerIsCalledAgainAndTheDumpIsTheCleanReadings)
{
    front->stop();
    const QByteArray clean = expected();
    ManualClock clock;
    clock.stepMs = 5;
    setClock(&clock);
    ComLine line(ctx, meter, SerialLineKinds[2]);
    ASSERT_TRUE(line.started);
    bool dropped = false;
    ctx.onStatus = [&](int, const QString &text) {
        if (!dropped && text.contains(QStringLiteral("Чтение часового архива"))) {
            line.modem->dropCarrierOnNextRequest();
            dropped = true;
        }
    };
    line.read(*reader);
    setClock(nullptr);
    ctx.onStatus = {};
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(line.modem->log().contains(QStringLiteral("ATDL")));
    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    EXPECT_TRUE(fileBytes(path(QStringLiteral("12345678.dvz"))) == clean);
}

// The carrier lost at every tenth request: nothing comes over a call that is gone, so
// each loss costs the redial (AT, the modem's settling pause, ATDL) and no answer time
// on top, and the dump is still the clean reading's.
TEST_F(ArchiveTest, ACarrierLostAtEveryTenthRequestCostsOnlyTheRedialsAndTheDumpIsTheCleanReadings)
{
    front->stop();
    const QByteArray clean = expected();
    const QString dump = path(QStringLiteral("12345678.dvz"));
    ManualClock clock;
    clock.stepMs = 5;
    setClock(&clock);
    ComLine line(ctx, meter, SerialLineKinds[2]);
    ASSERT_TRUE(line.started);
    qint64 start = clock.tickMs();
    line.read(*reader);
    const qint64 cleanMs = clock.tickMs() - start;
    ASSERT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    ASSERT_TRUE(fileBytes(dump) == clean);

    QFile::remove(dump);
    ctx.flags_.ArchiveResult = -1;
    line.modem->clearLog();
    line.modem->dropCarrierEvery(10);
    start = clock.tickMs();
    line.read(*reader);
    const qint64 droppingMs = clock.tickMs() - start;
    setClock(nullptr);
    const QStringList log = line.modem->log();
    const qint64 drops = log.count(QStringLiteral("NO CARRIER"));
    EXPECT_GE(drops, 20);
    EXPECT_EQ(log.count(QStringLiteral("ATDL")), drops);
    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    EXPECT_TRUE(fileBytes(dump) == clean);
    // A redial's settling pause is 3 s; half a second more per loss is room for the
    // modem's replies, never for a whole answer time.
    EXPECT_LE(droppingMs - cleanMs, drops * 3500) << droppingMs << " ms against " << cleanMs << " ms clean";
}

} // namespace
