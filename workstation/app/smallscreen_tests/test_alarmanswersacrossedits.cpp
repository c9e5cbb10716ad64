// An alarm the dispatcher answered "Нет" on a 1024 x 768 screen stays answered for its
// heat system while objects are added and deleted around it through the object editor
// and the delete button: the rebuilt state records move it to another place in the
// list, and its answer goes with it.
#include "editorclicks.h"
#include "installation.h"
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
#include "workstation/core/noticescheduler.h"
#include "workstation/views/objecteditor.h"
#include "workstation/views/objectlist.h"

#include <QLabel>
#include <QLineEdit>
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
};

} // namespace

TEST_F(AlarmAnswersAcrossEdits, AnAlarmAnsweredNoStaysAnsweredAcrossAnAddedAndADeletedObject)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    w.showAsSaved();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_EQ(w.size(), QSize(1024, 768));
    ws::WorkstationState &s = w.state();
    s.ComPortList = {"Без обмена", "ETHERNET", "COM1"};
    ASSERT_TRUE(pumpUntil([&] {
        return s.MonitorPassDone && alarmedIndex(w) == 1 && s.meters.shown[1].StateText == "Нет связи";
    }, 20000));
    ASSERT_EQ(s.meters.shown[0].StateText, "Норма");

    // The notice of 102 answered "Нет".
    ws::NoticeScheduler &notices = w.link().notices();
    s.ExchangeLinkState = 1;   // the exchange program has reported its link
    notices.restart();
    AlarmNoticeWindow *notice = w.alarmLists().noticeWindow();
    auto *meterLine = namedControl<QLabel>(*notice, "Label1");
    ASSERT_TRUE(pumpUntil([&] { return notice->isVisible(); }, 20000));
    ASSERT_EQ(meterLine->text(), "Счетчик № 102");
    QTest::mouseClick(namedControl<QPushButton>(*notice, "Button2"), Qt::LeftButton);
    ASSERT_FALSE(notice->isVisible());
    ASSERT_TRUE(s.meters.shown[size_t(alarmedIndex(w))].AlarmAcknowledged);

    // A new object at Абрикосовая, first in the list, through "Добавить" and the editor.
    bool edited = false;
    w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
        edited = true;
        e.show();
        e.groupEdit()->setText("Юг");
        e.streetEdit()->setText("Абрикосовая");
        e.houseEdit()->setText("9");
        e.meterNumberEdit()->setText("4242");
        clickCell(e.heatGrid(), 1, ws::HeatCol::Type);
        typeFirstLetterOf(e.systemTypeList(), "ЦО");
        prompts.answers = {Prompter::Yes};
        clickOk(e);
    };
    QTest::mouseClick(namedControl<QToolButton>(w, "ToolButtonAddSch"), Qt::LeftButton);
    ASSERT_TRUE(edited);
    ASSERT_TRUE(pumpUntil([&] { return !s.RebuildListRequest && rowOf(w, "Абрикосовая") > 0; }, 20000))
        << prompts.askedTexts().join('|').toStdString();
    awaitPass(w);
    ASSERT_EQ(alarmedIndex(w), 2);   // moved one place on
    EXPECT_EQ(s.meters.shown[2].StateText, "Нет связи");
    EXPECT_TRUE(s.meters.shown[2].AlarmAcknowledged);
    // The next notice is the new object's (no link yet), not the answered one's.
    notices.restart();
    ASSERT_TRUE(pumpUntil([&] { return notice->isVisible(); }, 20000));
    EXPECT_EQ(meterLine->text(), "Счетчик № 4242");
    QTest::mouseClick(namedControl<QPushButton>(*notice, "Button2"), Qt::LeftButton);

    // Береговая deleted through the list and "Удалить".
    auto *list = w.findChild<ObjectListGrid *>("StringGrid1");
    const int row = rowOf(w, "Береговая");
    ASSERT_GT(row, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row - 1, 3)).center());
    ASSERT_TRUE(pumpUntil([&] { return s.settings.table.SlctRow == row; }, 5000));
    prompts.answers = {Prompter::Yes};
    QTest::mouseClick(namedControl<QToolButton>(w, "ToolButtonDelTs"), Qt::LeftButton);
    EXPECT_EQ(prompts.askedTexts().constLast(), "Удалить объект: \"Береговая 1\" (счетчик № 101) ?");
    ASSERT_TRUE(pumpUntil([&] { return !s.RebuildListRequest && rowOf(w, "Береговая") < 0; }, 20000));
    awaitPass(w);
    ASSERT_EQ(alarmedIndex(w), 1);   // one place back
    EXPECT_EQ(s.meters.shown[1].StateText, "Нет связи");
    EXPECT_TRUE(s.meters.shown[1].AlarmAcknowledged);

    // Another pass and a round of notices later neither answered alarm has come back.
    int ticks = 0;
    QObject::connect(&notices.noticeTimer(), &QTimer::timeout, [&] { ++ticks; });
    awaitPass(w);
    notices.restart();
    ASSERT_TRUE(pumpUntil([&] { return ticks >= 3 || notice->isVisible(); }, 20000));
    EXPECT_FALSE(notice->isVisible()) << meterLine->text().toStdString();
    EXPECT_TRUE(s.meters.shown[size_t(alarmedIndex(w))].AlarmAcknowledged);
    w.close();
}
