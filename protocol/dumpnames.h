#pragma once
// Names of dump files and of the files kept beside them: the dump itself
// (<number>.dvz / .km5, or <number>_<DDMMYY>_<DDMMYY>.dvz for a date range), the
// previous dump of an appending reading (<number>.bak), the resume files of an
// interrupted reading (<name>.part, <name>.dat, <name>.~dat) and the dated copies
// in the bd_bak subfolder. Folders may be given with '\' (as stored in settings);
// every path built here uses '/'.
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace protocol {

enum class DumpKind { Dravel, Km5 };

// ".dvz" or ".km5".
QString dumpExtension(DumpKind kind);

// A date of an archive period: day, month, two-digit year.
struct DumpDate {
    int day = 0;
    int month = 0;
    int year = 0;
};

// "DDMMYY", every part two digits, the year mod 100.
QString DateRangeText(const DumpDate &date);

// "1234567.dvz": the meter number in decimal, no leading zeros.
QString dumpFileName(uint32_t meterNumber, DumpKind kind);
// "17_050324_100424.dvz": from-date first.
QString dateRangeDumpFileName(uint32_t meterNumber, const DumpDate &from, const DumpDate &to,
                              DumpKind kind = DumpKind::Dravel);

// "17.bak" for "17.dvz" or "17.km5": the dump name without its extension, plus ".bak".
QString backupFileName(const QString &dumpName);
// Resume files: the whole dump name plus ".part", ".dat" and ".~dat".
QString partFileName(const QString &dumpName);
QString resumeStateFileName(const QString &dumpName);
QString usedResumeStateFileName(const QString &dumpName);

constexpr char DatedCopyFolderName[] = "bd_bak";
// "17_050324.dvz": the dump name without its extension, '_', DDMMYY of the last write,
// the dump's extension.
QString datedCopyFileName(const QString &dumpName, const QDateTime &lastWrite);

// `folder` + '/' + `name`, '\' in the folder read as '/'; an empty folder gives `name`.
QString dumpPath(const QString &folder, const QString &name);

} // namespace protocol
