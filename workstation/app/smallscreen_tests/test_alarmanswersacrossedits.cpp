// An alarm the dispatcher answered "Нет" on a 1024 x 768 screen stays answered for its
// heat system while objects are added and deleted around it through the object editor
// and the delete button, and across "Восстановить данные": the rebuilt state records
// move it to another place in the list, and its answer goes with it. A leak stays
// "УТЕЧКА", its group red, across the same edits.
#include "editorclicks.h"
#include "installation.h"
#include "operatormouse.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "workstation/app/alarmlists.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/noticewindow.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/app/views/objectediting.h"
#include "workstation/app/views/objectlistgrid.h"
#include "workstation/app/views/objecteditorwindow.h"
#include "workstation/core/alarms.h"
#include "workstation/core/noticescheduler.h"
#include "workstation/views/objecteditor.h"
#include "workstation/views/objectlist.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace {

struct AlarmAnswersAcrossEdits : InstallationTest {
    int alarmedKey = 0;

    // `linked`: it answers and its values are normal; else "Нет связи", an alarm.
    static int addMeter(QSqlDatabase &db, const char *street, int number, bool linked)
    {
        QSqlQuery o(db);
        o.prepare("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\", \"ТСистема\","
                  " \"отключен\", \"ComPort\") VALUES (?, '1', 1, ?, '0', 1, 0, 1)");
        o.addBindValue(QString::fromUtf8(street));
        o.addBindValue(number);
        EXPECT_TRUE(o.exec());
        const int key = o.lastInsertId().toInt();
        QSqlQuery s(db);
        s.prepare("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", \"t1\", \"t1min\", \"t1max\", \"t2\", \"t2min\","
                  " \"t2max\") VALUES (?, ?, 70, 40, 120, 50, 30, 90)");
        s.addBindValue(key);
        s.addBindValue(linked ? 0 : 1);
        EXPECT_TRUE(s.exec());
        QSqlQuery c(db);
        c.prepare("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") VALUES (?, 1)");
        c.addBindValue(key);
        EXPECT_TRUE(c.exec());
        return key;
    }

    void SetUp() override
    {
        InstallationTest::SetUp();
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "fill").ok);
        {
            QSqlDatabase db = QSqlDatabase::database("fill", false);
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\") VALUES (1, 'ЦО')"));
            addMeter(db, "Береговая", 101, true);
            alarmedKey = addMeter(db, "Лесная", 102, false);
            addMeter(db, "Садовая", 103, true);
        }
        dispatcherdb::close("fill");
        inst.writeIni("[Form]\r\nInitMax=0\r\nLeft=0\r\nTop=0\r\nWidth=1024\r\nHeight=768\r\n"
                      "[Timer]\r\nPeriod=1\r\nConfig=1\r\nErrmes=1\r\nF_errmes=1\r\n[Table]\r\nView=1\r\n");
    }

    // The place of the answered heat system in the state records now.
    int alarmedIndex(MainWindow &w) { return w.state().meters.indexOfKey(alarmedKey); }

    static int rowOf(MainWindow &w, const QString &street)
    {
        const ws::ObjectList &list = w.mainViews().objectList();
        for (int r = 1; r < list.grid.rowCount(); ++r)
            if (!list.grid.cell(Cell{r, 1}).isEmpty() && list.grid.cell(Cell{r, 3}) == street)
                return r;
        return -1;
    }

    static void awaitPass(MainWindow &w)
    {
        w.state().MonitorPassDone = false;
        ASSERT_TRUE(pumpUntil([&] { return w.state().MonitorPassDone && !w.state().RebuildListRequest; }, 20000));
    }

    void startOnTheSmallScreen(MainWindow &w)
    {
        ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
        w.showAsSaved();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_EQ(w.size(), QSize(1024, 768));
        w.state().ComPortList = {"Без обмена", "ETHERNET", "COM1"};
    }

    // A new object through "Добавить" and the editor, then the pass after it.
    void addThroughTheEditor(MainWindow &w, const char *street, const char *number)
    {
        ws::WorkstationState &s = w.state();
        bool edited = false;
        w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
            edited = true;
            e.show();
            e.groupEdit()->setText("Юг");
            e.streetEdit()->setText(QString::fromUtf8(street));
            e.houseEdit()->setText("9");
            e.meterNumberEdit()->setText(QString::fromLatin1(number));
            clickCell(e.heatGrid(), 1, ws::HeatCol::Type);
            typeFirstLetterOf(e.systemTypeList(), "ЦО");
            prompts.answers = {Prompter::Yes};
            clickOk(e);
        };
        QTest::mouseClick(namedControl<QToolButton>(w, "ToolButtonAddSch"), Qt::LeftButton);
        ASSERT_TRUE(edited);
        ASSERT_TRUE(pumpUntil([&] { return !s.RebuildListRequest && rowOf(w, QString::fromUtf8(street)) > 0; }, 20000))
            << prompts.askedTexts().join('|').toStdString();
        awaitPass(w);
    }

    // The object at `street` selected in the list and deleted with "Удалить", then the
    // pass after it.
    void deleteThroughTheList(MainWindow &w, const QString &street)
    {
        ws::WorkstationState &s = w.state();
        auto *list = w.findChild<ObjectListGrid *>("StringGrid1");
        const int row = rowOf(w, street);
        ASSERT_GT(row, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row - 1, 3)).center());
        ASSERT_TRUE(pumpUntil([&] { return s.settings.table.SlctRow == row; }, 5000));
        prompts.answers = {Prompter::Yes};
        QTest::mouseClick(namedControl<QToolButton>(w, "ToolButtonDelTs"), Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return !s.RebuildListRequest && rowOf(w, street) < 0; }, 20000));
        awaitPass(w);
    }

    // The notice of meter `number` comes and is answered "Нет".
    static void answerNo(MainWindow &w, const QString &number)
    {
        ws::NoticeScheduler &notices = w.link().notices();
        w.state().ExchangeLinkState = 1;   // the exchange program has reported its link
        notices.restart();
        AlarmNoticeWindow *notice = w.alarmLists().noticeWindow();
        ASSERT_TRUE(pumpUntil([&] { return notice->isVisible(); }, 20000));
        ASSERT_EQ(namedControl<QLabel>(*notice, "Label1")->text(), "Счетчик № " + number);
        QTest::mouseClick(namedControl<QPushButton>(*notice, "Button2"), Qt::LeftButton);
        ASSERT_FALSE(notice->isVisible());
    }

    // A round of notices comes and goes without any notice shown.
    static void expectNoNotice(MainWindow &w)
    {
        ws::NoticeScheduler &notices = w.link().notices();
        AlarmNoticeWindow *notice = w.alarmLists().noticeWindow();
        int ticks = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&notices.noticeTimer(), &QTimer::timeout, [&] { ++ticks; });
        notices.restart();
        EXPECT_TRUE(pumpUntil([&] { return ticks >= 3 || notice->isVisible(); }, 20000));
        QObject::disconnect(counting);
        EXPECT_FALSE(notice->isVisible()) << namedControl<QLabel>(*notice, "Label1")->text().toStdString();
    }
};

} // namespace

TEST_F(AlarmAnswersAcrossEdits, AnAlarmAnsweredNoStaysAnsweredAcrossAnAddedAndADeletedObject)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startOnTheSmallScreen(w);
    ws::WorkstationState &s = w.state();
    ASSERT_TRUE(pumpUntil([&] {
        return s.MonitorPassDone && alarmedIndex(w) == 1 && s.meters.shown[1].StateText == "Нет связи";
    }, 20000));
    ASSERT_EQ(s.meters.shown[0].StateText, "Норма");
    answerNo(w, "102");
    ASSERT_TRUE(s.meters.shown[size_t(alarmedIndex(w))].AlarmAcknowledged);

    // A new object at Абрикосовая, first in the list.
    addThroughTheEditor(w, "Абрикосовая", "4242");
    ASSERT_EQ(alarmedIndex(w), 2);   // moved one place on
    EXPECT_EQ(s.meters.shown[2].StateText, "Нет связи");
    EXPECT_TRUE(s.meters.shown[2].AlarmAcknowledged);
    // The next notice is the new object's (no link yet), not the answered one's.
    answerNo(w, "4242");

    deleteThroughTheList(w, "Береговая");
    EXPECT_EQ(prompts.askedTexts().constLast(), "Удалить объект: \"Береговая 1\" (счетчик № 101) ?");
    ASSERT_EQ(alarmedIndex(w), 1);   // one place back
    EXPECT_EQ(s.meters.shown[1].StateText, "Нет связи");
    EXPECT_TRUE(s.meters.shown[1].AlarmAcknowledged);

    // Another pass and a round of notices later neither answered alarm has come back.
    awaitPass(w);
    expectNoNotice(w);
    EXPECT_TRUE(s.meters.shown[size_t(alarmedIndex(w))].AlarmAcknowledged);
    w.close();
}

// "Сохранить данные", then "Восстановить данные": the restored objects keep their keys,
// and the answered alarm of 102 stays answered; no notice of it comes back.
TEST_F(AlarmAnswersAcrossEdits, ARestoreKeepsAnAnsweredAlarmAnswered)
{
    QTemporaryDir cache;
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    {
        MainWindow w(inst.dir(), inst.iniPath(), false);
        startOnTheSmallScreen(w);
        ws::WorkstationState &s = w.state();
        ASSERT_TRUE(pumpUntil([&] { return s.MonitorPassDone && alarmedIndex(w) == 1; }, 20000));
        answerNo(w, "102");
        const std::vector<int> keysBefore = {s.meters.shown[0].MeterKey, s.meters.shown[1].MeterKey,
                                             s.meters.shown[2].MeterKey};

        prompts.answers = {Prompter::Yes};
        clickMenuItem(w, "Файл", "SaveDATA");
        ASSERT_EQ(prompts.askedTexts().constLast(), "Данные сохранены");
        prompts.answers = {Prompter::Yes};
        clickMenuItem(w, "Файл", "LoadDATA");
        ASSERT_EQ(prompts.askedTexts().constLast(), "Данные восстановлены");
        awaitPass(w);
        ASSERT_EQ(s.meters.meterCount(), 3);
        EXPECT_EQ((std::vector<int>{s.meters.shown[0].MeterKey, s.meters.shown[1].MeterKey, s.meters.shown[2].MeterKey}),
                  keysBefore);
        ASSERT_EQ(alarmedIndex(w), 1);
        EXPECT_EQ(s.meters.shown[1].StateText, "Нет связи");
        EXPECT_TRUE(s.meters.shown[1].AlarmAcknowledged);
        expectNoNotice(w);
        w.close();
    }
    if (cacheBefore.isEmpty())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", cacheBefore);
}

// A leaking heat system (scheme "M[2з]", G2 well below G1, nothing else out of its
// limits) shows "УТЕЧКА"; an object added and one deleted through the editor and the
// list leave it so, and with the group rows shown its group is red and the "Ошибки"
// tab lists it.
TEST_F(AlarmAnswersAcrossEdits, ALeakStaysAcrossAnAddedAndADeletedObject)
{
    int leakKey = 0;
    ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "leak").ok);
    {
        QSqlDatabase db = QSqlDatabase::database("leak", false);
        leakKey = addMeter(db, "Шоссейная", 104, true);
        const QString key = QString::number(leakKey);
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare("INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\", \"число расходов\") VALUES (?, 60, 0)"));
        q.addBindValue(ws::SchemeCodes::LeakScheme);
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.exec("UPDATE \"Счетчики\" SET \"индекс\" = (SELECT \"индекс\" FROM \"КодыСхем\""
                           " WHERE \"Цифровое\" = 60) WHERE \"код_счетчика\" = " + key));
        ASSERT_EQ(q.numRowsAffected(), 1);
        ASSERT_TRUE(q.exec("UPDATE \"Сост_сч\" SET \"G1\" = 10, \"G1min\" = 0, \"G1max\" = 100, \"G2\" = 5,"
                           " \"G2min\" = 0, \"G2max\" = 100, \"P1\" = 5, \"P1min\" = 0, \"P1max\" = 10, \"P2\" = 5,"
                           " \"P2min\" = 0, \"P2max\" = 10, \"сбои_обмена\" = 0, \"ErrorIB\" = 0"
                           " WHERE \"код_сч\" = " + key));
        ASSERT_TRUE(q.exec("UPDATE \"Список_счетчиков\" SET \"Группа\" = 'Север' WHERE \"Код_сч\" = " + key));
    }
    dispatcherdb::close("leak");
    // No notices: the one of 102 would stand over the list.
    inst.writeIni("[Form]\r\nInitMax=0\r\nLeft=0\r\nTop=0\r\nWidth=1024\r\nHeight=768\r\n"
                  "[Timer]\r\nPeriod=1\r\nConfig=1\r\nErrmes=1\r\nF_errmes=0\r\n[Table]\r\nView=1\r\n");

    MainWindow w(inst.dir(), inst.iniPath(), false);
    startOnTheSmallScreen(w);
    ws::WorkstationState &s = w.state();
    const auto leakShown = [&] {
        const int i = s.meters.indexOfKey(leakKey);
        return i >= 0 && s.meters.shown[size_t(i)].StateText == "УТЕЧКА"
               && s.meters.shown[size_t(i)].StateColour == s.settings.map.SchColor[4];
    };
    const auto leakRecord = [&] {
        const int i = s.meters.indexOfKey(leakKey);
        if (i < 0)
            return std::string("no record");
        const ws::MeterState &r = s.meters.shown[size_t(i)];
        return r.StateText.toStdString() + " " + std::to_string(r.AlarmMask) + " " + r.SchemeCode.toStdString();
    };
    ASSERT_TRUE(pumpUntil([&] { return s.MonitorPassDone && leakShown(); }, 20000)) << leakRecord();
    awaitPass(w);
    ASSERT_TRUE(leakShown()) << "a pass after start-up";

    addThroughTheEditor(w, "Абрикосовая", "4242");
    EXPECT_TRUE(leakShown()) << "after the add";
    awaitPass(w);
    EXPECT_TRUE(leakShown()) << "and the pass after it";

    deleteThroughTheList(w, "Береговая");
    EXPECT_TRUE(leakShown()) << "after the delete";
    awaitPass(w);
    EXPECT_TRUE(leakShown()) << "and the pass after it";

    // The group rows: "Север" red, and the leak in "Ошибки".
    w.commands().groups->trigger();
    ASSERT_TRUE(w.commands().groups->isChecked());
    const ws::ObjectList &list = w.mainViews().objectList();
    const auto groupMark = [&](const QString &group) {
        for (int r = 1; r < list.grid.rowCount(); ++r)
            if (list.grid.cell(Cell{r, ws::objectcolumn::RecordIndex}).isEmpty()
                && list.grid.cell(Cell{r, ws::objectcolumn::Group}) == group)
                return list.grid.cell(Cell{r, ws::objectcolumn::GroupMark});
        return QStringLiteral("no group row");
    };
    auto *errors = w.findChild<QTableWidget *>("StringGrid3");
    const auto listedAsError = [&](const QString &street) {
        for (int r = 0; r < errors->rowCount(); ++r)
            for (int c = 0; c < errors->columnCount(); ++c)
                if (errors->item(r, c) && errors->item(r, c)->text() == street)
                    return true;
        return false;
    };
    ASSERT_TRUE(pumpUntil([&] { return groupMark("Север") == "Error" && listedAsError("Шоссейная"); }, 20000))
        << groupMark("Север").toStdString();
    w.close();
}
