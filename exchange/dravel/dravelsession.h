#pragma once
// What the Dravel routines of the exchange program keep between requests: the values
// one poll gathers (DravelPollData), which parts of them arrived in this poll
// (AnsweredMarks, the same marks the KM-5 poll sets), and the few values the poll shares with the archive reader and
// the impulse-input control (version, Flash date, the current retry count). One
// DravelSession lives as long as the program's engine; every Dravel routine gets
// the same one.
#include "exchange/common/answeredmarks.h"
#include "protocol/dumprecords.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace exchange::dravel {

// Limits of one channel group g (G, t and P of channel g + 1).
struct LimitGroup {
    std::array<float, 4> G{};     // min, max, dn, dv
    std::array<qint16, 4> t{};    // whole degrees
    std::array<quint8, 4> P{};    // raw bytes; their form depends on the Flash date
};

// Number of source indexes in ChannelSources that name a measuring block: flows 0-2,
// temperatures 3-6, pressures 7-9 (index 10 is a flag byte).
constexpr int SourceIndexCount = 10;
constexpr int FirstTemperatureSource = 3;
constexpr int FirstPressureSource = 7;
constexpr int SourceFlagsIndex = 10;
constexpr int InstantValueCount = 15;
constexpr int IntegratorCount = 7;   // selectors 0..5 and 21
constexpr int RvlAddressCount = 6;

struct DravelPollData {
    // Version answer.
    quint32 MeterNumber = 0;
    QString MeterNumberText;          // 8 digits, leading zeros kept
    int VersionNumber = 0;            // "06.54" -> 654
    QByteArray VersionText;           // five characters from answer byte 5
    char Model = 0;
    // Flash status (meters of version 654 and above).
    protocol::PackedDate FlashDate;

    quint32 StateFlagsWord = 0;       // -> сбои_обмена
    quint32 IbErrorWord = 0;          // -> ErrorIB
    std::array<float, InstantValueCount> Instant{};  // W, G1-G3, t1-t4, P1-P3, Gm1-Gm3, 15th

    // Formula answer and what the scheme catalogue says about it.
    quint8 SchemeCode = 0;
    int SchemeIndex = 0;              // КодыСхем.индекс of the scheme, 0 = none found
    int FlowCount = 0;
    int TemperatureCount = 0;
    int PressureCount = 0;
    bool SchemeFlag = false;          // scheme 1, 2, 3, 8 or 21: flow bits of ErrorIB cleared
    // The formula answer says the meter has no such heat system (ticked in the editor
    // only): what it answers for it are no measurements.
    bool HeatSystemAbsent = false;

    std::array<quint8, 11> ChannelSources{};
    std::array<qint32, SourceIndexCount> BlockAddress{};
    std::array<quint8, SourceIndexCount> BlockDn{};

    std::array<LimitGroup, 3> Limits{};
    qint16 T4Min = 0;
    qint16 T4Dn = 0;
    std::array<float, IntegratorCount> Integrators{};  // Q, M1, M2, M3, V1, V2, V3

    int RvlCount = 0;
    std::array<quint32, RvlAddressCount> RvlAddress{};

    // The scheme values of one poll start from nothing, so a heat system whose
    // formula is not answered takes no other heat system's channel counts.
    void resetScheme();
};

// Retry count of the Dravel polls: 3, 5 over a modem on a COM port.
constexpr int DefaultRetryCount = 3;
constexpr int ModemRetryCount = 5;

struct DravelSession {
    DravelPollData PollData;
    AnsweredMarks Marks;
    // The tries the impulse-input control gives each head: what the last Dravel poll
    // (or archive read, meter search, collector command) used.
    int RetryCount = DefaultRetryCount;
};

} // namespace exchange::dravel
