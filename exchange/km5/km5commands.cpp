/*
 * Constant tables and stateless functions turn command bytes, limit kinds, scheme numbers and
 * version text into answer lengths, parameter codes and plain numbers.
 */
#include "exchange/km5/km5commands.h"

namespace exchange::km5 {

int answerLength(quint8 command)
{
    switch (command) {
    case KM5_INSTANT:
    case KM5_CLOCK:
    case KM5_ARCHIVE_RECORD:
        return LongAnswerLength;
    default:
        return ShortAnswerLength;
    }
}

QString limitSuffix(int kind)
{
    // The order must match LimitKind, since kind indexes the array directly and has to be 0 to 3.
    static const char *const suffixes[LimitKindCount] = {"dn", "dv", "min", "max"};
    return QString::fromLatin1(suffixes[kind]);
}

const std::array<std::array<quint8, LimitKindCount>, 4> PressureLimitCodes = {{
    {33, 34, 35, 36}, {40, 41, 42, 43}, {47, 48, 49, 50}, {91, 92, 93, 94}}};
const std::array<std::array<quint8, LimitKindCount>, 4> TemperatureLimitCodes = {{
    {54, 55, 56, 57}, {58, 59, 60, 61}, {62, 63, 64, 65}, {85, 86, 87, 88}}};
// The upper alarm limits of the flows are 70 and 75 (not 69 and 74).
const std::array<std::array<quint8, LimitKindCount>, 2> FlowLimitCodes = {{
    {66, 67, 68, 70}, {71, 72, 73, 75}}};

const std::array<quint8, 6> KM5SchemeMap = {32, 18, 63, 33, 63, 63};

quint8 km5SchemeCode(int schemeNumber)
{
    // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
    if (schemeNumber < 0 || schemeNumber >= int(KM5SchemeMap.size()))
        return NoSchemeCode;
    return KM5SchemeMap[size_t(schemeNumber)];
}

int km5VersionNumber(const quint8 *text)
{
    // 53328 is 48 * 1111, the weighted sum of four '0' codes; text[2], the dot, is skipped.
    return text[0] * 1000 + text[1] * 100 + text[3] * 10 + text[4] - 53328;
}

} // namespace exchange::km5
