/*
 * Gives each test its own dispatcher database file, deleted with the temporary folder, and helpers
 * to fill it. SetUp creates the file and opens it under a connection name; exec, insert,
 * addHeatSystem and schemeIndex then work through `db`, and TearDown lets go of it. A failed
 * ASSERT in a helper leaves only that helper, so the test itself runs on, marked as failed.
 */
#pragma once
// A new dispatcher database in a temporary folder, and a way to add heat systems.
#include "database/dispatcherdb.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

struct DbFixture : ::testing::Test {
    QTemporaryDir dir;
    // Qt keeps connections by name, and the address of the fixture keeps the names of fixtures
    // alive at the same time apart.
    QString connection = QStringLiteral("test-%1").arg(quintptr(this));
    QSqlDatabase db;

    QString dbPath() const { return dir.filePath(QStringLiteral("ZoveZuve.db")); }

    void SetUp() override
    {
        ASSERT_TRUE(dispatcherdb::create(dbPath()).ok);
        ASSERT_TRUE(dispatcherdb::open(dbPath(), connection).ok);
        db = QSqlDatabase::database(connection, false);
    }
    void TearDown() override
    {
        // Dropped first, because a connection must not be removed from Qt while a QSqlDatabase
        // still refers to it.
        db = QSqlDatabase();
        dispatcherdb::close(connection);
    }

    void exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant &v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " " << sql.toStdString();
    }

    using Fields = std::initializer_list<std::pair<const char *, QVariant>>;

    void insert(const char *table, Fields fields)
    {
        QStringList names, marks;
        QVariantList values;
        for (const auto &f : fields) {
            names << QLatin1Char('"') + QString::fromUtf8(f.first) + QLatin1Char('"');
            marks << QStringLiteral("?");
            values << f.second;
        }
        // Names are put into the statement and values are bound: the fields код_счетчика and
        // индекс give INSERT INTO "Счетчики" ("код_счетчика","индекс") VALUES (?,?).
        exec(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                 .arg(QString::fromUtf8(table), names.join(','), marks.join(',')),
             values);
    }

    // A heat system with its three rows; returns its Код_сч.
    int addHeatSystem(const QString &street, const QString &house, int type, int number,
                      Fields state = {}, Fields channels = {}, bool withChannels = true)
    {
        insert("Список_счетчиков", {{"Улица", street}, {"Дом", house}, {"Type", type}, {"Number", number},
                                    {"Nk", QStringLiteral("0")}});
        QSqlQuery q(db);
        // The new row's key is read back as the highest Код_сч, so this relies on keys that grow.
        q.exec(QStringLiteral("SELECT max(\"Код_сч\") FROM \"Список_счетчиков\""));
        q.next();
        const int key = q.value(0).toInt();
        insert("Сост_сч", {{"код_сч", key}, {"ошибки", false}});
        for (const auto &f : state)
            exec(QStringLiteral("UPDATE \"Сост_сч\" SET \"%1\" = ? WHERE \"код_сч\" = ?").arg(QString::fromUtf8(f.first)),
                 {f.second, key});
        // Without channels there is no Счетчики row and `channels` is not used.
        if (withChannels) {
            insert("Счетчики", {{"код_счетчика", key}, {"индекс", 1}});
            for (const auto &f : channels)
                exec(QStringLiteral("UPDATE \"Счетчики\" SET \"%1\" = ? WHERE \"код_счетчика\" = ?")
                         .arg(QString::fromUtf8(f.first)),
                     {f.second, key});
        }
        return key;
    }

    int schemeIndex(const QString &code)
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT \"индекс\" FROM \"КодыСхем\" WHERE \"КодСхемы\" = ?"));
        q.addBindValue(code);
        q.exec();
        // -1 means that no row has this code, or that the query failed.
        return q.next() ? q.value(0).toInt() : -1;
    }
};
