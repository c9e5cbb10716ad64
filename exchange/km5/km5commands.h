#pragma once
// The KM-5 command set at the level of answers: the command bytes and answer lengths
// (protocol/km5frame.h), the parameter codes of the limits, the scheme map and the
// version number. A KM-5 answer starts at the link's first received byte.
#include "protocol/km5frame.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <QtGlobal>

namespace exchange::km5 {

using namespace protocol::km5;

int answerLength(quint8 command);

// Byte 6 of a KM5_PARAMETER request.
constexpr quint8 ParameterFloatSize = 4;
// Bytes asked per KM5_MEMORY request.
constexpr quint8 MemoryBlockSize = 20;

// Limit kinds, in the order of the limit masks: lower and upper contract limits,
// lower and upper alarm limits.
enum LimitKind : int { LimitDn = 0, LimitDv = 1, LimitMin = 2, LimitMax = 3 };
constexpr int LimitKindCount = 4;
// Field-name suffixes of the limit kinds: "dn", "dv", "min", "max".
QString limitSuffix(int kind);

// Parameter codes of the limits: [channel][kind] for P1-P4, t1-t4 and G1-G2.
extern const std::array<std::array<quint8, LimitKindCount>, 4> PressureLimitCodes;
extern const std::array<std::array<quint8, LimitKindCount>, 4> TemperatureLimitCodes;
extern const std::array<std::array<quint8, LimitKindCount>, 2> FlowLimitCodes;

// KM5SchemeMap: the meter's scheme number (0-5) -> numeric scheme code; 63 = no scheme.
constexpr quint8 NoSchemeCode = 63;
extern const std::array<quint8, 6> KM5SchemeMap;
// The code of a scheme number; a number outside the map is taken as no scheme (63),
// so an odd answer byte never reads past the map.
quint8 km5SchemeCode(int schemeNumber);

// Version number of the version text (answer bytes 5-9): c0 * 1000 + c1 * 100 +
// c3 * 10 + c4 - 53328 of the character codes ("02.10" gives 210).
int km5VersionNumber(const quint8 *text);
// Meters from this version on answer KM5_CLOCK; older ones give their clock with
// KM5_TOTALS item 0.
constexpr int ClockCommandVersion = 210;

// A BCD byte as a plain number (0x59 -> 59).
inline int bcdValue(quint8 b) { return (b >> 4) * 10 + (b & 0x0F); }

} // namespace exchange::km5
