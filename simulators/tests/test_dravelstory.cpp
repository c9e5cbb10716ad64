// The simulated Dravel's metering story: what its records carry, stamped with the last
// hour they cover, and the record answers a reader assembles them from.
#include "simulators/dravel.h"
#include "simulators/dravelarchive.h"
#include "simulators/scenario.h"

#include "protocol/dumpbytes.h"
#include "protocol/requestframe.h"

#include <cstring>
#include <gtest/gtest.h>

using protocol::DumpRecord;

namespace {

float floatAt(const QByteArray &record, int offset)
{
    float v;
    std::memcpy(&v, record.constData() + offset, sizeof v);
    return v;
}

uint32_t bitsAt(const QByteArray &record, int offset)
{
    uint32_t v;
    std::memcpy(&v, record.constData() + offset, sizeof v);
    return v;
}

// A story from 10.03.24 on; the clock 13.03.24 00:30 makes 72 hourly records, the
// first one for the hour ending at 1:00 on 10.03.24, and three daily ones.
void tellStory(sim::DravelArchive &a)
{
    bool known = false;
    QString why;
    for (const auto &kv : {std::pair{"story", "10.03.24"}, {"clock", "13.03.24 00:30:00"}, {"hourly", "72/100"},
                           {"daily", "3/10"}})
        EXPECT_TRUE(a.configure(kv.first, kv.second, &known, &why)) << why.toStdString();
}

} // namespace

TEST(DravelStory, RecordsCarryTheDaysOfTheStory)
{
    sim::DravelArchive a;
    tellStory(a);
    struct Case {
        int section;
        uint32_t seq;
        int day, hour;
        float tp, tu, te, t1, t2;
    };
    // Hour 3 is the power cut, hour 15 half failed: a day is Tp 22,5, Tu 1, Te 0,5.
    const Case cases[] = {
        {0, 0, 10, 1, 1.0f, 0.0f, 0.0f, 61.0f, 40.5f},     {0, 2, 10, 3, 2.0f, 1.0f, 0.0f, 63.0f, 41.5f},
        {0, 14, 10, 15, 13.5f, 1.0f, 0.5f, 75.0f, 47.5f}, {0, 23, 10, 24, 22.5f, 1.0f, 0.5f, 84.0f, 52.0f},
        {0, 71, 12, 24, 67.5f, 3.0f, 1.5f, 84.0f, 52.0f}, {1, 0, 10, 24, 22.5f, 1.0f, 0.5f, 72.5f, 46.25f},
        {1, 2, 12, 24, 67.5f, 3.0f, 1.5f, 72.5f, 46.25f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "section " << c.section << " seq " << c.seq);
        const QByteArray r = a.record(c.section, c.seq).toBytes();
        const char stamp[6] = {char(c.day), 3, 24, char(c.hour), 0, 0};
        EXPECT_EQ(r.left(6), QByteArray(stamp, 6));
        EXPECT_EQ(floatAt(r, 6), -5.0f);
        EXPECT_EQ(floatAt(r, 24), c.tu);
        for (int s = 0; s < 4; ++s) {
            const int b = 119 * s;
            const float f = float(s + 1);
            EXPECT_EQ(floatAt(r, b + 65), c.tp);
            EXPECT_EQ(floatAt(r, b + 69), c.te);
            EXPECT_EQ(floatAt(r, b + 57), 0.25f * f * c.tp);
            EXPECT_EQ(floatAt(r, b + 36), 2.0f * f * c.tp);
            EXPECT_EQ(floatAt(r, b + 40), 1.5f * f * c.tp);
            EXPECT_EQ(floatAt(r, b + 48), 2.0f * f * c.tp);
            EXPECT_EQ(floatAt(r, b + 52), 1.5f * f * c.tp);
            EXPECT_EQ(floatAt(r, b + 85), 0.5f * f * c.tp);
            EXPECT_EQ(floatAt(r, b + 89), 0.0f);
            EXPECT_EQ(floatAt(r, b + 97), c.t1);
            EXPECT_EQ(floatAt(r, b + 101), c.t2);
            EXPECT_EQ(floatAt(r, b + 105), 5.0f);
            EXPECT_EQ(floatAt(r, b + 109), 6.0f);
            EXPECT_EQ(floatAt(r, b + 113), 4.5f);
            for (int absent : {44, 61, 117, 121})
                EXPECT_EQ(bitsAt(r, b + absent), 0xFFFFFFFFu) << absent;
        }
    }
}

// A meter of model A is an SA-94: its records hold their own period's power-off time Tu
// and, hourly, their own hour's Tp (hour 3 the power cut, hour 15 half failed); a day's
// Tp stays a reading (22,5 a day), as do Q and Te. Model B keeps a Dravel's counters.
TEST(DravelStory, AnSa94KeepsTheTimesOfEachRecordsOwnPeriod)
{
    struct Case {
        int section;
        uint32_t seq;
        float tp, tu;   // SA-94
        float dravelTp, dravelTu;
    } cases[] = {
        {0, 0, 1.0f, 0.0f, 1.0f, 0.0f},   {0, 2, 0.0f, 1.0f, 2.0f, 1.0f},  {0, 14, 0.5f, 0.0f, 13.5f, 1.0f},
        {0, 71, 1.0f, 0.0f, 67.5f, 3.0f}, {1, 0, 22.5f, 1.0f, 22.5f, 1.0f}, {1, 2, 67.5f, 1.0f, 67.5f, 3.0f},
    };
    for (const char *model : {"A", "B"}) {
        sim::DravelMeter meter(12345);
        QString error;
        ASSERT_TRUE(meter.configure({{"model", model}, {"archive.story", "10.03.24"},
                                     {"archive.clock", "13.03.24 00:30:00"}, {"archive.hourly", "72/100"},
                                     {"archive.daily", "3/10"}},
                                    &error))
            << error.toStdString();
        const bool sa94 = model == std::string("A");
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << model << " section " << c.section << " seq " << c.seq);
            const QByteArray r = meter.archive()->record(c.section, c.seq).toBytes();
            EXPECT_EQ(floatAt(r, 65), sa94 ? c.tp : c.dravelTp);
            EXPECT_EQ(floatAt(r, 24), sa94 ? c.tu : c.dravelTu);
            EXPECT_EQ(floatAt(r, 57), 0.25f * c.dravelTp);
        }
    }
}

TEST(DravelStory, RecordAnswersCarryTheRecordsParts)
{
    sim::DravelMeter meter(22222222);
    auto archive = std::make_shared<sim::DravelArchive>();
    tellStory(*archive);
    meter.setArchive(archive);
    const QByteArray record = archive->record(0, 14).toBytes();
    // Ring index 14 holds sequence 14; selectors 0 common, 8 + s integrators, 4 + s averages.
    const struct {
        uint8_t selector;
        int from, size;
    } parts[] = {{0, 0, DumpRecord::CommonSize}, {8 + 2, DumpRecord::systemOffset(2), 61},
                 {4 + 2, DumpRecord::systemOffset(2) + 61, 58}};
    for (const auto &p : parts) {
        const QByteArray answer = archive->answer(protocol::makeRequest(22222222, 15, 0, 14, 0, p.selector), 22222222);
        ASSERT_EQ(answer.size(), 72) << int(p.selector);
        EXPECT_EQ(answer.mid(5, p.size), record.mid(p.from, p.size)) << int(p.selector);
    }
}

TEST(DravelStory, ScenarioKeyTakesADate)
{
    sim::DravelArchive a;
    bool known = false;
    QString why;
    EXPECT_FALSE(a.configure("story", "yes", &known, &why));
    EXPECT_TRUE(known);
    EXPECT_EQ(why, QStringLiteral("expected dd.MM.yy"));
    // Without a story the records keep their pseudo-random bytes and clock stamps.
    a.setClock(QDateTime(QDate(2024, 3, 13), QTime(0, 30)));
    a.setRing(0, 2, 9);
    EXPECT_EQ(a.record(0, 1).stamp().hour, 0);
    EXPECT_EQ(a.record(0, 1).stamp().day, 13);
}
