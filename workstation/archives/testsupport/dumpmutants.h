#pragma once
// Damaged copies of real dumps for the damage tests: the demo's first Dravel and its
// KM-5 and an SA-94 meter's year as the simulators give them, taken apart into their
// sections, and one record damaged in one of the ways a meter's flash or a broken read
// damages it.
#include <QByteArray>

#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace archives::testing {

QByteArray DemoDravelDump();
// The demo's Dravel with that number (its first is 11111111).
QByteArray DemoDravelDump(uint32_t number);
QByteArray DemoKm5Dump();
// An SA-94 meter (model letter A) read a year after its season began (14.03.21): its
// records stored oldest first.
QByteArray Sa94YearDump();
// The demo's KM-5 season as a ВИС.Т keeps it: DRAVL magic, model letter 'T', a 736-byte
// ВИС.Т configuration block (heat system 1 of type 0 with supply and return flows,
// scheme 22; the others of no type), no daily records (its daily table sums its
// hours), records of their intervals' amounts with a return volume too, and the header's
// integrators in their own slots (V1 where the KM-5's exchange program puts it in V3's).
QByteArray DemoVisTDump();

using MutantRecord = QByteArray;   // 512 bytes

// A dump taken apart: header and configuration, and each section's records in their
// stored order (sections 0..3 hourly to yearly, 4 the events).
struct MutantDump {
    QByteArray head;
    std::array<std::vector<MutantRecord>, 5> sections;
    // Stored places of each section whose records the dump lost: build() leaves them
    // out, so the places of the others stay as they were.
    std::array<std::set<size_t>, 5> removed;

    static MutantDump of(const QByteArray &bytes);
    QByteArray build() const;
};

// The end of a record's interval (msecs since 1970), -1 without a time.
qint64 MutantRecordTime(const MutantRecord &r);
float MutantFloat(const MutantRecord &r, int at);
void SetMutantFloat(MutantRecord &r, int at, float v);

enum class MutantKind {
    DayByte, MonthByte, YearByte, HourByte, MinuteByte, Year2001, FiveYearsOn, RepeatNeighbour, Swap, Spike,
    StepBack, NaN, Inf, Zero, ZeroMark, AllZero, AllOnes, Restart, ClockForward, ClockBack,
    // A run of 1 to 10 records, oldest to newest from the record, whose reading of one
    // counting column (of any heat system) is 0, the 7FFF mark, stepped back or spiked.
    ReadingRun,
    // A restart of Q at the record, and on the one to three records just before it a
    // spike within the bound (some tens of the column's usual growths).
    RunBeforeRestart,
    // The clock set forward or back at the record, and a spiked Q on the record after it.
    ClockThenSpike,
    // The record lost from the section (a read that skipped it).
    Removed,
    // A run of 2 to 10 records lost, oldest to newest from the record.
    RemovedRun,
    // The last record of the record's day lost: an hourly day's 24:00 record (the
    // record itself where its day has none, and in a coarser section).
    RemovedDayEnd,
    Count
};

// How a reading was spoiled.
enum class Spoil { Zero, ZeroMark, StepBack, Spike, NoNumber };

// A reading a mutant spoiled: the record's stored place and the float's offset.
struct SpoiledReading {
    size_t place = 0;
    int offset = 0;
    Spoil how = Spoil::Spike;
};

const char *MutantKindName(MutantKind k);

struct MutantCase {
    MutantDump damaged;
    int section = 0;
    bool oldestFirst = false;      // as the undamaged section is stored
    bool intervalAmounts = false;  // its records hold their intervals' amounts (KM-5), not readings
    std::vector<size_t> touched;   // stored places whose date bytes were changed or moved
    std::vector<SpoiledReading> spoiled;   // readings the kinds spoiled
    // Counts started again: the first record of each new count and the float's offset.
    std::vector<SpoiledReading> restarts;
    // The heat system (0..3) whose operating time INF spoils, and the counts (floats'
    // offsets in a record) the other single-record kinds spoil, one drawn at random
    // where several are given: heat system 1's Q where none is.
    int system = 0;
    std::vector<int> counts;
    std::string what;
};

// Damages record `at` of the case's section in `kind`; the places whose dates changed
// go to touched, those of records lost to the dump's `removed`. Spike, step back, NaN, zero and the 7FFF mark spoil one of the case's
// counts, INF its heat system's Tp; a restart starts a count again at or near zero from `at`
// to the newest record (records of amounts keep theirs); a clock change moves the times
// of those records a day forward or less than an interval back. What was spoiled goes
// to `spoiled`, where a count started again to `restarts`.
void DamageMutant(MutantCase &c, size_t at, MutantKind kind, std::mt19937 &random);

} // namespace archives::testing
