// The export tick end to end: due rows, the poll, companions, the posts to a loopback
// server and the send state written back.
#include "exportfixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <iterator>
#include <thread>

using namespace exporttest;

namespace {

constexpr qint32 Meter = 12345;

class ExportTick : public ExportFixture {};

} // namespace

// Follows one due row all the way: new readings from the fake poll, one post, the marks, the log
// and the state the engine is left in. The 60-minute period comes from addHeatSystem, and the last
// post lies exactly that far back, the first moment at which the row is due.
TEST_F(ExportTick, ADueHeatSystemIsPolledAndPostedOnce)
{
    const int code = addHeatSystem(Meter, QStringLiteral("0"), QStringLiteral("Дравел"), 1);
    setField(code, QStringLiteral("OrganizationINN"), QStringLiteral("7701234567"));
    setField(code, QStringLiteral("OrganizationName"), QStringLiteral("ТСК Восток"));
    setField(code, QStringLiteral("TypeObject"), QStringLiteral("МКД"));
    setField(code, QStringLiteral("FiasId"), QStringLiteral("0c5b2444-70a0-4932-980c-b4dc0d3f02b5"));
    setField(code, QStringLiteral("AddressObject"), QStringLiteral("г. Москва, ул. Ленина, д. 1"));
    setField(code, QStringLiteral("TypeResurs"), QStringLiteral("Тепловая энергия"));
    setField(code, QStringLiteral("CoordLat"), 55.75);
    setField(code, QStringLiteral("NumEntranceBuilding"), 2);
    // An old reading that the poll overwrites with 95.25; a body built before the poll would carry
    // 10 in t_forward.
    setField(code, QStringLiteral("t1"), 10.0);
    setLastSend(code, QStringLiteral("24-05-17 08-05-03"));   // exactly 60 minutes ago
    // The poll brings new readings; the body carries them.
    pollers[0].duringPoll = [this](const ObjectRow &row) {
        setField(row.code, QStringLiteral("t1"), 95.25);
        // More than the body carries: 250 comes out as 180 in t_revers, and the P2 of 30 below as
        // 25 in p_revers.
        setField(row.code, QStringLiteral("t2"), 250.0);
        setField(row.code, QStringLiteral("P1"), 6.5);
        setField(row.code, QStringLiteral("P2"), 30.0);
        setField(row.code, QStringLiteral("Q"), 0.125);
    };
    startEngine();
    const int interval = testsupport::pollTimerOf(*engine).interval();
    // Puts a known text in the panel the exporter writes to, so that the check at the end can show
    // it restored.
    engine->setStatusText(2, QStringLiteral("Обмен включен"));

    tick();

    EXPECT_EQ(polled(), QList<int>{code});
    ASSERT_EQ(server.requestCount(), 1);
    const QString expected = QStringLiteral(
        "{\n"
        "\"data\": \"24-05-17 09-05-03\",\n"
        "\"rso_inn\": \"7701234567\",\n"
        "\"rso_name\": \"ТСК Восток\",\n"
        "\"type_object\": \"МКД\",\n"
        "\"guid_fias\": \"0c5b2444-70a0-4932-980c-b4dc0d3f02b5\",\n"
        "\"address\": \"г. Москва, ул. Ленина, д. 1\",\n"
        "\"lat\": 55.750000,\n"
        "\"lon\": 0.000000,\n"
        "\"resurs\": \"Тепловая энергия\",\n"
        "\"t_forward\": 95.25,\n"
        "\"t_revers\": 180,\n"
        "\"p_forward\": 6.5,\n"
        "\"p_revers\": 25,\n"
        "\"q_forward\": 0.125,\n"
        "\"point\": 2\n"
        "}");
    // The body travels in code page 1251, so the expected text with its Cyrillic letters is
    // converted before the bytes are compared.
    EXPECT_EQ(server.requests().first().body, codepage::toCp1251(expected));
    EXPECT_EQ(server.requests().first().target, QByteArray("/api/mkd/mkd_temp_parametrs/index.php"));

    const SendStateRow state = sendState(code);
    EXPECT_EQ(state.LastSendDateTime, QStringLiteral("24-05-17 09-05-03"));
    EXPECT_FALSE(state.LastSendError);

    EXPECT_TRUE(logged(QStringLiteral("===== ОПРОС ТС ДЛЯ ПЕРЕДАЧИ В ВИС МВИТУ =====")));
    EXPECT_TRUE(logged(QStringLiteral("Отправка данных о Дравел 12345 ГВС в ВИС МВИТУ по адресу http://")
                       + server.hostAndPort() + QStringLiteral("/api/mkd/mkd_temp_parametrs/index.php")));
    EXPECT_TRUE(logged(QStringLiteral("Данные отправлены в ВИС МВИТУ")));
    // The frame gives the poll timer and the status text back: the next cycle comes
    // when it was due before the tick, never later than a whole period from now (the
    // cycle then sets the period again).
    EXPECT_TRUE(testsupport::pollTimerOf(*engine).isActive());
    EXPECT_GT(testsupport::pollTimerOf(*engine).interval(), 0);
    EXPECT_LE(testsupport::pollTimerOf(*engine).interval(), interval);
    EXPECT_EQ(engine->statusText(2), QStringLiteral("Обмен включен"));
    EXPECT_FALSE(engine->flags().ExportRunning);
}

// Each case has a heat system on a meter of its own, so none can go along as another's companion
// and a post means the row was due by itself. The case name is stored in OrganizationINN, which
// innsPosted reads back from the bodies.
TEST_F(ExportTick, WhichHeatSystemsAreDue)
{
    struct Case {
        const char *name;
        QVariant frequence;
        QString lastSend;
        bool needSend;
        bool off;
        bool due;
    };
    // The clock stands at 09:05:03. With a period of 60, a last post at 08:06:03 leaves -59 + 60 =
    // 1 minute, so not yet; 08:05:03 leaves 0, so due. With an empty or zero period the row is due
    // even when its last post was this very second.
    const Case cases[] = {
        {"never sent", 60, QString(), true, false, true},
        {"59 minutes ago", 60, QStringLiteral("24-05-17 08-06-03"), true, false, false},
        {"60 minutes ago", 60, QStringLiteral("24-05-17 08-05-03"), true, false, true},
        {"period empty", QVariant(), QStringLiteral("24-05-17 09-05-03"), true, false, true},
        {"period 0", 0, QStringLiteral("24-05-17 09-05-03"), true, false, true},
        {"not to be sent", 60, QString(), false, false, false},
        {"switched off", 60, QString(), true, true, false},
    };
    QList<int> codes;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        const int code = addHeatSystem(Meter + i * 10, QStringLiteral("0"), QStringLiteral("Дравел"), 1, c.off);
        setField(code, QStringLiteral("FrequenceSend"), c.frequence);
        setField(code, QStringLiteral("LastSendDateTime"), c.lastSend);
        setField(code, QStringLiteral("NeedSend"), c.needSend ? 1 : 0);
        setField(code, QStringLiteral("OrganizationINN"), QString::fromLatin1(c.name));
        codes.append(code);
    }
    startEngine();
    tick();
    QStringList expected;
    QList<int> expectedPolls;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        if (cases[i].due) {
            expected.append(QString::fromLatin1(cases[i].name));
            expectedPolls.append(codes.at(i));
        }
    }
    EXPECT_EQ(innsPosted(), expected);
    EXPECT_EQ(polled(), expectedPolls);
}

// Another heat system of the same meter goes along with the due one when its last
// post lies from one minute before to eleven minutes after the due one's.
TEST_F(ExportTick, CompanionWindow)
{
    struct Case {
        const char *companionLast;
        bool off;
        bool along;
    };
    // Counted from the due row's 08:00:00 and shifted by 5 minutes: 07:59:30 gives 0.5 + 5 = 5.5,
    // cut to 5, and goes along; 07:58:30 gives 6.5, cut to 6, and does not. On the other side
    // 08:10:00 gives -10 + 5 = -5 and goes along, 08:11:00 gives -6 and does not.
    const Case cases[] = {
        {"24-05-17 07-59-30", false, true},    // 30 s before
        {"24-05-17 07-58-30", false, false},   // 90 s before
        {"24-05-17 08-10-00", false, true},    // 10 minutes after
        {"24-05-17 08-11-00", false, false},   // 11 minutes after
        {"24-05-17 08-00-00", true, true},     // switched off, still along
    };
    const int due = addHeatSystem(Meter, QStringLiteral("0"), QStringLiteral("Дравел"), 1);
    const int companion = addHeatSystem(Meter, QStringLiteral("1"), QStringLiteral("Дравел"), 5);
    setField(due, QStringLiteral("OrganizationINN"), QStringLiteral("due"));
    setField(companion, QStringLiteral("OrganizationINN"), QStringLiteral("companion"));
    setField(companion, QStringLiteral("FrequenceSend"), 100000);   // never due of its own
    startEngine();
    for (const Case &c : cases) {
        // Set again for each case, because the tick before has marked the due row with 09:05:03,
        // and the companion too if it went along; with that mark the due row would not be due now.
        setLastSend(due, QStringLiteral("24-05-17 08-00-00"));
        setLastSend(companion, QString::fromLatin1(c.companionLast));
        QSqlQuery q(db());
        q.prepare(QStringLiteral("UPDATE \"Список_счетчиков\" SET \"отключен\" = ? WHERE \"Код_сч\" = ?"));
        q.addBindValue(c.off ? 1 : 0);
        q.addBindValue(companion);
        ASSERT_TRUE(q.exec());
        // Requests and polls pile up over the ticks, so both lists are emptied for the checks to
        // see this case alone.
        server.clear();
        pollers[0].polled.clear();

        tick();

        EXPECT_EQ(pollers[0].polled, QList<int>{due}) << c.companionLast;
        const QStringList expected = c.along ? QStringList{"due", "companion"} : QStringList{"due"};
        EXPECT_EQ(innsPosted(), expected) << c.companionLast;
        // The line names the due system first and then its companion: kind 1 is ГВС, kind 5 is ЦО.
        const QString names = c.along ? QStringLiteral("ГВС,ЦО") : QStringLiteral("ГВС");
        EXPECT_TRUE(logged(QStringLiteral("Отправка данных о Дравел 12345 ") + names
                           + QStringLiteral(" в ВИС МВИТУ по адресу ") + QStringLiteral("http://")
                           + server.hostAndPort() + QStringLiteral("/api/mkd/mkd_temp_parametrs/index.php")))
            << c.companionLast;
        EXPECT_EQ(sendState(companion).LastSendDateTime == QStringLiteral("24-05-17 09-05-03"), c.along)
            << c.companionLast;
    }
}

// Two heat systems never sent: one poll, two posts in ascending Код_сч with the same
// `data`, whatever the table's order; next time they go out together again.
TEST_F(ExportTick, AGroupIsPostedInAscendingCodeWithOnePoll)
{
    const int first = addHeatSystem(Meter, QStringLiteral("2"));    // lower code, later in the table
    const int second = addHeatSystem(Meter, QStringLiteral("1"));
    setField(first, QStringLiteral("OrganizationINN"), QStringLiteral("first"));
    setField(second, QStringLiteral("OrganizationINN"), QStringLiteral("second"));
    startEngine();

    tick();
    EXPECT_EQ(pollers[0].polled, QList<int>{second});   // the table's first row is the due one
    // Codes decide the order of the posts, not which row started the group. The other row is
    // skipped when its turn comes, as it has already gone along.
    EXPECT_EQ(innsPosted(), (QStringList{"first", "second"}));
    for (const QByteArray &b : bodies())
        EXPECT_TRUE(b.startsWith("{\n\"data\": \"24-05-17 09-05-03\",\n"));
    // Equal marks keep the two inside each other's window and let them fall due together, so the
    // tick an hour later groups them again.
    EXPECT_EQ(sendState(first).LastSendDateTime, sendState(second).LastSendDateTime);

    clock.advance(60LL * 60 * 1000);
    server.clear();
    tick();
    EXPECT_EQ(pollers[0].polled, (QList<int>{second, second}));
    EXPECT_EQ(innsPosted(), (QStringList{"first", "second"}));
}

// Both rows are due at 09:05:03, but their last posts lie an hour apart: seen from a, b gives 60 +
// 5 = 65 minutes and stays behind. When b's turn comes, a already carries this tick's mark, about
// two hours after b's last post, so it does not go along a second time.
TEST_F(ExportTick, ADueCircuitOutsideTheWindowGetsAPollOfItsOwn)
{
    const int a = addHeatSystem(Meter, QStringLiteral("0"));
    const int b = addHeatSystem(Meter, QStringLiteral("1"));
    setField(a, QStringLiteral("OrganizationINN"), QStringLiteral("a"));
    setField(b, QStringLiteral("OrganizationINN"), QStringLiteral("b"));
    setLastSend(a, QStringLiteral("24-05-17 08-00-00"));
    setLastSend(b, QStringLiteral("24-05-17 07-00-00"));
    startEngine();
    tick();
    EXPECT_EQ(pollers[0].polled, (QList<int>{a, b}));
    EXPECT_EQ(innsPosted(), (QStringList{"a", "b"}));
}

// Status 500 counts as a failed post: the error flag is set and the old send time kept. The second
// round comes only a minute later, far less than the period, and still polls and posts, which it
// would not do had the failure moved the send time.
TEST_F(ExportTick, AFailingServerLeavesTheHeatSystemDue)
{
    const int code = addHeatSystem(Meter, QStringLiteral("0"));
    setLastSend(code, QStringLiteral("24-05-17 07-00-00"));
    server.setStatus(500, "down");
    startEngine();
    for (int round = 1; round <= 2; ++round) {
        tick();
        EXPECT_EQ(pollers[0].polled.size(), round);
        EXPECT_EQ(server.requestCount(), round);
        const SendStateRow state = sendState(code);
        EXPECT_TRUE(state.LastSendError);
        EXPECT_EQ(state.LastSendDateTime, QStringLiteral("24-05-17 07-00-00"));
        clock.advance(60 * 1000);
    }
    EXPECT_TRUE(logged(QStringLiteral("Данные не удалось отправить в ВИС МВИТУ")));
}

// A server that takes the request and never answers: the post fails within the
// transfer time-out, the tick ends, and polling gets its timer back.
TEST_F(ExportTick, AServerThatNeverAnswersFailsWithinTheTimeOut)
{
    const int code = addHeatSystem(Meter, QStringLiteral("0"));
    server.setBehaviour(sim::HttpEndpoint::Behaviour::Silent);
    // The connect bound stays large and the transfer bound is 2 seconds, so a wait of at least
    // 2000 ms and under 600000 ms shows which of the two ended the post.
    httpTimeouts = {kConnectMs, 2000};
    // startEngine hands the time-outs and this clock to the exporter, so both are set before it;
    // the wait can then be measured with the manual clock's tickMs.
    httpWaitClock = &clock;
    startEngine();
    const qint64 start = clock.tickMs();
    tick();
    EXPECT_GE(clock.tickMs() - start, 2000);
    EXPECT_LT(clock.tickMs() - start, kConnectMs);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(sendState(code).LastSendError);
    EXPECT_TRUE(sendState(code).LastSendDateTime.isEmpty());
    EXPECT_FALSE(engine->flags().ExportRunning);
    EXPECT_TRUE(testsupport::pollTimerOf(*engine).isActive());
}

// The close cancels the tick: during the first row's poll (no post follows) or while its
// post waits for a server that never answers (the wait ends at the cancel, long before its
// time-out). Nothing is marked, the second row is neither polled nor posted: all of it
// stays due for the next start.
TEST_F(ExportTick, TheCloseEndsTheTickBetweenExchangesAndInsideThePostsWait)
{
    struct Case {
        const char *when;
        bool duringPost;
        int posts;
    };
    // A cancel during the poll is seen before the post, hence 0 requests. During the post the
    // request has already reached the server, hence 1, but its outcome is unknown and gets no
    // mark.
    const Case cases[] = {
        {"during the poll", false, 0},
        {"during the post", true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.when);
        const int first = addHeatSystem(Meter, QStringLiteral("0"));
        const int second = addHeatSystem(Meter + 1, QStringLiteral("0"));
        server.clear();
        server.setBehaviour(sim::HttpEndpoint::Behaviour::Silent);
        // Both bounds are ten minutes on the real clock, so it is the cancel that has to end the
        // post's wait.
        httpTimeouts = {kConnectMs, kConnectMs};
        startEngine();
        std::thread closer;
        if (c.duringPost) {
            // The window's close, from its own thread, once the post has reached the server.
            closer = std::thread([this] {
                // A cancel sent before the request arrives could end the tick without a post, and
                // the count of 1 would not hold.
                if (testsupport::waitFor([this] { return server.requestCount() >= 1; }, kConnectMs))
                    engine->cancelForClose();
            });
        } else {
            // The poll still reports PollComplete after this call, so the exporter itself has to
            // notice the cancel before it posts.
            pollers[0].duringPoll = [this](const ObjectRow &) { engine->cancelForClose(); };
        }
        tick();
        // The thread uses the engine, so it is joined before the engine is destroyed below;
        // destroying a std::thread that is still joinable would end the program.
        if (closer.joinable())
            closer.join();
        pollers[0].duringPoll = nullptr;

        EXPECT_EQ(polled(), QList<int>{first});
        EXPECT_EQ(server.requestCount(), c.posts);
        for (int code : {first, second}) {
            EXPECT_FALSE(sendState(code).LastSendError);
            EXPECT_TRUE(sendState(code).LastSendDateTime.isEmpty());
        }
        EXPECT_FALSE(logged(QStringLiteral("Данные не удалось отправить в ВИС МВИТУ")));
        // The engine holds a plain pointer to the exporter and therefore goes first.
        engine.reset();
        exporter.reset();
        for (RecordingPoller &p : pollers)
            p.polled.clear();
        // The next case adds the same meter numbers again; rows left over from this one are still
        // due and would be polled too.
        QSqlQuery(db()).exec(QStringLiteral("DELETE FROM \"Сост_сч\""));
        QSqlQuery(db()).exec(QStringLiteral("DELETE FROM \"Список_счетчиков\""));
    }
}

// Both heat systems go out in one group. The second request fails, and since each body is marked
// by its own outcome, the first keeps its success and only the second stays due.
TEST_F(ExportTick, AFailedSecondPostLeavesTheFirstSent)
{
    const int first = addHeatSystem(Meter, QStringLiteral("0"));
    const int second = addHeatSystem(Meter, QStringLiteral("1"));
    server.setBehaviourFor(2, sim::HttpEndpoint::Behaviour::Fail);
    startEngine();
    tick();
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_FALSE(sendState(first).LastSendError);
    EXPECT_EQ(sendState(first).LastSendDateTime, QStringLiteral("24-05-17 09-05-03"));
    EXPECT_TRUE(sendState(second).LastSendError);
    EXPECT_TRUE(sendState(second).LastSendDateTime.isEmpty());
}

// A row that no family polls leaves exportRow early: no body, no mark and no error flag, although
// NeedSend is set.
TEST_F(ExportTick, OtherDeviceTypesAreNeverPolledOrPosted)
{
    const int sa94 = addHeatSystem(Meter, QStringLiteral("0"), QStringLiteral("SA-94"));
    startEngine();
    tick();
    EXPECT_TRUE(polled().isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(sendState(sa94).LastSendError);
    EXPECT_TRUE(sendState(sa94).LastSendDateTime.isEmpty());
}

// The poller reports PollStopped without a cancel, so the failure is recorded and no readings are
// posted. The КМ-5 type is served by the second of the fake pollers.
TEST_F(ExportTick, AnInterruptedPollSendsNothingAndMarksTheError)
{
    const int code = addHeatSystem(Meter, QStringLiteral("0"), QStringLiteral("КМ-5"));
    pollers[1].result = PollStopped;
    startEngine();
    tick();
    EXPECT_EQ(pollers[1].polled, QList<int>{code});
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(sendState(code).LastSendError);
}

// A send time that does not read is logged and counts as never sent; the rows after
// it are still examined.
TEST_F(ExportTick, AnUnreadableSendTimeCountsAsNeverSent)
{
    const int bad = addHeatSystem(Meter, QStringLiteral("0"));
    // On another meter, so it cannot go along as a companion, and its post shows that the loop
    // went on after the bad row.
    const int next = addHeatSystem(Meter + 1, QStringLiteral("0"), QStringLiteral("ТЭМ-106"));
    setLastSend(bad, QStringLiteral("24-ab-17 09-05-03"));
    setField(bad, QStringLiteral("OrganizationINN"), QStringLiteral("bad"));
    setField(next, QStringLiteral("OrganizationINN"), QStringLiteral("next"));
    startEngine();
    tick();
    EXPECT_EQ(innsPosted(), (QStringList{"bad", "next"}));
    EXPECT_EQ(sendState(bad).LastSendDateTime, QStringLiteral("24-05-17 09-05-03"));
    EXPECT_TRUE(logged(QStringLiteral("Неверное время последней передачи в ВИС МВИТУ \"24-ab-17 09-05-03\" (код ТС %1):"
                                      " считается, что передачи не было")
                           .arg(bad)));
}

TEST_F(ExportTick, WithoutAServerNothingIsPolledAndTheLogSaysSoOnce)
{
    // Overwrites the address SetUp put in the INI file, and does so before startEngine so that the
    // engine starts without a server.
    setVisServer(QString());
    addHeatSystem(Meter, QStringLiteral("0"));
    startEngine();
    tick();
    tick();
    EXPECT_TRUE(polled().isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
    int lines = 0;
    for (const QString &l : memo->lines())
        lines += l.startsWith(QStringLiteral("Передача в ВИС МВИТУ не выполняется")) ? 1 : 0;
    EXPECT_EQ(lines, 1);
}

// The export has to work while ordinary polling is stopped and must not start it again: the timer
// is inactive both before and after the tick.
TEST_F(ExportTick, WithPollingOffTheHeatSystemIsStillSentAndPollingStaysOff)
{
    addHeatSystem(Meter, QStringLiteral("0"));
    startEngine();
    engine->startOrStop();   // polling off
    ASSERT_FALSE(testsupport::pollTimerOf(*engine).isActive());
    // The poll sees the poll timer enabled (held back) while the tick runs.
    bool enabledDuringPoll = false;
    pollers[0].duringPoll = [&](const ObjectRow &) { enabledDuringPoll = engine->pollingEnabled(); };
    tick();
    EXPECT_TRUE(enabledDuringPoll);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_FALSE(testsupport::pollTimerOf(*engine).isActive());
}

TEST_F(ExportTick, AQuoteInATextStillGivesValidJson)
{
    const int code = addHeatSystem(Meter, QStringLiteral("0"));
    setField(code, QStringLiteral("OrganizationName"), QStringLiteral("ООО \"Тепло\""));
    startEngine();
    tick();
    ASSERT_EQ(server.requestCount(), 1);
    QJsonParseError error;
    // fromJson takes UTF-8 while the body is in code page 1251, so the bytes are converted through
    // QString first. Getting the same name back shows that the quotes were escaped and not
    // dropped.
    const QJsonDocument doc =
        QJsonDocument::fromJson(codepage::fromCp1251(server.requests().first().body).toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(doc.object().value(QStringLiteral("rso_name")).toString(), QStringLiteral("ООО \"Тепло\""));
}

TEST_F(ExportTick, TheRegionalSystemsCredentialsAreNeverLogged)
{
    addHeatSystem(Meter, QStringLiteral("0"));
    startEngine();
    protocol::VisCredentials c;
    c.login = QStringLiteral("dispatcher-login");
    c.password = QStringLiteral("s3cret-word");
    // Handed over after the memo was attached and before the tick, so a log line from the
    // hand-over or from the post would show up in the text searched below.
    engine->takeVisCredentials(c.encode());
    tick();
    ASSERT_EQ(server.requestCount(), 1);
    const QString memoText = memo->text();
    EXPECT_FALSE(memoText.contains(c.login));
    EXPECT_FALSE(memoText.contains(c.password));
    EXPECT_FALSE(server.requests().first().raw.contains("s3cret-word"));
}
