// dumptool repair: the action's copy written to the path given, its message on one
// line; refused inputs exit 1 with one line and write nothing.
#include "toolrun.h"
#include "workstation/archives/testsupport/testdump.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using archives::testing::TestDump;
using archives::testing::TestRecord;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(DumptoolRepair, WritesTheCopyToTheGivenPath)
{
    QTemporaryDir dir;
    // Newest first 10:00, 09:00, 09:00: one record left out.
    TestDump dump;
    dump.addRecord(0, TestRecord(5, 3, 24, 9)).addRecord(0, TestRecord(5, 3, 24, 9)).addRecord(0, TestRecord(5, 3, 24, 10));
    const QString in = dir.filePath("12345.dvz"), out = dir.filePath("out/fixed.dvz");
    ASSERT_TRUE(dump.writeTo(in));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    const ToolRun r = runDumptool({"repair", in, out});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Архив " + in + " восстановлен Сохранен в файл " + out + " Исправлено ошибок: 1\n");
    const QByteArray input = fileBytes(in);
    QByteArray expected = input.left(992 + 2 * 512);
    expected[36] = 2;                                   // hourly count
    for (int k = 1; k < 5; ++k)
        expected[32 + 8 * k + 1] = char((992 + 1024) >> 8);   // 2016 = 0x07E0
    for (int k = 1; k < 5; ++k)
        expected[32 + 8 * k] = char((992 + 1024) & 0xFF);
    EXPECT_EQ(fileBytes(out), expected);
    EXPECT_FALSE(QFile::exists(dir.filePath("12345_recover.dvz")));

    // A correct dump: the message that nothing was found.
    const ToolRun again = runDumptool({"repair", out, dir.filePath("again.dvz")});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "В архиве " + out + " ошибок не обнаружено\n");
    EXPECT_EQ(fileBytes(dir.filePath("again.dvz")), expected);
}

TEST(DumptoolRepair, RefusedInputsExitOneWithOneLine)
{
    QTemporaryDir dir;
    const QString shortFile = dir.filePath("short.dvz");
    QFile f(shortFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, 'x'));
    f.close();
    const QString dump = dir.filePath("12345.dvz");
    ASSERT_TRUE(TestDump().writeTo(dump));
    const struct {
        QStringList args;
        QString line;
    } cases[] = {
        {{"repair", dir.filePath("none.dvz"), dir.filePath("o.dvz")}, "Ошибка открытия файла " + dir.filePath("none.dvz")},
        {{"repair", shortFile, dir.filePath("o.dvz")}, "Файл " + shortFile + " короче заголовка архива"},
        {{"repair", dump, dump}, "Архив " + dump + " нельзя сохранить в самого себя"},
    };
    for (const auto &c : cases) {
        const ToolRun r = runDumptool(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.line + "\n");
        EXPECT_FALSE(QFile::exists(dir.filePath("o.dvz")));
    }
    EXPECT_EQ(fileBytes(dump), TestDump().build());
    EXPECT_EQ(runDumptool({"repair", dump}).exitCode, 2);
}

// A dump shorter than its header says is repaired as far as it goes, but the run exits 1
// with the reason: it never passes as "ошибок не обнаружено".
TEST(DumptoolRepair, ADumpCutShortExitsOneWithTheReason)
{
    QTemporaryDir dir;
    TestDump dump;
    dump.addRecord(0, TestRecord(5, 3, 24, 10)).addRecord(0, TestRecord(5, 3, 24, 9));
    const QString in = dir.filePath("12345.dvz"), out = dir.filePath("fixed.dvz");
    ASSERT_TRUE(dump.writeTo(in));
    QFile f(in);
    ASSERT_TRUE(f.resize(300));
    // The header says a configuration up to 992 and two records after it: 992 + 1024.
    const ToolRun r = runDumptool({"repair", in, out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Архив " + in + " восстановлен Сохранен в файл " + out + " Исправлено ошибок: 1\n"
                     "Файл " + in + ": архив обрезан: в файле 300 байт, по заголовку не меньше 2016\n");
}
