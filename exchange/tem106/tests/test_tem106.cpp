// The TEM-106 frame, written out by hand, and the poll against a simulated meter.
#include "exchange/km5/tests/familytestsupport.h"

#include "exchange/tem106/tem106poller.h"
#include "exchange/tem106/temframe.h"
#include "protocol/messages.h"
#include "simulators/tem106.h"

using namespace exchange;
using namespace exchange::tem106;
using namespace familytest;

namespace {

TEST(TemFrame, VersionRequestOfMeter1234)
{
    // Address 1234 & 0xFF = 0xD2, negated 0x2E; command 0xF1 in two nibbles; 3 data
    // bytes (nibble 1 is odd: 1 + 2); the check byte makes the sum 0.
    EXPECT_EQ(makeTemFrame(1234, TEM_READ_MEMORY, {0x01, 0x5A, 0x04, 0, 0}),
              QByteArray::fromHex("55D22E0F0103015A0439"));
    EXPECT_EQ(makeTemFrame(1234, TEM_READ_MEMORY, {0x00, 0xCA, 0x06, 0, 0}),
              QByteArray::fromHex("55D22E0F010300CA06C8"));
    // Address 0 negates to 0.
    EXPECT_EQ(makeTemFrame(256, TEM_READ_MEMORY, {0x01, 0x5A, 0x04, 0, 0}),
              QByteArray::fromHex("5500000F0103015A0439"));
}

TEST(TemFrame, DataLengthFromTheLowNibble)
{
    struct Case { quint8 command; int length; };
    for (const Case &c : {Case{0xF1, 3}, Case{0xF2, 2}, Case{0x03, 5}, Case{0x04, 4}, Case{0x00, 0}})
        EXPECT_EQ(temDataLength(c.command), c.length) << int(c.command);
    // Five data bytes are given; a longer frame gets zeros for the rest.
    const QByteArray frame = makeTemFrame(1, 0x06, {1, 2, 3, 4, 5});
    EXPECT_EQ(frame.size(), 6 + 6 + 1);
    EXPECT_EQ(frame.mid(6, 6), QByteArray::fromHex("010203040500"));
    EXPECT_EQ(temReadAnswerLength(4), 11);
}

constexpr quint32 MeterNumber = 1234;

struct Tem106Poll : FamilyTest {
    void SetUp() override
    {
        FamilyTest::SetUp();
        meter = std::make_shared<sim::Tem106Meter>(MeterNumber);
        plugIn(meter);
        row = addHeatSystem(qint32(MeterNumber), 3, true);
        ctx.link_.meterNumber = MeterNumber;
    }
    int noLink() { return stateField(row.code, QStringLiteral("ошибки")).toInt(); }
    static sim::Faults fault(bool silence, bool badCheck = false)
    {
        sim::Faults f;
        f.silence = silence;
        f.badCheck = badCheck;
        return f;
    }

    std::shared_ptr<sim::Tem106Meter> meter;
    Tem106Poller poller{ctx};
    ObjectRow row;
};

TEST_F(Tem106Poll, AnsweringMeterAsksVersionAndFormulasAndIsMarkedLinked)
{
    const QVariantList before = stateRow(row.code);
    EXPECT_EQ(poller.poll(row), PollPartial);
    EXPECT_EQ(meter->requests(), (QList<QByteArray>{QByteArray::fromHex("55D22E0F0103015A0439"),
                                                    QByteArray::fromHex("55D22E0F010300CA06C8")}));
    EXPECT_EQ(ctx.log_.memo.first(), QStringLiteral("Запрос версии:"));
    EXPECT_TRUE(ctx.log_.memoContains(QStringLiteral("Запрос формул расчета в ТС:")));
    EXPECT_EQ(ctx.posted, (QList<Posted>{{protocol::WM_LINK_STATE, ComPort, protocol::LinkFirstAnswer}}));
    // Only the no-link mark changes, and it clears.
    QVariantList after = stateRow(row.code);
    EXPECT_EQ(noLink(), 0);
    after[4] = before[4];
    EXPECT_EQ(after, before);
}

TEST_F(Tem106Poll, MeterThatAnswersOnlyTheVersion)
{
    meter->queueFaults(sim::Faults());
    meter->setFaults(fault(true));
    clock.stepMs = 50;
    EXPECT_EQ(poller.poll(row), PollPartial);
    EXPECT_EQ(meter->requests().size(), 1 + 3);
    EXPECT_EQ(noLink(), 0);
}

TEST_F(Tem106Poll, SilentOrGarbledMeterIsTriedFourTimesAndMarkedWithoutLink)
{
    clock.stepMs = 50;
    for (const sim::Faults &f : {fault(true), fault(false, true)}) {
        query(QStringLiteral("UPDATE \"Сост_сч\" SET \"ошибки\" = 0 WHERE \"код_сч\" = ?"), {row.code});
        meter->clearLog();
        meter->setFaults(f);
        EXPECT_EQ(poller.poll(row), PollNoAnswer);
        EXPECT_EQ(meter->requests().size(), 4);
        EXPECT_EQ(noLink(), 1);
    }
    EXPECT_FALSE(ctx.flags_.LinkReported);
}

TEST_F(Tem106Poll, MeterThatAnswersAgainAfterAnOutageIsLinkedAgain)
{
    clock.stepMs = 50;
    meter->setFaults(fault(true));
    EXPECT_EQ(poller.poll(row), PollNoAnswer);
    EXPECT_EQ(noLink(), 1);
    meter->clearFaults();
    EXPECT_EQ(poller.poll(row), PollPartial);
    EXPECT_EQ(noLink(), 0);
}

// A TEM-106 that takes every request on the line for its own and answers it under an
// address of its choosing (a neighbour with a clashing setting, crosstalk), its head
// and check byte right for what it sends.
class AnswersUnderAnotherAddress : public sim::Tem106Meter {
public:
    AnswersUnderAnotherAddress(quint32 number, quint8 address, quint8 negated)
        : Tem106Meter(number), address_(address), negated_(negated)
    {
    }

protected:
    QByteArray answer(const QByteArray &request) override
    {
        QByteArray own = request;
        own[1] = char(address());
        own[2] = char(quint8(0x100 - address()));
        own[own.size() - 1] = 0;
        own[own.size() - 1] = char(quint8(-sum(own)));
        QByteArray a = Tem106Meter::answer(own);
        if (a.isEmpty())
            return a;
        a[1] = char(address_);
        a[2] = char(negated_);
        a[a.size() - 1] = 0;
        a[a.size() - 1] = char(quint8(-sum(a)));
        return a;
    }

private:
    static quint8 sum(const QByteArray &bytes)
    {
        quint8 s = 0;
        for (char c : bytes)
            s = quint8(s + quint8(c));
        return s;
    }
    quint8 address_, negated_;
};

struct Tem106Answer : FamilyTest {};

TEST_F(Tem106Answer, FromAnotherAddressIsNoAnswer)
{
    // The meter asked is 1234: address 0xD2, negated 0x2E.
    struct Case {
        const char *what;
        quint8 address, negated;
        bool taken;
    };
    const Case cases[] = {
        {"its own address", 0xD2, 0x2E, true},
        {"another meter's address", 0xD3, 0x2D, false},
        {"the address with a wrong negation", 0xD2, 0x2D, false},
    };
    const ObjectRow row = addHeatSystem(qint32(MeterNumber), 3);
    ctx.link_.meterNumber = MeterNumber;
    Tem106Poller poller(ctx);
    clock.stepMs = 50;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ctx.link_.closeAllPorts();
        auto stranger = std::make_shared<AnswersUnderAnotherAddress>(77, c.address, c.negated);
        plugIn(stranger);
        // The mark starts at the opposite of what the poll must leave.
        query(QStringLiteral("UPDATE \"Сост_сч\" SET \"ошибки\" = ? WHERE \"код_сч\" = ?"), {c.taken ? 1 : 0, row.code});
        EXPECT_EQ(poller.poll(row), c.taken ? PollPartial : PollNoAnswer);
        EXPECT_EQ(stateField(row.code, QStringLiteral("ошибки")).toInt(), c.taken ? 0 : 1);
        // Answered, yet under another address: the version is tried four times.
        EXPECT_EQ(stranger->requests().size(), c.taken ? 2 : 4);
    }
}

TEST_F(Tem106Poll, PollingSwitchedOffSendsNothingAndWritesNothing)
{
    const QVariantList before = stateRow(row.code);
    ctx.polling = [] { return false; };
    EXPECT_EQ(poller.poll(row), PollStopped);
    EXPECT_TRUE(meter->requests().isEmpty());
    EXPECT_EQ(stateRow(row.code), before);

    // Switched off while the formulas are asked: stopped, and still nothing written.
    ctx.polling = [this] { return meter->requests().isEmpty(); };
    EXPECT_EQ(poller.poll(row), PollStopped);
    EXPECT_EQ(stateRow(row.code), before);
}

} // namespace
