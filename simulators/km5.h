#pragma once
// A simulated KM-5 heat meter: version, state flags, instant values, scheme and clock,
// parameters (limits), totals, configuration memory, and the hourly, daily, monthly,
// yearly and event rings of its archive. It also builds, from its own state and with
// no help from the program's reader, the .km5 dump a complete reading must produce.
#include "simulators/meteringstory.h"
#include "simulators/simulateddevice.h"

#include <QDateTime>
#include <array>
#include <memory>

namespace sim {

class Km5Meter : public SimulatedDevice {
public:
    // Archive sections: 0 hourly, 1 daily, 2 monthly, 3 yearly, 4 events.
    static constexpr int SectionCount = 5;
    static constexpr int EventSection = 4;
    static constexpr int InstantCount = 16;   // floats at answer bytes 5, 9, ... 65
    static constexpr int MemorySize = 65536;

    explicit Km5Meter(uint32_t number);

    QString kind() const override;

    // Version text at answer bytes 5-10 ("02.10"); from 02.10 on the meter knows the
    // clock command.
    void setVersion(const QByteArray &text);
    QByteArray version() const;
    int versionNumber() const;
    // Byte 9 of the state-flags answer.
    void setFlagsByte(uint8_t value);
    // Scheme number (0-5 in a real meter) of the clock answers.
    void setScheme(uint8_t scheme);
    void setClock(const QDateTime &clock);
    QDateTime clock() const;
    // Instant value i at answer byte 5 + 4 i: G1, G2, G3, t1, t2, t3, t4, P1, P2, P3, W,
    // then five values nobody reads.
    void setInstant(int i, float value);
    float instant(int i) const;
    // Parameter (limit) by its code; unset codes answer code / 4.
    void setParameter(int code, float value);
    float parameter(int code) const;
    // Totals by item 1-5 and 7; item 8 stands for item 7's second float (answer byte 13).
    void setTotal(int item, float value);
    float total(int item) const;
    // Configuration memory byte; unset bytes hold (address * 7 + 3) & 0xFF.
    void setMemory(int address, uint8_t value);
    uint8_t memory(int address) const;

    // An archive ring: the meter has stored `written` records since it started, into a
    // ring of `capacity` places (indexes 0 ... capacity - 1). More records than places:
    // the ring has wrapped and holds the newest `capacity` ones.
    void setRing(int section, int written, int capacity);
    int written(int section) const;
    int capacity(int section) const;
    // The meter stores `count` more records, each one period after the last.
    void addRecords(int section, int count);
    // Ring index of the newest record.
    int newestIndex(int section) const;

    // A metering story: every archive record carries the meter's own scheme and these
    // amounts of its interval (an hour's; a day, month or year record holds 24, 720
    // or 8760 of them) and these means; without one the records are test patterns.
    struct Story {
        float q = 0, m1 = 0, m2 = 0, v1 = 0, t1 = 0, t2 = 0, p1 = 0, p2 = 0, tatm = 0;
    };
    void setStory(const Story &story);
    // A heating season from `first` (00:00) to the clock (MeteringStory of heat system
    // 0, seeded with the meter's number): its hourly records (hours with power only),
    // days, months and years, each with the amounts of its hours and their means, and
    // its events, in rings of a month of hours, 400 days, 48 months, 10 years and 512
    // events. Records are stamped with the hour 1 ... 24 of their last hour; the totals
    // (items 1-5) are the season's readings on top of those before it.
    void setSeason(const QDate &first);

    // The 72-byte record answer (section 0-3) or 32-byte event answer of the record
    // stored as the seq-th since start (0 = the first).
    QByteArray recordAnswer(int section, int seq) const;

    // The .km5 dump a complete reading gives: `hourly` and `events` as the request's
    // options; `previous` the dump an appending reading adds to (empty: a new dump).
    struct DumpOptions {
        bool hourly = true;
        bool events = true;
        QByteArray previous;
    };
    QByteArray expectedDump(const DumpOptions &options) const;

    // Scenario keys: version, flags, scheme, clock ("dd.MM.yy HH:mm:ss"), instant
    // (11 numbers), totals (7 numbers), param.N, hourly/daily/monthly/yearly/events
    // ("WRITTEN/CAPACITY"), story ("Q,M1,M2,V1,t1,t2,P1,P2,tатм": an hour's amounts
    // and the means), season ("dd.MM.yy").
    bool configure(const QMap<QString, QString> &settings, QString *error) override;

protected:
    QByteArray answer(const QByteArray &request) override;

private:
    struct Ring {
        int written = 0;
        int capacity = 1;
        QDateTime newest;   // stamp of the newest record
    };

    QByteArray head(uint8_t command, int length) const;
    QByteArray finish(QByteArray body) const;
    QByteArray versionAnswer() const;
    QByteArray clockAnswer(uint8_t command, int length) const;
    QByteArray totalsAnswer(uint8_t item) const;
    QByteArray headerAnswer(int section) const;
    QByteArray searchAnswer(int section, const QByteArray &request) const;
    QByteArray recordAt(int section, int index) const;
    QByteArray recordAnswerLocked(int section, int seq) const;
    QDateTime stampOf(int section, int seq) const;
    int oldestSeq(int section) const;
    int seqAtIndex(int section, int index) const;
    void applySeason();
    // Day, month, two-digit year, hour, minute, second of a record as the meter stamps it.
    std::array<int, 6> recordStamp(int section, int seq) const;
    void putSeasonValues(QByteArray &answer, int section, int seq) const;

    QByteArray version_ = "02.10";
    uint8_t flags_ = 0;
    uint8_t scheme_ = 0;
    QDateTime clock_;
    std::array<float, InstantCount> instant_{};
    QMap<int, float> parameters_;
    QMap<int, float> totals_;
    QMap<int, uint8_t> memory_;
    std::array<Ring, SectionCount> rings_;
    bool hasStory_ = false;
    Story story_;
    QDate seasonStart_;
    std::shared_ptr<const MeteringStory> season_;
};

// The totals a KM-5 shows at the end of a season (items 1 Q, 2 M1, 3 M2, 4 V1, 5 Tp):
// its readings before the season, by its number, and the season's own.
std::array<float, 5> km5SeasonTotals(const MeteringStory &season, uint32_t number);

} // namespace sim
