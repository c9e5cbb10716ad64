#pragma once
// readArchive: reads a KM-5 meter's clock, totals, configuration memory and its
// hourly, daily, monthly, yearly and event archives into <number>.km5 in the archive
// folder, replacing the earlier dump or appending the newer records to it.
//
// The dump is written beside its target and takes the target's place only at the end
// (protocol/dumpfile.h), so an earlier dump is never lost to a failed reading:
// - a reading that replaces keeps the earlier dump when it fails or is stopped; with
//   no earlier dump, what was read is kept, its header counts matching its records;
// - an appending reading that fails or is stopped before the sections keeps the
//   earlier dump as it was; once in the sections, the sections it completed hold the
//   new records and then the earlier ones, and every other section holds exactly the
//   earlier dump's records, so the header counts always describe the records in the
//   file and the next append reads on from the earlier newest record. The earlier
//   dump stays beside it as <number>.bak.
// - an appending reading of a dump whose own reading ended early (sections it never
//   reached) replaces it, so no records are left out between its newest and the older
//   ones it never got.
#include "exchange/engine/exchangecontext.h"
#include "exchange/km5/km5dump.h"
#include "protocol/dumpfile.h"

#include <functional>
#include <memory>

namespace exchange {
class InStepAsking;
}

namespace exchange::km5 {

// decodeArchiveAnswer kinds.
enum ArchiveDecodeKind : int {
    ArchiveDecodeVersion = 0,
    ArchiveDecodeClock = 16,
    ArchiveDecodeSectionHeader = 17,   // + section
    ArchiveDecodeTotals = 22,          // + position of item 1, 2, 3, 4, 5, 7
    ArchiveDecodeSearch = 33,
    ArchiveDecodeRecord = 34,
    ArchiveDecodeEvent = 35,
    ArchiveDecodeSearchRecord = 36,
};

class Km5ArchiveReader {
public:
    // Tries of every request of a reading.
    static constexpr int ReadTries = 10;

    explicit Km5ArchiveReader(ExchangeContext &context);
    ~Km5ArchiveReader();

    // Leaves its ArchiveReadResult in flags().ArchiveResult; the read is a run of its own (its stop ends it only).
    void readArchive(qint32 number, int request);
    // Decodes an answer of the given kind, `a` from its first byte.
    void decodeArchiveAnswer(int kind, const quint8 *a);

private:
    enum class Mode { New, Replace, Append };

    void begin(qint32 number);
    bool readVersion(qint32 number);
    bool openDump(qint32 number, int request);
    bool askReplaceOrAppend(int request, Mode &mode);
    bool takePreviousDump();
    bool readHead();
    // One item asked so that the line stays in step (exchange/link/instepasking.h):
    // `askOnce` asks it and takes its answer (false when the reading ends, result_
    // set); with `bytesOf`, the answer's bytes go into the dump, and into the same place
    // when the item is asked again.
    bool askInStep(const std::function<bool()> &askOnce, const std::function<QByteArray()> &bytesOf = {});
    // What InStepAsking gave: true to go on; else result_ is set.
    bool answered(int asked);
    // The line stayed out of step: logged, result_ set; gives what ends the item.
    int outOfStepEnd();
    bool readSection(int section);
    // The section's header into ring_, kept until the item after it found the line in step.
    bool askHeaderInStep(int section);
    bool searchNewerInStep(int section, int &count);
    bool searchNewer(int section, int &count);
    bool readRecords(int section, int count);
    bool endSection(int section, int newCount);   // false after a failed write
    int copyPrevious(int section);
    int mergePreviousEvents();
    void keepPreviousFrom(int section);
    void finishDump();
    void end();

    // One request: logs `logText`, then up to ReadTries tries; a stop (when checked)
    // ends the reading with 2, a failure with `failResult`.
    bool ask(const QString &logText, int answerLength, int failResult, bool stopCheck = true);
    void postProgress(int section, int i, int count);
    bool appendToDump(const QByteArray &bytes);   // false once a write failed
    // One record or event of section h into entry_; false with result_ set.
    bool readEntry(int h, int index);
    // The entry kept last: its index in the ring and its place in its section (in
    // pending_ while an appending reading holds the section there).
    struct KeptEntry {
        int index = -1;
        qint64 offset = 0;
    };
    bool rereadKeptEntry(int h, const KeptEntry &kept);
    // Says the failed write once; the reading ends with ArchiveWriteError.
    void writeFailed();
    void errorMessage(const char *text);

    ExchangeContext &ctx_;
    std::unique_ptr<InStepAsking> inStep_;   // from the configuration to the last event
    int result_ = 3;
    protocol::DumpHeader header_;
    std::unique_ptr<protocol::DumpWriter> writer_;
    protocol::DumpReader previous_;
    std::array<protocol::DumpSectionEntry, protocol::DumpSectionCount> previousEntries_{};
    Mode mode_ = Mode::New;
    bool sectionsReached_ = false;
    bool writeFailed_ = false;
    QString numberText_;
    int versionNumber_ = 0;
    PostedPercent posted_;

    // Answer state of the section being read.
    SectionRing ring_;
    bool searchFound_ = false;
    int searchIndex_ = 0;
    RecordHour searchHour_;
    QByteArray entry_;      // the record or event just read, in dump form
    QByteArray pending_;    // an appending reading's new entries of the section
    int pendingSection_ = -1;   // the section whose entries pending_ holds
};

} // namespace exchange::km5
