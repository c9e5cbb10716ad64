// Dump repair: the copy's bytes laid out by hand from the input's pieces, the fixes
// counted, and the refusals.
#include "protocol/dumpbytes.h"
#include "workstation/archives/dumprepair.h"
#include "workstation/archives/testsupport/testdump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace archives;
using archives::testing::TestDump;
using archives::testing::TestRecord;

namespace {

struct RepairTest : ::testing::Test {
    QTemporaryDir dir;

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void putSection(QByteArray &header, int k, uint32_t offset, uint32_t count)
    {
        protocol::le::putU32(reinterpret_cast<uint8_t *>(header.data()) + 32 + 8 * k, offset);
        protocol::le::putU32(reinterpret_cast<uint8_t *>(header.data()) + 36 + 8 * k, count);
    }
    static QByteArray record(const TestRecord &r) { return QByteArray(reinterpret_cast<const char *>(r.bytes.data()), 512); }
};

// An SA-94 dump (model 'A', sub-type 0) whose hourly and daily sections hold the
// records in the order given, as the meter stores them: oldest first.
TestDump sa94OldestFirst(const std::vector<TestRecord> &hourly, const std::vector<TestRecord> &daily)
{
    TestDump d;
    d.model('A', 0);
    // The builder stores its list newest first: give it the records the other way round.
    for (auto it = hourly.rbegin(); it != hourly.rend(); ++it)
        d.addRecord(0, *it);
    for (auto it = daily.rbegin(); it != daily.rend(); ++it)
        d.addRecord(1, *it);
    return d;
}

} // namespace

TEST_F(RepairTest, AnSa94RecordOutOfItsOldestFirstOrderIsTheOneLeftOut)
{
    // 1:00, 3:00, 2:00: either of the last two breaks the order; 2:00, an hour after
    // the record before it, is the one in step, and 3:00 is left out.
    const TestRecord one(5, 3, 24, 1), two(5, 3, 24, 2), three(5, 3, 24, 3);
    const QString path = write("12345.dvz", sa94OldestFirst({one, three, two}, {}).build());
    const RepairOutcome r = RepairArchiveDump(path);
    ASSERT_TRUE(r.written) << r.message.toStdString();
    EXPECT_EQ(r.fixes, 1);
    EXPECT_EQ(read(r.outputPath), sa94OldestFirst({one, two}, {}).build());
}

TEST_F(RepairTest, ASectionPastTheEndIsCutToTheRecordsThatFit)
{
    TestDump d;
    for (int i = 0; i < 700; ++i)
        d.addRecord(0, TestRecord(1 + i / 24, 1, 24, 1 + i % 24));
    QByteArray in = d.build();
    ASSERT_EQ(in.size(), 992 + 700 * 512);
    putSection(in, 0, 992, 1000);
    for (int k = 1; k < 5; ++k)
        putSection(in, k, 992, 0);
    in += QByteArray(100, 'x');
    const QString path = write("12345.dvz", in);

    const RepairOutcome r = RepairArchiveDump(path);
    const QString out = dir.filePath("12345_recover.dvz");
    EXPECT_EQ(r.outputPath, out);
    EXPECT_EQ(r.fixes, 1);
    EXPECT_EQ(r.message, "Архив " + path + " восстановлен\nСохранен в файл " + out + "\nИсправлено ошибок: 1");
    QByteArray expected = in.left(992 + 700 * 512);
    putSection(expected, 0, 992, 700);
    for (int k = 1; k < 5; ++k)
        putSection(expected, k, 992 + 700 * 512, 0);
    EXPECT_EQ(read(out), expected);
}

TEST_F(RepairTest, RecordsOutOfOrderOrWithoutATimeAreLeftOut)
{
    // Newest first: 10:00, 09:00, 09:00, 11:00, 08:00, an hour byte 0, a date of zeros,
    // hour byte 25, minute 60.
    const TestRecord kept[] = {TestRecord(5, 3, 24, 10), TestRecord(5, 3, 24, 9), TestRecord(5, 3, 24, 8)};
    TestDump d;
    d.addRecord(0, TestRecord(5, 3, 24, 7, 60))
        .addRecord(0, TestRecord(5, 3, 24, 25))
        .addRecord(0, TestRecord(0, 0, 0, 7))
        .addRecord(0, TestRecord(5, 3, 24, 0))
        .addRecord(0, kept[2])
        .addRecord(0, TestRecord(5, 3, 24, 11))
        .addRecord(0, kept[1])
        .addRecord(0, kept[1])
        .addRecord(0, kept[0]);
    d.addRecord(1, TestRecord(4, 3, 24, 24));
    const QByteArray in = d.build();
    const RepairOutcome r = RepairArchiveDump(write("12345.dvz", in));
    EXPECT_EQ(r.fixes, 6);
    QByteArray expected = in.left(992) + record(kept[0]) + record(kept[1]) + record(kept[2]);
    const uint32_t daily = 992 + 3 * 512;
    expected += record(TestRecord(4, 3, 24, 24));
    putSection(expected, 0, 992, 3);
    putSection(expected, 1, daily, 1);
    for (int k = 2; k < 5; ++k)
        putSection(expected, k, daily + 512, 0);
    EXPECT_EQ(read(r.outputPath), expected);
}

TEST_F(RepairTest, ARecordWhoseDateDoesNotExistIsTheOnlyOneLeftOut)
{
    // Five good records of one section around one whose date does not exist, and one
    // good record in every other section: the copy is the dump without that record
    // (a correct dump is copied as it is), with one fix.
    struct Case {
        const char *name;
        bool km5;          // records after the 896-byte header and configuration
        int section;
        int day, month;    // of the bad record, year 24
    };
    const Case cases[] = {
        {"hourly, day 0", false, 0, 0, 3},      {"daily, day 32", false, 1, 32, 3},
        {"monthly, month 0", false, 2, 5, 0},   {"yearly, month 13", false, 3, 5, 13},
        {"daily, 30 February", false, 1, 30, 2}, {"KM-5 hourly, month 13", true, 0, 5, 13},
        {"KM-5 daily, day 0", true, 1, 0, 3},    {"KM-5 monthly, day 32", true, 2, 32, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto dump = [&c](bool withBadRecord) {
            TestDump d;
            if (c.km5)
                d.magic("KM-5  ").model('1').configLength(896).dataOffset(896);
            for (int k = 0; k < 4; ++k) {
                const int count = k == c.section ? 5 : 1;
                for (int i = 1; i <= count; ++i) {
                    d.addRecord(k, TestRecord(i, 3, 24, k == 0 ? 12 : 24));
                    if (withBadRecord && k == c.section && i == 2)
                        d.addRecord(k, TestRecord(c.day, c.month, 24, k == 0 ? 12 : 24));
                }
            }
            d.addEvent(archives::testing::TestEvent(5, 3, 24, 1, 2, 3, 1, 0x10));
            return d.build();
        };
        const RepairOutcome r = RepairArchiveDump(write(c.km5 ? "12345.km5" : "12345.dvz", dump(true)));
        ASSERT_TRUE(r.written) << r.message.toStdString();
        EXPECT_EQ(r.fixes, 1);
        EXPECT_TRUE(r.message.endsWith("\nИсправлено ошибок: 1")) << r.message.toStdString();
        EXPECT_EQ(read(r.outputPath), dump(false));
    }
}

TEST_F(RepairTest, ACorrectDumpIsCopiedAsItIs)
{
    struct Case {
        const char *name;
        TestDump dump;
    } cases[] = {
        {"with events", TestDump().addRecord(0, TestRecord(5, 3, 24, 1)).addRecord(3, TestRecord(1, 1, 24, 24))
                            .addEvent(archives::testing::TestEvent(5, 3, 24, 1, 2, 3, 1, 0x10))},
        // The empty events section points at the file's end: no fault.
        {"no events", TestDump().addRecord(0, TestRecord(5, 3, 24, 1))},
        {"exactly 992 bytes", TestDump()},
        // An SA-94 dump keeps its records oldest first.
        {"SA-94, oldest first", sa94OldestFirst({TestRecord(5, 3, 24, 1), TestRecord(5, 3, 24, 2), TestRecord(5, 3, 24, 3)},
                                                {TestRecord(4, 3, 24, 24), TestRecord(5, 3, 24, 24)})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray in = c.dump.build();
        const QString path = write("012345.km5", in);
        const RepairOutcome r = RepairArchiveDump(path);
        EXPECT_EQ(r.fixes, 0);
        EXPECT_EQ(r.message, "В архиве " + path + " ошибок не обнаружено");
        EXPECT_EQ(r.outputPath, dir.filePath("12345_recover.dvz"));
        EXPECT_EQ(read(r.outputPath), in);
    }
}

TEST_F(RepairTest, TheCopysSectionsStartWhereItsRecordsGo)
{
    // A dump whose records start at 896 but whose length field asks for the full
    // configuration block: the copy's records follow that block, and its header
    // says so.
    TestDump d;
    d.configLength(992).dataOffset(896).meterNumber(42).addRecord(0, TestRecord(5, 3, 24, 1));
    const QByteArray in = d.build();
    ASSERT_EQ(in.size(), 896 + 512);
    const RepairOutcome r = RepairArchiveDump(write("000042.km5", in));
    EXPECT_EQ(r.outputPath, dir.filePath("42_recover.dvz"));
    QByteArray expected = in.left(256 + 736) + in.mid(896, 512);
    putSection(expected, 0, 992, 1);
    for (int k = 1; k < 5; ++k)
        putSection(expected, k, 992 + 512, 0);
    EXPECT_EQ(read(r.outputPath), expected);
}

TEST_F(RepairTest, RefusedInputsLeaveNoCopy)
{
    TestDump bcd;
    bcd.meterBcd(0x4A, 0, 0, 0);
    const struct {
        const char *name;
        QByteArray bytes;
        const char *file;
        const char *message;
    } cases[] = {
        {"shorter than a header", QByteArray(200, 'x'), "1.dvz", " короче заголовка архива"},
        {"number not BCD", bcd.build(), "2.dvz", " не распознан"},
        {"the copy would be the input", TestDump().build(), "12345_recover.dvz", " нельзя сохранить в самого себя"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir own;
        const QString path = own.filePath(QString::fromLatin1(c.file));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const RepairOutcome r = RepairArchiveDump(path);
        EXPECT_FALSE(r.written);
        EXPECT_TRUE(r.message.endsWith(QString::fromUtf8(c.message))) << r.message.toStdString();
        EXPECT_EQ(QDir(own.path()).entryList(QDir::Files), QStringList{QString::fromLatin1(c.file)});
        EXPECT_EQ(read(path), c.bytes);
    }
    const RepairOutcome missing = RepairArchiveDump(dir.filePath("none.dvz"));
    EXPECT_EQ(missing.result, 1);
    EXPECT_EQ(missing.message, "Ошибка открытия файла " + dir.filePath("none.dvz"));
}

TEST_F(RepairTest, ACutConfigurationIsFilledWithZeros)
{
    const QByteArray in = TestDump().build().left(600);
    const RepairOutcome r = RepairArchiveDump(write("12345.dvz", in));
    ASSERT_TRUE(r.written);
    // At most 992 bytes: no sections to cut, but the file is shorter than its header
    // says: never "ошибок не обнаружено".
    EXPECT_EQ(r.fixes, 1);
    EXPECT_EQ(r.truncation, QStringLiteral("архив обрезан: в файле 600 байт, по заголовку не меньше 992"));
    EXPECT_TRUE(r.message.contains(QStringLiteral(" восстановлен\n"))) << r.message.toStdString();
    QByteArray expected = in + QByteArray(392, '\0');
    for (int k = 0; k < 5; ++k)
        putSection(expected, k, 992, 0);
    EXPECT_EQ(read(r.outputPath), expected);
}
