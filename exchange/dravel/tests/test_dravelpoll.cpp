// pollMeter against simulated meters: the requests it sends (read back from the
// meter's request log), what it makes of the answers, and how it ends when parts are
// missing.
#include "dravelfixture.h"

#include "protocol/messages.h"
#include "protocol/requestframe.h"
#include "simulators/netfront.h"

namespace {

using namespace draveltest;
using sim::DravelMeter;

constexpr quint32 Meter = 12345678;

// The requests of one heat system's poll, from the state flags to the integrators,
// for a scheme whose channels are served by blocks 1 (G1), 2 (t1 and t2) and 3 (P1).
QStringList dataRequests(int c, bool thirdVolume)
{
    const QString s = QString::number(c);
    // The order matters, as the whole log is compared. Blocks are named by the sources answer, so
    // their flags can be asked only after it, and block 2 is asked once although it serves two
    // channels.
    QStringList r = {"flags/" + s, "values/" + s, "formula/" + s, "sources/" + s,
                     "ibflags/1", "ibflags/2", "ibflags/3"};
    // One address request goes out for each source index from 0 to 9, with repeats: flows 1, 0, 0,
    // temperatures 2, 2, 0, 0 and pressures 3, 0, 0. Indexes without a block ask for block 0.
    for (int block : {1, 0, 0, 2, 2, 0, 0, 3, 0, 0})
        r << QStringLiteral("address/%1").arg(block);
    for (int g = 0; g < 3; ++g)
        r << QStringLiteral("limits/%1/%2").arg(c).arg(g);
    r << "t4limits/" + s;
    for (int sel : {0, 1, 2, 3, 4, 5})
        r << QStringLiteral("integrator/%1/%2").arg(c).arg(sel);
    // Selector 21 is the third volume, which only some meter versions are asked for.
    if (thirdVolume)
        r << QStringLiteral("integrator/%1/21").arg(c);
    return r;
}

// Gives the tests one heat system whose scheme, sources and blocks agree with each other and with
// dataRequests. A change to the scheme counts, the source bytes or the blocks here must be matched
// there.
class DravelPollTest : public DravelFixture {
protected:
    void SetUp() override
    {
        DravelFixture::SetUp();
        scheme = addScheme(49, 1, 2, 1);
        meter = std::make_shared<DravelMeter>(Meter);
        sim::DravelHeatSystem s;
        s.schemeCode = 49;
        // The low half of a source byte is the block number: 0x12 and 0x22 both name block 2, for
        // t1 and t2. The eleventh byte is the flag byte, not a channel.
        s.sources = {0x01, 0x00, 0x00, 0x12, 0x22, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};
        s.instant[0] = sim::floatBits(12.5f);
        meter->setHeatSystem(0, s);
        // A block is given as address, diameter and error flags. Block 2 sets bits 0 and 28, block
        // 3 only bit 28, so the two kinds of error can be told apart in the result.
        meter->setBlock(1, {1001, 50, 0});
        meter->setBlock(2, {1002, 0, 0x10000001});
        meter->setBlock(3, {1003, 0, 0x10000000});
        code = addHeatSystem(Meter, 0);
    }

    std::shared_ptr<DravelMeter> meter;
    // Index that addScheme returned for scheme code 49; the poll must write it to "индекс".
    int scheme = 0;
    int code = 0;
};

TEST_F(DravelPollTest, VersionDecidesFlashStatusAndThirdVolumeRequests)
{
    // Versions 06.22 and 06.23 sit on either side of the limit for the third volume. The flash
    // status is asked at 06.54 but not yet at 06.23.
    const struct {
        const char *version;
        bool flash, thirdVolume;
    } cases[] = {{"06.22", false, false}, {"06.23", false, true}, {"06.54", true, true}};
    startPty({meter});
    for (const auto &c : cases) {
        meter->setVersion(c.version);
        // The meter lives through the whole loop, so its log must be emptied or the requests of
        // the version before would be compared too.
        meter->clearRequestLog();
        EXPECT_EQ(pollRow(serialRow(code, Meter, 0)), PollComplete) << c.version;
        QStringList expected = {"version"};
        if (c.flash)
            expected << "flash";
        expected << dataRequests(0, c.thirdVolume);
        EXPECT_EQ(meter->requestLog(), expected) << c.version;
    }
}

TEST_F(DravelPollTest, ABlockServingTwoChannelsIsAskedOnceAndGivesBothTheirBits)
{
    startPty({meter});
    ASSERT_EQ(pollRow(serialRow(code, Meter, 0)), PollComplete);
    EXPECT_EQ(meter->requestLog().count(QStringLiteral("ibflags/2")), 1);
    // Block 2 (flags bits 0 and 28) serves source indexes 3 and 4; block 3 (bit 28)
    // index 7; block 1 reports nothing.
    const int expected = (1 << 3) | (1 << 4) | (1 << 19) | (1 << 20) | (1 << 23);
    EXPECT_EQ(state(code, QStringLiteral("ErrorIB")).toInt(), expected);
    EXPECT_DOUBLE_EQ(state(code, QStringLiteral("W")).toDouble(), 12.5);
    EXPECT_EQ(state(code, QStringLiteral("ошибки")).toInt(), 0);
    EXPECT_EQ(channel(code, QStringLiteral("индекс")).toInt(), scheme);
    EXPECT_EQ(channel(code, QStringLiteral("G1")).toInt(), 1001);
    EXPECT_EQ(channel(code, QStringLiteral("Ду_G1")).toInt(), 50);
    EXPECT_EQ(channel(code, QStringLiteral("ист_t2")).toInt(), 1002);
    EXPECT_EQ(channel(code, QStringLiteral("P1")).toInt(), 1003);
    EXPECT_TRUE(ctx->posted.contains(Posted{protocol::WM_LINK_STATE, MeterPort, protocol::LinkFirstAnswer}));
}

TEST_F(DravelPollTest, SchemeCodeOutsideTheTableAsksNoBlockFlagsButAllAddresses)
{
    sim::DravelHeatSystem s = meter->heatSystem(0);
    // Code 7 has no scheme, so no channel takes part and no block flags are asked, though the
    // source bytes still name blocks 1 to 3. The poll must still count as complete.
    s.schemeCode = 7;
    meter->setHeatSystem(0, s);
    startPty({meter});
    EXPECT_EQ(pollRow(serialRow(code, Meter, 0)), PollComplete);
    const QStringList log = meter->requestLog();
    EXPECT_TRUE(log.contains(QStringLiteral("sources/0")));
    EXPECT_EQ(log.filter(QStringLiteral("ibflags/")).size(), 0);
    EXPECT_EQ(log.filter(QStringLiteral("address/")).size(), SourceIndexCount);
    // Source byte 0x01 alone would give "э"; without a scheme the channel is cleared instead.
    EXPECT_EQ(channel(code, QStringLiteral("тип_G1")).toString(), QStringLiteral(" "));
    EXPECT_TRUE(channel(code, QStringLiteral("G1")).isNull());
}

TEST_F(DravelPollTest, AHeatSystemWithoutFormulaAnswerTakesNoChannelsFromTheOneBefore)
{
    // The second heat system is a copy of the first, so its sources name the same blocks. Only the
    // missing formula answer can keep its channels out.
    sim::DravelHeatSystem second = meter->heatSystem(0);
    meter->setHeatSystem(1, second);
    meter->setUnanswered({QStringLiteral("formula/1")});
    const int secondCode = addHeatSystem(Meter, 1);
    startPty({meter});
    ASSERT_EQ(pollRow(serialRow(code, Meter, 0)), PollComplete);
    meter->clearRequestLog();
    // This poll runs on the context that has just polled scheme 49. If the earlier channel counts
    // were carried over, block flags would be asked and the channel fields filled.
    EXPECT_EQ(pollRow(serialRow(secondCode, Meter, 1)), PollPartial);
    EXPECT_EQ(meter->requestLog().filter(QStringLiteral("ibflags/")).size(), 0);
    EXPECT_EQ(channel(secondCode, QStringLiteral("тип_G1")).toString(), QStringLiteral(" "));
    EXPECT_TRUE(channel(secondCode, QStringLiteral("канал_t1")).isNull());
    EXPECT_TRUE(channel(secondCode, QStringLiteral("индекс")).isNull());
    // The first heat system's own row must be left as its poll wrote it.
    EXPECT_EQ(channel(code, QStringLiteral("тип_G1")).toString(), QStringLiteral("э"));
}

// A heat system ticked in the editor that the meter does not have: its formula answer
// carries a code from 63 up. The zeros the meter answers for it are no measurements,
// so its row holds no values (the workstation then shows none and judges nothing),
// also where an earlier poll left some; it answers, so it is no "Нет связи". A code
// below 63 that the table does not know is a heat system that is there: its values stand.
TEST_F(DravelPollTest, AHeatSystemTheMeterDoesNotHaveGetsNoValues)
{
    const struct {
        int schemeCode;
        bool there;
    } cases[] = {{63, false}, {70, false}, {7, true}};
    const int second = addHeatSystem(Meter, 1);
    startPty({meter});
    const QStringList measured = {"W", "G1", "t1", "P1", "Gm1", "сбои_обмена", "ErrorIB", "Q", "M1", "V1"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.schemeCode);
        // The row is rebuilt for each case with old values of 5 and the failure mark set. An empty
        // field afterwards thus shows that the poll cleared it, not that it was empty before.
        exec(QStringLiteral("DELETE FROM \"Сост_сч\" WHERE \"код_сч\" = ?"), {second});
        exec(QStringLiteral("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", \"W\", \"G1\", \"t1\", \"P1\", \"Gm1\","
                            " \"сбои_обмена\", \"ErrorIB\", \"Q\", \"M1\", \"V1\") VALUES (?, 1, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5)"),
             {second});
        sim::DravelHeatSystem s;
        s.schemeCode = quint8(c.schemeCode);
        s.instant[0] = sim::floatBits(c.there ? 0.75f : 0.0f);
        meter->setHeatSystem(1, s);
        // The exact result is left open; what matters is that a meter which answered is not
        // reported as silent.
        EXPECT_NE(pollRow(serialRow(second, Meter, 1)), PollNoAnswer);
        EXPECT_EQ(state(second, QStringLiteral("ошибки")).toInt(), 0);
        // For codes 63 and 70 the listed fields must be null, and for code 7 not one of them may
        // be.
        for (const QString &field : measured)
            EXPECT_EQ(state(second, field).isNull(), !c.there) << qPrintable(field);
        if (c.there) {
            EXPECT_DOUBLE_EQ(state(second, QStringLiteral("W")).toDouble(), 0.75);
        }
    }
}

TEST_F(DravelPollTest, UnansweredFlashStatusEndsThePollWithoutWriting)
{
    meter->setUnanswered({QStringLiteral("flash")});
    startPty({meter});
    EXPECT_EQ(pollRow(serialRow(code, Meter, 0)), PollPartial);
    QStringList expected = {"version"};
    // The flash status is tried eleven times in all, and after that nothing more is asked: without
    // it the poll ends before the state flags request.
    for (int k = 0; k < 11; ++k)
        expected << "flash";
    EXPECT_EQ(meter->requestLog(), expected);
    // The check is for an invalid value, not a null one: the aborted poll must not even have made
    // the row.
    EXPECT_FALSE(state(code, QStringLiteral("ошибки")).isValid());
}

TEST_F(DravelPollTest, PollingSwitchedOffDuringThePollWritesNothing)
{
    startPty({meter});
    // Polling turns off as soon as the meter has logged the values request. That makes the stop
    // fall at a fixed point in the poll, with no timing involved.
    ctx->polling = [this] { return !meter->requestLog().contains(QStringLiteral("values/0")); };
    EXPECT_EQ(pollRow(serialRow(code, Meter, 0)), PollStopped);
    EXPECT_EQ(meter->requestLog().last(), QStringLiteral("values/0"));
    // The state flags had been answered by then, but a stopped poll throws away what it has read
    // instead of saving part of it.
    EXPECT_FALSE(state(code, QStringLiteral("ошибки")).isValid());
}

TEST_F(DravelPollTest, SilentMeterIsMarkedNotAnswering)
{
    meter->setFaults(sim::Faults{true});
    startPty({meter});
    // The old row has mark 0 and W 3.5, so the test can tell a changed mark from a kept value.
    // Four unanswered version requests are enough to give the meter up.
    exec(QStringLiteral("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", \"W\") VALUES (?, 0, 3.5)"), {code});
    EXPECT_EQ(pollRow(serialRow(code, Meter, 0)), PollNoAnswer);
    EXPECT_EQ(meter->requestLog(), QStringList({"version", "version", "version", "version"}));
    EXPECT_EQ(state(code, QStringLiteral("ошибки")).toInt(), 1);
    EXPECT_DOUBLE_EQ(state(code, QStringLiteral("W")).toDouble(), 3.5);
}

TEST_F(DravelPollTest, AnswerToTheUniversalNumberNamesTheMeter)
{
    startPty({meter});
    pollRow(serialRow(code, protocol::UniversalMeterNumber, 0));
    // The version answer carries the meter's real number, which replaces the universal one in the
    // link. The first request therefore goes out under the universal number and the second already
    // under 12345678.
    EXPECT_EQ(ctx->link().meterNumber, Meter);
    const QList<QByteArray> heard = meter->requests();
    ASSERT_GE(heard.size(), 2);
    EXPECT_EQ(heard.at(0).left(4).toHex(), QByteArray("51525354"));
    EXPECT_EQ(heard.at(1).left(4).toHex(), QByteArray("78563412"));
    EXPECT_DOUBLE_EQ(state(code, QStringLiteral("W")).toDouble(), 12.5);
}

TEST_F(DravelPollTest, ValveListIsReadWhenAskedAndAnswered)
{
    meter->setRvlList({5, 6});
    startPty({meter});
    ctx->flags().RvlListRequested = true;
    EXPECT_EQ(pollRow(serialRow(code, Meter, 0)), PollComplete);
    // The valve list is read after the integrators, as the last request of the poll, and the
    // request flag is cleared so that the next poll does not read it again.
    EXPECT_EQ(meter->requestLog().last(), QStringLiteral("rvl"));
    EXPECT_FALSE(ctx->flags().RvlListRequested);
    EXPECT_TRUE(ctx->posted.contains(Posted{protocol::WM_RVL_LIST, 0, protocol::ExchangeOk}));
    EXPECT_EQ(channel(code, QStringLiteral("adr_RVL_1")).toInt(), 5);
    EXPECT_EQ(channel(code, QStringLiteral("adr_RVL_2")).toInt(), 6);
    EXPECT_TRUE(channel(code, QStringLiteral("adr_RVL_3")).isNull());

    // Unanswered: the reply carries the last try's result; the list is not written.
    ctx->posted.clear();
    meter->setUnanswered({QStringLiteral("rvl")});
    // The first poll cleared the flag, so it has to be set anew. The missing list alone now makes
    // the result partial, and the old addresses stay in the row.
    ctx->flags().RvlListRequested = true;
    EXPECT_EQ(pollRow(serialRow(code, Meter, 0)), PollPartial);
    EXPECT_TRUE(ctx->posted.contains(Posted{protocol::WM_RVL_LIST, 0, protocol::ExchangeNoAnswer}));
    EXPECT_EQ(channel(code, QStringLiteral("adr_RVL_1")).toInt(), 5);
}

TEST_F(DravelPollTest, NetworkLinkIsFramedByAdapterModeAndReleasedAfterwards)
{
    startUdp({meter});
    EXPECT_EQ(pollRow(udpRow(code, Meter, 0)), PollComplete);
    QStringList onLine;
    for (const QByteArray &r : adapter->requests())
        onLine << DravelMeter::requestName(r);
    ASSERT_GE(onLine.size(), 3);
    // Requests to the meter pass through the adapter as well, so its log shows the full order:
    // mode 1 before the first meter request and mode 0 after the last one.
    EXPECT_EQ(onLine.first(), QStringLiteral("mode/1"));
    EXPECT_EQ(onLine.at(1), QStringLiteral("version"));
    EXPECT_EQ(onLine.last(), QStringLiteral("mode/0"));
    EXPECT_EQ(adapter->mode(), 0);
    // Released: a request now goes nowhere and waits for nothing.
    ctx->memo().clear();
    EXPECT_EQ(ctx->link().exchangeDatagram(16), 0);
    // The memo was emptied just before, so this single line must come from the attempt on the
    // released link.
    EXPECT_EQ(ctx->memo().memo, QStringList{QStringLiteral("Invalid host")});
    EXPECT_DOUBLE_EQ(state(code, QStringLiteral("W")).toDouble(), 12.5);
}

TEST_F(DravelPollTest, SilentAdapterMarksTheHeatSystemAndAnswersAValveListRequest)
{
    startUdp({meter});
    adapter->setFaults(sim::Faults{true});
    ctx->flags().RvlListRequested = true;
    EXPECT_EQ(pollRow(udpRow(code, Meter, 0)), PollNoAnswer);
    // All ten requests are tries to set the mode. When they fail, the meter behind the adapter is
    // not asked at all.
    EXPECT_EQ(adapter->requests().size(), 10);
    EXPECT_TRUE(meter->requestLog().isEmpty());
    EXPECT_EQ(state(code, QStringLiteral("ошибки")).toInt(), 1);
    // The valve list was not reached, but its request is still answered, with code 4, and its flag
    // cleared rather than left for a later poll.
    EXPECT_TRUE(ctx->posted.contains(Posted{protocol::WM_RVL_LIST, 0, 4}));
    EXPECT_FALSE(ctx->flags().RvlListRequested);
}

TEST_F(DravelPollTest, TcpLinkSendsNoAdapterMode)
{
    sim::TcpFront tcp;
    tcp.addDevice(meter);
    QString error;
    ASSERT_TRUE(tcp.start(&error)) << error.toStdString();
    ObjectRow row = udpRow(code, Meter, 0, 1);
    // The row helper supplies the TCP setting, while the port must come from this test's own
    // front, which has no adapter behind it.
    row.link.networkPort = tcp.port();
    ctx->link().setTcpRemote(row.link.ipAddress, row.link.networkPort);
    EXPECT_EQ(pollRow(row), PollComplete);
    EXPECT_EQ(meter->requestLog().first(), QStringLiteral("version"));
    EXPECT_EQ(meter->requestLog().filter(QStringLiteral("mode/")).size(), 0);
    // The poll closes the connection when it ends, even though the remote address was set before
    // it began.
    EXPECT_FALSE(ctx->link().tcpConnected());
    tcp.stop();
}

} // namespace
