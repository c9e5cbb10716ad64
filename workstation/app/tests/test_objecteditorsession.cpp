// The object editor as a dispatcher meets it, through the real widgets: a meter whose
// port the exchange program holds keeps its link when only the telephone changes; the
// type list drops down and takes a mouse choice; closing the editor gives the list back
// with the same object selected and its groups open; alarm notices wait while the
// editor or another modal window is open and come when it closes.
#include "editorclicks.h"
#include "editorinstallation.h"
#include "platform/messagebus.h"
#include "platform/serialline.h"
#include "platform/testing/desktopclick.h"
#include "platform/testing/namedcontrol.h"
#include "workstation/app/alarmlists.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/noticewindow.h"
#include "workstation/app/views/objectediting.h"
#include "workstation/app/views/objecteditorwindow.h"
#include "workstation/core/noticescheduler.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A pseudo-terminal; with hold(), another process opens its line and claims it as the
// exchange program claims the ports it polls, until the object is gone.
struct PseudoTerminal {
    int master = -1, slave = -1;
    char name[256] = {0};
    pid_t holder = -1;
    int release = -1;   // the holder ends when this pipe closes

    bool open() { return openpty(&master, &slave, name, nullptr, nullptr) == 0; }
    QString path() const { return QString::fromLocal8Bit(name); }

    bool hold()
    {
        int ready[2], until[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(until, O_CLOEXEC) != 0)
            return false;
        holder = fork();
        if (holder == 0) {
            // System calls only between fork and exit.
            ::close(ready[0]);
            ::close(until[1]);
            const int fd = ::open(name, O_RDWR | O_NOCTTY);
            if (fd >= 0)
                claimSerialDevice(fd);
            const char opened = fd >= 0 ? 1 : 0;
            (void)!::write(ready[1], &opened, 1);
            char byte = 0;
            while (::read(until[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        ::close(ready[1]);
        ::close(until[0]);
        release = until[1];
        pollfd p{ready[0], POLLIN, 0};
        char opened = 0;
        const bool held = holder > 0 && ::poll(&p, 1, 10000) == 1 && ::read(ready[0], &opened, 1) == 1 && opened == 1;
        ::close(ready[0]);
        return held;
    }

    ~PseudoTerminal()
    {
        if (release >= 0)
            ::close(release);
        if (holder > 0)
            ::waitpid(holder, nullptr, 0);
        ::close(slave);
        ::close(master);
    }
};

// Every row of `table` read by the sqlite3 program, field name to text.
std::vector<std::map<QString, QString>> readRows(const QString &dbPath, const QString &table)
{
    QProcess sqlite;
    sqlite.start("sqlite3", {"-readonly", "-header", "-nullvalue", "NULL", "-separator", "\x1f", dbPath,
                             QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table)});
    EXPECT_TRUE(sqlite.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(sqlite.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    std::vector<std::map<QString, QString>> rows;
    if (lines.isEmpty())
        return rows;
    const QStringList names = lines[0].split('\x1f');
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList values = lines[i].split('\x1f');
        std::map<QString, QString> row;
        for (int c = 0; c < names.size(); ++c)
            row[names[c]] = values.value(c);
        rows.push_back(row);
    }
    return rows;
}

struct ObjectEditorSessionTest : ObjectEditorWindowTest {
    // A meter of group `group`, one heat system, with its detail rows.
    void addMeter(const QString &group, const QString &street, int number)
    {
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "fill").ok);
        {
            QSqlDatabase db = QSqlDatabase::database("fill", false);
            exec(db, "INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\", \"Группа\","
                     " \"ТСистема\", \"ComPort\", \"TcpPort\") VALUES (?, '5', 1, ?, '0', ?, 1, 0, -25)",
                 {street, number, group});
            exec(db, "INSERT INTO \"Сост_сч\" (\"код_сч\", \"Wmin\", \"Wmax\") SELECT max(\"Код_сч\"), 0, 0"
                     " FROM \"Список_счетчиков\"");
            exec(db, "INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") SELECT max(\"Код_сч\"), 1"
                     " FROM \"Список_счетчиков\"");
        }
        dispatcherdb::close("fill");
    }

    void update(const QString &sql)
    {
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "fill").ok);
        {
            QSqlDatabase db = QSqlDatabase::database("fill", false);
            exec(db, sql);
        }
        dispatcherdb::close("fill");
    }

    static void selectStreet(MainWindow &w, const QString &street)
    {
        const int row = rowOfStreet(w, street);
        ASSERT_GT(row, 0) << street.toStdString();
        w.mainViews().makeCellCurrent(Cell{row, 3});
    }
};

TEST_F(ObjectEditorSessionTest, ATelephoneChangeKeepsThePortTheExchangeProgramHolds)
{
    PseudoTerminal held, free;
    ASSERT_TRUE(held.open() && free.open());
    ASSERT_TRUE(held.hold());
    inst.writeIni(QStringLiteral("[Timer]\r\nPeriod=1\r\nConfig=1\r\n[Buttons]\r\nTSist=1\r\n[ComPorts]\r\nCOM5=%1\r\nCOM7=%2\r\n")
                      .arg(free.path(), held.path())
                      .toLocal8Bit());
    update("UPDATE \"Список_счетчиков\" SET \"ComPort\" = 7, \"IPadr\" = '', \"ZUNETadr\" = 0, \"IpProtocol\" = 0");
    const QStringList tables = {"Список_счетчиков", "Сост_сч", "Счетчики"};
    std::map<QString, std::vector<std::map<QString, QString>>> before;
    for (const QString &t : tables)
        before[t] = readRows(inst.dbPath(), t);
    ASSERT_EQ(before["Список_счетчиков"].size(), 2u);

    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    ws::WorkstationState &s = w.state();
    // The held port is not offered as a free one (the machine's own ports may be).
    ASSERT_TRUE(s.ComPortList.contains("COM5"));
    EXPECT_FALSE(s.ComPortList.contains("COM7"));
    QStringList withStoredPort = s.ComPortList;
    int at = 2;
    while (at < withStoredPort.size() && withStoredPort[at].mid(3).toInt() < 7)
        ++at;
    withStoredPort.insert(at, "COM7");
    selectStreet(w, "Лесная");

    bool ran = false;
    w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
        ran = true;
        e.show();
        auto *link = e.linkBox();
        EXPECT_EQ(link->currentText(), "COM7");
        QStringList items;
        for (int i = 0; i < link->count(); ++i)
            items << link->itemText(i);
        EXPECT_EQ(items, withStoredPort);
        const QString shot = qEnvironmentVariable("VELTRANO_EDITOR_SCREENSHOT");
        if (!shot.isEmpty())
            e.grab().save(shot);
        auto *telephone = e.telephoneEdit();
        QTest::mouseClick(telephone, Qt::LeftButton);
        telephone->selectAll();
        QTest::keyClicks(telephone, "8-800-100");
        prompts.answers = {Prompter::Yes};
        clickOk(e);
    };
    w.commands().objectEditor->trigger();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(s.DialogAccepted);

    auto expected = before;
    for (auto &row : expected["Список_счетчиков"]) {
        EXPECT_EQ(row["Telephon"], "555");
        row["Telephon"] = "8-800-100";
    }
    for (const QString &t : tables)
        EXPECT_EQ(readRows(inst.dbPath(), t), expected[t]) << t.toStdString();
}

TEST_F(ObjectEditorSessionTest, TheTypeListDropsDownAndTakesAMouseChoice)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    selectStreet(w, "Лесная");
    bool ran = false;
    w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
        ran = true;
        e.show();
        e.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
        QTableWidget *heat = e.heatGrid();
        auto *types = e.systemTypeList();
        const auto clickTypeCell = [&](int row) {
            clickCell(heat, row, ws::HeatCol::Type);
        };

        // The focus leaving the cell hides the list without a change.
        clickTypeCell(2);
        ASSERT_TRUE(types->isVisible());
        EXPECT_TRUE(types->hasFocus());
        QTest::mouseClick(e.streetEdit(), Qt::LeftButton);
        EXPECT_FALSE(types->isVisible());
        EXPECT_EQ(heat->item(2, ws::HeatCol::Type)->text(), "");

        // A click on the list drops it down; it stays while its drop-down has the focus.
        clickTypeCell(2);
        QTest::mouseClick(types, Qt::LeftButton);
        QAbstractItemView *list = types->view();
        ASSERT_TRUE(list->isVisible());
        EXPECT_TRUE(types->isVisible());

        // The pointer crosses the drop-down to "ГВС" and clicks it.
        const QModelIndex gvs = list->model()->index(types->findText("ГВС"), 0);
        QWidget *popup = list->window();
        const QPoint at = list->viewport()->mapTo(popup, list->visualRect(gvs).center());
        const QPoint pressedAt = types->mapToGlobal(types->rect().center());
        QPoint far = at;
        for (const QPoint &corner : {QPoint(1, 1), QPoint(popup->width() - 2, popup->height() - 2)})
            if ((popup->mapToGlobal(corner) - pressedAt).manhattanLength()
                > (popup->mapToGlobal(far) - pressedAt).manhattanLength())
                far = corner;
        ASSERT_GT((popup->mapToGlobal(far) - pressedAt).manhattanLength(), 9);
        QTest::mouseMove(popup->windowHandle(), far);
        QTest::mouseMove(popup->windowHandle(), at);
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_FALSE(list->isVisible());
        EXPECT_FALSE(types->isVisible());
        EXPECT_EQ(heat->item(2, ws::HeatCol::Type)->text(), "ГВС");
        EXPECT_EQ(e.data().heat.cell(Cell{2, ws::HeatCol::Type}), "ГВС");

        // A click on another cell of the grid leaves the type cell too.
        clickTypeCell(1);
        ASSERT_TRUE(types->isVisible());
        clickCell(heat, 1, ws::HeatCol::Number);
        EXPECT_FALSE(types->isVisible());
        EXPECT_EQ(heat->item(1, ws::HeatCol::Type)->text(), "ЦО");
        clickCancel(e);
    };
    w.commands().objectEditor->trigger();
    EXPECT_TRUE(ran);
}

TEST_F(ObjectEditorSessionTest, AfterTheEditorTheListShowsTheSameObjectWithItsGroupsOpen)
{
    addMeter("Восток", "Березовая", 666);
    addMeter("Запад", "Березовая", 777);
    addMeter("Север", "Садовая", 888);
    inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n[Buttons]\r\nTSist=1\r\nGrpShow=1\r\n");
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    ws::WorkstationState &s = w.state();
    ws::ObjectList &list = w.mainViews().objectList();
    const auto rowOf = [&](const std::function<bool(int)> &match) {
        for (int r = 1; r < list.grid.rowCount(); ++r)
            if (match(r))
                return r;
        return -1;
    };
    const auto groupRow = [&](const QString &group) {
        return rowOf([&](int r) { return list.isGroupRow(r) && list.grid.cell(Cell{r, 2}) == group; });
    };
    const auto rowOfKey = [&](int key) {
        return rowOf([&](int r) {
            const int index = list.recordIndexOfRow(r);
            return index >= 0 && s.meters.shown[size_t(index)].MeterKey == key;
        });
    };
    const auto openGroups = [&] {
        QStringList open;
        for (int r = 1; r < list.grid.rowCount(); ++r)
            if (list.isGroupRow(r) && list.IsGroupOpen(r))
                open << list.grid.cell(Cell{r, 2});
        return open;
    };
    for (const char *group : {"Восток", "Запад"}) {
        const int row = groupRow(QString::fromUtf8(group));
        ASSERT_GT(row, 0) << group;
        w.mainViews().pressListCell(Cell{row, 2}, Qt::LeftButton, 10);
    }
    ASSERT_EQ(openGroups(), (QStringList{"Восток", "Запад"}));
    const int rowBefore = rowOfKey(key2);
    ASSERT_GT(rowBefore, 0);
    w.mainViews().makeCellCurrent(Cell{rowBefore, 3});

    // Cancelled, then saved on a street that comes before Березовая: the meter's
    // heat systems move up a row in their group, heat system 2 still selected.
    const std::function<void(ObjectEditorWindow &)> sessions[] = {
        [](ObjectEditorWindow &e) { e.show(); clickCancel(e); },
        [&](ObjectEditorWindow &e) {
            e.show();
            e.streetEdit()->setText("Абрикосовая");
            prompts.answers = {Prompter::Yes};
            clickOk(e);
        },
    };
    const int rowsAfter[] = {rowBefore, rowBefore - 1};
    for (size_t i = 0; i < std::size(sessions); ++i) {
        w.objectEditing().runEditor = sessions[i];
        w.commands().objectEditor->trigger();
        ASSERT_TRUE(pumpUntil([&] { return !s.RefilterRequest && !s.RebuildListRequest; }, 20000));
        EXPECT_EQ(openGroups(), (QStringList{"Восток", "Запад"})) << i;
        EXPECT_EQ(s.settings.table.SlctRow, rowsAfter[i]) << i;
        EXPECT_EQ(rowOfKey(key2), rowsAfter[i]) << i;
    }
}

TEST_F(ObjectEditorSessionTest, NoticesWaitWhileAModalWindowIsOpenAndComeWhenItCloses)
{
    update("UPDATE \"Сост_сч\" SET \"ошибки\" = 1");   // both heat systems without link
    update("UPDATE \"Список_ИБ\" SET \"Контроль\" = 0");   // no signalling notices
    // Inside the modal run: notices switched on, Timer3 ticks and shows nothing.
    const auto whileModal = [](MainWindow &w) {
        ws::WorkstationState &s = w.state();
        ws::NoticeScheduler &notices = w.link().notices();
        int ticks = 0;
        const QMetaObject::Connection counting = QObject::connect(&notices.noticeTimer(), &QTimer::timeout, [&] { ++ticks; });
        s.settings.timer.F_errmes = true;
        s.ExchangeLinkState = 1;
        notices.restart();
        EXPECT_TRUE(pumpUntil([&] { return ticks >= 3; }, 20000));
        QObject::disconnect(counting);
        EXPECT_FALSE(w.alarmLists().noticeWindow()->isVisible());
    };
    const std::function<void(MainWindow &)> modals[] = {
        // The object editor, run modally as the action runs it.
        [&](MainWindow &w) {
            selectStreet(w, "Лесная");
            w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
                QTimer::singleShot(0, &e, [&] {
                    whileModal(w);
                    clickCancel(e);
                });
                e.exec();
            };
            w.commands().objectEditor->trigger();
        },
        // Any other modal dialog of the workstation.
        [&](MainWindow &w) {
            QDialog dialog(&w);
            dialog.setModal(true);
            QTimer::singleShot(0, &dialog, [&] {
                EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
                whileModal(w);
                dialog.reject();
            });
            dialog.exec();
        },
    };
    for (const auto &modal : modals) {
        MainWindow w(inst.dir(), inst.iniPath(), false);
        startWithAPass(w);
        AlarmNoticeWindow *notice = w.alarmLists().noticeWindow();
        modal(w);
        ASSERT_TRUE(pumpUntil([&] { return notice->isVisible(); }, 20000));
        EXPECT_EQ(notice->windowTitle(), "Обнаружена ошибка!");
        EXPECT_EQ(namedControl<QLabel>(*notice, "Label1")->text(), QStringLiteral("Счетчик № %1").arg(kNumber));
        namedControl<QPushButton>(*notice, "Button1")->click();
    }
}

} // namespace

// The workstation closed while the object editor is open, from the bus (WM_CLOSE, as
// the demo's timed close sends it) or by its title bar: the editor's own question
// comes first and its answer is kept in the database; a change the checks refuse
// keeps the editor and the workstation open.
TEST_F(ObjectEditorSessionTest, ClosingTheWorkstationGoesThroughTheOpenEditorFirst)
{
    const QString saveQuestion = "     База данных была изменена.\nСохранить изменения в базе данных?";
    const QString quitQuestion = "Завершить работу программы ?";
    // Logout: the desktop session asks the window to close and needs its answer at
    // once; the editor's and the quit question's answers are all it takes.
    enum class By { Bus, TitleBar, Logout };
    const struct Case {
        const char *name;
        By by;
        const char *typed;      // into "Тел.", nullptr: nothing changed
        QList<Prompter::Answer> answers;
        QStringList asked;
        const char *stored;     // Telephon of both heat systems afterwards
    } cases[] = {
        {"saved", By::Bus, "777", {Prompter::Yes, Prompter::Yes}, {saveQuestion, quitQuestion}, "777"},
        {"dropped", By::Bus, "777", {Prompter::No, Prompter::Yes}, {saveQuestion, quitQuestion}, "555"},
        {"unchanged", By::Bus, nullptr, {Prompter::Yes}, {quitQuestion}, "555"},
        {"title bar", By::TitleBar, "778", {Prompter::Yes, Prompter::Yes}, {saveQuestion, quitQuestion}, "778"},
        {"title bar unchanged", By::TitleBar, nullptr, {Prompter::Yes}, {quitQuestion}, "555"},
        {"logout", By::Logout, "779", {Prompter::Yes, Prompter::Yes}, {saveQuestion, quitQuestion}, "779"},
        {"logout unchanged", By::Logout, nullptr, {Prompter::Yes}, {quitQuestion}, "555"},
    };
    // A fresh start with "Тел." 555, the editor opened on it and `work` done in its run.
    const auto editAndWork = [&](MainWindow &w, const std::function<void(ObjectEditorWindow &)> &work) {
        update("UPDATE \"Список_счетчиков\" SET \"Telephon\" = '555'");
        prompts.asked.clear();
        startWithAPass(w);
        w.show();
        selectStreet(w, "Лесная");
        w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
            QTimer::singleShot(0, &e, [&] { work(e); });
            e.exec();
        };
        w.commands().objectEditor->trigger();
    };
    const auto expectTelephones = [&](const QString &stored) {
        for (const auto &row : readRows(inst.dbPath(), "Список_счетчиков"))
            EXPECT_EQ(row.at("Telephon"), stored);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            MainWindow w(inst.dir(), inst.iniPath(), false);
            editAndWork(w, [&](ObjectEditorWindow &e) {
                if (c.typed) {
                    QTest::mouseClick(e.telephoneEdit(), Qt::LeftButton);
                    e.telephoneEdit()->selectAll();
                    QTest::keyClicks(e.telephoneEdit(), c.typed);
                }
                prompts.answers = c.answers;
                switch (c.by) {
                case By::Bus:
                    EXPECT_EQ(winmsg::postMessage("TForm1", "Вельтрано", winmsg::WM_CLOSE, 0, 0),
                              winmsg::Delivery::Delivered);
                    break;
                case By::TitleBar:
                    queueDesktopClose(&w);
                    break;
                case By::Logout:
                    EXPECT_TRUE(w.close());
                    break;
                }
            });
            ASSERT_TRUE(pumpUntil([&] { return !w.isVisible(); }, 20000)) << prompts.askedTexts().join("/").toStdString();
            EXPECT_EQ(prompts.askedTexts(), c.asked);
        }
        expectTelephones(c.stored);
    }

    // A change the checks refuse: the editor says why and both windows stay.
    MainWindow w(inst.dir(), inst.iniPath(), false);
    bool stayed = false;
    editAndWork(w, [&](ObjectEditorWindow &e) {
        QTest::mouseClick(e.groupEdit(), Qt::LeftButton);
        e.groupEdit()->selectAll();
        QTest::keyClick(e.groupEdit(), Qt::Key_Delete);
        w.close();
        stayed = e.isVisible() && w.isVisible();
        clickCancel(e);
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Для сохранения базы данных необходимо указать название группы."});
    expectTelephones("555");
    prompts.answers = {Prompter::Yes};
    w.close();
}

// "Да" to the editor's question on closing saves the change, and the save is over
// before the quit question comes: the status bar no longer says the database is being
// updated while that question stands (answered "Нет" here, so the window stays and the
// question's moment can be looked at); a save from the OK button says it only while
// it runs, too.
TEST_F(ObjectEditorSessionTest, TheStatusBarNoLongerSaysUpdatingOnceTheSaveHasEnded)
{
    const QString saveQuestion = "     База данных была изменена.\nСохранить изменения в базе данных?";
    const QString quitQuestion = "Завершить работу программы ?";
    const QString updating = " ИДЕТ ОБНОВЛЕНИЕ БАЗЫ ДАННЫХ";
    struct WatchingPrompter : ScriptedPrompter {
        std::function<void(const QString &)> onAsk;
        Answer message(const QString &caption, const QString &text, Icon icon, Buttons buttons) override
        {
            if (onAsk)
                onAsk(text);
            return ScriptedPrompter::message(caption, text, icon, buttons);
        }
    } boxes;
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    w.show();
    auto *panel2 = w.findChild<QLabel *>("StatusPanel2");
    ASSERT_NE(panel2, nullptr);
    QStringList panelAt;   // panel 2 when each box came
    QStringList panelsSet;
    QObject::connect(&w, &MainWindow::statusTextSet, [&](int panel, const QString &text) {
        if (panel == 2)
            panelsSet << text;
    });
    boxes.onAsk = [&](const QString &) { panelAt << panel2->text(); };
    setPrompter(&boxes);

    selectStreet(w, "Лесная");
    bool closedInside = false;
    w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
        QTimer::singleShot(0, &e, [&] {
            QTest::mouseClick(e.telephoneEdit(), Qt::LeftButton);
            e.telephoneEdit()->selectAll();
            QTest::keyClicks(e.telephoneEdit(), "780");
            boxes.answers = {Prompter::Yes, Prompter::No};
            w.close();
            closedInside = !e.isVisible();
        });
        e.exec();
    };
    w.commands().objectEditor->trigger();
    setPrompter(&prompts);
    ASSERT_TRUE(closedInside);
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(boxes.askedTexts(), (QStringList{saveQuestion, quitQuestion}));
    EXPECT_TRUE(panelsSet.contains(updating));   // the save said it while it ran
    EXPECT_NE(panelAt[1], updating);
    EXPECT_NE(panel2->text(), updating);
    for (const auto &row : readRows(inst.dbPath(), "Список_счетчиков"))
        EXPECT_EQ(row.at("Telephon"), "780");
    prompts.answers = {Prompter::Yes};
    w.close();
}
