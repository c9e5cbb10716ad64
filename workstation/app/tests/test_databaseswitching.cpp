// Switching the running workstation to another database file, offscreen, with the
// monitoring running: a second installation database with its ".cfg" is taken with
// its masks, the list follows it once the monitoring runs again and the settings
// name it at close; a text file is refused and nothing changes.
#include "installation.h"
#include "platform/messagebus.h"
#include "platform/singleinstance.h"
#include "platform/testing/pumpuntil.h"
#include "protocol/messages.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/citymap.h"
#include "workstation/app/views/databaseswitching.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/views/objectlist.h"

#include <QAction>
#include <QDataStream>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

namespace {

struct DatabaseSwitchingTest : InstallationTest {
    QString second() const { return inst.path("Program/DataBase/Second.db"); }

    void SetUp() override
    {
        InstallationTest::SetUp();
        inst.addHeatSystems(2);   // Садовая 2 and 1
        ASSERT_TRUE(dispatcherdb::create(second()).ok);
        ASSERT_TRUE(dispatcherdb::open(second(), "fill").ok);
        {
            QSqlQuery q(QSqlDatabase::database("fill", false));
            for (const auto &[key, street] : {std::pair{5, "Луговая"}, std::pair{7, "Береговая"}, std::pair{9, "Озёрная"}}) {
                q.prepare("INSERT INTO \"Список_счетчиков\" (\"Код_сч\", \"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\")"
                          " VALUES (?, ?, '1', 1, ?, '0')");
                q.addBindValue(key);
                q.addBindValue(QString::fromUtf8(street));
                q.addBindValue(900 + key);
                ASSERT_TRUE(q.exec());
            }
            ASSERT_TRUE(q.exec("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") SELECT \"Код_сч\", 1 FROM \"Список_счетчиков\""));
            ASSERT_TRUE(q.exec("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") SELECT \"Код_сч\", 1 FROM \"Список_счетчиков\""));
        }
        dispatcherdb::close("fill");
        inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n");
    }

    // int32 count, then (int32 mask, int32 Код_сч) in list order: Береговая 7, Луговая 5, Озёрная 9.
    void writeSecondMasks()
    {
        QFile f(inst.path("Program/DataBase/Second.cfg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QDataStream out(&f);
        out.setByteOrder(QDataStream::LittleEndian);
        for (qint32 v : {3, 0x100, 7, 0, 5, 0x1000000, 9})
            out << v;
    }

    void start(MainWindow &w)
    {
        ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
        ASSERT_TRUE(w.commands().monitoring->isChecked());
        ASSERT_TRUE(pumpUntil([&] { return w.state().MonitorPassDone && !w.state().RebuildListRequest; }, 20000));
    }

    static QStringList streets(MainWindow &w)
    {
        QStringList out;
        const ws::ObjectList &list = w.mainViews().objectList();
        for (int r = 1; r < list.grid.rowCount(); ++r)
            out << list.grid.cell(Cell{r, 3});
        return out;
    }
};

} // namespace

TEST_F(DatabaseSwitchingTest, ASecondInstallationDatabaseIsTakenWithItsMasks)
{
    writeSecondMasks();
    {
        MainWindow w(inst.dir(), inst.iniPath(), false);
        start(w);
        ASSERT_EQ(streets(w), QStringList({"Садовая", "Садовая"}));
        ASSERT_EQ(w.cityMap().mapKind(), 2);
        w.databaseSwitching().chooseDatabaseFile = [&] { return second(); };
        prompts.answers = {Prompter::Yes, Prompter::No};
        w.commands().openDatabase->trigger();
        EXPECT_EQ(prompts.askedTexts(), QStringList({"База данных уже открыта. Загрузить новую ?",
                                                     "Открыта новая база данных. Перезагрузить карту ?"}));
        ws::WorkstationState &s = w.state();
        EXPECT_EQ(s.DatabasePath, second());
        EXPECT_EQ(s.settings.names.Baz, second());
        EXPECT_FALSE(w.commands().monitoring->isChecked());
        EXPECT_EQ(w.cityMap().mapKind(), 2);   // the map stays as it was
        EXPECT_EQ(w.mainViews().objectList().grid.rowCount(), 2);
        EXPECT_EQ(w.mainViews().objectList().grid.cell(Cell{1, 0}), ">");
        EXPECT_EQ(s.settings.table.SlctRow, 1);
        {
            QMutexLocker locker(&s.meters.lock);
            ASSERT_EQ(s.meters.meterCount(), 3);
            EXPECT_EQ(s.meters.controlMaskCount, 3);
            std::vector<std::pair<int, int>> masks;
            for (const ws::ControlMaskEntry &e : s.meters.masks)
                masks.emplace_back(e.mask, e.key);
            EXPECT_EQ(masks, (std::vector<std::pair<int, int>>{{0x100, 7}, {0, 5}, {0x1000000, 9}}));
        }
        // The operator switches the monitoring on: its pass reads the new file.
        w.commands().monitoring->trigger();
        ASSERT_TRUE(pumpUntil([&] { return streets(w) == QStringList({"Береговая", "Луговая", "Озёрная"}); }, 20000))
            << streets(w).join(',').toStdString();
        w.close();
    }
    const QByteArray ini = inst.read(inst.iniPath());
    EXPECT_TRUE(ini.contains("Second.db")) << ini.toStdString();
}

TEST_F(DatabaseSwitchingTest, TheWindowStaysFreeWhileTheOldExchangeProgramQuitsThenTheNewOneStartsOnTheNewFile)
{
    // The old exchange program's window, as in its own process: it answers the close
    // and goes only when the test says so.
    QThread oldProgram;
    oldProgram.start();
    std::atomic<int> closesAsked{0};
    auto *oldWindow = new winmsg::Endpoint(QString::fromUtf8(protocol::MainWindowClass),
                                           QString::fromUtf8(protocol::ExchangeWindowCaption));
    oldWindow->setHandler([&](const winmsg::Message &m) {
        if (m.msg == winmsg::WM_CLOSE)
            ++closesAsked;
        return qint64(0);
    });
    oldWindow->moveToThread(&oldProgram);
    const auto closeOldProgram = qScopeGuard([&] {
        if (oldWindow)
            QMetaObject::invokeMethod(oldWindow, [&] { delete oldWindow; }, Qt::BlockingQueuedConnection);
        oldWindow = nullptr;
        oldProgram.quit();
        oldProgram.wait();
    });
    bool opened = false;
    QMetaObject::invokeMethod(oldWindow, [&] { opened = oldWindow->open(); }, Qt::BlockingQueuedConnection);
    ASSERT_TRUE(opened);
    {
        MainWindow w(inst.dir(), inst.iniPath(), false);
        start(w);
        // This workstation started the exchange program; the next one records its start.
        w.state().ExchangeStartedByUs = true;
        w.state().settings.names.Dis = QStringLiteral("Program\\divivororur");
        const QString program = inst.path("Program/divivororur");
        const QString record = program + QStringLiteral(".called");
        {
            QFile f(program);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.called.tmp\"\n"
                    "mv \"$0.called.tmp\" \"$0.called\"\n");
            f.close();
            f.setPermissions(f.permissions() | QFile::ExeOwner);
        }
        w.databaseSwitching().chooseDatabaseFile = [&] { return second(); };
        prompts.answers = {Prompter::Yes, Prompter::Yes, Prompter::No};
        w.commands().openDatabase->trigger();
        EXPECT_EQ(prompts.askedTexts(), QStringList({"База данных уже открыта. Загрузить новую ?",
                                                     "Открыта новая база данных. Перезапустить модуль связи?",
                                                     "Открыта новая база данных. Перезагрузить карту ?"}));
        EXPECT_EQ(closesAsked, 1);

        // The window thread runs its timers while the old window is still there.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(0);
        ASSERT_TRUE(pumpUntil([&] { return ticks >= 3; }));
        EXPECT_FALSE(QFile::exists(record));

        // The old window goes while the old program still winds down, holding its name:
        // a copy started now would quit at once, so none starts yet. The watch, due every
        // ExchangeQuitCheckMs, looks at least once before a timer of twice that fires.
        auto oldName = std::make_unique<SingleInstance>(QString::fromUtf8(protocol::ExchangeInstanceName));
        ASSERT_TRUE(oldName->acquire());
        QMetaObject::invokeMethod(oldWindow, [&] { delete oldWindow; }, Qt::BlockingQueuedConnection);
        oldWindow = nullptr;
        bool watched = false;
        QTimer::singleShot(2 * DatabaseSwitching::ExchangeQuitCheckMs, Qt::PreciseTimer, [&] { watched = true; });
        ASSERT_TRUE(pumpUntil([&] { return watched; }));
        EXPECT_FALSE(QFile::exists(record));

        // The old program ends: the new program starts, on the new file.
        oldName.reset();
        ASSERT_TRUE(pumpUntil([&] { return QFile::exists(record); }, 20000));
        QFile f(record);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts), QStringList({second()}));
        EXPECT_EQ(prompts.askedTexts().size(), 3);
        w.close();
    }
}

TEST_F(DatabaseSwitchingTest, ATextFileIsRefusedAndNothingChanges)
{
    QFile text(inst.path("Program/DataBase/notes.db"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Список телефонов диспетчерской\n");
    text.close();
    {
        MainWindow w(inst.dir(), inst.iniPath(), false);
        start(w);
        const QString before = w.state().settings.names.Baz;
        w.databaseSwitching().chooseDatabaseFile = [&] { return text.fileName(); };
        prompts.answers = {Prompter::Yes};
        w.commands().openDatabase->trigger();
        ASSERT_EQ(prompts.asked.size(), 2);
        EXPECT_EQ(prompts.asked[1].icon, Prompter::Critical);
        EXPECT_EQ(w.state().settings.names.Baz, before);
        EXPECT_TRUE(w.commands().monitoring->isChecked());
        w.state().MonitorPassDone = false;
        ASSERT_TRUE(pumpUntil([&] { return w.state().MonitorPassDone; }, 20000));
        ASSERT_TRUE(pumpUntil([&] { return streets(w) == QStringList({"Садовая", "Садовая"}); }, 20000));
        EXPECT_EQ(w.state().meters.meterCount(), 2);

        // Answered No, or the dialog cancelled: nothing is asked further.
        prompts.asked.clear();
        prompts.answers = {Prompter::No};
        w.commands().openDatabase->trigger();
        prompts.answers = {Prompter::Yes};
        w.databaseSwitching().chooseDatabaseFile = [] { return QString(); };
        w.commands().openDatabase->trigger();
        EXPECT_EQ(prompts.asked.size(), 2);
        EXPECT_TRUE(w.commands().monitoring->isChecked());
        w.close();
    }
    const QByteArray ini = inst.read(inst.iniPath());
    EXPECT_FALSE(ini.contains("notes.db"));
}
