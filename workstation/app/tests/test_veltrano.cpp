// The program itself, started offscreen in an installation: it opens and seeds its
// database, builds its state records, closes on WM_CLOSE writing the settings and
// mask files; a second copy leaves at once; a wrong password ends it writing nothing.
#include "installation.h"
#include "platform/inifile.h"
#include "platform/messagebus.h"
#include "workstation/core/secrettext.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace {

const QString kClass = QStringLiteral("TForm1");
const QString kCaption = QStringLiteral("Вельтрано");

struct VeltranoTest : ::testing::Test {
    Installation inst;

    void SetUp() override
    {
        ASSERT_TRUE(inst.build());
        const QString built = qEnvironmentVariable("VELTRANO_BIN_DIR") + "/veltrano";
        ASSERT_TRUE(QFile::copy(built, inst.path("veltrano"))) << built.toStdString();
    }

    void launch(QProcess &p)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELTRANO_BUS_DIR", inst.bus.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(inst.root.path());   // the program makes its own folder current
        p.start(inst.path("veltrano"), {});
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    static bool waitUntil(const std::function<bool()> &done, int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    // Starts the program, waits for its window, closes it by WM_CLOSE.
    void runOnce(QByteArray *log = nullptr)
    {
        QProcess p;
        launch(p);
        ASSERT_TRUE(waitUntil([&] { return winmsg::findWindow(kClass, kCaption) || p.state() == QProcess::NotRunning; }));
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        ASSERT_EQ(winmsg::postMessage(kClass, kCaption, winmsg::WM_CLOSE, 0, 0), winmsg::Delivery::Delivered);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0);
        if (log)
            *log = p.readAllStandardError();
    }

    // Every row of every table, as text: what `sqlite3 .dump` would compare.
    QString dump()
    {
        QString out;
        EXPECT_TRUE(dispatcherdb::open(inst.dbPath(), "dump").ok);
        {
            QSqlDatabase db = QSqlDatabase::database("dump", false);
            QSqlQuery schema(db);
            schema.exec("SELECT name, sql FROM sqlite_master ORDER BY name");
            QStringList tables;
            while (schema.next()) {
                out += schema.value(0).toString() + ": " + schema.value(1).toString() + "\n";
                if (schema.value(1).toString().startsWith("CREATE TABLE"))
                    tables << schema.value(0).toString();
            }
            for (const QString &t : tables) {
                QSqlQuery rows(db);
                rows.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t));
                while (rows.next()) {
                    QStringList cells;
                    for (int i = 0; i < rows.record().count(); ++i)
                        cells << rows.value(i).toString();
                    out += t + "|" + cells.join('|') + "\n";
                }
            }
        }
        dispatcherdb::close("dump");
        return out;
    }
};

} // namespace

TEST_F(VeltranoTest, StartsSeedsAndClosesWritingSettingsAndMasks)
{
    inst.addHeatSystems(3);
    // Strip the seeded device types so that the start must put them back.
    ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "strip").ok);
    QSqlQuery(QSqlDatabase::database("strip", false)).exec("DELETE FROM \"Тип прибора\" WHERE \"Код\" >= 4");
    dispatcherdb::close("strip");
    const QString before = dump();

    runOnce();
    const QString first = dump();
    EXPECT_NE(first, before);
    EXPECT_TRUE(first.contains(QStringLiteral("Тип прибора|4|Верилон-ВК")));

    IniFile ini(inst.iniPath());
    EXPECT_EQ(ini.sections().size(), 15);
    EXPECT_EQ(ini.readString("Names", "Baz"), "Program\\DataBase\\ZoveZuve.db");
    EXPECT_EQ(QFile::permissions(inst.iniPath()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // One mask entry per row of the object list: one state record each.
    const QByteArray cfg = inst.read(inst.cfgPath());
    ASSERT_EQ(cfg.size(), 4 + 3 * 8);
    EXPECT_EQ(cfg.left(4), QByteArray::fromHex("03000000"));

    runOnce();
    EXPECT_EQ(dump(), first);   // a second start changes nothing in the database
}

TEST_F(VeltranoTest, SecondCopyLeavesAtOnceAndTheFirstGoesOn)
{
    QProcess first;
    launch(first);
    ASSERT_TRUE(waitUntil([&] { return winmsg::findWindow(kClass, kCaption); }));
    QProcess second;
    launch(second);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(winmsg::findWindow(kClass, kCaption));
    winmsg::postMessage(kClass, kCaption, winmsg::WM_CLOSE, 0, 0);
    ASSERT_TRUE(first.waitForFinished(20000));
}

TEST_F(VeltranoTest, WrongPasswordEndsItWritingNothing)
{
    const QByteArray ini = "[SN]\r\nIdentificator=" + ws::hashStartupPassword("secret").toLatin1() + "\r\n";
    inst.writeIni(ini);
    QProcess p;
    launch(p);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("Введен неправильный пароль"));
    EXPECT_EQ(inst.read(inst.iniPath()), ini);
    EXPECT_FALSE(QFile::exists(inst.cfgPath()));
    EXPECT_FALSE(winmsg::findWindow(kClass, kCaption));
}

// A database path that names nothing sends the start-up to the module page of the
// settings dialog, where nobody answers offscreen. A WM_CLOSE over the bus ends the
// program there, storing nothing; the same for a database path that names a folder.
TEST_F(VeltranoTest, CloseRequestEndsItWaitingInTheModuleSettings)
{
    for (const char *baz : {"Program\\DataBase\\Missing.db", "Program\\DataBase"}) {
        SCOPED_TRACE(baz);
        const QByteArray ini = QByteArray("[Names]\r\nBaz=") + baz + "\r\n";
        inst.writeIni(ini);
        QProcess p;
        launch(p);
        p.setReadChannel(QProcess::StandardError);
        QByteArray log;
        ASSERT_TRUE(waitUntil([&] {
            p.waitForReadyRead(200);
            log += p.readAllStandardError();
            return log.contains("Найти?") || p.state() == QProcess::NotRunning;
        })) << log.toStdString();
        ASSERT_EQ(p.state(), QProcess::Running) << log.toStdString();
        ASSERT_EQ(winmsg::postMessage(kClass, kCaption, winmsg::WM_CLOSE, 0, 0), winmsg::Delivery::Delivered);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(inst.read(inst.iniPath()), ini);
        EXPECT_FALSE(QFile::exists(inst.cfgPath()));
        EXPECT_FALSE(winmsg::findWindow(kClass, kCaption));
    }
}
