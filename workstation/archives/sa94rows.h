#pragma once
// One SA-94 record as a table row: readings with their increments since the last
// record of the section, means, operating time and the fault times with their
// letters. The row ends after "Tpt"; its values go into the day sums.
#include "workstation/archives/recordfields.h"
#include "workstation/archives/rowstate.h"

#include <QString>
#include <vector>

namespace archives {

struct CarryInputs;
struct DayEndLayout;
struct RowForms;
struct TypedCell;

// The counting columns of an SA-94 section's damage decision, in this order: the
// readings Q, M1, M2, M3, V1, V2, V3 (as the row shows them), then the operating time
// where it is a reading (daily, monthly and yearly sections).
enum Sa94DamageColumn { Sa94ReadingColumns = 7, Sa94OperatingTimeColumn = 7 };

struct Sa94RowSettings {
    int kind = 0;               // 0 hourly, 1 daily, 2 monthly, 3 yearly
    bool withConfig = true;     // masses at their own fields; else the volumes stand in
    float heatFactor = 1.0f;    // the heat reading is divided by it
    // The section's damage decision and the place of the record in its section: a
    // damaged reading shows the last good one and adds nothing, a restart counts from
    // its own reading on.
    const SectionDamage *damage = nullptr;
    // Of an hourly section: the hours' operating times judged as amounts (column 0).
    const SectionDamage *hourDamage = nullptr;
    qint64 record = -1;
    // Hourly: the hours of the record's own hour that no row before it counted (a clock
    // set back by minutes repeats part of an hour; a day holds 24 hours). Less than 1,
    // the row counts at most these hours of operating time; a day's end made of its
    // daily record stands for the hours since the row before it.
    float hourLeft = 1.0f;
    // Hourly: the hours without power the row's record does not hold: of its hours
    // before its own, those no stored record covers and its day's daily record counts
    // without power; for a day end made of the daily record (which holds the day's),
    // less those its day's rows before it took. Added to its own, at least 0.
    float powerOffAdded = 0.0f;
    // Daily, monthly, yearly: the hours the record's row stands for (RecordRowHours),
    // which its operating time and fault times fill.
    float periodHours = 24.0f;
    // Daily, monthly, yearly: where the operating time's count started again inside the
    // row and the finer table's rows span its interval, the hours they count (the row's
    // operating time); else below 0.
    double restartHours = -1.0;
};

// The field offsets of the damage decision's columns (Sa94DamageColumn order).
std::vector<int> Sa94DamageOffsets(const Sa94RowSettings &settings);

// Where an SA-94 record holds what an hourly day's end made of its daily record takes
// (docs/damaged-records.md, "Day's end from its daily record"): the readings (in
// Sa94DamageColumn slots), the means, the hour's own fault times and operating time.
void Sa94DayEndFields(const Sa94RowSettings &settings, DayEndLayout &layout);

// The hours without power a record holds of its own interval (Tu), where it holds a
// number of them within `most`; else none.
bool Sa94PowerOffHours(const RecordBuffer &record, double most, double &hours);

// What the finer sections' restarts inside a row are read with: the readings (not the
// operating time, an hourly record's own hour) as the rows show them.
CarryInputs Sa94CarryInputs(const Sa94RowSettings &settings);

// A record of a section and its place in the section's damage decision.
struct Sa94RecordAt {
    const RecordBuffer &record;
    const SectionDamage &damage;
    qint64 index;
};

// The hourly table's first day counts from the meter's readings at its 0:00, the daily
// record of the day before: each reading the daily record and the day's first hourly
// record holding it good (of `firstDay`, the day's hourly records oldest first) both
// hold good, the daily one not above the hour's, is the one that row grows from (else
// it grows from 0, as the table's first record does).
void Sa94StartReadings(RowState &row, const Sa94RecordAt &daily, const std::vector<Sa94RecordAt> &firstDay,
                       const Sa94RowSettings &settings);

// The typed cells of the record in `buf` into the row `cells` (the table's forms `forms`);
// the hours the row counts, its operating and fault times.
float Sa94RecordRow(TypedCell *cells, const RecordBuffer &buf, RowState &row, const RowForms &forms,
                    const Sa94RowSettings &settings);

} // namespace archives
