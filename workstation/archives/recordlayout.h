#pragma once
// Where the columns of a record table lie in an archive record.
#include <array>
#include <cstdint>

namespace archives {

constexpr int SystemBlockStride = 119;
constexpr uint8_t NotInRecord = 255;

// Offsets for heat system 1 (columns 0..23); 255: not in the record.
constexpr std::array<uint8_t, 24> RecordFieldOffsets = {
    0, 3, 57, 36, 40, 44, 85, 89, 48, 52, 61, 255, 255, 97, 101, 105, 121, 255, 6, 109, 113, 117, 65, 56};

// The offset of column `col` for heat system s; tатм (18) lies in the common part.
constexpr int fieldOffset(int col, int system)
{
    return col == 18 ? RecordFieldOffsets[col] : RecordFieldOffsets[col] + SystemBlockStride * system;
}

// The time counters Tu (common part), Te, Tdt, Tgd, Tgu for heat system 1.
constexpr std::array<int, 5> CounterOffsets = {24, 69, 73, 81, 77};
constexpr int counterOffset(int i, int system)
{
    return i == 0 ? CounterOffsets[0] : CounterOffsets[i] + SystemBlockStride * system;
}

// The counting columns Q, M1, M2, M3, V1, V2, V3, Tp, in their slot order.
constexpr std::array<int, 8> CountingColumns = {2, 3, 4, 5, 8, 9, 10, 22};
// The slot of each column 0..23 among the counting columns, -1 for any other column:
// asked for every reading of every row, so looked up, not searched.
constexpr std::array<int8_t, 24> CountingSlots = [] {
    std::array<int8_t, 24> slots{};
    for (int8_t &slot : slots)
        slot = -1;
    for (int slot = 0; slot < int(CountingColumns.size()); ++slot)
        slots[size_t(CountingColumns[size_t(slot)])] = int8_t(slot);
    return slots;
}();
// The slot of a counting column, -1 for any other column.
constexpr int CountingSlot(int col)
{
    return col >= 0 && col < int(CountingSlots.size()) ? CountingSlots[size_t(col)] : -1;
}

} // namespace archives
