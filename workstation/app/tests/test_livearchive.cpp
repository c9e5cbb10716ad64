// An archive read through the real exchange program, offscreen: the workstation asks
// for the selected meter's archive, the exchange program it starts reads the
// simulated Dravel meters behind a network adapter and posts its progress, which
// status panel 2 shows, and the result, which comes as a message. A list of three
// meters, one of them silent, reads each in turn and ends.
#include "platform/testing/pumpuntil.h"
#include "workstation/app/archives/archiveswindowside.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/readingwindow.h"
#include "workstation/app/tests/livefixture.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QTableWidget>

namespace {

// Two meters behind one network adapter; their archives are small.
const char *const kScenario = R"(
[device]
kind = adapter
number = 9000001
transport = udp
address = 127.0.0.62
port = %1

[device]
kind = dravel
number = 22222222
transport = udp
address = 127.0.0.62
port = %1
model = B
archive.clock = 14.03.24 10:15:00
archive.hourly = 30/60
archive.daily = 3/10
archive.monthly = 2/5
archive.yearly = 1/3
archive.events = 4/8

[device]
kind = dravel
number = 33333333
transport = udp
address = 127.0.0.62
port = %1
model = B
archive.clock = 14.03.24 10:15:00
archive.hourly = 5/10
archive.events = 2/8
)";

struct LiveArchiveTest : LiveExchangeTest {
    void SetUp() override
    {
        quint16 port = 0;
        startLive(kScenario, "127.0.0.62", &port);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "livearchive").ok);
        {
            QSqlQuery q(QSqlDatabase::database("livearchive", false));
            ASSERT_TRUE(q.exec("INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\") VALUES (1, 'Отопление')"));
            const QString row = QStringLiteral(
                "INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Number\", \"Nk\", \"Type\", \"ТСистема\","
                " \"ComPort\", \"Protocol\", \"IPadr\", \"TcpPort\", \"IpProtocol\", \"ZUNETadr\", \"Modem\")"
                " VALUES ('%1', '%2', %3, '0', 1, 1, 0, 0, '127.0.0.62', %4, 0, 9000001, 0)");
            // Object-list order: street, then house.
            ASSERT_TRUE(q.exec(row.arg("Лесная").arg(1).arg(22222222).arg(port)));
            ASSERT_TRUE(q.exec(row.arg("Лесная").arg(2).arg(44444444).arg(port)));   // no such meter
            ASSERT_TRUE(q.exec(row.arg("Лесная").arg(3).arg(33333333).arg(port)));
            ASSERT_TRUE(q.exec("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") SELECT \"Код_сч\", 1 FROM \"Список_счетчиков\""));
            ASSERT_TRUE(q.exec("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") SELECT \"Код_сч\", 2 FROM \"Список_счетчиков\""));
        }
        dispatcherdb::close("livearchive");
        QFile exchangeIni(inst.path("Program/divivororur.INI"));
        ASSERT_TRUE(exchangeIni.open(QIODevice::WriteOnly));
        exchangeIni.write("[Obmen]\r\nPERIOD=60\r\n");
        exchangeIni.close();
    }
    // Pumps until a message was shown (bounded).
    void awaitMessage(int count = 1)
    {
        QDeadlineTimer deadline(120000);
        while (prompts.asked.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

} // namespace

TEST_F(LiveArchiveTest, TheCurrentMetersArchiveIsReadThroughTheExchangeProgram)
{
    QSet<QString> panelTexts;   // outlives the window that fills it
    TForm1 w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    w.showAsSaved();
    w.state().settings.table.SlctRow = 1;   // Лесная 1: 22222222
    recordPanel2(w, panelTexts);
    QAction *arhiv = w.action("Arhiv");
    arhiv->setEnabled(true);
    arhiv->trigger();
    awaitMessage();
    ASSERT_EQ(prompts.askedTexts(), QStringList{"Счетчик № 22222222:\nЧтение архива завершено успешно"})
        << panelTexts.values().join(" | ").toStdString();
    EXPECT_TRUE(panelTexts.contains("Счетчик № 22222222: СОЕДИНЕНИЕ...")) << panelTexts.values().join(" | ").toStdString();
    bool hourly = false;
    for (const QString &t : panelTexts)
        hourly = hourly || t.startsWith("Счетчик № 22222222: ЧТЕНИЕ ПОЧАСОВОГО АРХИВА ");
    EXPECT_TRUE(hourly) << panelTexts.values().join(" | ").toStdString();
    EXPECT_TRUE(QFileInfo(inst.path("Arhiv/22222222.dvz")).isFile());
    EXPECT_FALSE(w.state().ArchiveReadActive);
    EXPECT_FALSE(w.state().ReadingWindowShown);
    w.close();
}

TEST_F(LiveArchiveTest, AListOfThreeWithASilentMeterReadsEachInTurn)
{
    TForm1 w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    w.state().settings.obmen.F_ArhRead = true;
    QAction *all = w.action("ArhivAll");
    all->setEnabled(true);
    all->trigger();
    awaitMessage();
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Процесс чтения архива завершен."});
    auto *grid = w.link().readingWindow()->findChild<QTableWidget *>("StringGrid1");
    ASSERT_EQ(grid->rowCount(), 4);
    QStringList numbers, states;
    for (int r = 1; r < 4; ++r) {
        numbers << grid->item(r, 2)->text();
        states << grid->item(r, 6)->text();
    }
    EXPECT_EQ(numbers, (QStringList{"22222222", "44444444", "33333333"}));
    EXPECT_EQ(states, (QStringList{"Чтение архива завершено успешно", "Ошибка чтения архива. Нет связи.",
                                   "Чтение архива завершено успешно"}));
    EXPECT_TRUE(QFileInfo(inst.path("Arhiv/33333333.dvz")).isFile());
    EXPECT_FALSE(w.state().ArchiveReadAll);
    w.close();
}
