// The exchange program cannot write one heat system's poll results (a full disk): the
// workstation's list shows that row without values, since what the database holds of
// it is not current, while the other rows keep theirs; the line over the list says
// why; once the results are written again the row shows its values.
#include "installation.h"
#include "platform/messagebus.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "protocol/messages.h"
#include "workstation/app/mainwindow.h"
#include "workstation/core/objectlistcolumns.h"

#include <QAction>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

struct ResultsNotWrittenTest : InstallationTest {
    int hotWaterKey = 0;   // Лесная 5: W 0,42
    int heatingKey = 0;    // Садовая 1: W 0,53

    void SetUp() override
    {
        InstallationTest::SetUp();
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "fill").ok);
        {
            QSqlDatabase db = QSqlDatabase::database("fill", false);
            QSqlQuery scheme(db);
            ASSERT_TRUE(scheme.exec("SELECT \"индекс\" FROM \"КодыСхем\" WHERE \"счет тепла\" <> 0 ORDER BY \"индекс\" LIMIT 1"));
            ASSERT_TRUE(scheme.next());
            hotWaterKey = addObject(db, "Лесная", 101, 0.42, scheme.value(0).toInt());
            heatingKey = addObject(db, "Садовая", 102, 0.53, scheme.value(0).toInt());
        }
        dispatcherdb::close("fill");
        inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n");   // a pass a second, the list every 3 s
    }

    static int addObject(QSqlDatabase &db, const char *street, int number, double w, int scheme)
    {
        QSqlQuery q(db);
        q.prepare("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\", \"ComPort\","
                  " \"Protocol\") VALUES (?, '1', 1, ?, '0', 3, 1)");
        q.addBindValue(QString::fromUtf8(street));
        q.addBindValue(number);
        EXPECT_TRUE(q.exec());
        const int key = q.lastInsertId().toInt();
        QSqlQuery s(db);
        s.prepare("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", \"W\") VALUES (?, 0, ?)");
        s.addBindValue(key);
        s.addBindValue(w);
        EXPECT_TRUE(s.exec());
        QSqlQuery c(db);
        c.prepare("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") VALUES (?, ?)");
        c.addBindValue(key);
        c.addBindValue(scheme);
        EXPECT_TRUE(c.exec());
        return key;
    }

    // The heat-power cell of the street's row, "<missing>" when the row is not there.
    static QString heatPowerOf(QTableView *list, const QString &street)
    {
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            if (list->model()->index(r, ws::objectcolumn::Street).data().toString() == street)
                return list->model()->index(r, ws::objectcolumn::HeatPower).data().toString();
        }
        return QStringLiteral("<missing>");
    }

    // The list's row of `street`, -1 when it is not listed.
    static int rowOf(QTableView *list, const QString &street)
    {
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, ws::objectcolumn::Street).data().toString() == street)
                return r;
        return -1;
    }

    static void tell(int key, int code)
    {
        ASSERT_EQ(winmsg::postMessage("TForm1", "Вельтрано", protocol::WM_LINK_STATE, key, code),
                  winmsg::Delivery::Delivered);
    }
};

} // namespace

TEST_F(ResultsNotWrittenTest, OnlyTheRowWhoseResultsAreNotWrittenLosesItsValues)
{
    // The exchange program's window on the bus: the workstation keeps what it hears only
    // while that program is there.
    winmsg::Endpoint exchange{QStringLiteral("TForm1"), QString::fromUtf8(protocol::ExchangeWindowCaption)};
    exchange.setHandler([](const winmsg::Message &) { return qint64(0); });
    ASSERT_TRUE(exchange.open()) << qPrintable(exchange.errorString());
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    ASSERT_TRUE(w.commands().monitoring->isChecked());
    ws::WorkstationState &s = w.state();
    auto *list = w.findChild<QTableView *>("StringGrid1");
    auto *line = w.findChild<QLabel *>("MonitoringOffLine");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(line, nullptr);
    // The cells hold the value after its mark ("н0,42000"); an empty one, nothing.
    const auto cellShows = [&](const QString &street, const QString &value) {
        const QString cell = heatPowerOf(list, street);
        return value.isEmpty() ? cell.isEmpty() : cell.endsWith(value);
    };
    const auto shows = [&](const QString &hotWater, const QString &heating) {
        return cellShows("Лесная", hotWater) && cellShows("Садовая", heating);
    };
    ASSERT_TRUE(pumpUntil([&] { return shows("0,42000", "0,53000"); }, 20000))
        << "[" << qPrintable(heatPowerOf(list, "Лесная")) << "] / [" << qPrintable(heatPowerOf(list, "Садовая")) << "]";
    EXPECT_TRUE(line->isHidden());

    tell(hotWaterKey, protocol::LinkDatabaseNotWritten);
    ASSERT_TRUE(pumpUntil([&] { return shows("", "0,53000"); }, 20000))
        << "[" << qPrintable(heatPowerOf(list, "Лесная")) << "] / [" << qPrintable(heatPowerOf(list, "Садовая")) << "]";
    const int row = s.meters.indexOfKey(hotWaterKey);
    ASSERT_GE(row, 0);
    EXPECT_FALSE(s.meters.shown[size_t(row)].ValuesRead);
    EXPECT_EQ(s.meters.shown[size_t(row)].StateText, QString());   // no word judged from old values
    EXPECT_FALSE(line->isHidden());
    // The line names the object it means.
    EXPECT_EQ(line->text(), QStringLiteral("Программа обмена не может записать базу данных: значения не обновляются "
                                           "(Лесная 1)"));
    // Told again (the next cycle): nothing changes.
    tell(hotWaterKey, protocol::LinkDatabaseNotWritten);
    // A write of another heat system made again does not make this row current.
    tell(heatingKey, protocol::LinkDatabaseWrittenAgain);
    s.MonitorPassDone = false;
    ASSERT_TRUE(pumpUntil([&] { return s.MonitorPassDone; }, 20000));
    EXPECT_TRUE(shows("", "0,53000"));
    EXPECT_EQ(s.ExchangeNotWrittenKeys, QSet<int>{hotWaterKey});

    tell(hotWaterKey, protocol::LinkDatabaseWrittenAgain);
    ASSERT_TRUE(pumpUntil([&] { return shows("0,42000", "0,53000"); }, 20000))
        << qPrintable(heatPowerOf(list, "Лесная"));
    EXPECT_TRUE(line->isHidden());
    w.close();
}

// Both heat systems cannot be written; the dispatcher then deletes one of them. The line
// names the objects it means, and once the deletion has reached the records it forgets
// the one deleted: nothing will ever write it again, so the line must not stand for it.
TEST_F(ResultsNotWrittenTest, TheLineNamesItsObjectsAndForgetsOneDeleted)
{
    winmsg::Endpoint exchange{QStringLiteral("TForm1"), QString::fromUtf8(protocol::ExchangeWindowCaption)};
    exchange.setHandler([](const winmsg::Message &) { return qint64(0); });
    ASSERT_TRUE(exchange.open()) << qPrintable(exchange.errorString());
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    w.resize(1024, 768);   // the tool bar's buttons all in sight
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ws::WorkstationState &s = w.state();
    auto *list = w.findChild<QTableView *>("StringGrid1");
    auto *line = w.findChild<QLabel *>("MonitoringOffLine");
    ASSERT_TRUE(pumpUntil([&] { return rowOf(list, "Лесная") >= 0 && rowOf(list, "Садовая") >= 0; }, 20000));

    tell(hotWaterKey, protocol::LinkDatabaseNotWritten);
    tell(heatingKey, protocol::LinkDatabaseNotWritten);
    const QString why = QStringLiteral("Программа обмена не может записать базу данных: значения не обновляются ");
    ASSERT_TRUE(pumpUntil([&] { return s.ExchangeNotWrittenKeys.size() == 2; }, 20000));
    EXPECT_EQ(line->text(), why + "(Лесная 1, Садовая 1)");

    const int row = rowOf(list, "Лесная");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 3)).center());
    ASSERT_TRUE(pumpUntil([&] { return s.settings.table.SlctRow == row + 1; }, 5000));
    prompts.answers = {Prompter::Yes};
    QTest::mouseClick(namedControl<QToolButton>(w, "ToolButtonDelTs"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return rowOf(list, "Лесная") < 0; }, 20000)) << qPrintable(prompts.askedTexts().join("|"));
    ASSERT_TRUE(pumpUntil([&] { return s.ExchangeNotWrittenKeys == QSet<int>{heatingKey}; }, 20000));
    EXPECT_EQ(line->text(), why + "(Садовая 1)");
    EXPECT_FALSE(line->isHidden());
    w.close();
}
