// The heating season the demo's meters tell: records of whole periods whose readings only
// grow, hours without power missing from the hourly ring with the power-off time grown by
// as much, the events of every incident, and the same season in the KM-5 and in the
// collector's sectors.
#include "simulators/dravel.h"
#include "simulators/dravelarchive.h"
#include "simulators/km5.h"
#include "simulators/meteringstory.h"
#include "simulators/sectorcollector.h"

#include "protocol/dumpbytes.h"
#include "protocol/dumprecords.h"

#include <QSet>
#include <cstring>
#include <gtest/gtest.h>

using sim::MeteringStory;

namespace {

const QDate kFirst(2025, 10, 1);
const QDateTime kClock(QDate(2026, 1, 20), QTime(10, 30));

float floatAt(const QByteArray &bytes, int offset)
{
    float v;
    std::memcpy(&v, bytes.constData() + offset, sizeof v);
    return v;
}

} // namespace

TEST(MeteringStory, TheSeasonIsTheSameForTheSameSeedAndItsReadingsOnlyGrow)
{
    const MeteringStory a(kFirst, kClock, 11111111), b(kFirst, kClock, 11111111), c(kFirst, kClock, 22222222);
    // 1.10.25 0:00 to 20.01.26 10:00: 111 days and 10 hours.
    ASSERT_EQ(a.hourCount(), 111 * 24 + 10);
    int differences = 0;
    for (int i = 0; i < a.hourCount(); ++i) {
        EXPECT_EQ(a.hour(i).t1[0], b.hour(i).t1[0]);
        differences += a.hour(i).tOut != c.hour(i).tOut ? 1 : 0;
    }
    EXPECT_GT(differences, 0);
    for (int s = 0; s < MeteringStory::Systems; ++s) {
        for (int i = 0; i < a.hourCount(); ++i) {
            const MeteringStory::Readings before = a.readingsAfter(s, i), after = a.readingsAfter(s, i + 1);
            ASSERT_GE(after.q, before.q);
            ASSERT_GE(after.m1, before.m1);
            ASSERT_GE(after.m2, before.m2);
            ASSERT_GE(after.v1, before.v1);
            // Every hour is counted once: with power (operating or failed) or without.
            ASSERT_DOUBLE_EQ(after.tp + after.te + after.tu - before.tp - before.te - before.tu, 1.0);
        }
    }
}

TEST(MeteringStory, NightsAreColderThanAfternoonsAndTheSupplyFollows)
{
    const MeteringStory s(kFirst, kClock, 11111111);
    double night = 0, afternoon = 0, nightSupply = 0, afternoonSupply = 0;
    for (int day = 0; day < 100; ++day) {
        night += s.hour(day * 24 + 3).tOut;            // 3:00 to 4:00
        afternoon += s.hour(day * 24 + 14).tOut;       // 14:00 to 15:00
        nightSupply += s.hour(day * 24 + 3).t1[0];
        afternoonSupply += s.hour(day * 24 + 14).t1[0];
    }
    EXPECT_LT(night + 500, afternoon);   // 5 °C colder on average
    EXPECT_GT(nightSupply, afternoonSupply);
}

TEST(MeteringStory, EveryIncidentHasItsEvents)
{
    const MeteringStory s(kFirst, kClock, 33333333);
    QMap<int, int> begins, ends;
    for (const MeteringStory::Event &e : s.events()) {
        ((e.code & 0x80) ? begins : ends)[e.code & 0x7F] += 1;
        EXPECT_LT(e.at, kClock);
    }
    EXPECT_EQ(begins.value(MeteringStory::PowerFailure), 3);
    EXPECT_EQ(ends.value(MeteringStory::PowerFailure), 3);
    EXPECT_EQ(begins.value(MeteringStory::ProgramRestart), 3);
    EXPECT_EQ(begins.value(MeteringStory::EmptyPipe), 1);
    EXPECT_EQ(ends.value(MeteringStory::EmptyPipe), 1);
    EXPECT_EQ(begins.value(MeteringStory::FlowOutOfRange), 2);
    EXPECT_EQ(begins.value(MeteringStory::CaseOpened), 2);
    for (int i = 1; i < s.events().size(); ++i)
        EXPECT_LE(s.events()[i - 1].at, s.events()[i].at);
    // One power cut in the last ten days, so the last hours show it.
    int unpoweredLately = 0;
    for (int i = s.hourCount() - 240; i < s.hourCount(); ++i)
        unpoweredLately += s.hour(i).powered ? 0 : 1;
    EXPECT_EQ(unpoweredLately, 3);
}

TEST(DravelSeason, HoursWithoutPowerLeaveNoRecordAndTheNextCountsThem)
{
    sim::DravelArchive a(11111111);
    a.setClock(kClock);
    a.setSeason(kFirst);
    const MeteringStory story(kFirst, kClock, 11111111);
    const int unpowered = 3 + 5 + 2;
    // One record before the season (readings 0) in every section.
    EXPECT_EQ(a.ring(0).total, uint32_t(1 + story.hourCount() - unpowered));
    EXPECT_EQ(a.ring(0).lastIndex, 744);   // a month of hours
    EXPECT_EQ(a.ring(1).total, 112u);      // 30.09.25, then every whole day
    EXPECT_EQ(a.ring(2).total, 4u);        // September, October, November, December
    EXPECT_EQ(a.ring(3).total, 2u);        // 2024, 2025 (from October)
    EXPECT_EQ(a.ring(4).total, uint32_t(story.events().size()));

    int gaps = 0;
    for (uint32_t seq = 1; seq < a.ring(0).total; ++seq) {
        const protocol::DumpRecord before = a.record(0, seq - 1), after = a.record(0, seq);
        const QDateTime t0(QDate(2000 + before.stamp().year, before.stamp().month, before.stamp().day),
                           QTime(before.stamp().hour - 1, 0));
        const QDateTime t1(QDate(2000 + after.stamp().year, after.stamp().month, after.stamp().day),
                           QTime(after.stamp().hour - 1, 0));
        const int hours = int(t0.secsTo(t1) / 3600);
        const QByteArray b0 = before.toBytes(), b1 = after.toBytes();
        // Tu at 24 grows by the hours that have no record; M1 of both systems never falls.
        EXPECT_FLOAT_EQ(floatAt(b1, 24) - floatAt(b0, 24), float(hours - 1));
        EXPECT_GE(floatAt(b1, 36), floatAt(b0, 36));
        EXPECT_GE(floatAt(b1, 36 + 119), floatAt(b0, 36 + 119));
        gaps += hours > 1 ? 1 : 0;
    }
    EXPECT_EQ(gaps, 3);
    // The newest daily record is the day before the clock's, stamped at its hour 24.
    const protocol::DumpStamp newestDay = a.record(1, 111).stamp();
    EXPECT_EQ(newestDay.day, 19);
    EXPECT_EQ(newestDay.month, 1);
    EXPECT_EQ(newestDay.hour, 24);
    // Events carry their codes.
    QSet<int> codes;
    for (uint32_t seq = 0; seq < a.ring(4).total; ++seq)
        codes << (a.event(seq).code & 0x7F);
    EXPECT_EQ(codes, (QSet<int>{4, 16, 26, 98, 122}));
}

// A day is 24 hours: between two daily records of a Dravel, the operating time Tp and
// the counters Tu (power), Te (failure), Tgd and Tgu (flow limits) of heat system 0 grow
// by 24 in all, so a statement's time balance holds. The two evenings of flow above the
// limit (four hours each) are Tgu, not Tp: 8 hours of Tgu in all.
TEST(DravelSeason, EveryDaysOperatingTimeAndCountersAddUpToItsHours)
{
    sim::DravelArchive a(11111111);
    a.setClock(kClock);
    a.setSeason(kFirst);
    const int heatSystem0 = protocol::DumpRecord::systemOffset(0);
    const auto counters = [&](const QByteArray &r, int offset) { return floatAt(r, heatSystem0 + offset); };
    float tgu = 0;
    for (uint32_t seq = 1; seq < a.ring(1).total; ++seq) {
        const QByteArray before = a.record(1, seq - 1).toBytes(), after = a.record(1, seq).toBytes();
        float day = floatAt(after, 24) - floatAt(before, 24);   // Tu
        for (int offset : {29, 33, 37, 41, 45})                  // Tp, Te, Tdt, Tgu, Tgd
            day += counters(after, offset) - counters(before, offset);
        EXPECT_NEAR(day, 24.0f, 1e-3f) << seq;
        tgu += counters(after, 41) - counters(before, 41);
    }
    EXPECT_NEAR(tgu, 8.0f, 1e-3f);
}

// An SA-94 keeps in each record the times of its own period where a Dravel keeps running
// counters: Tu, Tgu (the field half the hours) and, hourly, Tp. The readings and a day's
// Tp reading stay the Dravel's. Over the season the days hold the 10 hours without power
// and the 8 hours of flow above the limit; an hourly record, of an hour with power, holds
// no power-off time, and its hour is operating, above the limit or failed.
TEST(DravelSeason, AnSa94RecordHoldsTheTimesOfItsOwnPeriod)
{
    sim::DravelArchive dravel(11111111), sa94(11111111);
    for (sim::DravelArchive *a : {&dravel, &sa94}) {
        a->setClock(kClock);
        a->setSeason(kFirst);
    }
    sa94.setIntervalTimes(true);
    const int system0 = protocol::DumpRecord::systemOffset(0);
    const int tp = system0 + 29, te = system0 + 33, tgu = system0 + 41, q = system0 + 21;
    float tu = 0, flowHigh = 0;
    for (uint32_t seq = 1; seq < sa94.ring(1).total; ++seq) {
        const QByteArray d0 = dravel.record(1, seq - 1).toBytes(), d1 = dravel.record(1, seq).toBytes();
        const QByteArray r = sa94.record(1, seq).toBytes();
        EXPECT_FLOAT_EQ(floatAt(r, 24), floatAt(d1, 24) - floatAt(d0, 24)) << seq;
        EXPECT_NEAR(2 * floatAt(r, tgu), floatAt(d1, tgu) - floatAt(d0, tgu), 1e-4) << seq;
        EXPECT_EQ(floatAt(r, tp), floatAt(d1, tp)) << seq;
        EXPECT_EQ(floatAt(r, q), floatAt(d1, q)) << seq;
        tu += floatAt(r, 24);
        flowHigh += 2 * floatAt(r, tgu);
    }
    EXPECT_FLOAT_EQ(tu, 10.0f);
    EXPECT_FLOAT_EQ(flowHigh, 8.0f);
    for (uint32_t seq = 1; seq < sa94.ring(0).total; ++seq) {
        const QByteArray d0 = dravel.record(0, seq - 1).toBytes(), d1 = dravel.record(0, seq).toBytes();
        const QByteArray r = sa94.record(0, seq).toBytes();
        EXPECT_EQ(floatAt(r, 24), 0.0f) << seq;
        EXPECT_NEAR(floatAt(r, tp) + 2 * floatAt(r, tgu) + floatAt(d1, te) - floatAt(d0, te), 1.0f, 1e-3) << seq;
        EXPECT_EQ(floatAt(r, q), floatAt(d1, q)) << seq;
    }
    // The record before the season holds nothing.
    const QByteArray oldest = sa94.record(0, 0).toBytes();
    EXPECT_EQ(floatAt(oldest, 24), 0.0f);
    EXPECT_EQ(floatAt(oldest, tp), 0.0f);
}

// Answer byte 5 = 0xFE means "no such part", so no part of a record the meter holds may
// begin with it; the reading that would (the first day's M1 of 11111111) is one step of
// its last bit lower and still within a millionth of the story's.
TEST(DravelSeason, NoRecordPartBeginsWithTheNoSuchPartMark)
{
    sim::DravelArchive a(11111111);
    a.setClock(kClock);
    a.setSeason(kFirst);
    for (int section = 0; section < 4; ++section) {
        for (uint32_t seq = 0; seq < a.ring(section).total; ++seq) {
            for (int s = 0; s < protocol::HeatSystemCount; ++s) {
                ASSERT_NE(uint8_t(a.integratorPart(section, seq, s).at(0)), 0xFE) << section << " " << seq;
                ASSERT_NE(uint8_t(a.averagePart(section, seq, s).at(0)), 0xFE) << section << " " << seq;
            }
        }
    }
    const MeteringStory story(kFirst, kClock, 11111111);
    const float firstDayM1 = floatAt(a.record(1, 1).toBytes(), protocol::DumpRecord::systemOffset(0));
    EXPECT_NEAR(firstDayM1, story.readingsAfter(0, 24).m1, 1e-6 * story.readingsAfter(0, 24).m1);
    EXPECT_GT(firstDayM1, 150.0f);
}

// A season's meter keeps its configuration in the EEPROM that a dump copies: its heads
// (blocks with an address) and per heat system the scheme and the heads of its flows,
// pressures and temperatures, so the empty-pipe events of head 1 belong to the flow
// that head 1 feeds. The bytes are laid out here by hand from the sources.
TEST(DravelSeason, TheEepromHoldsTheMetersConfiguration)
{
    sim::DravelMeter meter(11111111);
    QString error;
    ASSERT_TRUE(meter.configure({{"archive.clock", "20.01.26 10:30:00"}, {"archive.season", "01.10.25"},
                                 {"block.0", "0x1F111111 0 0"}, {"block.1", "0x00A1B2C3 50 0"},
                                 {"block.2", "0x00A1B2C4 50 0"}, {"block.9", "0x00C00009 50 0"},
                                 {"ts0.scheme", "24"}, {"ts0.sources", "0x01 0x02 0 0x00 0x01 0 0 0x00 0x02 0 0"},
                                 {"ts1.scheme", "24"}, {"ts1.sources", "0x02 0x01 0 0x21 0x00 0 0 0x12 0x00 0 0"},
                                 {"ts2.scheme", "63"}, {"ts3.scheme", "63"}},
                                &error))
        << error.toStdString();
    QByteArray expected(640, '\0');
    expected[16] = 3;      // slots 0 to 2 (block 9 has no slot)
    expected[17] = 0x07;   // all three in use
    expected.replace(32, 12, QByteArray::fromHex("11 11 11 1F C3 B2 A1 00 C4 B2 A1 00"));
    // Heat system 0: scheme 24; flows G1 head 1, G2 head 2 (1 | 2 << 5); pressures P1
    // head 0, P2 head 2 (2 << 4); temperatures t1 head 0, t2 head 1 (1 << 5).
    expected.replace(160, 9, QByteArray::fromHex("18 41 00 20 00 20 00 00 00"));
    // Heat system 1: flows the other way round (2 | 1 << 5); P1 head 2 channel 1
    // (2 | 8); t1 head 1 channel 2 (1 | 2 << 3).
    expected.replace(169, 9, QByteArray::fromHex("18 22 00 0A 00 11 00 00 00"));
    expected[178] = 63;
    expected[187] = 63;
    EXPECT_EQ(meter.archive()->eepromBytes(0, 640).toHex(' '), expected.toHex(' '));

    // A meter without a season keeps the pseudo-random bytes.
    sim::DravelMeter plain(11111111);
    ASSERT_TRUE(plain.configure({{"archive.clock", "20.01.26 10:30:00"}, {"block.1", "0x00A1B2C3 50 0"}}, &error));
    EXPECT_EQ(plain.archive()->eepromBytes(0, 640), sim::DravelArchive(11111111).eepromBytes(0, 640));
}

TEST(Km5Season, RecordsHoldTheAmountsOfTheirHoursAndADayTheSumOfItsHours)
{
    sim::Km5Meter meter(33333333);
    QString error;
    ASSERT_TRUE(meter.configure({{"clock", "20.01.26 10:30:00"}, {"season", "01.10.25"}}, &error))
        << error.toStdString();
    ASSERT_EQ(meter.written(1), 112);
    // The last day, 19.01.26: its record against the sum of its hourly records.
    const QByteArray day = meter.recordAnswer(1, 111);
    EXPECT_EQ(uint8_t(day[6]), 0x19);
    EXPECT_EQ(uint8_t(day[10]), 0x24);
    double q = 0, tp = 0;
    for (int seq = 0; seq < meter.written(0); ++seq) {
        const QByteArray hour = meter.recordAnswer(0, seq);
        if (uint8_t(hour[6]) == 0x19 && uint8_t(hour[7]) == 0x01) {
            q += floatAt(hour, 61);
            tp += floatAt(hour, 65);
        }
        ASSERT_GE(floatAt(hour, 61), 0.0f);
    }
    EXPECT_NEAR(floatAt(day, 61), q, 1e-3);
    EXPECT_NEAR(floatAt(day, 65), tp, 1e-4);
    EXPECT_GT(floatAt(day, 61), 1.0f);
}

TEST(CollectorSeason, TheCollectorKeepsTheNewestRecordsOfTheSeason)
{
    sim::SectorCollector collector(1122);
    QString error;
    ASSERT_TRUE(collector.configure({{"dravel", "11111111"}, {"km5", "33333333"}, {"season", "01.10.25"},
                                     {"stamp", "20.01.26 10:30:15"}, {"dravel.schemes", "49 49 63 63"}},
                                    &error))
        << error.toStdString();
    // The Dravel's dump: 500 hourly records, every day, month and year, every event,
    // newest first; the newest hourly record is that of the meter's own season.
    const QByteArray dvz = collector.expectedDump(11111111);
    sim::DravelArchive meter(11111111);
    meter.setClock(QDateTime(QDate(2026, 1, 20), QTime(10, 30, 15)));
    meter.setSeason(kFirst);
    const uint32_t hourlyCount = protocol::le::getU32(reinterpret_cast<const uint8_t *>(dvz.constData()) + 36);
    EXPECT_EQ(hourlyCount, 500u);
    EXPECT_EQ(protocol::le::getU32(reinterpret_cast<const uint8_t *>(dvz.constData()) + 44), 112u);
    const uint32_t hourlyAt = protocol::le::getU32(reinterpret_cast<const uint8_t *>(dvz.constData()) + 32);
    const QByteArray newest = meter.record(0, meter.ring(0).total - 1).toBytes();
    EXPECT_TRUE(dvz.mid(int(hourlyAt), 155) == newest.left(155));
    EXPECT_EQ(uint8_t(dvz[12]), 49);
    EXPECT_EQ(uint8_t(dvz[13]), 49);
    // Without dravel.version the sector header names the collector's default version.
    EXPECT_EQ(dvz.mid(16, 5), QByteArray("01.23"));

    // The KM-5's hourly amounts are never negative.
    const QByteArray km5 = collector.expectedDump(33333333);
    const auto *h = reinterpret_cast<const uint8_t *>(km5.constData());
    // Its M2, volume and Tp totals (header places 2, 6 and 7) are those the meter shows:
    // totals items 3, 4 and 5.
    sim::Km5Meter km5Meter(33333333);
    ASSERT_TRUE(km5Meter.configure({{"clock", "20.01.26 10:30:15"}, {"season", "01.10.25"}}, &error));
    EXPECT_EQ(floatAt(km5, 80 + 4 * 2), km5Meter.total(3));
    EXPECT_EQ(floatAt(km5, 80 + 4 * 6), km5Meter.total(4));
    EXPECT_EQ(floatAt(km5, 80 + 4 * 7), km5Meter.total(5));
    EXPECT_GT(km5Meter.total(4), 166000.0f);
    const uint32_t at = protocol::le::getU32(h + 32), count = protocol::le::getU32(h + 36);
    EXPECT_EQ(count, 745u);
    for (uint32_t i = 0; i < count; ++i) {
        const QByteArray r = km5.mid(int(at + 512 * i), 512);
        for (int offset : {36, 40, 48, 57, 65})
            ASSERT_GE(floatAt(r, offset), 0.0f) << i << " " << offset;
    }
}

// A collector holding an SA-94's season (model A) holds the records as that meter keeps
// them: the newest hourly one has its own hour's times.
TEST(CollectorSeason, AnSa94sRecordsAreTheMetersOwn)
{
    sim::SectorCollector collector(1122);
    sim::SectorCollector::DravelArchiveSpec spec;
    spec.meter = 24680135;
    spec.sectors = {0, 1, 2};
    spec.schemeCodes = {16, 63, 63, 63};
    spec.counts = {100, 30, 4, 2, 20};
    spec.model = 'A';
    spec.stamp = {20, 1, 26, 10, 30, 15};
    spec.season = kFirst;
    collector.addDravelArchive(spec);
    const QByteArray dump = collector.expectedDump(24680135);
    ASSERT_GT(dump.size(), 1024);
    EXPECT_EQ(dump[6], 'A');
    sim::DravelArchive meter(24680135);
    meter.setClock(QDateTime(QDate(2026, 1, 20), QTime(10, 30, 15)));
    meter.setSeason(kFirst);
    meter.setIntervalTimes(true);
    const uint32_t hourlyAt = protocol::le::getU32(reinterpret_cast<const uint8_t *>(dump.constData()) + 32);
    const QByteArray newest = meter.record(0, meter.ring(0).total - 1).toBytes();
    EXPECT_TRUE(dump.mid(int(hourlyAt), 155) == newest.left(155));
    EXPECT_LE(floatAt(newest, 65), 1.0f);
}

// The demo's collector names the version it read from the meter, as the meter's own
// dump does.
TEST(CollectorSeason, TheDravelsVersionIsTheOneTheScenarioGives)
{
    sim::SectorCollector collector(1122);
    QString error;
    ASSERT_TRUE(collector.configure({{"dravel", "11111111"}, {"dravel.version", "06.54"}, {"season", "01.10.25"},
                                     {"stamp", "20.01.26 10:30:15"}},
                                    &error))
        << error.toStdString();
    EXPECT_EQ(collector.expectedDump(11111111).mid(16, 5), QByteArray("06.54"));
}
