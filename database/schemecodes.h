#pragma once
// The scheme codes ("КодСхемы") the programs compare with, letter for letter. Several
// differ only in look-alike letters: a Latin "M" or a Cyrillic "М", a Latin "o" or a
// Cyrillic "о", a Latin "p" or a Cyrillic "р". Each is spelled here once, with \u escapes
// for the letters that are not what they look like; code everywhere else names these.
// The name spells the code's letters; "Latin" marks the one of two look-alike codes
// whose first letter is the Latin M.
#include <QString>

namespace schemecode {

// Cyrillic М.
inline const QString M3zv = QStringLiteral("\u041C[3\u0437\u0432]");      // М[3зв], start-up row 23
inline const QString M2zv = QStringLiteral("\u041C[2\u0437\u0432]");      // М[2зв], start-up row 24
inline const QString M3vp = QStringLiteral("\u041C[3\u0432\u043F]");      // М[3вп], start-up row 25
inline const QString M1z = QStringLiteral("\u041C[1\u0437]");             // М[1з], start-up row 16
inline const QString M3z = QStringLiteral("\u041C[3\u0437]");             // М[3з]
inline const QString M3zp = QStringLiteral("\u041C[3\u0437\u043F]");      // М[3зп]
inline const QString M1v = QStringLiteral("\u041C[1\u0432]");             // М[1в]: flow in the return pipe
inline const QString M2ok = QStringLiteral("\u041C[2o\u043A]");           // М[2oк]: Latin o
inline const QString M2r = QStringLiteral("\u041C[2\u0440]");             // М[2р]
inline const QString M3r = QStringLiteral("\u041C[3\u0440]");             // М[3р]
inline const QString M2rm = QStringLiteral("\u041C[2\u0440\u043C]");      // М[2рм]
inline const QString M3rm = QStringLiteral("\u041C[3\u0440\u043C]");      // М[3рм]
inline const QString M2i = QStringLiteral("\u041C[2\u0438]");             // М[2и]

// Latin M.
inline const QString M2z = QStringLiteral("M[2\u0437]");                  // M[2з]: two-flow heating, the leak check's
inline const QString M1o = QStringLiteral("M[1\u043E]");                  // M[1о]: Cyrillic о, dead-end hot water
inline const QString M2o = QStringLiteral("M[2o]");                       // M[2o]: Latin o, hot water with circulation
inline const QString M1 = QStringLiteral("M[1]");                         // M[1]: heating or hot water
inline const QString M1p = QStringLiteral("M[1p]");                       // M[1p]: Latin p
inline const QString M3rLatin = QStringLiteral("M[3\u0440]");             // M[3р]: Cyrillic р, three programmed channels

// No letter.
inline const QString Bare1 = QStringLiteral("[1]");
inline const QString Bare2r = QStringLiteral("[2\u0440]");                // [2р]: Cyrillic р

} // namespace schemecode
