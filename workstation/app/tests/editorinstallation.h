/*
 * Fills a fresh dispatcher database and settings file before each test, then gives the tests
 * helpers to start the main window, find a street in its object list and read back tables and
 * grids as text. Rows go in over a connection of their own, closed before a window is started;
 * later reads use the connection named "veltrano", so that one must exist by then. The keys the
 * database hands out on insertion are kept in the fixture, for tests to address the two heat
 * systems.
 */
#pragma once
// An installation with one Dravel meter for the object editor's window tests: number
// 12345678 at Лесная 1 (group Восток), heat systems 0 and 2 on COM3, an impulse head
// named by both, its own head with joined texts and two valve controllers.
#include "installation.h"
#include "platform/testing/pumpuntil.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/views/objectlist.h"

#include <QAction>
#include <QSqlRecord>
#include <QTableWidget>

struct ObjectEditorWindowTest : InstallationTest {
    static constexpr int kNumber = 12345678;
    static constexpr qint64 kHead = 0x00A1B2C3;
    // The low six hex digits repeat the last six decimal digits of kNumber: 12345678 gives 345678.
    static constexpr qint64 kOwnHead = 0x1F345678;
    int key0 = 0, key2 = 0;

    // Values bind to the question marks in order. A failed ASSERT leaves only this helper, so the
    // caller runs on with the test marked failed.
    void exec(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(sql)) << sql.toStdString();
        for (const QVariant &v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << sql.toStdString();
    }

    // Returns the new row's key, which also ties the state and sensor rows to it. EXPECT stands
    // here because ASSERT cannot be used in a function that returns a value.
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
            // The block destroys this handle before the connection is closed: Qt wants no copy of
            // a connection left when it is removed.
            QSqlDatabase db = QSqlDatabase::database("fill", false);
            exec(db, "INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\") VALUES (1, 'ЦО'), (2, 'ГВС')");
            key0 = addRow(db, 0, 1, 100, 200, 1.5, 20.0);
            key2 = addRow(db, 2, 2, 300, 400, 2.5, 30.0);
            exec(db, "UPDATE \"Счетчики\" SET \"G1\" = ?, \"I_ind1\" = 2, \"adr_RVL_1\" = 6699, \"adr_RVL_2\" = 8192"
                     " WHERE \"код_счетчика\" = ?", {kHead, key0});
            exec(db, "UPDATE \"Счетчики\" SET \"G2\" = ?, \"I_ind2\" = 2 WHERE \"код_счетчика\" = ?", {kHead, key2});
            exec(db, "INSERT INTO \"Список_ИБ\" (\"Код\", \"Номер_головы\", \"Контроль\", \"Комментарий\", \"Состояние1\","
                     " \"Состояние0\", \"Number\") VALUES (3, ?, 2, 'a;b', 'вкл', 'выкл;авария', ?)", {kOwnHead, kNumber});
            // The addresses 6699 and 8192 are those just written to the first system's sensor row;
            // the second controller has a NULL in its last field.
            exec(db, "INSERT INTO \"Список_РВЛ\" (\"Код\", \"Number\", \"Индекс\", \"Cmd\", \"Adr\", \"Proc\")"
                     " VALUES (1, ?, 1, 1, 6699, 40), (2, ?, 2, 0, 8192, NULL)", {kNumber, kNumber});
        }
        dispatcherdb::close("fill");
        inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n[Buttons]\r\nTSist=1\r\n");
    }

    void startWithAPass(MainWindow &w)
    {
        ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
        ASSERT_TRUE(w.commands().monitoring->isChecked());
        ASSERT_TRUE(pumpUntil([&] { return w.state().MonitorPassDone; }, 20000));
        // Waited for second: before the pass, an unset request could mean that none was made yet.
        ASSERT_TRUE(pumpUntil([&] { return !w.state().RebuildListRequest; }, 20000));
    }

    static int rowOfStreet(MainWindow &w, const QString &street)
    {
        const ws::ObjectList &list = w.mainViews().objectList();
        // Starts below row 0 and passes over rows whose column 1 is empty, even if the street
        // matches; -1 means no match.
        for (int r = 1; r < list.grid.rowCount(); ++r)
            if (!list.grid.cell(Cell{r, 1}).isEmpty() && list.grid.cell(Cell{r, 3}) == street)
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
            // A null shows as NULL, so it differs from an empty text: 1, null and empty give
            // "1|NULL|".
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
