#pragma once
// A damaged dump repaired into a copy beside it: sections cut to the file's end, the
// records whose dates are damaged (no time, a date that does not exist, off the
// section's chain in its stored order: protocol/sectiondamage.h) left out and every other one
// kept in its stored order, offsets and counts rewritten. The chosen file is never
// changed.
#include <QString>

class WorkProgress;

namespace archives {

struct RepairOutcome {
    int result = 0;          // 1: the file could not be opened
    bool written = false;
    QString outputPath;
    int fixes = 0;
    QString truncation;      // "архив обрезан: …" when the file is shorter than its header says
    QString message;         // what the operator is told, lines joined by "\n"
};

// The name the repaired copy of `path` gets: its folder, the meter number and
// "_recover.dvz".
QString RepairedDumpPath(const QString &path, const QString &meterNumber);

// Repairs `path` into `outputPath` (empty: RepairedDumpPath beside it). The copy
// appears only when complete; an output equal to the input is refused.
RepairOutcome RepairArchiveDump(const QString &path, WorkProgress *progress = nullptr,
                                const QString &outputPath = QString());

} // namespace archives
