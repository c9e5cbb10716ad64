// Two installations of one user, one cache folder: "Сохранить данные" in the first
// keeps its copy apart, so "Восстановить данные" in the second finds no backup and
// changes nothing, while the first restores its own objects.
#include "operatormouse.h"
#include "installation.h"
#include "platform/testing/scopedenv.h"
#include "workstation/app/mainwindow.h"
#include "workstation/core/databackup.h"

#include <QAction>

namespace {

struct BackupInstallationsTest : InstallationTest {
    Installation other;
    QTemporaryDir cache;
    ScopedEnv cacheHome{"XDG_CACHE_HOME", cache.path().toLocal8Bit()};

    void SetUp() override
    {
        InstallationTest::SetUp();
        ASSERT_TRUE(other.build());
        inst.addHeatSystems(3);
        other.addHeatSystems(1);
    }
    static void useBusOf(const Installation &i) { qputenv("VELTRANO_BUS_DIR", i.bus.path().toLocal8Bit()); }

    static QStringList streetsAndHouses()
    {
        return queryRows("SELECT \"Улица\", \"Дом\", \"Number\" FROM \"Список_счетчиков\" ORDER BY \"Number\"");
    }

    // Runs one of the two commands of "Файл" ("SaveDATA" "Сохранить данные",
    // "LoadDATA" "Восстановить данные") in the workstation of `i`, answering its
    // question "Да"; returns the message that ends it and the objects afterwards.
    QStringList runFileCommand(const Installation &i, const char *item, QStringList *objectsAfter)
    {
        useBusOf(i);
        prompts.answers = {Prompter::Yes};
        const int before = int(prompts.askedTexts().size());
        MainWindow w(i.dir(), i.iniPath(), false);
        EXPECT_EQ(w.start().outcome, ws::StartupOutcome::Running);
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        clickMenuItem(w, "Файл", item);
        *objectsAfter = streetsAndHouses();
        w.close();
        return prompts.askedTexts().mid(before + 1, 1);   // the message after the question
    }
};

} // namespace

TEST_F(BackupInstallationsTest, RestoreTakesOnlyItsOwnInstallationsCopy)
{
    QStringList objects;
    const QStringList saved = runFileCommand(inst, "SaveDATA", &objects);
    EXPECT_EQ(saved, QStringList({ws::DataBackupActions::SavedText}));
    const QStringList first = objects;
    ASSERT_EQ(first.size(), 3);

    // The other installation has its one object and no backup of its own.
    QStringList otherBefore;
    runFileCommand(other, "SaveDATA", &otherBefore);
    ASSERT_TRUE(QFile::remove(other.path("Temp/Table7")));   // its own copy in Temp gone: only the cache is left
    ASSERT_TRUE(dispatcherdb::open(other.dbPath(), "other").ok);
    {
        QSqlQuery q(QSqlDatabase::database("other", false));
        ASSERT_TRUE(q.exec("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\") VALUES ('Новая', '5', 1, 900)"));
    }
    dispatcherdb::close("other");
    // Its cache copy found: its own object, not the first installation's three.
    QStringList otherAfter;
    EXPECT_EQ(runFileCommand(other, "LoadDATA", &otherAfter), QStringList({ws::DataBackupActions::RestoredText}));
    EXPECT_EQ(otherAfter, otherBefore);

    // Without any copy of its own, the second installation restores nothing.
    QDir(cache.path()).removeRecursively();
    QDir(other.path("Temp")).removeRecursively();
    QDir().mkpath(other.path("Temp"));
    runFileCommand(inst, "SaveDATA", &objects);
    EXPECT_EQ(runFileCommand(other, "LoadDATA", &otherAfter), QStringList({ws::DataBackupActions::NoBackupText}));
    EXPECT_EQ(otherAfter, otherBefore);

    // The first installation restores its own three objects.
    EXPECT_EQ(runFileCommand(inst, "LoadDATA", &objects), QStringList({ws::DataBackupActions::RestoredText}));
    EXPECT_EQ(objects, first);
}
