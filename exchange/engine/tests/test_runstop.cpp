// One stop per run: a stop reaches the run it was asked for and the runs inside it,
// never a run that begins after it, and never one around it when it was meant for an
// inner run only. Then the same through the engine: a stop of an archive read leaves
// the export tick after it whole.
#include "exchange/engine/tests/enginefixture.h"

#include <gtest/gtest.h>

namespace {

using namespace exchange;
using namespace enginetest;
using namespace protocol;

TEST(RunStop, AStopReachesItsRunAndTheRunsInsideItOnly)
{
    RunStop stop;
    EXPECT_FALSE(stop.requested());
    EXPECT_FALSE(stop.stopRunning());   // nothing runs: nothing to stop, nothing later either
    {
        const RunStop::Scope read(stop);
        EXPECT_FALSE(stop.requested());
    }

    // Polling with a cycle inside it: the cycle's own stop leaves polling on.
    const quint64 polling = stop.begin();
    quint64 firstCycle = 0;
    {
        const RunStop::Scope cycle(stop);
        firstCycle = cycle.run();
        EXPECT_TRUE(stop.stopRun(firstCycle));
        EXPECT_TRUE(stop.requested());
    }
    EXPECT_FALSE(stop.requested());
    {
        const RunStop::Scope cycle(stop);
        EXPECT_FALSE(stop.requested());
        // A stop that comes late for the cycle before reaches this one no more.
        EXPECT_FALSE(stop.stopRun(firstCycle));
        EXPECT_FALSE(stop.requested());
        // The operator's stop: the cycle and polling around it.
        EXPECT_TRUE(stop.stopRunning());
        EXPECT_TRUE(stop.requested());
    }
    EXPECT_TRUE(stop.requested());   // polling itself was stopped: no cycle begins before it ends
    {
        const RunStop::Scope cycle(stop);
        EXPECT_TRUE(stop.requested());
    }
    stop.end(polling);
    EXPECT_FALSE(stop.requested());

    // The close stops every run, and every run after it.
    {
        const RunStop::Scope read(stop);
        stop.stopForClose();
        EXPECT_TRUE(stop.requested());
    }
    const RunStop::Scope later(stop);
    EXPECT_TRUE(stop.requested());
}

// "Стоп!" while a read the workstation asked for runs ends that read, also a click that
// comes once the reader has returned and the read is closing its ports; the regional
// export tick that follows examines its rows, and polling, on again after the read, is
// not stopped either.
TEST_F(EngineFixture, AStopOfAnArchiveReadStopsThatReadOnly)
{
    addRow(10, "0", 1);
    addRow(20, "0", 1);
    startEngine();
    struct Case { const char *when; bool duringTheReader; };
    for (const Case &c : {Case{"during the reader", true}, Case{"as the read closes its ports", false}}) {
        SCOPED_TRACE(c.when);
        posted.clear();
        polls.clear();
        dravel->reads.clear();
        dravel->duringRead = [&] {
            if (c.duringTheReader)
                engine->cancelRunningWork();
        };
        const QMetaObject::Connection clicked =
            QObject::connect(engine.get(), &ExchangeEngine::logLineAdded, [&](const QString &line) {
                if (!c.duringTheReader && line == QStringLiteral("Arhiv: Close COM-ports"))
                    engine->cancelRunningWork();
            });
        send(WM_ARCHIVE_READ, protocol::FamilyDravel, 20);
        QObject::disconnect(clicked);
        ASSERT_EQ(dravel->reads.size(), 1);
        if (c.duringTheReader) {
            EXPECT_TRUE(wasPosted({WM_ARCHIVE_READ, 2, 0}));   // "Прервано пользователем"
        }
        EXPECT_TRUE(engine->flags().ExchangeRunning);          // polling on again

        class Export : public RegionalExport {
        public:
            explicit Export(ExchangeEngine &e) : engine(e) {}
            void exportRows() override { stoppedDuringTick = engine.flags().StopRequested; }
            ExchangeEngine &engine;
            bool stoppedDuringTick = true;
        } exporter(*engine);
        engine->setRegionalExport(&exporter);
        engine->runExportTick();
        EXPECT_FALSE(exporter.stoppedDuringTick);
        engine->setRegionalExport(nullptr);

        EXPECT_TRUE(engine->pollingEnabled());
        cycle();
        EXPECT_EQ(polledNumbers(), (QList<qint32>{10, 20}));
    }
}

} // namespace
