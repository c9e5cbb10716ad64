#pragma once
// Alarm evaluation of one heat system: the alarm mask from its database rows, the
// scheme-dependent fault test of the channel fault word, and the state word with its
// colour.
#include <QString>
#include <array>

namespace ws {

struct MeterSourceRow;
struct MeterState;
class ControlMaskLookup;

// Bits of the alarm mask.
namespace AlarmBits {
constexpr int TempLow = 0;       // t1..t4: 0..3
constexpr int TempHigh = 4;      // 4..7
constexpr int PressLow = 8;      // P1..P4: 8..11
constexpr int PressHigh = 12;    // 12..15
constexpr int FlowLow = 16;      // G1..G3: 16..18
constexpr int FlowHigh = 20;     // 20..22
constexpr int HeatLow = 24;
constexpr int HeatHigh = 25;
constexpr int Leak = 26;
constexpr int Fault = 30;        // alone: "Договор"
} // namespace AlarmBits

// The state words, in order of precedence of the rules that pick them.
namespace StateWords {
extern const QString SwitchedOff;   // "Отключен"
extern const QString NoLink;        // "Нет связи"
extern const QString Normal;        // "Норма"
extern const QString Contract;      // "Договор"
extern const QString Leak;          // "УТЕЧКА"
extern const QString Error;         // "ОШИБКА"
} // namespace StateWords

// Scheme codes with a meaning here; compared letter for letter (some begin with a
// Latin M, some are Cyrillic throughout).
namespace SchemeCodes {
extern const QString LeakScheme;   // "M[2з]": Latin M, Cyrillic з
} // namespace SchemeCodes

// The settings the evaluation uses.
struct AlarmSettings {
    int leakPercent = 2;                                  // [Error] Utechk
    std::array<int, 5> stateColours{0xC0C0C0, 0x000000, 0x00FF00, 0x00FFFF, 0x0000FF}; // [Map] SchColor_1..5
};

struct WorkstationSettings;
// The evaluation's settings out of the workstation's INI settings.
AlarmSettings alarmSettingsOf(const WorkstationSettings &settings);

// CalcAlarmMask: the alarm mask of `row`; the control mask is the one `masks` holds
// for the state row's key (0 when none). Scheme counts beyond the channels that exist
// (3 flows, 4 temperatures, 4 pressures) are clamped to them.
int CalcAlarmMask(const MeterSourceRow &row, const ControlMaskLookup &masks, int leakPercent);

// EvaluateFaults: the record's channel fault word shows a fault that counts for its scheme.
bool EvaluateFaults(const MeterState &record);

// SetMeterStatus: sets StateText and StateColour. In a monitoring pass (`firstFill`
// false) it also clears AlarmAcknowledged for a calm state and adds 1 to `alarmCount`
// for "Нет связи", "ОШИБКА" and "УТЕЧКА". A leak alone keeps the previous word during
// monitoring, while the start-up fill shows it.
void SetMeterStatus(MeterState &record, bool firstFill, int *alarmCount, const AlarmSettings &settings);

} // namespace ws
