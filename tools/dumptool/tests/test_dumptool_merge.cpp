// dumptool merge: the inputs sorted by name without case, the last the base; the
// merged dump written to the path given; the merge's messages one per line.
#include "toolrun.h"
#include "platform/testing/fulldisk.h"
#include "workstation/archives/testsupport/testdump.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using archives::testing::TestDump;
using archives::testing::TestEvent;
using archives::testing::TestRecord;

namespace {

// Hourly records of March 2024 at 10:00 on the days given (oldest first), byte 6
// naming the dump; an event at 09:00 of each day.
TestDump week(uint32_t meter, char source, int firstDay, int lastDay)
{
    TestDump d;
    d.meterNumber(meter);
    for (int day = firstDay; day <= lastDay; ++day) {
        d.addRecord(0, TestRecord(day, 3, 24, 10).setBytes(6, {uint8_t(source)}));
        d.addEvent(TestEvent(day, 3, 24, 9, 0, 0, 1, 0x10));
    }
    return d;
}

// "<source><day>" of each record of a section (newest first).
QStringList records(const QByteArray &dump, int section, int size)
{
    const auto u32 = [&dump](int at) {
        return quint32(uchar(dump[at])) | quint32(uchar(dump[at + 1])) << 8 | quint32(uchar(dump[at + 2])) << 16
             | quint32(uchar(dump[at + 3])) << 24;
    };
    QStringList out;
    for (quint32 i = 0; i < u32(36 + 8 * section); ++i) {
        const QByteArray r = dump.mid(int(u32(32 + 8 * section) + i * size), size);
        out << (size == 512 ? QString(QChar(r[6])) : QString()) + QString::number(int(uchar(r[0])));
    }
    return out;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(DumptoolMerge, TwoWeeksOfOneMeterAreJoinedByRecords)
{
    QTemporaryDir dir;
    // Sorted without case: a.dvz, C.dvz; C.dvz, the later week, is the base.
    const QString older = dir.filePath("a.dvz"), newer = dir.filePath("C.dvz");
    ASSERT_TRUE(week(12345, 'A', 1, 7).writeTo(older));
    ASSERT_TRUE(week(12345, 'C', 7, 14).writeTo(newer));
    const QString out = dir.filePath("out.dvz");
    const ToolRun r = runDumptool({"merge", out, newer, older});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Файлы (2) объединены в архив " + out + "\n");
    const QByteArray merged = fileBytes(out);
    // The base's days 14 to 8, then the older dump's 7 (the equal time) down to 1.
    EXPECT_EQ(records(merged, 0, 512), (QStringList{"C14", "C13", "C12", "C11", "C10", "C9", "C8", "A7", "A6",
                                                    "A5", "A4", "A3", "A2", "A1"}));
    EXPECT_EQ(records(merged, 4, 8),
              (QStringList{"14", "13", "12", "11", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));
    EXPECT_FALSE(QFile::exists(dir.filePath("~12345.dvz")));
}

// A merge that would leave an input out, or write over one of its inputs, writes
// nothing and exits 1 with the reason: the file given as output stays as it was.
TEST(DumptoolMerge, AMergeThatSkipsAnInputOrOverwritesOneIsRefused)
{
    QTemporaryDir dir;
    const QString older = dir.filePath("a.dvz"), other = dir.filePath("B.dvz"), newer = dir.filePath("c.dvz");
    ASSERT_TRUE(week(12345, 'A', 1, 7).writeTo(older));
    ASSERT_TRUE(week(777, 'X', 1, 2).writeTo(other));
    ASSERT_TRUE(week(12345, 'C', 7, 14).writeTo(newer));
    const QString out = dir.filePath("out.dvz");
    ASSERT_TRUE(week(12345, 'O', 1, 1).writeTo(out));
    const QByteArray outBefore = fileBytes(out), newerBefore = fileBytes(newer);

    const ToolRun skipping = runDumptool({"merge", out, newer, older, other});
    EXPECT_EQ(skipping.exitCode, 1);
    EXPECT_EQ(skipping.out, "Невозможно объединить файлы с разных счетчиков. Файл " + other
                                + " (счетчик № 777) не соответствует архиву счетчика № 12345\n"
                                  "Архивы не объединены: пропущено файлов: 1.\n");
    EXPECT_EQ(fileBytes(out), outBefore);

    const ToolRun overwriting = runDumptool({"merge", newer, newer, older});
    EXPECT_EQ(overwriting.exitCode, 1);
    EXPECT_EQ(overwriting.out,
              "Архивы не объединены: файл " + newer + " указан и как исходный, и как результат.\n");
    EXPECT_EQ(fileBytes(newer), newerBefore);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.tmp"}, QDir::Files), QStringList());
}

// A header of zeros is no dump: 300 zero bytes never pass as "счетчик № 0".
TEST(DumptoolMerge, AHeaderWithMeterNumberZeroIsNoDump)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.dvz"), zeros = dir.filePath("zeros.dvz");
    ASSERT_TRUE(week(12345, 'A', 1, 7).writeTo(good));
    QFile f(zeros);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300, '\0'));
    f.close();
    const QString out = dir.filePath("out.dvz");
    const ToolRun r = runDumptool({"merge", out, good, zeros});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Невозможно объединить файлы. Файл " + zeros + " не содержит номера счетчика.\n");
    EXPECT_FALSE(QFile::exists(out));

    const ToolRun decoded = runDumptool({"decode", zeros, dir.filePath("tables")});
    EXPECT_NE(decoded.exitCode, 0);
    EXPECT_TRUE(decoded.err.contains("номер счетчика в заголовке не распознан")) << decoded.err.toStdString();
}

// The real system calls: dumptool under a file size limit below the merged dump's,
// as on a full disk. The earlier output stays byte for byte, no working file is left,
// and the reason is said.
TEST(DumptoolMerge, AFullDiskLeavesTheEarlierOutputAndNoTemporary)
{
    QTemporaryDir dir;
    const QString older = dir.filePath("a.dvz"), newer = dir.filePath("c.dvz");
    ASSERT_TRUE(week(12345, 'A', 1, 7).writeTo(older));
    ASSERT_TRUE(week(12345, 'C', 7, 14).writeTo(newer));
    const QString out = dir.filePath("out.dvz");
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the earlier merge");
    f.close();
    const ToolRun r = runDumptool({"merge", out, newer, older}, fulldisk::fileSizeLimit(4096));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Невозможно создать файл " + out + ": превышен допустимый размер файла\n");
    EXPECT_EQ(fileBytes(out), QByteArray("the earlier merge"));
    EXPECT_EQ(QDir(dir.path()).entryList({"*.tmp"}, QDir::Files), QStringList());
}

TEST(DumptoolMerge, ABaseThatIsNoDumpOfANumberIsRefused)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath("z.dvz");
    ASSERT_TRUE(TestDump().meterBcd(0x4A, 0, 0, 0).writeTo(bad));
    const ToolRun r = runDumptool({"merge", dir.filePath("out.dvz"), bad});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 1) << r.out.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("out.dvz")));
    EXPECT_EQ(runDumptool({"merge", dir.filePath("out.dvz")}).exitCode, 2);
}
