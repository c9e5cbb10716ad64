// readArchive over a COM port: the version tries step the port's speed down from
// 57600 until the meter answers, the meter is switched to the archive speed before
// the configuration and back to 9600 at the end.
#include "exchange/dravel/tests/test_archive_support.h"

#include "platform/clock.h"
#include "simulators/ptyfront.h"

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

} // namespace
