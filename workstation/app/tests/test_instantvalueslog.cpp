// The instantaneous-values log as the running workstation keeps it: one line per
// refresh tick, whatever rebuilds the object list in between; a log that cannot be
// written is said in the status bar with its reason, once, and again only when the
// reason changes, and the words go once the log is written again.
#include "installation.h"
#include "platform/codepage.h"
#include "platform/testing/fulldisk.h"
#include "platform/testing/pumpuntil.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/mainwindow.h"
#include "workstation/core/monitoring.h"

#include <QAction>
#include <QLabel>
#include <QTime>
#include <QTimer>

namespace {

struct InstantValuesLogTest : InstallationTest {
    void SetUp() override
    {
        InstallationTest::SetUp();
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "fill").ok);
        {
            QSqlDatabase db = QSqlDatabase::database("fill", false);
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Группа\", \"Type\", \"Number\", \"Nk\")"
                               " VALUES ('Лесная', '5', 'Север', 1, 1234, '0')"));
            ASSERT_TRUE(q.exec("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", \"сбои_обмена\", \"W\")"
                               " SELECT max(\"Код_сч\"), 0, 0, 0.42 FROM \"Список_счетчиков\""));
            ASSERT_TRUE(q.exec("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\")"
                               " SELECT max(\"Код_сч\"), 1 FROM \"Список_счетчиков\""));
        }
        dispatcherdb::close("fill");
        // A pass a second, a refresh every 3 s, the log under Mon.
        inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n[Form]\r\nF_SaveMon=1\r\n[Names]\r\nMon=Mon\\\r\n");
    }

    QString logFile() const { return inst.path(QStringLiteral("Mon/Дравел1234/1234_0_Мгновенные.txt")); }

    // The times of the log's reading lines.
    QList<QTime> lineTimes() const
    {
        QFile f(logFile());
        QList<QTime> times;
        if (!f.open(QIODevice::ReadOnly))
            return times;
        const QStringList lines = codepage::fromCp1251(f.readAll()).split('\n', Qt::SkipEmptyParts);
        for (int i = 5; i < lines.size(); ++i)
            times << QTime::fromString(lines[i].section(';', 1, 1), QStringLiteral("hh:mm:ss"));
        return times;
    }

    // Waits for the next line of the log: a regular refresh tick has just run.
    void awaitNextLine()
    {
        const int lines = int(lineTimes().size());
        ASSERT_TRUE(pumpUntil([&] { return lineTimes().size() > lines; }, 20000));
    }

    static QLabel *logState(MainWindow &w) { return w.findChild<QLabel *>(QStringLiteral("InstantValuesLogState")); }
};

} // namespace

// What rebuilds the list (a switch of the tool bar, a rebuild the monitoring side asks
// for, as after an edit) refreshes the views at once, but the log keeps its own pace:
// lines stand a refresh period apart, never two at one time.
TEST_F(InstantValuesLogTest, OneLinePerTickWhateverRebuildsTheList)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    awaitNextLine();
    const std::vector<std::function<void()>> rebuilds = {
        [&] { w.commands().groups->trigger(); },
        [&] { w.commands().switchedOff->trigger(); },
        [&] { w.state().RebuildListRequest = true; },
        [&] { w.commands().tableView->trigger(); },
    };
    for (const auto &rebuild : rebuilds) {
        awaitNextLine();
        rebuild();
    }
    awaitNextLine();
    awaitNextLine();
    const QList<QTime> times = lineTimes();
    ASSERT_GE(times.size(), 7);
    for (int i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i - 1].secsTo(times[i]), 2) << "line " << i << ": " << qPrintable(times[i].toString());
    w.close();
}

TEST_F(InstantValuesLogTest, AFailedWriteIsSaidOnceWithItsReasonAndAgainWhenItChanges)
{
    // What the log tells the terminal of itself.
    static QStringList warnings;
    warnings.clear();
    const struct Handler {
        QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (text.contains(QStringLiteral("Мгновенные значения")))
                warnings << text;
        });
        ~Handler() { qInstallMessageHandler(previous); }
    } handler;
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    QLabel *state = logState(w);
    ASSERT_NE(state, nullptr);
    awaitNextLine();
    EXPECT_TRUE(state->isHidden());
    int ticks = 0;
    QObject::connect(&w.link().monitoring().refreshTimer(), &QTimer::timeout, [&] { ++ticks; });
    const auto awaitTicks = [&](int n) {
        const int from = ticks;
        ASSERT_TRUE(pumpUntil([&] { return ticks >= from + n; }, 20000));
    };
    const QString file = logFile();
    {
        fulldisk::SimulatedFullDisk full(0, ENOSPC);
        ASSERT_TRUE(pumpUntil([&] { return !state->isHidden(); }, 20000));
        const QString noRoom = QStringLiteral("Мгновенные значения не записаны: Ошибка записи файла ") + file
                               + QStringLiteral(": нет места на диске");
        EXPECT_EQ(state->text(), noRoom);
        awaitTicks(2);
        EXPECT_EQ(warnings, QStringList{noRoom});
    }
    {
        fulldisk::SimulatedFullDisk failing(0, EIO);
        const QString ioError = QStringLiteral("Мгновенные значения не записаны: Ошибка записи файла ") + file
                                + QStringLiteral(": ошибка ввода-вывода");
        ASSERT_TRUE(pumpUntil([&] { return state->text() == ioError; }, 20000)) << qPrintable(state->text());
        awaitTicks(2);
        EXPECT_EQ(warnings.size(), 2);
        EXPECT_EQ(warnings.value(1), ioError);
    }
    const int lines = int(lineTimes().size());
    ASSERT_TRUE(pumpUntil([&] { return state->isHidden(); }, 20000));
    EXPECT_GT(lineTimes().size(), lines);
    w.close();
}
