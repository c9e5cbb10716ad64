// One copy per program (lock in the bus folder) and the shell's "open" for programs
// and documents.
#include "platform/programlauncher.h"
#include "platform/singleinstance.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives a test a fresh temporary bus folder through VELTRANO_BUS_DIR, so its locks cannot meet
// those of programs running on the machine or of another test. A forked child inherits the
// variable and competes for names in the same folder.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        qputenv("VELTRANO_BUS_DIR", tmp.path().toUtf8());
    }
    void TearDown() override { qunsetenv("VELTRANO_BUS_DIR"); }
    QTemporaryDir tmp;
};

// A child process that takes the name and reports back through a pipe; it then
// either ends at once without releasing anything (as a crashed program would) or
// keeps the name until it is killed.
pid_t childHolding(const QString &name, bool endAtOnce, bool *held)
{
    // The pipe doubles as a barrier: the parent's read blocks until the child has tried to take
    // the name, so on return the outcome is settled and a test needs no sleep.
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        auto *instance = new SingleInstance(name);  // never destroyed: the lock stays behind
        const char ok = instance->acquire() ? '1' : '0';
        (void)!::write(fds[1], &ok, 1);
        // The child must not return into the test body. It waits here for SIGKILL or leaves
        // through _exit, which runs no destructors and none of the exit handlers copied from the
        // parent.
        if (!endAtOnce)
            ::pause();
        ::_exit(0);
    }
    ::close(fds[1]);
    // A child that dies before writing closes the last write end, because the parent has closed
    // its own copy; read then returns 0 and the name counts as not held instead of the test
    // hanging.
    char ok = '0';
    *held = ::read(fds[0], &ok, 1) == 1 && ok == '1';
    ::close(fds[0]);
    // -1 when the pipe or the fork failed. Otherwise the caller has to reap the child with
    // waitpid, after a kill if it was told to keep the name.
    return pid;
}

} // namespace

TEST_F(SingleInstanceTest, SecondCopyIsRefusedUntilTheFirstEnds)
{
    auto first = std::make_unique<SingleInstance>(QStringLiteral("MorvestaObmen"));
    ASSERT_TRUE(first->acquire());
    EXPECT_TRUE(first->acquire()) << "asking again keeps the name";

    SingleInstance second(QStringLiteral("MorvestaObmen"));
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(second.errorString().isEmpty()) << "another copy is not an error";

    SingleInstance otherProgram(QStringLiteral("MorvestaSklavor"));
    EXPECT_TRUE(otherProgram.acquire());

    first.reset();
    EXPECT_TRUE(second.acquire());
}

TEST_F(SingleInstanceTest, NameHeldByAnotherLiveProcessIsRefused)
{
    bool held = false;
    const pid_t child = childHolding(QStringLiteral("Morvesta"), false, &held);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(held);
    SingleInstance mine(QStringLiteral("Morvesta"));
    EXPECT_FALSE(mine.acquire());

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // By now the child has been killed and reaped, so not even a zombie of it is left, and the
    // object that was refused above may simply ask again.
    EXPECT_TRUE(mine.acquire()) << "the lock of a killed copy is taken over";
}

TEST_F(SingleInstanceTest, LockLeftByAnEndedProcessIsTakenOver)
{
    bool held = false;
    const pid_t child = childHolding(QStringLiteral("MYPROGRAM_TARVIMONEL"), true, &held);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(held);
    ::waitpid(child, nullptr, 0);
    // Proves that the lock file outlived its process; without this check the success below could
    // come from a name that was simply free.
    ASSERT_FALSE(QDir(tmp.path()).entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty())
        << "the ended copy left its lock file";

    SingleInstance mine(QStringLiteral("MYPROGRAM_TARVIMONEL"));
    EXPECT_TRUE(mine.acquire());
}

TEST_F(SingleInstanceTest, AHolderIsSeenWithoutTakingItsName)
{
    const QString name = QStringLiteral("MorvestaObmen");
    EXPECT_FALSE(SingleInstance::isHeld(name)) << "nobody has taken it";

    auto mine = std::make_unique<SingleInstance>(name);
    ASSERT_TRUE(mine->acquire());
    EXPECT_TRUE(SingleInstance::isHeld(name));
    mine.reset();
    EXPECT_FALSE(SingleInstance::isHeld(name)) << "released";

    bool held = false;
    const pid_t live = childHolding(name, false, &held);
    ASSERT_GT(live, 0);
    ASSERT_TRUE(held);
    EXPECT_TRUE(SingleInstance::isHeld(name));
    // A temporary copy is refused while the child lives, so the isHeld call before it did not
    // remove the lock.
    EXPECT_FALSE(SingleInstance(name).acquire()) << "looking took nothing from the holder";
    EXPECT_FALSE(SingleInstance::isHeld(QStringLiteral("MorvestaSklavor")));
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
    EXPECT_FALSE(SingleInstance::isHeld(name)) << "its holder was killed";

    const pid_t ended = childHolding(name, true, &held);
    ASSERT_GT(ended, 0);
    ASSERT_TRUE(held);
    ::waitpid(ended, nullptr, 0);
    ASSERT_FALSE(QDir(tmp.path()).entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty());
    EXPECT_FALSE(SingleInstance::isHeld(name)) << "a lock file left by an ended process";
}

TEST_F(SingleInstanceTest, UnusableBusFolderIsReportedNotTakenForAnotherCopy)
{
    // Lets all users write to the folder, which acquire must refuse. Both kinds of refusal return
    // false; the error text separates them: filled here, empty when another copy holds the name.
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0777), 0);
    SingleInstance s(QStringLiteral("Morvesta"));
    EXPECT_FALSE(s.acquire());
    EXPECT_FALSE(s.errorString().isEmpty());
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0700);
}

// --- launcher --------------------------------------------------------------------

namespace {

// PATH is read into savedPath when the fixture is built, before a test body can change it, and
// TearDown puts it back even when an ASSERT has left the body early.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    void TearDown() override { qputenv("PATH", savedPath); }

    // A program that writes its working folder and each argument on a line of `out`.
    QString writeRecorder(const QString &path, const QString &out) const
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The script collects its lines in a .tmp file and renames it at the end, so a reader that
        // waits for the final name cannot see half of the output.
        f.write("#!/bin/sh\n"
                "out='" + QFile::encodeName(out) + "'\n"
                "pwd > \"$out.tmp\"\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
                "mv \"$out.tmp\" \"$out\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    static QStringList waitForLines(const QString &path)
    {
        // Polls about every 10 ms for at most 10 s. If the file does not come, opening it fails
        // and the empty list makes the test's comparison fail rather than hang.
        const QDeadlineTimer deadline(10000);
        while (!QFile::exists(path) && !deadline.hasExpired())
            QThread::msleep(10);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // Takes off just the piece after the final newline, so an empty last argument is kept:
        // "a\n\n" splits into a, empty, empty and becomes a, empty.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QTemporaryDir tmp;
    QByteArray savedPath = qgetenv("PATH");
};

} // namespace

TEST_F(LauncherTest, ProblemsAreToldApartBeforeAnythingStarts)
{
    const QString plain = tmp.path() + QStringLiteral("/notes.txt");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString program = writeRecorder(tmp.path() + QStringLiteral("/prog"),
                                          tmp.path() + QStringLiteral("/never"));

    struct Case { QString program; QString workingDir; launcher::LaunchResult expected; };
    const Case cases[] = {
        {tmp.path() + QStringLiteral("/no such folder/divivororur"), QString(), launcher::LaunchResult::PathNotFound},
        {tmp.path() + QStringLiteral("/divivororur"), QString(), launcher::LaunchResult::FileNotFound},
        {plain, QString(), launcher::LaunchResult::Failed},                   // not executable
        {tmp.path(), QString(), launcher::LaunchResult::Failed},             // a folder
        {QStringLiteral("veltrano-no-such-program"), QString(), launcher::LaunchResult::FileNotFound},
        {program, tmp.path() + QStringLiteral("/missing"), launcher::LaunchResult::PathNotFound},
    };
    for (const Case &c : cases) {
        qint64 pid = -1;
        EXPECT_EQ(launcher::openProgram(c.program, {}, c.workingDir, &pid), c.expected)
            << c.program.toStdString();
        EXPECT_EQ(pid, -1) << "nothing reported as started";
    }
}

TEST_F(LauncherTest, ProgramGetsItsArgumentsLiterallyInItsWorkingFolder)
{
    const QString out = tmp.path() + QStringLiteral("/out.txt");
    const QString work = tmp.path() + QStringLiteral("/Program dir");
    ASSERT_TRUE(QDir().mkpath(work));
    const QString program = writeRecorder(work + QStringLiteral("/divivororur"), out);
    // Text a shell would expand, split or unquote, with an empty argument at the end; all five
    // must arrive unchanged.
    const QStringList args = {QStringLiteral("/base/Зове Зуве.db"), QStringLiteral("$(touch hacked)"),
                              QStringLiteral("; rm -rf x"), QStringLiteral("'\"*"), QString()};
    qint64 pid = 0;
    ASSERT_EQ(launcher::openProgram(program, args, work, &pid), launcher::LaunchResult::Started);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(waitForLines(out), QStringList{work} + args);
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/hacked")));
}

TEST_F(LauncherTest, DocumentIsHandedToTheDesktopOpenerAsOneAbsolutePath)
{
    const QString bin = tmp.path() + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString out = tmp.path() + QStringLiteral("/opened.txt");
    writeRecorder(bin + QStringLiteral("/xdg-open"), out);
    // The recorder comes before a real xdg-open; the old PATH stays behind it because the script
    // itself needs mv.
    qputenv("PATH", bin.toUtf8() + ':' + savedPath);

    const QString folder = tmp.path() + QStringLiteral("/Report");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The name begins like an option and holds a space and Cyrillic letters; handed over as an
    // absolute path it starts with '/' and stays one argument.
    const QString document = folder + QStringLiteral("/-x отчёт 1.xlsx");
    QFile f(document);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    EXPECT_EQ(launcher::openDocument(tmp.path() + QStringLiteral("/Nowhere/a.xlsx")),
              launcher::LaunchResult::PathNotFound);
    EXPECT_EQ(launcher::openDocument(folder + QStringLiteral("/missing.xlsx")),
              launcher::LaunchResult::FileNotFound);
    ASSERT_EQ(launcher::openDocument(document), launcher::LaunchResult::Started);
    // The first line is the opener's working folder, here the document's own, and the single line
    // after it is its argument.
    EXPECT_EQ(waitForLines(out), (QStringList{folder, document}));
}

TEST_F(LauncherTest, DocumentWithoutADesktopOpenerFails)
{
    const QString empty = tmp.path() + QStringLiteral("/emptybin");
    ASSERT_TRUE(QDir().mkpath(empty));
    qputenv("PATH", empty.toUtf8());
    // The document exists, so the failure has to come from the PATH, which holds one empty folder.
    const QString document = tmp.path() + QStringLiteral("/a.pdf");
    QFile f(document);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(launcher::openDocument(document), launcher::LaunchResult::Failed);
}
