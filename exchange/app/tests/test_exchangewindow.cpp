// The window over the engine: its components, the log memo, the tree icons, hiding
// instead of closing and the confirmed quit. The operator's part is played with real
// clicks and keys on the window's buttons, boxes, tree and tray menu.
#include "exchange/app/exchangewindow.h"

#include "database/dispatcherdb.h"
#include "exchange/testsupport/enginesetup.h"
#include "platform/inifile.h"
#include "platform/prompter.h"
#include "platform/testing/namedcontrol.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <atomic>

using namespace exchange;

namespace {

class CountingPoller : public NoFamilyPoller {
public:
    int poll(const ObjectRow &) override { ++polls; return PollComplete; }
    std::atomic<int> polls{0};
};

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("VELTRANO_BUS_DIR", dir.filePath("bus").toUtf8());
        dbPath = dir.filePath("ZoveZuve.db");
        ASSERT_TRUE(dispatcherdb::create(dbPath).ok);
        ASSERT_TRUE(dispatcherdb::open(dbPath, "window-fixture").ok);
        QSqlQuery q(QSqlDatabase::database("window-fixture"));
        ASSERT_TRUE(q.exec(QString::fromUtf8(
            "INSERT INTO \"Список_счетчиков\" (\"Number\", \"Nk\", \"Type\", \"отключен\", \"ComPort\","
            " \"IPadr\", \"TcpPort\", \"IpProtocol\") VALUES (4711, '0', 1, 0, 0, '127.0.0.1', 5999, 1)")));
        dispatcherdb::close("window-fixture");
        QDir(dir.path()).mkpath("Program");
        setPrompter(&prompts);

        EngineConfig c;
        c.iniPath = dir.filePath("Program/divivororur.INI");
        c.commandLineTail = dbPath;
        c.startFolder = dir.path();
        c.programFolder = dir.filePath("Program");
        c.traceFilePath = dir.filePath("Program/trace.txt");
        c.poster = [](quint32, qint64, qint64) {};
        window = std::make_unique<ExchangeWindow>(c, hidesToTray());
        window->engine().setFamilyPoller(0, &poller);
        window->show();
        // Cycles only when the test runs one.
        window->start([](ExchangeEngine &engine) { testsupport::pollTimerOf(engine).start(3600000); });
        settle();
    }
    // The line thread has run what the window gave it, and the window shows what the
    // engine reported meanwhile.
    void settle()
    {
        window->onLineThread([](ExchangeEngine &) {});
    }
    // A desktop without a tray, unless a test's fixture says otherwise.
    virtual bool hidesToTray() const { return false; }
    // The lines of the log memo (Memo1) once the window shows what the engine logged.
    QStringList memoLines()
    {
        settle();
        return child<QPlainTextEdit>("Memo1")->toPlainText().split(QLatin1Char('\n'));
    }
    // The close steps have run: the settings were written to the program's file.
    bool shutDown()
    {
        settle();
        IniFile ini(dir.filePath("Program/divivororur.INI"));
        ini.reload();
        return ini.readInteger("Obmen", "PERIOD", -1) != -1;
    }
    void TearDown() override
    {
        window.reset();
        setPrompter(nullptr);
        qunsetenv("VELTRANO_BUS_DIR");
    }
    template <typename T> T *child(const char *name)
    {
        return namedControl<T>(*window, QString::fromUtf8(name));
    }
    // The tool bar's button of the action with that object name ("Start", "Exit").
    void clickToolButton(const char *action)
    {
        QWidget *button = child<QToolBar>("ToolBar1")->widgetForAction(child<QAction>(action));
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The tray icon's menu item with that caption, chosen as the operator chooses it.
    void chooseTrayMenuItem(const QString &caption)
    {
        auto *menu = child<QMenu>("PopupMenu1");
        QAction *item = nullptr;
        for (QAction *a : menu->actions())
            item = a->text() == caption ? a : item;
        ASSERT_TRUE(item) << caption.toStdString();
        menu->popup(QPoint(200, 200));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        menu->setActiveAction(item);
        QTest::keyClick(menu, Qt::Key_Return);
    }
    QString logText() { return child<QPlainTextEdit>("Memo1")->toPlainText(); }
    // Shown once the tool bar has laid itself out again, as the next paint finds it.
    static bool shown(QWidget *control)
    {
        QCoreApplication::sendPostedEvents();
        return control->isVisible();
    }

    QTemporaryDir dir;
    QString dbPath;
    ScriptedPrompter prompts;
    CountingPoller poller;
    std::unique_ptr<ExchangeWindow> window;
};

} // namespace

TEST_F(WindowFixture, ShowsTheEnginesStateInItsComponents)
{
    EXPECT_EQ(window->objectName(), QStringLiteral("TForm1"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Программа обмена с ТС"));
    auto *tree = child<QTreeWidget>("TreeView1");
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Счетчик (Дравел) № 4711"));
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("Контур № 0"));

    auto *memo = child<QPlainTextEdit>("Memo1");
    ASSERT_TRUE(memo);
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("============= РЕЖИМ <ОБМЕН> =============")));
    EXPECT_FALSE(child<QWidget>("Panel2")->isEnabled()); // polling on
    EXPECT_FALSE(child<QComboBox>("ComboBox3")->isEnabled());
    EXPECT_EQ(child<QLineEdit>("Edit1")->text(), QStringLiteral("60"));
    EXPECT_EQ(child<QLineEdit>("Edit2")->text(), QStringLiteral("100"));
    // The worker's state as its progress tells it, beside the last message.
    EXPECT_EQ(child<QLabel>("StatusText2")->text(), QStringLiteral("Обмен включен"));
    window->onLineThread([](ExchangeEngine &engine) {
        engine.setStatusText(1, QStringLiteral("Ошибка открытия базы данных"));
        engine.setStatusText(2, QStringLiteral("Счетчик № 4711. Чтение часового архива 7/30"));
    });
    EXPECT_EQ(child<QLabel>("StatusText1")->text(), QStringLiteral("Ошибка открытия базы данных"));
    EXPECT_EQ(child<QLabel>("StatusText2")->text(), QStringLiteral("Счетчик № 4711. Чтение часового архива 7/30"));

    window->onLineThread([](ExchangeEngine &engine) { engine.runPollingCycle(); });
    EXPECT_EQ(poller.polls, 1);
    EXPECT_EQ(child<QAction>("Start")->text(), QStringLiteral("Стоп!"));
    clickToolButton("Start");
    settle();
    EXPECT_TRUE(child<QWidget>("Panel2")->isEnabled());
    EXPECT_TRUE(child<QComboBox>("ComboBox3")->isEnabled());
    EXPECT_EQ(child<QAction>("Start")->text(), QStringLiteral("Старт!"));
    EXPECT_EQ(child<QAction>("N1")->text(), QStringLiteral("Старт!"));
    EXPECT_TRUE(logText().endsWith(QStringLiteral("\nСтоп!\nObmen: Close COM-ports")));
    EXPECT_EQ(child<QLabel>("StatusText2")->text(), QStringLiteral("Обмен отключен"));
}

TEST_F(WindowFixture, MemoFollowsTheLengthRule)
{
    auto *memo = child<QPlainTextEdit>("Memo1");
    // The rule: after each line added, while the text (each line with its CR LF) is
    // longer than 16000 characters, the first line goes, one line per change.
    QStringList expected = memoLines();
    ASSERT_FALSE(expected.isEmpty());
    int length = 0;
    for (const QString &line : expected)
        length += int(line.size()) + 2;
    QStringList added;
    for (int i = 0; i < 40; ++i) {
        added << QString(500, QLatin1Char('a' + i % 26));
        expected << added.last();
        length += 502;
        if (length > 16000) {
            length -= int(expected.first().size()) + 2;
            expected.removeFirst();
        }
    }
    window->onLineThread([&](ExchangeEngine &engine) {
        for (const QString &line : added)
            engine.logLine(line);
    });
    const QStringList lines = memoLines();
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(memo->document()->blockCount(), expected.size());
    EXPECT_EQ(memo->document()->firstBlock().text(), expected.first());
    // What scrolled out is gone: no undo history holds it.
    EXPECT_EQ(memo->document()->availableUndoSteps(), 0);
}

class TrayWindowFixture : public WindowFixture {
protected:
    bool hidesToTray() const override { return true; }
};

TEST_F(TrayWindowFixture, ClosingHidesAndExitAsks)
{
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(shutDown());
    chooseTrayMenuItem(QStringLiteral("Параметры обмена"));
    EXPECT_TRUE(window->isVisible());

    prompts.answers = {Prompter::Cancel};
    clickToolButton("Exit");
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Завершить работу программы с прекращением обмена?"));
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("Программа обмена"));
    EXPECT_TRUE(window->isVisible());

    prompts.answers = {Prompter::No};
    clickToolButton("Exit");
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(shutDown());

    chooseTrayMenuItem(QStringLiteral("Параметры обмена"));
    prompts.answers = {Prompter::Yes};
    clickToolButton("Exit");
    EXPECT_EQ(prompts.asked.size(), 3);
    settle(); // the engine has asked the window to close
    EXPECT_TRUE(shutDown());
    IniFile ini(dir.filePath("Program/divivororur.INI"));
    ini.reload();
    EXPECT_EQ(ini.readInteger("Obmen", "PERIOD", -1), 60);
    EXPECT_EQ(ini.readInteger("Obmen", "DBG", -1), 0);
}

TEST_F(WindowFixture, WithoutATrayTheWindowStaysShown)
{
    window->close();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowFixture, ArchiveModeShowsTheMeterBox)
{
    EXPECT_FALSE(shown(child<QLineEdit>("Edit14")));
    clickToolButton("Start"); // polling off: the mode may change
    settle();
    QTest::keyClick(child<QComboBox>("ComboBox3"), Qt::Key_Down);
    settle();
    EXPECT_EQ(child<QComboBox>("ComboBox3")->currentIndex(), 1);
    // Shown once the engine has told the window it is in archive mode.
    EXPECT_TRUE(shown(child<QLineEdit>("Edit14")));
    auto *tree = child<QTreeWidget>("TreeView1");
    QTreeWidgetItem *circuit = tree->topLevelItem(0)->child(0);
    tree->expandItem(tree->topLevelItem(0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(circuit).center());
    settle();
    EXPECT_EQ(child<QLineEdit>("Edit14")->text(), QStringLiteral("4711"));
}

// The messages a peer sends and waits for (the collector reader's pause and resume, the
// workstation's credentials) are answered 0 at once, which is all a sender looks at;
// what they ask is done on the line thread right after.
TEST_F(WindowFixture, SentMessagesAreAnsweredAtOnceAndActedOnAfter)
{
    const QString windowClass = QString::fromUtf8(protocol::MainWindowClass);
    const QString caption = QString::fromUtf8(protocol::ExchangeWindowCaption);
    auto state = [this](const std::function<bool(ExchangeEngine &)> &look) {
        bool value = false;
        window->onLineThread([&](ExchangeEngine &engine) { value = look(engine); });
        return value;
    };
    struct Case { qint64 lParam; bool pollingOn, paused; };
    for (const Case &c : {Case{protocol::PausePolling, false, true}, Case{protocol::ResumePolling, true, false}}) {
        qint64 result = -1;
        ASSERT_EQ(winmsg::sendMessage(windowClass, caption, protocol::WM_EXCHANGE_PAUSE, 0, c.lParam, &result),
                  winmsg::Delivery::Delivered);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(state([](ExchangeEngine &e) { return e.pollingEnabled(); }), c.pollingOn) << c.lParam;
        EXPECT_EQ(state([](ExchangeEngine &e) { return e.flags().PausedByMessage; }), c.paused) << c.lParam;
    }

    protocol::VisCredentials credentials;
    credentials.login = QStringLiteral("dispatcher");
    credentials.password = QStringLiteral("secret");
    qint64 result = -1;
    ASSERT_EQ(winmsg::copyData(windowClass, caption, 0, credentials.encode(), &result), winmsg::Delivery::Delivered);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(memoLines().contains(QStringLiteral("Были обновлены данные для аутентификации в ВИС МВИТУ")));
    EXPECT_FALSE(logText().contains(QStringLiteral("secret")));
}
