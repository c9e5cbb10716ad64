#pragma once
// Where the columns of a record table lie in an archive record.
#include "workstation/archives/tablecolumns.h"

#include <array>
#include <cstdint>

namespace archives {

constexpr int SystemBlockStride = 119;
constexpr uint8_t NotInRecord = 255;

// Offsets for heat system 1 (the columns read from a record); 255: not in the record.
constexpr std::array<uint8_t, tablecolumn::ReadCount> RecordFieldOffsets = {
    0, 3, 57, 36, 40, 44, 85, 89, 48, 52, 61, 255, 255, 97, 101, 105, 121, 255, 6, 109, 113, 117, 65, 56};

// The offset of column `col` for heat system s; tатм lies in the common part.
constexpr int fieldOffset(int col, int system)
{
    return col == tablecolumn::TAtm ? RecordFieldOffsets[col] : RecordFieldOffsets[col] + SystemBlockStride * system;
}

// The heat systems a record holds blocks for.
constexpr int RecordSystems = 4;

// Every column in the record lies within it for each heat system: a row's reads need
// no bounds checked one by one.
constexpr bool FieldsWithinRecord(int recordSize)
{
    for (size_t col = 0; col < RecordFieldOffsets.size(); ++col)
        if (RecordFieldOffsets[col] != NotInRecord && fieldOffset(int(col), RecordSystems - 1) + 4 > recordSize)
            return false;
    return true;
}

// The time counters Tu (common part), Te, Tdt, Tgd, Tgu for heat system 1.
constexpr std::array<int, 5> CounterOffsets = {24, 69, 73, 81, 77};
constexpr int counterOffset(int i, int system)
{
    return i == 0 ? CounterOffsets[0] : CounterOffsets[i] + SystemBlockStride * system;
}

constexpr bool CountersWithinRecord(int recordSize)
{
    for (int i = 0; i < int(CounterOffsets.size()); ++i)
        if (counterOffset(i, RecordSystems - 1) + 4 > recordSize)
            return false;
    return true;
}

} // namespace archives
