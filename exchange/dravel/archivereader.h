#pragma once
// readArchive: reads one Dravel meter's archives into its dump file (.dvz): the
// header and configuration, then the hourly, daily, monthly, yearly and event
// sections, newest record first. It replaces or appends to an earlier dump, resumes
// an interrupted reading, reports progress to the workstation and leaves its result
// in flags().ArchiveResult.
//
// An earlier dump is never destroyed before the new one is complete: the new file is
// written under a temporary name (protocol::DumpWriter) and takes the old one's place
// only when the reading ends with a result that keeps it; a failed or stopped reading
// leaves the old dump as it was, and the resume files beside it.
#include "exchange/dravel/archiverules.h"
#include "exchange/dravel/dravelsession.h"
#include "exchange/engine/exchangecontext.h"
#include "protocol/dumpfile.h"
#include "protocol/dumprecords.h"
#include "protocol/messages.h"

#include <QString>
#include <functional>
#include <memory>

namespace exchange {
class InStepAsking;
}

namespace exchange::dravel {

class DravelArchiveReader {
public:
    // `session` (optional) receives the version, the Flash date and the retry count the
    // reading used, which the poll and the impulse-input control share.
    explicit DravelArchiveReader(ExchangeContext &ctx, DravelSession *session = nullptr);
    ~DravelArchiveReader();
    DravelArchiveReader(const DravelArchiveReader &) = delete;
    DravelArchiveReader &operator=(const DravelArchiveReader &) = delete;

    // One reading of meter `number`; `request` is bits 0-7 of the request (bit 2
    // append, bit 3 date range). The result goes to flags().ArchiveResult.
    void readArchive(qint32 number, int request);

    // The collector a collector archive is read through; by default the number the
    // link served when the reading began (the collector's own after a list read).
    std::function<quint32()> collectorNumber;


    // Answer kinds of decodeArchiveAnswer.
    enum DecodeKind : int {
        DecodeVersion = 0,
        DecodeSchemes = 7,
        DecodeClock = 16,
        DecodeSectionHeader = 17,   // + section (17 .. 21)
        DecodeTotal = 22,           // + selector j (22 .. 32)
        DecodeDateSearch = 33,
        DecodeFlashStatus = 34,
    };

private:
    struct Request {
        uint8_t command = 0;
        uint8_t p[5] = {0, 0, 0, 0, 0};
        int answerLength = 16;
        QString logText;
    };
    enum class Outcome { Answered, Stopped, Failed };
    struct Reading;

    // Steps of the reading; each returns the ArchiveReadResult to end with, or -1 to
    // go on.
    int prepareLink(Reading &r);
    int readVersion(Reading &r);
    int readFlashStatus(Reading &r);
    int chooseFileAndMode(Reading &r);
    int openDump(Reading &r);
    int readConfiguration(Reading &r);
    int readSections(Reading &r);
    int readSection(Reading &r, int section);
    int takeSectionRing(Reading &r, int section);
    int searchDates(Reading &r, int section);
    int readRecords(Reading &r, int section);
    // One record's parts into `record`; `present` false when the meter has no such
    // record. Continue, or the result to end with.
    int readRecord(int section, int index, protocol::DumpRecord &record, bool &present);
    // The record at `index` of `section`, kept at `offset` of the dump, asked again
    // there (the line went out of step since).
    int rereadKeptRecord(Reading &r, int section, int index, qint64 offset);
    int readEvents(Reading &r);
    // One item of the configuration: `request` asked in step, its answer decoded by
    // `decode`; with `bytesOf`, the answer's bytes added to the dump (put in the same
    // place when the item is asked again).
    int askConfigurationItem(Reading &r, const Request &request, const std::function<void()> &decode,
                             const std::function<QByteArray()> &bytesOf = {});
    // The reading's result for an outcome of withRetries() (Continue when answered).
    static int resultOf(Outcome outcome);
    int copyOldRecords(Reading &r, int section);
    int mergeOldEvents(Reading &r);
    int finish(Reading &r, int result);
    void end(Reading &r, int result);

    // One request, once.
    int exchange(const Request &request);
    // The retry rule of every request from the Flash status on. With `feRepeats`, an
    // answer whose byte 5 is 0xFE is asked again without counting a try.
    Outcome withRetries(const Request &request, bool feRepeats = false);
    // The link tries of the collector preamble and the version request; with
    // `stepSpeed`, a COM port without a modem is reopened one speed lower after each
    // failed try. *portFailed when a port could not be reopened.
    Outcome withLinkTries(const Request &request, bool stepSpeed, bool *portFailed);

    void decodeArchiveAnswer(int kind, int system = 0);
    int appendToDump(Reading &r, const QByteArray &bytes);
    // Says the failed write of the dump once and gives the reading's result for it.
    int writeFailed(Reading &r);
    void postProgress(Reading &r, uint32_t k, int section);
    protocol::ResumeState resumeStateOf(const Reading &r) const;
    // The reading a file interrupted now is kept as: number, sections, start.
    protocol::ResumeOrigin originOf(const Reading &r) const;
    void joinEarlierDump(Reading &r);
    void setStatus(const QString &text);
    void logLine(const QString &text);
    quint8 answerByte(int k) const;
    QByteArray answerBytes(int from, int count) const;
    bool overComPortWithoutModem() const;
    bool overModem() const;

    ExchangeContext &ctx_;
    DravelSession *session_ = nullptr;
    protocol::DumpHeader header_;
    SectionRing ring_;                // of the section being read
    int dateIndex_[2] = {0, 0};       // found indexes of the to-date and the from-date
    int versionNumber_ = 0;
    QString numberText_;              // the meter's 8-digit number from its version answer
    std::unique_ptr<InStepAsking> inStep_;   // from the configuration to the last event
};

} // namespace exchange::dravel
