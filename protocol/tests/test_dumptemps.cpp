// Leftover temporary files of readings that never ended: which names go, which never
// do, and that a file a live writer holds is left alone.
#include "protocol/dumpfile.h"
#include "platform/replacingfile.h"
#include "protocol/dumptemps.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace protocol;

namespace {

void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Files every cleaner leaves: the dump, its .bak and the resume files a reading can take
// up (a .part with its .dat), dated copies, other meters' look-alikes and names
// openTempBeside never makes.
const QStringList NeverRemoved = {
    "17.dvz", "17.bak", "17.dvz.part", "17.dvz.dat", "17.km5", "17.dvz.~dat.part",
    "17_010124_020124.dvz.dat",   // a state whose .part never came: the next stop replaces it
    "17.dvz.part.2412301015", "17.dvz.dat.2412301015",   // set aside as another reading's
    "17.dvz.tmp",            // no random part
    "17.dvz.1234567.tmp",    // seven digits
    "17.dvz.ABC.tmp",        // upper case
    "17.dvz.part.abc.tmp",   // the .part is never a target of a temporary file
    "x17.dvz.abc.tmp", "17.txt.abc.tmp", "notes.tmp", "17_0503_1004.dvz.abc.tmp",
};

} // namespace

TEST(StaleDumpTemps, OneMetersReadingsOfOneKind)
{
    QTemporaryDir dir;
    // The used-up state of a resumed reading, a .part whose .dat never came (a full disk).
    const QStringList removedNames = {"17.dvz.a3f.tmp", "17.dvz.dat.0.tmp", "17.bak.ffffff.tmp",
                                      "17_050324_100424.dvz.1b2c3d.tmp",
                                      "17_050324_100424.dvz.dat.9.tmp", "17.dvz.~dat",
                                      "17_050324_100424.dvz.part"};
    const QStringList otherMeterOrKind = {"17.km5.abc.tmp", "171.dvz.abc.tmp", "1.dvz.abc.tmp", "17.km5.~dat",
                                          "171.dvz.part"};
    ASSERT_TRUE(QDir(dir.path()).mkdir("bd_bak"));
    touch(dir.filePath("bd_bak/17_050324.dvz.abc.tmp"));   // another folder
    for (const QStringList *names : {&removedNames, &otherMeterOrKind, &NeverRemoved}) {
        for (const QString &name : *names)
            touch(dir.filePath(name));
    }

    QStringList removed = removeStaleDumpTemps(dir.path(), 17, DumpKind::Dravel);
    removed.sort();
    QStringList want = removedNames;
    want.sort();
    EXPECT_EQ(removed, want);
    QStringList left = NeverRemoved + otherMeterOrKind + QStringList{"bd_bak"};
    left.sort();
    EXPECT_EQ(entries(dir.path()), left);
    EXPECT_EQ(entries(dir.filePath("bd_bak")), QStringList{"17_050324.dvz.abc.tmp"});

    // Every meter, both kinds.
    removed = removeAllStaleDumpTemps(dir.path());
    removed.sort();
    want = otherMeterOrKind;
    want.sort();
    EXPECT_EQ(removed, want);
    left = NeverRemoved + QStringList{"bd_bak"};
    left.sort();
    EXPECT_EQ(entries(dir.path()), left);
}

// A reading still under way (here or in another program) keeps its working file: it
// holds the file's lock until it commits, suspends or aborts.
TEST(StaleDumpTemps, FileOfALiveWriterIsLeftAlone)
{
    QTemporaryDir dir;
    DumpWriter live(dir.path(), "17.dvz");
    ASSERT_TRUE(live.create());
    ASSERT_TRUE(live.append(QByteArray(100, 'R')));
    QStringList working = entries(dir.path());
    ASSERT_EQ(working.size(), 1);
    touch(dir.filePath("17.dvz.abc.tmp"));   // a leftover beside it
    // A used-up state beside a reading under way is that reading's own.
    touch(dir.filePath("17.dvz.~dat"));
    working << "17.dvz.~dat";
    working.sort();

    EXPECT_EQ(removeStaleDumpTemps(dir.path(), 17, DumpKind::Dravel), QStringList{"17.dvz.abc.tmp"});
    EXPECT_TRUE(removeAllStaleDumpTemps(dir.path()).isEmpty());
    EXPECT_EQ(entries(dir.path()), working);
    ASSERT_TRUE(QFile::remove(dir.filePath("17.dvz.~dat")));
    ASSERT_TRUE(live.commit());
    EXPECT_EQ(entries(dir.path()), QStringList{"17.dvz"});
    EXPECT_EQ(QFileInfo(dir.filePath("17.dvz")).size(), 256 + 100);
}

// A resumed reading holds the .part it took over as well.
TEST(StaleDumpTemps, ResumedWorkingFileIsHeldToo)
{
    QTemporaryDir dir;
    {
        DumpWriter first(dir.path(), "17.dvz");
        ASSERT_TRUE(first.create());
        ASSERT_TRUE(first.append(QByteArray(DravelDataOffset, 'R')));
        ResumeState state;
        state.section = DailySection;
        ASSERT_EQ(first.suspend(state), DumpWriter::SuspendOutcome::Suspended);
    }
    DumpWriter resumed(dir.path(), "17.dvz");
    ResumeState state;
    ASSERT_EQ(resumed.resume(&state), DumpWriter::ResumeOutcome::Resumed);
    const QStringList held = entries(dir.path());
    EXPECT_TRUE(removeAllStaleDumpTemps(dir.path()).isEmpty());
    EXPECT_EQ(entries(dir.path()), held);
}
