// The damage of a section decided over all its records: damaged dates, damaged
// readings, restarts; each case's answer worked out by hand from the rules.
#include "protocol/damagerules.h"
#include "protocol/dumpbytes.h"
#include "protocol/dumprecords.h"
#include "protocol/sectiondamage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace protocol;

namespace {

// A 512-byte record: its date and time bytes, then floats or bytes put where a case needs them.
struct TestRecord {
    std::array<uint8_t, 512> bytes{};

    TestRecord(int day, int month, int year2, int hour, int minute = 0, int second = 0)
    {
        DumpStamp{uint8_t(day), uint8_t(month), uint8_t(year2), uint8_t(hour), uint8_t(minute), uint8_t(second)}
            .write(bytes.data());
    }
    TestRecord &setFloat(int offset, float value)
    {
        le::putFloat(bytes.data() + offset, value);
        return *this;
    }
    TestRecord &setBytes(int offset, std::initializer_list<uint8_t> values)
    {
        for (uint8_t v : values)
            bytes[size_t(offset++)] = v;
        return *this;
    }
};

constexpr int kAt = 57;

// Records stored in the order given.
std::vector<uint8_t> stored(const std::vector<TestRecord> &records)
{
    std::vector<uint8_t> bytes;
    for (const TestRecord &r : records)
        bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
    return bytes;
}

// Hourly records of 5 March 2024 at the hour bytes given, oldest first, with one
// reading each.
std::vector<TestRecord> hours(const std::vector<int> &hourBytes, const std::vector<float> &readings = {})
{
    std::vector<TestRecord> out;
    for (size_t i = 0; i < hourBytes.size(); ++i) {
        out.emplace_back(5, 3, 24, hourBytes[i]);
        out.back().setFloat(kAt, i < readings.size() ? readings[i] : float(i));
    }
    return out;
}

std::vector<qint64> damagedDates(const SectionDamage &d)
{
    std::vector<qint64> out;
    for (qint64 i = 0; i < d.count(); ++i)
        if (d.dateDamaged(i))
            out.push_back(i);
    return out;
}

std::vector<qint64> damagedReadings(const SectionDamage &d)
{
    std::vector<qint64> out;
    for (qint64 i = 0; i < d.count(); ++i)
        if (d.readingDamaged(0, i))
            out.push_back(i);
    return out;
}

SectionDamage decide(const std::vector<TestRecord> &records, std::vector<CountingColumn> columns = {{kAt}},
                     CountingKind kind = CountingKind::Readings, qint64 latest = -1,
                     bool modelOldestFirst = true)
{
    const std::vector<uint8_t> bytes = stored(records);
    SectionDamageRules rules;
    rules.columns = std::move(columns);
    rules.kind = kind;
    rules.latestTime = latest;
    rules.oldestFirstOtherwise = modelOldestFirst;
    return DecideSectionDamage(bytes.data(), qint64(records.size()), 512, rules);
}

} // namespace

TEST(SectionDamage, DatesOffTheLongestChainAreDamaged)
{
    struct Case {
        const char *name;
        std::vector<TestRecord> records;   // stored order
        std::vector<qint64> damaged;
        bool modelOldestFirst = true;   // the order the times are too few to outvote
    };
    const TestRecord year2001(5, 3, 1, 3), fiveYearsOn(5, 3, 29, 5), noHour(5, 3, 24, 0), day32(32, 3, 24, 3);
    std::vector<TestRecord> newestFirst = hours({1, 2, 3, 4, 5});
    std::swap(newestFirst[0], newestFirst[4]);
    std::swap(newestFirst[1], newestFirst[3]);
    newestFirst[3] = year2001;   // stored 5, 4, 3, 2001, 1
    Case cases[] = {
        {"healthy", hours({1, 2, 3, 4, 5}), {}},
        {"year 2001 in the middle", hours({1, 2, 3, 4, 5}), {2}},
        // In the stored order, but after the dump was read.
        {"five years on, the newest", hours({1, 2, 3, 4, 5}), {4}},
        {"five years on, the oldest", hours({1, 2, 3, 4, 5}), {0}},
        // A record that repeats a neighbour's date lies one step from neither
        // neighbour: it is the one left out, not the good one.
        {"repeats the one before", hours({1, 2, 2, 4, 5}), {2}},
        {"repeats the one after", hours({1, 2, 4, 4, 5}), {2}},
        {"two damaged side by side", hours({1, 2, 3, 4, 5, 6}), {2, 3}},
        // The clock put forward: the records after it keep to it.
        {"clock change forward", hours({1, 2, 3, 7, 8, 9}), {}},
        {"no hour, day 32", hours({1, 2, 3, 4, 5}), {1, 3}},
        {"stored newest first", newestFirst, {3}, false},
        // A year byte off on the oldest record: its dates still rise, but over decades
        // in one place; the chain after it is as long without that link.
        {"year 2001, the oldest", hours({1, 2, 3, 4}), {0}},
        // Two records swapped: 1, 2, 4, 3, 5, 6. Neither link over the other swapped
        // record passes a time inside it, so one of them stays: 3, one hour after the
        // chain's 2.
        {"two swapped", hours({1, 2, 4, 3, 5, 6}), {2}},
        // Beside a record without a time, a record dated an hour early (the readings of
        // the hour after) stays: the place of a record without a time tells nothing.
        {"an hour early beside one without a time", hours({1, 2, 2, 4, 5, 6, 7}), {1}},
    };
    cases[1].records[2] = year2001;
    cases[2].records[4] = fiveYearsOn;
    cases[3].records[0] = fiveYearsOn;
    cases[6].records[2] = year2001;
    cases[6].records[3] = TestRecord(5, 3, 1, 4);
    cases[8].records[1] = noHour;
    cases[8].records[3] = day32;
    cases[10].records[0] = TestRecord(5, 3, 1, 1);
    cases[12].records[1] = noHour;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The dump was read on 6 March 2024 at 10:00.
        uint8_t header[256] = {};
        const uint8_t readAt[6] = {6, 3, 24, 10, 0, 0};
        std::copy(readAt, readAt + 6, header + 24);
        const SectionDamage d
            = decide(c.records, {}, CountingKind::Readings, LatestRecordTime(header), c.modelOldestFirst);
        EXPECT_EQ(damagedDates(d), c.damaged);
        EXPECT_EQ(d.damagedDates(), qint64(c.damaged.size()));
    }
}

// Two repeats side by side at the newest end: 1, 2, 2, 3 for 1..4. The chains 1, 2 and
// 2, 3 keep their places; 1, 2, 3 spends two places on an hour over a record of that
// hour, and that link does not fit: all three are as long. Read at 4:30, the newest
// record lies at 4:00 by the chain 1, 2 (half an hour off) and at 3:00 by 2, 3: 1, 2
// stays. Read a day later the reading time tells nothing (more than three hours from
// either): the chain with more members stays, 1, 2, 3, with the first of the two 2:00.
TEST(SectionDamage, TheReadingTimeTellsWhichOfTwoRepeatsAtTheNewestEndIsTheMeters)
{
    struct Case {
        const char *name;
        uint8_t readAt[6];
        std::vector<qint64> damaged;
    };
    const Case cases[] = {
        {"read at 4:30", {5, 3, 24, 4, 30, 0}, {2, 3}},
        {"read a day later", {6, 3, 24, 10, 0, 0}, {2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t header[256] = {};
        std::copy(c.readAt, c.readAt + 6, header + 24);
        const SectionDamage d = decide(hours({1, 2, 2, 3}), {}, CountingKind::Readings, LatestRecordTime(header));
        EXPECT_EQ(damagedDates(d), c.damaged);
    }
}

TEST(SectionDamage, ALatestTimeMostRecordsLieAfterTellsNothing)
{
    uint8_t header[256] = {};
    const uint8_t readAt[6] = {5, 3, 21, 14, 7, 0};   // 2021, records of 2024
    std::copy(readAt, readAt + 6, header + 24);
    EXPECT_EQ(decide(hours({1, 2, 3}), {}, CountingKind::Readings, LatestRecordTime(header)).damagedDates(), 0);
    header[27] = 24;   // no such hour
    EXPECT_EQ(LatestRecordTime(header), -1);
}

TEST(SectionDamage, TheChronologicalListRunsOldestFirstWhateverTheStoredOrder)
{
    std::vector<TestRecord> r = hours({3, 2, 1});
    const SectionDamage d = decide(r, {});
    EXPECT_FALSE(d.storedOldestFirst());
    EXPECT_EQ(d.chronological(), (std::vector<qint64>{2, 1, 0}));
}

TEST(SectionDamage, ReadingsOffTheNonDecreasingChainOrBeyondTheBoundAreDamaged)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *name;
        std::vector<float> readings;
        std::vector<qint64> damaged;
        std::vector<qint64> restarts;
    };
    const Case cases[] = {
        {"healthy", {10, 11, 12, 13, 14}, {}, {}},
        {"a spike", {10, 11, 12000, 13, 14}, {2}, {}},
        {"two spikes in a row", {10, 11, 12000, 13000, 14, 15, 16}, {2, 3}, {}},
        // No record after it to compare with: the step beyond the bound tells.
        {"a spike on the newest", {10, 11, 12, 13, 14000}, {4}, {}},
        {"two spikes at the end", {10, 11, 12, 13, 14, 15, 14000, 15000}, {6, 7}, {}},
        {"a spike on the oldest", {10000, 11, 12, 13, 14}, {0}, {}},
        // Both 12 and 11.5 could stay; the one below its predecessor is the damaged one.
        {"a step back", {10, 11, 12, 11.5f, 14}, {3}, {}},
        {"NaN", {10, 11, nan, 13, 14}, {2}, {}},
        {"-INF", {10, 11, -inf, 13, 14}, {2}, {}},
        {"zero in the middle", {10, 11, 0, 13, 14}, {2}, {}},
        {"a restart to the end", {100, 101, 102, 0.5f, 1.5f, 2.5f, 3.5f}, {}, {3}},
        // Daily records: three records after the drop grow from it, below the level.
        {"a daily restart", {100, 101, 102, 103, 0, 1, 2, 3, 4}, {}, {4}},
        // Two low records among daily ones come back to the old level: no restart.
        {"two low daily records", {100, 101, 5, 6, 104, 105}, {2, 3}, {}},
        {"a spike, then a restart", {100, 101, 102, 90000, 1, 2, 3, 4}, {3}, {4}},
        // A young count started again climbs past the old one's lower median (30) within
        // three records: each of its steps grows 10 an hour, as the section does, while
        // the chain through the drop would grow 0.5 in 6 hours (30 -> 30.5).
        {"a young count restarted climbs past the old", {0, 10, 20, 30, 40, 50, 0.5f, 10.5f, 20.5f, 30.5f, 40.5f},
         {}, {6}},
        // 0 among 0, 10, 20 lies below their lower median (10), and 0 -> 40 is within four
        // times the section's 10 an hour; but 20 -> 40 over two hours reads as the
        // section's growth, 0 -> 40 in one does not: a damaged reading.
        {"a zero in a young count", {0, 10, 20, 0, 40, 50, 60}, {3}, {}},
        // The 0 a new meter began with at the section's oldest end sets no level: the
        // level is 168.1, 0.001 falls below it, and the new count's one step (247.6 an
        // hour, the section's upper median growth) reads as the section's growth, while
        // the chain through the drop would grow 79.5 in two hours.
        {"a new meter's two months, then a restart", {0, 168.1f, 0.001f, 247.6f}, {}, {2}},
        // A NaN just after the drop: the new count's step spans its two hours (25 an
        // hour, within four times the section's 10), not one.
        {"a restart, a NaN, then a quick climb past the old", {0, 10, 20, 30, 40, 50, 0.5f, nan, 50.5f, 60.5f, 70.5f},
         {7}, {6}},
        // The spike after the drop is passed over: the two readings after it grow from
        // the drop, below the old level.
        {"a restart, then a spike", {100, 101, 102, 103, 104, 0.5f, 90000, 2.5f, 3.5f, 4.5f}, {6}, {5}},
        // A damaged reading just after the drop: the new count grows on from the
        // restart's reading after it, so the drop is a restart all the same.
        {"a restart, then a zero", {100, 101, 102, 103, 0.5f, 0, 1.5f, 2.5f, 3.5f}, {5}, {4}},
        {"a restart, then a spike at once", {100, 101, 102, 103, 0.5f, 90000, 1.5f, 2.5f, 3.5f}, {5}, {4}},
        // The readings come back to the old level at the section's end: nothing grows
        // on after the one passed over, so the two low readings are damaged.
        {"two low daily records at the end", {100, 101, 102, 103, 5, 6, 104}, {4, 5}, {}},
        // A run from 0 that grows like the section, after which the readings carry on
        // the old count (1669 -> 2221 within the bound, 48 -> 2221 far from the
        // section's growth): the run is damage, however like a new count it grows.
        {"a low run the old count climbs back over", {1621, 1645, 1669, 0, 24, 48, 2221, 2245}, {3, 4, 5}, {}},
        // Of a few rising steps, spikes would set the median: the slowest step (1 an
        // hour) sets the bound, 100 an hour.
        {"spikes on the two newest of four", {10, 11, 12000, 13000}, {2, 3}, {}},
        {"a spike on the newest beside NaN", {10, 11, nan, 14000}, {2, 3}, {}},
        // 0 -> 0.001 is a meter standing still (under 1e-5 of 410): the slowest step
        // that tells is 200 an hour, and 410 fits.
        {"a standing meter, then its growth", {0, 0.001f, 200, 410}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> hourBytes;
        for (size_t i = 0; i < c.readings.size(); ++i)
            hourBytes.push_back(int(i) + 1);
        const SectionDamage d = decide(hours(hourBytes, c.readings));
        EXPECT_EQ(damagedReadings(d), c.damaged);
        std::vector<qint64> restarts;
        for (qint64 i = 0; i < d.count(); ++i)
            if (d.restartsAt(0, i))
                restarts.push_back(i);
        EXPECT_EQ(restarts, c.restarts);
    }
}

// A drop on the newest record has no later record to tell a restart from a spoiled
// reading: damaged, unless a finer section of the meter saw the count start again in
// its interval (after the record before it, up to its own end).
TEST(SectionDamage, ADropOnTheNewestRecordIsARestartWhereAFinerSectionSawOne)
{
    const std::vector<TestRecord> r = hours({1, 2, 3, 4, 5}, {100, 101, 102, 103, 0});
    const SectionDamage plain = decide(r);
    ASSERT_EQ(damagedReadings(plain), (std::vector<qint64>{4}));
    const qint64 before = plain.time(3), newest = plain.time(4);
    struct Case {
        const char *name;
        std::vector<qint64> finerRestarts;
        bool restart;
    };
    const Case cases[] = {
        {"none", {}, false},
        {"inside its interval", {before + 1800000}, true},
        {"at its end", {newest}, true},
        {"at the record before's end", {before}, false},
        {"after it", {newest + 1}, false},
        {"an earlier one and one inside", {before - 3600000, newest}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CountingColumn column{kAt};
        column.finerRestarts = c.finerRestarts;
        const SectionDamage d = decide(r, {column});
        EXPECT_EQ(d.restartsAt(0, 4), c.restart);
        EXPECT_EQ(d.readingDamaged(0, 4), !c.restart);
        EXPECT_EQ(damagedReadings(d).size(), c.restart ? 0u : 1u);
    }
}

// The oldest record, of a month before (the meter wrote nothing in between), keeps its
// place; its step over the month tells nothing of the growth an hour. Of the hourly
// steps (1, 11 989, 1 000 an hour) the slowest sets the bound, 100 an hour: the two
// spikes are damaged, 0 -> 10 over the month stays.
TEST(SectionDamage, AStepOverManyIntervalsSetsNoBound)
{
    std::vector<TestRecord> r{TestRecord(5, 2, 24, 1)};
    r.back().setFloat(kAt, 0);
    for (const TestRecord &t : hours({1, 2, 3, 4}, {10, 11, 12000, 13000}))
        r.push_back(t);
    EXPECT_EQ(damagedReadings(decide(r)), (std::vector<qint64>{3, 4}));
}

TEST(SectionDamage, TheMarkOfZeroReadsZeroAndADamagedDateDamagesItsReadings)
{
    std::vector<TestRecord> r = hours({1, 2, 3, 4}, {0, 0, 0, 0});
    r[1].setBytes(kAt, {0x00, 0x00, 0x7F, 0xFF});
    r[2] = TestRecord(5, 3, 1, 3);
    r[2].setFloat(kAt, 0);
    const SectionDamage d = decide(r);
    // The mark reads 0, no drop from the 0 before it.
    EXPECT_EQ(damagedReadings(d), (std::vector<qint64>{2}));
}

TEST(SectionDamage, AConfiguredBoundHoldsWhereTheSectionsOwnWouldNot)
{
    // Operating time: at most an hour an hour. 8 -> 11 in one hour is three.
    const std::vector<TestRecord> r = hours({1, 2, 3, 4, 5}, {5, 6, 7, 8, 11});
    EXPECT_EQ(damagedReadings(decide(r, {{kAt, 1.0}})), (std::vector<qint64>{4}));
    EXPECT_EQ(damagedReadings(decide(r, {{kAt}})), (std::vector<qint64>{}));
}

// Two monthly operating times 1453 and 2,2e6 h: a step neither reading chains, but no
// clock since 2000 ran 2,2e6 h, so that reading is the damaged one, whichever record
// holds it and however the section is stored. Without a configured bound no reading
// has a ceiling.
// Columns decided together are each judged as alone: a column that fails early
// (a step back, a NaN on the oldest record) leaves the others' judgement whole, a late
// spike included.
TEST(SectionDamage, EachColumnIsJudgedWhateverTheOthersDo)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Column {
        int offset;
        std::vector<float> readings;
        std::vector<qint64> damaged;
    };
    const std::vector<Column> columns = {
        {57, {10, 11, 5, 13, 14, 15, 16, 17}, {2}},
        {61, {10, 11, 12, 13, 14, 15, 12000, 17}, {6}},
        {65, {1, 2, 3, 4, 5, 6, 7, 8}, {}},
        {69, {nan, 1, 2, 3, 4, 5, 6, 7}, {0}},
        {73, {10, 11, 12, 13, 14, 15, 16, 17000}, {7}},
    };
    std::vector<TestRecord> records;
    for (int i = 0; i < 8; ++i) {
        records.emplace_back(5, 3, 24, i + 1);
        for (const Column &c : columns)
            records.back().setFloat(c.offset, c.readings[size_t(i)]);
    }
    std::vector<CountingColumn> all;
    for (const Column &c : columns)
        all.push_back({c.offset});
    const SectionDamage together = decide(records, all);
    for (size_t c = 0; c < columns.size(); ++c) {
        SCOPED_TRACE(columns[c].offset);
        const SectionDamage alone = decide(records, {{columns[c].offset}});
        std::vector<qint64> damagedTogether, damagedAlone;
        for (qint64 i = 0; i < together.count(); ++i) {
            if (together.readingDamaged(int(c), i))
                damagedTogether.push_back(i);
            if (alone.readingDamaged(0, i))
                damagedAlone.push_back(i);
        }
        EXPECT_EQ(damagedTogether, columns[c].damaged);
        EXPECT_EQ(damagedAlone, columns[c].damaged);
    }
}

TEST(SectionDamage, AReadingBeyondEveryHourTheClockRanIsDamagedInASectionOfTwo)
{
    const struct {
        float older, newer;
        bool newestFirst;
        std::vector<qint64> damaged;   // stored places
    } cases[] = {
        {1453.0f, 2.2e6f, false, {1}},
        {1453.0f, 2.2e6f, true, {0}},
        {2.2e6f, 2197.0f, false, {0}},
        {1453.0f, 2197.0f, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.older) + " " + std::to_string(c.newer) + (c.newestFirst ? " newest first" : ""));
        std::vector<TestRecord> r{TestRecord(30, 11, 25, 24), TestRecord(31, 12, 25, 24)};
        r[0].setFloat(kAt, c.older);
        r[1].setFloat(kAt, c.newer);
        if (c.newestFirst)
            std::swap(r[0], r[1]);
        EXPECT_EQ(damagedReadings(decide(r, {{kAt, 1.1}}, CountingKind::Readings, -1, !c.newestFirst)), c.damaged);
    }
    const std::vector<TestRecord> r{TestRecord(30, 11, 25, 24).setFloat(kAt, 1453.0f),
                                    TestRecord(31, 12, 25, 24).setFloat(kAt, 2.2e6f)};
    EXPECT_EQ(damagedReadings(decide(r)), (std::vector<qint64>{}));
}

TEST(SectionDamage, IntervalAmountsAreJudgedEachOnItsOwn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rising amounts per hour 1, 1.2, 1000, 0.9: median 1.2, bound 120.
    const std::vector<TestRecord> r = hours({1, 2, 3, 4, 5, 6}, {1, 1.2f, nan, -0.5f, 1000, 0.9f});
    const SectionDamage d = decide(r, {{kAt}}, CountingKind::IntervalAmounts);
    EXPECT_EQ(damagedReadings(d), (std::vector<qint64>{2, 3, 4}));
    // An amount of a record the decision left out (its date damaged) against the same
    // bound: 120 an hour, with the room the bound leaves for rounding.
    for (const auto &[amount, fits] : {std::pair{0.0, true}, {119.0, true}, {121.0, true}, {122.0, false},
                                       {1000.0, false}, {-0.5, false}})
        EXPECT_EQ(d.amountFits(0, amount), fits) << amount;
}

// A record of interval amounts holds its own interval's operating time: one beyond the
// hours of its month (by its date: 720 in November, 744 in December, with the room of
// an hour an hour) is damaged, however few months tell. The oldest record may hold the
// hours since the meter was set going: it is bounded only by the hours since 2000.
TEST(SectionDamage, AnOperatingTimeBeyondItsIntervalsHoursIsDamaged)
{
    constexpr int kTpAt = kAt + 4;
    const struct {
        std::vector<float> hours;   // 30.09.25, 31.10.25, 30.11.25, 31.12.25
        std::vector<qint64> damaged;
        bool newestFirst;
    } cases[] = {
        {{720, 739, 718, 744}, {}, false},
        {{720, 739, 2.2e6f, 744}, {2}, false},
        {{720, 739, 718, 2.2e6f}, {3}, false},
        {{720, 739, 718, 2.2e6f}, {0}, true},
        {{720, 739, 800, 744}, {2}, false},
        {{720, 739, 790, 819}, {}, false},
        {{39000, 739, 718, 744}, {}, false},
        {{39000, 739, 718, 744}, {}, true},
        {{2.2e6f, 739, 718, 744}, {0}, false},
    };
    for (const auto &c : cases) {
        std::vector<TestRecord> r{TestRecord(30, 9, 25, 24), TestRecord(31, 10, 25, 24), TestRecord(30, 11, 25, 24),
                                  TestRecord(31, 12, 25, 24)};
        for (size_t i = 0; i < r.size(); ++i)
            r[i].setFloat(kAt, 100.0f).setFloat(kTpAt, c.hours[i]);
        if (c.newestFirst)
            std::reverse(r.begin(), r.end());
        const std::vector<uint8_t> bytes = stored(r);
        SectionDamageRules rules;
        rules.kind = CountingKind::IntervalAmounts;
        rules.columns = {{kAt}};
        rules.interval = SectionInterval(2);
        rules.operatingTimeOffset = kTpAt;
        rules.longestIntervalHours = 31 * 24;
        rules.oldestFirstOtherwise = !c.newestFirst;
        const SectionDamage d = DecideSectionDamage(bytes.data(), qint64(r.size()), 512, rules);
        ASSERT_EQ(d.columnCount(), 2);
        std::vector<qint64> damaged;
        for (qint64 i = 0; i < d.count(); ++i)
            if (d.readingDamaged(1, i))
                damaged.push_back(i);
        EXPECT_EQ(damaged, c.damaged) << c.hours[0] << " " << c.hours[2] << " " << c.hours[3]
                                      << (c.newestFirst ? " newest first" : "");
        EXPECT_EQ(damagedReadings(d), (std::vector<qint64>{}));
    }
}

// A spike only a little above the readings after it: the chain through the spike and
// the one through the reading after it are as long, and the one through the spike may
// be taken. The readings after it rise within the bound from the last good one, so they
// are the meter's; only the spike is damaged.
TEST(SectionDamage, ReadingsThatFitBetweenTheKeptOnesStay)
{
    // Operating time, at most an hour an hour: 4 -> 6,2 in one hour is a spike.
    const std::vector<TestRecord> r = hours({1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 6.2f, 6, 7});
    EXPECT_EQ(damagedReadings(decide(r, {{kAt, 1.0}})), (std::vector<qint64>{5}));
}

namespace {

// Hourly records from 5 March 2024, 0:00-1:00 on, one reading each, oldest first.
std::vector<TestRecord> hourly(const std::vector<float> &readings)
{
    std::vector<TestRecord> out;
    for (size_t i = 0; i < readings.size(); ++i) {
        const int day = 5 + int(i / 24), hour = int(i % 24) + 1;
        out.emplace_back(day, 3, 24, hour);
        out.back().setFloat(kAt, readings[i]);
    }
    return out;
}

std::vector<float> counting(float from, float perHour, int hours)
{
    std::vector<float> out;
    for (int i = 0; i < hours; ++i)
        out.push_back(from + perHour * float(i));
    return out;
}

std::vector<float> joined(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> out;
    for (const std::vector<float> &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<qint64> restarts(const SectionDamage &d)
{
    std::vector<qint64> out;
    for (qint64 i = 0; i < d.count(); ++i)
        if (d.restartsAt(0, i))
            out.push_back(i);
    return out;
}

std::vector<qint64> range(qint64 from, qint64 to)
{
    std::vector<qint64> out;
    for (qint64 i = from; i < to; ++i)
        out.push_back(i);
    return out;
}

// Hourly readings of one column, and what the decision must say of them.
struct ReadingsCase {
    const char *name;
    std::vector<float> readings;
    std::vector<qint64> damaged;
    std::vector<qint64> restarts;
};

void expectEachDecided(std::initializer_list<ReadingsCase> cases)
{
    for (const ReadingsCase &c : cases) {
        SCOPED_TRACE(c.name);
        const SectionDamage d = decide(hourly(c.readings));
        EXPECT_EQ(damagedReadings(d), c.damaged);
        EXPECT_EQ(restarts(d), c.restarts);
    }
}

} // namespace

// Whether the count restarted is judged on the whole rest of the section: a run of
// zeros (or of the 7FFF mark) longer than any fixed window, that the count later climbs
// back over at its usual rate, is damage; a restart whose new count passes the old level
// only much later, growing like the section, is a restart.
TEST(SectionDamage, ARestartIsJudgedOnTheWholeRestOfTheSection)
{
    expectEachDecided({
        // 100..109, 30 hours of 0, then the count at 140 on: the meter counted on.
        {"thirty zeros the count climbs back over", joined({counting(100, 1, 10), std::vector<float>(30, 0.0f),
                                                           counting(140, 1, 10)}),
         range(10, 40), {}},
        // The same run at the section's newest end: nothing climbs back, the count
        // stays below the old level: a restart (it counts nothing either way).
        {"thirty zeros at the newest end", joined({counting(100, 1, 10), std::vector<float>(30, 0.0f)}), {}, {10}},
        // A new count from 0,5 growing 1 an hour passes the old level (50) after 50
        // hours: its step there is the section's growth, the old count's step to it
        // (59 -> 50,5) none.
        {"a new count passes the old level much later", joined({counting(50, 1, 10), counting(0.5f, 1, 80)}), {},
         {10}},
        // A young count restarted: the same, the old level passed within a day.
        {"a young count passes the old level soon", joined({counting(0, 1, 10), counting(0.5f, 1, 30)}), {}, {10}},
    });
}

TEST(SectionDamage, ARunOfZeroMarksTheCountClimbsBackOverIsDamage)
{
    std::vector<TestRecord> r = hourly(joined({counting(100, 1, 10), std::vector<float>(30, 0.0f), counting(140, 1, 5)}));
    for (size_t i = 10; i < 40; ++i)
        r[i].setBytes(kAt, {0x00, 0x00, 0x7F, 0xFF});
    const SectionDamage d = decide(r);
    EXPECT_EQ(damagedReadings(d), range(10, 40));
    EXPECT_EQ(restarts(d), std::vector<qint64>{});
}

// The old count's last reading lies far above the section's growth (47 in an hour
// where the section grows 1), though within the bound: a spike, not the count's end,
// whatever the restart after it.
TEST(SectionDamage, ASpikeJustBeforeARestartIsASpike)
{
    const SectionDamage one = decide(hourly({100, 101, 102, 103, 150, 0.5f, 1.5f, 2.5f, 3.5f}));
    EXPECT_EQ(damagedReadings(one), (std::vector<qint64>{4}));
    EXPECT_EQ(restarts(one), (std::vector<qint64>{5}));
    const SectionDamage two = decide(hourly({100, 101, 102, 103, 150, 160, 0.5f, 1.5f, 2.5f, 3.5f}));
    EXPECT_EQ(damagedReadings(two), (std::vector<qint64>{4, 5}));
    EXPECT_EQ(restarts(two), (std::vector<qint64>{6}));
}

// Spikes of some tens of the section's growth on the last one to three readings before
// a drop, the restart's new count after them or a drop at the section's newest end
// (nothing after it tells restart from damage): spikes, whatever follows.
TEST(SectionDamage, SpikesJustBeforeADropAreSpikes)
{
    expectEachDecided({
        // 100..109, then three readings 30 above the count, then a new count.
        {"three before a restart", joined({counting(100, 1, 10), counting(140, 1, 3), counting(0.5f, 1, 10)}),
         {10, 11, 12}, {13}},
        // The same, the drop on the section's newest record.
        {"one before the newest", joined({counting(100, 1, 10), {140.0f, 0.001f}}), {10, 11}, {}},
        {"three before the newest", joined({counting(100, 1, 10), counting(140, 1, 3), {0.001f}}), {10, 11, 12, 13},
         {}},
        // A drop on the newest record but one, a spike on the newest.
        {"three before a drop, then a spike", joined({counting(100, 1, 10), counting(140, 1, 3), {0.001f, 14000.0f}}),
         {10, 11, 12, 13, 14}, {}},
    });
}

// A run of readings spiked far beyond the bound sets no level: the count's readings
// after it, back at the meter's, are no restart.
TEST(SectionDamage, ARunOfSpikesSetsNoLevel)
{
    std::vector<float> readings = counting(100, 1, 20);
    for (size_t i = 8; i < 14; ++i)
        readings[i] = readings[i] * 1000 + 1000;
    const SectionDamage d = decide(hourly(readings));
    EXPECT_EQ(damagedReadings(d), range(8, 14));
    EXPECT_EQ(restarts(d), std::vector<qint64>{});
}

namespace {

// Daily records from 1 March 2024 on, each ending at its day's 24:00, one reading each.
std::vector<TestRecord> daily(const std::vector<float> &readings)
{
    std::vector<TestRecord> out;
    for (size_t i = 0; i < readings.size(); ++i) {
        out.emplace_back(1 + int(i), 3, 24, 24);
        out.back().setFloat(kAt, readings[i]);
    }
    return out;
}

} // namespace

// One reading that outgrows the bound, while the readings on both sides of it chain
// within it, is the damaged one: the chain goes on past it, however long the run on
// either side. A step the readings after it keep (no reading left out joins the two
// sides) still cuts the chain, the longest piece staying (the newer of two as long).
TEST(SectionDamage, ASingleSpikedReadingIsDamagedAndTheReadingsOnBothSidesChain)
{
    struct Case {
        const char *name;
        std::vector<float> readings;
        std::vector<qint64> damaged;
        std::vector<qint64> restarts;
    };
    // An operating time of daily records: at most 24 h from one day to the next, 1,1 h an
    // hour over longer steps.
    const CountingColumn operatingTime{kAt, kDamageRules.operatingHoursPerHour, kDamageRules.operatingHoursPerDay};
    const Case daysOfHours[] = {
        // 72 -> 110 is 38 h in a day; 72 -> 120 is 48 h in two.
        {"a spike early", {24, 48, 72, 110, 120, 144, 168}, {3}, {}},
        {"a spike in the middle", {24, 48, 72, 96, 130, 144, 168, 192}, {4}, {}},
        {"a spike late", {24, 48, 72, 96, 120, 144, 180, 192}, {6}, {}},
        {"a spike on the second", {24, 60, 72, 96, 120, 144, 168}, {1}, {}},
        // A low reading: 72 -> 80 fits, 80 -> 120 (40 h) does not; 72 -> 120 does.
        {"a reading too low", {24, 48, 72, 80, 120, 144, 168}, {3}, {}},
        // Of the two that could be left out (72 -> 120 and 48 -> 100 both fit), the one
        // whose neighbours grow like the section (24 h a day) is the spike.
        {"either could go: the section's growth tells", {24, 48, 72, 100, 120, 144, 168}, {3}, {}},
        {"a spike, then a restart", {24, 48, 72, 110, 120, 144, 0, 24, 48, 72}, {3}, {6}},
        // The new count stays below the old one's level (124): 24 -> 72 over the spike.
        {"a restart, then a spike", {100, 124, 148, 172, 0, 24, 60, 72, 96, 120}, {6}, {4}},
        // 72 -> 110 -> 134: no one reading left out joins 72 to 134 (62 h in two days).
        {"a step that persists: the longer newer piece", {24, 48, 72, 110, 134, 158, 182}, {0, 1, 2}, {}},
        {"a step that persists: the longer older piece", {24, 48, 72, 96, 134, 158, 182}, {4, 5, 6}, {}},
        {"a step that persists: of two as long the newer", {24, 48, 72, 96, 134, 158, 182, 206}, {0, 1, 2, 3}, {}},
    };
    for (const Case &c : daysOfHours) {
        SCOPED_TRACE(c.name);
        const SectionDamage d = decide(daily(c.readings), {operatingTime});
        EXPECT_EQ(damagedReadings(d), c.damaged);
        EXPECT_EQ(restarts(d), c.restarts);
    }
    // Hourly readings growing 1 an hour, the bound the section's own: 100 an hour. Either
    // reading of the step could be left out (104 -> 255 and 103 -> 254 are 151 in two
    // hours): the one that outgrew the bound is.
    const Case hoursOfACounter[] = {
        {"a spike early", joined({counting(100, 1, 5), {254}, counting(255, 1, 14)}), {5}, {}},
        {"a spike in the middle", joined({counting(100, 1, 10), {259}, counting(260, 1, 10)}), {10}, {}},
        {"a spike late", joined({counting(100, 1, 15), {264}, counting(265, 1, 4)}), {15}, {}},
        // 104 -> 354 -> 355: no one reading left out joins them (251 in two hours). The
        // newer piece stays, and of the older the readings that reach 354 within the
        // bound (102 in three hours, 252).
        {"a step that persists", joined({counting(100, 1, 5), counting(354, 1, 15)}), {3, 4}, {}},
        {"a restart stays a restart", joined({counting(100, 1, 10), counting(0.5f, 1, 10)}), {}, {10}},
    };
    for (const Case &c : hoursOfACounter) {
        SCOPED_TRACE(c.name);
        const SectionDamage d = decide(hourly(c.readings));
        EXPECT_EQ(damagedReadings(d), c.damaged);
        EXPECT_EQ(restarts(d), c.restarts);
    }
}

// A column of interval amounts the meter keeps none of (a KM-5's V2, 0 in every hour):
// a few amounts above 0, each run of them between hours of 0, are a spoilt flash's,
// however alike they are (they set the column's bound themselves). A count that begins
// goes on to the newest record, and a column that holds amounts in many records keeps
// them; a section of a few records tells nothing.
TEST(SectionDamage, AFewAmountsOfAColumnTheMeterKeepsNoneOfAreDamaged)
{
    const auto zeros = [](int hours) { return std::vector<float>(size_t(hours), 0.0f); };
    const struct Case {
        const char *name;
        std::vector<float> amounts;
        std::vector<qint64> damaged;
    } cases[] = {
        {"one spike", joined({zeros(20), {1000}, zeros(20)}), {20}},
        {"a run of spikes", joined({zeros(40), std::vector<float>(4, 1000.0f), zeros(40)}), {40, 41, 42, 43}},
        {"two runs", joined({zeros(30), {1000}, zeros(30), {1000, 1000}, zeros(30)}), {30, 61, 62}},
        {"a count beginning at the newest end", joined({zeros(40), std::vector<float>(4, 2.0f)}), {}},
        {"a count beginning at the oldest end", joined({std::vector<float>(4, 2.0f), zeros(40)}), {}},
        {"amounts in many records", joined({zeros(20), std::vector<float>(5, 2.0f), zeros(20)}), {}},
        {"a section of a few records", joined({zeros(2), {1000}, zeros(2)}), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(damagedReadings(decide(hourly(c.amounts), {{kAt}}, CountingKind::IntervalAmounts)), c.damaged);
    }
}
