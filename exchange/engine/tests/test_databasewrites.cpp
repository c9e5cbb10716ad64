// Writes to the dispatcher database while another connection holds its write lock:
// kept, told once, made when the lock ends, a later write of the same key
// replacing the kept one; a refused write is reported and never kept.
#include "exchange/engine/databasewrites.h"

#include "database/dispatcherdb.h"
#include "exchange/testsupport/enginesetup.h"
#include "exchange/testsupport/testdatabase.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace exchange;

const QString Writer = QStringLiteral("databasewrites-writer");

DatabaseWrite setValue(int key, int value)
{
    return [key, value](QSqlDatabase &db, QString *error) {
        return dispatcherdb::execute(db, QStringLiteral("INSERT OR REPLACE INTO t (k, v) VALUES (?, ?)"),
                                     {key, value}, error);
    };
}

class DatabaseWritesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(holder.create(dir.filePath(QStringLiteral("ZoveZuve.db")), QStringLiteral("holder"), this));
        holder.exec(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER)"));
        ASSERT_TRUE(dispatcherdb::open(holder.path(), Writer).ok);
    }
    void TearDown() override
    {
        writes.reset();
        dispatcherdb::close(Writer);
        holder.close();
    }
    QVariant valueOf(int key) const
    {
        return holder.value(QStringLiteral("SELECT v FROM t WHERE k = ?"), {key});
    }
    int linesWith(const QString &text) const { return log.filter(text).size(); }

    QTemporaryDir dir;
    testsupport::TestDatabase holder;
    QStringList log;
    std::unique_ptr<DatabaseWrites> writes = std::make_unique<DatabaseWrites>(
        [] { return QSqlDatabase::database(Writer, false); }, [this](const QString &line) { log << line; });
};

} // namespace

TEST_F(DatabaseWritesTest, WritesKeptDuringALockAreMadeWhenItEndsTheLatestOfAKeyWinning)
{
    holder.exec(QStringLiteral("BEGIN IMMEDIATE"));
    EXPECT_EQ(writes->write(QStringLiteral("a"), setValue(1, 10)), WriteOutcome::Deferred);
    EXPECT_EQ(writes->write(QStringLiteral("b"), setValue(2, 20)), WriteOutcome::Deferred);
    EXPECT_EQ(writes->write(QStringLiteral("a"), setValue(1, 11)), WriteOutcome::Deferred);
    // Tried again from the event loop while the lock lasts: still kept, told once.
    const QString madeLater = QStringLiteral("Отложенные результаты опроса записаны");
    EXPECT_FALSE(testsupport::waitFor([&] { return linesWith(madeLater) > 0; }, 3 * DatabaseWrites::RetryMs));
    EXPECT_EQ(linesWith(QStringLiteral("база данных занята другой программой")), 1) << qPrintable(log.join('\n'));
    holder.exec(QStringLiteral("COMMIT"));

    ASSERT_TRUE(testsupport::waitFor([&] { return linesWith(madeLater) > 0; }, 10000));
    EXPECT_EQ(valueOf(1), QVariant(11));
    EXPECT_EQ(valueOf(2), QVariant(20));
    EXPECT_EQ(linesWith(QStringLiteral("база данных занята другой программой")), 1);
    EXPECT_EQ(linesWith(QStringLiteral("Отложенные результаты опроса записаны")), 1);

    // With the database free again a write is made at once.
    EXPECT_EQ(writes->write(QStringLiteral("a"), setValue(1, 12)), WriteOutcome::Written);
    EXPECT_EQ(valueOf(1), QVariant(12));
}

TEST_F(DatabaseWritesTest, ARefusedWriteIsReportedAndLeavesNothingOfItBehind)
{
    auto refused = [](QSqlDatabase &db, QString *error) {
        return setValue(3, 30)(db, error)
            && dispatcherdb::execute(db, QStringLiteral("INSERT INTO no_such_table VALUES (1)"), {}, error);
    };
    QString error;
    EXPECT_EQ(writes->write(QStringLiteral("c"), refused, &error), WriteOutcome::Failed);
    EXPECT_TRUE(error.contains(QStringLiteral("no_such_table"))) << qPrintable(error);
    EXPECT_FALSE(valueOf(3).isValid());   // its first statement was rolled back
    writes->writeKeptBeforeClose();       // nothing kept: no write and nothing counted
    EXPECT_FALSE(valueOf(3).isValid());
    // Said once, in Russian first, the library's own text in parentheses.
    ASSERT_EQ(log.size(), 1) << qPrintable(log.join('\n'));
    EXPECT_TRUE(log.first().startsWith(QStringLiteral(
        "Результаты опроса не записаны в базу данных: в базе данных нет таблицы \"no_such_table\" (")))
        << qPrintable(log.first());
}

// Failed writes are logged once a polling cycle, and the listener hears that the
// database cannot be written until a write succeeds again.
TEST_F(DatabaseWritesTest, FailedWritesAreSaidOnceACycleUntilOneSucceeds)
{
    QStringList heard;
    writes->setWritableListener([&](bool writable, const QString &text) {
        heard << (writable ? QStringLiteral("writable") : text);
    });
    QStringList keys;   // what the workstation hears of each heat system
    writes->setKeyListener([&](const QString &key, bool written) {
        keys << key + (written ? QStringLiteral(" written") : QStringLiteral(" not written"));
    });
    auto refused = [](QSqlDatabase &db, QString *error) {
        return dispatcherdb::execute(db, QStringLiteral("INSERT INTO no_such_table VALUES (1)"), {}, error);
    };
    for (int cycle = 0; cycle < 2; ++cycle) {
        writes->startCycle();
        EXPECT_EQ(writes->write(QStringLiteral("a"), refused), WriteOutcome::Failed);
        EXPECT_EQ(writes->write(QStringLiteral("b"), refused), WriteOutcome::Failed);
    }
    EXPECT_EQ(linesWith(QStringLiteral("Результаты опроса не записаны в базу данных")), 2);
    ASSERT_EQ(heard.size(), 1);
    EXPECT_TRUE(heard.first().startsWith(QStringLiteral("База данных не записывается: в базе данных нет таблицы")))
        << qPrintable(heard.first());
    EXPECT_TRUE(writes->failing());

    EXPECT_EQ(keys, (QStringList{"a not written", "b not written"}));

    EXPECT_EQ(writes->write(QStringLiteral("a"), setValue(1, 5)), WriteOutcome::Written);
    EXPECT_EQ(heard, (QStringList{heard.first(), QStringLiteral("writable")}));
    EXPECT_FALSE(writes->failing());
    // Only the key written again is current again; "b" stays until its own write is made.
    EXPECT_EQ(keys, (QStringList{"a not written", "b not written", "a written"}));
    EXPECT_EQ(writes->write(QStringLiteral("a"), setValue(1, 6)), WriteOutcome::Written);
    EXPECT_EQ(keys.size(), 3);
}

// A heat system deleted from the object list is written no more: its failed write is
// forgotten at the next cycle, and a later heat system under the same key starts clean.
TEST_F(DatabaseWritesTest, FailedWritesOfHeatSystemsNoLongerListedAreForgotten)
{
    QStringList keys;
    writes->setKeyListener([&](const QString &key, bool written) {
        keys << key + (written ? QStringLiteral(" written") : QStringLiteral(" not written"));
    });
    auto refused = [](QSqlDatabase &db, QString *error) {
        return dispatcherdb::execute(db, QStringLiteral("INSERT INTO no_such_table VALUES (1)"), {}, error);
    };
    const QString gone = heatSystemWriteKey(1), listed = heatSystemWriteKey(2), head = QStringLiteral("impulse head 3");
    for (const QString &key : {gone, listed, head})
        EXPECT_EQ(writes->write(key, refused), WriteOutcome::Failed);
    keys.clear();
    writes->forgetHeatSystemsNotIn({2});
    for (const QString &key : {gone, listed, head})
        EXPECT_EQ(writes->write(key, setValue(1, 1)), WriteOutcome::Written);
    EXPECT_EQ(keys, (QStringList{listed + " written", head + " written"}));
}

TEST(DatabaseWriteKeys, AHeatSystemIsFoundByItsKeyAndNothingElseIs)
{
    EXPECT_EQ(heatSystemOfWriteKey(heatSystemWriteKey(417)), 417);
    for (const char *other : {"impulse head 3", "export mark 5", "heat system ", "heat system x", "heat system 0"})
        EXPECT_EQ(heatSystemOfWriteKey(QString::fromUtf8(other)), 0) << other;
}

TEST_F(DatabaseWritesTest, WritesStillKeptWhenTheProgramClosesAreCounted)
{
    holder.exec(QStringLiteral("BEGIN IMMEDIATE"));
    writes->write(QStringLiteral("a"), setValue(1, 10));
    writes->write(QStringLiteral("b"), setValue(2, 20));
    writes->write(QStringLiteral("a"), setValue(1, 11)); // replaces the kept write of its key
    writes->writeKeptBeforeClose();
    EXPECT_EQ(log.last(), QStringLiteral("Не записано в базу данных результатов опроса: 2"));
    holder.exec(QStringLiteral("ROLLBACK"));
    // Counted and given up: the close's second pass (as the connection ends), the lock
    // gone by then, writes nothing and does not say the kept results were written.
    const int lines = log.size();
    writes->writeKeptBeforeClose();
    EXPECT_FALSE(valueOf(1).isValid());
    EXPECT_FALSE(valueOf(2).isValid());
    EXPECT_EQ(log.size(), lines);
}
