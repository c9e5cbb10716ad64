// Switching to another database file: the check in a connection of its own refuses a
// text file and a database without the dispatcher's tables; a switch takes the masks
// of the ".cfg" beside the new file when its count equals the new row count (each
// entry by the key of its row in "Улица;Дом;Type" order), else mask 1 everywhere.
#include "database/dispatcherdb.h"
#include "workstation/core/workstationstate.h"
#include "workstation/views/databaseswitch.h"

#include <QDataStream>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ws;

namespace {

struct DatabaseSwitchTest : ::testing::Test {
    QTemporaryDir dir;
    WorkstationState state{dir.path(), dir.filePath("veltrano.INI")};

    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A database whose rows have the keys and streets given, in that insertion order.
    void makeDatabase(const QString &file, const std::vector<std::pair<int, const char *>> &rows)
    {
        ASSERT_TRUE(dispatcherdb::create(file).ok);
        ASSERT_TRUE(dispatcherdb::open(file, "fill").ok);
        {
            QSqlQuery q(QSqlDatabase::database("fill", false));
            for (const auto &[key, street] : rows) {
                q.prepare("INSERT INTO \"Список_счетчиков\" (\"Код_сч\", \"Улица\", \"Дом\", \"Type\", \"Number\")"
                          " VALUES (?, ?, '1', 1, ?)");
                q.addBindValue(key);
                q.addBindValue(QString::fromUtf8(street));
                q.addBindValue(key * 10);
                ASSERT_TRUE(q.exec());
            }
        }
        dispatcherdb::close("fill");
    }

    // The mask file as stored: int32 count, then (int32 mask, int32 key) little-endian.
    static void writeMasks(const QString &file, int count, const std::vector<std::pair<int, int>> &entries)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QDataStream out(&f);
        out.setByteOrder(QDataStream::LittleEndian);
        out << qint32(count);
        for (const auto &[mask, key] : entries)
            out << qint32(mask) << qint32(key);
    }

    std::vector<std::pair<int, int>> masks()
    {
        std::vector<std::pair<int, int>> out;
        for (const ControlMaskEntry &e : state.meters.masks)
            out.emplace_back(e.mask, e.key);
        return out;
    }

    void SetUp() override
    {
        makeDatabase(path("first.db"), {{1, "Б"}, {2, "А"}});
        state.DatabasePath = path("first.db");
        state.settings.names.Baz = state.DatabasePath;
        ASSERT_TRUE(dispatcherdb::open(state.DatabasePath, state.connectionName).ok);
        state.meters.resize(2);
    }
    void TearDown() override { dispatcherdb::close(state.connectionName); }

    int rowsSeen()
    {
        QSqlQuery q(QSqlDatabase::database(state.connectionName, false));
        q.exec("SELECT count(*) FROM \"Список_счетчиков\"");
        return q.next() ? q.value(0).toInt() : -1;
    }
};

} // namespace

TEST_F(DatabaseSwitchTest, TheCheckRefusesWhatIsNoDispatcherDatabase)
{
    EXPECT_EQ(checkDispatcherDatabase(path("first.db")), "");
    {
        QFile text(path("notes.db"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("Это не база данных, а просто текст.\n");
    }
    EXPECT_NE(checkDispatcherDatabase(path("notes.db")), "");
    EXPECT_NE(checkDispatcherDatabase(path("missing.db")), "");
    // An SQLite file with other tables.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other");
        db.setDatabaseName(path("other.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("CREATE TABLE t (a)");
        db.close();
    }
    QSqlDatabase::removeDatabase("other");
    const QString why = checkDispatcherDatabase(path("other.db"));
    EXPECT_TRUE(why.contains("нет таблиц базы данных диспетчера")) << why.toStdString();
    // The refused files changed nothing of the workstation's.
    EXPECT_EQ(rowsSeen(), 2);
    EXPECT_EQ(state.DatabasePath, path("first.db"));
}

TEST_F(DatabaseSwitchTest, MasksComeFromTheFileBesideTheNewDatabase)
{
    struct Case {
        const char *name;
        bool cfg;
        int count;
        std::vector<std::pair<int, int>> entries;   // (mask, key) as stored
        std::vector<std::pair<int, int>> expected;  // (mask, key) in list order: А 7, Б 5, В 9
    };
    const Case cases[] = {
        {"without", false, 0, {}, {{1, 7}, {1, 5}, {1, 9}}},
        {"matching", true, 3, {{0x100, 7}, {0, 5}, {0x3000000, 9}}, {{0x100, 7}, {0, 5}, {0x3000000, 9}}},
        // An entry whose key is not its row's gives that row 1.
        {"one off", true, 3, {{0x100, 7}, {0, 6}, {0x3000000, 9}}, {{0x100, 7}, {1, 5}, {0x3000000, 9}}},
        {"other count", true, 2, {{0x100, 7}, {0, 5}}, {{1, 7}, {1, 5}, {1, 9}}},
    };
    for (const Case &c : cases) {
        const QString file = dir.filePath(QStringLiteral("second-%1.db").arg(QString::fromUtf8(c.name).replace(' ', '-')));
        makeDatabase(file, {{5, "Б"}, {7, "А"}, {9, "В"}});
        if (c.cfg)
            writeMasks(file.chopped(3) + ".cfg", c.count, c.entries);
        const DatabaseSwitch done = switchDatabase(state, file);
        ASSERT_TRUE(done.switched) << c.name;
        EXPECT_EQ(done.maskError, "") << c.name;
        EXPECT_EQ(state.DatabasePath, file);
        EXPECT_EQ(state.settings.names.Baz, file);
        EXPECT_EQ(state.controlMaskPath, file.chopped(3) + ".cfg");
        EXPECT_EQ(state.meters.meterCount(), 3) << c.name;
        EXPECT_EQ(state.meters.controlMaskCount, 3) << c.name;
        EXPECT_EQ(masks(), c.expected) << c.name;
        EXPECT_EQ(rowsSeen(), 3);
    }
    // Back to the first file, which has fewer rows: the count follows it.
    ASSERT_TRUE(switchDatabase(state, path("first.db")).switched);
    EXPECT_EQ(state.meters.controlMaskCount, 2);
    EXPECT_EQ(masks(), (std::vector<std::pair<int, int>>{{1, 2}, {1, 1}}));
}

TEST_F(DatabaseSwitchTest, AFileThatCannotBeOpenedChangesNothing)
{
    state.meters.masks[0] = {0x100, 2};
    const DatabaseSwitch done = switchDatabase(state, path("missing.db"));
    EXPECT_FALSE(done.switched);
    EXPECT_NE(done.error, "");
    EXPECT_EQ(state.DatabasePath, path("first.db"));
    EXPECT_EQ(state.settings.names.Baz, path("first.db"));
    EXPECT_EQ(state.meters.masks[0].mask, 0x100);
    EXPECT_EQ(rowsSeen(), 2);
}
