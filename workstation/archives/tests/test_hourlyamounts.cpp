// The hourly amounts read ahead in parts on helper threads: every record's amounts in
// walk order, the integrators before the oldest record, as one walk back from the
// header gives them, and the sums before each record forward from there.
#include "decodefixture.h"

#include "workstation/archives/decodingsession.h"
#include "workstation/archives/hourlyamounts.h"
#include "workstation/archives/recordfields.h"
#include "workstation/archives/tablerows.h"

#include <cstring>
#include <vector>

using namespace archives;
using archives::testing::TestDump;
using archives::testing::TestRecord;

namespace {

constexpr int kHeaderIntegratorsAt = 80;
constexpr int kValuesPerSystem = 11;

// Records of two heat systems, oldest first: amounts that do not add up exactly in
// floats, some invalid, some records without a time, the hour byte 24 on each day's last.
std::vector<TestRecord> mixedRecords(int count)
{
    std::vector<TestRecord> out;
    for (int i = 0; i < count; ++i) {
        const int day = 1 + i / 24, hour = 1 + i % 24;
        TestRecord r(1 + (day - 1) % 28, 1 + (day - 1) / 28 % 12, 24, hour);
        if (i % 37 == 5)
            r.setBytes(3, {0});   // no time
        for (int s = 0; s < 2; ++s) {
            for (size_t slot = 0; slot < IntegratorSlotColumns.size(); ++slot) {
                const int at = fieldOffset(IntegratorSlotColumns[slot], s);
                if ((i + int(slot) + s) % 11 == 0)
                    r.setBytes(at, {0xFF, 0xFF, 0xFF, 0xFF});
                else
                    r.setFloat(at, 0.1f * float((i * 7 + int(slot) * 3 + s) % 13) + 0.013f);
            }
        }
        out.push_back(r);
    }
    return out;
}

struct ReadDump {
    DecodeFixture fx;
    std::vector<TestRecord> records;
    QFile file;

    explicit ReadDump(int count) : records(mixedRecords(count))
    {
        TestDump dump;
        dump.model('T').schemes(40, 40, 63, 63);
        for (int s = 0; s < 2; ++s)
            for (int slot = 0; slot < 8; ++slot)
                dump.headerFloat(kHeaderIntegratorsAt + 4 * (kValuesPerSystem * s + slot), 5000.0f + 17.3f * float(slot + s));
        for (const TestRecord &r : records)
            dump.addRecord(0, r);
        EXPECT_TRUE(fx.decode(dump).ok());   // fills the header and section facts
        file.setFileName(fx.dumpPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    }
};

void expectAmounts(const HourlyAmounts &got, const std::vector<TestRecord> &records, int system, const Integrators &header)
{
    ASSERT_EQ(got.count, qint64(records.size()));
    Integrators start = header;
    for (size_t i = records.size(); i-- > 0;) {
        RecordBuffer buf;
        std::memcpy(buf.data(), records[i].bytes.data(), buf.size());
        const RecordAmounts &a = got.records[i];
        for (size_t slot = 0; slot < IntegratorSlotColumns.size(); ++slot) {
            const int at = fieldOffset(IntegratorSlotColumns[slot], system);
            const bool valid = !IsInvalidFloat(buf, at);
            ASSERT_EQ(bool(a.valid & (1u << slot)), valid) << "record " << i << " slot " << slot;
            if (valid) {
                EXPECT_EQ(a.values[slot], DecodeRecordFloat(buf, at));
                start[slot] -= DecodeRecordFloat(buf, at);
            }
        }
        EXPECT_EQ(a.timed, RecordHasTime(buf)) << "record " << i;
        EXPECT_EQ(a.endsDay, a.timed && buf[3] == 24) << "record " << i;
    }
    EXPECT_EQ(std::memcmp(got.start.data(), start.data(), sizeof start), 0);
    // Forward again, records without a time left out (no operating time here covers
    // more than an hour).
    Integrators sums = start;
    qint64 untimed = 0;
    for (size_t i = 0; i <= records.size(); ++i) {
        ASSERT_EQ(std::memcmp(got.sumsBefore[i].data(), sums.data(), sizeof sums), 0) << "before record " << i;
        ASSERT_EQ(got.untimedBefore[i], untimed) << "before record " << i;
        if (i == records.size())
            break;
        const RecordAmounts &a = got.records[i];
        untimed += a.timed ? 0 : 1;
        for (size_t slot = 0; a.timed && slot < sums.size(); ++slot)
            if (a.valid & (1u << slot))
                sums[slot] += a.values[slot];
    }
}

} // namespace

TEST(HourlyAmounts, EveryHeatSystemsAmountsInWalkOrderAtAnyHelperCount)
{
    ReadDump d(1000);
    DecodingSession session(d.fx.state, d.fx.context, d.file, d.fx.outDir());
    const Integrators header0 = HeaderIntegrators(session, 0), header1 = HeaderIntegrators(session, 1);
    EXPECT_EQ(header1[2], 5000.0f + 17.3f * 3.0f);
    for (int helpers : {0, 1, 3, 8}) {
        SCOPED_TRACE(::testing::Message() << helpers << " helpers");
        HourlyAmountsRead read(session, {0, 1}, 4, helpers);
        EXPECT_TRUE(read.reads(1));
        EXPECT_FALSE(read.reads(2));
        EXPECT_EQ(read.tableThreads(), 4);
        // Taken in either order, and again.
        expectAmounts(read.take(1), d.records, 1, header1);
        expectAmounts(read.take(0), d.records, 0, header0);
        expectAmounts(read.take(1), d.records, 1, header1);
    }
}

TEST(HourlyAmounts, AReadNeverTakenEndsWhenDropped)
{
    ReadDump d(300);
    DecodingSession session(d.fx.state, d.fx.context, d.file, d.fx.outDir());
    {
        // Dropped at once: its helpers stop before it is gone.
        HourlyAmountsRead dropped(session, {0}, 4, 6);
    }
    HourlyAmountsRead read(session, {0}, 4, 2);
    expectAmounts(read.take(0), d.records, 0, HeaderIntegrators(session, 0));
}
