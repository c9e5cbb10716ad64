// The exchange window while it reads a meter's archive for the workstation: the
// operator's click on "Стоп!" cancels the read on the line thread at once, the read
// ends at its next exchange with "Прервано пользователем" and keeps its resume files,
// and polling, which the read had paused, goes on. The click is queued as the desktop
// queues it, at the moment the meter hears a chosen request, so the test does not
// depend on how fast either side runs.
#include "exchange/app/exchangewindow.h"
#include "exchange/dravel/archivefamily.h"
#include "exchange/dravel/tests/test_archive_support.h"

#include "exchange/testsupport/enginesetup.h"
#include "exchange/testsupport/testdatabase.h"
#include "platform/messagebus.h"
#include "platform/testing/desktopclick.h"
#include "platform/testing/namedcontrol.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QPlainTextEdit>
#include <QThread>
#include <QToolBar>
#include <QtTest/QTest>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

using namespace archivetest;
using namespace protocol;

namespace {

constexpr quint8 RecordCommand = 15;
// The read is stopped while the meter takes this hourly record's request.
constexpr int ClickedRecord = 5;

bool isHourlyRecordRequest(const QByteArray &r)
{
    return r.size() >= 9 && quint8(r[4]) == RecordCommand && quint8(r[5]) == HourlySection
        && quint8(r[8]) == 0;
}

class StopDuringReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid() && busDir.isValid());
        qputenv("VELTRANO_BUS_DIR", busDir.path().toLocal8Bit());
        setPrompter(&prompts);
        QString error;
        ASSERT_TRUE(serveSmallArchiveMeter(front, 3, meter, archive, &error)) << error.toStdString();

        QDir(dir.path()).mkpath(QStringLiteral("Arhiv"));
        const QString dbPath = dir.filePath(QStringLiteral("ZoveZuve.db"));
        testsupport::TestDatabase database;
        ASSERT_TRUE(database.create(dbPath, QStringLiteral("stop-during-read"), this));
        database.addObjectRow({int(MeterNumber), QStringLiteral("0"), 1, 0, 0, 0, 0, QStringLiteral("127.0.0.2"),
                               int(front.port()), 0, int(AdapterNumber), 3, QString()});
        database.close();

        EngineConfig config = testsupport::engineConfigIn(dir.path(), dbPath);
        config.poster = [this](quint32 msg, qint64 w, qint64 l) {
            const QMutexLocker lock(&postedLock);
            posted.append({msg, w, l});
        };
        window = std::make_unique<ExchangeWindow>(config);
        ExchangeEngine &engine = window->engine();
        reader = std::make_unique<dravel::DravelArchiveReader>(engine);
        family = std::make_unique<dravel::DravelArchiveFamily>(*reader);
        engine.setFamilyPoller(exchange::FamilyDravel, family.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->start([](ExchangeEngine &engine) { testsupport::parkPollTimer(engine); });
        window->onLineThread([](ExchangeEngine &) {}); // started
    }
    void TearDown() override
    {
        meter->setRequestObserver({});
        window.reset();
        family.reset();
        reader.reset();
        front.stop();
        setPrompter(nullptr);
        qunsetenv("VELTRANO_BUS_DIR");
    }

    QWidget *toolButton(const char *action)
    {
        auto *bar = namedControl<QToolBar>(*window, QStringLiteral("ToolBar1"));
        return bar->widgetForAction(namedControl<QAction>(*window, QString::fromLatin1(action)));
    }
    // The read's result as posted to the workstation; empty while none was.
    std::optional<Posted> finalResult()
    {
        const QMutexLocker lock(&postedLock);
        for (const Posted &p : posted) {
            if (p.msg == WM_ARCHIVE_READ && p.l == SectionFinal)
                return p;
        }
        return std::nullopt;
    }
    // The workstation asks for the meter's archive while polling is on; the tool bar
    // button of `action` is clicked as the meter takes the request for hourly record
    // ClickedRecord, and the meter answers once the window has taken the click (and
    // handed it to the line thread). `beforeEachAnswer`, when given, runs on the meter's
    // thread as each request comes. Returns once the read's result is posted.
    void readAndClickDuringIt(const char *action, std::function<void()> beforeEachAnswer = {})
    {
        const DesktopClick click(toolButton(action));
        // After the window's own handler: the click has reached the line thread.
        QObject::connect(namedControl<QAction>(*window, QString::fromLatin1(action)), &QAction::triggered,
                         window.get(), [this] { clickTaken = true; });
        // Seen on the meter's thread as each request comes, before it answers.
        meter->setRequestObserver([this, click, beforeEachAnswer](const QByteArray &r) {
            if (beforeEachAnswer)
                beforeEachAnswer();
            if (clicked && r.size() > 4 && quint8(r[4]) == RecordCommand)
                ++recordRequestsAfterClick;
            if (isHourlyRecordRequest(r) && ++hourlyRecords == ClickedRecord) {
                click.queue();
                clicked = true;
                QElapsedTimer bound;
                bound.start();
                while (!clickTaken && bound.elapsed() < 10000)
                    QThread::msleep(1);
            }
        });
        // Posted as the workstation posts it: the window's thread never waits for it.
        ASSERT_EQ(winmsg::postMessage(QString::fromUtf8(MainWindowClass), QString::fromUtf8(ExchangeWindowCaption),
                                      WM_ARCHIVE_READ,
                                      makeArchiveRequest(protocol::FamilyDravel, false, false, false, true, true, false),
                                      MeterNumber),
                  winmsg::Delivery::Delivered);
        ASSERT_TRUE(testsupport::waitFor([&] { return finalResult().has_value(); }, 30000));
        ASSERT_TRUE(clicked);
    }
    bool pollingOn()
    {
        bool on = false;
        window->onLineThread([&](ExchangeEngine &engine) { on = engine.pollingEnabled(); });
        return on;
    }
    QString file(const QString &name) const { return dir.filePath(QStringLiteral("Arhiv/") + name); }

    QTemporaryDir dir, busDir;
    ScriptedPrompter prompts;
    std::shared_ptr<sim::DravelMeter> meter;
    std::shared_ptr<sim::DravelArchive> archive;
    sim::UdpFront front{QStringLiteral("127.0.0.2")};
    std::unique_ptr<ExchangeWindow> window;
    std::unique_ptr<dravel::DravelArchiveReader> reader;
    std::unique_ptr<dravel::DravelArchiveFamily> family;
    QMutex postedLock; // the line thread posts, the test reads
    QList<Posted> posted;
    std::atomic<int> hourlyRecords{0};
    std::atomic<bool> clicked{false};
    std::atomic<bool> clickTaken{false};
    std::atomic<int> recordRequestsAfterClick{0};
};

TEST_F(StopDuringReadTest, StopClickedDuringAReadEndsItAtTheNextExchangeAndPollingGoesOn)
{
    ASSERT_TRUE(pollingOn());
    readAndClickDuringIt("Start");

    EXPECT_EQ(*finalResult(), (Posted{WM_ARCHIVE_READ, ArchiveStoppedByUser, SectionFinal}));
    // The record being asked when the click came was the last one asked.
    EXPECT_EQ(recordRequestsAfterClick, 0);
    window->onLineThread([](ExchangeEngine &) {}); // the window shows what was logged
    const QStringList lines = namedControl<QPlainTextEdit>(*window, QStringLiteral("Memo1"))
                                  ->toPlainText().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("Прервано пользователем")));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("12345678.dvz.part"))));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("12345678.dvz.dat"))));

    // Polling was on before the read and is on again; nothing of the click is left
    // over to switch it off later.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pollingOn());
    EXPECT_EQ(namedControl<QAction>(*window, QStringLiteral("Start"))->text(), QStringLiteral("Стоп!"));
    bool stopLeft = true;
    window->onLineThread([&](ExchangeEngine &engine) { stopLeft = engine.flags().StopRequested; });
    EXPECT_FALSE(stopLeft);
}

// Over a slow line (every answer of the meter comes late) the read runs on the line
// thread: while the meter holds each request of the read, the window's thread still
// takes the events queued to it, and "Стоп!" ends the read with the exchange it came in
// (which its time-out bounds): no record is asked after. Whether the window turns is
// asked of every exchange, not timed, so a loaded machine cannot decide the test.
TEST_F(StopDuringReadTest, OverASlowLineTheWindowKeepsItsPaceAndStopEndsTheReadWithinOneExchange)
{
    constexpr int AnswerDelayMs = 80; // every answer this late, within the link's time-out
    sim::Faults slow;
    slow.delayMs = AnswerDelayMs;
    meter->setFaults(slow);

    std::atomic<int> exchanges{0};
    std::atomic<int> windowStalled{0};
    // On the meter's thread, before it answers: a call queued to the window must run
    // while the line thread still waits for this answer. A read on the window's thread
    // would hold it until the bound.
    const auto windowTurnsDuringTheExchange = [&] {
        ++exchanges;
        auto turned = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(window.get(), [turned] { *turned = true; }, Qt::QueuedConnection);
        QElapsedTimer bound;
        bound.start();
        while (!*turned && bound.elapsed() < 10000)
            QThread::msleep(1);
        if (!*turned)
            ++windowStalled;
    };
    readAndClickDuringIt("Start", windowTurnsDuringTheExchange);

    EXPECT_EQ(*finalResult(), (Posted{WM_ARCHIVE_READ, ArchiveStoppedByUser, SectionFinal}));
    EXPECT_EQ(recordRequestsAfterClick, 0);
    EXPECT_GT(exchanges, ClickedRecord);
    EXPECT_EQ(windowStalled, 0);
}

TEST_F(StopDuringReadTest, ExitConfirmedDuringAReadStopsItThenCloses)
{
    prompts.answers = {Prompter::Yes};
    readAndClickDuringIt("Exit");

    EXPECT_EQ(prompts.askedTexts(), QStringList{QStringLiteral("Завершить работу программы с прекращением обмена?")});
    EXPECT_EQ(*finalResult(), (Posted{WM_ARCHIVE_READ, ArchiveStoppedByUser, SectionFinal}));
    EXPECT_EQ(recordRequestsAfterClick, 0);
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("12345678.dvz.part"))));
    // The window closes once the read has ended, and polling does not start again.
    ASSERT_TRUE(testsupport::waitFor([&] { return !window->isVisible(); }, 5000));
    EXPECT_FALSE(pollingOn());
}

} // namespace
