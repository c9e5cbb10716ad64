// readArchive: the link, the version, the file and its mode, the configuration,
// and the end of a reading. The sections are in archivesections.cpp.
#include "exchange/dravel/archivereader.h"

#include "exchange/dravel/archivereader_p.h"
#include "exchange/dravel/dravelcommands.h"
#include "exchange/link/instepasking.h"
#include "exchange/link/modem.h"
#include "platform/replacingfile.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "protocol/dumpbackup.h"
#include "protocol/dumpbytes.h"
#include "protocol/dumpmerge.h"
#include "protocol/dumpnames.h"
#include "protocol/dumptemps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace exchange::dravel {

using namespace protocol;

namespace {

// The tenth failed try redials when the link goes over a modem, which leaves one more try, the
// eleventh, before the request is given up.
constexpr int FailedTriesForRedial = 10;
constexpr int MaxFailedTries = 11;
// An answer whose byte 5 is 0xFE is asked again without counting a try; so many in a
// row count as one failed try, so a meter that keeps answering so cannot hold the
// reading for ever.
constexpr int MaxUncountedRepeats = 50;
constexpr int CollectorPauseMs = 100;
// Tried in this order by withLinkTries: failed try t reopens the port at entry t - 1.
constexpr int StepSpeeds[] = {57600, 38400, 19200, 9600};
constexpr int EepromParts = 10;
constexpr int EepromPartSize = 64;
constexpr int LimitGroups = 3;
constexpr uint8_t SectionHeaderCommandBlock = 10;   // command 16 block of the scheme codes
constexpr uint8_t LimitsBlock = 20;
constexpr uint8_t ClockControl = 3;

} // namespace

// The session may be null: the retry count and the decoded version data are then not passed on,
// and the reading itself goes the same way.
DravelArchiveReader::DravelArchiveReader(ExchangeContext &ctx, DravelSession *session)
    : ctx_(ctx), session_(session), inStep_(std::make_unique<InStepAsking>(ctx.link(), Continue, ArchiveReadError))
{
}

// Defined here, where InStepAsking is a complete type, as std::unique_ptr needs to delete it.
DravelArchiveReader::~DravelArchiveReader() = default;

// --- Link helpers -----------------------------------------------------------------------

void DravelArchiveReader::logLine(const QString &text)
{
    ctx_.log().logLine(text);
}

void DravelArchiveReader::setStatus(const QString &text)
{
    ctx_.setStatusText(2, text);
}

quint8 DravelArchiveReader::answerByte(int k) const
{
    return ctx_.link().answerByte(k);
}

// Copies the bytes, so the result no longer depends on the link's buffer. Nothing checks the
// range: from + count has to stay within the answer length asked for, as 5 + 64 does in a 72-byte
// EEPROM answer.
QByteArray DravelArchiveReader::answerBytes(int from, int count) const
{
    const MeterLink &link = ctx_.link();
    return QByteArray(reinterpret_cast<const char *>(link.answer() + from), count);
}

// COM port number 0 stands for a network link, for which neither this test nor overModem holds.
bool DravelArchiveReader::overComPortWithoutModem() const
{
    const LinkSettings &l = ctx_.link().settings;
    return l.comPort != 0 && l.modemType == 0;
}

bool DravelArchiveReader::overModem() const
{
    const LinkSettings &l = ctx_.link().settings;
    return l.comPort != 0 && l.modemType != 0;
}

// Makes one attempt only; withRetries and withLinkTries decide whether to repeat it. The result is
// ExchangeOk, ExchangeCancelled, or another value that they count as a failed try.
int DravelArchiveReader::exchange(const Request &request)
{
    MeterLink &link = ctx_.link();
    link.makeRequest(request.command, request.p[0], request.p[1], request.p[2], request.p[3],
                      request.p[4]);
    return exchangeRequest(link, request.answerLength);
}

// Repeats one request until it is answered, stopped or out of tries. feRepeats is for requests
// where a NoSuchRecord answer in byte 5 means asking again; without it such an answer counts as
// Answered and the caller has to look at the byte. The log text is written once, not for each try.
DravelArchiveReader::Outcome DravelArchiveReader::withRetries(const Request &request, bool feRepeats)
{
    if (!request.logText.isEmpty())
        logLine(request.logText);
    MeterLink &link = ctx_.link();
    int failed = 0;
    int repeats = 0;
    // Held until the function returns. A stop during an exchange comes back as ExchangeCancelled,
    // and one that falls between two exchanges is caught by the flag test at the top of the loop.
    const MeterLink::CancellableWaits cancellable(link);
    for (;;) {
        if (ctx_.flags().StopRequested)
            return Outcome::Stopped;
        const int r = exchange(request);
        if (r == ExchangeCancelled)
            return Outcome::Stopped;
        if (r == ExchangeOk) {
            if (!feRepeats || answerByte(5) != NoSuchRecord)
                return Outcome::Answered;
            // 49 repeats in a row are free; the 50th falls through and counts as a failed try.
            if (++repeats < MaxUncountedRepeats)
                continue;
        }
        // A failed exchange comes here too, so only an unbroken row of repeats adds up.
        repeats = 0;
        ++failed;
        if (failed == FailedTriesForRedial) {
            if (overModem())
                link.modem().redialLast();
            // Set back to 0 at ten, the count never reaches 11, so only an answer or a stop ends
            // the loop; a modem is redialled at each tenth failure.
            if (ctx_.flags().ArchiveOptions.endlessRetries)
                failed = 0;
        }
        if (failed >= MaxFailedTries)
            return Outcome::Failed;
    }
}

// Gives the opening requests of a reading a fixed number of tries, without redialling and without
// regard to the endless-retries option. With stepSpeed, a COM port without a modem is reopened at
// another speed between tries. *portFailed becomes true when the port did not open, which drops
// the remaining tries; the pointer must not be null.
DravelArchiveReader::Outcome DravelArchiveReader::withLinkTries(const Request &request, bool stepSpeed,
                                                                bool *portFailed)
{
    *portFailed = false;
    if (!request.logText.isEmpty())
        logLine(request.logText);
    MeterLink &link = ctx_.link();
    const int retryCount = overModem() ? 5 : 4;
    if (session_)
        session_->RetryCount = retryCount;
    // The retry count leaves out the first try. On a COM port without a modem 4 retries make 5
    // tries: one at the speed already set and one at each of the four StepSpeeds.
    const int tries = retryCount + 1;
    const MeterLink::CancellableWaits cancellable(link);
    for (int t = 1; t <= tries; ++t) {
        if (ctx_.flags().StopRequested)
            return Outcome::Stopped;
        const int r = exchange(request);
        if (r == ExchangeCancelled)
            return Outcome::Stopped;
        if (r == ExchangeOk)
            return Outcome::Answered;
        // A speed is opened only when a try is left to use it: failed try 4 opens 9600 for try 5,
        // and after try 5 the port is left alone.
        if (stepSpeed && overComPortWithoutModem() && t <= int(std::size(StepSpeeds)) && t < tries) {
            link.closePort(link.settings.comPort);
            if (link.openComPort(StepSpeeds[t - 1]) != 0) {
                *portFailed = true;
                return Outcome::Failed;
            }
        }
    }
    return Outcome::Failed;
}

// --- Decoding ---------------------------------------------------------------------------

void DravelArchiveReader::decodeArchiveAnswer(int kind, int system)
{
    // Works on whatever answer the link holds now, so it has to run before the next request.
    // Section headers and totals are ranges of kinds, base plus section or total number. The
    // system argument matters only for totals and date searches, and an unknown kind changes
    // nothing.
    if (kind == DecodeVersion) {
        header_.setMagic(DravelMagic);
        header_.model = answerByte(11);
        header_.subType = 0;
        for (int i = 0; i < 4; ++i)
            header_.numberBcd[size_t(i)] = answerByte(i);
        header_.setVersionText(answerBytes(5, 6));
        header_.configLength = DravelDataOffset;
        const VersionAnswer v = decodeVersion(answerOf(ctx_.link()));
        numberText_ = v.numberText;
        versionNumber_ = v.versionNumber;
        if (session_) {
            session_->PollData.VersionNumber = v.versionNumber;
            session_->PollData.VersionText = v.versionText;
            session_->PollData.Model = v.model;
        }
    } else if (kind == DecodeSchemes) {
        for (int s = 0; s < HeatSystemCount; ++s)
            header_.schemeCodes[size_t(s)] = answerByte(8 + s);
    } else if (kind == DecodeClock) {
        header_.clock = DumpStamp::read(reinterpret_cast<const uint8_t *>(answerBytes(6, 6).constData()));
    } else if (kind >= DecodeSectionHeader && kind < DecodeSectionHeader + DumpSectionCount) {
        // The 16-bit fields come low byte first: bytes 34 12 read as 0x1234.
        ring_ = ringFromHeader(answerByte(5), uint16_t(answerByte(6) | (answerByte(7) << 8)),
                               uint16_t(answerByte(8) | (answerByte(9) << 8)));
    } else if (kind >= DecodeTotal && kind < DecodeTotal + TotalsPerSystem) {
        // Totals 0 to 6 arrive as two floats, added in double and rounded once at the end; the
        // later ones are a single float. A heat system that is not present gets 0.0, whatever the
        // meter answered. The same bound of 7 picks the longer answer in readConfiguration.
        const int j = kind - DecodeTotal;
        float value = 0.0f;
        if (header_.heatSystemPresent(system)) {
            const quint8 *answer = answerOf(ctx_.link());
            value = j < 7 ? float(double(answerFloat(answer, 8)) + double(answerFloat(answer, 12)))
                          : answerFloat(answer, 8);
        }
        header_.totals[size_t(system)][size_t(j)] = value;
    } else if (kind == DecodeDateSearch) {
        // The mask keeps the index at 0 or 1, so the two searches of a date range do not overwrite
        // each other.
        dateIndex_[system & 1] = answerByte(6) | (answerByte(7) << 8);
    } else if (kind == DecodeFlashStatus) {
        header_.flashDate = decodeFlashDate(answerOf(ctx_.link()));
        if (session_)
            session_->PollData.FlashDate = header_.flashDate;
    }
}

// --- The reading ------------------------------------------------------------------------

void DravelArchiveReader::readArchive(qint32 number, int request)
{
    // The reading's own stop: one meant for it ends it, and none reaches a later run.
    const RunStop::Scope run(ctx_.flags().StopRequested);
    // Holds what belongs to this one run and is handed from step to step. The members header_,
    // ring_ and inStep_ outlive a run, so they are cleared below before anything is read into
    // them.
    Reading r;
    r.number = number;
    r.dateRange = (request & int(ArchiveRequestBits::DateRange)) != 0;
    r.appendAsked = (request & int(ArchiveRequestBits::Append)) != 0;
    r.fromWorkstation = ctx_.flags().ArchivePending;
    r.options = ctx_.flags().ArchiveOptions;
    r.folder = ctx_.archiveFolder();
    // What a reading of this meter that never ended (the program killed) left behind.
    removeStaleDumpTemps(r.folder, quint32(number), DumpKind::Dravel);

    // Step 1.
    header_ = DumpHeader();
    ring_ = SectionRing();
    inStep_->reset();
    numberText_ = QString::number(number);
    // Taken before the link is turned to the meter: it is the collector's address when
    // collectorNumber is not set.
    const quint32 servedBefore = ctx_.link().meterNumber;
    setStatus(QStringLiteral("Счетчик № %1. Чтение архива").arg(number));
    ctx_.link().meterNumber = quint32(number);

    int result = prepareLink(r);
    if (result != Continue) {
        end(r, result);
        return;
    }
    // The collector has to answer a request of its own before the meter is asked. The link carries
    // the collector's number for that one exchange and gets the meter's number back after a pause
    // of 100 ms.
    if (r.options.collector) {
        const quint32 collector = collectorNumber ? collectorNumber() : servedBefore;
        ctx_.link().meterNumber = collector;
        bool portFailed = false;
        Request preamble{CMD_US2_UNITS, {255, 0, 0, 0, 0}, 16, QString()};
        const Outcome o = withLinkTries(preamble, true, &portFailed);
        if (o != Outcome::Answered) {
            end(r, o == Outcome::Stopped ? ArchiveStoppedByUser : ArchiveNoLink);
            return;
        }
        ctx_.link().pause(CollectorPauseMs);
        ctx_.link().meterNumber = quint32(number);
    }
    result = readVersion(r);
    if (result != Continue) {
        end(r, result);
        return;
    }
    // The order matters: the flash status depends on the version number, openDump needs the writer
    // that chooseFileAndMode makes, and the sections go into the dump that openDump opens. The
    // first result other than Continue skips the rest.
    for (auto step : {&DravelArchiveReader::readFlashStatus, &DravelArchiveReader::chooseFileAndMode, &DravelArchiveReader::openDump,
                      &DravelArchiveReader::readSections}) {
        if (result != Continue)
            break;
        result = (this->*step)(r);
    }
    if (result == Continue)
        result = ArchiveRead;
    // finish also runs after a failed or stopped step, because it keeps an unfinished file for
    // resuming and puts the link back.
    end(r, finish(r, result));
}

int DravelArchiveReader::prepareLink(Reading &)
{
    // A COM port needs no exchange mode. For a network link 0 means go on, 3 means the user
    // stopped it, and another value counts as no link.
    if (ctx_.link().settings.comPort != 0)
        return Continue;
    const int mode = setExchangeMode(ctx_, 1, ModeFor::ArchiveRead);
    if (mode == 0)
        return Continue;
    return mode == 3 ? ArchiveStoppedByUser : ArchiveNoLink;
}

// Step 5: the version, with the link tries and the speed stepping.
int DravelArchiveReader::readVersion(Reading &r)
{
    MeterLink &link = ctx_.link();
    link.meterNumber = quint32(r.number);
    Request version{CMD_VERSION, {}, 16, QString()};
    uint8_t bcd[4];
    encodeBcdNumber(quint32(r.number), bcd);
    version.logText = QStringLiteral("Запрос версии: ") + adapterNumberText(bcd[0], bcd[1], bcd[2], bcd[3]);
    bool portFailed = false;
    // With a collector the speeds were already stepped on its own request, so they stay as they
    // are here.
    const Outcome o = withLinkTries(version, !r.options.collector, &portFailed);
    if (o == Outcome::Stopped)
        return ArchiveStoppedByUser;
    if (o != Outcome::Answered)
        return ArchiveNoLink;
    decodeArchiveAnswer(DecodeVersion);
    return Continue;
}

int DravelArchiveReader::readFlashStatus(Reading &)
{
    // Older meters are not asked, and header_.flashDate keeps the value a new DumpHeader gives it.
    if (versionNumber_ >= FlashStatusVersion) {
        Request flash{CMD_FLASH_STATUS, {}, 16,
                      QStringLiteral("Чтение регистра статуса Flash: ") + numberText_};
        const Outcome f = withRetries(flash);
        if (f == Outcome::Stopped)
            return ArchiveStoppedByUser;
        if (f == Outcome::Failed)
            return ArchiveReadError;
        decodeArchiveAnswer(DecodeFlashStatus);
    }
    return Continue;
}

// Step 7: the file's name, and whether it replaces or appends to an earlier dump.
int DravelArchiveReader::chooseFileAndMode(Reading &r)
{
    const ArchivePeriod &period = ctx_.flags().ArchivePeriod;
    if (r.dateRange) {
        r.dumpName = dateRangeDumpFileName(quint32(r.number),
                                           {period.fromDay, period.fromMonth, period.fromYear},
                                           {period.toDay, period.toMonth, period.toYear});
    } else {
        r.dumpName = dumpFileName(quint32(r.number), DumpKind::Dravel);
    }
    r.writer = std::make_unique<DumpWriter>(r.folder, r.dumpName);
    // A date-range dump, or the first dump of a meter, needs no question, no dated copy and no
    // appending.
    if (r.dateRange || !r.writer->targetExists())
        return Continue;

    bool append = r.appendAsked;
    // A request from the workstation already says whether to append, so nobody is asked. Otherwise
    // the operator decides, and an answer other than Yes or No ends the reading as stopped by the
    // user.
    if (!r.fromWorkstation) {
        ctx_.showWindow();
        const Prompter::Answer a = prompter().message(
            QStringLiteral("Чтение архива"),
            QStringLiteral("Файл уже существует. Заменить?\n   Да - заменить, Нет - дописать."),
            Prompter::Question, Prompter::YesNoCancel);
        if (a != Prompter::Yes && a != Prompter::No)
            return ArchiveStoppedByUser;
        append = a == Prompter::No;
    }

    // Made before the existing dump can be replaced. A folder failure ends the reading, while a
    // failed copy is only logged and the reading goes on.
    const DatedCopyOutcome copy = makeDatedCopy(r.folder, r.dumpName, currentClock().now());
    if (copy.result == DatedCopyResult::FolderFailed) {
        prompter().message(QStringLiteral("Программа обмена"), copy.errorText, Prompter::Critical);
        return ArchiveReadError;
    }
    if (copy.result == DatedCopyResult::CopyFailed)
        logLine(copy.errorText);

    if (append) {
        r.appending = true;
        if (!r.old.open(r.writer->targetPath())) {
            logLine(QString::fromLatin1(ErrorReadFileText));
        } else if (!r.old.header().hasDravelMagic()) {
            r.old.close();
            r.appending = false;   // not a Dravel dump: the new one replaces it
        } else {
            for (int a = 0; a < DumpSectionCount; ++a)
                r.oldCounts[a] = r.old.header().sections[size_t(a)].count;
        }
    }
    return Continue;
}

// Steps 8 and 9: resume an interrupted reading, or start a new file and read the
// meter's configuration into it.
int DravelArchiveReader::openDump(Reading &r)
{
    ResumeOrigin own = originOf(r);
    bool continuesNewReading = false;
    // Appending may be asked for while the resume files come from a reading begun as a new file.
    // If they agree in everything but the start, they are resumed as what they are, so the origin
    // passed to resume is changed to match.
    if (r.appending) {
        ResumeOrigin asNew = own;
        asNew.start = ResumeOrigin::NewFile;
        continuesNewReading = r.writer->resumeOrigin() == asNew;
        if (continuesNewReading)
            own = asNew;
    }
    QString aside;
    const DumpWriter::ResumeOutcome resumed = r.writer->resume(&r.saved, own, &aside);
    // The resumed file is a whole new dump, so append mode is dropped and the earlier dump closed;
    // joinEarlier makes finish merge the two after the commit.
    if (resumed == DumpWriter::ResumeOutcome::Resumed && continuesNewReading) {
        r.appending = false;
        r.old.close();
        r.joinEarlier = true;
    }
    if (resumed == DumpWriter::ResumeOutcome::NotOurs) {
        logLine(QStringLiteral("Файл %1 не относится к этому чтению: он отложен как %2")
                    .arg(partFileName(r.dumpName), aside));
    } else if (resumed == DumpWriter::ResumeOutcome::Resumed) {
        const std::optional<DumpHeader> header = r.writer->readHeader();
        if (header) {
            header_ = *header;
            r.resumed = true;
            // A saved section number out of range starts again at section 0 instead of indexing
            // past the sections.
            r.section = r.saved.section < DumpSectionCount ? r.saved.section : 0;
            return Continue;
        }
        // A resumed file without a readable header cannot be continued: it is given up and a new
        // one is created below.
        logLine(QString::fromLatin1(ErrorReadFileText));
        r.writer->abort();
    } else if (resumed != DumpWriter::ResumeOutcome::NoResumeFiles) {
        logLine(r.writer->errorString());
    }

    if (!r.writer->create())
        return writeFailed(r);
    // The configuration is then read at the archive speed; finish goes back to speed index 0.
    if (overComPortWithoutModem() && switchLineSpeed(ctx_, ctx_.link().settings.archiveSpeedIndex) < 0) {
        r.writer->abort();   // a refused speed leaves nothing behind
        return ArchiveNoLink;
    }
    return readConfiguration(r);
}

int DravelArchiveReader::resultOf(Outcome outcome)
{
    // For requests sent through withRetries, where failure is a read error. The opening requests
    // report ArchiveNoLink instead and do not use this.
    return outcome == Outcome::Answered ? Continue
         : outcome == Outcome::Stopped  ? ArchiveStoppedByUser
                                        : ArchiveReadError;
}

int DravelArchiveReader::askConfigurationItem(Reading &r, const Request &request, const std::function<void()> &decode,
                                              const std::function<QByteArray()> &bytesOf)
{
    // The request and the decoder are captured by value, because inStep_ keeps this callable after
    // the function has returned.
    const InStepAsking::Item once = [this, request, decode] {
        const int result = resultOf(withRetries(request));
        if (result == Continue && decode)
            decode();
        return result;
    };
    int result = inStep_->ask(once);
    if (result != Continue)
        return result;
    if (!bytesOf) {
        inStep_->keep(once);
        return Continue;
    }
    // Taken before the append, so it marks where the item's bytes begin. Asking again overwrites
    // them in place, and everything after them keeps its offset.
    const qint64 offset = r.writer->size();
    result = appendToDump(r, bytesOf());
    if (result != Continue)
        return result;
    // r is captured by reference, so this callable must not outlive the reading; end clears
    // inStep_ before readArchive returns.
    inStep_->keep([this, &r, once, bytesOf, offset] {
        const int again = once();
        if (again != Continue)
            return again;
        return r.writer->writeAt(offset, bytesOf()) ? Continue : writeFailed(r);
    });
    return Continue;
}

int DravelArchiveReader::readConfiguration(Reading &r)
{
    // Schemes, clock and totals only fill header_. The file itself receives 10 EEPROM parts of 64
    // bytes, 640 in all, and then 8 bytes for each limit group of each heat system, so the order
    // of the last two loops is the file's layout.
    int result = askConfigurationItem(r, {CMD_READ_BLOCK, {SectionHeaderCommandBlock, 0, 0, 0, 0}, 16,
                                          QStringLiteral("Запрос формул расчета в ТС:")},
                                      [this] { decodeArchiveAnswer(DecodeSchemes); });
    if (result != Continue)
        return result;
    result = askConfigurationItem(r, {CMD_CONTROL, {ClockControl, 0, 0, 0, 0}, 16, QStringLiteral("Запрос Дата/Время:")},
                                  [this] { decodeArchiveAnswer(DecodeClock); });
    if (result != Continue)
        return result;

    for (int s = 0; s < HeatSystemCount; ++s) {
        for (int j = 0; j < TotalsPerSystem; ++j) {
            result = askConfigurationItem(r, {CMD_READ_BLOCK, {0, uint8_t(s), uint8_t(j), 0, 0}, j < 7 ? 32 : 16,
                                              QStringLiteral("Запрос мгновенных значений:")},
                                          [this, j, s] { decodeArchiveAnswer(DecodeTotal + j, s); });
            if (result != Continue)
                return result;
        }
    }
    for (int m = 0; m < EepromParts; ++m) {
        const int offset = EepromPartSize * m;
        // The address goes out as low and high byte, and four parts of 64 make 256, hence m >> 2.
        // Part 5 starts at 320 = 0x140: low byte 0x40, high byte 1.
        result = askConfigurationItem(r, {CMD_READ_EEPROM, {EepromPartSize, uint8_t(offset & 0xFF), uint8_t(m >> 2), 0, 0},
                                          72, QStringLiteral("Чтение EEPROM:")},
                                      {}, [this] { return answerBytes(5, EepromPartSize); });
        if (result != Continue)
            return result;
    }
    for (int s = 0; s < HeatSystemCount; ++s) {
        for (int g = 0; g < LimitGroups; ++g) {
            result = askConfigurationItem(r, {CMD_READ_BLOCK, {LimitsBlock, uint8_t(s), uint8_t(g), 0, 0}, 72,
                                              QStringLiteral("Запрос пороговых значений:")},
                                          {}, [this] { return answerBytes(8, 8); });
            if (result != Continue)
                return result;
        }
    }
    return Continue;
}

int DravelArchiveReader::appendToDump(Reading &r, const QByteArray &bytes)
{
    return r.writer->append(bytes) ? Continue : writeFailed(r);
}

int DravelArchiveReader::writeFailed(Reading &r)
{
    // Logs the writer's error and returns the result code, so a caller can report and leave in one
    // statement.
    logLine(platform::fileWriteFailedText(r.dumpName, r.writer->errorString()));
    return ArchiveWriteError;
}

// The completed reading (now the dump) and the earlier dump (now <number>.bak) joined
// by records, each once; the earlier dump's records older than the reading's follow.
void DravelArchiveReader::joinEarlierDump(Reading &r)
{
    const QString target = r.writer->targetPath();
    const QString earlier = QFileInfo(target).dir().filePath(backupFileName(r.dumpName));
    // A file that cannot be opened gives an empty array, which the size test below turns into no
    // join.
    auto headerOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.read(DumpHeaderSize) : QByteArray();
    };
    const QByteArray base = headerOf(target);
    const QByteArray older = headerOf(earlier);
    // Only a dump of the same model joins; another stays apart as <number>.bak.
    if (base.size() != DumpHeaderSize || older.size() != DumpHeaderSize || base.left(5) != older.left(5)
        || base[6] != older[6])
        return;
    // The target is itself a source of the merge, so it may be replaced only when the joined file
    // is complete, and commit comes last. A failure is logged and does not change the reading's
    // result.
    platform::ReplacingFile joined(target);
    if (joined.open() && writeMergedDump(joined, {{target, base}, {earlier, older}}) && joined.commit())
        return;
    logLine(platform::fileWriteFailedText(r.dumpName, joined.errorText()));
}

ResumeOrigin DravelArchiveReader::originOf(const Reading &r) const
{
    // openDump compares this with the origin saved beside an unfinished file, so a change in
    // number, sections or start keeps the two from being taken for the same reading. Bit a stands
    // for section a; only the hourly and event bits can be missing.
    ResumeOrigin o;
    o.number = quint32(r.number);
    for (int a = 0; a < DumpSectionCount; ++a) {
        const bool taken = (a != HourlySection || r.options.hourly) && (a != EventSection || r.options.events);
        if (taken)
            o.sections |= uint8_t(1u << a);
    }
    o.start = r.appending ? ResumeOrigin::AppendingToEarlierDump : ResumeOrigin::NewFile;
    return o;
}

ResumeState DravelArchiveReader::resumeStateOf(const Reading &r) const
{
    ResumeState s;
    s.section = uint8_t(r.section);
    s.nextIndex = r.k;
    s.skippedEvents = r.skipped;
    // A section whose ring was not yet taken is asked for it again on resuming.
    s.count = r.ringKnown ? ring_.count : 0;
    s.newestIndex = r.ringKnown ? ring_.newestIndex : 0;
    s.lastIndex = r.ringKnown ? ring_.lastIndex : 0;
    return s;
}

// Step 12; returns the result the reading ends with.
int DravelArchiveReader::finish(Reading &r, int result)
{
    // A reading that ended before its file was opened has nothing to save and only puts the link
    // back.
    if (r.writer && r.writer->isOpen()) {
        // The header of what was read, also for a reading kept to be resumed.
        if (!r.writer->writeHeader(header_) && result != ArchiveWriteError)
            result = writeFailed(r);
        // Only a finished reading, damaged or not, becomes the dump. After another result the file
        // is still open and goes to suspend below.
        if (result == ArchiveRead || result == ArchiveDamaged) {
            // When records of the earlier dump are still wanted it is kept under the backup name,
            // which is where joinEarlierDump looks for it.
            const auto mode = r.appending || r.joinEarlier ? DumpWriter::CommitMode::KeepPreviousAsBackup
                                                           : DumpWriter::CommitMode::Replace;
            if (!r.writer->commit(mode)) {
                // The earlier dump stays; what was read is kept for resuming.
                result = writeFailed(r);
            } else if (r.joinEarlier) {
                joinEarlierDump(r);
            }
        }
        // Reached with an open file after a stop, an error or a failed commit. If saving the
        // position fails too, that is logged and the result stays as it was.
        if (r.writer->isOpen() && r.writer->suspend(resumeStateOf(r), DravelDataOffset, originOf(r)) == DumpWriter::SuspendOutcome::Failed)
            logLine(platform::fileWriteFailedText(partFileName(r.dumpName), r.writer->errorString()));
    }
    r.old.close();
    // Undoes the link changes of this reading: a network link leaves the exchange mode and lets
    // its peer go, a COM port without a modem gets its speed back, and a modem link is left alone.
    if (ctx_.link().settings.comPort == 0) {
        setExchangeMode(ctx_, 0, ModeFor::ArchiveRead);
        ctx_.link().releaseNetworkPeer(ctx_.flags().LinkReported);
    } else if (overComPortWithoutModem()) {
        switchLineSpeed(ctx_, 0);
    }
    return result;
}

// Step 13.
void DravelArchiveReader::end(Reading &, int result)
{
    inStep_->reset();   // what it kept belongs to this reading
    // Each way out of readArchive ends here, so the flag, the status line and the log agree on the
    // result.
    ctx_.flags().ArchiveResult = result;
    ctx_.setStatusText(1, QStringLiteral(" "));
    setStatus(archiveReadResultText(ctx_.flags().ArchiveResult));
    logLine(archiveReadResultText(ctx_.flags().ArchiveResult));
}

} // namespace exchange::dravel
