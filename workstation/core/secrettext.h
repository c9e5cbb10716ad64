#pragma once
// Stored forms of the two secrets in the settings file.
//
// The start-up password is only ever compared, never needed back, so the file keeps
// a salted PBKDF2 hash of it. The regional-system password must reach the exchange
// program in clear, so it is kept reversible, scrambled out of plain sight; the
// settings file itself is written readable by its owner only.
// An empty secret is stored as an empty text in both cases.
#include <QString>

namespace ws {

// Stored text of a start-up password; empty for no password.
QString hashStartupPassword(const QString &password);
// True when `typed` is the password whose stored text is `stored`. An empty stored
// text accepts nothing (there is no password to type); an unknown form accepts nothing.
bool verifyStartupPassword(const QString &stored, const QString &typed);

QString scrambleText(const QString &clear);
QString unscrambleText(const QString &stored);

} // namespace ws
