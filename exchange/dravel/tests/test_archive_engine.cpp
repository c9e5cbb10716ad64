// The whole road of one archive reading: the workstation posts WM_ARCHIVE_READ over
// the message bus to the running exchange engine, which reads the meter through its
// network adapter into Arhiv/<number>.dvz and posts progress and the result back.
#include "exchange/dravel/archivefamily.h"
#include "exchange/dravel/tests/test_archive_support.h"
#include "exchange/engine/exchangeengine.h"

#include "exchange/testsupport/enginesetup.h"
#include "exchange/testsupport/testdatabase.h"
#include "platform/messagebus.h"


using namespace archivetest;
using namespace protocol;

namespace {

// Fixture that runs a real engine against a simulated meter on UDP loopback. SetUp prepares the
// meter, the folders and the database but leaves the engine unbuilt, so a test can open its own
// endpoint before calling startEngine.
class ArchiveEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(busDir.isValid());
        // Set before either endpoint is created, so both ends of the bus use this test's own
        // folder.
        qputenv("VELTRANO_BUS_DIR", busDir.path().toLocal8Bit());
        setPrompter(&prompts);

        QString error;
        // Fills meter and archive, from which the test later computes the expected dump.
        ASSERT_TRUE(serveSmallArchiveMeter(front, 3, meter, archive, &error)) << error.toStdString();

        QDir(dir.path()).mkpath(QStringLiteral("Program"));
        QDir(dir.path()).mkpath(QStringLiteral("Arhiv"));
        dbPath = dir.filePath(QStringLiteral("Program/ZoveZuve.db"));
        testsupport::TestDatabase database;
        ASSERT_TRUE(database.create(dbPath, QStringLiteral("archive-engine-test"), this));
        // The row takes its port from front, so the simulated meter has to be served before this
        // point.
        database.addObjectRow({int(MeterNumber), QStringLiteral("0"), 1, 0, 0, 0, 0, QStringLiteral("127.0.0.2"),
                               int(front.port()), 0, int(AdapterNumber), 3, QString()});
        database.close();
    }
    void TearDown() override
    {
        // The endpoint goes first because its handler calls into engine; engine goes before
        // family, whose raw pointer it was given.
        exchangeEndpoint.reset();
        engine.reset();
        front.stop();
        // prompts is a member of this fixture, so the global pointer to it must not outlive the
        // test.
        setPrompter(nullptr);
    }

    void startEngine()
    {
        engine = std::make_unique<ExchangeEngine>(testsupport::engineConfigIn(dir.path(), dbPath));
        reader = std::make_unique<dravel::DravelArchiveReader>(*engine);
        family = std::make_unique<dravel::DravelArchiveFamily>(*reader);
        engine->setFamilyPoller(exchange::FamilyDravel, family.get());
        exchangeEndpoint = std::make_unique<winmsg::Endpoint>(QString::fromUtf8(MainWindowClass),
                                                              QString::fromUtf8(ExchangeWindowCaption));
        // The handler is in place before open, so no message can arrive without one, and start
        // comes last, once the family poller is registered.
        exchangeEndpoint->setHandler([this](const winmsg::Message &m) { return engine->handleMessage(m); });
        ASSERT_TRUE(exchangeEndpoint->open());
        engine->start();
    }

    bool waitFor(const std::function<bool()> &done, int ms) { return testsupport::waitFor(done, ms); }

    // Declared ahead of the engine and the endpoint, so the folders are deleted only after both
    // are destroyed.
    QTemporaryDir dir;
    QTemporaryDir busDir;
    QString dbPath;
    ScriptedPrompter prompts;
    std::shared_ptr<sim::DravelMeter> meter;
    std::shared_ptr<sim::DravelArchive> archive;
    // On a loopback address of its own: until a meter has answered, the program binds
    // its UDP socket to the adapter's port, which must not catch the adapter's answers.
    sim::UdpFront front{QStringLiteral("127.0.0.2")};
    std::unique_ptr<ExchangeEngine> engine;
    std::unique_ptr<dravel::DravelArchiveReader> reader;
    std::unique_ptr<dravel::DravelArchiveFamily> family;
    std::unique_ptr<winmsg::Endpoint> exchangeEndpoint;
};

TEST_F(ArchiveEngineTest, WorkstationRequestReadsTheMeterIntoItsDump)
{
    // Declared before the endpoint whose handler appends to it, so it outlives that handler.
    QList<Posted> received;
    winmsg::Endpoint workstation(QString::fromUtf8(MainWindowClass), QString::fromUtf8(WorkstationCaption));
    workstation.setHandler([&](const winmsg::Message &m) {
        if (m.msg == WM_ARCHIVE_READ)
            received.append({m.msg, m.wParam, m.lParam});
        return 0;
    });
    ASSERT_TRUE(workstation.open());
    startEngine();

    const uint32_t request = makeArchiveRequest(protocol::FamilyDravel, false, false, false, true, true, false);
    // Delivered covers only the posting of the request; the outcome of the reading arrives later
    // as a message of its own.
    ASSERT_EQ(winmsg::postMessage(QString::fromUtf8(MainWindowClass), QString::fromUtf8(ExchangeWindowCaption),
                                  WM_ARCHIVE_READ, request, MeterNumber),
              winmsg::Delivery::Delivered);
    // The emptiness check guards last(), which needs an element. The wait gives up after 20 s.
    ASSERT_TRUE(waitFor([&] { return !received.isEmpty() && received.last().l == SectionFinal; }, 20000));

    EXPECT_EQ(received.last(), (Posted{WM_ARCHIVE_READ, ArchiveRead, SectionFinal}));
    QList<qint64> sections;
    // Keeps each section at its first appearance: messages for sections 1, 1, 2, 2, 3 give 1, 2,
    // 3, so a section missing or out of order fails the comparison.
    for (const Posted &p : received) {
        if (p.l != SectionFinal && !sections.contains(p.l))
            sections << p.l;
    }
    EXPECT_EQ(sections, (QList<qint64>{1, 2, 3, 4, 5}));

    QFile dump(dir.filePath(QStringLiteral("Arhiv/12345678.dvz")));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_TRUE(dump.readAll() == sim::expectedDravelDump(*meter, *archive));
    // Polling was on before the request, so it is on again.
    EXPECT_TRUE(engine->pollingEnabled());
}

} // namespace
