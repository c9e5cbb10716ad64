// Write transactions: the write lock taken at begin, nothing kept unless committed,
// and the same behaviour on every use of a connection, also after it was reopened.
#include "dbfixture.h"

#include <QSqlDatabase>

namespace {

class WriteTransactionTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        run(QStringLiteral("CREATE TABLE notes (n INTEGER)"));
    }

    // Adds row n in a transaction of its own, committed or left to the destructor.
    void addNote(QSqlDatabase database, int n, bool commit)
    {
        dispatcherdb::WriteTransaction tx(database);
        QString error;
        ASSERT_TRUE(tx.begin(&error)) << error.toStdString();
        QSqlQuery q(database);
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO notes (n) VALUES (%1)").arg(n)));
        if (commit) {
            ASSERT_TRUE(tx.commit(&error)) << error.toStdString();
        }
    }

    QStringList notes() { return rows(QStringLiteral("SELECT n FROM notes ORDER BY n")); }
};

} // namespace

TEST_F(WriteTransactionTest, OnlyCommittedWritesStayAndEachUseBehavesAlike)
{
    for (int n = 1; n <= 6; ++n)
        addNote(db(), n, n % 2 == 0);
    {
        dispatcherdb::WriteTransaction tx(db());
        ASSERT_TRUE(tx.begin());
        run(QStringLiteral("INSERT INTO notes (n) VALUES (7)"));
        tx.rollback();
        EXPECT_TRUE(tx.commit());  // nothing left to commit
    }
    EXPECT_EQ(notes(), (QStringList{"2", "4", "6"}));
}

TEST_F(WriteTransactionTest, BeginTakesTheWriteLockAtOnce)
{
    const QString otherName = connection + QStringLiteral("-other");
    ASSERT_TRUE(dispatcherdb::open(path, otherName).ok);
    {
        QSqlDatabase other = QSqlDatabase::database(otherName);
        QSqlQuery noWait(other);
        ASSERT_TRUE(noWait.exec(QStringLiteral("PRAGMA busy_timeout = 0")));

        // Held before anything is written: the other side cannot even begin.
        dispatcherdb::WriteTransaction first(db());
        ASSERT_TRUE(first.begin());
        {
            dispatcherdb::WriteTransaction refused(other);
            QString error;
            EXPECT_FALSE(refused.begin(&error));
            EXPECT_FALSE(error.isEmpty());
        }
        ASSERT_TRUE(first.commit());
        addNote(other, 1, true);
        addNote(db(), 2, true);
    }
    dispatcherdb::close(otherName);
    EXPECT_EQ(notes(), (QStringList{"1", "2"}));
}

TEST_F(WriteTransactionTest, ConnectionClosedAndOpenedAgainStillCommitsAndRollsBack)
{
    addNote(db(), 1, true);
    QSqlDatabase database = db();
    database.close();
    ASSERT_TRUE(database.open());
    addNote(database, 2, false);
    addNote(database, 3, true);
    EXPECT_EQ(notes(), (QStringList{"1", "3"}));
}
