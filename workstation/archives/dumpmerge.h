#pragma once
// Merging several dump files of one meter into one dump "~" + serial + ".dvz" in the
// folder of the base file (the last of the list): section by section the union of the
// files' records by time, each time once, records with damaged dates left out
// (docs/damaged-records.md); events as the base's, then the other files' older ones.
// The source files are never changed; the merged file appears only when complete.
#include <QString>
#include <QStringList>
#include <functional>

namespace ws {

struct MergeOutcome {
    bool written = false;
    QString mergedPath;
    int mergedCount = 0;   // files that went into the merge
};

// `files` sorted by name without case, the base last. `say` gets every message (the
// files left out, and with `report` the closing line); none: the prompter's boxes.
// `outPath`: where the merged dump goes instead of "~" + serial + ".dvz" beside the base;
// it must not be one of `files`. `everyFile`: nothing is written when a file would be
// left out.
MergeOutcome MergeArchiveDumps(const QStringList &files, bool report,
                               const std::function<void(const QString &)> &say = {},
                               const QString &outPath = QString(), bool everyFile = false);

// The list sorted as the merge action sorts it: by file name, case ignored.
QStringList sortedForMerge(QStringList files);

} // namespace ws
