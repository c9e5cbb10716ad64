// The window over the engine: its components, the log memo, the tree icons, hiding
// instead of closing and the confirmed quit.
#include "exchange/app/exchangewindow.h"

#include "database/dispatcherdb.h"
#include "platform/inifile.h"
#include "platform/prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace exchange;

namespace {

class CountingPoller : public FamilyPoller {
public:
    int poll(const ObjectRow &) override { ++polls; return PollComplete; }
    int polls = 0;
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
        window = std::make_unique<ExchangeWindow>(c);
        window->engine().setPoster([](quint32, qint64, qint64) {});
        window->engine().setFamilyPoller(0, &poller);
        window->show();
        window->start();
        window->engine().timer1().start(3600000); // cycles only when the test runs one
    }
    void TearDown() override
    {
        window.reset();
        setPrompter(nullptr);
        qunsetenv("VELTRANO_BUS_DIR");
    }
    template <typename T> T *child(const char *name)
    {
        return window->findChild<T *>(QString::fromUtf8(name));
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

    window->engine().Timer1Timer();
    EXPECT_EQ(poller.polls, 1);
    window->engine().StartExecute();
    EXPECT_TRUE(child<QWidget>("Panel2")->isEnabled());
    EXPECT_EQ(window->findChild<QAction *>("Start")->text(), QStringLiteral("Старт!"));
}

TEST_F(WindowFixture, MemoFollowsTheLengthRule)
{
    auto *memo = child<QPlainTextEdit>("Memo1");
    for (int i = 0; i < 40; ++i)
        window->engine().logLine(QString(500, QLatin1Char('a' + i % 26)));
    EXPECT_EQ(memo->document()->blockCount(), window->engine().logMemo().lines().size());
    EXPECT_EQ(memo->document()->firstBlock().text(), window->engine().logMemo().lines().first());
    EXPECT_EQ(memo->toPlainText() + QStringLiteral("\n"),
              window->engine().logMemo().lines().join(QStringLiteral("\n")) + QStringLiteral("\n"));
    // What scrolled out is gone: no undo history holds it.
    EXPECT_EQ(memo->document()->availableUndoSteps(), 0);
}

TEST_F(WindowFixture, ClosingHidesAndExitAsks)
{
    window->setHidesToTray(true);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->engine().isShutDown());
    window->N7Click();
    EXPECT_TRUE(window->isVisible());

    prompts.answers = {Prompter::Cancel};
    window->ExitExecute();
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Завершить работу программы с прекращением обмена?"));
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("Программа обмена"));
    EXPECT_TRUE(window->isVisible());

    prompts.answers = {Prompter::No};
    window->ExitExecute();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->engine().isShutDown());

    prompts.answers = {Prompter::Yes};
    window->ExitExecute();
    EXPECT_TRUE(window->engine().isShutDown());
    IniFile ini(dir.filePath("Program/divivororur.INI"));
    ini.reload();
    EXPECT_EQ(ini.readInteger("Obmen", "PERIOD", -1), 60);
    EXPECT_EQ(ini.readInteger("Obmen", "DBG", -1), 0);
}

TEST_F(WindowFixture, WithoutATrayTheWindowStaysShown)
{
    window->setHidesToTray(false);
    window->close();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowFixture, ArchiveModeShowsTheMeterBox)
{
    window->engine().StartExecute();
    window->engine().ComboBox3Change(ModeArchive);
    EXPECT_EQ(child<QComboBox>("ComboBox3")->currentIndex(), 1);
    auto *tree = child<QTreeWidget>("TreeView1");
    Q_EMIT tree->itemClicked(tree->topLevelItem(0)->child(0), 0);
    EXPECT_EQ(child<QLineEdit>("Edit14")->text(), QStringLiteral("4711"));
}
