// readArchive over a COM port: the version tries step the port's speed down from
// 57600 until the meter answers, the meter is switched to the archive speed before
// the configuration and back to 9600 at the end; an answer out of its place on it.
#include "exchange/dravel/tests/test_archive_support.h"
#include "exchange/testsupport/outofplaceanswers.h"

#include "platform/clock.h"
#include "simulators/ptyfront.h"

#include <QFile>

#include <optional>

using namespace archivetest;
using namespace protocol;

namespace {

constexpr int ComPort = 7;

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

// One answer of a reading out of its place on a COM port, plain (RS-232) or behind an
// echoing RS-CAN adapter, for the Dravel whose record answers repeat no record: just
// past its wait, past the window after its try, seconds late, under another meter's
// number, or sent twice (right behind, into the next request's wait, or taken for the
// next request's whose own answer comes after that wait). The dump is
// the clean reading's, or the reading ends with its reason; never "Архив прочитан"
// over a dump that differs. On the manual clock: nothing races.
TEST_F(ArchiveTest, AnAnswerOutOfItsPlaceOnAComPortNeverGivesAnotherRecordsBytes)
{
    const auto cases = testsupport::outOfPlaceAnswers({{"just past the wait", 300}, {"past the drop window", 2500}, {"seconds late", 7000}});
    front->stop();
    const QByteArray clean = expected();
    for (const bool echo : {false, true}) {
        for (const testsupport::OutOfPlaceAnswer &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (echo ? ", RS-CAN" : ", RS-232"));
            QFile::remove(path(QStringLiteral("12345678.dvz")));
            sim::PtyFront line(9600);
            line.setEcho(echo);
            line.addDevice(meter);
            QString error;
            ASSERT_TRUE(line.start(&error)) << error.toStdString();
            ManualClock clock;
            clock.stepMs = 5;
            setClock(&clock);
            LinkSettings &l = ctx.link_.settings;
            l.comPort = ComPort;
            l.serialProtocol = echo ? 0 : 1;
            l.modemType = 0;
            l.archiveSpeedIndex = 0;
            ctx.link_.comPortMap().set(ComPort, line.slavePath());
            ASSERT_EQ(ctx.link_.openComPort(9600), 0);
            bool faulted = false;
            ctx.onStatus = [&](int, const QString &text) {
                if (!faulted && text.contains(QStringLiteral("Чтение часового архива"))) {
                    meter->queueFaults(c.fault);
                    if (c.next)
                        meter->queueFaults(*c.next);
                    faulted = true;
                }
            };
            ctx.flags_.ArchivePending = true;
            reader->readArchive(qint32(MeterNumber), 0);
            setClock(nullptr);
            ctx.onStatus = {};
            ctx.link_.closeAllPorts();
            line.stop();
            ASSERT_TRUE(faulted);
            if (ctx.flags_.ArchiveResult == ArchiveRead) {
                EXPECT_TRUE(fileBytes(path(QStringLiteral("12345678.dvz"))) == clean);
                EXPECT_EQ(ctx.statusText(2), QStringLiteral("Архив прочитан"));
            } else {
                EXPECT_NE(ctx.statusText(2), QStringLiteral("Архив прочитан"));
            }
            EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveRead) << "a single answer out of place is asked again";
            ctx.flags_.ArchiveResult = -1;
        }
    }
}

} // namespace
