#pragma once
// What one decoding of a dump leaves behind for the archive window and the reports:
// the facts of the dump's header, the table base names and the running values of the
// second branch. The workstation owns one instance; a decoding replaces it.
#include "workstation/archives/emptypipe.h"
#include "workstation/archives/recordfields.h"
#include "workstation/archives/sa94modelscheme.h"
#include "workstation/archives/tablecolumns.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <utility>

namespace archives {

constexpr int DumpSections = 5;            // hourly, daily, monthly, yearly, events
constexpr int DumpConfigExtraSize = 96;

struct DumpTypeFlags {
    bool IsVisT = false;
    bool IsSa94 = false;
    bool IsVerilon = false;
    bool IsDravel = false;
};

struct ArchiveDecodeState {
    std::array<uint8_t, 256> DumpHeader{};
    QString ArchiveMeterNumber;            // serial text
    QString ArchiveModelName;
    QString ReadingTimeText;               // "dd.mm.yy hh:mm:ss" of header bytes 24..29
    uint8_t ArchiveTruncatedMask = 0;      // 1 hourly, 2 daily, 4 events past the file end
    std::array<uint8_t, DumpConfigExtraSize> DumpConfigExtra{};
    QByteArray DumpVersionText;            // header bytes 16..20
    int32_t DumpFirmwareVersion = 0;
    QDate DumpFirmwareDate;                // null: no firmware date
    std::array<qint64, DumpSections> DumpSectionCounts{};
    std::array<qint64, DumpSections> DumpSectionOffsets{};
    // Of each table kind (hourly, daily, monthly, yearly) of this decoding: the records of
    // its section and those its decision judged damaged (damageshare.h).
    struct SectionDamageShare {
        qint64 damaged = 0, records = 0;
    };
    std::array<SectionDamageShare, 4> SectionDamageShares{};
    qint64 DumpFileSize = 0;
    // Length of header plus configuration, when 256..992: where the sections begin.
    int DumpDataOffset = 992;
    // The configuration block (bytes 256 up to the length) holds something: read from
    // the meter, not a collector's copy, whose block is all zero.
    bool DumpHoldsConfiguration = false;
    DumpTypeFlags TypeFlags;
    std::array<QString, 8> TableBaseNames;
    std::array<double, tablecolumn::Count> ColumnRunningValues2{};
    ChannelConfigFlags ChannelFlags{};
    // Flow channels of each heat system as the configuration table lists them
    // (cleared at each decoding): 0 pulse, 1 other, -1 not listed; a pulse
    // channel's (pulse weight, maximum flow); ВИС.Т range texts and diameters.
    std::array<std::array<int, 3>, 4> FlowChannelKinds{};
    std::array<std::array<std::pair<float, float>, 3>, 4> FlowChannelScales{};
    std::array<std::array<QString, 3>, 4> FlowChannelText;
    std::array<std::array<float, 3>, 4> FlowChannelDiameter{};
    QStringList ImpulseHeadList;
    // The impulse-head slot (0..7) that feeds flows G1 and G2 of each heat system, as
    // the configuration block names it, or -1 when it names no head in use: the
    // channel by which the events mark an empty pipe.
    std::array<std::array<int, 2>, 4> FlowChannelHeads{};
    EmptyPipeCounts EmptyPipeEventCounts{};
    EmptyPipeIntervalLists EmptyPipeIntervals;
    // SA-94 dumps: header byte 30, and what the last one with a configuration left.
    uint8_t Sa94SystemCode = 0;
    Sa94SchemeResults Sa94;

    // Set while a decoding runs: a second one is refused.
    bool DecodingRunning = false;

    // The flow channels and impulse heads of an earlier dump are forgotten.
    void clearChannelTables()
    {
        for (auto &row : FlowChannelKinds)
            row.fill(-1);
        FlowChannelScales = {};
        FlowChannelText = {};
        FlowChannelDiameter = {};
        ImpulseHeadList.clear();
        for (auto &row : FlowChannelHeads)
            row.fill(-1);
    }

    // The dump's scheme code of heat system s (0..3), signed as the tables show it.
    int8_t schemeCode(int s) const { return static_cast<int8_t>(DumpHeader[12 + s]); }
    // Header bytes 6 and 7 read as a zero-terminated text equal `text` (1 character).
    bool modelTextIs(char letter) const { return DumpHeader[6] == uint8_t(letter) && DumpHeader[7] == 0; }
};

} // namespace archives
