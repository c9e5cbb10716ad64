// dumptool's messages: every command names a file shorter than its header, in
// Russian, on one line.
#include "toolrun.h"
#include "workstation/archives/testsupport/testdump.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Each pass writes one file too short to be a dump, runs every command of the table on it and
// compares the exit code, stdout and stderr as whole strings, so an extra word or line fails the
// test. The commands share one output folder, which is listed once after them.
TEST(DumptoolMessages, AFileShorterThanItsHeaderIsNamedSoByEveryCommand)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // "0short" sorts before the good dump, which is then the merge's base.
    const QString good = dir.filePath(QStringLiteral("12345.dvz"));
    ASSERT_TRUE(archives::testing::TestDump().addRecord(1, archives::testing::TestRecord(1, 3, 24, 24)).writeTo(good));
    // 255 is refused just as the empty file is, so the check is on the length and not only on
    // emptiness.
    for (const int size : {0, 100, 255}) {
        SCOPED_TRACE(size);
        const QString shortFile = dir.filePath(QStringLiteral("0short.dvz"));
        // WriteOnly truncates, so each pass replaces the previous file. The close below matters:
        // it flushes the bytes before dumptool, another process, reads them.
        QFile f(shortFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        f.close();
        // The reason is the same in three wordings. decode and the two report commands put the
        // program's name before it; repair and merge give the bare sentence, repair on stderr and
        // merge on stdout.
        const QString decoderLine = QStringLiteral("dumptool: ") + shortFile + QStringLiteral(": короче заголовка архива\n");
        const QString openingLine =
            QStringLiteral("dumptool: Архив ") + shortFile + QStringLiteral(" не загружен: короче заголовка архива\n");
        const QString fileLine = QStringLiteral("Файл ") + shortFile + QStringLiteral(" короче заголовка архива\n");
        const struct {
            const char *name;
            QStringList args;
            int exitCode;
            QString out, err;
        } cases[] = {
            {"decode", {"decode", shortFile, out}, 1, QString(), decoderLine},
            {"statement",
             {"statement", shortFile, "--kind", "daily", "--from", "01.03.24", "--to", "02.03.24", "--pdf", out + "/s.pdf"},
             1, QString(), openingLine},
            {"reference", {"reference", shortFile, "--from", "01.03.24", "--to", "02.03.24", out + "/r.xlsx"}, 1,
             QString(), openingLine},
            {"repair", {"repair", shortFile, out + "/r.dvz"}, 1, QString(), fileLine},
            {"merge, the base", {"merge", out + "/m.dvz", shortFile}, 1, fileLine, QString()},
            // Left out of the merge, which then writes nothing: a merge never skips an input.
            {"merge, another file", {"merge", out + "/m.dvz", good, shortFile}, 1,
             fileLine + "Архивы не объединены: пропущено файлов: 1.\n", QString()},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const ToolRun r = runDumptool(c.args);
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, c.err);
        }
        QFile::remove(out + "/m.dvz");
        // Hidden is asked for so that a leftover whose name starts with a dot is listed too.
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}
