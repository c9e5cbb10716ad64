#pragma once
// One archive record of one heat system as the 37 cells of a table row: the 24
// record columns (values, increments and readings) and the time balance, leak,
// mixing, heat and M2 columns after them. Adds the row to the day sums.
#include "workstation/archives/emptypipe.h"
#include "workstation/archives/recordfields.h"
#include "workstation/archives/rowstate.h"

#include <QString>

#include <algorithm>

namespace archives {

struct RowForms;
struct TypedCell;

struct RecordRowSettings {
    bool F_EmptyPipe = false;
    const EmptyPipeCounts *emptyPipeCounts = nullptr;
    const EmptyPipeIndex *emptyPipe = nullptr;
    std::array<int, 24> columnDecimals{};
    // Rows whose record values are the amounts of the record's own interval (dumps
    // other than 'B'): the integrator cells add them to `integrators` (Q, M1, M2, M3,
    // V1, V2, V3, Tp of the heat system) and show the sum, kept in `runningValues`.
    bool intervalAmounts = false;
    PerCountingSlot<double> *integrators = nullptr;
    std::array<double, TableColumns> *runningValues = nullptr;
    // Amounts of records the walk skipped, which the next valid cell of their slot
    // counts with its own, so a skipped record's growth is counted once.
    PerCountingSlot<float> *carriedAmounts = nullptr;
    // The most hours the row may count with what was carried to it.
    float carriedHoursLimit = -1.0f;
    // A monthly row of a month the daily section holds whole: per amount slot flagged,
    // the days' sum it shows instead of the monthly record's own (monthsofdays.h).
    std::array<double, 7> monthOfDays{};
    uint8_t monthOfDaysSlots = 0;
    // Rows of amounts: the hours the record stands for (RecordRowHours), which the
    // balance fills with its operating time and fault hours.
    float rowHours = 1.0f;
};

// The operating time of an amount row: the record's own (as the table counts it) and
// what records with damaged dates before it carried, which never make the row count
// more hours than `limit` (none when negative).
inline float AmountRowOperatingTime(float own, float carried, float limit)
{
    const float hours = own + carried;
    return carried > 0.0f && limit >= 0.0f ? std::min(hours, limit) : hours;
}

// An amount of counting slot `slot` (Q, M1, M2, M3, V1, V2, V3, then Tp) or a running
// reading of it as the rows print it: four decimals, the operating time two. The readings
// of amount rows add up the amounts as printed, so every reading is the one before it
// plus its row's amount, to the digit, in every table and document.
inline double AsARowPrintsIt(double value, size_t slot)
{
    return RoundTo(value, slot == kTpSlot ? 2 : 4);
}

// The typed cells of the record in `buf` into the row `cells` (the table's forms `forms`).
void DecodeRecordRow(TypedCell *cells, const RecordBuffer &buf, RowState &row, const RowForms &forms,
                     const RecordRowSettings &settings);

} // namespace archives
