// The program itself with a database it may not write (the file or its folder): it
// says so, naming the file or folder and the reason, and ends at once, writing
// nothing: the database, its folder (no -wal, -shm or mask file) and the settings
// file stay as they were.
#include "installation.h"
#include "platform/messagebus.h"
#include "platform/testing/filerights.h"

#include <QProcess>
#include <cstring>
#include <sys/stat.h>

namespace {

TEST(VeltranoStart, DatabaseThatCannotBeWrittenEndsItWritingNothing)
{
    if (!filerights::canGiveUpInChild())
        GTEST_SKIP() << "root without CAP_SETPCAP: permission bits cannot be made to count";
    const QString reason = QString::fromLocal8Bit(std::strerror(EACCES));
    struct Case {
        const char *name;
        mode_t file, folder;
        const char *said;    // followed by the file or folder, and the reason
        bool namesFolder;
    };
    const Case cases[] = {
        {"file of mode 0444", 0444, 0755, "Файл базы данных недоступен для записи: ", false},
        {"folder of mode 0555", 0644, 0555, "Папка базы данных недоступна для записи: ", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst;
        ASSERT_TRUE(inst.build());
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("VELTRANO_BIN_DIR") + "/veltrano", inst.path("veltrano")));
        const QByteArray ini = "[Names]\r\nBaz=Program\\DataBase\\ZoveZuve.db\r\n";
        inst.writeIni(ini);
        const QString folder = inst.path("Program/DataBase");
        const QByteArray before = inst.read(inst.dbPath());
        ::chmod(QFile::encodeName(inst.dbPath()).constData(), c.file);
        ::chmod(QFile::encodeName(folder).constData(), c.folder);

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELTRANO_BUS_DIR", inst.bus.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(inst.root.path());
        p.setChildProcessModifier(filerights::giveUpOverrideInChild);
        p.start(inst.path("veltrano"), {});
        ASSERT_TRUE(p.waitForStarted(10000));
        ASSERT_TRUE(p.waitForFinished(20000));
        ::chmod(QFile::encodeName(folder).constData(), 0755);

        EXPECT_EQ(p.exitCode(), 1);
        const QString said = QString::fromUtf8(p.readAllStandardError());
        const QString named = c.namesFolder ? folder : inst.dbPath();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said) + named + " (" + reason + ")")) << said.toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"ZoveZuve.db"});
        EXPECT_EQ(inst.read(inst.dbPath()), before);
        EXPECT_EQ(inst.read(inst.iniPath()), ini);
        EXPECT_FALSE(winmsg::findWindow("TForm1", QStringLiteral("Вельтрано")));
    }
}

} // namespace
