#pragma once
#include <QStringList>
#include <QTextStream>

namespace dumptool {

// dumptool reference DUMP --from DD.MM.YY --to DD.MM.YY [--root DIR] [--db DB] FILE:
// the dump opened as the processing window opens it, the daily report and period
// chosen, and the reference workbook filled from DIR/Program/Spravka.xlsx into FILE,
// with no window. Exit 0 written; 1 dump refused; 2 usage, settings, database or
// folder; 3 not written (the reason on stderr; a fill that ends early writes nothing).
// Needs a QGuiApplication.
int runReference(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace dumptool
