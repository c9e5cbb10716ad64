// The KM-5 current-data poll against a simulated meter on a pseudo-terminal, and what
// it writes into the dispatcher database.
#include "exchange/km5/tests/familytestsupport.h"

#include "exchange/km5/km5poller.h"
#include "protocol/messages.h"
#include "protocol/requestframe.h"
#include "simulators/km5.h"

#include <cmath>
#include <limits>

using namespace exchange;
using namespace familytest;

namespace {

// Each test sets up the simulated meter's answers or faults, runs one or more polls, and compares
// the poll's return code, the requests the meter recorded and the database fields read back. The
// fixture prepares one meter, one heat system row and three scheme rows, and the tests work on
// that shared state. A field the poll did not write still reads -7, and a scheme index of 1 means
// the poll left the index alone.
constexpr quint32 MeterNumber = 12345678;

struct Km5Poll : FamilyTest {
    void SetUp() override
    {
        FamilyTest::SetUp();
        meter = std::make_shared<sim::Km5Meter>(MeterNumber);
        plugIn(meter);
        row = addHeatSystem(qint32(MeterNumber), 2, true);
        scheme32 = addScheme(QStringLiteral("М[32]"), 32);
        scheme18 = addScheme(QStringLiteral("М[18]"), 18);
        scheme33 = addScheme(QStringLiteral("М[33]"), 33);
    }
    // Resets both the poller and the link's meter number, because a poll may replace that number
    // with the one the meter answers with. Repeated polls in one test therefore start alike.
    int poll()
    {
        poller.resetPollState();
        ctx.link_.meterNumber = MeterNumber;
        return poller.poll(row);
    }
    double field(const char *name) { return stateField(row.code, QString::fromUtf8(name)).toDouble(); }
    // (command, byte 5) of every request the meter heard.
    QList<QPair<int, int>> heard() const
    {
        // The quint8 casts keep byte values above 127 from turning negative.
        QList<QPair<int, int>> out;
        for (const QByteArray &r : meter->requests())
            out.append({quint8(r.at(4)), quint8(r.at(5))});
        return out;
    }

    std::shared_ptr<sim::Km5Meter> meter;
    km5::Km5Poller poller{ctx};
    ObjectRow row;
    int scheme32 = 0, scheme18 = 0, scheme33 = 0;
};

TEST_F(Km5Poll, MeterThatAnswersEverythingIsWrittenInFull)
{
    meter->setFlagsByte(0x04);
    // All these values are exact binary fractions, so they survive float to double and can be
    // compared with EXPECT_EQ.
    const float instant[11] = {12.5f, 11.25f, 0.5f, 95.5f, 60.25f, 5.5f, 70.0f, 6.5f, 4.25f, 0.75f, 0.125f};
    for (int i = 0; i < 11; ++i)
        meter->setInstant(i, instant[i]);
    meter->setInstant(2, std::numeric_limits<float>::infinity());   // G3: stored as -1
    meter->setTotal(1, 1234.5f);
    meter->setTotal(2, 567.25f);
    meter->setTotal(3, 89.75f);

    EXPECT_EQ(poll(), PollComplete);

    // 1 + 1 + 1 + 1 + 16 + 16 + 8 + 3 requests, in this order.
    QList<QPair<int, int>> expected = {{9, 0}, {8, 0}, {123, 0}, {44, 0}};
    // Pressure: channel by channel, kinds dn, dv, min, max.
    for (int code : {33, 34, 35, 36, 40, 41, 42, 43, 47, 48, 49, 50, 91, 92, 93, 94})
        expected.append({14, code});
    // Temperature follows the same order: t1 is 54 to 57, t2 58 to 61, t3 62 to 65, t4 85 to 88.
    // Code 64 is therefore t3min and 86 is t4dv.
    for (int code : {54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 85, 86, 87, 88})
        expected.append({14, code});
    // Flow skips codes 69 and 74: G1 takes 66, 67, 68 and 70, so its max is 70, and G2 starts at
    // 71.
    for (int code : {66, 67, 68, 70, 71, 72, 73, 75})
        expected.append({14, code});
    // Command 44 serves both the scheme (byte 5 is 0) and the totals (1 to 3), so only the pair
    // tells the requests apart.
    expected << QPair<int, int>{44, 1} << QPair<int, int>{44, 2} << QPair<int, int>{44, 3};
    EXPECT_EQ(heard(), expected);
    for (const QByteArray &r : meter->requests()) {
        // heard() does not show byte 6, which must be 4 in every limit request.
        if (quint8(r.at(4)) == 14) {
            EXPECT_EQ(r.at(6), 4);
        }
    }

    EXPECT_EQ(stateField(row.code, QStringLiteral("ошибки")).toInt(), 0);
    EXPECT_EQ(stateField(row.code, QStringLiteral("сбои_обмена")).toInt(), 128);
    const char *names[11] = {"G1", "G2", "G3", "t1", "t2", "t3", "t4", "P1", "P2", "P3", "W"};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(field(names[i]), i == 2 ? -1.0 : double(instant[i])) << names[i];
    // Limits: the simulated parameter with code c answers c / 4.
    EXPECT_EQ(field("P1dn"), 33 / 4.0);
    EXPECT_EQ(field("P4max"), 94 / 4.0);
    EXPECT_EQ(field("t3min"), 64 / 4.0);
    EXPECT_EQ(field("t4dv"), 86 / 4.0);
    EXPECT_EQ(field("G1max"), 70 / 4.0);
    EXPECT_EQ(field("G2dn"), 71 / 4.0);
    EXPECT_EQ(field("Q"), 1234.5);
    EXPECT_EQ(field("M1"), 567.25);
    EXPECT_EQ(field("M2"), 89.75);
    // Not part of a KM-5 poll.
    for (const char *untouched : {"M3", "G4", "P4", "G3min", "Gm1", "V1", "Wmin"})
        EXPECT_EQ(field(untouched), -7.0) << untouched;
    // Scheme 0 is code 32.
    EXPECT_EQ(schemeIndexOfRow(row.code), scheme32);

    EXPECT_TRUE(ctx.flags_.LinkReported);
    EXPECT_EQ(ctx.posted, (QList<Posted>{{protocol::WM_LINK_STATE, ComPort, protocol::LinkFirstAnswer}}));
    EXPECT_EQ(ctx.log_.memo.first(), QStringLiteral("Запрос версии:"));
    EXPECT_EQ(ctx.log_.memo.count(QStringLiteral("Запрос пороговых значений P:")), 16);
    EXPECT_EQ(ctx.log_.memo.count(QStringLiteral("Запрос пороговых значений G:")), 8);

    // A second answered poll reports the link no more.
    EXPECT_EQ(poll(), PollComplete);
    EXPECT_EQ(ctx.posted.size(), 1);
}

TEST_F(Km5Poll, SilentMeterIsTriedFiveTimesAndMarkedWithoutLink)
{
    // Starts from 0, so the 1 read afterwards can only come from this poll.
    query(QStringLiteral("UPDATE \"Сост_сч\" SET \"ошибки\" = 0 WHERE \"код_сч\" = ?"), {row.code});
    const QVariantList before = stateRow(row.code);
    meter->setFaults([] { sim::Faults f; f.silence = true; return f; }());
    clock.stepMs = 50;   // a silent meter only costs read turns

    EXPECT_EQ(poll(), PollNoAnswer);
    // The version request alone is repeated; once it has failed five times nothing further is
    // asked.
    EXPECT_EQ(heard(), (QList<QPair<int, int>>(5, {9, 0})));
    QVariantList after = stateRow(row.code);
    EXPECT_EQ(stateField(row.code, QStringLiteral("ошибки")).toInt(), 1);
    // Nothing else of the row changes.
    const int noLinkColumn = 4;
    // Copies the one column expected to change back from the old row, so the comparison covers all
    // the others. The index 4 is the position of ошибки in stateRow and must follow any change of
    // column order.
    after[noLinkColumn] = before[noLinkColumn];
    EXPECT_EQ(after, before);
    EXPECT_FALSE(ctx.flags_.LinkReported);
    EXPECT_EQ(schemeIndexOfRow(row.code), 1);
}

TEST_F(Km5Poll, PollingSwitchedOffDuringTheLimitsWritesNothing)
{
    const QVariantList before = stateRow(row.code);
    // Timer1 goes off once the meter has heard its first limit request.
    ctx.polling = [this] {
        for (const QByteArray &r : meter->requests()) {
            if (quint8(r.at(4)) == 14)
                return false;
        }
        return true;
    };
    // The instant values have already been read by now, yet the row stays as it was: a stopped
    // poll throws away what it has gathered.
    EXPECT_EQ(poll(), PollStopped);
    EXPECT_EQ(meter->requests().size(), 5);   // version, flags, instant, scheme, one limit
    EXPECT_EQ(stateRow(row.code), before);
    EXPECT_EQ(schemeIndexOfRow(row.code), 1);
}

TEST_F(Km5Poll, SchemeNumberSetsTheIndexOnlyForMappedCodesWithARow)
{
    struct Case { int scheme; int index; };
    const Case cases[] = {{0, scheme32}, {1, scheme18}, {3, scheme33}, {2, 1}, {4, 1}, {5, 1},
                          // Outside the six-entry map: no scheme.
                          {6, 1}, {200, 1}};
    for (const Case &c : cases) {
        // Puts the index back before each case; otherwise scheme 3 would leave scheme33 behind and
        // the next case, scheme 2, could not show that the index is untouched.
        query(QStringLiteral("UPDATE \"Счетчики\" SET \"индекс\" = 1 WHERE \"код_счетчика\" = ?"), {row.code});
        meter->setScheme(quint8(c.scheme));
        EXPECT_EQ(poll(), PollComplete) << c.scheme;
        EXPECT_EQ(schemeIndexOfRow(row.code), c.index) << c.scheme;
    }
    // A mapped code without a КодыСхем row leaves the index as well.
    query(QStringLiteral("DELETE FROM \"КодыСхем\" WHERE \"Цифровое\" = 18"));
    query(QStringLiteral("UPDATE \"Счетчики\" SET \"индекс\" = 1 WHERE \"код_счетчика\" = ?"), {row.code});
    meter->setScheme(1);
    EXPECT_EQ(poll(), PollComplete);
    EXPECT_EQ(schemeIndexOfRow(row.code), 1);
}

TEST_F(Km5Poll, FaultFlagIsBit2OfByte9)
{
    // 0xFB has every bit set except bit 2 and must give 0, which also shows that a later poll
    // clears the 128 stored by the first case.
    for (const auto &c : {QPair<int, int>{0x04, 128}, QPair<int, int>{0xFB, 0}, QPair<int, int>{0xFF, 128}}) {
        meter->setFlagsByte(quint8(c.first));
        EXPECT_EQ(poll(), PollComplete);
        EXPECT_EQ(stateField(row.code, QStringLiteral("сбои_обмена")).toInt(), c.second) << c.first;
    }
}

TEST_F(Km5Poll, UnansweredRequestKeepsItsFieldsAndGivesPartialResult)
{
    query(QStringLiteral("UPDATE \"Сост_сч\" SET \"ошибки\" = 1 WHERE \"код_сч\" = ?"), {row.code});
    // Version and flags answered, the instant values never.
    const sim::Faults none;
    // Queued faults are used up one per request: two clean answers, then five silent ones that
    // cover exactly the five tries for the instant values. One more would also hit the scheme
    // request, one fewer would let the last try succeed.
    sim::Faults silent;
    silent.silence = true;
    meter->queueFaults(none);
    meter->queueFaults(none);
    for (int k = 0; k < 5; ++k)
        meter->queueFaults(silent);
    clock.stepMs = 50;

    EXPECT_EQ(poll(), PollPartial);
    // 51 requests: the five failed tries do not end the poll, and the scheme, the 40 limits and
    // the 3 totals are still asked.
    EXPECT_EQ(meter->requests().size(), 1 + 1 + 5 + 1 + 40 + 3);
    EXPECT_EQ(field("G1"), -7.0);
    EXPECT_EQ(field("W"), -7.0);
    EXPECT_EQ(field("P1dn"), 33 / 4.0);
    // A partial poll still clears the mark, since the meter did answer.
    EXPECT_EQ(stateField(row.code, QStringLiteral("ошибки")).toInt(), 0);
}

TEST_F(Km5Poll, VersionOnlyMeterWritesNothing)
{
    const QVariantList before = stateRow(row.code);
    // After the version every answer repeats another command.
    sim::Faults other;
    other.otherCommand = true;
    // The queued clean entry is spent on the version request; the standing fault then applies to
    // every request after it.
    meter->queueFaults(sim::Faults());
    meter->setFaults(other);
    EXPECT_EQ(poll(), PollPartial);
    // An answer to another command counts as no answer, so each of the 46 requests after the
    // version is tried five times, 231 in all.
    EXPECT_EQ(meter->requests().size(), 1 + 46 * 5);
    EXPECT_EQ(stateRow(row.code), before);
}

TEST_F(Km5Poll, LaterRequestsGoToTheNumberTheMeterAnswersWith)
{
    // Calls pollMeter directly, because the poll() helper would overwrite the universal number
    // with the real one.
    poller.resetPollState();
    ctx.link_.meterNumber = protocol::UniversalMeterNumber;
    EXPECT_EQ(poller.pollMeter(), PollComplete);
    const QList<QByteArray> requests = meter->requests();
    ASSERT_EQ(requests.size(), 47);
    EXPECT_EQ(requests.first().left(4), QByteArray::fromHex("51525354"));
    // The number travels as BCD with the low byte first, so 12345678 becomes 78 56 34 12.
    for (int k = 1; k < requests.size(); ++k)
        EXPECT_EQ(requests.at(k).left(4), QByteArray::fromHex("78563412")) << k;
    EXPECT_EQ(ctx.link_.meterNumber, MeterNumber);
}

} // namespace
