#pragma once
#include <QStringList>
#include <QTextStream>

namespace dumptool {

// dumptool statement DUMP --kind hourly|daily|monthly|yearly --from DD.MM.YY --to DD.MM.YY
//   [--system N] [--layout standard|supplier|passport] [--root DIR] [--db DB]
//   [--pdf FILE] [--xlsx FILE] [--docx FILE] [--html FILE] (at least one):
// the dump decoded and opened in the report workspace as the processing window does,
// the period chosen, the statement built and written to each file asked, with no
// window; --html only for a standard daily statement of a scheme with a protocol. Exit 0
// written; 1 dump refused; 2 usage, settings, database or folder; 3 the report run's
// result not 0; 4 a file not written. Needs a QGuiApplication.
int runStatement(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace dumptool
