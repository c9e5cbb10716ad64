// What a reading killed half-way leaves beside the dump (its working file
// "<dump>.<random>.tmp", the temporary file of a resume state) is removed by the next
// reading of the meter, which ends as if it had never been there; the resume files of
// a stopped reading are still taken up.
#include "exchange/dravel/tests/test_archive_support.h"

#include "protocol/dumpnames.h"

#include <QDateTime>
#include <QFileInfo>

using namespace archivetest;
using namespace protocol;

namespace {

const QString DumpName = QStringLiteral("12345678.dvz");

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

void setLastWrite(const QString &path, const QDateTime &when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// The working file of a reading killed during the configuration: the header's place
// and part of the configuration.
QByteArray killedWorkingFile()
{
    return QByteArray(256, '\0') + QByteArray(600, '\x5a');
}

TEST_F(ArchiveTest, LeftoverOfAKilledReadingIsRemovedByTheNextOne)
{
    const QByteArray earlier = QByteArray("DRAVL ") + QByteArray(1500, '\x11');
    writeFile(path(DumpName), earlier);
    // Five hours old: the replacing reading keeps a dated copy of it.
    const QDateTime lastWrite = QDateTime::currentDateTime().addSecs(-5 * 3600);
    setLastWrite(path(DumpName), lastWrite);
    writeFile(path(DumpName + QStringLiteral(".3fa9c1.tmp")), killedWorkingFile());

    readFromWorkstation();

    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    EXPECT_TRUE(fileBytes(path(DumpName)) == expected());
    const QString datedCopy =
        QStringLiteral("bd_bak/12345678_%1.dvz").arg(lastWrite.toString(QStringLiteral("ddMMyy")));
    EXPECT_TRUE(fileBytes(path(datedCopy)) == earlier);
    EXPECT_EQ(entries(dir.path()), (QStringList{DumpName, QStringLiteral("bd_bak")}));
}

TEST_F(ArchiveTest, LeftoversGoAndTheResumeFilesAreStillTakenUp)
{
    ctx.onStatus = [&](int, const QString &text) {
        if (text.contains(QStringLiteral("Чтение суточного архива 33/")))
            ctx.flags_.StopRequested.stopRunning();
    };
    readFromWorkstation();
    ASSERT_EQ(ctx.flags_.ArchiveResult, ArchiveStoppedByUser);
    const QByteArray part = fileBytes(path(QStringLiteral("12345678.dvz.part")));
    const QByteArray dat = fileBytes(path(QStringLiteral("12345678.dvz.dat")));
    ASSERT_FALSE(part.isEmpty());
    ASSERT_FALSE(dat.isEmpty());
    // Killed later, in a reading that never got as far as taking the resume files up.
    writeFile(path(DumpName + QStringLiteral(".a.tmp")), killedWorkingFile());
    writeFile(path(QStringLiteral("12345678.dvz.dat.77e.tmp")), dat.left(9));

    ctx.onStatus = nullptr;
    meter->clearRequestLog();
    readFromWorkstation();

    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    EXPECT_TRUE(fileBytes(path(DumpName)) == expected());
    // Taken up where it stopped: no configuration asked again.
    EXPECT_FALSE(meter->requestLog().contains(QStringLiteral("formula/0")));
    // The used-up state went with the reading that took it up.
    EXPECT_EQ(entries(dir.path()), QStringList{DumpName});
}

// Killed while it resumed: the part it had taken over is a working file nobody holds,
// its state the used-up .~dat (the state of 17 bytes and the reading's origin). The next
// reading removes both and reads the meter anew.
TEST_F(ArchiveTest, AReadingKilledWhileItResumedLeavesNothingBehindTheNextOne)
{
    ctx.onStatus = [&](int, const QString &text) {
        if (text.contains(QStringLiteral("Чтение суточного архива 33/")))
            ctx.flags_.StopRequested.stopRunning();
    };
    readFromWorkstation();
    ASSERT_EQ(ctx.flags_.ArchiveResult, ArchiveStoppedByUser);
    ASSERT_EQ(fileBytes(path(QStringLiteral("12345678.dvz.dat"))).size(), 23);
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("12345678.dvz.part")), path(DumpName + QStringLiteral(".5e1f.tmp"))));
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("12345678.dvz.dat")), path(QStringLiteral("12345678.dvz.~dat"))));

    ctx.onStatus = nullptr;
    meter->clearRequestLog();
    readFromWorkstation();

    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    EXPECT_TRUE(fileBytes(path(DumpName)) == expected());
    EXPECT_TRUE(meter->requestLog().contains(QStringLiteral("formula/0")));   // read anew
    EXPECT_EQ(entries(dir.path()), QStringList{DumpName});
}

} // namespace
