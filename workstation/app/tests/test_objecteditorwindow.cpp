// The object editor in the offscreen main window over a real installation: a Dravel
// meter with heat systems 0 and 2, an impulse head named by both, its own head with
// joined texts and two valve controllers opens as stored; a new street, heat system 2
// added, 3 taken away and the heat-power check switched give the rows and masks
// derived below, and after the next monitoring pass the list shows the new street.
#include "installation.h"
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

constexpr int kNumber = 12345678;
constexpr qint64 kHead = 0x00A1B2C3;
constexpr qint64 kOwnHead = 0x1F345678;

struct ObjectEditorWindowTest : InstallationTest {
    int key0 = 0, key2 = 0;

    void exec(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(sql)) << sql.toStdString();
        for (const QVariant &v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << sql.toStdString();
    }

    int addRow(QSqlDatabase &db, int nk, int system, int x, int y, double wmin, double wmax)
    {
        QSqlQuery q(db);
        q.prepare("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\", \"Группа\","
                  " \"Абонент\", \"Telephon\", \"ComPort\", \"Protocol\", \"Modem\", \"ArhivRate\", \"TcpPort\","
                  " \"ТСистема\", \"Координата X\", \"Координата Y\", \"Комментарий\")"
                  " VALUES ('Лесная', '1', 1, ?, ?, 'Восток', '7', '555', 3, 1, 2, 1, 0, ?, ?, ?, ?)");
        for (const QVariant &v : {QVariant(kNumber), QVariant(QString::number(nk)), QVariant(system), QVariant(x),
                                  QVariant(y), QVariant(QStringLiteral("система %1").arg(nk))})
            q.addBindValue(v);
        EXPECT_TRUE(q.exec());
        const int key = q.lastInsertId().toInt();
        exec(db, "INSERT INTO \"Сост_сч\" (\"код_сч\", \"Wmin\", \"Wmax\") VALUES (?, ?, ?)", {key, wmin, wmax});
        exec(db, "INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") VALUES (?, 1)", {key});
        return key;
    }

    void SetUp() override
    {
        InstallationTest::SetUp();
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "fill").ok);
        {
            QSqlDatabase db = QSqlDatabase::database("fill", false);
            exec(db, "INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\") VALUES (1, 'ЦО'), (2, 'ГВС')");
            key0 = addRow(db, 0, 1, 100, 200, 1.5, 20.0);
            key2 = addRow(db, 2, 2, 300, 400, 2.5, 30.0);
            exec(db, "UPDATE \"Счетчики\" SET \"G1\" = ?, \"I_ind1\" = 2, \"adr_RVL_1\" = 6699, \"adr_RVL_2\" = 8192"
                     " WHERE \"код_счетчика\" = ?", {kHead, key0});
            exec(db, "UPDATE \"Счетчики\" SET \"G2\" = ?, \"I_ind2\" = 2 WHERE \"код_счетчика\" = ?", {kHead, key2});
            exec(db, "INSERT INTO \"Список_ИБ\" (\"Код\", \"Номер_головы\", \"Контроль\", \"Комментарий\", \"Состояние1\","
                     " \"Состояние0\", \"Number\") VALUES (3, ?, 2, 'a;b', 'вкл', 'выкл;авария', ?)", {kOwnHead, kNumber});
            exec(db, "INSERT INTO \"Список_РВЛ\" (\"Код\", \"Number\", \"Индекс\", \"Cmd\", \"Adr\", \"Proc\")"
                     " VALUES (1, ?, 1, 1, 6699, 40), (2, ?, 2, 0, 8192, NULL)", {kNumber, kNumber});
        }
        dispatcherdb::close("fill");
        inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n[Buttons]\r\nTSist=1\r\n");
    }

    void startWithAPass(TForm1 &w)
    {
        ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
        ASSERT_TRUE(w.action("GoMntr")->isChecked());
        ASSERT_TRUE(pumpUntil([&] { return w.state().MonitorPassDone; }, 20000));
        ASSERT_TRUE(pumpUntil([&] { return !w.state().RebuildListRequest; }, 20000));
    }

    static int rowOfStreet(TForm1 &w, const QString &street)
    {
        const ws::ObjectList &list = w.mainViews().objectList();
        for (int r = 1; r < list.grid.rowCount(); ++r)
            if (!list.grid.cell(r, 1).isEmpty() && list.grid.cell(r, 3) == street)
                return r;
        return -1;
    }

    // The rows of a table as "field=value" texts, in rowid order.
    QStringList rows(const QString &sql)
    {
        QStringList out;
        QSqlQuery q(QSqlDatabase::database("veltrano", false));
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next()) {
            QStringList fields;
            for (int i = 0; i < q.record().count(); ++i)
                fields << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            out << fields.join('|');
        }
        return out;
    }

    static QStringList gridRow(const QTableWidget *g, int row)
    {
        QStringList out;
        for (int c = 0; c < g->columnCount(); ++c)
            out << (g->item(row, c) ? g->item(row, c)->text() : QString());
        return out;
    }
};

TEST_F(ObjectEditorWindowTest, OpensEditsAndSavesAMeter)
{
    TForm1 w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    ws::WorkstationState &s = w.state();
    s.ComPortList = {"Без обмена", "ETHERNET", "COM1", "COM3"};
    {
        // Another check switched off for heat system 0: it stays after the save.
        QMutexLocker locker(&s.meters.lock);
        for (ws::ControlMaskEntry &e : s.meters.masks)
            if (e.key == key0)
                e.mask = 0x101;
    }
    const int row = rowOfStreet(w, "Лесная");
    ASSERT_GT(row, 0);
    w.mainViews().StringGrid1SelectCell(3, row);

    bool ran = false;
    w.objectEditing().runEditor = [&](TfmEditObject &e) {
        ran = true;
        e.show();
        EXPECT_TRUE(s.ObjectEditorOpen);
        EXPECT_FALSE(w.action("GoMntr")->isChecked() && s.DbOperationPending);
        QTableWidget *heat = e.grid(1);
        ASSERT_EQ(heat->rowCount(), 5);
        QStringList row1 = gridRow(heat, 1);
        EXPECT_FALSE(row1[ws::HeatCol::Scheme].isEmpty());   // the scheme text of индекс 1
        row1[ws::HeatCol::Scheme].clear();
        EXPECT_EQ(row1, QStringList({"1", "1", "ЦО", "система 0", "", "0", "1,5", "20,0", "0", "100", "200", "", "1"}));
        EXPECT_EQ(gridRow(heat, 2), QStringList({"0", "2", "", "", "", "0", "1,5", "20,0", "0", "100", "200", "", "0"}));
        EXPECT_EQ(gridRow(heat, 3)[0], "1");
        EXPECT_EQ(gridRow(heat, 3)[2], "ГВС");
        EXPECT_EQ(gridRow(e.grid(2), 1), QStringList({"", "00A1B2C3", "", "", "", "2"}));
        EXPECT_EQ(gridRow(e.grid(2), 2), QStringList({"0", "1F345678", "a", "вкл", "выкл", "1"}));
        EXPECT_EQ(gridRow(e.grid(2), 3), QStringList({"1", "1F345678", "b", "вкл", "авария", "2"}));
        EXPECT_EQ(gridRow(e.grid(3), 1), QStringList({"1", "00001A2B", "40", "1"}));
        EXPECT_EQ(gridRow(e.grid(3), 2), QStringList({"0", "00002000", "", "2"}));
        EXPECT_EQ(e.findChild<QComboBox *>("ComboBox2")->currentText(), "COM3");
        EXPECT_EQ(e.findChild<QComboBox *>("ComboBox3")->currentText(), "Дравел");
        const QString shot = qEnvironmentVariable("VELTRANO_EDITOR_SCREENSHOT");
        if (!shot.isEmpty())
            e.grab().save(shot);

        e.findChild<QLineEdit *>("Edit1")->setText("Новая");
        e.StringGrid1MouseDown(2, ws::HeatCol::InUse);
        e.StringGrid1MouseDown(2, ws::HeatCol::Type);
        QComboBox *types = e.findChild<QComboBox *>("ComboBox1");
        EXPECT_TRUE(types->isVisible());
        e.ComboBox1Change(types->findText("ЦО"));
        EXPECT_FALSE(types->isVisible());
        e.StringGrid1MouseDown(3, ws::HeatCol::InUse);
        e.StringGrid1MouseDown(1, ws::HeatCol::WControl);   // heat power of system 0 checked from now on
        prompts.answers = {Prompter::Yes};
        e.BitBtn1Click();
    };
    w.action("RdctDB")->trigger();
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
    const int added = key2 + 1;
    EXPECT_EQ(objects, QStringList({QString("%1|Новая|1|12345678|0|1|1|0|100|200|система 0|Восток|7|555|3|1|2|1").arg(key0),
                                    QString("%1|Новая|1|12345678|1|1|1|0|100|200||Восток|7|555|3|1|2|1").arg(added)}));
    EXPECT_EQ(rows("SELECT \"код_сч\", \"ошибки\", \"Wmin\", \"Wmax\" FROM \"Сост_сч\" ORDER BY rowid"),
              QStringList({QString("%1|0|1.5|20").arg(key0), QString("%1|1|1.5|20").arg(added)}));
    EXPECT_EQ(rows("SELECT \"код_счетчика\", \"индекс\", \"G1\", \"adr_RVL_1\", \"adr_RVL_2\" FROM \"Счетчики\" ORDER BY rowid"),
              QStringList({QString("%1|1|%2|6699|8192").arg(key0).arg(kHead), QString("%1|1|NULL|NULL|NULL").arg(added)}));
    EXPECT_EQ(rows("SELECT \"Код\", \"Номер_головы\", \"Контроль\", \"Комментарий\", \"Состояние1\", \"Состояние0\","
                   " \"Улица\", \"Дом\", \"Number\", \"Индекс\", \"Значение\", \"ComPort\", \"Protocol\", \"Modem\""
                   " FROM \"Список_ИБ\" ORDER BY \"Код\""),
              QStringList({QString("3|%1|2|a;b|вкл;вкл|выкл;авария|Новая|1|12345678|2|-1|3|1|2").arg(kOwnHead),
                           QString("4|%1|0||норма|НЕНОРМА|Новая|1|12345678|2|-1|3|1|2").arg(kHead)}));
    EXPECT_EQ(rows("SELECT \"Код\", \"Number\", \"Индекс\", \"Cmd\", \"Adr\", \"Sost\", \"Proc\", \"Улица\", \"Дом\","
                   " \"Telephon\", \"ComPort\", \"Protocol\", \"Modem\" FROM \"Список_РВЛ\" ORDER BY \"Код\""),
              QStringList({"1|12345678|1|1|6699|NULL|NULL|Новая|1|555|3|1|2", "2|12345678|2|0|8192|NULL|NULL|Новая|1|555|3|1|2"}));
    {
        QMutexLocker locker(&s.meters.lock);
        std::map<int, int> masks;
        for (const ws::ControlMaskEntry &e : s.meters.masks)
            masks[e.key] = e.mask;
        EXPECT_EQ(masks.count(key2), 0u);
        EXPECT_EQ(masks[key0], 0x100);
        EXPECT_EQ(masks[added], 1);
    }

    // The next pass and refresh show the meter under its new street.
    ASSERT_TRUE(pumpUntil([&] { return !s.RebuildListRequest && rowOfStreet(w, "Новая") > 0; }, 20000));
    EXPECT_EQ(rowOfStreet(w, "Лесная"), -1);
    // The controlled valve shows on the valve tab, without data since the save.
    ASSERT_TRUE(pumpUntil([&] { return w.valveTab().cells().rowCount() == 2
                                       && w.valveTab().cells().cell(1, 4) == "00001A2B"; }, 20000));
    EXPECT_EQ(w.valveTab().cells().cell(1, 5), "НЕТ ДАННЫХ");
    EXPECT_TRUE(w.findChild<QTabWidget *>("PageControl1")->isTabVisible(3));
}

TEST_F(ObjectEditorWindowTest, FailedSaveWritesNothingAndCancelNeverWaits)
{
    TForm1 w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    ws::WorkstationState &s = w.state();
    w.mainViews().StringGrid1SelectCell(3, rowOfStreet(w, "Лесная"));
    const QStringList before = rows("SELECT * FROM \"Список_счетчиков\" ORDER BY rowid")
                               + rows("SELECT * FROM \"Список_ИБ\" ORDER BY rowid");
    w.objectEditing().runEditor = [&](TfmEditObject &e) {
        e.findChild<QLineEdit *>("Edit3")->setText("12a");
        prompts.answers = {Prompter::Yes};
        e.BitBtn1Click();
    };
    w.action("RdctDB")->trigger();
    EXPECT_FALSE(s.DialogAccepted);
    EXPECT_EQ(prompts.askedTexts().last(), "Ошибка обновления базы данных");
    EXPECT_EQ(prompts.asked.last().caption, "Редактор базы данных");
    EXPECT_EQ(rows("SELECT * FROM \"Список_счетчиков\" ORDER BY rowid") + rows("SELECT * FROM \"Список_ИБ\" ORDER BY rowid"),
              before);
    EXPECT_TRUE(w.action("GoMntr")->isChecked());

    // A check that fails keeps the editor open; cancel then closes it.
    prompts.asked.clear();
    w.objectEditing().runEditor = [&](TfmEditObject &e) {
        e.findChild<QLineEdit *>("edGroup")->clear();
        e.BitBtn1Click();
        EXPECT_EQ(prompts.askedTexts(),
                  QStringList({"Для сохранения базы данных необходимо указать название группы."}));
        e.BitBtn2Click();
    };
    w.action("RdctDB")->trigger();
    EXPECT_FALSE(s.DialogAccepted);
    EXPECT_FALSE(s.DbOperationPending);
    ASSERT_TRUE(pumpUntil([&] { return s.MonitorPassDone; }, 20000));

    // No object selected.
    prompts.asked.clear();
    w.mainViews().objectList().grid.setCell(s.settings.table.SlctRow, 1, QString());
    w.action("RdctDB")->trigger();
    EXPECT_EQ(prompts.askedTexts(), QStringList({"Объект не выбран."}));
}

} // namespace
