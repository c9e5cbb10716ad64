#pragma once
// SchemeCodeTable: the numeric scheme codes ("Цифровое" of "КодыСхем") a formula or
// scheme answer is accepted with, in the meters' order. A poll keeps the position in
// this table as its scheme index.
#include <array>
#include <QtGlobal>

namespace exchange {

constexpr int SchemeCodeCount = 23;
extern const std::array<quint8, SchemeCodeCount> SchemeCodeTable;

// Scheme index of a code not in the table.
constexpr quint8 NoSchemeIndex = 255;

// A formula code from this one up: the meter has no such heat system.
constexpr int NoHeatSystemCode = 63;

// Position of `code` in SchemeCodeTable, or NoSchemeIndex.
quint8 schemeIndexOf(int code);
// A formula answer with this code counts as received.
inline bool isKnownSchemeCode(int code) { return schemeIndexOf(code) != NoSchemeIndex; }

} // namespace exchange
