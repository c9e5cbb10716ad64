#pragma once
// The workstation's decoder of archive dump files: one dump into its configuration,
// events and per-heat-system record tables in a folder for the meter below an
// output folder, leaving the facts of the dump in the decoding state.
#include <QString>

namespace archives {

struct ArchiveDecodeState;
struct ArchiveDecodeContext;

enum DecodeCode {
    DecodeOk = 0,
    DecodeCannotOpen = 5,   // the dump file cannot be opened; nothing changed
    DecodeRefused = 6,      // not a dump this decoder takes; nothing written
    DecodeFailed = 7        // a folder or a table could not be made; earlier tables stay
};

struct DecodeResult {
    int code = DecodeOk;
    QString reason;          // one line for the operator when code != 0
    bool ok() const { return code == DecodeOk; }
};

// The texts a failed folder ends the decoding with.
extern const QString CannotCreateTempDirectoryText;   // "Cannot create temp directory."
extern const QString CannotCreateDirectoryText;       // "Cannot create directory."

// Decodes `dumpPath` into `outDir` ('\' read as '/'). One decoding at a time: a call
// while one runs is refused.
DecodeResult ConvertArchiveDump(ArchiveDecodeState &state, ArchiveDecodeContext &context,
                                const QString &dumpPath, const QString &outDir);

} // namespace archives
