#pragma once
// Writing and reading archive dump files.
//
// A reading never destroys the dump it replaces before the new one is complete:
// DumpWriter writes under a temporary name beside the target, and only commit() puts
// the finished file in the target's place, in one rename. A reading that fails or is
// stopped discards its file (abort) or keeps it for resuming as <name>.part with its
// state in <name>.dat (suspend); in both cases the earlier dump stays as it was.
// An appending reading reads the earlier dump's records with DumpReader while the
// earlier dump is still in place; commit(KeepPreviousAsBackup) then leaves it as
// <number>.bak.
#include "protocol/dumpnames.h"
#include "protocol/dumprecords.h"
#include "platform/replacingfile.h"

#include <QFile>
#include <QString>
#include <optional>

namespace protocol {

constexpr char ErrorWriteFileText[] = "Error write file";
constexpr char ErrorReadFileText[] = "Error read file";

class DumpWriter {
public:
    // The dump `dumpName` in `folder` ('\' read as '/'; empty: the current folder).
    DumpWriter(const QString &folder, const QString &dumpName);
    ~DumpWriter();   // a working file still open is discarded, as by abort()
    DumpWriter(const DumpWriter &) = delete;
    DumpWriter &operator=(const DumpWriter &) = delete;

    QString targetPath() const { return target_; }
    bool targetExists() const;

    // Starts a new working file: 256 zero bytes stand for the header, and writing
    // continues from there.
    bool create();

    enum class ResumeOutcome {
        NoResumeFiles,   // <name>.part and <name>.dat are not both there: create() instead
        Resumed,         // *state filled; writing continues at the file's end
        InvalidState,    // <name>.dat is not a resume state; both files left as they were
        Failed,          // a file step failed (errorString); resume files left where they were
        NotOurs          // another reading's files: set aside, create() instead
    };
    // Takes up an interrupted reading: reads <name>.dat, makes <name>.part the working
    // file and moves <name>.dat to <name>.~dat (replacing an older one), which goes when
    // the reading ends (commit, suspend, abort or the writer's end). With `own`,
    // only the reading whose origin <name>.dat records is taken up: for another (or an
    // unrecorded one) both files are set aside (NotOurs, *asideName the .part's new
    // name) and never continued.
    ResumeOutcome resume(ResumeState *state, const std::optional<ResumeOrigin> &own = std::nullopt,
                         QString *asideName = nullptr);

    // The origin <name>.dat records for its interrupted reading, when it records one.
    std::optional<ResumeOrigin> resumeOrigin() const;

    bool isOpen() const { return file_.isOpen(); }
    qint64 size() const;   // also the write position: records are always added at the end

    bool append(const QByteArray &bytes);
    bool append(const DumpRecord &record) { return append(record.toBytes()); }
    bool append(const EventRecord &event) { return append(event.toBytes()); }
    // Adds `length` zero bytes at the end: an area whose slots are filled by writeAt().
    bool reserve(qint64 length);
    // Overwrites bytes inside what is already there (never past the end), so records can
    // be placed from an area's end back; the write position stays at the end.
    bool writeAt(qint64 offset, const QByteArray &bytes);
    // Bytes already written (e.g. the last event), empty when out of range or on failure.
    QByteArray readAt(qint64 offset, qint64 length);

    // The header goes in last, at offset 0; the write position stays at the end.
    bool writeHeader(const DumpHeader &header);
    std::optional<DumpHeader> readHeader();

    enum class CommitMode {
        Replace,                // the finished file takes the target's place
        KeepPreviousAsBackup    // an earlier target becomes <number>.bak first (appending)
    };
    // Puts the working file in the target's place in one rename. On failure the working
    // file stays open (errorString), so the caller can still suspend or abort.
    bool commit(CommitMode mode = CommitMode::Replace);

    // Discards the working file, also one taken over from <name>.part by resume(); the
    // target and any remaining resume files are untouched. A reading that stops after
    // resuming ends with suspend(), not abort().
    void abort();

    enum class SuspendOutcome {
        Removed,     // no records yet (size <= keepAbove): the working file is deleted
        Suspended,   // now <name>.part, with `state` in <name>.dat
        Failed       // errorString; whatever was written stays on disk
    };
    // Ends an interrupted reading. The header should have been written.
    // `origin` is kept with the state for the reading that takes the file up.
    SuspendOutcome suspend(const ResumeState &state, qint64 keepAbove = DravelDataOffset,
                           const std::optional<ResumeOrigin> &origin = std::nullopt);

    // The reason of the last failure; a file step's is Russian ("нет места на диске").
    QString errorString() const { return error_; }

private:
    bool fail(const QString &text);
    bool failedFile();   // the working file's reason, as fail()
    bool linkTargetAsBackup();
    QString sibling(const QString &name) const;
    // The used-up state of the reading taken up by resume() goes once that reading ends.
    void forgetUsedState();

    QString folder_;
    QString name_;
    QString target_;
    platform::ReplacingFile file_;
    QString error_;
    QString usedState_;   // <name>.~dat of the reading taken up, while it runs
};

// Read-only access to a finished dump (the earlier dump of an appending reading).
class DumpReader {
public:
    // Reads the header; false when the file cannot be opened or holds no whole header.
    bool open(const QString &path);
    void close() { file_.close(); }
    bool isOpen() const { return file_.isOpen(); }

    const DumpHeader &header() const { return header_; }
    // The index-th record of a section, 0 = the newest; nothing past the header's count
    // or the file's end.
    std::optional<DumpRecord> record(int section, uint32_t index);
    std::optional<EventRecord> event(uint32_t index);
    QByteArray read(qint64 offset, qint64 length);

    QString errorString() const { return file_.errorString(); }

private:
    std::optional<qint64> entryOffset(int section, uint32_t index, int entrySize) const;

    QFile file_;
    DumpHeader header_;
};

} // namespace protocol
