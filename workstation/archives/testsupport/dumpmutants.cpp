#include "workstation/archives/testsupport/dumpmutants.h"

#include "simulators/dravel.h"
#include "simulators/dravelarchive.h"
#include "simulators/km5.h"
#include "simulators/scenario.h"
#include "workstation/archives/recordfields.h"
#include "workstation/archives/recordlayout.h"

#include <QDateTime>
#include <QFile>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace archives::testing {

namespace {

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
    QFile f(QStringLiteral(VELTRANO_SOURCE_DIR "/scripts/demo.d/meters.scn"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

uint32_t u32(const QByteArray &b, int at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

void putU32(QByteArray &b, int at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

} // namespace

QByteArray DemoDravelDump()
{
    return DemoDravelDump(11111111);
}

QByteArray DemoDravelDump(uint32_t number)
{
    const auto meter = std::dynamic_pointer_cast<sim::DravelMeter>(deviceOf(demoScenario(), number));
    return meter ? sim::expectedDravelDump(*meter, *meter->archive()) : QByteArray();
}

QByteArray DemoKm5Dump()
{
    const auto meter = std::dynamic_pointer_cast<sim::Km5Meter>(deviceOf(demoScenario(), 33333333));
    return meter ? meter->expectedDump({}) : QByteArray();
}

QByteArray Sa94YearDump()
{
    const QString scenario = QStringLiteral("[device]\nkind = dravel\nnumber = 24680135\ntransport = udp\n"
                                            "address = 127.0.0.63\nport = 4001\nmodel = A\nversion = 06.54\n"
                                            "archive.clock = 14.03.22 10:15:00\narchive.season = 14.03.21\n");
    const auto meter = std::dynamic_pointer_cast<sim::DravelMeter>(deviceOf(scenario, 24680135));
    return meter ? sim::expectedDravelDump(*meter, *meter->archive()) : QByteArray();
}

namespace {

void putBe16(QByteArray &b, int at, uint16_t v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xFF);
}

void putBe32(QByteArray &b, int at, uint32_t v)
{
    putBe16(b, at, uint16_t(v >> 16));
    putBe16(b, at + 2, uint16_t(v & 0xFFFF));
}

// A ВИС.Т's 736-byte configuration block: heat system 1 of type 0 whose word at 12
// names a return flow (scheme 22), supply and return channels of DN 50 ranging
// 0,24..60,00 m3/h; heat systems 2 and 3 of no type.
QByteArray visTConfiguration()
{
    QByteArray b(992, '\0');
    putBe16(b, 260 + 12, 50);
    putBe16(b, 260 + 14, 50);
    for (int k = 0; k < 3; ++k) {
        const int block = 338 + 151 * k;
        b[block + 119] = char(k == 0 ? 0 : 7);
        if (k != 0)
            continue;
        putBe32(b, block + 12, 0x00010000);
        for (int c = 0; c < 2; ++c) {
            const int sub = block + 17 + 33 * c;
            putBe16(b, sub + 2, 250);
            putBe32(b, sub + 4, 6000);
            b[sub + 8] = char(2);
        }
    }
    return b.mid(256);
}

} // namespace

QByteArray DemoVisTDump()
{
    const MutantDump km5 = MutantDump::of(DemoKm5Dump());
    if (km5.head.size() < 256)
        return QByteArray();
    MutantDump d;
    d.head = km5.head.left(256) + visTConfiguration();
    d.head.replace(0, 8, QByteArray("DRAVL T\0", 8));
    d.head[12] = char(22);
    d.head[13] = d.head[14] = d.head[15] = char(63);
    d.head[22] = char(992 & 0xFF);
    d.head[23] = char(992 >> 8);
    // The return volume a ВИС.Т counts beside the supply's: a fixed share of it.
    constexpr float kReturnShare = 0.97f;
    constexpr int kV1 = 48, kV2 = 52, kHeaderV1 = 96, kHeaderV2 = 100, kHeaderV3 = 104;
    const float v1 = MutantFloat(d.head, kHeaderV3);
    SetMutantFloat(d.head, kHeaderV1, v1);
    SetMutantFloat(d.head, kHeaderV2, v1 * kReturnShare);
    SetMutantFloat(d.head, kHeaderV3, 0.0f);
    for (int section : {0, 2, 3, 4})
        d.sections[size_t(section)] = km5.sections[size_t(section)];
    for (int section : {0, 2, 3})
        for (MutantRecord &r : d.sections[size_t(section)])
            if (std::isfinite(MutantFloat(r, kV1)) && MutantFloat(r, kV1) >= 0)
                SetMutantFloat(r, kV2, MutantFloat(r, kV1) * kReturnShare);
    return d.build();
}

MutantDump MutantDump::of(const QByteArray &bytes)
{
    MutantDump d;
    const int firstAt = int(u32(bytes, 32));
    d.head = bytes.left(firstAt);
    for (int k = 0; k < 5; ++k) {
        const int size = k == 4 ? 8 : 512, at = int(u32(bytes, 32 + 8 * k)), n = int(u32(bytes, 36 + 8 * k));
        for (int i = 0; i < n; ++i)
            d.sections[size_t(k)].push_back(bytes.mid(at + i * size, size));
    }
    return d;
}

QByteArray MutantDump::build() const
{
    QByteArray out = head;
    for (int k = 0; k < 5; ++k) {
        putU32(out, 32 + 8 * k, uint32_t(out.size()));
        const std::vector<MutantRecord> &records = sections[size_t(k)];
        const std::set<size_t> &lost = removed[size_t(k)];
        size_t kept = 0;
        for (size_t i = 0; i < records.size(); ++i)
            if (!lost.count(i)) {
                out += records[i];
                ++kept;
            }
        putU32(out, 36 + 8 * k, uint32_t(kept));
    }
    return out;
}

qint64 MutantRecordTime(const MutantRecord &r)
{
    return archives::RecordEndMsecs(reinterpret_cast<const uint8_t *>(r.constData()));
}

void SetMutantFloat(MutantRecord &r, int at, float v) { std::memcpy(r.data() + at, &v, 4); }

float MutantFloat(const MutantRecord &r, int at)
{
    float v;
    std::memcpy(&v, r.constData() + at, 4);
    return v;
}

const char *MutantKindName(MutantKind k)
{
    static const char *names[] = {"day byte", "month byte", "year byte", "hour byte", "minute byte", "2001",
                                  "five years on", "repeats a neighbour", "swap", "spike", "step back", "NaN",
                                  "INF", "zero", "7FFF mark", "all zero", "all 0xFF", "restart",
                                  "clock forward", "clock back", "run of damaged readings",
                                  "damage before a restart", "clock change, then a spike", "removed",
                                  "run removed", "day's end removed"};
    return names[int(k)];
}

namespace {

// The stored place `steps` records newer than `at` (none: n).
size_t newer(const MutantCase &c, size_t at, size_t steps, size_t n)
{
    if (c.oldestFirst)
        return at + steps < n ? at + steps : n;
    return at >= steps ? at - steps : n;
}

// The median growth of the float at `offset` from one record to the next newer one (a
// record of amounts: its amount).
float usualGrowth(const MutantCase &c, int offset)
{
    const std::vector<MutantRecord> &records = c.damaged.sections[size_t(c.section)];
    std::vector<float> growths;
    for (size_t i = 0; i + 1 < records.size(); ++i) {
        const float a = MutantFloat(records[i], offset), b = MutantFloat(records[i + 1], offset);
        const float g = c.intervalAmounts ? a : c.oldestFirst ? b - a : a - b;
        if (std::isfinite(g) && g > 0)
            growths.push_back(g);
    }
    if (growths.empty())
        return 1.0f;
    std::nth_element(growths.begin(), growths.begin() + std::ptrdiff_t(growths.size() / 2), growths.end());
    return growths[growths.size() / 2];
}

void spoil(MutantCase &c, size_t place, int offset, Spoil how, float spike = 0)
{
    MutantRecord &r = c.damaged.sections[size_t(c.section)][place];
    switch (how) {
    case Spoil::Zero: SetMutantFloat(r, offset, 0); break;
    case Spoil::ZeroMark: r.replace(offset, 4, QByteArray("\x00\x00\x7F\xFF", 4)); break;
    case Spoil::StepBack: SetMutantFloat(r, offset, MutantFloat(r, offset) * 0.5f); break;
    case Spoil::Spike:
        SetMutantFloat(r, offset, spike > 0 ? MutantFloat(r, offset) + spike : MutantFloat(r, offset) * 1000 + 1000);
        break;
    case Spoil::NoNumber: SetMutantFloat(r, offset, std::numeric_limits<float>::quiet_NaN()); break;
    }
    c.spoiled.push_back({place, offset, how});
}

// The count a single-record kind spoils: one of the case's, heat system 1's Q where it
// names none (no number is drawn for one).
int countOf(const MutantCase &c, std::mt19937 &random)
{
    if (c.counts.empty())
        return archives::fieldOffset(2, 0);
    return c.counts.size() == 1 ? c.counts.front() : c.counts[random() % c.counts.size()];
}

// A run of 1 to 10 records from `at` on whose reading of one counting column (of the
// case's heat system half the time, else another) is spoiled one way.
void spoilRun(MutantCase &c, size_t at, std::mt19937 &random)
{
    const size_t n = c.damaged.sections[size_t(c.section)].size();
    static const int columns[] = {2, 3, 4, 8, 9, 22};   // Q, M1, M2, V1, V2, Tp
    const int system = random() % 2 ? c.system : (c.system + 1 + int(random() % 3)) % 4;
    const int offset = archives::fieldOffset(columns[random() % std::size(columns)], system);
    const Spoil how = Spoil(random() % 4);
    const size_t length = 1 + random() % 10;
    for (size_t k = 0; k < length; ++k) {
        const size_t place = newer(c, at, k, n);
        if (place >= n)
            break;
        spoil(c, place, offset, how);
    }
}

// The stored place of the last record of the day of hourly record `at` (its hour byte
// 24), `at` itself where none lies within a day of it or the section is not hourly.
size_t dayEndOf(const MutantCase &c, size_t at)
{
    const std::vector<MutantRecord> &records = c.damaged.sections[size_t(c.section)];
    if (c.section != 0)
        return at;
    const MutantRecord &r = records[at];
    for (size_t i = at >= 24 ? at - 24 : 0; i < std::min(records.size(), at + 25); ++i) {
        const MutantRecord &e = records[i];
        if (e[0] == r[0] && e[1] == r[1] && e[2] == r[2] && uchar(e[3]) == 24)
            return i;
    }
    return at;
}

} // namespace

void DamageMutant(MutantCase &c, size_t at, MutantKind kind, std::mt19937 &random)
{
    std::vector<MutantRecord> &records = c.damaged.sections[size_t(c.section)];
    MutantRecord &r = records[at];
    const size_t n = records.size();
    const size_t neighbour = at + 1 < n ? at + 1 : at - 1;
    const int tp = archives::fieldOffset(22, c.system);
    const bool single = kind == MutantKind::Spike || kind == MutantKind::StepBack || kind == MutantKind::NaN
        || kind == MutantKind::Zero || kind == MutantKind::ZeroMark || kind == MutantKind::Restart
        || kind == MutantKind::RunBeforeRestart || kind == MutantKind::ClockThenSpike;
    const int q = single ? countOf(c, random) : archives::fieldOffset(2, 0);
    auto byte = [&](int i, int v) {
        r[i] = char(v);
        c.touched.push_back(at);
    };
    switch (kind) {
    case MutantKind::DayByte: byte(0, int(random() % 40)); break;
    case MutantKind::MonthByte: byte(1, int(random() % 16)); break;
    case MutantKind::YearByte: byte(2, int(random() % 256)); break;
    case MutantKind::HourByte: byte(3, int(random() % 30)); break;
    case MutantKind::MinuteByte: byte(4, 60 + int(random() % 10)); break;
    case MutantKind::Year2001: byte(2, 1); break;
    case MutantKind::FiveYearsOn: byte(2, uchar(r[2]) + 5); break;
    case MutantKind::RepeatNeighbour:
        r.replace(0, 6, records[neighbour].left(6));
        c.touched.push_back(at);
        break;
    case MutantKind::Swap:
        std::swap(records[at], records[neighbour]);
        c.touched.push_back(at);
        c.touched.push_back(neighbour);
        break;
    case MutantKind::Spike: spoil(c, at, q, Spoil::Spike); break;
    case MutantKind::StepBack: spoil(c, at, q, Spoil::StepBack); break;
    case MutantKind::NaN: spoil(c, at, q, Spoil::NoNumber); break;
    case MutantKind::Inf:
        SetMutantFloat(r, tp, -std::numeric_limits<float>::infinity());
        c.spoiled.push_back({at, tp, Spoil::NoNumber});
        break;
    case MutantKind::Zero: spoil(c, at, q, Spoil::Zero); break;
    case MutantKind::ZeroMark: spoil(c, at, q, Spoil::ZeroMark); break;
    case MutantKind::AllZero:
        r.fill('\0');
        c.touched.push_back(at);
        break;
    case MutantKind::AllOnes:
        r.fill('\xFF');
        c.touched.push_back(at);
        break;
    case MutantKind::Restart:
    case MutantKind::ClockForward:
    case MutantKind::ClockBack:
        // From this record on, oldest to newest: readings start again near zero, or
        // the times move by a day forward, or by less than one interval back (the
        // hour byte of a daily or monthly record, the minute of an hourly one). Every
        // record stays as the meter wrote it.
        {
            const size_t from = c.oldestFirst ? at : 0, to = c.oldestFirst ? n : at + 1;
            if (kind == MutantKind::ClockForward) {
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
            // The 7FFF mark reads 0; a record of amounts holds its own interval's, which
            // no restart of the meter's count changes.
            const bool mark = records[at].mid(q, 4) == QByteArray("\x00\x00\x7F\xFF", 4);
            const float base = mark || !std::isfinite(MutantFloat(records[at], q)) ? 0.0f : MutantFloat(records[at], q);
            if (kind == MutantKind::Restart && !c.intervalAmounts)
                c.restarts.push_back({at, q, Spoil::Zero});
            // A new count's first reading: the hours or units since the meter started it
            // again, or none at all (every other place), which a row shows as a reading of 0.
            const float startAt = at % 2 == 0 ? 0.0f : 0.001f;
            for (size_t i = from; i < to; ++i) {
                MutantRecord &x = records[i];
                if (kind == MutantKind::Restart && c.intervalAmounts) {
                    break;
                } else if (kind == MutantKind::Restart) {
                    SetMutantFloat(x, q, MutantFloat(x, q) - base + startAt);
                } else if (MutantRecordTime(x) >= 0) {
                    QDateTime t = QDateTime::fromMSecsSinceEpoch(MutantRecordTime(x), Qt::UTC);
                    t = kind == MutantKind::ClockForward ? t.addDays(1) : t.addSecs(c.section == 0 ? -1800 : -3600);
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
    case MutantKind::ReadingRun: spoilRun(c, at, random); break;
    case MutantKind::RunBeforeRestart: {
        // The spike first: the restart takes the readings from `at` on as they are.
        const float spike = 30.0f * usualGrowth(c, q);
        const size_t length = 1 + random() % 3;
        const std::vector<int> counts = std::exchange(c.counts, {q});
        DamageMutant(c, at, MutantKind::Restart, random);
        c.counts = counts;
        for (size_t k = 1; k <= length; ++k) {
            const size_t place = c.oldestFirst ? (at >= k ? at - k : n) : (at + k < n ? at + k : n);
            if (place >= n)
                break;
            spoil(c, place, q, Spoil::Spike, spike);
        }
        break;
    }
    case MutantKind::ClockThenSpike: {
        const MutantKind clock = random() % 2 ? MutantKind::ClockForward : MutantKind::ClockBack;
        DamageMutant(c, at, clock, random);
        const size_t after = newer(c, at, 1, n);
        if (after < n)
            spoil(c, after, q, Spoil::Spike);
        break;
    }
    case MutantKind::Removed: c.damaged.removed[size_t(c.section)].insert(at); break;
    case MutantKind::RemovedRun:
        for (size_t k = 0, length = 2 + random() % 9; k < length && newer(c, at, k, n) < n; ++k)
            c.damaged.removed[size_t(c.section)].insert(newer(c, at, k, n));
        break;
    case MutantKind::RemovedDayEnd: c.damaged.removed[size_t(c.section)].insert(dayEndOf(c, at)); break;
    case MutantKind::Count: break;
    }
}

} // namespace archives::testing
