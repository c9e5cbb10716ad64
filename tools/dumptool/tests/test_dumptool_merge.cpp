// dumptool merge: the inputs sorted by name without case, the last the base; the
// merged dump written to the path given; the merge's messages one per line.
#include "toolrun.h"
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

TEST(DumptoolMerge, TwoWeeksOfOneMeterAndAnotherMetersDumpLeftOut)
{
    QTemporaryDir dir;
    // Sorted without case: a.dvz, B.dvz, c.dvz; c.dvz, the later week, is the base.
    const QString older = dir.filePath("a.dvz"), other = dir.filePath("B.dvz"), newer = dir.filePath("c.dvz");
    ASSERT_TRUE(week(12345, 'A', 1, 7).writeTo(older));
    ASSERT_TRUE(week(777, 'X', 1, 2).writeTo(other));
    ASSERT_TRUE(week(12345, 'C', 7, 14).writeTo(newer));
    const QString out = dir.filePath("out.dvz");
    const ToolRun r = runDumptool({"merge", out, newer, older, other});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Невозможно объединить файлы с разных счетчиков. Файл " + other
                         + " (счетчик № 777) не соответствует архиву счетчика № 12345\n"
                           "Файлы (2) объединены в архив " + out + "\n");
    const QByteArray merged = fileBytes(out);
    // The base's days 14 to 8, then the older dump's 7 (the equal time) down to 1.
    EXPECT_EQ(records(merged, 0, 512), (QStringList{"C14", "C13", "C12", "C11", "C10", "C9", "C8", "A7", "A6",
                                                    "A5", "A4", "A3", "A2", "A1"}));
    EXPECT_EQ(records(merged, 4, 8),
              (QStringList{"14", "13", "12", "11", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));
    EXPECT_FALSE(QFile::exists(dir.filePath("~12345.dvz")));

    // An earlier merge among the inputs, merged into its own name: read whole first.
    // "~" sorts after "d", so the earlier merge is the base: d's newer days join it
    // and the equal time (the 14th) stays the base's.
    const QString earlier = dir.filePath("~12345.dvz");
    ASSERT_TRUE(QFile::copy(out, earlier));
    const QString third = dir.filePath("d.dvz");
    ASSERT_TRUE(week(12345, 'D', 14, 16).writeTo(third));
    const ToolRun again = runDumptool({"merge", earlier, earlier, third});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(again.out, "Файлы (2) объединены в архив " + earlier + "\n");
    const QStringList all = records(fileBytes(earlier), 0, 512);
    ASSERT_EQ(all.size(), 16);
    EXPECT_EQ(all.mid(0, 4), (QStringList{"D16", "D15", "C14", "C13"}));
    EXPECT_EQ(all.last(), QStringLiteral("A1"));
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
