// Alarm mask, fault test and state word of one heat system.
#include "workstation/core/alarms.h"
#include "workstation/core/controlmask.h"
#include "workstation/core/meterstate.h"
#include "workstation/core/metersourcerow.h"

#include <gtest/gtest.h>

using namespace ws;

namespace {

// calmRow() puts this key into the row and mask() files the control mask under it, so the lookup
// finds the mask a test passes in.
constexpr int kKey = 17;
const QString kImpulse = QStringLiteral("\u0438");  // и

// A heat system with three channels of each kind, every value inside wide limits.
MeterSourceRow calmRow()
{
    MeterSourceRow r;
    // Both keys get the same value, so the lookup by the state row's key succeeds.
    r.key = r.stateKey = kKey;
    r.flowCount = 3;
    r.tempCount = 4;
    r.pressCount = 4;
    r.heatCounted = true;
    r.W = 5; r.Wmin = 0; r.Wmax = 10;
    for (int k = 0; k < 4; ++k) {
        r.t[k] = 50; r.tmin[k] = 0; r.tmax[k] = 100;
        r.P[k] = 5;  r.Pmin[k] = 0; r.Pmax[k] = 10;
        // The flow minimum is 1, not 0, so that a flow of 0 or 0.5 can count as low. Gdv equals
        // Gmax here and matters only once a test marks the channel as an impulse one.
        r.G[k] = 5;  r.Gmin[k] = 1; r.Gmax[k] = 10; r.Gdv[k] = 10;
    }
    return r;
}

// Runs CalcAlarmMask with a one-entry mask list. In controlMask a set bit switches a check off, so
// the default 0 leaves every check on. The leak argument is a percentage: with a flow of 10, 2
// allows a difference of 0.2.
int mask(const MeterSourceRow &r, int controlMask = 0, int leak = 2)
{
    const ControlMaskArray masks{{controlMask, kKey}};
    return CalcAlarmMask(r, ControlMaskLookup(masks), leak);
}

// Bit n of a mask. Bit 30 is the highest one used here and still gives a positive int. In the
// alarm mask, low and high bits come in groups: temperatures from 0 and 4, pressures from 8 and
// 12, flows from 16 and 20, then W at 24 and 25, the leak at 26 and the meter fault at 30.
constexpr int b(int n) { return 1 << n; }

} // namespace

TEST(CalcAlarmMask, CalmRowRaisesNothingAndEqualLimitsRaiseNothing)
{
    MeterSourceRow r = calmRow();
    EXPECT_EQ(mask(r), 0);
    // Four values sit exactly on a limit: t1 and W on the maximum, P2 and G3 on the minimum. The
    // comparisons must therefore be strict.
    r.t[0] = 100; r.P[1] = 0; r.G[2] = 1; r.W = 10;
    EXPECT_EQ(mask(r), 0);
}

TEST(CalcAlarmMask, LimitBitsPerChannel)
{
    // The changes are lambdas without captures, which convert to plain function pointers.
    struct Case { const char *what; void (*change)(MeterSourceRow &); int expected; };
    // An expected bit is the start of its group plus the channel index: t3 high is 4 + 2 = 6, P4
    // high is 12 + 3 = 15, G3 high is 20 + 2 = 22. The mask is compared whole, so a stray extra
    // bit fails the case too.
    const Case cases[] = {
        {"t1 low", [](MeterSourceRow &r) { r.t[0] = -1; }, b(0)},
        {"t3 high", [](MeterSourceRow &r) { r.t[2] = 101; }, b(6)},
        {"P1 low", [](MeterSourceRow &r) { r.P[0] = -0.5; }, b(8)},
        {"P4 high", [](MeterSourceRow &r) { r.P[3] = 11; }, b(15)},
        {"G1 low", [](MeterSourceRow &r) { r.G[0] = 0.5; }, b(16)},
        {"G3 high", [](MeterSourceRow &r) { r.G[2] = 11; }, b(22)},
        {"W low", [](MeterSourceRow &r) { r.W = -1; }, b(24)},
        {"W high", [](MeterSourceRow &r) { r.W = 11; }, b(25)},
        {"fourth flow never tested", [](MeterSourceRow &r) { r.G[3] = 1000; }, 0},
        {"no heat counted: W free", [](MeterSourceRow &r) { r.heatCounted = false; r.W = 99; }, 0},
        // A limit never set (NULL) bounds nothing; the other one still does.
        {"no limits set: W free", [](MeterSourceRow &r) { r.Wmin = r.Wmax = kNoLimit; r.W = 0.53; }, 0},
        {"no max set, W below min", [](MeterSourceRow &r) { r.Wmax = kNoLimit; r.Wmin = 1; r.W = 0.53; }, b(24)},
        {"no min set, W above max", [](MeterSourceRow &r) { r.Wmin = kNoLimit; r.Wmax = 0.5; r.W = 0.53; }, b(25)},
        {"channel beyond the scheme's count", [](MeterSourceRow &r) { r.tempCount = 2; r.t[2] = 500; }, 0},
    };
    for (const Case &c : cases) {
        // A fresh row for each case keeps one case's change out of the next.
        MeterSourceRow r = calmRow();
        c.change(r);
        EXPECT_EQ(mask(r), c.expected) << c.what;
    }
}

TEST(CalcAlarmMask, FourthTemperatureIsJudgedByTheThirdOnesLimits)
{
    MeterSourceRow r = calmRow();
    // The two maxima differ on purpose. t4 = 80 is above t3's 70 but below its own 90, so bit 7
    // appears only if t3's limit is the one applied.
    r.tmax[2] = 70;
    r.tmax[3] = 90;
    r.t[2] = 60;
    r.t[3] = 80;
    EXPECT_EQ(mask(r), b(7));
    // The minimum 85 now lies above the maximum 70. t3 = 60 is only low (bit 2), while t4 = 80 is
    // below 85 and above 70 and gets bits 3 and 7. The low and high tests are independent, not
    // alternatives.
    r.tmin[2] = 85;   // t3 low; t4 below t3's minimum and above its maximum
    EXPECT_EQ(mask(r), b(2) | b(3) | b(7));
}

TEST(CalcAlarmMask, ImpulseFlowChannelHasMinimumZeroAndItsDvAsMaximum)
{
    MeterSourceRow r = calmRow();
    r.flowKind[1] = kImpulse;
    // Gmin and Gmax are set to 3 and 4 so that using them would show: 0 would be low and 6 would
    // be high. Only 9, above the Gdv of 8, may raise the high bit of G2, 20 + 1 = 21.
    r.Gmin[1] = 3; r.Gmax[1] = 4; r.Gdv[1] = 8;
    r.G[1] = 0;
    EXPECT_EQ(mask(r), 0);          // would be below 3, but the minimum is 0
    r.G[1] = 6;
    EXPECT_EQ(mask(r), 0);          // above 4 but not above dv
    r.G[1] = 9;
    EXPECT_EQ(mask(r), b(21));
}

TEST(CalcAlarmMask, HeadStateOneToThreeSuppressesEveryLowFlowBitButNotHigh)
{
    MeterSourceRow r = calmRow();
    // G1 and G2 are below the minimum of 1 and G3 is above the maximum of 10, so both kinds of bit
    // are present in every round.
    r.G[0] = 0; r.G[1] = 0; r.G[2] = 20;
    for (int state = 0; state < 8; ++state) {
        // The head state is a three-bit number in bits 12 to 14 of errorIB, so the loop covers its
        // eight values. State 3, for example, is 0x3000.
        r.errorIB = state << 12;
        const int low = (state >= 1 && state <= 3) ? 0 : b(16) | b(17);
        // Bit 30, the meter fault, is masked out because this test is about the limit bits only.
        EXPECT_EQ(mask(r) & ~b(30), low | b(22)) << state;
    }
}

TEST(CalcAlarmMask, ControlMaskAndMeterFlagsSkipChannels)
{
    MeterSourceRow r = calmRow();
    // One violation of each kind: t1 low, P2 high, G1 high and W high.
    r.t[0] = -1; r.P[1] = 20; r.G[0] = 20; r.W = 20;
    EXPECT_EQ(mask(r), b(0) | b(13) | b(20) | b(25));
    // Control mask bits are grouped by kind: flows from 8, pressures from 16, temperatures from
    // 24, and bit 0 for W. Here 24 is t1, 17 is P2 and 8 is G1, so nothing is left to report.
    EXPECT_EQ(mask(r, b(24) | b(17) | b(8) | b(0)), 0);
    // Meter flags: t1 (E bit 25) and P2 (E bit 12 or 15) and G1 (E bit 19 or 20) are
    // not judged; with their checks on they count as a fault instead (bit 30).
    r.exchangeFlags = b(25) | b(15) | b(20);
    EXPECT_EQ(mask(r), b(25) | b(30));
    // ... and with all three checks switched off, neither.
    EXPECT_EQ(mask(r, b(24) | b(17) | b(8)), b(25));
}

TEST(CalcAlarmMask, FaultBitFromTheMeterFlags)
{
    struct Case { int e; int ib; int cm; bool fault; };
    // The columns are meter flags, head errors, control mask and the expected fault. Flag 18
    // counts even with a control mask of -1, which switches every check off. The others give way
    // to the check of their own channel, such as flag 19 to control bit 8. Flow flags also give
    // way to a head state of 1 or 2 (bit 12 or 13). Flags 0, 1 and 17 raise no fault.
    const Case cases[] = {
        {b(18), 0, -1, true},                      // regardless of masks
        {b(19), 0, 0, true}, {b(19), 0, b(8), false}, {b(19), b(12), 0, false}, {b(20), b(13), 0, false},
        {b(22), 0, 0, true}, {b(21), 0, b(9), false},
        {b(29), 0, 0, true}, {b(30), 0, b(10), false}, {b(30), b(13), 0, false},
        {b(26), 0, 0, true}, {b(26), 0, b(25), false}, {b(28), 0, b(27), false},
        {b(11), 0, 0, true}, {b(14), 0, b(16), false}, {b(16), 0, 0, true}, {b(13), 0, b(18), false},
        {b(17), 0, 0, false}, {b(0) | b(1), 0, 0, false},
    };
    for (const Case &c : cases) {
        MeterSourceRow r = calmRow();
        // With no channels and no heat counted, no limit test can add a bit. The flags still
        // count, so the fault test does not depend on the channel counts.
        r.flowCount = r.tempCount = r.pressCount = 0;
        r.heatCounted = false;
        r.exchangeFlags = c.e;
        r.errorIB = c.ib;
        EXPECT_EQ(mask(r, c.cm) == b(30), c.fault) << std::hex << c.e << " " << c.ib << " " << c.cm;
    }
}

TEST(CalcAlarmMask, LeakOnlyForTheLatinMScheme)
{
    MeterSourceRow r = calmRow();
    // Without counted flows the limit tests stay out of the way, yet the leak is still worked out
    // from G1 and G2.
    r.flowCount = 0;
    r.schemeCode = QStringLiteral("M[2\u0437]");   // Latin M, Cyrillic з
    r.G[0] = 10;
    r.G[1] = 9.7;
    EXPECT_EQ(mask(r, 0, 2), b(26));   // 0.3 > 0.2
    r.G[1] = 9.9;
    EXPECT_EQ(mask(r, 0, 2), 0);
    r.G[1] = 9.7;
    EXPECT_EQ(mask(r, 0, 5), 0);       // 0.3 < 0.5
    r.schemeCode = QStringLiteral("\u041C[2\u0437]");   // Cyrillic М: another code
    EXPECT_EQ(mask(r, 0, 2), 0);
    r.schemeCode = QStringLiteral("M[2\u0437]");
    EXPECT_EQ(mask(r, -1, 2), b(26));  // control masks do not apply
}

TEST(CalcAlarmMask, ControlMaskIsLookedUpByTheStateRowsKeyAndMissingMeansAllOn)
{
    MeterSourceRow r = calmRow();
    r.t[0] = -1;
    // The entry for key 99 must be skipped and the first one for kKey used. If the last entry won,
    // its bit 24 would switch the t1 check off and the result would be 0.
    const ControlMaskArray masks{{b(24), 99}, {0, kKey}, {b(24), kKey}};
    EXPECT_EQ(CalcAlarmMask(r, ControlMaskLookup(masks), 2), b(0));   // first entry with the key wins
    // Only a foreign key is listed. Falling back to that entry would hide the low t1.
    const ControlMaskArray none{{b(24), 99}};
    EXPECT_EQ(CalcAlarmMask(r, ControlMaskLookup(none), 2), b(0));
}

TEST(CalcAlarmMask, CountsBeyondTheExistingChannelsAreClamped)
{
    MeterSourceRow r = calmRow();
    // The row's arrays are walked over four channels in calmRow(), so counts such as 200 must not
    // be used as loop bounds as they stand. P4 below shows that clamping still keeps the last real
    // channel.
    r.flowCount = 7; r.tempCount = 9; r.pressCount = 200;
    EXPECT_EQ(mask(r), 0);
    r.P[3] = 11;
    EXPECT_EQ(mask(r), b(15));
}

namespace {

// Fills only the fields EvaluateFaults is tested on. In ib the head errors are numbered on from
// flow to temperature to pressure: bits 0 to 2, then t1 at 3, then P1 at 7. The control mask uses
// the same bits as for CalcAlarmMask.
MeterState record(int ib, int cm, const QString &scheme, int temps, int presses)
{
    MeterState m;
    m.IbErrors = ib;
    m.ControlMask = cm;
    m.SchemeCode = scheme;
    m.TempCount = temps;
    m.PressCount = presses;
    return m;
}

} // namespace

TEST(EvaluateFaults, Rules)
{
    // The scheme codes mix Latin and Cyrillic letters that look alike, and the comparison is by
    // character code. The escapes keep the difference visible; retyping a code by eye can change
    // which rule applies.
    const QString plain = QStringLiteral("\u041C[3\u0437\u0432]");   // М[3зв]
    const QString m1p = QStringLiteral("M[1p]");
    const QString m2o = QStringLiteral("M[2o]");
    const QString m2i = QStringLiteral("\u041C[2\u0438]");          // М[2и]
    const QString m2rm = QStringLiteral("\u041C[2\u0440\u043C]");    // М[2рм]
    struct Case { const char *what; MeterState m; bool fault; };
    // Bit 28 spares the last temperature and bit 30 the last pressure. With three temperatures,
    // the first 3 - 1 = 2 count: t2 (bit 4) is a fault, t3 (bit 5) is not. M[2o] spares two, so t2
    // no longer counts. Bit 29 drops the pressure fault here.
    const Case cases[] = {
        {"nothing", record(0, 0, plain, 3, 3), false},
        {"flow head 2", record(b(2), 0, plain, 3, 3), true},
        {"flow head 2 unchecked", record(b(2), b(10), plain, 3, 3), false},
        {"temperature without bit 28", record(b(5), 0, plain, 3, 3), true},
        {"temperature unchecked", record(b(5), b(26), plain, 3, 3), false},
        {"t2 of 3, bit 28: among the first two", record(b(4) | b(28), 0, plain, 3, 3), true},
        {"t3 of 3, bit 28: the last one is spared", record(b(5) | b(28), 0, plain, 3, 3), false},
        {"t2 of 3 in M[2o]: two spared", record(b(4) | b(28), 0, m2o, 3, 3), false},
        {"t1 of 3 in М[2и]", record(b(3) | b(28), 0, m2i, 3, 3), true},
        {"M[1p] never counts temperatures", record(b(3) | b(28), 0, m1p, 4, 3), false},
        {"М[2рм] never counts temperatures", record(b(3) | b(28), 0, m2rm, 4, 3), false},
        {"Cyrillic М[1р] is not M[1p]", record(b(3) | b(28), 0, QStringLiteral("\u041C[1\u0440]"), 4, 3), true},
        {"pressure with bit 29", record(b(7) | b(29), 0, plain, 0, 3), false},
        {"pressure without bit 30", record(b(7), 0, plain, 0, 3), true},
        {"P1 of 3 with bit 30", record(b(7) | b(30), 0, plain, 0, 3), true},
        {"P3 of 3 with bit 30: the last is spared", record(b(9) | b(30), 0, plain, 0, 3), false},
        {"pressure unchecked", record(b(8), b(17), plain, 0, 3), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EvaluateFaults(c.m), c.fault) << c.what;
}

namespace {

// One call of SetMeterStatus. `before` is the state text the meter already shows, which matters
// where a pass leaves the state as it is; `counted` is how much the call adds to the error
// counter.
struct StatusCase {
    const char *what;
    bool off, noAnswer;
    int alarm, flags, ib;
    QString before;
    bool firstFill;
    QString expected;
    int colourIndex;   // -1: unchanged
    int counted;
};

} // namespace

TEST(SetMeterStatus, Precedence)
{
    const QString calm = StateWords::Normal;
    // A higher rule is shown by giving the record the signs of a lower one as well, as with the
    // switched-off meter that also has no answer, a limit bit and flags. The same flags 0x04 are
    // accepted with head errors 0x1000 and make an error with 0. A leak alone changes nothing in a
    // pass, but a nonzero low byte of the flags turns it into a counted УТЕЧКА.
    const StatusCase cases[] = {
        {"switched off wins", true, true, b(0), 0xFF, 0, "", false, "Отключен", 0, 0},
        {"no answer whatever the mask", false, true, b(0) | b(26), 0, 0, "", false, "Нет связи", 1, 1},
        {"calm", false, false, 0, 0, 0, "", false, "Норма", 2, 0},
        {"calm with accepted flags", false, false, 0, 0x04, 0x1000, "", false, "Норма", 2, 0},
        {"fault bit alone: Договор", false, false, 0x40000000, 0, 0, "", false, "Договор", 3, 0},
        {"Договор but low byte 1", false, false, 0x40000000, 0x01, 0, "", false, "ОШИБКА", 4, 1},
        {"calm but flags not accepted", false, false, 0, 0x04, 0, "", false, "ОШИБКА", 4, 1},
        {"limit", false, false, b(3), 0, 0, "", false, "ОШИБКА", 4, 1},
        {"leak and limit", false, false, b(26) | b(3), 0, 0, "", false, "УТЕЧКА", 4, 1},
        {"leak alone at start-up", false, false, b(26), 0, 0, "", true, "УТЕЧКА", 4, 0},
        {"leak alone in a pass keeps Норма", false, false, b(26), 0, 0, calm, false, "Норма", -1, 0},
        {"leak alone in a pass keeps ОШИБКА", false, false, b(26), 0, 0, "ОШИБКА", false, "ОШИБКА", -1, 0},
        {"leak with fault bit in a pass keeps", false, false, b(26) | b(30), 0, 0, calm, false, "Норма", -1, 0},
        {"leak alone, low byte set", false, false, b(26), 0x02, 0, calm, false, "УТЕЧКА", 4, 1},
    };
    const AlarmSettings settings;
    for (const StatusCase &c : cases) {
        MeterState m;
        m.SwitchedOff = c.off;
        m.NoAnswer = c.noAnswer;
        m.AlarmMask = c.alarm;
        m.ExchangeFlags = c.flags;
        m.IbErrors = c.ib;
        m.StateText = c.before;
        // A marker colour, so that the cases with index -1 can tell that the colour was left
        // alone.
        m.StateColour = 0x777777;
        m.AlarmAcknowledged = true;
        int count = 0;
        SetMeterStatus(m, c.firstFill, &count, settings);
        EXPECT_EQ(m.StateText, c.expected) << c.what;
        // The expected colour comes from the same settings object, so the test fixes which entry
        // is used and not its value.
        EXPECT_EQ(m.StateColour, c.colourIndex < 0 ? 0x777777 : settings.stateColours[c.colourIndex]) << c.what;
        EXPECT_EQ(count, c.counted) << c.what;
    }
}

TEST(SetMeterStatus, FaultTestMakesAnErrorAndCalmStatesClearTheAcknowledgementInAPassOnly)
{
    AlarmSettings settings;
    // Each colour is its index plus one, which makes the entry readable from the result: 5 is
    // index 4, error, and 3 is index 2, normal.
    settings.stateColours = {1, 2, 3, 4, 5};
    // No alarm bit is set here; the head error alone has to lead to the error state through the
    // fault test.
    MeterState m = record(b(0), 0, QString(), 0, 0);   // flow head fault
    int count = 0;
    SetMeterStatus(m, false, &count, settings);
    EXPECT_EQ(m.StateText, StateWords::Error);
    EXPECT_EQ(m.StateColour, 5);

    MeterState calm;
    calm.AlarmAcknowledged = true;
    SetMeterStatus(calm, true, &count, settings);
    EXPECT_EQ(calm.StateColour, 3);
    EXPECT_TRUE(calm.AlarmAcknowledged);      // start-up fill leaves it
    SetMeterStatus(calm, false, &count, settings);
    EXPECT_FALSE(calm.AlarmAcknowledged);
    // Switched off is the second state that clears the acknowledgement, so it is set again first
    // to make the clearing visible.
    calm.SwitchedOff = true;
    calm.AlarmAcknowledged = true;
    SetMeterStatus(calm, false, &count, settings);
    EXPECT_FALSE(calm.AlarmAcknowledged);
    // The counter runs through all four calls and is added to, never reset. Only the faulty meter
    // raised it.
    EXPECT_EQ(count, 1);
}
