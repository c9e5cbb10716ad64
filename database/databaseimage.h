#pragma once
// A whole SQLite database as bytes: a table file or a new database is built in memory
// and put on the disk by the one writer (platform/replacingfile), so a full disk never
// leaves half a file under a good name.
#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

struct sqlite3;

namespace dispatcherdb {

// The SQLite connection behind a Qt one; null when the driver is not SQLite's.
sqlite3 *nativeHandle(const QSqlDatabase &db);

// The bytes of the database `schema` ("main", or the name it was attached under) of
// `db`, as its file would hold them. False with *error when it cannot be taken.
bool databaseImage(const QSqlDatabase &db, const QString &schema, QByteArray *image, QString *error);

// Marks an image as a WAL database, the journal every connection of the programs sets,
// so the file is one from its first open.
void markImageWal(QByteArray &image);

} // namespace dispatcherdb
