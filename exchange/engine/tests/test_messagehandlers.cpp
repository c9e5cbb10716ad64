// The handlers of the window messages: every command code of WM_ARCHIVE_READ and
// WM_COLLECTOR, the meter search, pause and resume, the period and the credentials.
#include "enginefixture.h"

#include <QFile>
#include <QSignalSpy>

using namespace enginetest;
using namespace protocol;

TEST_F(EngineFixture, ArchiveCommandsWithoutARead)
{
    addRow(10, "0", 1);
    startEngine();
    QSignalSpy closing(engine.get(), &ExchangeEngine::closeRequested);

    send(WM_ARCHIVE_READ, 3, 4711);
    EXPECT_TRUE(engine->flags().PriorityMode);
    EXPECT_EQ(engine->flags().PriorityMeter, 4711);
    send(WM_ARCHIVE_READ, 2, 55);
    EXPECT_FALSE(engine->flags().PriorityMode);

    send(WM_ARCHIVE_READ, 6, 12345); // TEM-106 request with the append bit: nothing
    send(WM_ARCHIVE_READ, 255, 7);
    EXPECT_TRUE(engine->flags().ExchangeRunning);
    EXPECT_FALSE(engine->flags().ArchivePending);
    EXPECT_EQ(shown->mode, ModeExchange);

    send(WM_ARCHIVE_READ, 255, 0); // Start: polling off
    EXPECT_FALSE(engine->flags().ExchangeRunning);
    send(WM_ARCHIVE_READ, 255, 0); // and on again
    EXPECT_TRUE(engine->flags().ExchangeRunning);
    EXPECT_EQ(closing.count(), 0);

    send(WM_ARCHIVE_READ, 255, 255); // quit: polling off and the window closes at once
    EXPECT_TRUE(engine->flags().QuitRequested);
    EXPECT_FALSE(engine->flags().ExchangeRunning);
    EXPECT_EQ(closing.count(), 1);
    EXPECT_TRUE(dravel->reads.isEmpty());
}

TEST_F(EngineFixture, ArchiveRequestWhilePollingIdleReadsAndResumesPolling)
{
    addRow(10, "0", 1);
    addRow(77, "0", 2);
    startEngine();
    km5->readResult = ArchiveRead;
    const uint32_t bits = makeArchiveRequest(protocol::FamilyKm5, true, false, false, false, true, false);
    send(WM_ARCHIVE_READ, bits, 77);

    ASSERT_EQ(km5->reads.size(), 1);
    EXPECT_EQ(km5->reads[0], qMakePair(qint32(77), int(bits & 0xFF)));
    EXPECT_TRUE(wasPosted({WM_ARCHIVE_READ, ArchiveRead, 0}));
    EXPECT_TRUE(engine->flags().ExchangeRunning);
    EXPECT_EQ(shown->mode, ModeExchange);
    EXPECT_FALSE(engine->flags().ArchivePending);
    EXPECT_FALSE(engine->flags().ResumePolling);
    EXPECT_TRUE(engine->flags().ArchiveOptions.hourly);
    EXPECT_FALSE(engine->flags().ArchiveOptions.events);
    EXPECT_TRUE(memo->lines().contains(QStringLiteral("============= РЕЖИМ <АРХИВ> =============")));
}

TEST_F(EngineFixture, ArchiveRequestWhilePollingOffStaysInArchiveMode)
{
    addRow(10, "0", 1);
    startEngine();
    engine->startOrStop(); // polling off
    send(WM_ARCHIVE_READ, protocol::FamilyDravel, 10);
    EXPECT_EQ(dravel->reads.size(), 1);
    EXPECT_EQ(shown->mode, ModeArchive);
    EXPECT_FALSE(engine->flags().ExchangeRunning);
    // Further requests are dropped until the operator selects "Обмен".
    send(WM_ARCHIVE_READ, protocol::FamilyDravel, 10);
    EXPECT_EQ(dravel->reads.size(), 1);
    EXPECT_EQ(posted.count(Posted{WM_ARCHIVE_READ, 0, 0}), 1);
}

// A read the workstation asks for does not wait for the rest of the cycle (the meters
// after the polled one may be silent): the cycle ends at its next exchange, the read
// runs, and polling goes on with whole cycles.
TEST_F(EngineFixture, ArchiveRequestDuringACycleEndsTheCycleAtItsNextExchange)
{
    addRow(10, "0", 1);
    addRow(20, "0", 1);
    startEngine();
    std::function<void()> request;
    dravel->duringPoll = [&] {
        if (request)
            return;
        request = take(WM_ARCHIVE_READ, protocol::FamilyDravel, 20);
        EXPECT_TRUE(engine->flags().StopRequested);   // the cycle's
    };
    cycle();
    EXPECT_EQ(polledNumbers(), (QList<qint32>{10}));
    EXPECT_TRUE(dravel->reads.isEmpty());
    ASSERT_TRUE(request);
    request();
    ASSERT_EQ(dravel->reads.size(), 1);
    EXPECT_EQ(dravel->reads[0].first, 20);
    EXPECT_TRUE(wasPosted({WM_ARCHIVE_READ, 0, 0}));
    EXPECT_FALSE(engine->flags().ArchivePending);
    EXPECT_TRUE(engine->flags().ExchangeRunning); // polling resumed
    EXPECT_EQ(shown->mode, ModeExchange);
    EXPECT_FALSE(engine->flags().StopRequested);
    polls.clear();
    cycle();
    EXPECT_EQ(polledNumbers(), (QList<qint32>{10, 20}));   // the stop was the cut cycle's only
}

TEST_F(EngineFixture, CollectorRequestDuringACycleLeavesThePolledRowsLinkAlone)
{
    addRow(10, "0", 1, false, 0, 0); // RS-CAN protocol 0
    addRow(20, "0", 1, false, 0, 0);
    PseudoTerminal collectorLine;
    ASSERT_TRUE(collectorLine.open());
    mapComPort(4, collectorLine.slavePath);
    startEngine();
    services.collectorComPort = 4;
    const uint32_t bits = makeArchiveRequest(protocol::FamilyDravel, false, false, false, true, true, true);
    std::function<void()> request;
    dravel->duringPoll = [&] { request = take(WM_ARCHIVE_READ, bits, 20); };
    cycle();
    for (const PollCall &c : polls) {
        EXPECT_EQ(c.protocol, 0) << c.number;
        EXPECT_EQ(c.comPort, 0) << c.number;
    }
    EXPECT_FALSE(engine->flags().LinkPreset);
    EXPECT_FALSE(engine->flags().CollectorArchive);
    ASSERT_TRUE(request);
    request();
    ASSERT_EQ(dravel->reads.size(), 1);
    // The read gets the collector link: no echo, no modem, 57600 Bd, the collector's port.
    EXPECT_EQ(dravel->readLink.serialProtocol, 1);
    EXPECT_EQ(dravel->readLink.modemType, 0);
    EXPECT_EQ(dravel->readLink.archiveSpeedIndex, 3);
    EXPECT_EQ(dravel->readLink.comPort, 4);
    EXPECT_TRUE(engine->flags().CollectorArchive);
    EXPECT_TRUE(engine->flags().ArchiveOptions.collector);
}

TEST_F(EngineFixture, CollectorRequestPicksTheMetersCollectorFolder)
{
    addRow(10, "0", 1);
    QDir(dir.path()).mkpath(QStringLiteral("Arhiv/Sklavor/000042"));
    startEngine();
    engine->startOrStop();
    send(WM_ARCHIVE_READ, makeArchiveRequest(protocol::FamilyDravel, false, false, false, false, false, true), 42);
    EXPECT_EQ(engine->archiveFolder(), QDir::cleanPath(dir.filePath("Arhiv/Sklavor/000042")) + "/");
    send(WM_ARCHIVE_READ, protocol::FamilyDravel, 10);
    EXPECT_EQ(engine->archiveFolder(), QDir::cleanPath(dir.filePath("Arhiv")) + "/");
}

// The workstation's Start during a read it asked for stops the read at once; the
// Start that follows finds the read over and leaves the resumed polling on.
TEST_F(EngineFixture, StartDuringAnArchiveReadStopsItWithResultTwo)
{
    addRow(10, "0", 1);
    startEngine();
    std::function<void()> start;
    dravel->duringRead = [&] { start = take(WM_ARCHIVE_READ, 255, 0); };
    send(WM_ARCHIVE_READ, protocol::FamilyDravel, 10);
    EXPECT_TRUE(wasPosted({WM_ARCHIVE_READ, ArchiveStoppedByUser, 0}));
    ASSERT_TRUE(start);
    start();
    EXPECT_FALSE(engine->flags().StopRequested);
    EXPECT_TRUE(engine->flags().ExchangeRunning);
    EXPECT_TRUE(engine->pollingEnabled());
}

TEST_F(EngineFixture, QuitDuringAnArchiveReadClosesWhenTheReadEnds)
{
    addRow(10, "0", 1);
    startEngine();
    QSignalSpy closing(engine.get(), &ExchangeEngine::closeRequested);
    std::function<void()> quit;
    dravel->duringRead = [&] {
        quit = take(WM_ARCHIVE_READ, 255, 255);
        EXPECT_TRUE(engine->flags().StopRequested);
    };
    send(WM_ARCHIVE_READ, protocol::FamilyDravel, 10);
    EXPECT_TRUE(wasPosted({WM_ARCHIVE_READ, ArchiveStoppedByUser, 0}));
    EXPECT_FALSE(engine->flags().ExchangeRunning); // no polling restart after a quit
    EXPECT_EQ(closing.count(), 0);
    ASSERT_TRUE(quit);
    quit();
    EXPECT_EQ(closing.count(), 1);
    // Nothing starts any more: neither Start nor a tick of the poll timer.
    engine->startOrStop();
    engine->runPollingCycle();
    EXPECT_FALSE(engine->flags().ExchangeRunning);
    EXPECT_TRUE(polls.isEmpty());
}

// A request for a meter the database does not hold (or for number 0) is refused with
// a log line: no read starts and no result goes to the workstation.
TEST_F(EngineFixture, ArchiveRequestsForMetersNotInTheDatabaseAreRefused)
{
    addRow(10, "0", 1);
    startEngine();
    engine->startOrStop();
    for (const qint64 number : {qint64(99), qint64(0)}) {
        send(WM_ARCHIVE_READ, protocol::FamilyDravel, number);
        EXPECT_TRUE(memo->lines().contains(
            QStringLiteral("Запрос чтения архива счетчика № %1 отклонен: счетчика нет в базе данных").arg(number)));
    }
    // A KM-5 request for the Dravel meter's number names no meter of the database either.
    send(WM_ARCHIVE_READ, protocol::FamilyKm5, 10);
    EXPECT_TRUE(dravel->reads.isEmpty());
    for (const Posted &p : posted)
        EXPECT_NE(p.msg, quint32(WM_ARCHIVE_READ)) << p.w << ' ' << p.l;
    EXPECT_FALSE(engine->flags().ArchiveMode);

    send(WM_ARCHIVE_READ, protocol::FamilyDravel, 10);
    EXPECT_EQ(dravel->reads.size(), 1);
}

TEST_F(EngineFixture, CollectorCommands)
{
    startEngine();
    engine->startOrStop(); // polling off: no restarts to follow
    services.units = {1001, 1002, 1003};

    struct Case { qint64 w, l; bool listRead; int result; Posted reply; };
    const Case cases[] = {
        {37, 0, true, 0, {WM_COLLECTOR, 165, 3}},
        {37, 0, false, 0, {WM_COLLECTOR, 165, -1}},
        {33, 0, true, 0, {WM_COLLECTOR, 161, -1}},
        {33, 1, true, 0, {WM_COLLECTOR, 161, 1001}},
        {33, 3, true, 0, {WM_COLLECTOR, 161, 1003}},
        {33, 4, true, 0, {WM_COLLECTOR, 161, -1}},
        {46, 555, true, 0, {WM_COLLECTOR, 174, 0}},
        {46, 555, true, 1, {WM_COLLECTOR, 174, -1}},
        {46, 555, true, 2, {WM_COLLECTOR, 174, -1}},
        {47, 0, true, 0, {WM_COLLECTOR, 175, 0}},
        {47, 0, true, 1, {WM_COLLECTOR, 175, -1}},
    };
    for (const Case &c : cases) {
        posted.clear();
        services.listRead = c.listRead;
        services.deleteResult = c.result;
        services.flashResult = c.result;
        send(WM_COLLECTOR, c.w, c.l);
        EXPECT_EQ(posted, (QList<Posted>{c.reply})) << c.w << "/" << c.l;
    }
    EXPECT_EQ(services.deleted, 555);

    posted.clear();
    engine->link().meterNumber = 9000123;
    send(WM_COLLECTOR, 32, 0);
    EXPECT_EQ(posted, (QList<Posted>{{WM_COLLECTOR, 160, 9000123}}));

    posted.clear();
    send(WM_COLLECTOR, 99, 0); // other codes are ignored
    EXPECT_TRUE(posted.isEmpty());

    posted.clear();
    services.portsFound = false;
    send(WM_COLLECTOR, 37, 0);
    EXPECT_EQ(posted, (QList<Posted>{{WM_COLLECTOR, 165, -1}}));
}

TEST_F(EngineFixture, ServiceCommandsPausePollingAndResumeIt)
{
    startEngine();
    send(WM_COLLECTOR, 47, 0);
    EXPECT_TRUE(engine->flags().ExchangeRunning); // resumed after the erase
    EXPECT_FALSE(engine->flags().ResumeAfterService);

    send(WM_COLLECTOR, 37, 0); // a list read keeps polling off for the archive reads
    EXPECT_FALSE(engine->flags().ExchangeRunning);
    EXPECT_TRUE(engine->flags().LinkPreset);
    EXPECT_TRUE(engine->flags().ResumeAfterService);
}

// Start is shown disabled while a service command runs with polling off; the
// workstation's Start sent meanwhile cancels nothing, and once the command has put
// polling back it finds another run and leaves it on.
TEST_F(EngineFixture, TheOperatorsStartDuringAServiceCommandStartsNothing)
{
    startEngine();
    bool ran = false;
    std::function<void()> start;
    services.duringCommand = [&] {
        ran = true;
        EXPECT_FALSE(engine->startEnabled());
        start = take(WM_ARCHIVE_READ, 255, 0);
        EXPECT_FALSE(engine->flags().StopRequested);
        EXPECT_FALSE(engine->flags().ExchangeRunning);
        EXPECT_FALSE(engine->pollingEnabled());
    };
    send(WM_COLLECTOR, 47, 0);
    ASSERT_TRUE(ran);
    // The command's end restores polling as it found it, and Start is usable again.
    EXPECT_TRUE(engine->flags().ExchangeRunning);
    EXPECT_TRUE(engine->startEnabled());
    ASSERT_TRUE(start);
    start();
    EXPECT_TRUE(engine->flags().ExchangeRunning);
}

// A search or collector command while a cycle holds the link ends the cycle at its next
// exchange and is answered busy; polling stays off.
TEST_F(EngineFixture, ServiceCommandsDuringACycleAnswerBusyAndLeavePollingOff)
{
    addRow(10, "0", 1);
    addRow(20, "0", 1);
    startEngine();
    services.portsFound = false;
    std::function<void()> search, list;
    dravel->duringPoll = [&] {
        if (search)
            return;
        search = take(WM_METER_SEARCH, 0, 0);
        list = take(WM_COLLECTOR, 37, 0);
    };
    cycle();
    EXPECT_EQ(polledNumbers(), (QList<qint32>{10}));
    ASSERT_TRUE(search && list);
    search();
    list();
    EXPECT_TRUE(wasPosted({WM_METER_SEARCH, 255, 3}));
    EXPECT_TRUE(wasPosted({WM_COLLECTOR, 255, 3}));
    EXPECT_EQ(services.calls, 0);
    EXPECT_FALSE(engine->flags().ExchangeRunning);
}

TEST_F(EngineFixture, MeterSearch)
{
    startEngine();
    services.portsFound = false;
    const qsizetype before = posted.size();
    send(WM_METER_SEARCH, 0, 0);
    // Polling stands still for the search and the workstation is told, then it is back.
    EXPECT_EQ(posted.mid(before), (QList<Posted>{{WM_LINK_STATE, 0, protocol::LinkPollingStopped},
                                                 {WM_METER_SEARCH, 255, 1},
                                                 {WM_LINK_STATE, 0, protocol::LinkPollingStarted}}));
    EXPECT_TRUE(engine->flags().ExchangeRunning);

    services.portsFound = true;
    services.meterFound = true;
    send(WM_METER_SEARCH, 0, 0);
    EXPECT_TRUE(engine->flags().LinkPreset);
    EXPECT_FALSE(engine->flags().ExchangeRunning); // its link stays for an archive request
}

TEST_F(EngineFixture, SearchPresetServesOnlyTheMeterItFound)
{
    PseudoTerminal com7;
    ASSERT_TRUE(com7.open());
    mapComPort(7, com7.slavePath);
    addRow(11111111, "0", 1, false, 7, 1);
    addRow(22222222, "0", 1);   // behind a network adapter (UDP)
    startEngine();
    services.meterFound = true;
    services.found = 11111111;
    services.onFound = [this] {
        engine->link().settings.comPort = 7;
        engine->link().settings.serialProtocol = 1;
    };
    struct Case { qint32 read; int comPort; };
    for (const Case &c : {Case{22222222, 0}, Case{11111111, 7}}) {
        SCOPED_TRACE(c.read);
        send(WM_METER_SEARCH, 0, 0);
        ASSERT_TRUE(engine->flags().LinkPreset);
        send(WM_ARCHIVE_READ, protocol::FamilyDravel, c.read);
        ASSERT_FALSE(dravel->reads.isEmpty());
        EXPECT_EQ(dravel->reads.last().first, c.read);
        EXPECT_EQ(dravel->readLink.comPort, c.comPort);
    }
}

TEST_F(EngineFixture, AnArchiveReadTakesTheLinkTheObjectListHoldsNow)
{
    const int code = addRow(10, "0", 1);
    startEngine();
    engine->startOrStop();   // polling off: no cycle reads the list again
    ASSERT_FALSE(engine->flags().ExchangeRunning);
    exec(QStringLiteral("UPDATE \"Список_счетчиков\" SET \"ArhivRate\" = 3, \"IPadr\" = '127.0.0.9'"
                        " WHERE \"Код_сч\" = %1").arg(code));
    send(WM_ARCHIVE_READ, protocol::FamilyDravel, 10);
    ASSERT_FALSE(dravel->reads.isEmpty());
    EXPECT_EQ(dravel->readLink.archiveSpeedIndex, 3);
    EXPECT_EQ(dravel->readLink.ipAddress, QStringLiteral("127.0.0.9"));
}

// The operator's read of the Dravel after a cycle whose last row was the KM-5 on COM8:
// the read goes out on the Dravel's own link even when the object list cannot be read
// again at that moment, and not at all when the list no longer holds the meter; never
// on the line the last poll left behind.
TEST_F(EngineFixture, AnArchiveReadNeverGoesOutOnTheLinkTheLastPollLeft)
{
    PseudoTerminal com8;
    ASSERT_TRUE(com8.open());
    mapComPort(8, com8.slavePath);
    struct Case { const char *name; const char *change; bool read; };
    const Case cases[] = {
        {"the list cannot be read", "ALTER TABLE \"Тип прибора\" RENAME TO \"Тип прибора старый\"", true},
        {"the meter was deleted", "DELETE FROM \"Список_счетчиков\" WHERE \"Number\" = 11111111", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        database.close();
        ASSERT_TRUE(QFile::remove(dbPath));
        ASSERT_TRUE(database.create(dbPath, QStringLiteral("fixture"), this));
        addRow(11111111, "0", 1);                   // behind a network adapter
        addRow(33333333, "0", 2, false, 8, 1);      // the KM-5 on COM8, polled last
        startEngine();
        cycle();
        ASSERT_EQ(polls.size(), 2);
        ASSERT_EQ(polls.last().comPort, 8);
        engine->startOrStop();   // "Стоп!"
        engine->setMode(ModeArchive);
        engine->selectArchiveMeter(0);   // the Dravel
        exec(QString::fromUtf8(c.change));
        engine->startOrStop();   // the operator's read

        if (c.read) {
            ASSERT_EQ(dravel->reads.size(), 1);
            EXPECT_EQ(dravel->readLink.comPort, 0);
            EXPECT_EQ(dravel->readLink.ipAddress, QStringLiteral("127.0.0.1"));
        } else {
            EXPECT_TRUE(dravel->reads.isEmpty());
            EXPECT_EQ(engine->flags().ArchiveResult, protocol::ArchiveNoLink);
            EXPECT_TRUE(memo->lines().contains(
                QStringLiteral("Счетчик 11111111 не найден в списке объектов: архив не читается")));
        }
        engine.reset();
        polls.clear();
    }
}

TEST_F(EngineFixture, PauseAndResumeFromTheCollectorReader)
{
    addRow(10, "0", 1);
    startEngine();
    send(WM_EXCHANGE_PAUSE, 0, 2); // resume without a pause: nothing
    EXPECT_TRUE(engine->flags().ExchangeRunning);
    send(WM_EXCHANGE_PAUSE, 0, 1);
    EXPECT_FALSE(engine->flags().ExchangeRunning);
    EXPECT_TRUE(engine->flags().PausedByMessage);
    send(WM_EXCHANGE_PAUSE, 0, 2);
    EXPECT_TRUE(engine->flags().ExchangeRunning);
    EXPECT_FALSE(engine->flags().PausedByMessage);

    // A pause does not touch an archive read.
    engine->startOrStop();
    std::function<void()> pause;
    dravel->duringRead = [&] {
        pause = take(WM_EXCHANGE_PAUSE, 0, 1);
        EXPECT_FALSE(engine->flags().StopRequested);
    };
    send(WM_ARCHIVE_READ, protocol::FamilyDravel, 10);
    EXPECT_TRUE(wasPosted({WM_ARCHIVE_READ, 0, 0}));
    ASSERT_TRUE(pause);
    pause();
    EXPECT_FALSE(engine->flags().PausedByMessage);
}

// The collector reader's pause comes while a cycle runs: the cycle ends at its next
// request, and the pause that follows switches polling off and closes the ports, before
// the reader opens its own.
TEST_F(EngineFixture, APauseDuringACycleEndsItAtItsNextRequest)
{
    addRow(10, "0", 1);
    addRow(20, "0", 1);
    startEngine();
    std::function<void()> pause;
    dravel->duringPoll = [&] { pause = take(WM_EXCHANGE_PAUSE, 0, 1); };
    cycle();
    EXPECT_EQ(polledNumbers(), (QList<qint32>{10}));
    ASSERT_TRUE(pause);
    pause();
    EXPECT_FALSE(engine->flags().ExchangeRunning);
    EXPECT_TRUE(engine->flags().PausedByMessage);
    EXPECT_FALSE(engine->flags().StopRequested);
    EXPECT_TRUE(memo->lines().contains(QStringLiteral("Obmen: Close COM-ports")));
    send(WM_EXCHANGE_PAUSE, 0, 2);
    EXPECT_TRUE(engine->pollingEnabled());
}

TEST_F(EngineFixture, ValveListAndArchivePeriod)
{
    startEngine();
    send(WM_RVL_LIST, 1, 0);
    EXPECT_FALSE(engine->flags().RvlListRequested);
    send(WM_RVL_LIST, 0, 0);
    EXPECT_TRUE(engine->flags().RvlListRequested);

    const ArchivePeriod p = ArchivePeriod::fromDates(QDate(2023, 12, 31), QDate(2024, 2, 1));
    send(WM_ARCHIVE_DATES, p.wParam(), p.lParam());
    EXPECT_EQ(engine->flags().ArchivePeriod, p);
}

TEST_F(EngineFixture, CredentialsAreKeptAndNeverLogged)
{
    startEngine();
    VisCredentials c;
    c.login = QStringLiteral("disp-login");
    c.password = QStringLiteral("very=secret");
    winmsg::Message m;
    m.msg = winmsg::WM_COPYDATA;
    m.data = c.encode();
    engine->handleMessage(m);
    const QStringList lines = memo->lines();
    const int at = lines.indexOf(QStringLiteral("Были обновлены данные для аутентификации в ВИС МВИТУ"));
    ASSERT_GT(at, 0);
    EXPECT_EQ(lines[at - 1], QString());
    EXPECT_EQ(lines[at + 1], QString());
    EXPECT_FALSE(memo->text().contains(QStringLiteral("secret")));
    EXPECT_FALSE(memo->text().contains(QStringLiteral("disp-login")));
}

TEST_F(EngineFixture, PostedMessagesRunFromTheEventLoop)
{
    startEngine();
    winmsg::Message m;
    m.msg = WM_ARCHIVE_READ;
    m.wParam = 3;
    m.lParam = 8;
    engine->handleMessage(m);
    EXPECT_FALSE(engine->flags().PriorityMode);
    EXPECT_TRUE(waitFor([this] { return engine->flags().PriorityMode; }));

    QSignalSpy closing(engine.get(), &ExchangeEngine::closeRequested);
    m.msg = winmsg::WM_CLOSE;
    engine->handleMessage(m);
    EXPECT_TRUE(waitFor([&] { return closing.count() == 1; }));
}
