/*
 * Turns meter answers into fields of one DravelPollData by fixed byte positions, with
 * decodeCurrentAnswer choosing the decoder by kind. The decoders get a bare pointer and no length,
 * so an answer must have been received in full before it comes here. IbErrorWord is built up by
 * several of them: decodeStateFlags and applyIbFlags only add bits, while decodeSources sets or
 * clears its own three. None of them resets the whole word, so bits added from earlier answers
 * stay until the owner of the data clears them.
 */
#include "exchange/dravel/dravelanswers.h"

#include "exchange/dravel/dravelcommands.h"

#include <algorithm>

namespace exchange::dravel {

namespace {

const std::array<QString, 4> FlowTypeTexts = {QStringLiteral("э"), QStringLiteral("и"),
                                              QStringLiteral(" "), QStringLiteral(" ")};
const QString NoFlowType = QStringLiteral(" ");

constexpr std::array<int, 5> FlowBitsClearedSchemes = {1, 2, 3, 8, 21};
constexpr quint32 IbBlockError = 1u << 0;
constexpr quint32 IbBlockBit28 = 1u << 28;

} // namespace

bool schemeClearsFlowBits(int schemeIndex)
{
    return std::find(FlowBitsClearedSchemes.begin(), FlowBitsClearedSchemes.end(), schemeIndex)
        != FlowBitsClearedSchemes.end();
}

QString flowTypeText(int kind)
{
    return kind >= 0 && kind < int(FlowTypeTexts.size()) ? FlowTypeTexts[size_t(kind)] : NoFlowType;
}

double pressureLimit(quint8 byte, protocol::PackedDate flashDate)
{
    // 0xFF has to be tested first, or it would come out as 25.5 or -1. Otherwise byte 0xF0 gives
    // 24.0 from the switch date on and -16 before it.
    if (byte == 0xFF)
        return -0.1;
    if (flashDate.value >= PressureLimitSwitchDate)
        return byte / 10.0;
    return qint8(byte);
}

bool sourceTakesPart(int i, const DravelPollData &d)
{
    if (i < FirstTemperatureSource)
        return i < d.FlowCount;
    if (i < FirstPressureSource)
        return i - FirstTemperatureSource < d.TemperatureCount;
    if (i < SourceIndexCount)
        return i - FirstPressureSource < d.PressureCount;
    return false;
}

void decodeVersion(const quint8 *answer, DravelPollData &d)
{
    const VersionAnswer v = dravel::decodeVersion(answer);
    d.MeterNumberText = v.numberText;
    // When the text is not a number, MeterNumber keeps its former value, although the text itself
    // is replaced.
    if (v.numberValid)
        d.MeterNumber = v.number;
    d.VersionNumber = v.versionNumber;
    d.VersionText = v.versionText;
    d.Model = v.model;
}

// Bits 0-7 byte 8, 8-15 byte 12, 16-23 byte 10, 24-31 byte 13; bits 29 and 30 from
// byte 11. Bits 12-15 of the ИБ word come from the low half of byte 9.
void decodeStateFlags(const quint8 *answer, DravelPollData &d)
{
    quint32 word = quint32(answer[8]) | (quint32(answer[12]) << 8) | (quint32(answer[10]) << 16)
        | (quint32(answer[13]) << 24);
    // Byte 13 has also filled bits 29 and 30, so they are cleared before byte 11 supplies them.
    // With byte 13 = 0xE0, byte 11 = 0x01 and the other bytes zero, the word becomes 0xA0000000.
    word = (word & ~(3u << 29)) | (quint32(answer[11] & 0x03) << 29);
    d.StateFlagsWord = word;
    d.IbErrorWord |= quint32(answer[9] & 0x0F) << 12;
}

void decodeInstant(const quint8 *answer, DravelPollData &d)
{
    for (int k = 0; k < InstantValueCount; ++k)
        d.Instant[size_t(k)] = answerFloat(answer, 8 + 4 * k);
}

quint8 schemeCodeOf(const quint8 *answer)
{
    return answer[7];
}

void decodeSources(const quint8 *answer, DravelPollData &d)
{
    std::copy(answer + 7, answer + 7 + d.ChannelSources.size(), d.ChannelSources.begin());
    const quint8 flags = d.ChannelSources[SourceFlagsIndex];
    // Each pair moves one bit of the flags byte into IbErrorWord. Flags of 0x48 set bits 28 and 29
    // and clear bit 30, so a later answer replaces the state of an earlier one.
    const struct { int from, to; } moves[] = {{3, 28}, {6, 29}, {7, 30}};
    for (const auto &m : moves) {
        if (flags & (1u << m.from))
            d.IbErrorWord |= 1u << m.to;
        else
            d.IbErrorWord &= ~(1u << m.to);
    }
}

quint32 ibFlagsOf(const quint8 *answer)
{
    return getUInt32(answer, 32);
}

// Source 2 can set bits 2 and 18. With i from 0 to 9 the bits stay within 0-9 and 16-25, apart
// from those that the state flags and the sources answer use.
void applyIbFlags(quint32 flags, int i, DravelPollData &d)
{
    if (flags & IbBlockError)
        d.IbErrorWord |= 1u << i;
    if (flags & IbBlockBit28)
        d.IbErrorWord |= 1u << (16 + i);
}

void decodeAddress(const quint8 *answer, int i, DravelPollData &d)
{
    d.BlockAddress[size_t(i)] = getInt32(answer, 7);
    d.BlockDn[size_t(i)] = answer[15];
}

void decodeLimits(const quint8 *answer, int group, DravelPollData &d)
{
    // The answer holds four floats from byte 8, four 16-bit values from byte 24 and four single
    // bytes from byte 32. The pressure bytes are kept raw, because pressureLimit needs the Flash
    // date to turn them into values.
    LimitGroup &g = d.Limits[size_t(group)];
    for (int k = 0; k < 4; ++k) {
        g.G[size_t(k)] = answerFloat(answer, 8 + 4 * k);
        g.t[size_t(k)] = getInt16(answer, 24 + 2 * k);
        g.P[size_t(k)] = answer[32 + k];
    }
}

void decodeT4Limits(const quint8 *answer, DravelPollData &d)
{
    d.T4Min = getInt16(answer, 7);
    d.T4Dn = getInt16(answer, 9);
}

// The meter sends an integrator as two floats; their sum is formed wider and kept as
// a float.
void decodeIntegrator(const quint8 *answer, int place, DravelPollData &d)
{
    const long double sum = static_cast<long double>(answerFloat(answer, 8)) + answerFloat(answer, 12);
    d.Integrators[size_t(place)] = static_cast<float>(sum);
}

void decodeRvlList(const quint8 *answer, DravelPollData &d)
{
    d.RvlCount = answer[5];
    for (int k = 0; k < RvlAddressCount; ++k)
        d.RvlAddress[size_t(k)] = getUInt32(answer, 6 + 4 * k);
}

// For a range of kinds the distance from its first value is the index: kind 4 is limit group 2 and
// kind 12 is source 3. New kinds must stay outside these ranges; an unknown kind changes nothing.
void decodeCurrentAnswer(int kind, const quint8 *answer, DravelPollData &d, int i)
{
    if (kind == DecodeVersion)
        decodeVersion(answer, d);
    else if (kind == DecodeInstant)
        decodeInstant(answer, d);
    else if (kind >= DecodeLimits && kind < DecodeLimits + 3)
        decodeLimits(answer, kind - DecodeLimits, d);
    else if (kind == DecodeT4Limits)
        decodeT4Limits(answer, d);
    else if (kind == DecodeStateFlags)
        decodeStateFlags(answer, d);
    else if (kind == DecodeFormula)
        d.SchemeCode = schemeCodeOf(answer);
    else if (kind == DecodeSources)
        decodeSources(answer, d);
    else if (kind >= DecodeAddress && kind < DecodeAddress + SourceIndexCount)
        decodeAddress(answer, kind - DecodeAddress, d);
    else if (kind == DecodeIbFlags)
        applyIbFlags(ibFlagsOf(answer), i, d);
    else if (kind >= DecodeIntegrator && kind < DecodeIntegrator + IntegratorCount)
        decodeIntegrator(answer, kind - DecodeIntegrator, d);
    else if (kind == DecodeRvlList)
        decodeRvlList(answer, d);
}

} // namespace exchange::dravel
