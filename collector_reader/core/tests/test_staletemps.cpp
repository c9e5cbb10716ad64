// A reading that never ended leaves its working file "<number>.dvz.<random>.tmp" beside
// the dump; the reader removes such leftovers at its start and before it reads that
// meter again, and never anything else.
#include "collectorfixture.h"

#include "protocol/collectorrequest.h"
#include "platform/replacingfile.h"

#include <QDir>
#include <QProcess>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace collector;
using Spec = sim::SectorCollector::DravelArchiveSpec;

namespace {

constexpr uint32_t Meter = 20061234;

Spec dravelOverTwoSectors()
{
    Spec spec;
    spec.meter = Meter;
    spec.sectors = {4, 9};
    spec.counts = {250, 10, 3, 1, 70};
    return spec;
}

QStringList tempsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Holds the collector's answer to the first selection of `page` of a record page until
// released: the reader then waits in the middle of its run with its working file open.
class AnswerHold {
public:
    explicit AnswerHold(int page) : page_(page) {}

    void operator()(const QByteArray &request)
    {
        if (request.size() < 8 || uint8_t(request[5]) != protocol::CMD_US_SELECT_SECTOR
            || uint8_t(request[7]) != page_)
            return;
        std::unique_lock<std::mutex> lock(mutex_);
        if (reached_)
            return;
        reached_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
    }
    bool awaitReached()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return reached_; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    const int page_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool released_ = false;
};

} // namespace

class StaleTemps : public CollectorFixture {
protected:
    void SetUp() override
    {
        startCollector(9600);
        collector_->addDravelArchive(dravelOverTwoSectors());
    }

    // The reader's start and a run over every row, in a process of its own.
    void startChild(QProcess &child)
    {
        child.setProgram(qEnvironmentVariable("VELTRANO_BIN_DIR") + QStringLiteral("/collector_reader_child"));
        child.setArguments({front_->slavePath(), dir_.path()});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        ASSERT_TRUE(child.waitForStarted(30000)) << qPrintable(child.errorString());
    }
};

TEST_F(StaleTemps, AReaderKilledMidReadLeavesNoOrphanOnceStartedAgain)
{
    // The old dump stays until a complete reading replaces it.
    writeFile(dumpPath(QStringLiteral("20061234.dvz")), "the dump of an earlier reading");
    auto hold = std::make_shared<AnswerHold>(40);
    collector_->setRequestObserver([hold](const QByteArray &request) { (*hold)(request); });
    QProcess killed;
    ASSERT_NO_FATAL_FAILURE(startChild(killed));
    ASSERT_TRUE(hold->awaitReached());
    killed.kill();   // SIGKILL: no clean-up of its own runs
    ASSERT_TRUE(killed.waitForFinished(30000));
    EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit);
    hold->release();   // first: the device stays locked while its observer runs
    collector_->setRequestObserver(nullptr);

    const QStringList orphans = tempsIn(dir_.path());
    ASSERT_EQ(orphans.size(), 1);
    EXPECT_TRUE(orphans.first().startsWith(QStringLiteral("20061234.dvz."))) << qPrintable(orphans.first());
    EXPECT_EQ(fileBytes(QStringLiteral("20061234.dvz")), QByteArray("the dump of an earlier reading"));

    QProcess again;
    ASSERT_NO_FATAL_FAILURE(startChild(again));
    ASSERT_TRUE(again.waitForFinished(120000));
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_TRUE(fileBytes(QStringLiteral("20061234.dvz")) == collector_->expectedDump(Meter));
    EXPECT_EQ(tempsIn(dir_.path()), QStringList());
}

TEST_F(StaleTemps, LeftoversGoAtTheStartAndBeforeTheirMetersReadingAndNothingElseDoes)
{
    // Other files of the folder, and a working file a live writer holds.
    const QStringList kept{QStringLiteral("20061234.dvz"), QStringLiteral("20061234.dvz.dat"),
                           QStringLiteral("20061234.part"), QStringLiteral("notes.tmp"),
                           QStringLiteral("report.xls.1a2b.tmp")};
    for (const QString &name : kept)
        writeFile(dumpPath(name), "kept");
    platform::ReplacingFile held(dumpPath(QStringLiteral("555.km5")));
    ASSERT_TRUE(held.open());
    const QString heldName = QFileInfo(held.workingPath()).fileName();

    struct Case {
        const char *when;
        QString orphan;
    };
    const Case cases[] = {
        {"left before the start", QStringLiteral("20061234.dvz.5f3a.tmp")},
        {"left before the start, another meter's", QStringLiteral("777.km5.0c1d.tmp")},
        {"left before the start, the resume state's", QStringLiteral("20061234.dvz.dat.77aa.tmp")},
    };
    for (const Case &c : cases)
        writeFile(dumpPath(c.orphan), QByteArray(1000, 'x'));
    connectAtStart();
    for (const Case &c : cases)
        EXPECT_FALSE(QFileInfo::exists(dumpPath(c.orphan))) << c.when;

    // One left after the start (another copy of the reader killed meanwhile) goes
    // before this meter is read.
    const QString later = QStringLiteral("20061234.dvz.9e9e.tmp");
    writeFile(dumpPath(later), QByteArray(1000, 'x'));
    session().table().toggleAllMarks();
    if (session().table().nextMarkedRow(0) == 0)
        session().table().toggleAllMarks();
    session().readMarkedArchives();
    EXPECT_FALSE(QFileInfo::exists(dumpPath(later)));
    EXPECT_TRUE(fileBytes(QStringLiteral("20061234.dvz")) == collector_->expectedDump(Meter));
    for (const QString &name : kept.mid(1))
        EXPECT_EQ(fileBytes(name), QByteArray("kept")) << qPrintable(name);
    EXPECT_TRUE(QFileInfo::exists(dumpPath(heldName)));
}
