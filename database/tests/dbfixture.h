#pragma once
// A new dispatcher database in a private folder, opened under a connection named
// after the running test.
#include "database/dispatcherdb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <ostream>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

class DbFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("ZoveZuve.db"));
        const dispatcherdb::OpenResult created = dispatcherdb::create(path);
        ASSERT_TRUE(created.ok) << created.error.toStdString();
        connection = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        const dispatcherdb::OpenResult opened = dispatcherdb::open(path, connection);
        ASSERT_TRUE(opened.ok) << opened.error.toStdString();
    }
    void TearDown() override { dispatcherdb::close(connection); }

    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }

    // Runs a statement with bound values; fails the test on an error.
    QSqlQuery run(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(db());
        EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << " in " << sql.toStdString();
        for (const QVariant &v : values)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString() << " in " << sql.toStdString();
        return q;
    }

    // Rows of a query as "a|b|c" lines.
    QStringList rows(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = run(sql, values);
        QStringList out;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    QTemporaryDir dir;
    QString path;
    QString connection;
};

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
