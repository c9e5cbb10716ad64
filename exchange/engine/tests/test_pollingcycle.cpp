// The polling cycle: order of rows, switched-off rows, priority rounds, the cache
// check, a second tick during a cycle, and Start pressed during a cycle.
#include "enginefixture.h"

#include <QSignalSpy>

using namespace enginetest;
using protocol::WM_LINK_STATE;

namespace {
// Finds a tree node by its exact label and returns the image index of the first match, so a label
// that differs by one character counts as absent.
int imageOf(const ExchangeEngine &e, const QString &text)
{
    for (const TreeNode &n : e.objectCache().tree()) {
        if (n.text == text)
            return n.image;
    }
    // Lies below the image indexes, so a test can prove that a node is gone by expecting a value
    // under zero.
    return -1;
}
} // namespace

TEST_F(EngineFixture, StartPostsStartedAndTheFirstCycleEndOnce)
{
    addRow(100, "0", 1);
    startEngine();
    EXPECT_EQ(posted, (QList<Posted>{{WM_LINK_STATE, 0, 1}}));
    EXPECT_TRUE(engine->flags().ExchangeRunning);
    EXPECT_EQ(shown->trayState, TrayRunning);
    EXPECT_EQ(engine->statusText(2), QStringLiteral("Обмен включен"));
    cycle();
    cycle();
    // The end of the first cycle posts code 5. The second cycle adds nothing, so two cycles leave
    // exactly two messages.
    EXPECT_EQ(posted, (QList<Posted>{{WM_LINK_STATE, 0, 1}, {WM_LINK_STATE, 0, 5}}));
    EXPECT_EQ(polledNumbers(), (QList<qint32>{100, 100}));
}

TEST_F(EngineFixture, PollsActiveRowsInTableOrderAndShowsResults)
{
    // The rows go in out of order on purpose: the expected polls run by meter number and then by
    // circuit, giving 200 "0", 300 "0", 300 "1". The other three rows are passed over.
    addRow(300, "1", 1);
    addRow(300, "0", 1);
    addRow(200, "0", 2);
    addRow(200, "1", 2, true);   // switched off
    addRow(400, "0", 1, true);   // every heat system off
    addRow(500, "0", 5);         // SA-94: not polled
    startEngine();
    EXPECT_EQ(imageOf(*engine, "Счетчик (Дравел) № 300"), ImageMeterBuilt);
    EXPECT_EQ(imageOf(*engine, "Счетчик (Дравел) № 400"), ImageMeterAllOff);

    // The two families get different results so that the icons can be told apart: partial ends as
    // polled base + 0 on the Dravel meter, no answer as base + 2 on the KM-5.
    dravel->result = PollPartial;
    km5->result = PollNoAnswer;
    cycle();

    ASSERT_EQ(polls.size(), 3);
    EXPECT_EQ(polls[0].number, 200);
    EXPECT_EQ(polls[1].number, 300);
    EXPECT_EQ(polls[1].nk, QStringLiteral("0"));
    EXPECT_EQ(polls[2].nk, QStringLiteral("1"));
    EXPECT_EQ(imageOf(*engine, "Счетчик (КМ-5) № 200"), ImageMeterPolledBase + 2);
    EXPECT_EQ(imageOf(*engine, "Счетчик (Дравел) № 300"), ImageMeterPolledBase + 0);
    EXPECT_EQ(imageOf(*engine, "Счетчик (Дравел) № 400"), ImageMeterAllOff);
    EXPECT_EQ(imageOf(*engine, "Счетчик (SA-94) № 500"), ImageMeterBuilt);

    // The tree is flat, with a meter node followed by its circuits. Meter 200 sorts first, so
    // index 0 is the meter and indexes 1 and 2 are its circuits "0" and "1".
    const QVector<TreeNode> &tree = engine->objectCache().tree();
    // 200: "0" polled with no answer, "1" switched off and untouched.
    EXPECT_EQ(tree[1].image, ImageCircuitPolledBase + 2);
    EXPECT_EQ(tree[2].image, ImageCircuitOff);
    // Every family's per-poll state is cleared before each polled row.
    EXPECT_GE(dravel->resets, 4);
}

TEST_F(EngineFixture, StoppedPollEndsThePass)
{
    addRow(1, "0", 1);
    addRow(2, "0", 1);
    startEngine();
    // The stop comes from inside the poll of meter 1. The pass must then leave out meter 2 and
    // must not show the result of the interrupted poll, so the icon of meter 1 stays as built.
    dravel->duringPoll = [this] { engine->startOrStop(); }; // polling switched off
    cycle();
    EXPECT_EQ(polledNumbers(), (QList<qint32>{1}));
    EXPECT_EQ(engine->objectCache().tree()[0].image, ImageMeterBuilt);
}

TEST_F(EngineFixture, PriorityRoundsAlternateWithTheOtherMeters)
{
    addRow(10, "0", 1); // A
    addRow(20, "0", 1); // B
    addRow(30, "0", 2); // C
    startEngine();
    // Code 3 makes the meter in lParam the priority one. It is polled first and again after every
    // other meter, so three meters give five polls: 10, 20, 10, 30, 10.
    send(protocol::WM_ARCHIVE_READ, 3, 10);
    cycle();
    EXPECT_EQ(polledNumbers(), (QList<qint32>{10, 20, 10, 30, 10}));

    polls.clear();
    // The position in the list does not matter: 30 still opens the cycle and returns after 10 and
    // after 20.
    send(protocol::WM_ARCHIVE_READ, 3, 30); // priority meter at the end of the list
    cycle();
    EXPECT_EQ(polledNumbers(), (QList<qint32>{30, 10, 30, 20, 30}));

    polls.clear();
    send(protocol::WM_ARCHIVE_READ, 2, 999); // any lParam ends it
    cycle();
    EXPECT_EQ(polledNumbers(), (QList<qint32>{10, 20, 30}));
}

// Priority goes by meter number, so both circuits of meter 10 belong to it. With no other meter to
// alternate with, the cycle is one round of two polls and must not repeat itself.
TEST_F(EngineFixture, PriorityWithOnlyThatMeterPollsItOnce)
{
    addRow(10, "0", 1);
    addRow(10, "1", 1);
    startEngine();
    send(protocol::WM_ARCHIVE_READ, 3, 10);
    cycle();
    EXPECT_EQ(polledNumbers(), (QList<qint32>{10, 10}));
}

TEST_F(EngineFixture, PriorityEndedDuringAPassEndsTheCycle)
{
    addRow(10, "0", 1);
    addRow(20, "0", 1);
    startEngine();
    send(protocol::WM_ARCHIVE_READ, 3, 10);
    // The command is handled while the poll of meter 10 is still running. The cycle ends after
    // that poll instead of going on to 20 as an ordinary pass, which would mix the two orders.
    dravel->duringPoll = [this] { send(protocol::WM_ARCHIVE_READ, 2, 0); };
    cycle();
    EXPECT_EQ(polledNumbers(), (QList<qint32>{10}));
}

TEST_F(EngineFixture, RowAddedBetweenCyclesRebuildsTheTreeUnchangedTableKeepsIcons)
{
    addRow(10, "0", 1);
    startEngine();
    // The spy is attached after the engine has started, so the first build of the tree is not
    // counted and the counts below belong to the cycles alone.
    QSignalSpy rebuilt(engine.get(), &ExchangeEngine::treeRebuilt);
    cycle();
    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_EQ(imageOf(*engine, "Счетчик (Дравел) № 10"), ImageMeterPolledBase + 1);

    addRow(5, "0", 2);
    // Meter 5 is a KM-5, so this hook runs in the poll of meter 10, before that poll has a result
    // to show.
    dravel->duringPoll = [this] {
        // The tree was rebuilt at the cycle's start: the icons start over.
        EXPECT_EQ(imageOf(*engine, "Счетчик (Дравел) № 10"), ImageMeterBuilt);
    };
    cycle();
    EXPECT_EQ(rebuilt.count(), 1);
    // Two meters with one circuit each make four nodes.
    EXPECT_EQ(engine->objectCache().tree().size(), 4);
    EXPECT_EQ(engine->objectCache().meterList(), (QVector<qint32>{5, 10}));
}

TEST_F(EngineFixture, ChangedOrDeletedRowsRebuildTheTree)
{
    addRow(10, "0", 1);
    const int second = addRow(20, "0", 1);
    startEngine();
    QSignalSpy rebuilt(engine.get(), &ExchangeEngine::treeRebuilt);

    // The update leaves the number of rows the same, so a check that merely counted rows would
    // miss it.
    exec(QStringLiteral("UPDATE \"Список_счетчиков\" SET \"отключен\" = 1 WHERE \"Код_сч\" = %1").arg(second));
    cycle();
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(imageOf(*engine, "Счетчик (Дравел) № 20"), ImageMeterAllOff);

    exec(QStringLiteral("DELETE FROM \"Список_счетчиков\" WHERE \"Код_сч\" = %1").arg(second));
    cycle();
    EXPECT_EQ(rebuilt.count(), 2);
    EXPECT_EQ(engine->objectCache().tree().size(), 2);
}

TEST_F(EngineFixture, ObjectsAddedAndDeletedWhilePollingArePolledOrDroppedFromTheNextCycle)
{
    addRow(10, "0", 1);
    const int deleted = addRow(20, "0", 1);
    startEngine();
    // The workstation changes the object list while the first meter is being polled.
    dravel->duringPoll = [&] {
        addRow(30, "1", 1);
        exec(QStringLiteral("DELETE FROM \"Список_счетчиков\" WHERE \"Код_сч\" = %1").arg(deleted));
    };
    cycle();
    EXPECT_EQ(polledNumbers(), (QList<qint32>{10, 20}));   // the pass read its rows at its start
    polls.clear();
    cycle();
    EXPECT_EQ(polledNumbers(), (QList<qint32>{10, 30}));
    EXPECT_EQ(engine->objectCache().meterList(), (QVector<qint32>{10, 30}));
    // The lookup gives -1 here, as the deleted meter no longer has a node.
    EXPECT_LT(imageOf(*engine, "Счетчик (Дравел) № 20"), 0);
    EXPECT_EQ(imageOf(*engine, "Счетчик (Дравел) № 30"), ImageMeterPolledBase + 1);
}

TEST_F(EngineFixture, ComPortsChangedWhileRunningAreReadAtTheNextCycle)
{
    // Both terminals must stay open for the whole test, since a port that cannot be opened would
    // make the cycle pass the row over without a poll.
    PseudoTerminal first, second;
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());
    mapComPort(7, first.slavePath);
    addRow(10, "0", 1, false, 7, 1);
    startEngine();
    cycle();
    // The COM number in the row stays 7 and just its mapping changes, so the second poll reaches
    // the new device only if the mapping is read again.
    mapComPort(7, second.slavePath);   // the line moved to another device while running
    cycle();
    ASSERT_EQ(polls.size(), 2);
    EXPECT_EQ(polls.at(0).device, first.slavePath);
    EXPECT_EQ(polls.at(1).device, second.slavePath);
}

TEST_F(EngineFixture, EmptyObjectListGivesEmptyTreeAndIdleCycles)
{
    startEngine();
    cycle();
    EXPECT_TRUE(engine->objectCache().tree().isEmpty());
    EXPECT_TRUE(polls.isEmpty());
    // A cycle without rows still counts as the first one and reports its end.
    EXPECT_TRUE(wasPosted({WM_LINK_STATE, 0, 5}));
}

// "Стоп!" during a cycle: the cycle ends at its next request, no tick starts another
// before the Start that follows, and that Start switches polling off and closes the
// ports at once.
TEST_F(EngineFixture, StopDuringACycleEndsItAtItsNextRequest)
{
    addRow(10, "0", 1);
    addRow(20, "0", 1);
    startEngine();
    // Cancelling returns a number for the run it stopped. The Start that follows hands it back,
    // which ties that Start to the cancelled run and not to a later one.
    quint64 run = 0;
    dravel->duringPoll = [&] {
        EXPECT_EQ(engine->runningNow(), ExchangeEngine::Running::Polling);
        run = engine->cancelRunningWork();
    };
    cycle();
    EXPECT_EQ(polledNumbers(), (QList<qint32>{10}));
    // The stop is still pending at this point, so this cycle must poll nothing and the list of
    // polled meters stays as it was.
    cycle();
    EXPECT_EQ(polledNumbers(), (QList<qint32>{10}));
    EXPECT_FALSE(memo->lines().contains(QStringLiteral("Стоп!")));

    engine->startByOperator(run);
    EXPECT_FALSE(engine->flags().StopRequested);
    EXPECT_FALSE(engine->flags().ExchangeRunning);
    EXPECT_FALSE(pollTimer().isActive());
    EXPECT_TRUE(engine->startEnabled());
    EXPECT_TRUE(memo->lines().contains(QStringLiteral("Obmen: Close COM-ports")));
    EXPECT_EQ(shown->trayState, TrayStopped);
    EXPECT_EQ(engine->statusText(2), QStringLiteral("Обмен отключен"));
    EXPECT_EQ(engine->runningNow(), ExchangeEngine::Running::Nothing);
}

TEST_F(EngineFixture, OneTickPerCycleWaitsForThePeriod)
{
    addRow(10, "0", 1);
    startEngine();
    engine->runPollingCycle();
    // The interval is in milliseconds: after the cycle the timer waits a full minute.
    EXPECT_EQ(pollTimer().interval(), 60000);
}

TEST_F(EngineFixture, StartWhileIdleClosesThePortsAtOnce)
{
    startEngine();
    // No cycle holds the ports here, so they are closed within this call and Start remains usable.
    engine->startOrStop();
    EXPECT_TRUE(memo->lines().contains(QStringLiteral("Obmen: Close COM-ports")));
    EXPECT_TRUE(engine->startEnabled());
}

TEST_F(EngineFixture, StartTurnsAnEmptyOrZeroPeriodIntoOne)
{
    startEngine();
    engine->startOrStop(); // off
    // Polling is off at the top of each pass. The first startOrStop switches it on and corrects
    // the period, the second switches it off again for the next text.
    for (const QString &text : {QString(), QStringLiteral("0")}) {
        engine->applyPeriodText(text);
        engine->startOrStop();
        EXPECT_EQ(engine->periodText(), QStringLiteral("1"));
        EXPECT_EQ(engine->settings().Period, 1);
        engine->startOrStop();
    }
    EXPECT_TRUE(prompts.asked.isEmpty());
    // A fraction is refused with a message as soon as it is applied, and the period keeps its last
    // value of 1.
    engine->applyPeriodText(QStringLiteral("1.5"));
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Error change 't_period'"));
    EXPECT_EQ(engine->settings().Period, 1);
}

TEST_F(EngineFixture, UnopenablePortPassesTheRowOverAsNotAnswering)
{
    addRow(20, "0", 1);
    mapComPort(7, dir.filePath(QStringLiteral("no-such-device")));
    // The returned value is the row's code, used below as the key of its state, not the meter
    // number. Meter 10 sorts before 20, so the failing row comes first and the cycle has to get
    // past it.
    const int unopenable = addRow(10, "0", 1, false, 7);
    startEngine();
    // The error count starts at 0, so the 1 found at the end was written by the cycles. It is
    // still 1 after two of them.
    exec(QStringLiteral("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") VALUES (%1, 0)").arg(unopenable));
    cycle();
    cycle();
    EXPECT_EQ(polledNumbers(), (QList<qint32>{20, 20}));
    // Written as no answer in the first cycle; the failure logged once.
    EXPECT_EQ(database.state(unopenable, QStringLiteral("ошибки")).toInt(), 1);
    EXPECT_EQ(memo->lines().count(QStringLiteral("Ошибка инициализации порта COM7")), 1);
}
