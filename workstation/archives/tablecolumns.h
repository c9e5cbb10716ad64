#pragma once
// The columns of the archive table files, named once for the decoder that writes them,
// the report grid that loads them and the totals, statements, charts, exports and the
// event table that read them back. The tables' column lines hold the captions.
#include <array>
#include <cstddef>
#include <cstdint>

namespace archives {

// A record table (hourly, daily, monthly, yearly): 37 columns. The first 24 are read
// from a record and captioned by ArchiveColumnNames; the time balance and the columns
// derived from the row's masses follow.
namespace tablecolumn {
enum : int {
    Date,               // "Дата"
    Time,               // "Время"; "Итого" in the day's total row of an hourly table
    Q,                  // heat, Gcal
    M1, M2, M3,         // masses, t
    M1MinusM2,          // "M1'-M2'"
    M2MinusM1,          // "M2'-M1'"
    V1, V2, V3,         // volumes, m3
    V1MinusV2,          // "V1'-V2'"
    V2MinusV1,          // "V2'-V1'"
    T1, T2, T3, T4,     // "t1".."t4", °C
    T1MinusT2,          // "t1-t2"
    TAtm,               // "tатм", the outdoor temperature
    P1, P2, P3,         // pressures, atm
    Tp,                 // operating time, h ("Тнараб.")
    Faults,             // "НС": a row's marks (П, Ф, Т, Р, О); in a total row Tu + Te + Tdt + Tgd + Tgu
    Tu,                 // power off ("Тсб.пит.")
    Te,                 // functional failure ("Тф.отк.")
    Tdt,                // dt below its minimum ("Тdt<min")
    Tgd,                // flow below its minimum ("TG<min")
    Tgu,                // flow above its maximum ("TG>max")
    Tpt,                // empty pipe
    Leak1, Mixing1,     // "Утечка" M1 - M2, "Подмес" M2 - M1, each where it reaches 1% of M1
    Leak2, Mixing2,     // the same at 2%
    SchemeHeat,         // "Qрассчит.", the heat by the scheme's formula
    M2Within1,          // "M2": M1 where M1 - M2 stays within 1% of M1, else M2
    M2Within2,          // "M2": the same at 2%
    Count               // 37
};

// The columns read from a record, up to "НС".
constexpr int ReadCount = Faults + 1;
// The meter's integrators, whose cells show the row's growth and the reading after "/".
constexpr bool isIntegrator(int c) { return (c >= Q && c <= M3) || (c >= V1 && c <= V3); }
// The columns whose rows are averaged, not summed: t1..P3.
constexpr int FirstMean = T1;
constexpr int LastMean = P3;
constexpr int MeanCount = LastMean - FirstMean + 1;
constexpr bool isMean(int c) { return c >= FirstMean && c <= LastMean; }
// The time counters Tu, Te, Tdt, Tgd, Tgu, in the record's counter order.
constexpr int FirstCounter = Tu;
constexpr int LastCounter = Tgu;
static_assert(Count == 37 && ReadCount == 24 && Tp == 22 && Tpt == 29, "the table's column line");
} // namespace tablecolumn

// The counting columns Q, M1, M2, M3, V1, V2, V3, Tp, in their slot order: the meter's
// integrators and the operating time, whose readings only grow.
constexpr std::array<int, 8> CountingColumns = {tablecolumn::Q,  tablecolumn::M1, tablecolumn::M2, tablecolumn::M3,
                                                tablecolumn::V1, tablecolumn::V2, tablecolumn::V3, tablecolumn::Tp};
// The slot of each column read from a record among the counting columns, -1 for any
// other column: asked for every reading of every row, so looked up, not searched.
constexpr std::array<int8_t, tablecolumn::ReadCount> CountingSlots = [] {
    std::array<int8_t, tablecolumn::ReadCount> slots{};
    for (int8_t &slot : slots)
        slot = -1;
    for (int slot = 0; slot < int(CountingColumns.size()); ++slot)
        slots[std::size_t(CountingColumns[std::size_t(slot)])] = int8_t(slot);
    return slots;
}();
// The slot of a counting column, -1 for any other column.
constexpr int CountingSlot(int col)
{
    return col >= 0 && col < int(CountingSlots.size()) ? CountingSlots[std::size_t(col)] : -1;
}
// The operating time's slot, the last: the slots before it hold the meter's integrators.
constexpr std::size_t kTpSlot = std::size_t(CountingSlot(tablecolumn::Tp));
static_assert(kTpSlot + 1 == CountingColumns.size(), "the integrators' slots come first");
// The integrators whose growth a day sums with its sign (a mass or volume may run back).
constexpr bool SummedIntegrator(int col)
{
    using namespace tablecolumn;
    return col == M1 || col == M2 || col == V1 || col == V2;
}
// The integrators whose rows note whether a reading was present.
constexpr bool KeepsPresence(int col)
{
    return col == tablecolumn::Q || SummedIntegrator(col);
}
// A value per counting slot (Q, M1, M2, M3, V1, V2, V3, Tp).
template <typename T>
using PerCountingSlot = std::array<T, CountingColumns.size()>;

// An event table: one row per event of the dump, newest first.
namespace eventcolumn {
enum : int {
    Date,               // "Дата"
    Time,               // "Время", h:mm:ss
    Number,             // "Код": the event's running number in the table
    Onset,              // "Возникновение": "Н" begins, "К" ends
    Code,               // "Код события"
    Name,               // "Наименование"
    Kind,               // "Тип": "ИБ", "ТС..."
    Object,             // "Объект": the channel or heat system the event concerns
    Count
};
static_assert(Count == 8, "the event table's column line");
} // namespace eventcolumn

} // namespace archives
