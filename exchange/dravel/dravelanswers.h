#pragma once
// Decoding of the Dravel current-data answers into DravelPollData (decodeCurrentAnswer), and
// the fixed tables the poll and its database writer read: the flow-type texts and the
// pressure-limit form. The scheme codes a formula answer is accepted with are shared
// with KM-5 (exchange/common/schemecodes.h).
// `answer` points at the meter's answer byte 0.
#include "exchange/common/schemecodes.h"
#include "exchange/dravel/dravelsession.h"

#include <QString>
#include <array>

namespace exchange::dravel {

// decodeCurrentAnswer kinds.
enum DecodeKind : int {
    DecodeVersion = 0,
    DecodeInstant = 1,
    DecodeLimits = 2,        // + group 0..2
    DecodeT4Limits = 5,
    DecodeStateFlags = 6,
    DecodeFormula = 7,
    DecodeSources = 8,
    DecodeAddress = 9,       // + source index 0..9
    DecodeIbFlags = 20,
    DecodeIntegrator = 22,   // + the selector's place 0..6 (selectors 0..5, 21)
    DecodeRvlList = 29,
};

// Selectors of the integrator requests: Q, M1, M2, M3, V1, V2 and V3.
constexpr std::array<quint8, IntegratorCount> IntegratorSelectors = {0, 1, 2, 3, 4, 5, 21};

// Block selectors of request 16/0 (b7).
constexpr quint8 StateFlagsSelector = 50;
constexpr quint8 InstantSelector = 60;
constexpr quint8 IbFlagsSelector = 70;

// Schemes (КодыСхем.индекс) whose flow bits 0-2 of ErrorIB are not reported.
bool schemeClearsFlowBits(int schemeIndex);

// Text of a flow's kind by the high four bits of its source byte: "э", "и", " ", " ";
// a value past the table gives " ", the text of no flow.
QString flowTypeText(int kind);

// A pressure-limit byte as a value: 0xFF is -0.1; from the switch date on the byte
// counts tenths, before it whole units, signed.
double pressureLimit(quint8 byte, protocol::PackedDate flashDate);

// Source index i (0..9) serves a channel of the heat system's scheme.
bool sourceTakesPart(int i, const DravelPollData &d);
// The measuring block (ИБ) that serves source index i.
inline int blockOf(const DravelPollData &d, int i) { return d.ChannelSources[size_t(i)] & 0x0F; }

void decodeVersion(const quint8 *answer, DravelPollData &d);
void decodeStateFlags(const quint8 *answer, DravelPollData &d);
void decodeInstant(const quint8 *answer, DravelPollData &d);
quint8 schemeCodeOf(const quint8 *answer);
void decodeSources(const quint8 *answer, DravelPollData &d);
// The flags word of an ИБ flags answer, and what it says about source index i.
quint32 ibFlagsOf(const quint8 *answer);
void applyIbFlags(quint32 flags, int i, DravelPollData &d);
void decodeAddress(const quint8 *answer, int i, DravelPollData &d);
void decodeLimits(const quint8 *answer, int group, DravelPollData &d);
void decodeT4Limits(const quint8 *answer, DravelPollData &d);
void decodeIntegrator(const quint8 *answer, int place, DravelPollData &d);
void decodeRvlList(const quint8 *answer, DravelPollData &d);

// decodeCurrentAnswer for every kind that needs no scheme catalogue (the formula answer's code
// is looked up by the poll; DecodeFormula only keeps the code). `i` is the source
// index of an ИБ flags answer.
void decodeCurrentAnswer(int kind, const quint8 *answer, DravelPollData &d, int i = 0);

} // namespace exchange::dravel
