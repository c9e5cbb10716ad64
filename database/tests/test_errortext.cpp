// What SQLite says of a refused statement reaches the operator in Russian first, the
// library's own text after it in parentheses.
#include "database/errortext.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// Each case feeds one library message to russianErrorText() and compares the whole result. The
// next test sends a message from a real refused query down the same path.
TEST(DatabaseErrorText, RussianFirstTheLibrarysTextInParentheses)
{
    // Some messages carry Qt's driver phrase after SQLite's words, so a match must tolerate
    // trailing text. From "no such column: s.ErrorIB Unable to execute statement" only ErrorIB may
    // be quoted, without the table prefix. The last entry shows the general answer for unmatched
    // text.
    const struct {
        const char *library;
        const char *russian;
    } cases[] = {
        {"database or disk is full Невозможно получить строку", "нет места на диске"},
        {"attempt to write a readonly database", "база данных доступна только для чтения"},
        {"disk I/O error", "ошибка ввода-вывода"},
        {"database is locked", "база данных занята другой программой"},
        {"no such table: Сост_сч", "в базе данных нет таблицы \"Сост_сч\""},
        {"no such column: s.ErrorIB Unable to execute statement", "в базе данных нет поля \"ErrorIB\""},
        {"something else entirely", "запрос к базе данных отклонен"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(dispatcherdb::russianErrorText(QString::fromUtf8(c.library)),
                  QString::fromUtf8(c.russian) + QStringLiteral(" (") + QString::fromUtf8(c.library) + QLatin1Char(')'));
    }
}

// SQLite's own message for a column the schema lacks, through Qt's driver.
TEST(DatabaseErrorText, AMissingColumnIsNamedInRussian)
{
    QTemporaryDir dir;
    {
        // The handle and the query live in an inner block because removeDatabase() needs every
        // copy of the connection gone first.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("errortext"));
        db.setDatabaseName(dir.filePath(QStringLiteral("t.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE s (a INTEGER)")));
        EXPECT_FALSE(q.exec(QStringLiteral("SELECT s.ErrorIB FROM s")));
        const QString text = dispatcherdb::russianErrorText(q.lastError().text());
        // Only the beginning is compared, since the text in parentheses belongs to SQLite and Qt.
        EXPECT_TRUE(text.startsWith(QStringLiteral("в базе данных нет поля \"ErrorIB\" ("))) << text.toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("errortext"));
}

} // namespace
