#pragma once
#include <QStringList>
#include <QTextStream>

namespace dumptool {

// dumptool repair IN OUT: the repaired copy of IN written to OUT; the repair's
// message on one line. Exit code 0 written, 1 refused, 2 usage.
int runRepair(const QStringList &args, QTextStream &out, QTextStream &err);

// dumptool merge OUT IN...: the inputs sorted by name without case, the last the
// base, merged into OUT; the merge's messages one per line. Exit code 0 written,
// 1 refused, 2 usage.
int runMerge(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace dumptool
