#pragma once
// Dated copies of a dump in the bd_bak subfolder, made before the dump is replaced or
// appended to, so an older state of the archive can be found by its date.
#include <QDateTime>
#include <QString>

namespace protocol {


// True when the hours of the file's age (now - last write, taken as whole days and a
// time of day) are not 0: whole days are ignored, so 24 h 30 min gives false and
// 1 h 5 min gives true. Both times are naive local times.
bool datedCopyDue(const QDateTime &lastWrite, const QDateTime &now);

enum class DatedCopyResult {
    NoFile,        // no dump to copy
    NotDue,        // datedCopyDue said no
    Copied,
    FolderFailed,  // bd_bak could not be created: the reading must end (errorText)
    CopyFailed     // the copy itself failed (errorText); the dump is untouched
};

struct DatedCopyOutcome {
    DatedCopyResult result = DatedCopyResult::NoFile;
    QString copyPath;    // bd_bak/<base>_DDMMYY<ext> when a copy was due
    QString errorText;
};

// Copies folder/dumpName to folder/bd_bak/<base>_DDMMYY<ext> (the date of its last write)
// when datedCopyDue, creating bd_bak when missing and replacing a copy of the same name.
// The copy keeps the dump's last-write time.
DatedCopyOutcome makeDatedCopy(const QString &folder, const QString &dumpName,
                               const QDateTime &now);

} // namespace protocol
