/*
 * Turns measured values, limits and fault flags of a heat system into an alarm mask, and a meter
 * record into its state word and colour. The mask is built from a database row by separate checks
 * for faults, temperatures, pressures, flows, heat and leakage, each setting its own bits.
 * Choosing the word combines the mask stored in the record with a second fault test on the
 * record's channel fault word. In both paths a set control mask bit takes its channel out of
 * judgement.
 */
#include "workstation/core/alarms.h"

#include "database/schemecodes.h"
#include "workstation/core/controlmask.h"
#include "workstation/core/meterstate.h"
#include "workstation/core/metersourcerow.h"
#include "workstation/core/workstationsettings.h"

#include <algorithm>

namespace ws {

namespace StateWords {
const QString SwitchedOff = QStringLiteral("Отключен");
const QString NoLink = QStringLiteral("Нет связи");
const QString Normal = QStringLiteral("Норма");
const QString Contract = QStringLiteral("Договор");
const QString Leak = QStringLiteral("УТЕЧКА");
const QString Error = QStringLiteral("ОШИБКА");
} // namespace StateWords

// Escapes keep the Latin and Cyrillic letters of the codes apart.
namespace SchemeCodes {
const QString LeakScheme = schemecode::M2z;
} // namespace SchemeCodes

AlarmSettings alarmSettingsOf(const WorkstationSettings &settings)
{
    AlarmSettings a;
    a.leakPercent = settings.error.Utechk;
    a.stateColours = settings.map.SchColor;
    return a;
}

namespace {

// Schemes whose temperature faults never count.
const QString kNoTempFaultSchemes[] = {
    schemecode::M1p, schemecode::M2r, schemecode::M3r, schemecode::M2rm, schemecode::M3rm,
};
// Schemes whose last two temperature channels are spared (else only the last).
const QString kTwoSparedTempSchemes[] = {
    schemecode::M2o, schemecode::M2i,
};

const QString kImpulseKind = QStringLiteral("\u0438");   // "и"

constexpr int kFlowChannels = 3;
constexpr int kTempChannels = 4;
constexpr int kPressChannels = 4;

inline bool bit(long long word, int n) { return (word >> n) & 1; }

bool contains(const QString (&list)[5], const QString &code)
{
    return std::find(std::begin(list), std::end(list), code) != std::end(list);
}
bool contains(const QString (&list)[2], const QString &code)
{
    return std::find(std::begin(list), std::end(list), code) != std::end(list);
}

// Channel faults reported by the meter in its state flags.
bool meterReportsFault(int e, int cm, int ib)
{
    // Either of these bits silences the flow flags below, but not the temperature and pressure
    // ones.
    const bool flowHeadsOk = !bit(ib, 12) && !bit(ib, 13);
    if (bit(e, 18))
        return true;
    if ((bit(e, 19) || bit(e, 20)) && !bit(cm, 8) && flowHeadsOk)
        return true;
    if ((bit(e, 21) || bit(e, 22)) && !bit(cm, 9) && flowHeadsOk)
        return true;
    if ((bit(e, 29) || bit(e, 30)) && !bit(cm, 10) && flowHeadsOk)
        return true;
    // Flag bits 25 to 28 pair with control bits 24 to 27, one pair per temperature channel.
    for (int k = 1; k <= 4; ++k)
        if (bit(e, 24 + k) && !bit(cm, 23 + k))
            return true;
    if ((bit(e, 11) || bit(e, 14)) && !bit(cm, 16))
        return true;
    if ((bit(e, 12) || bit(e, 15)) && !bit(cm, 17))
        return true;
    if ((bit(e, 13) || bit(e, 16)) && !bit(cm, 18))
        return true;
    return false;
}

// Channel k sets bit k - 1 when below its minimum and bit k + 3 when above its maximum, so a high
// t2 sets bit 5. A value equal to a limit raises nothing. A channel whose fault flag is set is
// skipped, since its reading is not judged against limits.
int temperatureBits(const MeterSourceRow &row, int e, int cm)
{
    int a = 0;
    const int count = std::clamp(row.tempCount, 0, kTempChannels);
    for (int k = 1; k <= count; ++k) {
        if (bit(cm, 23 + k) || bit(e, 24 + k))
            continue;
        // The fourth temperature is judged by the third one's limits.
        const int limits = k == 4 ? 2 : k - 1;
        const double v = row.t[k - 1];
        if (v < row.tmin[limits])
            a |= 1 << (k - 1);
        if (v > row.tmax[limits])
            a |= 1 << (k + 3);
    }
    return a;
}

int pressureBits(const MeterSourceRow &row, int e, int cm)
{
    int a = 0;
    const int count = std::clamp(row.pressCount, 0, kPressChannels);
    for (int k = 1; k <= count; ++k) {
        // The shifted constant picks the two fault flags of a pressure channel: k = 1 gives
        // 0x4800, bits 11 and 14; k = 3 gives 0x12000, bits 13 and 16. The fourth channel has no
        // such flags here and depends on its control bit alone.
        if (bit(cm, 15 + k) || (k <= 3 && (e & (0x2400 << k))))
            continue;
        const double v = row.P[k - 1];
        if (v < row.Pmin[k - 1])
            a |= 1 << (7 + k);
        if (v > row.Pmax[k - 1])
            a |= 1 << (11 + k);
    }
    return a;
}

int flowBits(const MeterSourceRow &row, int e, int cm, int ib)
{
    int a = 0;
    const int count = std::clamp(row.flowCount, 0, kFlowChannels);
    const int headState = (ib >> 12) & 7;
    // The three-bit field at bits 12 to 14 suppresses low-flow alarms for values 1 to 3; 0 and 4
    // to 7 let them count. High-flow alarms ignore it.
    const bool lowCounts = headState < 1 || headState > 3;
    for (int k = 1; k <= count; ++k) {
        if (bit(cm, 7 + k))
            continue;
        // Channels 1 and 2 use flag pairs 19/20 and 21/22. The third breaks the pattern with
        // 29/30, hence the separate case.
        const bool flagsClear = k <= 2 ? (!bit(e, 17 + 2 * k) && !bit(e, 18 + 2 * k))
                                       : (!bit(e, 29) && !bit(e, 30));
        if (!flagsClear)
            continue;
        // An impulse channel is judged between zero and Gdv instead of Gmin and Gmax.
        const bool impulse = row.flowKind[k - 1] == kImpulseKind;
        const double lo = impulse ? 0.0 : row.Gmin[k - 1];
        const double hi = impulse ? row.Gdv[k - 1] : row.Gmax[k - 1];
        const double v = row.G[k - 1];
        if (v < lo && lowCounts)
            a |= 1 << (15 + k);
        if (v > hi)
            a |= 1 << (19 + k);
    }
    return a;
}

// Unlike the other channels, each heat limit is tested for being set first, so an unset limit
// raises no alarm.
int heatBits(const MeterSourceRow &row, int cm)
{
    if (!row.heatCounted || bit(cm, 0))
        return 0;
    int a = 0;
    if (isLimitSet(row.Wmin) && row.W < row.Wmin)
        a |= 1 << AlarmBits::HeatLow;
    if (isLimitSet(row.Wmax) && row.W > row.Wmax)
        a |= 1 << AlarmBits::HeatHigh;
    return a;
}

// The loss from the first to the second flow must exceed the given share of the first: with 100
// and 97 at 2 percent, 3 is more than 2 and it leaks, while 99 gives 1 and does not.
bool leaks(const MeterSourceRow &row, int leakPercent)
{
    if (row.schemeCode != SchemeCodes::LeakScheme)
        return false;
    const long double g1 = row.G[0];
    const long double g2 = row.G[1];
    return g1 - g2 > g1 * (long double)leakPercent * 0.01L;
}

} // namespace

int CalcAlarmMask(const MeterSourceRow &row, const ControlMaskLookup &masks, int leakPercent)
{
    const int e = row.exchangeFlags;
    const int ib = row.errorIB;
    // A row without a stored control mask gets 0, which leaves all its channels judged.
    const int cm = masks.maskOf(row.stateKey, 0);
    int a = 0;
    if (meterReportsFault(e, cm, ib))
        a |= 1 << AlarmBits::Fault;
    a |= temperatureBits(row, e, cm);
    a |= pressureBits(row, e, cm);
    a |= flowBits(row, e, cm, ib);
    a |= heatBits(row, cm);
    if (leaks(row, leakPercent))
        a |= 1 << AlarmBits::Leak;
    return a;
}

// Flow faults count outright. Temperature and pressure faults are first gathered per channel,
// because bits 28 to 30 of the fault word and the scheme decide which of them matter.
bool EvaluateFaults(const MeterState &record)
{
    const int ib = record.IbErrors;
    const int cm = record.ControlMask;
    for (int k = 0; k < 3; ++k)
        if (bit(ib, k) && !bit(cm, 8 + k))
            return true;

    int tempFaults = 0;   // bit n: temperature channel n + 1
    for (int k = 0; k < 4; ++k)
        if (bit(ib, 3 + k) && !bit(cm, 24 + k))
            tempFaults |= 1 << k;
    if (tempFaults) {
        // With bit 28 clear any unmasked temperature fault counts; the scheme exceptions apply
        // only when it is set.
        if (!bit(ib, 28))
            return true;
        if (!contains(kNoTempFaultSchemes, record.SchemeCode)) {
            const int spared = contains(kTwoSparedTempSchemes, record.SchemeCode) ? 2 : 1;
            // Four temperatures with two spared leave two judged, so the mask is 3 and a fault on
            // channel 3 or 4 is ignored. The clamp keeps the shift valid when the count is smaller
            // than the spared number.
            const int judged = std::clamp(record.TempCount - spared, 0, 4);
            if (tempFaults & ((1 << judged) - 1))
                return true;
        }
    }

    int pressFaults = 0;  // bit n: pressure channel n + 1
    for (int k = 0; k < 3; ++k)
        if (bit(ib, 7 + k) && !bit(cm, 16 + k))
            pressFaults |= 1 << k;
    if (!pressFaults)
        return false;
    // Bit 29 drops all pressure faults and is tested before bit 30, which spares only the last
    // channel: with PressCount 3 the mask is 3 and a fault on channel 3 is ignored.
    if (bit(ib, 29))
        return false;
    if (!bit(ib, 30))
        return true;
    const int judged = std::clamp(record.PressCount - 1, 0, 3);
    return (pressFaults & ((1 << judged) - 1)) != 0;
}

// The first matching rule wins, so the order of the tests is the precedence: a switched-off meter
// is never counted as lacking a link, and values are judged only once they have been read.
void SetMeterStatus(MeterState &record, bool firstFill, int *alarmCount, const AlarmSettings &settings)
{
    const bool pass = !firstFill;
    const auto setWord = [&](const QString &word, int colourIndex) {
        record.StateText = word;
        record.StateColour = settings.stateColours[colourIndex];
    };
    const auto countAlarm = [&] {
        if (pass && alarmCount)
            ++*alarmCount;
    };
    const auto calm = [&] {
        if (pass)
            record.AlarmAcknowledged = false;
    };

    if (record.SwitchedOff) {
        setWord(StateWords::SwitchedOff, 0);
        calm();
        return;
    }
    if (record.NoAnswer) {
        setWord(StateWords::NoLink, 1);
        countAlarm();
        return;
    }
    if (!record.ValuesRead) {
        // It answers, and nothing more is known: no word that would judge values.
        setWord(QString(), 0);
        calm();
        return;
    }
    const unsigned a = unsigned(record.AlarmMask);
    const int e = record.ExchangeFlags;
    const bool fault = EvaluateFaults(record);
    const bool lowByteClear = (e & 0xFF) == 0;
    // A non-zero low byte is still accepted if one of its bits 2 to 6 is set and the fault word
    // has something in bits 12 to 14.
    const bool flagsAccepted = lowByteClear || ((e & 0x7C) != 0 && (record.IbErrors & 0x7000) != 0);
    if (a == 0 && !fault && flagsAccepted) {
        setWord(StateWords::Normal, 2);
        calm();
        return;
    }
    if (a == 0x40000000u && !fault && flagsAccepted) {
        setWord(StateWords::Contract, 3);
        calm();
        return;
    }
    // The masks differ in bit 26, the leak: it is included on the first fill and left out in a
    // monitoring pass.
    const unsigned judged = firstFill ? 0x07FFFFFFu : 0x03FFFFFFu;
    // Leaving here changes neither the alarm count nor the acknowledgement, besides keeping word
    // and colour.
    if ((a & judged) == 0 && lowByteClear && !fault)
        return;   // the previous word stands
    // A leak takes the word even when other alarm bits are set with it.
    setWord(bit(a, AlarmBits::Leak) ? StateWords::Leak : StateWords::Error, 4);
    countAlarm();
}

} // namespace ws
