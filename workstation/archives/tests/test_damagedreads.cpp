// Repair and merge of damaged copies of the demo's dumps (its first Dravel, its KM-5)
// and of an SA-94 meter's year: one or two records of an hourly, daily or monthly
// section damaged in every way at random places, drawn from a fixed seed. Whatever the
// damage, every record left as the meter wrote it is kept once, no record whose date
// cannot be is kept, and the records kept follow their stored order.
#include "workstation/archives/dumpmerge.h"
#include "workstation/archives/dumprepair.h"
#include "workstation/archives/recordfields.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/testsupport/dumpmutants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace archives::testing;
using Record = MutantRecord;
using Dump = MutantDump;
using Case = MutantCase;
using Kind = MutantKind;

qint64 timeOf(const Record &r) { return MutantRecordTime(r); }

struct Family {
    const char *name;
    QByteArray dump;
};

// Checks the records `kept` (stored order) against the damaged section: every record
// not touched is there once; a touched one is there only when its date exists and it
// keeps the order; the stored order holds.
void expectGoodRecordsKept(const std::vector<Record> &kept, const Case &c, const char *what)
{
    SCOPED_TRACE(what);
    const std::vector<Record> &records = c.damaged.sections[size_t(c.section)];
    const bool oldestFirst = c.oldestFirst;
    std::map<QByteArray, int> count;
    for (const Record &r : kept)
        ++count[r];
    qint64 good = 0, keptGood = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (std::find(c.touched.begin(), c.touched.end(), i) != c.touched.end())
            continue;
        ++good;
        keptGood += count[records[i]] >= 1;
    }
    if (keptGood != good) {
        std::string lost;
        for (size_t i = 0; i < records.size(); ++i)
            if (std::find(c.touched.begin(), c.touched.end(), i) == c.touched.end() && count[records[i]] == 0)
                lost += " " + std::to_string(i) + ":" + records[i].left(6).toHex().toStdString();
        ADD_FAILURE() << "good records lost: " << good - keptGood << " of " << good << ";" << lost;
    }
    for (size_t i = 1; i < kept.size(); ++i) {
        const qint64 a = timeOf(kept[i - 1]), b = timeOf(kept[i]);
        ASSERT_GE(a, 0);
        ASSERT_TRUE(oldestFirst ? a < b : a > b)
            << "out of order at " << i << ": " << kept[i - 1].left(6).toHex().toStdString() << " "
            << kept[i].left(6).toHex().toStdString();
    }
    if (!kept.empty()) {
        EXPECT_GE(timeOf(kept.back()), 0);
    }
}

std::vector<Record> readSection(const QString &path, int section)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return Dump::of(f.readAll()).sections[size_t(section)];
}

// The family's dump with ten days of hours: hours enough, and the files stay small.
Dump withTenDaysOfHours(const QByteArray &dump)
{
    Dump healthy = Dump::of(dump);
    std::vector<Record> &hourly = healthy.sections[0];
    if (hourly.size() > 240) {
        const bool oldestFirst = timeOf(hourly.front()) < timeOf(hourly.back());
        hourly.erase(oldestFirst ? hourly.begin() : hourly.begin() + 240,
                     oldestFirst ? hourly.end() - 240 : hourly.end());
    }
    return healthy;
}

// Two reads of `damaged` that overlap: the older one ends a third from the newest
// records, the newer one begins a third from the oldest.
std::pair<Dump, Dump> overlappingReads(const Dump &damaged, const Dump &healthy)
{
    Dump older = damaged, newer = damaged;
    for (int k = 0; k < 4; ++k) {
        std::vector<Record> &o = older.sections[size_t(k)], &w = newer.sections[size_t(k)];
        const std::vector<Record> &h = healthy.sections[size_t(k)];
        const bool oldestFirst = !h.empty() && timeOf(h.front()) < timeOf(h.back());
        const size_t third = o.size() / 3;
        if (oldestFirst) {
            o.resize(o.size() - third);
            w.erase(w.begin(), w.begin() + long(third));
        } else {
            o.erase(o.begin(), o.begin() + long(third));
            w.resize(w.size() - third);
        }
    }
    return {older, newer};
}

// Writes the two reads as a.dvz and b.dvz in `dir` and merges them; the merged
// section, empty when the merge wrote nothing.
std::vector<Record> mergedSection(const QTemporaryDir &dir, const Dump &older, const Dump &newer, int section)
{
    const QString olderPath = dir.filePath("a.dvz"), newerPath = dir.filePath("b.dvz");
    for (const auto &[p, d] : {std::pair{olderPath, &older}, std::pair{newerPath, &newer}}) {
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(d->build()) < 0)
            return {};
    }
    const ws::MergeOutcome merged = ws::MergeArchiveDumps({olderPath, newerPath}, false, [](const QString &) {},
                                                          dir.filePath("merged.dvz"));
    return merged.written ? readSection(merged.mergedPath, section) : std::vector<Record>{};
}

} // namespace

TEST(DamagedReads, RepairAndMergeKeepEveryGoodRecordAndNoDamagedOne)
{
    const Family families[] = {{"Dravel", DemoDravelDump()}, {"KM-5", DemoKm5Dump()}, {"SA-94", Sa94YearDump()}};
    // Repair and merge make their files durable on disk; in memory that costs nothing.
    const bool inMemory = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    QTemporaryDir dir(inMemory ? QStringLiteral("/dev/shm/damagedreads-XXXXXX") : QDir::tempPath() + "/damagedreads-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(20251216);
    int cases = 0;
    for (const Family &family : families) {
        SCOPED_TRACE(family.name);
        ASSERT_GT(family.dump.size(), 992);
        const Dump healthy = withTenDaysOfHours(family.dump);
        std::vector<int> sections;
        for (int k = 0; k < 3; ++k)
            if (healthy.sections[size_t(k)].size() >= 4)
                sections.push_back(k);
        ASSERT_FALSE(sections.empty());
        for (int round = 0; round < 500; ++round) {
            Case c;
            c.damaged = healthy;
            c.section = sections[random() % sections.size()];
            const size_t n = healthy.sections[size_t(c.section)].size();
            c.oldestFirst = timeOf(healthy.sections[size_t(c.section)].front())
                < timeOf(healthy.sections[size_t(c.section)].back());
            // Ends of the section more often than their share.
            auto place = [&]() -> size_t {
                const unsigned r = random() % 8;
                return r == 0 ? 0 : r == 1 ? n - 1 : random() % n;
            };
            const size_t first = place();
            const int damagedCount = 1 + int(random() % 2);
            std::vector<size_t> places{first};
            if (damagedCount == 2)
                places.push_back(random() % 2 ? (first + 1 < n ? first + 1 : first - 1) : place());
            for (size_t at : places) {
                // The kinds that damage one record (or move the clock); runs of readings leave
                // every record for repair and merge.
                const Kind kind = Kind(random() % (int(Kind::ClockBack) + 1));
                c.what += std::string(MutantKindName(kind)) + " at " + std::to_string(at) + "; ";
                DamageMutant(c, at, kind, random);
            }
            SCOPED_TRACE("section " + std::to_string(c.section) + ": " + c.what);
            ++cases;

            const QString path = dir.filePath(QStringLiteral("case.dvz"));
            {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(c.damaged.build());
            }
            const archives::RepairOutcome repaired = archives::RepairArchiveDump(path, nullptr, dir.filePath("repaired.dvz"));
            ASSERT_TRUE(repaired.written) << repaired.message.toStdString();
            expectGoodRecordsKept(readSection(repaired.outputPath, c.section), c, "repair");

            // Two reads that overlap: the older one ends a third from the newest, the
            // newer one begins a third from the oldest.
            auto [older, newer] = overlappingReads(c.damaged, healthy);
            const std::vector<Record> union_ = mergedSection(dir, older, newer, c.section);
            ASSERT_FALSE(union_.empty()) << "the merge wrote nothing";
            expectGoodRecordsKept(union_, c, "merge");
            std::set<qint64> times;
            for (const Record &r : union_)
                EXPECT_TRUE(times.insert(timeOf(r)).second) << "a time held twice";
            if (::testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_EQ(cases, 1500);
}

// Two overlapping reads, one of which stores the records of a day (a day of hours, or
// one to three days) twice, each copy just after its record: a time one read holds
// twice is one record. The merge keeps every time any read holds once, every good
// record, in the stored order; so does a repair of the read holding the copies.
TEST(DamagedReads, AMergeOfReadsThatStoreADayTwiceKeepsEveryTimeOnce)
{
    const Family families[] = {{"Dravel", DemoDravelDump()}, {"KM-5", DemoKm5Dump()}, {"SA-94", Sa94YearDump()}};
    const bool inMemory = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    QTemporaryDir dir(inMemory ? QStringLiteral("/dev/shm/damagedreads-XXXXXX") : QDir::tempPath() + "/damagedreads-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(20261217);
    for (const Family &family : families) {
        SCOPED_TRACE(family.name);
        const Dump healthy = withTenDaysOfHours(family.dump);
        for (int round = 0; round < 60; ++round) {
            Case c;
            c.damaged = healthy;
            c.section = int(random() % 2);
            std::vector<Record> &records = c.damaged.sections[size_t(c.section)];
            const size_t n = records.size();
            ASSERT_GE(n, 30U);
            c.oldestFirst = timeOf(records.front()) < timeOf(records.back());
            // Now and then one record damaged besides, in a single-record way.
            if (random() % 2) {
                const Kind kind = Kind(random() % (int(Kind::ClockBack) + 1));
                const size_t at = random() % n;
                c.what += std::string(MutantKindName(kind)) + " at " + std::to_string(at) + "; ";
                DamageMutant(c, at, kind, random);
            }
            // The two reads overlap by a third; the copies lie in one of them, anywhere
            // in it (its ends too).
            auto [older, newer] = overlappingReads(c.damaged, healthy);
            const bool inOlder = random() % 2;
            std::vector<Record> &copied = (inOlder ? older : newer).sections[size_t(c.section)];
            const size_t length = c.section == 0 ? 24 : 1 + random() % 3;
            const size_t from = random() % (copied.size() - length + 1);
            c.what += std::string("a day twice in the ") + (inOlder ? "older" : "newer") + " read from "
                + std::to_string(from) + "; ";
            for (size_t k = length; k-- > 0;)
                copied.insert(copied.begin() + long(from + k) + 1, copied[from + k]);
            SCOPED_TRACE("section " + std::to_string(c.section) + ": " + c.what);

            const std::vector<Record> union_ = mergedSection(dir, older, newer, c.section);
            ASSERT_FALSE(union_.empty()) << "the merge wrote nothing";
            expectGoodRecordsKept(union_, c, "merge");
            std::set<qint64> times, kept;
            for (const Record &r : union_)
                EXPECT_TRUE(kept.insert(timeOf(r)).second) << "a time held twice";
            // Every time of a good record of either read is there.
            for (const Dump *d : {&older, &newer})
                for (const Record &r : d->sections[size_t(c.section)])
                    if (std::find(c.damaged.sections[size_t(c.section)].begin(),
                                  c.damaged.sections[size_t(c.section)].end(), r)
                            != c.damaged.sections[size_t(c.section)].end()
                        && c.touched.empty())
                        times.insert(timeOf(r));
            for (qint64 t : times)
                EXPECT_TRUE(kept.count(t)) << "a time lost: " << t;

            const QString copiesPath = dir.filePath(inOlder ? "a.dvz" : "b.dvz");
            const archives::RepairOutcome repaired = archives::RepairArchiveDump(copiesPath, nullptr, dir.filePath("repaired.dvz"));
            ASSERT_TRUE(repaired.written) << repaired.message.toStdString();
            std::set<qint64> repairedTimes;
            for (const Record &r : readSection(repaired.outputPath, c.section))
                EXPECT_TRUE(repairedTimes.insert(timeOf(r)).second) << "repair: a time held twice";
            std::set<qint64> readTimes;
            for (const Record &r : copied)
                if (c.touched.empty())
                    readTimes.insert(timeOf(r));
            for (qint64 t : readTimes)
                EXPECT_TRUE(repairedTimes.count(t)) << "repair: a time lost: " << t;
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// A KM-5's monthly section holds only four records: two spoiled ones are half of it,
// and a chain through them (two records dated 2001, or two months off in the same
// direction, with the newest good record after them) is as long as the chain of the
// good ends. Every pair of single-record damages (each place, each kind, twice) that
// spoils at most two records: the repair keeps every record the pair left as the meter
// wrote it, and leaves out each spoiled one whose date does not exist or does not lie
// between the good records around it in the stored order.
TEST(DamagedReads, RepairOfAFourRecordMonthlySectionKeepsTheGoodRecordsWhateverTwoAreSpoiled)
{
    Dump healthy = Dump::of(DemoKm5Dump());
    // Only the monthly records are judged: the other sections go, which keeps each
    // repair small.
    for (int k : {0, 1, 3})
        healthy.sections[size_t(k)].clear();
    const std::vector<Record> &months = healthy.sections[2];
    ASSERT_EQ(months.size(), 4U);
    const bool oldestFirst = timeOf(months.front()) < timeOf(months.back());
    const bool inMemory = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    QTemporaryDir dir(inMemory ? QStringLiteral("/dev/shm/damagedreads-XXXXXX") : QDir::tempPath() + "/damagedreads-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("case.dvz")), repairedPath = dir.filePath(QStringLiteral("repaired.dvz"));
    const int kinds = int(Kind::ClockBack) + 1, singles = 4 * kinds;
    int cases = 0, threeSpoiled = 0;
    for (int first = 0; first < singles; ++first) {
        for (int second = 0; second < singles; ++second) {
            Case c;
            c.damaged = healthy;
            c.section = 2;
            c.oldestFirst = oldestFirst;
            // The random bytes of a pair are the same at every run.
            std::mt19937 random(uint32_t(first * singles + second));
            for (int single : {first, second}) {
                const size_t at = size_t(single / kinds);
                const Kind kind = Kind(single % kinds);
                c.what += std::string(MutantKindName(kind)) + " at " + std::to_string(at) + "; ";
                DamageMutant(c, at, kind, random);
            }
            // A swap spoils two records: with a date spoiled elsewhere, three of the four
            // are, and the one good record is beyond this table.
            std::set<size_t> spoiled(c.touched.begin(), c.touched.end());
            if (spoiled.size() > 2) {
                ++threeSpoiled;
                continue;
            }
            SCOPED_TRACE(c.what);
            ++cases;
            {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(c.damaged.build());
            }
            const archives::RepairOutcome repaired = archives::RepairArchiveDump(path, nullptr, repairedPath);
            ASSERT_TRUE(repaired.written) << repaired.message.toStdString();
            const std::vector<Record> kept = readSection(repaired.outputPath, 2);
            expectGoodRecordsKept(kept, c, "repair");
            // A spoiled record out of its place among the good ones is left out.
            const std::vector<Record> &records = c.damaged.sections[2];
            const auto touched = [&](size_t i) {
                return std::find(c.touched.begin(), c.touched.end(), i) != c.touched.end();
            };
            for (size_t i = 0; i < records.size(); ++i) {
                // (A spoiled record equal to a good one, byte for byte, is that one.)
                const auto same = [&](const Record &r) { return r == records[i]; };
                if (!touched(i) || std::count_if(kept.begin(), kept.end(), same) == 0
                    || std::count_if(records.begin(), records.end(), same) > 1)
                    continue;
                qint64 older = -1, newer = std::numeric_limits<qint64>::max();
                for (size_t j = 0; j < records.size(); ++j) {
                    if (touched(j) || j == i)
                        continue;
                    if ((j < i) == oldestFirst)
                        older = std::max(older, timeOf(records[j]));
                    else
                        newer = std::min(newer, timeOf(records[j]));
                }
                const qint64 t = timeOf(records[i]);
                EXPECT_TRUE(t > older && t < newer) << "a spoiled record kept out of its place: " << i;
            }
        }
    }
    EXPECT_EQ(cases + threeSpoiled, singles * singles);
    EXPECT_GT(cases, 6000);
}
