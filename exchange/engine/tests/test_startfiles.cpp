// What the program finds at start besides its settings: a database it may not write is
// reported and left untouched, and what archive readings killed half-way left behind
// is removed from the folders readings write to, and nothing else.
#include "exchange/engine/tests/enginefixture.h"

#include "database/dispatcherdb.h"
#include "platform/testing/filerights.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <sys/stat.h>

using namespace enginetest;

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

TEST_F(EngineFixture, DatabaseThatCannotBeWrittenIsReportedAtStartAndLeftUntouched)
{
    const QString folder = dir.filePath("ReadOnly");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/ZoveZuve.db";
    ASSERT_TRUE(dispatcherdb::create(path).ok);
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    {
        filerights::PermissionBitsApply asUser;
        if (!filerights::permissionBitsCount(dir.path()))
            GTEST_SKIP() << "permission bits cannot be made to count here";
        startEngine(path, false);
    }
    EXPECT_FALSE(engine->database().isOpen());
    const QString said = "Ошибка открытия базы данных " + path + ": Файл базы данных недоступен для записи: "
        + path + " (" + QString::fromLocal8Bit(std::strerror(EACCES)) + ")";
    EXPECT_TRUE(memo->lines().contains(said)) << memo->text().toStdString();
    EXPECT_EQ(engine->statusText(1), said);
    EXPECT_TRUE(polls.isEmpty());
    EXPECT_EQ(entries(folder), QStringList{"ZoveZuve.db"});
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
}

TEST_F(EngineFixture, LeftoversOfKilledReadingsAreRemovedAtStart)
{
    // The start folder is the archive folder here (no ../Veltrano/Arhiv beside it);
    // Arhiv/ beside Program/ is the installation's.
    const QString arhiv = dir.filePath("Arhiv");
    const QString collector = arhiv + "/Sklavor/000123";
    const QString other = arhiv + "/Sklavor/notes";
    for (const QString &f : {collector, other, arhiv + "/bd_bak"})
        ASSERT_TRUE(QDir().mkpath(f));
    const QStringList kept = {"17.dvz", "17.bak", "17.dvz.part", "17.dvz.dat", "other.tmp"};
    for (const QString &name : kept)
        touch(arhiv + "/" + name);
    // Also the resume files no reading takes up: the state a killed resumed reading had
    // used up, a .part whose .dat a full disk refused.
    for (const char *name : {"17.dvz.abc.tmp", "17.dvz.dat.1.tmp", "17.bak.77.tmp", "5.km5.ff.tmp", "17.dvz.~dat",
                             "18.dvz.part"})
        touch(arhiv + "/" + name);
    touch(arhiv + "/bd_bak/17_050324.dvz");
    touch(collector + "/88.dvz");
    touch(collector + "/88.dvz.12.tmp");
    touch(collector + "/88.dvz.~dat");
    touch(other + "/99.dvz.1.tmp");       // not a collector's folder
    touch(dir.filePath("3.dvz.3.tmp"));

    startEngine();

    QStringList want = kept + QStringList{"bd_bak", "Sklavor"};
    want.sort();
    EXPECT_EQ(entries(arhiv), want);
    EXPECT_EQ(entries(arhiv + "/bd_bak"), QStringList{"17_050324.dvz"});
    EXPECT_EQ(entries(collector), QStringList{"88.dvz"});
    EXPECT_EQ(entries(other), QStringList{"99.dvz.1.tmp"});
    EXPECT_FALSE(QFile::exists(dir.filePath("3.dvz.3.tmp")));
}

} // namespace
