#pragma once
// What SQLite or Qt's driver says of a refused statement, told to the operator in
// Russian first, the library's own text after it in parentheses.
#include <QString>

namespace dispatcherdb {

// "нет места на диске (database or disk is full)", "в базе данных нет поля "ErrorIB"
// (no such column: s.ErrorIB)", ...
QString russianErrorText(const QString &libraryText);

} // namespace dispatcherdb
