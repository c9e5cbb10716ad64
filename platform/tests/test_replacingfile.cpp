// The one writing function: a file is replaced whole or not at all, and a failure is
// said in Russian.
#include "platform/inifile.h"
#include "platform/replacingfile.h"
#include "platform/testing/filerights.h"
#include "platform/testing/fulldisk.h"
#include "platform/testing/programrun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The content under the target name before each fixture test. Tests compare against it to prove
// that a refused or uncommitted write left the file untouched. It is real INI text with a Dis key
// under [Names], which the settings test tries to change.
const QByteArray EarlierBytes("[Names]\r\nDis=Program\\divivororur\r\n");

// Each test gets its own folder holding nothing but the target, so whatever tempsIn finds there
// was left by that test.
class ReplacingFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        target = dir.filePath(QStringLiteral("veltrano.INI"));
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes may still sit in the QFile buffer here; the destructor of f closes the file as
        // SetUp returns, so the test body sees them on disk.
        f.write(EarlierBytes);
    }

    // Opens the file by name at each call, so it reads whatever file holds that name now. The
    // marker text keeps a vanished target apart from an empty one.
    QByteArray targetBytes() const
    {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    QString target;
};

TEST_F(ReplacingFileTest, ReplacesTheTargetWholeAndKeepsItsRights)
{
    // Sets the mode outright because the one given at creation depends on the umask. 0640 also
    // differs from the 0600 expected further down.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    QString reason;
    ASSERT_TRUE(platform::writeFileReplacing(target, "new content", &reason)) << qPrintable(reason);
    EXPECT_EQ(targetBytes(), QByteArray("new content"));
    EXPECT_EQ(fulldisk::tempsIn(dir.path()), QStringList());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries: 0100640 & 0777 gives 0640.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // The target still has 0640 here, so ending at 0600 shows that ownerOnly wins over keeping the
    // earlier rights.
    ASSERT_TRUE(platform::writeFileReplacing(target, "secret", &reason, /*ownerOnly=*/true));
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each step that can fail on a full disk: the earlier file stays byte for byte, no
// working file is left, and the reason is said in Russian.
TEST_F(ReplacingFileTest, AFailedWriteLeavesTheEarlierFileAndNoTemporary)
{
    struct Case {
        const char *what;
        // How many bytes go through before the failure. Against the 10000 bytes written below, 0,
        // 100 and 4096 stop the write itself, while 10000 lets it finish so that only the sync can
        // fail.
        qint64 allowed;
        int error;
        bool syncFails;
        const char *reason;
    };
    const Case cases[] = {
        {"nothing fits", 0, ENOSPC, false, "нет места на диске"},
        {"part of the content fits", 100, ENOSPC, false, "нет места на диске"},
        {"an I/O error after some bytes", 4096, EIO, false, "ошибка ввода-вывода"},
        {"everything written, the sync fails", 10000, ENOSPC, true, "нет места на диске"},
    };
    for (const Case &c : cases) {
        // Built anew in each pass, so one case's byte allowance is not carried into the next.
        fulldisk::SimulatedFullDisk full(c.allowed, c.error, c.syncFails);
        QString reason;
        EXPECT_FALSE(platform::writeFileReplacing(target, QByteArray(10000, 'x'), &reason)) << c.what;
        EXPECT_EQ(reason, QString::fromUtf8(c.reason)) << c.what;
        EXPECT_EQ(targetBytes(), EarlierBytes) << c.what;
        EXPECT_EQ(fulldisk::tempsIn(dir.path()), QStringList()) << c.what;
    }
}

TEST_F(ReplacingFileTest, AFolderWithoutRightsIsSaidAsSuch)
{
    // 0500 leaves reading and searching but takes away writing to the folder, so no new entry can
    // be made in it, although the target's own mode is unchanged.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0500), 0);
    QString reason;
    {
        // Root passes over permission bits, so without this guard a run as root would not be
        // stopped by the 0500 above. The block keeps it to the one call under test.
        filerights::PermissionBitsApply asUser;
        EXPECT_FALSE(platform::writeFileReplacing(target, "new", &reason));
    }
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    // Checked only after the folder has its rights back. The check inside the block is an EXPECT
    // for the same reason: an ASSERT would return early and leave a folder that QTemporaryDir
    // could not empty.
    EXPECT_EQ(reason, QStringLiteral("нет прав на запись"));
    EXPECT_EQ(targetBytes(), EarlierBytes);
}

TEST(FileErrorReason, RussianFirstTheSystemsTextAtMostInParentheses)
{
    EXPECT_EQ(platform::fileErrorReason(ENOSPC), QStringLiteral("нет места на диске"));
    // An exhausted quota gets the same words as a full disk.
    EXPECT_EQ(platform::fileErrorReason(EDQUOT), QStringLiteral("нет места на диске"));
    EXPECT_EQ(platform::fileErrorReason(EACCES), QStringLiteral("нет прав на запись"));
    EXPECT_EQ(platform::fileErrorReason(EROFS), QStringLiteral("диск доступен только для чтения"));
    EXPECT_EQ(platform::fileErrorReason(EIO), QStringLiteral("ошибка ввода-вывода"));
    // ETXTBSY takes the general wording. Only the Russian beginning and the closing parenthesis
    // are compared, because the system's text between them may vary with library and locale.
    const QString unusual = platform::fileErrorReason(ETXTBSY);
    EXPECT_TRUE(unusual.startsWith(QStringLiteral("сбой файловой системы ("))) << qPrintable(unusual);
    EXPECT_TRUE(unusual.endsWith(QLatin1Char(')'))) << qPrintable(unusual);
    EXPECT_EQ(platform::fileWriteFailedText(QStringLiteral("20061234.dvz"), QStringLiteral("нет места на диске")),
              QStringLiteral("Ошибка записи файла 20061234.dvz: нет места на диске"));
}

TEST_F(ReplacingFileTest, AnOpenFileGrowsByAppendsAndPlacedWritesAndCommitsOnce)
{
    // The working content goes from "abcdef" to "abXYef", then to "abXYefgh" with 8 bytes, and
    // resize(10) adds two zero bytes at the end.
    platform::ReplacingFile file(target);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("abcdef"));
    ASSERT_TRUE(file.writeAt(2, "XY"));
    ASSERT_TRUE(file.writeAt(6, "gh"));   // at the end: grows
    // With 8 bytes in the file, offset 9 would leave a hole. An offset equal to the size is still
    // allowed, as the write at 6 showed.
    EXPECT_FALSE(file.writeAt(9, "z"));   // past the end: refused
    ASSERT_TRUE(file.resize(10));
    EXPECT_EQ(file.readAt(0, 4), QByteArray("abXY"));
    EXPECT_EQ(targetBytes(), EarlierBytes);   // nothing seen before the commit
    ASSERT_TRUE(file.commit());
    // The length 10 is given because the text ends in NUL bytes, at which a plain literal would be
    // cut.
    EXPECT_EQ(targetBytes(), QByteArray("abXYefgh\0\0", 10));
}

TEST_F(ReplacingFileTest, AWriteThatFailsHalfWayIsCutBackToTheLastWholeWrite)
{
    platform::ReplacingFile file(target);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("first;"));
    {
        // Room for 3 of the 6 bytes of "second", so the write breaks in the middle and not at its
        // start.
        fulldisk::SimulatedFullDisk full(3);
        EXPECT_FALSE(file.write("second"));
        EXPECT_EQ(file.errorText(), QStringLiteral("нет места на диске"));
    }
    // Both the writer's own count and the length on disk must be back at 6, the length of
    // "first;". Bytes left from the broken write would make the file longer than the writer
    // believes.
    EXPECT_EQ(file.size(), 6);
    EXPECT_EQ(QFileInfo(file.workingPath()).size(), 6);
    file.discard();
    EXPECT_EQ(fulldisk::tempsIn(dir.path()), QStringList());
    EXPECT_EQ(targetBytes(), EarlierBytes);
}

TEST_F(ReplacingFileTest, LeftoversOfAKilledWriterGoButALiveWritersStay)
{
    // Named like a working file of the target, but no writer has it open.
    const QString dead = target + QStringLiteral(".5f3a.tmp");
    QFile f(dead);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Has the same shape but belongs to another file name, so clearing up after the target must
    // pass it by.
    const QString other = dir.filePath(QStringLiteral("other.INI.77aa.tmp"));
    QFile o(other);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.close();
    platform::ReplacingFile live(target);
    ASSERT_TRUE(live.open());

    // The result lists bare file names without the folder, and only those that were removed.
    EXPECT_EQ(platform::removeLeftoverTempsOf(target), QStringList{QStringLiteral("veltrano.INI.5f3a.tmp")});
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(other));
    // This one also belongs to the target, so its name alone cannot save it; what differs is that
    // its writer is still open.
    EXPECT_TRUE(QFileInfo::exists(live.workingPath()));
}

// A file a library writes by name (a workbook) is named as the writer's own working
// files, so a killed export is a leftover like theirs.
TEST_F(ReplacingFileTest, ALibrarysWorkingFileIsALeftoverOnceItsWriterIsGone)
{
    const QString working = platform::freshWorkingPath(dir.filePath(QStringLiteral("1001_01.03.24.xlsx")));
    EXPECT_TRUE(working.startsWith(dir.filePath(QStringLiteral("1001_01.03.24.xlsx."))));
    // freshWorkingPath only chooses a name; creating the file is left to whoever writes it.
    EXPECT_FALSE(QFile::exists(working));
    QFile f(working);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The pattern accepts every non-empty name, so the whole folder is swept. The target lies
    // there too, and its absence from the result shows that finished files are not taken for
    // leftovers.
    EXPECT_EQ(platform::removeLeftoverTemps(dir.path(), QRegularExpression(QStringLiteral(".+"))),
              QStringList{QFileInfo(working).fileName()});
}

TEST_F(ReplacingFileTest, SettingsThatCannotBeSavedStayAsTheyWere)
{
    fulldisk::SimulatedFullDisk full(0);
    QString error;
    // The lambda alters only the INI in memory. The saving fails afterwards, so the new value must
    // not reach the disk.
    EXPECT_FALSE(rewriteIniFile(target, [](IniFile &ini) { ini.writeString("Names", "Dis", "elsewhere"); }, false,
                                &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Настройки не сохранены: "))) << qPrintable(error);
    EXPECT_TRUE(error.contains(QStringLiteral("нет места на диске"))) << qPrintable(error);
    EXPECT_EQ(targetBytes(), EarlierBytes);
    EXPECT_EQ(fulldisk::tempsIn(dir.path()), QStringList());
}

// A new file (a new database) never replaces one that is already under its name.
TEST_F(ReplacingFileTest, ANewFileNeverReplacesAnExistingOne)
{
    platform::ReplacingFile taken(target);
    ASSERT_TRUE(taken.open());
    ASSERT_TRUE(taken.write(QByteArray("new")));
    // A taken name does not stop open() or write(); the refusal comes at this last step.
    EXPECT_FALSE(taken.commitNew());
    EXPECT_EQ(taken.errorCode(), EEXIST);
    EXPECT_EQ(taken.errorText(), QStringLiteral("файл с таким именем уже есть"));
    // Drops the refused writer's working file, since the tempsIn check at the end of the test
    // looks through the same folder.
    taken.discard();
    EXPECT_EQ(targetBytes(), EarlierBytes);

    const QString fresh = dir.filePath(QStringLiteral("ZoveZuve.db"));
    platform::ReplacingFile made(fresh);
    ASSERT_TRUE(made.open());
    ASSERT_TRUE(made.write(QByteArray("database")));
    ASSERT_TRUE(made.commitNew()) << qPrintable(made.errorText());
    QFile f(fresh);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("database"));
    EXPECT_EQ(fulldisk::tempsIn(dir.path()), QStringList());
}

// A log that fills the disk keeps only whole appends: the one that failed is cut off.
TEST_F(ReplacingFileTest, AnAppendThatFailsLeavesTheLogAsItWas)
{
    QString reason;
    ASSERT_TRUE(platform::appendToFile(target, "line 2\r\n", &reason)) << qPrintable(reason);
    const QByteArray twoLines = EarlierBytes + "line 2\r\n";
    EXPECT_EQ(targetBytes(), twoLines);
    // With 0 nothing of the 8-byte line is written; with 3 a piece of it fits and has to be cut
    // off again.
    for (const qint64 room : {qint64(0), qint64(3)}) {
        fulldisk::SimulatedFullDisk full(room);
        EXPECT_FALSE(platform::appendToFile(target, "line 3\r\n", &reason)) << room;
        EXPECT_EQ(reason, QStringLiteral("нет места на диске"));
        EXPECT_EQ(targetBytes(), twoLines) << room;
    }
    // Appending to a name that does not exist yet creates the file.
    const QString fresh = dir.filePath(QStringLiteral("new.txt"));
    ASSERT_TRUE(platform::appendToFile(fresh, "first", &reason));
    QFile f(fresh);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("first"));
}

// The child half of the next test: writes the file it is given, says the reason.
TEST(ReplacingFileChild, WritesTheFileItIsGiven)
{
    // Without the variable, as in an ordinary run of all tests, there is nothing to write and the
    // test skips itself.
    const QString path = qEnvironmentVariable("REPLACING_FILE_CHILD_TARGET");
    if (path.isEmpty())
        GTEST_SKIP() << "run by RealWritesPastTheFileSizeLimit only";
    QString reason;
    // 256 KiB is four times the limit the parent sets, so the write cannot fit.
    const bool ok = platform::writeFileReplacing(path, QByteArray(256 * 1024, 'n'), &reason);
    // Printed because the parent sees only the child's output and exit code; the brackets let it
    // match the reason exactly.
    std::printf("reason=[%s]\n", reason.toUtf8().constData());
    std::fflush(stdout);
    EXPECT_FALSE(ok);
}

// The real system calls: a child whose files may not grow past 64 KiB, as a full disk
// refuses them.
TEST_F(ReplacingFileTest, RealWritesPastTheFileSizeLimit)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("REPLACING_FILE_CHILD_TARGET"), target);
    // Runs this same test program again, filtered to the child test. The size limit is passed
    // along for that run, so this process can go on writing normally.
    const ProgramRun run = runProgram(QCoreApplication::applicationFilePath(),
                                      {QStringLiteral("--gtest_filter=ReplacingFileChild.*")}, 60000, env,
                                      fulldisk::fileSizeLimit(64 * 1024));
    // Zero means the child's test passed, that is, its write was refused and reported as a
    // failure.
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("reason=[превышен допустимый размер файла]"))) << qPrintable(run.out);
    EXPECT_EQ(targetBytes(), EarlierBytes);
    EXPECT_EQ(fulldisk::tempsIn(dir.path()), QStringList());
}

} // namespace
