// Data backup and restore: a save followed by a restore gives back the same objects,
// masks and regional-system fields; a broken backup changes nothing.
#include "dbfixture.h"
#include "platform/prompter.h"
#include "platform/testing/fulldisk.h"
#include "protocol/messages.h"
#include "workstation/core/backupfileset.h"
#include "workstation/core/databackup.h"
#include "workstation/core/seams/exchange.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/workstationstate.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSqlRecord>
#include <sys/stat.h>

using namespace ws;

namespace {

// Adds two backup folders to the database fixture. They lie in a temporary directory of the test,
// so no real backup is touched.
struct BackupTest : DbFixture {
    QTemporaryDir backupRoot;
    BackupFolders folders;

    void SetUp() override
    {
        DbFixture::SetUp();
        folders.primary = backupRoot.filePath("private");
        folders.programTemp = backupRoot.filePath("Temp");
        // Both folders exist but are empty, which is what a restore without any backup starts
        // from.
        QDir().mkpath(folders.primary);
        QDir().mkpath(folders.programTemp);
    }

    // Every row of a table, without the column `skip`, in the order `order`.
    QStringList rows(const QString &table, const QString &order, const QString &skip = QString())
    {
        QSqlQuery q(db);
        // The order goes into the SQL as it is, so callers quote column names themselves; "1"
        // sorts by the first column.
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY %2").arg(table, order)));
        QStringList out;
        while (q.next()) {
            QStringList cells;
            // NULL is written out as a word so that it differs from an empty text. A restore that
            // turned one into the other would be noticed.
            for (int i = 0; i < q.record().count(); ++i) {
                if (q.record().fieldName(i) != skip)
                    cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            }
            out << cells.join('|');
        }
        return out;
    }

    // The objects with their state and channel rows, keys left out, by street.
    QStringList objects()
    {
        QSqlQuery q(db);
        // The left joins keep an object in the list even when its state or channel row is missing,
        // and a doubled detail row would show as a doubled line. Both would make the comparison
        // with the saved list fail.
        EXPECT_TRUE(q.exec("SELECT o.\"Улица\", o.\"Дом\", o.\"Number\", s.\"W\", s.\"Wmin\", s.\"t1max\", s.\"V2\", "
                           "s.\"FrequenceSend\", s.\"NeedSend\", s.\"OrganizationINN\", s.\"FiasId\", s.\"CoordLat\", "
                           "s.\"LastSendDateTime\", c.\"G1\", c.\"ист_t2\", c.\"adr_RVL_6\" "
                           "FROM \"Список_счетчиков\" o LEFT JOIN \"Сост_сч\" s ON s.\"код_сч\" = o.\"Код_сч\" "
                           "LEFT JOIN \"Счетчики\" c ON c.\"код_счетчика\" = o.\"Код_сч\" ORDER BY o.\"Улица\""));
        QStringList out;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            out << cells.join('|');
        }
        return out;
    }

    // A snapshot of the five tables with their keys. Equal snapshots before and after show that a
    // refused restore left no trace, not even renumbered rows.
    QStringList everything()
    {
        return rows("Список_счетчиков", "\"Код_сч\"") + rows("Сост_сч", "\"код_сч\"") + rows("Счетчики", "\"код_счетчика\"")
               + rows("Список_ИБ", "\"Код\"") + rows("Список_РВЛ", "\"Код\"");
    }

    // Returns -1 when no object has this street, which the tests use to see that an object is
    // gone.
    int keyOf(const QString &street)
    {
        QSqlQuery q(db);
        q.prepare("SELECT \"Код_сч\" FROM \"Список_счетчиков\" WHERE \"Улица\" = ?");
        q.addBindValue(street);
        q.exec();
        return q.next() ? q.value(0).toInt() : -1;
    }

    // Three objects (the second one's key is not its position), heads and valves.
    ControlMaskArray fillFixture()
    {
        // addHeatSystem returns the new object's key. The values cover numbers, a flag, text and a
        // date so that the types are tested on the way through the files.
        const int a = addHeatSystem("Абрикосовая", "1", 1, 1001,
                                    {{"W", 1.25}, {"Wmin", 0.5}, {"t1max", 95.0}, {"V2", 7.5}, {"FrequenceSend", 60},
                                     {"NeedSend", true}, {"OrganizationINN", "7701234567"}, {"FiasId", "abc-def"},
                                     {"CoordLat", 55.75}, {"LastSendDateTime", "05.03.24 10:00"}},
                                    {{"G1", 3}, {"ист_t2", 2}, {"adr_RVL_6", 9}});
        // An object added and deleted again leaves a gap in the keys. Code that confused an
        // object's key with its position would then give the second object the wrong mask.
        const int gone = addHeatSystem("Удалённая", "0", 1, 1);
        exec("DELETE FROM \"Список_счетчиков\" WHERE \"Код_сч\" = ?", {gone});
        const int b = addHeatSystem("Березовая", "2", 2, 1002, {{"W", 2.5}, {"OrganizationINN", "5009"}});
        const int c = addHeatSystem("Вишневая", "3", 1, 1003, {{"NeedSend", true}, {"CoordLat", -1.5}});
        insert("Список_ИБ", {{"Код", 4}, {"Номер_головы", 17}, {"Комментарий", "Дверь"}, {"Контроль", 1}, {"Значение", 0}});
        // Comment and value are left unset here, so the round trip also covers missing fields.
        insert("Список_ИБ", {{"Код", 9}, {"Номер_головы", 0x01000002}, {"Контроль", 3}});
        insert("Список_РВЛ", {{"Код", 3}, {"Number", 1001}, {"Cmd", 2}, {"Улица", "Абрикосовая"}});
        // The masks are tied to keys, not positions. They include one with a high bit set and one
        // that is 0, which must come back as an entry too.
        return {{0x01000001, a}, {7, b}, {0, c}};
    }
};

} // namespace

TEST_F(BackupTest, SaveThenRestoreGivesBackObjectsMasksAndRegionalFields)
{
    const ControlMaskArray masks = fillFixture();
    const QStringList savedObjects = objects();
    // Heads and valves are compared without their own key, because a restore may give them new
    // ones.
    const QStringList savedHeads = rows("Список_ИБ", "\"Код\"", "Код");
    const QStringList savedValves = rows("Список_РВЛ", "\"Код\"", "Код");

    const BackupFileSet::SaveResult saved =
        BackupFileSet::save(dbPath(), {folders.primary, folders.programTemp}, masks);
    ASSERT_TRUE(saved.ok) << saved.error.toStdString();
    for (const QString &folder : {folders.primary, folders.programTemp})
        for (const char *f : {"Table7", "Table2", "Table1", "Table15", "Table17", "Config"})
            EXPECT_TRUE(QFile::exists(QDir(folder).filePath(f))) << folder.toStdString() << f;

    // The live data moves on after the save.
    exec("UPDATE \"Сост_сч\" SET \"OrganizationINN\" = 'changed', \"CoordLat\" = 0");
    exec("DELETE FROM \"Список_счетчиков\" WHERE \"Улица\" = 'Березовая'");
    // Together with the changed, deleted and emptied rows this covers each way the data can drift.
    // The added object has to disappear: a restore replaces the data and does not merge.
    addHeatSystem("Новая", "9", 1, 9999);
    exec("DELETE FROM \"Список_ИБ\"");

    const BackupFileSet::RestoreResult r = BackupFileSet::restore(dbPath(), folders);
    ASSERT_EQ(r.outcome, BackupFileSet::Outcome::Restored) << r.error.toStdString();
    EXPECT_EQ(objects(), savedObjects);
    EXPECT_EQ(rows("Список_ИБ", "\"Код\"", "Код"), savedHeads);
    EXPECT_EQ(rows("Список_РВЛ", "\"Код\"", "Код"), savedValves);
    EXPECT_EQ(keyOf("Новая"), -1);
    // Each object is back under the key it had when saved, the deleted one too.
    EXPECT_EQ(keyOf("Абрикосовая"), masks[0].key);
    EXPECT_EQ(keyOf("Березовая"), masks[1].key);
    EXPECT_EQ(keyOf("Вишневая"), masks[2].key);
    // One state and one channel row per object, nothing left of the old ones.
    EXPECT_EQ(rows("Сост_сч", "1").size(), 3);
    EXPECT_EQ(rows("Счетчики", "1").size(), 3);
    // Restored valve-controller keys lie above the largest key the table had.
    EXPECT_EQ(rows("Список_РВЛ", "\"Код\"").first().section('|', 0, 0), "4");

    // Masks stay with their objects' keys.
    ASSERT_TRUE(r.masksLoaded);
    const ControlMaskArray expected = {{0x01000001, keyOf("Абрикосовая")}, {7, keyOf("Березовая")},
                                       {0, keyOf("Вишневая")}};
    // The size is asserted first because the loop indexes both lists, and the order must match as
    // well.
    ASSERT_EQ(r.masks.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.masks[i].mask, expected[i].mask) << i;
        EXPECT_EQ(r.masks[i].key, expected[i].key) << i;
    }
}

TEST_F(BackupTest, BrokenBackupLeavesTheDatabaseAsItWas)
{
    const ControlMaskArray masks = fillFixture();
    ASSERT_TRUE(BackupFileSet::save(dbPath(), {folders.primary}, masks).ok);
    // The live data must differ from the backup. Otherwise a restore that got halfway and stopped
    // would go unnoticed in the comparison.
    exec("UPDATE \"Сост_сч\" SET \"W\" = 42");
    const QStringList before = everything();

    // One file is broken at a time and put back afterwards, so the others are good in each round.
    // Damage found in any of these files must stop the restore before the live tables change.
    for (const char *broken : {"Table1", "Table2", "Table17"}) {
        const QString path = QDir(folders.primary).filePath(broken);
        QFile::copy(path, path + ".good");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Filled with one repeated byte, the file has no SQLite header and cannot be read as a
        // database.
        f.write(QByteArray(4096, '\x5A'));
        f.close();
        const BackupFileSet::RestoreResult r = BackupFileSet::restore(dbPath(), folders);
        EXPECT_EQ(r.outcome, BackupFileSet::Outcome::Error) << broken;
        EXPECT_FALSE(r.error.isEmpty()) << broken;
        EXPECT_EQ(everything(), before) << broken;
        QFile::remove(path);
        QFile::rename(path + ".good", path);
    }

    // A detail file that lost its key column is refused as well.
    {
        // The inner block makes the query and the connection object go out of scope before
        // removeDatabase(), which Qt requires.
        QSqlDatabase file = QSqlDatabase::addDatabase("QSQLITE", "broken-table2");
        file.setDatabaseName(QDir(folders.primary).filePath("Table2"));
        ASSERT_TRUE(file.open());
        QSqlQuery q(file);
        // The file remains a valid database holding the expected table; only the column that links
        // the rows to their objects is missing. Being able to open a file is therefore not enough
        // to accept it.
        ASSERT_TRUE(q.exec("ALTER TABLE \"Сост_сч\" RENAME COLUMN \"код_сч\" TO \"x\""));
    }
    QSqlDatabase::removeDatabase("broken-table2");
    EXPECT_EQ(BackupFileSet::restore(dbPath(), folders).outcome, BackupFileSet::Outcome::Error);
    EXPECT_EQ(everything(), before);
}

TEST_F(BackupTest, NoBackupChangesNothing)
{
    fillFixture();
    const QStringList before = everything();
    // Having no backup is an outcome of its own, distinct from an error, so that the operator can
    // be told something different.
    EXPECT_EQ(BackupFileSet::restore(dbPath(), folders).outcome, BackupFileSet::Outcome::NoBackup);
    EXPECT_EQ(everything(), before);
}

TEST_F(BackupTest, BackupOnlyInProgramTempIsFound)
{
    const ControlMaskArray masks = fillFixture();
    const QStringList saved = objects();
    ASSERT_TRUE(BackupFileSet::save(dbPath(), {folders.programTemp}, masks).ok);
    // A stale set in the private folder without "Table17": every file comes from Temp.
    QFile::copy(QDir(folders.programTemp).filePath("Table7"), QDir(folders.primary).filePath("Table7"));
    exec("DELETE FROM \"Список_счетчиков\"");
    const BackupFileSet::RestoreResult r = BackupFileSet::restore(dbPath(), folders);
    ASSERT_EQ(r.outcome, BackupFileSet::Outcome::Restored) << r.error.toStdString();
    // The result names the folder that was used, which proves the lone Table7 in the private
    // folder did not win.
    EXPECT_EQ(r.folder, folders.programTemp);
    EXPECT_EQ(objects(), saved);
}

TEST_F(BackupTest, OlderBackupWithFewerColumnsLoads)
{
    const ControlMaskArray masks = fillFixture();
    ASSERT_TRUE(BackupFileSet::save(dbPath(), {folders.primary}, masks).ok);
    {
        // An older Сост_сч without the trailing columns.
        QSqlDatabase file = QSqlDatabase::addDatabase("QSQLITE", "older-table2");
        file.setDatabaseName(QDir(folders.primary).filePath("Table2"));
        ASSERT_TRUE(file.open());
        QSqlQuery q(file);
        // Only three columns survive the copy. The table then gets its old name back, so the
        // loader finds it where expected but narrower than the live one.
        ASSERT_TRUE(q.exec("CREATE TABLE old AS SELECT \"код_сч\", \"W\", \"Wmin\" FROM \"Сост_сч\""));
        ASSERT_TRUE(q.exec("DROP TABLE \"Сост_сч\""));
        ASSERT_TRUE(q.exec("ALTER TABLE old RENAME TO \"Сост_сч\""));
    }
    QSqlDatabase::removeDatabase("older-table2");
    const BackupFileSet::RestoreResult r = BackupFileSet::restore(dbPath(), folders);
    ASSERT_EQ(r.outcome, BackupFileSet::Outcome::Restored) << r.error.toStdString();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SELECT s.\"W\", s.\"OrganizationINN\", s.\"NeedSend\" FROM \"Сост_сч\" s JOIN "
                       "\"Список_счетчиков\" o ON o.\"Код_сч\" = s.\"код_сч\" WHERE o.\"Улица\" = 'Абрикосовая'"));
    ASSERT_TRUE(q.next());
    EXPECT_DOUBLE_EQ(q.value(0).toDouble(), 1.25);
    // The live row still held an INN before the restore. NULL here shows that the row was replaced
    // as a whole and a column the file lacks is not carried over from the live data.
    EXPECT_TRUE(q.value(1).isNull());
    EXPECT_FALSE(q.value(2).toBool());
}

TEST(BackupFolder, PrivateFolderIsTheOperatorsOwn)
{
    QTemporaryDir cache;
    QString error;
    // The third argument sets the cache root, which keeps the test out of the operator's real
    // cache.
    const QString folder = privateBackupFolder(cache.path(), &error, cache.path());
    ASSERT_FALSE(folder.isEmpty()) << error.toStdString();
    EXPECT_TRUE(folder.startsWith(cache.path()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // Only the owner may read, write or enter the folder. The mask 0777 cuts the file type bits
    // out of st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Opened up by someone: closed again.
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    // Asking for the folder again has to return the same path and also repair its permissions, so
    // the mode is checked on every call and not just at creation.
    EXPECT_EQ(privateBackupFolder(cache.path(), &error, cache.path()), folder);
    ::stat(QFile::encodeName(folder).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(BackupFolder, EachInstallationHasItsOwnFolderHoweverItIsReached)
{
    QTemporaryDir cache, installations;
    const QString first = installations.filePath("first"), second = installations.filePath("second");
    QDir().mkpath(first);
    QDir().mkpath(second);
    // A symbolic link and, further down, a path with ".." both lead to the first installation. The
    // folder must be derived from the resolved path, or one installation would look for its backup
    // in several places.
    ASSERT_TRUE(QFile::link(first, installations.filePath("link")));
    // The error text is optional; a null pointer is accepted.
    const QString folder = privateBackupFolder(first, nullptr, cache.path());
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(QDir(cache.path()).filePath("veltrano/backup/")));
    EXPECT_NE(privateBackupFolder(second, nullptr, cache.path()), folder);
    EXPECT_EQ(privateBackupFolder(installations.filePath("link"), nullptr, cache.path()), folder);
    EXPECT_EQ(privateBackupFolder(first + "/../first/", nullptr, cache.path()), folder);
}

// ---- the two actions ----

namespace {

// Reports monitoring as running and notes pause and resume in the order they come. The map repaint
// is kept in the recorded word, so a test can tell the two kinds of resume apart.
struct FakeMonitoring : NoMonitoring {
    bool running = true;
    QStringList calls;
    bool isRunning() const override { return running; }
    void PauseMonitoring() override { calls << "pause"; }
    bool resumeMonitoring(bool repaintMap, bool) override
    {
        calls << (repaintMap ? "resume+map" : "resume");
        return true;
    }
};

// Keeps the message number and both parameters of every post, so order and content can be compared
// in one step.
struct FakeExchange : NoExchangeProgram {
    QList<QList<qint64>> posts;
    bool postToExchange(quint32 msg, qint64 wParam, qint64 lParam) override
    {
        posts << QList<qint64>{msg, wParam, lParam};
        return true;
    }
};

// Runs the two operator actions against the fixture's database with prompts, monitoring and the
// exchange program replaced. The actions are declared after the objects they refer to and so are
// destroyed before them.
struct ActionsTest : BackupTest {
    ScriptedPrompter prompts;
    FakeMonitoring monitoring;
    FakeExchange exchange;
    std::unique_ptr<WorkstationState> state;
    std::unique_ptr<DataBackupActions> actions;
    QList<bool> loadEnabled;

    void SetUp() override
    {
        // The base comes first: the database path, the connection and the folders used below are
        // prepared there.
        BackupTest::SetUp();
        setPrompter(&prompts);
        state = std::make_unique<WorkstationState>(dir.path(), dir.filePath("veltrano.INI"));
        state->DatabasePath = dbPath();
        state->connectionName = connection;
        actions = std::make_unique<DataBackupActions>(*state, monitoring, exchange);
        // Directs the actions to the test's folders.
        actions->setFolders(folders);
        actions->setLoadDataEnabled = [this](bool on) { loadEnabled << on; };
    }
    void TearDown() override
    {
        setPrompter(nullptr);
        BackupTest::TearDown();
    }
};

} // namespace

TEST_F(ActionsTest, SaveAndRestoreResumeMonitoringAndPauseTheExchangeProgram)
{
    const ControlMaskArray masks = fillFixture();
    state->meters.resize(3);
    // Set after the resize, so that the list has its final size when the masks to be saved are put
    // in. saveData() takes them from here.
    state->meters.masks = masks;

    prompts.answers = {Prompter::Yes};
    actions->saveData();
    EXPECT_EQ(prompts.askedTexts().last(), "Данные сохранены");
    EXPECT_EQ(monitoring.calls, (QStringList{"pause", "resume+map"}));
    EXPECT_FALSE(state->DbOperationPending);
    EXPECT_FALSE(state->BulkUpdate);

    exec("DELETE FROM \"Список_счетчиков\"");
    // Cleared so that the next comparison sees the calls of the restore alone.
    monitoring.calls.clear();
    prompts.answers = {Prompter::Yes};
    actions->restoreData();
    EXPECT_EQ(prompts.askedTexts().last(), "Данные восстановлены");
    EXPECT_EQ(monitoring.calls, (QStringList{"pause", "resume+map"}));
    using protocol::WM_EXCHANGE_PAUSE;
    // The last parameter is 1 to pause and 2 to go on. There is only one pair after both actions,
    // so the save does not disturb the exchange program; only the restore does.
    EXPECT_EQ(exchange.posts, (QList<QList<qint64>>{{WM_EXCHANGE_PAUSE, 0, 1}, {WM_EXCHANGE_PAUSE, 0, 2}}));
    EXPECT_EQ(loadEnabled, QList<bool>{false});   // one restore per run
    // The state records follow the restored rows and their masks.
    ASSERT_EQ(state->meters.meterCount(), 3);
    EXPECT_EQ(state->meters.masks[0].mask, 0x01000001);
    EXPECT_EQ(state->meters.masks[0].key, keyOf("Абрикосовая"));
}

TEST_F(ActionsTest, FailedRestoreStillResumesAndSaysSo)
{
    // The fixture is filled while the arguments are evaluated, so the rows exist before save()
    // begins.
    ASSERT_TRUE(BackupFileSet::save(dbPath(), {folders.primary}, fillFixture()).ok);
    state->meters.resize(3);
    QFile f(QDir(folders.primary).filePath("Table7"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a table file");
    f.close();
    const QStringList before = everything();

    prompts.answers = {Prompter::Yes};
    actions->restoreData();
    EXPECT_EQ(prompts.askedTexts().last(), "Ошибка восстановления данных");
    // Along with the message, the exchange program and monitoring must be released again and the
    // command enabled, as the operator can try once more after a failure.
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(monitoring.calls, (QStringList{"pause", "resume+map"}));
    EXPECT_EQ(exchange.posts.size(), 2);
    EXPECT_EQ(loadEnabled, (QList<bool>{false, true}));

    // Without these two files the folder no longer counts as a backup, and the message changes
    // from an error to "nothing was saved".
    for (const char *name : {"Table7", "Table17"})
        QFile::remove(QDir(folders.primary).filePath(name));
    prompts.answers = {Prompter::Yes};
    actions->restoreData();
    EXPECT_EQ(prompts.askedTexts().last(), "Невозможно восстановить данные.\nДанные не были сохранены.");
}

namespace {

// Every file of a folder (working files included) with its bytes.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden files are included because a leftover working file might be one. An unreadable file
    // gets a marker instead of passing for an empty one.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile f(QDir(folder).filePath(name));
        files.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

// Adds up the sizes of the named files; a name that is not in the map adds 0.
qint64 sizeOf(const QMap<QString, QByteArray> &files, const QStringList &names)
{
    qint64 total = 0;
    for (const QString &name : names)
        total += files.value(name).size();
    return total;
}

} // namespace

// A save on a full disk: each folder keeps the set it had, file for file (or, where the
// disk filled only in the next folder, holds the new set whole), no working file is
// left, and the reason is said in Russian.
TEST_F(ActionsTest, ASaveOnAFullDiskLeavesEachFolderWithAWholeSet)
{
    const ControlMaskArray masks = fillFixture();
    state->meters.resize(3);
    state->meters.masks = masks;
    prompts.answers = {Prompter::Yes};
    actions->saveData();
    ASSERT_EQ(prompts.askedTexts().last(), "Данные сохранены");
    const QMap<QString, QByteArray> earlier = filesIn(folders.primary);
    // The map sorts its keys, hence Table15 before Table2. The exact list also proves that a
    // successful save leaves nothing else behind.
    ASSERT_EQ(earlier.keys(), (QStringList{"Config", "Table1", "Table15", "Table17", "Table2", "Table7"}));
    ASSERT_EQ(filesIn(folders.programTemp), earlier);

    // The data moves on; the new set differs from the earlier one, not in size.
    exec("UPDATE \"Сост_сч\" SET \"W\" = 42");
    // The tables are listed in the order they are written, which the limits below rely on.
    const qint64 oneSet = sizeOf(earlier, {"Table7", "Table2", "Table1", "Table15", "Table17"});
    // Room is given in bytes. Table7 and Table2 plus 100 bytes runs out inside Table1, the third
    // file. One whole set plus Table7 and 100 bytes completes the private folder and fails in the
    // second. The case that replaces the private set must stay last, because the others compare
    // that folder with the earlier set.
    const struct {
        const char *name;
        qint64 room;
        bool primaryReplaced;
    } cases[] = {
        {"no room at all", 0, false},
        {"full at the third table", sizeOf(earlier, {"Table7", "Table2"}) + 100, false},
        {"full in the program's Temp", oneSet + sizeOf(earlier, {"Table7"}) + 100, true},
    };
    QMap<QString, QByteArray> primaryWhenReplaced;
    for (const auto &c : cases) {
        prompts.answers = {Prompter::Yes};
        {
            // The limit holds only inside this block, so the checks afterwards read the folders
            // under normal conditions.
            fulldisk::SimulatedFullDisk full(c.room);
            actions->saveData();
        }
        const QString said = prompts.askedTexts().last();
        // The private folder is written first. If it was completed, the error must name the
        // program's Temp folder instead.
        const QString fullFolder = c.primaryReplaced ? folders.programTemp : folders.primary;
        EXPECT_TRUE(said.startsWith("Ошибка сохранения данных: Ошибка записи файла " + fullFolder + "/Table"))
            << c.name << ": " << qPrintable(said);
        EXPECT_TRUE(said.endsWith(": нет места на диске")) << c.name << ": " << qPrintable(said);
        EXPECT_EQ(filesIn(folders.programTemp), earlier) << c.name;
        if (c.primaryReplaced)
            primaryWhenReplaced = filesIn(folders.primary);
        else
            EXPECT_EQ(filesIn(folders.primary), earlier) << c.name;
        // Only the last two calls belong to this round, since the list keeps growing. Monitoring
        // resumes after a failed save too.
        EXPECT_EQ(monitoring.calls.mid(monitoring.calls.size() - 2), (QStringList{"pause", "resume+map"})) << c.name;
    }
    // The folder that was written is the whole new set: the same a save with room writes.
    prompts.answers = {Prompter::Yes};
    actions->saveData();
    ASSERT_EQ(prompts.askedTexts().last(), "Данные сохранены");
    EXPECT_EQ(primaryWhenReplaced.keys(), earlier.keys());
    // Table2 holds the state rows, where W was changed to 42. It must match a save made with
    // enough room, and the next check makes sure that it really differs from the earlier file;
    // without that, a folder left untouched would pass as replaced.
    EXPECT_EQ(primaryWhenReplaced.value("Table2"), filesIn(folders.primary).value("Table2"));
    EXPECT_NE(filesIn(folders.primary).value("Table2"), earlier.value("Table2"));
    EXPECT_EQ(filesIn(folders.programTemp), filesIn(folders.primary));
}

TEST_F(ActionsTest, NothingWhileAnotherOperationRunsOrWhenDeclined)
{
    fillFixture();
    // The flag must stop both actions before they even ask.
    state->DbOperationPending = true;
    actions->saveData();
    actions->restoreData();
    EXPECT_TRUE(prompts.asked.isEmpty());
    state->DbOperationPending = false;

    // One refusal for each action. Two questions are asked, but monitoring and the exchange
    // program stay undisturbed, so the pause may come only after the answer.
    prompts.answers = {Prompter::No, Prompter::No};
    actions->saveData();
    actions->restoreData();
    EXPECT_EQ(prompts.asked.size(), 2);
    EXPECT_TRUE(monitoring.calls.isEmpty());
    EXPECT_TRUE(exchange.posts.isEmpty());

    // No objects: nothing written, still "Данные сохранены".
    exec("DELETE FROM \"Список_счетчиков\"");
    prompts.answers = {Prompter::Yes};
    actions->saveData();
    EXPECT_EQ(prompts.askedTexts().last(), "Данные сохранены");
    // With an empty object list no file appears, and an existing backup would not be replaced by
    // an empty one.
    EXPECT_FALSE(QFile::exists(QDir(folders.primary).filePath("Table1")));
}
