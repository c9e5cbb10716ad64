#pragma once
// Single-byte code pages the stored files use: 1251 for texts, INI files, dumps and
// reports; 866 for map texts. Characters a code page cannot hold become '?'.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace codepage {

QString fromCp1251(const QByteArray &bytes);
// The lines of a cp1251 text file's bytes: CR LF or LF ends a line; a last line end
// makes no empty line after it; no bytes, no lines.
QStringList cp1251Lines(const QByteArray &bytes);
QByteArray toCp1251(const QString &text);

QString fromCp866(const QByteArray &bytes);
QByteArray toCp866(const QString &text);

} // namespace codepage
