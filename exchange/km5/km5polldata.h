#pragma once
// Km5PollData: what one KM-5 poll gathers for the database writer. The limit masks
// are cleared before every poll together with the answer marks; the values are kept.
#include <array>
#include <QByteArray>
#include <QtGlobal>

namespace exchange::km5 {

// The instant values in the order of the instant answer (floats at 5, 9, ... 45) and
// of their `Сост_сч` fields.
enum InstantValue : int { G1, G2, G3, T1, T2, T3, T4, P1, P2, P3, W, InstantValueCount };

// One group of limits: bit l + 4 k of `mask` is set when limit kind l of channel k + 1
// was answered, and values[k][l] holds it.
struct LimitGroup {
    quint16 mask = 0;
    std::array<std::array<float, 4>, 4> values{};
};

enum Total : int { TotalQ, TotalM1, TotalM2, TotalM3, TotalCount };

struct Km5PollData {
    qint32 FaultFlags = 0;                      // for `сбои_обмена`
    std::array<float, InstantValueCount> instant{};
    quint8 SchemeIndex = 255;                   // position in SchemeCodeTable, 255 none
    LimitGroup pressure;                        // PressLimitsMask and the P limits
    LimitGroup temperature;                     // TempLimitsMask and the t limits
    LimitGroup flow;                            // FlowLimitsMask and the G limits
    std::array<float, TotalCount> totals{};     // Q, M1, M2, M3

    // From the version answer.
    quint32 meterNumber = 0;
    QByteArray versionText;                     // five characters from answer byte 5
    int versionNumber = 0;

    void clearLimitMasks() { pressure.mask = temperature.mask = flow.mask = 0; }
};

} // namespace exchange::km5
