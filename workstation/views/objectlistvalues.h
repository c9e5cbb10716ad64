#pragma once
// The value columns of the object list (12 state word, 13-30 values): each value text
// starts with its mark letter, "н" normal (or its check switched off, or a column
// without checks), "О" outside its limits or its sensor head in error, "д" the meter
// works on the channel's contract value. An empty text: the value is not shown.
#include "workstation/core/objectlistcolumns.h"

#include <QString>
#include <array>

namespace ws {

struct MeterState;

namespace ValueMark {
constexpr char16_t Normal = u'н';
constexpr char16_t Outside = u'О';
constexpr char16_t Contract = u'д';
} // namespace ValueMark

constexpr int kFirstValueColumn = objectcolumn::State;
constexpr int kLastListColumn = objectcolumn::Integrator3;
using ValueColumnTexts = std::array<QString, kLastListColumn - kFirstValueColumn + 1>;

// Columns 12..30 of one record's row. `massFlow` is F_rashod (the number shown for a
// flow is its mass), `massIntegrators` F_integr. A flow is judged by its volume value
// against the volume limits whatever is shown, as the alarm check judges it.
void objectListValueTexts(const MeterState &record, bool massFlow, bool massIntegrators, ValueColumnTexts &out);

// The marks alone, shared with the scheme drawing's colours.
QChar heatPowerMark(const MeterState &record);
QChar flowMark(const MeterState &record, int k);          // k = 1..3
QChar temperatureMark(const MeterState &record, int k);   // k = 1..4; t4 by t3's limits
QChar pressureMark(const MeterState &record, int k);      // k = 1..3
// Summer mode 1..3 of the meter (IbErrors bits 12-14), 0 when none.
int summerMode(const MeterState &record);

} // namespace ws
