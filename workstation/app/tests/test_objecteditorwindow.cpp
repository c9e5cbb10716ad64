// The object editor in the offscreen main window over a real installation: a Dravel
// meter with heat systems 0 and 2, an impulse head named by both, its own head with
// joined texts and two valve controllers opens as stored; a new street, heat system 2
// added, 3 taken away and the heat-power check switched give the rows and masks
// derived below, and after the next monitoring pass the list shows the new street.
#include "editorclicks.h"
#include "editorinstallation.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/app/views/objectediting.h"
#include "workstation/app/views/objecteditorwindow.h"
#include "workstation/app/views/valvetab.h"
#include "workstation/views/objectlist.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMutexLocker>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableWidget>

namespace {

// Grid row n stands for heat system n - 1, because row 0 of each grid is skipped: row 1 is system
// 0, row 2 the unused system 1, row 3 system 2. The rows expected after the save follow from the
// clicks made in the editor callback.
TEST_F(ObjectEditorWindowTest, OpensEditsAndSavesAMeter)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    ws::WorkstationState &s = w.state();
    // Set after the starting pass and before the editor opens, so that the link box offers COM3,
    // the stored port, whatever ports the test machine has.
    s.ComPortList = {"Без обмена", "ETHERNET", "COM1", "COM3"};
    {
        // Another check switched off for heat system 0: it stays after the save.
        QMutexLocker locker(&s.meters.lock);
        for (ws::ControlMaskEntry &e : s.meters.masks)
            if (e.key == key0)
                e.mask = 0x101;
    }
    const int row = rowOfStreet(w, "Лесная");
    // rowOfStreet gives -1 for a street that is not listed, and row 0 is no object either, so a
    // usable row is above zero.
    ASSERT_GT(row, 0);
    w.mainViews().makeCellCurrent(Cell{row, 3});

    bool ran = false;
    w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
        // Set before the checks: an ASSERT that fails in here leaves only this callback, and the
        // flag still tells that the editor was opened.
        ran = true;
        e.show();
        EXPECT_TRUE(s.ObjectEditorOpen);
        // Either may hold alone, but monitoring must not be switched on while a database operation
        // is pending.
        EXPECT_FALSE(w.commands().monitoring->isChecked() && s.DbOperationPending);
        QTableWidget *heat = e.heatGrid();
        ASSERT_EQ(heat->rowCount(), 5);
        QStringList row1 = gridRow(heat, 1);
        EXPECT_FALSE(row1[ws::HeatCol::Scheme].isEmpty());   // the scheme text of индекс 1
        row1[ws::HeatCol::Scheme].clear();
        EXPECT_EQ(row1, QStringList({"1", "1", "ЦО", "система 0", "", "0", "1,5", "20,0", "0", "100", "200", "", "1"}));
        // The unused system already carries the limits 1,5 and 20,0 and the coordinates 100 and
        // 200, the same as row 1. Switching it on is therefore enough for the added rows to be
        // saved with them.
        EXPECT_EQ(gridRow(heat, 2), QStringList({"0", "2", "", "", "", "0", "1,5", "20,0", "0", "100", "200", "", "0"}));
        EXPECT_EQ(gridRow(heat, 3)[0], "1");
        EXPECT_EQ(gridRow(heat, 3)[2], "ГВС");
        EXPECT_EQ(gridRow(e.pulseGrid(), 1), QStringList({"", "00A1B2C3", "", "", "", "2"}));
        // One head fills two rows, one per input. Their texts and control marks are joined again
        // on saving, see the Список_ИБ rows below.
        EXPECT_EQ(gridRow(e.pulseGrid(), 2), QStringList({"0", "1F345678", "a", "вкл", "выкл", "1"}));
        EXPECT_EQ(gridRow(e.pulseGrid(), 3), QStringList({"1", "1F345678", "b", "вкл", "авария", "2"}));
        EXPECT_EQ(gridRow(e.valveGrid(), 1), QStringList({"1", "00001A2B", "40", "1"}));
        EXPECT_EQ(gridRow(e.valveGrid(), 2), QStringList({"0", "00002000", "", "2"}));
        EXPECT_EQ(e.linkBox()->currentText(), "COM3");
        EXPECT_EQ(e.deviceTypeBox()->currentText(), "Дравел");

        e.streetEdit()->setText("Новая");
        // Takes heat system 1 into use; it had "0" here and has no database row yet, so the save
        // has to insert one.
        clickCell(heat, 2, ws::HeatCol::InUse);
        clickCell(heat, 2, ws::HeatCol::Type);
        QComboBox *types = e.systemTypeList();
        EXPECT_TRUE(types->isVisible());
        typeFirstLetterOf(types, "ЦО");
        EXPECT_FALSE(types->isVisible());
        // Takes heat system 2 out of use, which makes the save delete the rows of key2.
        clickCell(heat, 3, ws::HeatCol::InUse);
        clickCell(heat, 1, ws::HeatCol::WControl);   // heat power of system 0 checked from now on
        // The answer has to be queued before the click, since the save question is asked and
        // answered inside clickOk.
        prompts.answers = {Prompter::Yes};
        clickOk(e);
    };
    w.commands().objectEditor->trigger();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(s.DialogAccepted);
    EXPECT_FALSE(s.DbOperationPending);
    EXPECT_FALSE(s.ObjectEditorOpen);
    EXPECT_EQ(prompts.askedTexts(), QStringList({"     База данных была изменена.\nСохранить изменения в базе данных?"}));

    // Heat system 0 updated, 1 added after it, 2 deleted with its detail rows.
    const QStringList objects = rows(
        "SELECT \"Код_сч\", \"Улица\", \"Дом\", \"Number\", \"Nk\", \"ТСистема\", \"Type\", \"отключен\", \"Координата X\","
        " \"Координата Y\", \"Комментарий\", \"Группа\", \"Абонент\", \"Telephon\", \"ComPort\", \"Protocol\", \"Modem\","
        " \"ArhivRate\" FROM \"Список_счетчиков\" ORDER BY \"Код_сч\"");
    // The added row takes the next key after key2, although key2 itself is deleted by the same
    // save; the deleted key is not used again.
    const int added = key2 + 1;
    EXPECT_EQ(objects, QStringList({QString("%1|Новая|1|12345678|0|1|1|0|100|200|система 0|Восток|7|555|3|1|2|1").arg(key0),
                                    QString("%1|Новая|1|12345678|1|1|1|0|100|200||Восток|7|555|3|1|2|1").arg(added)}));
    // Limits shown with a decimal comma are stored as numbers: 1,5 becomes 1.5 and 20,0 becomes
    // 20. The added system starts with ошибки 1, the updated one has 0.
    EXPECT_EQ(rows("SELECT \"код_сч\", \"ошибки\", \"Wmin\", \"Wmax\" FROM \"Сост_сч\" ORDER BY rowid"),
              QStringList({QString("%1|0|1.5|20").arg(key0), QString("%1|1|1.5|20").arg(added)}));
    // Valve addresses are shown in hexadecimal and stored as numbers: 00001A2B is 6699 and
    // 00002000 is 8192. They and the head in G1 stay with system 0; the added system gets NULL.
    EXPECT_EQ(rows("SELECT \"код_счетчика\", \"индекс\", \"G1\", \"adr_RVL_1\", \"adr_RVL_2\" FROM \"Счетчики\" ORDER BY rowid"),
              QStringList({QString("%1|1|%2|6699|8192").arg(key0).arg(kHead), QString("%1|1|NULL|NULL|NULL").arg(added)}));
    // Контроль holds one bit per input: input 1 is off and input 2 is on, so 0 + 2 = 2. The texts
    // of the two inputs are joined with a semicolon, "выкл" and "авария" giving "выкл;авария".
    EXPECT_EQ(rows("SELECT \"Код\", \"Номер_головы\", \"Контроль\", \"Комментарий\", \"Состояние1\", \"Состояние0\","
                   " \"Улица\", \"Дом\", \"Number\", \"Индекс\", \"Значение\", \"ComPort\", \"Protocol\", \"Modem\""
                   " FROM \"Список_ИБ\" ORDER BY \"Код\""),
              QStringList({QString("3|%1|2|a;b|вкл;вкл|выкл;авария|Новая|1|12345678|2|-1|3|1|2").arg(kOwnHead),
                           QString("4|%1|0||норма|НЕНОРМА|Новая|1|12345678|2|-1|3|1|2").arg(kHead)}));
    EXPECT_EQ(rows("SELECT \"Код\", \"Number\", \"Индекс\", \"Cmd\", \"Adr\", \"Sost\", \"Proc\", \"Улица\", \"Дом\","
                   " \"Telephon\", \"ComPort\", \"Protocol\", \"Modem\" FROM \"Список_РВЛ\" ORDER BY \"Код\""),
              QStringList({"1|12345678|1|1|6699|NULL|NULL|Новая|1|555|3|1|2", "2|12345678|2|0|8192|NULL|NULL|Новая|1|555|3|1|2"}));
    {
        // The masks are shared state, so they are copied under the lock and checked by key.
        QMutexLocker locker(&s.meters.lock);
        std::map<int, int> masks;
        for (const ws::ControlMaskEntry &e : s.meters.masks)
            masks[e.key] = e.mask;
        EXPECT_EQ(masks.count(key2), 0u);
        // Bit 0 is set while the heat-power check is off. The click cleared it for system 0, so
        // 0x101 became 0x100 and the other switched-off check survived. The added system was not
        // clicked there and gets 1.
        EXPECT_EQ(masks[key0], 0x100);
        EXPECT_EQ(masks[added], 1);
    }

    // The next pass and refresh show the meter under its new street.
    ASSERT_TRUE(pumpUntil([&] { return !s.RebuildListRequest && rowOfStreet(w, "Новая") > 0; }, 20000));
    EXPECT_EQ(rowOfStreet(w, "Лесная"), -1);
    // The controlled valve shows on the valve tab, without data since the save.
    ASSERT_TRUE(pumpUntil([&] { return w.valveTab().cells().rowCount() == 2
                                       && w.valveTab().cells().cell(Cell{1, 4}) == "00001A2B"; }, 20000));
    EXPECT_EQ(w.valveTab().cells().cell(Cell{1, 5}), "НЕТ ДАННЫХ");
    EXPECT_TRUE(namedControl<QTabWidget>(w, "PageControl1")->isTabVisible(3));
}

TEST_F(ObjectEditorWindowTest, FailedSaveWritesNothingAndCancelNeverWaits)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    ws::WorkstationState &s = w.state();
    w.mainViews().makeCellCurrent(Cell{rowOfStreet(w, "Лесная"), 3});
    const QStringList before = rows("SELECT * FROM \"Список_счетчиков\" ORDER BY rowid")
                               + rows("SELECT * FROM \"Список_ИБ\" ORDER BY rowid");
    w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
        // A number with a letter passes the checks made before the save question, so the failure
        // comes from the save itself, after "Yes".
        e.meterNumberEdit()->setText("12a");
        prompts.answers = {Prompter::Yes};
        clickOk(e);
    };
    w.commands().objectEditor->trigger();
    EXPECT_FALSE(s.DialogAccepted);
    EXPECT_EQ(prompts.askedTexts().last(), "Ошибка обновления базы данных");
    EXPECT_EQ(prompts.asked.last().caption, "Редактор базы данных");
    // The meter and head tables are compared with the copy taken before the editor opened, so a
    // partly written save would show up.
    EXPECT_EQ(rows("SELECT * FROM \"Список_счетчиков\" ORDER BY rowid") + rows("SELECT * FROM \"Список_ИБ\" ORDER BY rowid"),
              before);
    // Monitoring has to be on again after a failed save too.
    EXPECT_TRUE(w.commands().monitoring->isChecked());

    // A check that fails keeps the editor open; cancel then closes it.
    prompts.asked.clear();
    w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
        e.groupEdit()->clear();
        clickOk(e);
        // The refusal is the only message: the save question is not reached, and the editor is
        // still there for clickCancel.
        EXPECT_EQ(prompts.askedTexts(),
                  QStringList({"Для сохранения базы данных необходимо указать название группы."}));
        clickCancel(e);
    };
    w.commands().objectEditor->trigger();
    EXPECT_FALSE(s.DialogAccepted);
    // Cancelling must leave no database operation pending, and the monitoring pass awaited next
    // must still complete.
    EXPECT_FALSE(s.DbOperationPending);
    ASSERT_TRUE(pumpUntil([&] { return s.MonitorPassDone; }, 20000));

    // No object selected.
    prompts.asked.clear();
    // An empty column 1 in the selected row is enough for the action to find no object. The
    // callback set above is still in place, so the single message also shows that it did not run:
    // it would have added the group refusal.
    w.mainViews().objectList().grid.setCell(Cell{s.settings.table.SlctRow, 1}, QString());
    w.commands().objectEditor->trigger();
    EXPECT_EQ(prompts.askedTexts(), QStringList({"Объект не выбран."}));
}

} // namespace
