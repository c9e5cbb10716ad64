#pragma once
// One decoding in progress: the open dump, the state it fills, the workstation's
// context, and the steps every table writer shares (folders, opening and closing a
// table, its header block, reading records). A step that must end the decoding
// throws DecodeAbort; ConvertArchiveDump turns it into its result.
#include "workstation/archives/archivetablefile.h"
#include "workstation/archives/convertarchivedump.h"
#include "workstation/archives/decodecontext.h"
#include "workstation/archives/decodedtables.h"
#include "workstation/archives/decodestate.h"

#include <QIODevice>
#include <memory>
#include <QString>
#include <vector>

namespace archives {

struct DecodeAbort {
    int code;
    QString reason;
};

class DecodingSession {
public:
    DecodingSession(ArchiveDecodeState &state, ArchiveDecodeContext &context, QIODevice &dump,
                    const QString &outDir);
    // Removes the files of tables not put in place; a decoding that did not put its
    // tables in place leaves no typed rows either.
    ~DecodingSession();
    DecodingSession(const DecodingSession &) = delete;
    DecodingSession &operator=(const DecodingSession &) = delete;

    ArchiveDecodeState &state;
    ArchiveDecodeContext &context;
    QIODevice &dump;
    QString outDir;
    QString prefix;       // model prefix, one path component

    QString serial() const { return state.ArchiveMeterNumber; }
    QString tableFolder() const { return ArchiveTableFolder(outDir, prefix, serial()); }

    // The records of a section that lie in the file: the count, lowered to the whole
    // records between the section's offset and the file's end or the next section's
    // start, whichever comes first.
    qint64 recordsInFile(int section) const;

    // Creates the meter's table folder when missing ("Не удалось создать папку …"); the
    // first time, removes the tables a killed decoding left there unfinished.
    void ensureTableFolder() const;
    // Creates table `index` in the meter's folder and enters its path.
    void openTable(ArchiveTableWriter &writer, int index);
    // Ends the table; a failed write ends the decoding, naming the file.
    void closeTable(ArchiveTableWriter &writer);

    // Every table is written into a file beside its final name and all are put in
    // place together once the last is written, so a decoding that fails leaves the
    // folder with exactly the tables it had. The file to write table `path` into; a
    // table in its place that cannot be replaced ends the decoding.
    QString stageTable(const QString &path);
    // Where table `path` of this decoding can be read now.
    QString writtenPath(const QString &path) const;
    // Puts every table written in place; a failure ends the decoding.
    void commitTables();
    // The typed rows of record table `index`, empty, for its writer.
    TypedTable &typedRows(int index);

    // Lines 0..6 of a table whose scheme is `schemeCode`.
    QString headerBlock(int8_t schemeCode) const;

    // Bytes of the dump, zeros past its end.
    QByteArray readAt(qint64 offset, qint64 length) const;
    void readInto(qint64 offset, char *bytes, qint64 length) const;
    void readRecord(qint64 offset, RecordBuffer &buffer) const;

    void progressShow(qint64 maximum) const;
    void progressAdvance() const;
    void progressHide() const;

private:
    static void removeLeftoverTables(const QString &folder);
    mutable bool leftoversRemoved_ = false;

    struct StagedTable {
        QString path;
        QString staged;
    };
    std::vector<StagedTable> staged_;
    bool committed_ = false;
    DecodedTables own_;   // where the rows go when the context names no place
};

} // namespace archives
