#pragma once
// The workstation's decoder of archive dump files: one dump into its configuration,
// events and per-heat-system record tables in a folder for the meter below an
// output folder, leaving the facts of the dump in the decoding state.
#include <QString>

class QIODevice;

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

// Why a dump file is not decoded (the reason names no file).
extern const QString CannotOpenDumpText;       // "невозможно открыть файл"
extern const QString ShorterThanHeaderText;    // "короче заголовка архива": no whole 256-byte header
extern const QString MeterNumberNotReadText;   // "номер счетчика в заголовке не распознан"
// "Файл " + path + " короче заголовка архива", as repair and merge say it.
QString ShortDumpText(const QString &path);


// Decodes `dumpPath` into `outDir` ('\' read as '/'). One decoding at a time: a call
// while one runs is refused.
DecodeResult ConvertArchiveDump(ArchiveDecodeState &state, ArchiveDecodeContext &context,
                                const QString &dumpPath, const QString &outDir);
// The same for a dump already open for reading (a file or bytes in memory).
DecodeResult ConvertArchiveDump(ArchiveDecodeState &state, ArchiveDecodeContext &context, QIODevice &dump,
                                const QString &outDir);

} // namespace archives
