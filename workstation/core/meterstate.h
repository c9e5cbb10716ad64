#pragma once
// One state record per heat system (row of Список_счетчиков in the object-list order):
// identity and link settings, current values and limits, channel sources, scheme
// counts, alarm mask and state word. Two sets: the shown set the windows read and the
// work set the monitoring pass fills.
#include "workstation/core/controlmask.h"

#include <QMutex>
#include <QString>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace ws {

// A heat-power limit (Wmin, Wmax) that the operator never set is NULL in Сост_сч and
// held as NaN here: it bounds nothing, and the windows show it empty.
constexpr double kNoLimit = std::numeric_limits<double>::quiet_NaN();
inline bool isLimitSet(double limit) { return !std::isnan(limit); }
// Outside its limits: above a set max, or not at or above a set min (so a value that
// does not compare counts as outside a limit that is set).
inline bool outsideSetLimits(double value, double min, double max)
{
    return (isLimitSet(max) && value > max) || (isLimitSet(min) && !(value >= min));
}

struct MeterState {
    int RowIndex = 0;
    QString Group;
    QString Street;
    QString House;
    QString Subscriber;
    int Number = 0;
    QString DeviceTypeName;
    QString Nk;
    QString SystemTypeName;
    QString SchemeCode;
    QString StateText;
    QString Comment;
    QString Telephone;
    bool SwitchedOff = false;
    bool NoAnswer = false;
    // The exchange program has written values for this heat system; until then the
    // windows show its link alone, never values, limits or a state they imply.
    bool ValuesRead = true;
    int ExchangeFlags = 0;
    int ControlMask = 0;
    int MapX = 0;
    int MapY = 0;
    int MeterKey = 0;
    int StateColour = 0;
    float W = 0, Wmin = 0, Wmax = 0;   // Wmin, Wmax: NaN when not set (kNoLimit)
    std::array<float, 4> P{}, Pmin{}, Pmax{}, Pdn{}, Pdv{};
    std::array<float, 4> t{}, tmin{}, tmax{}, tdn{}, tdv{};
    std::array<float, 4> G{}, Gmin{}, Gmax{}, Gdn{}, Gdv{};
    std::array<float, 4> Gm{};
    float Q = 0;
    std::array<float, 4> M{};
    std::array<float, 4> V{};
    int AlarmMask = 0;
    int TempCount = 0;
    int PressCount = 0;
    int FlowCount = 0;
    bool HeatCounted = false;
    int ZunetAddress = 0;
    std::array<int, 3> PressSource{};
    std::array<int, 4> TempSource{};
    std::array<int, 3> FlowSource{};
    QString Formula;
    QString IpAddress;
    int TcpPort = 0;
    int ComPort = 0;
    int Modem = 0;
    int IbErrors = 0;
    bool AlarmAcknowledged = false;
    std::array<int, 6> RvlAddress{};
};

// The two sets, the control masks and the lock that guards them (MeterStatesLock).
// The GUI thread owns the shown set and the masks; it changes them only under the
// lock. Indexes into the shown set are valid for one `generation`: every resize or
// replacement of the set moves it on, so code that keeps an index checks it (or keeps
// the heat system's MeterKey instead).
struct MeterStateSets {
    std::vector<MeterState> shown;          // MeterStates
    std::vector<MeterState> work;           // MeterStatesWork
    ControlMaskArray masks;                 // ControlMasks, entry i for record i
    ControlMaskArray savedMasks;            // SavedControlMasks (scratch)
    int controlMaskCount = 0;               // ControlMaskCount
    quint64 generation = 0;
    QMutex lock;                            // MeterStatesLock

    int meterCount() const { return int(shown.size()); }   // MeterCount
    bool validIndex(int i) const { return i >= 0 && i < meterCount(); }
    // Index of the shown record of heat system `meterKey` (Код_сч), -1 when none.
    int indexOfKey(int meterKey) const;

    // Both sets and both mask arrays of `count` new records / entries.
    void resize(int count);
};

// The records for the rows `rowKeys` (their Код_сч in object-list order): each heat
// system starts from what `known` holds of it (its values, state word, colour and
// alarm answer), a heat system `known` lacks from a new, empty record.
std::vector<MeterState> recordsForRows(const std::vector<MeterState> &known, const std::vector<int> &rowKeys);

// RebuildMeterStates: brings the sets and masks to the rows now in the object list
// (`rowKeys`, their Код_сч in object-list order). Each heat system keeps its mask by
// Код_сч; a new one gets mask 1. When the rows changed, each record starts from what
// the last pass knew of its heat system (recordsForRows), so a leak the pass can no
// longer judge alone stays "УТЕЧКА" and an answered alarm stays answered; when the
// count changed the work set is new as well. Takes MeterStatesLock.
void RebuildMeterStates(MeterStateSets &sets, const std::vector<int> &rowKeys);

} // namespace ws
