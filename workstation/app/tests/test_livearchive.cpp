// An archive read through the real exchange program, offscreen: the workstation asks
// for the selected meter's archive, the exchange program it starts reads the
// simulated Dravel meters behind a network adapter and posts its progress, which
// status panel 2 shows, and the result, which comes as a message. A list of three
// meters, one of them silent, reads each in turn and ends. The dumps read are decoded
// by dumptool and by "Обработка архива" alike.
#include "platform/codepage.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "tools/dumptool/tests/toolrun.h"
#include "workstation/app/reports/archiveprocessingwindow.h"
#include "workstation/app/archives/archiveswindowside.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/readingwindow.h"
#include "workstation/app/tests/livefixture.h"
#include "workstation/app/tests/modalwindow.h"

#include <QDirIterator>
#include <QLineEdit>

#include <QAction>
#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QTableWidget>

namespace {

// Two meters behind one network adapter; their archives are small. 22222222 tells
// three days of metering from 10.03.24 on (its hours end at 1:00 ... 24:00); the
// archive of 33333333 is pseudo-random.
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
ts0.scheme = 23
ts1.scheme = 63
ts2.scheme = 63
ts3.scheme = 63
archive.story = 10.03.24
archive.clock = 13.03.24 00:30:00
archive.hourly = 72/100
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
ts0.scheme = 23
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
        // Object-list order: street, then house; 44444444 is no such meter.
        addNetworkDravels(QStringLiteral("127.0.0.62"), port, {22222222, 44444444, 33333333});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(writeExchangeIni("[Obmen]\r\nPERIOD=60\r\n"));
    }
    // Reads the archive of the meter in object-list row `row` through the exchange program.
    void readArchive(MainWindow &w, int row, const QString &number)
    {
        w.state().settings.table.SlctRow = row;
        QAction *arhiv = w.commands().archiveCurrent;
        arhiv->setEnabled(true);
        arhiv->trigger();
        awaitMessage();
        ASSERT_EQ(prompts.askedTexts(),
                  QStringList{QStringLiteral("Счетчик № %1:\nЧтение архива завершено успешно").arg(number)});
    }
    // dumptool decode of Arhiv/<number>.dvz into the installation's Temp: the table
    // paths by index.
    QMap<int, QString> decodeWithDumptool(const QString &number)
    {
        const ToolRun r =
            runDumptool({"decode", inst.path("Arhiv/" + number + ".dvz"), inst.path("Temp"), "--root", inst.dir()});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, QString());
        QMap<int, QString> tables;
        for (const QString &line : r.out.split('\n', Qt::SkipEmptyParts))
            tables[line.section(' ', 0, 0).toInt()] = line.section(' ', 1);
        return tables;
    }
    // Every file under Temp by its relative path.
    QMap<QString, QByteArray> tempFiles() const
    {
        QMap<QString, QByteArray> files;
        const QDir temp(inst.path("Temp"));
        for (QDirIterator it(temp.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                files[temp.relativeFilePath(f.fileName())] = f.readAll();
        }
        return files;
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
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    w.showAsSaved();
    w.state().settings.table.SlctRow = 1;   // Лесная 1: 22222222
    recordLinkPanel(w, panelTexts);
    QAction *arhiv = w.commands().archiveCurrent;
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
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    w.state().settings.obmen.F_ArhRead = true;
    QAction *all = w.commands().archiveAll;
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

namespace {

// A row as the failure message shows it best.
std::string text(const QString &row) { return row.toStdString(); }

// The rows of a decoded table (after the six header lines, the empty line and the
// column line), as text.
QStringList dataRows(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing ") + path + QLatin1Char('>')};
    QStringList rows = codepage::fromCp1251(f.readAll()).split(QLatin1Char('\n'));
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows.mid(8);
}

// The cells every full hour of the story shows after its time and readings: the
// hour's increments against the readings, the means of the hour ending at H:00
// (t1 60 + H, t2 40 + H / 2), full operating time, the 0,5 t leak of M2 and the heat.
QString fullHour(const QString &date, int hour, const QString &q, const QString &m1, const QString &m2,
                 const QString &tp)
{
    const QString t1 = QString::number(60 + hour) + ",00";
    const QString t2 = QString::number(40 + hour / 2) + (hour % 2 ? ",50" : ",00");
    const QString dt = QString::number(20 + hour / 2) + (hour % 2 ? ",50" : ",00");
    return date + ";" + QString::number(hour) + ":00;0,2500/" + q + ";2,000/" + m1 + ";1,500/" + m2
        + "; ----/0,00;0,500;0,000;2,000/" + m1 + ";1,500/" + m2 + "; ----/0,00;0,500;0,000;" + t1 + ";" + t2
        + ";5,00; ----;" + dt + ";-5,00;6,0;4,50; ----;1,00/" + tp
        + ";;0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;0,500;0,000;0,500;0,000;0,2500;1,500;1,500;";
}

} // namespace

// Three days of the story, read by the exchange program and decoded by dumptool. Each
// day: in the hour ending at 3:00 the power is off (Tp stands, Tu + 1 h), in the hour
// ending at 15:00 the meter works half an hour (Te + 0,5 h); per hour of operation
// Q 0,25, M1 2, M2 1,5, V1 2, V2 1,5, M1'-M2' 0,5; M3, V3, t4, P3 absent; t3 5,
// tатм -5, P1 6, P2 4,5. A day: Tp 22,5, Q 5,625, M1 45, M2 33,75.
TEST_F(LiveArchiveTest, AStoryReadThroughTheExchangeProgramDecodesIntoTheRowsOfItsDays)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    readArchive(w, 1, "22222222");
    if (HasFatalFailure())
        return;
    const QMap<int, QString> tables = decodeWithDumptool("22222222");
    // Heat system 1 only: its four record tables, the events and the configuration.
    ASSERT_EQ(tables.keys(), (QList<int>{0, 8, 16, 24, 32, 33}));

    const QStringList hourly = dataRows(tables[0]);
    ASSERT_EQ(hourly.size(), 3 * 24 + 3);   // 72 hours and three day totals
    for (const QString &row : hourly)
        EXPECT_EQ(row.count(';'), 37) << row.toStdString();
    // The first record has no reading before it: its readings only, no growth.
    EXPECT_EQ(text(hourly[0]),
              text("10.03.24;1:00; ----/0,2500; ----/2,000; ----/1,500; ----/0,00; ----; ----; ----/2,000;"
                   " ----/1,500; ----/0,00; ----; ----;61,00;40,50;5,00; ----;20,50;-5,00;6,0;4,50; ----;1,00/1,00;;"
                   "0,0000;0,0000;0,0000;0,0000;0,0000;0,0000; ----; ----; ----; ----;0,0000; ----; ----;"));
    EXPECT_EQ(text(hourly[1]), text(fullHour("10.03.24", 2, "0,5000", "4,000", "3,000", "2,00")));
    // The power cut: nothing grows but Tu, which fills the hour ("П").
    EXPECT_EQ(text(hourly[2]),
              text("10.03.24;3:00;0,0000/0,5000;0,000/4,000;0,000/3,000; ----/0,00;0,000;0,000;0,000/4,000;"
                   "0,000/3,000; ----/0,00;0,000;0,000;63,00;41,50;5,00; ----;21,50;-5,00;6,0;4,50; ----;"
                   "0,00/2,00;П;1,0000;0,0000;0,0000;0,0000;0,0000;0,0000;0,000;0,000;0,000;0,000;0,0000;"
                   "0,000;0,000;"));
    EXPECT_EQ(text(hourly[3]), text(fullHour("10.03.24", 4, "0,7500", "6,000", "4,500", "3,00")));
    // Half an hour of operation, half an hour of failure ("Ф").
    EXPECT_EQ(text(hourly[14]),
              text("10.03.24;15:00;0,1250/3,3750;1,000/27,000;0,750/20,250; ----/0,00;0,250;0,000;"
                   "1,000/27,000;0,750/20,250; ----/0,00;0,250;0,000;75,00;47,50;5,00; ----;27,50;-5,00;"
                   "6,0;4,50; ----;0,50/13,50;Ф;0,0000;0,5000;0,0000;0,0000;0,0000;0,0000;0,250;0,000;"
                   "0,250;0,000;0,1250;0,750;0,750;"));
    EXPECT_EQ(text(hourly[23]), text(fullHour("10.03.24", 24, "5,6250", "45,000", "33,750", "22,50")));
    // The day's totals: t1 weighted by the M1 increments 3279 / 45, t2 by the M2
    // increments 1567,125 / 33,75; t1-t2 the printed 72,87 less 46,43; НС = Tu 1 + Te 0,5.
    const QString dayTotals = ";Итого;5,62500;45,0000;33,7500;0,0000;11,2500;0,0000;45,0000;33,7500;0,0000;"
                              "11,2500;0,0000;72,87;46,43;5,00;0,00;26,44;-5,00;6,0;4,50;0,00;22,50;1,50;1,00;0,50;"
                              "0,00;0,00;0,00;0,00;11,25;0,00;11,25;0,00;5,63;33,75;33,75;";
    // The first day lacks the first hour's growth: Q 0,25, M1 2, M2 1,5, M1'-M2' 0,5;
    // t1 (3279 - 2 * 61) / 43, t2 (1567,125 - 1,5 * 40,5) / 32,25.
    EXPECT_EQ(text(hourly[24]),
              text("10.03.24;Итого;5,37500;43,0000;32,2500;0,0000;10,7500;0,0000;43,0000;32,2500;0,0000;10,7500;"
                   "0,0000;73,42;46,71;5,00;0,00;26,71;-5,00;6,0;4,50;0,00;22,50;1,50;1,00;0,50;0,00;0,00;0,00;0,00;"
                   "10,75;0,00;10,75;0,00;5,38;32,25;32,25;"));
    // The next day's Tp total starts again; the readings go on.
    EXPECT_EQ(text(hourly[25]), text(fullHour("11.03.24", 1, "5,8750", "47,000", "35,250", "1,00")));
    EXPECT_EQ(text(hourly[49]), text("11.03.24" + dayTotals));
    EXPECT_EQ(text(hourly[73]), text(fullHour("12.03.24", 24, "16,8750", "135,000", "101,250", "22,50")));
    EXPECT_EQ(text(hourly[74]), text("12.03.24" + dayTotals));

    // The daily records: a day's increments, the day's means 72,5 and 46,25, the
    // running Tp since the table's start; 1,5 h of the day were not operating time.
    const auto day = [](const QString &date, const QString &q, const QString &m1, const QString &m2,
                        const QString &tp) {
        return date + ";24:00;5,6250/" + q + ";45,000/" + m1 + ";33,750/" + m2 + "; ----/0,00;11,250;0,000;45,000/"
            + m1 + ";33,750/" + m2 + "; ----/0,00;11,250;0,000;72,50;46,25;5,00; ----;26,25;-5,00;6,0;4,50; ----;22,50/"
            + tp + ";ПФ;1,0000;0,5000;0,0000;0,0000;0,0000;0,0000;11,250;0,000;11,250;0,000;5,6250;33,750;33,750;";
    };
    // The first daily record: its readings only.
    const QString firstDay = "10.03.24;24:00; ----/5,6250; ----/45,000; ----/33,750; ----/0,00; ----; ----; ----/45,000;"
                             " ----/33,750; ----/0,00; ----; ----;72,50;46,25;5,00; ----;26,25;-5,00;6,0;4,50; ----;"
                             "22,50/22,50;ПФ;1,0000;0,5000;0,0000;0,0000;0,0000;0,0000; ----; ----; ----; ----;0,0000;"
                             " ----; ----;";
    const QStringList days = {firstDay,
                              day("11.03.24", "11,2500", "90,000", "67,500", "45,00"),
                              day("12.03.24", "16,8750", "135,000", "101,250", "67,50")};
    EXPECT_EQ(text(dataRows(tables[8]).join('\n')), text(days.join('\n')));
    w.close();
}

// "Обработка архива" of the meter just read writes the same tables as dumptool.
TEST_F(LiveArchiveTest, OpeningTheArchiveJustReadDecodesAsDumptoolDoes)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    readArchive(w, 1, "22222222");
    if (HasFatalFailure())
        return;
    decodeWithDumptool("22222222");
    const QMap<QString, QByteArray> byTool = tempFiles();
    ASSERT_FALSE(byTool.isEmpty());
    ASSERT_TRUE(QDir(inst.path("Temp")).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(inst.path("Temp")));

    QString caption, edit17;
    bool seen = false;
    whenModal<ArchiveProcessingWindow>(
        [&](ArchiveProcessingWindow *f) {
            caption = f->windowTitle();
            if (const QLineEdit *readDate = namedControl<QLineEdit>(*f, "Edit17"))
                edit17 = readDate->text();
            f->reject();
        },
        &seen);
    QAction *open = w.commands().archiveProcessing;
    ASSERT_TRUE(open->isEnabled());
    open->trigger();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(caption.startsWith("Обработка архива счетчика № 22222222")) << caption.toStdString();
    EXPECT_EQ(edit17, "13.03.24");
    const QMap<QString, QByteArray> byWorkstation = tempFiles();
    EXPECT_EQ(byWorkstation.keys(), byTool.keys());
    for (auto it = byTool.cbegin(); it != byTool.cend(); ++it)
        EXPECT_TRUE(byWorkstation.value(it.key()) == it.value()) << it.key().toStdString();
    w.close();
}

// A pseudo-random archive decodes without complaint into rows of 37 cells.
TEST_F(LiveArchiveTest, APseudoRandomArchiveDecodesIntoRowsOf37Cells)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    readArchive(w, 3, "33333333");
    if (HasFatalFailure())
        return;
    const QMap<int, QString> tables = decodeWithDumptool("33333333");
    ASSERT_TRUE(tables.contains(0));
    int rows = 0;
    for (int index : {0, 8, 16, 24}) {
        for (const QString &row : dataRows(tables.value(index))) {
            EXPECT_EQ(row.count(';'), 37) << row.toStdString();
            ++rows;
        }
    }
    EXPECT_GT(rows, 0);
    w.close();
}
