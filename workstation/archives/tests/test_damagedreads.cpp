// Repair and merge of damaged copies of the demo's dumps (its first Dravel, its KM-5)
// and of an SA-94 meter's year: one or two records of an hourly, daily or monthly
// section damaged in every way at random places, drawn from a fixed seed. Whatever the
// damage, every record left as the meter wrote it is kept once, no record whose date
// cannot be is kept, and the records kept follow their stored order.
#include "simulators/dravel.h"
#include "simulators/dravelarchive.h"
#include "simulators/km5.h"
#include "simulators/scenario.h"
#include "workstation/archives/dumpmerge.h"
#include "workstation/archives/dumprepair.h"
#include "workstation/archives/recordfields.h"
#include "workstation/archives/recordlayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

const QString kSourceDir = QStringLiteral(VELTRANO_SOURCE_DIR);

std::shared_ptr<sim::SimulatedDevice> deviceOf(const QString &scenarioText, uint32_t number)
{
    QList<sim::DeviceSpec> specs;
    QString error;
    if (!sim::parseScenario(scenarioText, specs, &error))
        return nullptr;
    for (const sim::DeviceSpec &spec : specs)
        if (spec.number == number)
            return sim::makeDevice(spec, &error);
    return nullptr;
}

QString demoScenario()
{
    QFile f(kSourceDir + QStringLiteral("/scripts/demo.d/meters.scn"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QByteArray demoDravelDump()
{
    const auto meter = std::dynamic_pointer_cast<sim::DravelMeter>(deviceOf(demoScenario(), 11111111));
    return meter ? sim::expectedDravelDump(*meter, *meter->archive()) : QByteArray();
}

QByteArray demoKm5Dump()
{
    const auto meter = std::dynamic_pointer_cast<sim::Km5Meter>(deviceOf(demoScenario(), 33333333));
    return meter ? meter->expectedDump({}) : QByteArray();
}

// An SA-94 meter (model letter A) read a year after its season began: its records
// stored oldest first.
QByteArray sa94YearDump()
{
    const QString scenario = QStringLiteral("[device]\nkind = dravel\nnumber = 24680135\ntransport = udp\n"
                                            "address = 127.0.0.63\nport = 4001\nmodel = A\nversion = 06.54\n"
                                            "archive.clock = 14.03.22 10:15:00\narchive.season = 14.03.21\n");
    const auto meter = std::dynamic_pointer_cast<sim::DravelMeter>(deviceOf(scenario, 24680135));
    return meter ? sim::expectedDravelDump(*meter, *meter->archive()) : QByteArray();
}

uint32_t u32(const QByteArray &b, int at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

void putU32(QByteArray &b, int at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

using Record = QByteArray;   // 512 bytes

// A dump taken apart: header and configuration, and each section's records in their
// stored order.
struct Dump {
    QByteArray head;
    std::array<std::vector<Record>, 5> sections;

    static Dump of(const QByteArray &bytes)
    {
        Dump d;
        const int firstAt = int(u32(bytes, 32));
        d.head = bytes.left(firstAt);
        for (int k = 0; k < 5; ++k) {
            const int size = k == 4 ? 8 : 512, at = int(u32(bytes, 32 + 8 * k)), n = int(u32(bytes, 36 + 8 * k));
            for (int i = 0; i < n; ++i)
                d.sections[size_t(k)].push_back(bytes.mid(at + i * size, size));
        }
        return d;
    }
    QByteArray build() const
    {
        QByteArray out = head;
        for (int k = 0; k < 5; ++k) {
            putU32(out, 32 + 8 * k, uint32_t(out.size()));
            putU32(out, 36 + 8 * k, uint32_t(sections[size_t(k)].size()));
            for (const Record &r : sections[size_t(k)])
                out += r;
        }
        return out;
    }
};

qint64 timeOf(const Record &r) { return archives::RecordEndMsecs(reinterpret_cast<const uint8_t *>(r.constData())); }

enum class Kind {
    DayByte, MonthByte, YearByte, HourByte, MinuteByte, Year2001, FiveYearsOn, RepeatNeighbour, Swap, Spike,
    StepBack, NaN, Inf, Zero, ZeroMark, AllZero, AllOnes, Restart, ClockForward, ClockBack, Count
};

const char *name(Kind k)
{
    static const char *names[] = {"day byte", "month byte", "year byte", "hour byte", "minute byte", "2001",
                                  "five years on", "repeats a neighbour", "swap", "spike", "step back", "NaN",
                                  "INF", "zero", "7FFF mark", "all zero", "all 0xFF", "restart",
                                  "clock forward", "clock back"};
    return names[int(k)];
}

struct Family {
    const char *name;
    QByteArray dump;
};

struct Case {
    Dump damaged;
    int section = 0;
    bool oldestFirst = false;      // as the undamaged section is stored
    std::vector<size_t> touched;   // stored places whose date bytes were changed or moved
    std::string what;
};

void setFloat(Record &r, int at, float v) { std::memcpy(r.data() + at, &v, 4); }
float floatAt(const Record &r, int at)
{
    float v;
    std::memcpy(&v, r.constData() + at, 4);
    return v;
}

// Damages record `at` of `section` in `kind`; the places whose dates changed go to touched.
void damage(Case &c, size_t at, Kind kind, std::mt19937 &random)
{
    std::vector<Record> &records = c.damaged.sections[size_t(c.section)];
    Record &r = records[at];
    const size_t n = records.size();
    const size_t neighbour = at + 1 < n ? at + 1 : at - 1;
    const int q = archives::fieldOffset(archives::tablecolumn::Q, 0);
    const int tp = archives::fieldOffset(archives::tablecolumn::Tp, 0);
    auto byte = [&](int i, int v) {
        r[i] = char(v);
        c.touched.push_back(at);
    };
    switch (kind) {
    case Kind::DayByte: byte(0, int(random() % 40)); break;
    case Kind::MonthByte: byte(1, int(random() % 16)); break;
    case Kind::YearByte: byte(2, int(random() % 256)); break;
    case Kind::HourByte: byte(3, int(random() % 30)); break;
    case Kind::MinuteByte: byte(4, 60 + int(random() % 10)); break;
    case Kind::Year2001: byte(2, 1); break;
    case Kind::FiveYearsOn: byte(2, uchar(r[2]) + 5); break;
    case Kind::RepeatNeighbour:
        r.replace(0, 6, records[neighbour].left(6));
        c.touched.push_back(at);
        break;
    case Kind::Swap:
        std::swap(records[at], records[neighbour]);
        c.touched.push_back(at);
        c.touched.push_back(neighbour);
        break;
    case Kind::Spike: setFloat(r, q, floatAt(r, q) * 1000 + 1000); break;
    case Kind::StepBack: setFloat(r, q, floatAt(r, q) * 0.5f); break;
    case Kind::NaN: setFloat(r, q, std::numeric_limits<float>::quiet_NaN()); break;
    case Kind::Inf: setFloat(r, tp, -std::numeric_limits<float>::infinity()); break;
    case Kind::Zero: setFloat(r, q, 0); break;
    case Kind::ZeroMark: r.replace(q, 4, QByteArray("\x00\x00\x7F\xFF", 4)); break;
    case Kind::AllZero:
        r.fill('\0');
        c.touched.push_back(at);
        break;
    case Kind::AllOnes:
        r.fill('\xFF');
        c.touched.push_back(at);
        break;
    case Kind::Restart:
    case Kind::ClockForward:
    case Kind::ClockBack:
        // From this record on, oldest to newest: readings start again near zero, or
        // the times move by a day forward, or by less than one interval back (the
        // hour byte of a daily or monthly record, the minute of an hourly one). Every
        // record stays as the meter wrote it.
        {
            const size_t from = c.oldestFirst ? at : 0, to = c.oldestFirst ? n : at + 1;
            if (kind == Kind::ClockForward) {
                // The meter's clock, which the dump's header states, went forward too.
                QByteArray &h = c.damaged.head;
                const QDateTime read = QDateTime(QDate(2000 + uchar(h[26]), uchar(h[25]), uchar(h[24])),
                                                 QTime(uchar(h[27]), uchar(h[28]), uchar(h[29])), Qt::UTC)
                                           .addDays(1);
                if (read.isValid()) {
                    h[24] = char(read.date().day());
                    h[25] = char(read.date().month());
                    h[26] = char(read.date().year() - 2000);
                }
            }
            const float base = floatAt(records[at], q);
            for (size_t i = from; i < to; ++i) {
                Record &x = records[i];
                if (kind == Kind::Restart) {
                    setFloat(x, q, floatAt(x, q) - base + 0.001f);
                } else if (timeOf(x) >= 0) {
                    QDateTime t = QDateTime::fromMSecsSinceEpoch(timeOf(x), Qt::UTC);
                    t = kind == Kind::ClockForward ? t.addDays(1) : t.addSecs(c.section == 0 ? -1800 : -3600);
                    // The record's end: hour byte 1..24 is the hour after its last.
                    x[0] = char(t.date().day());
                    x[1] = char(t.date().month());
                    x[2] = char(t.date().year() - 2000);
                    x[3] = char(t.time().hour() + 1);
                    x[4] = char(t.time().minute());
                }
            }
        }
        break;
    case Kind::Count: break;
    }
}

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

} // namespace

TEST(DamagedReads, RepairAndMergeKeepEveryGoodRecordAndNoDamagedOne)
{
    const Family families[] = {{"Dravel", demoDravelDump()}, {"KM-5", demoKm5Dump()}, {"SA-94", sa94YearDump()}};
    // Repair and merge make their files durable on disk; in memory that costs nothing.
    const bool inMemory = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    QTemporaryDir dir(inMemory ? QStringLiteral("/dev/shm/damagedreads-XXXXXX") : QDir::tempPath() + "/damagedreads-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(20251216);
    int cases = 0;
    for (const Family &family : families) {
        SCOPED_TRACE(family.name);
        ASSERT_GT(family.dump.size(), 992);
        Dump healthy = Dump::of(family.dump);
        // Ten days of hours are hours enough, and keep the files small.
        std::vector<Record> &hourly = healthy.sections[0];
        if (hourly.size() > 240) {
            const bool oldestFirst = timeOf(hourly.front()) < timeOf(hourly.back());
            hourly.erase(oldestFirst ? hourly.begin() : hourly.begin() + 240,
                         oldestFirst ? hourly.end() - 240 : hourly.end());
        }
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
                const Kind kind = Kind(random() % int(Kind::Count));
                c.what += std::string(name(kind)) + " at " + std::to_string(at) + "; ";
                damage(c, at, kind, random);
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
            Dump older = c.damaged, newer = c.damaged;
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
            const QString olderPath = dir.filePath("a.dvz"), newerPath = dir.filePath("b.dvz");
            for (const auto &[p, d] : {std::pair{olderPath, &older}, std::pair{newerPath, &newer}}) {
                QFile f(p);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(d->build());
            }
            const ws::MergeOutcome merged = ws::MergeArchiveDumps({olderPath, newerPath}, false, [](const QString &) {},
                                                                  dir.filePath("merged.dvz"));
            ASSERT_TRUE(merged.written);
            const std::vector<Record> union_ = readSection(merged.mergedPath, c.section);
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
