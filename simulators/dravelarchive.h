#pragma once
// The archives of a simulated Dravel heat computer: rings of hourly, daily, monthly
// and yearly records and of events, its EEPROM, its clock and the totals the
// current-data set does not keep. It answers the archive commands (4 EEPROM, 13/3
// clock, 13/17 speed, 14 section header, 15 records and events, 18 date search) and,
// independently of any reader, builds the dump image a complete reading must produce.
//
// A ring has L + 1 slots (indexes 0 .. L). Records are numbered by the order they
// were recorded (sequence 0 the first); sequence s sits at index s mod (L + 1). Once
// the ring has wrapped it is "full" and its header names L records: the slot after
// the newest one is the one being overwritten and is not read.
#include "protocol/dumprecords.h"
#include "simulators/meteringstory.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QSet>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

namespace sim {

class DravelMeter;

struct DravelRing {
    uint32_t total = 0;      // records ever recorded
    uint16_t lastIndex = 0;  // L

    bool full() const { return total >= uint32_t(lastIndex) + 1; }
    uint16_t newestIndex() const { return total == 0 ? 0 : uint16_t((total - 1) % (uint32_t(lastIndex) + 1)); }
    // Records the header names: L for a full ring, else N + 1 (0 when empty).
    uint32_t count() const;
    // Sequence of the record at a ring index, or -1 for an empty slot.
    int64_t sequenceAt(int index) const;
    // Ring index of the k-th newest record.
    int indexOfNewest(uint32_t k) const;
};

class DravelArchive {
public:
    static constexpr int SectionCount = protocol::DumpSectionCount;
    static constexpr int EepromSize = 1024;
    static constexpr int ExtraTotals = 5;   // selectors 6..10 of the totals

    explicit DravelArchive(uint32_t seed = 1);

    // The meter's clock (also the newest record's time).
    void setClock(const QDateTime &now);
    QDateTime clock() const;

    // A ring of `total` records recorded so far, with highest index `lastIndex`; the
    // newest record is the one just before the clock (section steps: hour, day,
    // month, year; events every `eventStepMinutes`).
    void setRing(int section, uint32_t total, uint16_t lastIndex);
    DravelRing ring(int section) const;
    // The meter records `n` more records after the newest one (later in time).
    void addRecords(int section, uint32_t n);
    // Every `every`-th event (sequence every-1, 2*every-1, ...) is recorded with day 0;
    // 0 = none.
    void setInvalidEventEvery(int every);
    void setEventStepMinutes(int minutes);
    // The record of that sequence is answered 0xFE ("no such record").
    void setMissing(int section, uint32_t sequence);
    // The date search answers 255 (archive fault).
    void setSearchFault(bool on);
    // A metering story from `start` (00:00) on instead of pseudo-random records: see
    // storyRecord. An invalid date turns it off.
    void setStory(const QDate &start);
    // A heating season from `first` (00:00) to the clock (MeteringStory, seeded with the
    // meter's number): every ring holds the season's records, the hourly one only the
    // hours with power, and the season's events. A ring keeps its slots (those set, else
    // a month of hours, 400 days, 48 months, 10 years, 512 events). An invalid date turns
    // it off.
    void setSeason(const QDate &first);
    bool hasSeason() const;
    // EEPROM bytes from address 0 on that stand in place of the pseudo-random ones: a
    // meter's configuration block (DravelMeter::configurationBlock).
    void setConfiguration(const QByteArray &bytes);
    // Records as an SA-94 (model letter 'A') keeps them: the fault times (Tu, Tdt, Tgu,
    // Tgd) of the record's own period, and an hourly record's operating time of its own
    // hour, where a Dravel keeps running counters. A season's or story's records only.
    void setIntervalTimes(bool on);
    // Totals for selectors 6..10 of heat system s (selector 6 is a pair summed).
    void setExtraTotal(int system, int selector, float value, float second = 0.0f);

    int speedIndex() const;    // last speed set by 13/17, -1 before any
    int speedRequests() const;

    // The answer to an archive command addressed to meter `number`, or empty when the
    // request is none of them.
    QByteArray answer(const QByteArray &request, uint32_t number);

    // Scenario keys (without the "archive." prefix): hourly, daily, monthly, yearly,
    // events ("TOTAL/SLOTS"), clock ("dd.MM.yy hh:mm:ss"), eventstep, badevents,
    // searchfault, story, season ("dd.MM.yy"). False with *why for a bad value; *known false for an unknown key.
    bool configure(const QString &key, const QString &value, bool *known, QString *why);

    // --- What the meter holds, as a reading gets it ---
    QByteArray eepromBytes(int offset, int length) const;
    // The 512-byte record of a section by sequence (absent systems' parts included).
    protocol::DumpRecord record(int section, uint32_t sequence) const;
    QByteArray integratorPart(int section, uint32_t sequence, int system) const;
    QByteArray averagePart(int section, uint32_t sequence, int system) const;
    protocol::EventRecord event(uint32_t sequence) const;
    bool missing(int section, uint32_t sequence) const;
    float extraTotal(int system, int selector) const;
    protocol::DumpStamp stampOf(int section, uint32_t sequence) const;

private:
    QByteArray frame(uint32_t number, uint8_t command, int length, const QByteArray &payload) const;
    QByteArray recordAnswer(uint32_t number, const QByteArray &request) const;
    QByteArray eventAnswer(uint32_t number, const QByteArray &request) const;
    QByteArray searchAnswer(uint32_t number, const QByteArray &request) const;
    QByteArray headerAnswer(uint32_t number, int section) const;
    QByteArray controlAnswer(uint32_t number, const QByteArray &request);
    QByteArray extraTotalAnswer(uint32_t number, const QByteArray &request) const;
    uint8_t fill(uint32_t a, uint32_t b, uint32_t c, int i) const;
    QDateTime recordedAt(int section, uint32_t sequence) const;
    protocol::DumpRecord storyRecord(int section, uint32_t sequence) const;
    QDateTime newestTime(int section) const;
    void applySeason();
    protocol::DumpRecord seasonRecord(int section, uint32_t sequence) const;

    mutable QMutex mutex_;
    uint32_t seed_;
    QDateTime clock_;
    std::array<DravelRing, SectionCount> rings_{};
    std::array<QDateTime, SectionCount> firstTime_{};   // time of sequence 0
    int invalidEventEvery_ = 0;
    int eventStepMinutes_ = 37;
    std::array<QSet<uint32_t>, SectionCount> missing_{};
    bool searchFault_ = false;
    QDate storyStart_;   // invalid: no story
    QDate seasonStart_;  // invalid: no season
    std::shared_ptr<const MeteringStory> season_;
    QByteArray configuration_;
    bool intervalTimes_ = false;
    std::array<std::array<std::array<float, 2>, ExtraTotals>, protocol::HeatSystemCount> extra_{};
    int speedIndex_ = -1;
    int speedRequests_ = 0;
};

// What a complete reading asks for.
struct ExpectedDumpOptions {
    bool hourly = true;
    bool events = true;
};

// The .dvz a complete, new reading of `meter` must produce, built from the meter's
// data and the dump layout alone.
QByteArray expectedDravelDump(const DravelMeter &meter, const DravelArchive &archive,
                              const ExpectedDumpOptions &options = {});

} // namespace sim
