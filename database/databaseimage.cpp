/*
 * Copies a database out of an open Qt connection as one byte array. databaseImage reaches SQLite
 * through nativeHandle, and markImageWal edits the finished bytes without needing a connection.
 */
#include "database/databaseimage.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace dispatcherdb {

namespace {
// The file format's write and read version bytes: 2 is WAL.
constexpr int WriteVersionOffset = 18;
constexpr int ReadVersionOffset = 19;
constexpr char WalVersion = 2;
} // namespace

sqlite3 *nativeHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The type name is compared before the cast below, which is valid only for a variant holding a
    // sqlite3 pointer.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

bool databaseImage(const QSqlDatabase &db, const QString &schema, QByteArray *image, QString *error)
{
    sqlite3 *handle = nativeHandle(db);
    if (!handle) {
        *error = QStringLiteral("соединение с базой данных не открыто");
        return false;
    }
    sqlite3_int64 size = 0;
    // With flags 0 SQLite allocates the returned buffer and the caller owns it, hence the copy
    // into *image before sqlite3_free.
    unsigned char *bytes = sqlite3_serialize(handle, schema.toUtf8().constData(), &size, 0);
    if (!bytes) {
        *error = QStringLiteral("не хватает памяти для копии базы данных %1 (%2)")
                     .arg(schema, QString::fromUtf8(sqlite3_errmsg(handle)));
        return false;
    }
    *image = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size));
    sqlite3_free(bytes);
    return true;
}

void markImageWal(QByteArray &image)
{
    // A size above 19 means both bytes, 18 and 19, exist; a shorter image is left unchanged.
    if (image.size() > ReadVersionOffset) {
        image[WriteVersionOffset] = WalVersion;
        image[ReadVersionOffset] = WalVersion;
    }
}

} // namespace dispatcherdb
