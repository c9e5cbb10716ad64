// The living system, offscreen: the workstation's main window in an installation
// whose objects point at simulated Dravel meters (one behind an RS-CAN adapter on a
// pseudo-terminal, one behind a network adapter over UDP). The workstation starts the
// real exchange program with the absolute database path; the link texts appear in
// status panel 2, the state records take the simulated values, the heat system with
// its temperature past the limit raises its notice, and the instantaneous-values
// files get their lines. Closing the workstation makes the exchange program quit.
#include "workstation/app/tests/operatormouse.h"
#include "workstation/app/alarmlists.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/noticewindow.h"
#include "workstation/app/settingsdialog.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/views/objectlist.h"
#include "workstation/app/tests/modalwindow.h"
#include "workstation/core/noticescheduler.h"
#include "platform/testing/namedcontrol.h"
#include "workstation/app/tests/livefixture.h"
#include "workstation/core/alarms.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QSet>
#include <QThread>
#include <sys/types.h>

namespace {

const char *const kScenario = R"(
[device]
kind = dravel
number = 11111111
transport = pty
echo = yes
flash = 25.05.16
ts0.values = 1.25 12.5 12.1 0 95.5 60.25 0 0 6.5 3.5 0 12.4 12.0 0 0
ts0.scheme = 24
ts0.limits1 = 1 20 2 18 40 150 45 140 0x0A 0x64 0x0F 0x5A
ts0.limits2 = 1 20 2 18 30 90 35 85 0x0A 0x64 0x0F 0x5A
ts1.values = 0.42 5.2 5.1 0 130 50 0 0 6 4 0 5.1 5.0 0 0
ts1.scheme = 24
ts1.limits1 = 1 20 2 18 40 110 45 105 0x0A 0x64 0x0F 0x5A
ts1.limits2 = 1 20 2 18 30 90 35 85 0x0A 0x64 0x0F 0x5A

[device]
kind = adapter
number = 9000001
transport = udp
address = 127.0.0.61
port = %1

[device]
kind = dravel
number = 22222222
transport = udp
address = 127.0.0.61
port = %1
flash = 25.05.16
ts0.values = 0.87 8.4 8.2 0 88 55.5 0 0 5.8 3.9 0 8.3 8.1 0 0
ts0.scheme = 24
ts0.limits1 = 1 20 2 18 40 150 45 140 0x0A 0x64 0x0F 0x5A
ts0.limits2 = 1 20 2 18 30 90 35 85 0x0A 0x64 0x0F 0x5A
ts1.scheme = 63
)";

struct LiveSystemTest : LiveExchangeTest {
    void SetUp() override
    {
        // The adapter and its meter share one address and port; a free one is taken.
        quint16 freePort = 0;
        startLive(kScenario, "127.0.0.61", &freePort);
        if (HasFatalFailure())
            return;
        QString pty, udpPort;
        for (const QString &line : simulation.startedLines()) {
            const QStringList p = line.split(' ');
            if (p[0] == "pty")
                pty = p[2];
            else if (p[1] == "22222222")
                udpPort = p[2].section(':', 1);
        }
        ASSERT_FALSE(pty.isEmpty());
        ASSERT_FALSE(udpPort.isEmpty());

        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "live").ok);
        {
            QSqlDatabase db = QSqlDatabase::database("live", false);
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\") VALUES (1, 'Отопление'), (2, 'ГВС')"));
            const QString row = QStringLiteral(
                "INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Number\", \"Nk\", \"Type\", \"ТСистема\","
                " \"ComPort\", \"Protocol\", \"IPadr\", \"TcpPort\", \"IpProtocol\", \"ZUNETadr\", \"Modem\")"
                " VALUES ('%1', '1', %2, '%3', 1, %4, %5, 0, '%6', %7, 0, %8, 0)");
            ASSERT_TRUE(q.exec(row.arg("Садовая").arg(11111111).arg("0").arg(1).arg(7).arg("").arg(0).arg(0)));
            ASSERT_TRUE(q.exec(row.arg("Садовая").arg(11111111).arg("1").arg(2).arg(7).arg("").arg(0).arg(0)));
            ASSERT_TRUE(q.exec(row.arg("Лесная").arg(22222222).arg("0").arg(1).arg(0).arg("127.0.0.61")
                                   .arg(udpPort).arg(9000001)));
            // A hot-water system ticked in the editor that this meter does not have.
            ASSERT_TRUE(q.exec(row.arg("Лесная").arg(22222222).arg("1").arg(2).arg(0).arg("127.0.0.61")
                                   .arg(udpPort).arg(9000001)));
            ASSERT_TRUE(addMeterStateRows(q));
        }
        dispatcherdb::close("live");

        ASSERT_TRUE(writeExchangeIni(QStringLiteral("[Obmen]\r\nPERIOD=1\r\n[ComPorts]\r\nCOM7=%1\r\n").arg(pty).toLocal8Bit()));
        inst.writeIni("[Obmen]\r\nF_obmen=1\r\n[Timer]\r\nPeriod=1\r\nConfig=3\r\nF_errmes=1\r\nF_errsnd=0\r\n"
                      "[Form]\r\nF_SaveMon=1\r\n[Names]\r\nMon=Mon\\\r\n");
    }
};

} // namespace

TEST_F(LiveSystemTest, TheWorkstationStartsTheExchangeProgramAndShowsLiveValuesAlarmsAndLogs)
{
    QSet<QString> panelTexts;   // outlives the window that fills it
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    w.showAsSaved();
    recordLinkPanel(w, panelTexts);
    const auto values = [&] {
        const auto &set = w.state().meters.shown;
        // Object-list order: Лесная before Садовая; Лесная's hot water answered.
        return set.size() == 4 && set[0].W == 0.87f && set[0].t[1] == 55.5f && !set[1].NoAnswer
            && set[2].W == 1.25f && set[2].G[0] == 12.5f && set[3].W == 0.42f && set[3].t[0] == 130.0f;
    };
    const auto notice = [&] {
        const AlarmNoticeWindow *n = w.alarmLists().noticeWindow();
        return n && n->isVisible();
    };
    const QString logFile = inst.path("Mon/Дравел11111111/11111111_1_Мгновенные.txt");
    const auto logged = [&] {
        QFile f(logFile);
        return f.open(QIODevice::ReadOnly) && f.readAll().count('\n') >= 6;
    };
    QDeadlineTimer deadline(60000);
    while (!(values() && notice() && logged()) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // The exchange program got the database as one absolute path.
    EXPECT_EQ(commandLineOf(exchangePath), (QStringList{exchangePath, inst.dbPath()}));
    EXPECT_TRUE(w.state().ExchangeStartedByUs);
    EXPECT_TRUE(panelTexts.contains("Связь установлена: COM7") || panelTexts.contains("Связь установлена: ETHERNET"))
        << panelTexts.values().join(" | ").toStdString();
    EXPECT_GE(w.state().ExchangeLinkState, 1);

    const auto &set = w.state().meters.shown;
    ASSERT_TRUE(values()) << [&] {
        std::string out;
        for (const ws::MeterState &m : set)
            out += std::to_string(m.Number) + " W=" + std::to_string(m.W) + " t1=" + std::to_string(m.t[0])
                 + " t2=" + std::to_string(m.t[1]) + " G1=" + std::to_string(m.G[0]) + " "
                 + m.StateText.toStdString() + "; ";
        return out;
    }();
    EXPECT_EQ(set[0].StateText, ws::StateWords::Normal);
    EXPECT_EQ(set[2].StateText, ws::StateWords::Normal);
    EXPECT_EQ(set[3].StateText, ws::StateWords::Error);   // t1 130 past its 110
    // The hot water the meter does not have: no values, no word that would judge them,
    // no line in its log; the list's row shows nothing of it.
    EXPECT_FALSE(set[1].ValuesRead);
    EXPECT_EQ(set[1].StateText, QString());
    EXPECT_FALSE(QFile::exists(inst.path("Mon/Дравел22222222/22222222_1_Мгновенные.txt")));
    w.commands().tableView->trigger();
    {
        const ws::ObjectList &list = w.mainViews().objectList();
        int row = 1;
        while (row < list.grid.rowCount() && list.recordIndexOfRow(row) != 1)
            ++row;
        ASSERT_LT(row, list.grid.rowCount());
        for (int column = 12; column < list.grid.columnCount(); ++column)
            EXPECT_EQ(list.grid.cell(Cell{row, column}), QString()) << column;
    }

    ASSERT_TRUE(notice());
    const QStringList labels = [&] {
        QStringList texts;
        for (const QLabel *l : w.alarmLists().noticeWindow()->findChildren<QLabel *>())
            texts << l->text();
        return texts;
    }();
    EXPECT_TRUE(labels.contains("Счетчик № 11111111")) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains("состояние:  ОШИБКА")) << labels.join(" | ").toStdString();

    ASSERT_TRUE(logged());
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    // Q, M1-M3 (no integrators here), W, P1-P4, t1-t4, G1-G4, Gm1-Gm4.
    EXPECT_TRUE(lines[5].endsWith(";0;0;0;0;0,42;6;4;0;0;130;50;0;0;5,2;5,1;0;0;5,1;5;0;0;")) << lines[5].toStdString();

    // "Нет" answers the alarm, and "Настройки..." → OK with nothing changed leaves it
    // answered: no notice of it over the next passes and a round of notices.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    AlarmNoticeWindow *alarm = w.alarmLists().noticeWindow();
    QTest::mouseClick(namedControl<QPushButton>(*alarm, "Button2"), Qt::LeftButton);
    ASSERT_FALSE(alarm->isVisible());
    ASSERT_TRUE(set[3].AlarmAcknowledged);
    bool settingsSeen = false;
    whenModal<SettingsDialog>([](SettingsDialog *d) { QTest::mouseClick(namedControl<QPushButton>(*d, "BitBtn1"), Qt::LeftButton); },
                              &settingsSeen);
    clickMenuItem(w, "Мониторинг", "Options");
    ASSERT_TRUE(settingsSeen);
    int noticeTicks = 0;
    QObject::connect(&w.link().notices().noticeTimer(), &QTimer::timeout, [&] { ++noticeTicks; });
    for (int pass = 0; pass < 3; ++pass) {
        w.state().MonitorPassDone = false;
        ASSERT_TRUE(pumpUntil([&] { return w.state().MonitorPassDone || alarm->isVisible(); }, 20000));
    }
    // The round the settings started walks the heat systems at once and finds none to
    // tell of: the next round is the notice period away.
    ASSERT_TRUE(pumpUntil([&] { return noticeTicks >= 1 || alarm->isVisible(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(alarm->isVisible());
    EXPECT_TRUE(set[3].AlarmAcknowledged);
    EXPECT_EQ(set[3].StateText, ws::StateWords::Error);

    // Closing the workstation makes the exchange program it started quit.
    clickMenuItem(w, "Файл", "Exit");
    ASSERT_FALSE(w.isVisible());
    QDeadlineTimer gone(20000);
    while (!commandLineOf(exchangePath).isEmpty() && !gone.hasExpired())
        QThread::msleep(50);
    EXPECT_TRUE(commandLineOf(exchangePath).isEmpty());
}
