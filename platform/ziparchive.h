#pragma once
// Zip packages (.xlsx, .docx): every entry read into memory, or a new package written
// entry by entry (deflated). Office files are small, so whole entries in memory are fine.
#include <QByteArray>
#include <QList>
#include <QString>

namespace zip {

struct Entry {
    QString name;
    QByteArray data;
};

// False with `error` set when the file is missing or not a readable zip.
bool readAll(const QString &path, QList<Entry> &entries, QString *error = nullptr);
// The package of `entries` as bytes (deflated). False only when memory runs out.
bool pack(const QList<Entry> &entries, QByteArray *bytes);
// Writes a new package at `path` through the one writer (platform/replacingfile.h): the
// file is replaced whole or stays as it was. False with `error` set (Russian) on failure.
bool writeAll(const QString &path, const QList<Entry> &entries, QString *error = nullptr);

} // namespace zip
