#include "exchange/km5/km5archivereader.h"

#include "exchange/common/answerfields.h"
#include "exchange/km5/km5commands.h"
#include "exchange/km5/km5exchange.h"
#include "exchange/link/instepasking.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/replacingfile.h"
#include "protocol/dumpbackup.h"
#include "protocol/dumptemps.h"
#include "protocol/messages.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace exchange::km5 {

using namespace protocol;

namespace {

constexpr int ClockRequestTotalsItem = 0;
constexpr int HeaderTotalsItems[] = {1, 2, 3, 4, 5, 7};
constexpr int ConfigurationBlocks = DumpEepromSize / MemoryBlockSize;   // 32
constexpr int MemoryDataByte = 9;
constexpr quint8 EventSectionParameter = 4;
constexpr quint8 SearchFoundBit = 0x40;

const char *const ReadingTexts[DumpSectionCount] = {
    ". Чтение часового архива ", ". Чтение суточного архива ", ". Чтение месячного архива ",
    ". Чтение годового архива ", ". Чтение архива событий "};

int entrySize(int section)
{
    return section == EventSection ? EventRecord::Size : DumpRecord::Size;
}

QString meterText(qint32 number)
{
    return QStringLiteral("Счетчик № ") + QString::number(number);
}

} // namespace

namespace {

// What InStepAsking gets from an item of this reader: go on, the reading ends (result_
// set), or the line stayed out of step.
constexpr int ItemAnswered = 0;
constexpr int ItemEnded = 1;
constexpr int ItemOutOfStep = 2;
constexpr int ItemStopped = 3;   // a stop ended the watch after the last item

bool sameRing(const SectionRing &a, const SectionRing &b)
{
    return a.hasRecords == b.hasRecords && a.wrapped == b.wrapped && a.lastIndex == b.lastIndex
        && a.newestIndex == b.newestIndex;
}

} // namespace

Km5ArchiveReader::Km5ArchiveReader(ExchangeContext &context)
    : ctx_(context), inStep_(std::make_unique<InStepAsking>(context.link(), ItemAnswered, ItemOutOfStep))
{
}

Km5ArchiveReader::~Km5ArchiveReader() = default;

void Km5ArchiveReader::readArchive(qint32 number, int request)
{
    // The reading's own stop: one meant for it ends it, and none reaches a later run.
    const RunStop::Scope run(ctx_.flags().StopRequested);
    begin(number);
    inStep_->reset();
    if (readVersion(number) && openDump(number, request)) {
        if (readHead()) {
            sectionsReached_ = true;
            bool complete = true;
            for (int h = 0; h < DumpSectionCount && complete; ++h) {
                complete = readSection(h);
                if (!complete && mode_ == Mode::Append && !writeFailed_)
                    keepPreviousFrom(h);
            }
            if (complete)
                result_ = ArchiveRead;
        }
        finishDump();
    }
    inStep_->reset();   // what it kept belongs to this reading
    end();
}

void Km5ArchiveReader::begin(qint32 number)
{
    // What a reading of this meter that never ended (the program killed) left behind.
    removeStaleDumpTemps(ctx_.archiveFolder(), quint32(number), DumpKind::Km5);
    ctx_.setStatusText(2, meterText(number) + QStringLiteral(". Чтение архива"));
    previousEntries_ = {};
    posted_.reset();
    result_ = ArchiveReadError;
    writeFailed_ = false;
}

bool Km5ArchiveReader::ask(const QString &logText, int answerLength, int failResult, bool stopCheck)
{
    ctx_.log().logLine(logText);
    WorkerState &flags = ctx_.flags();
    std::function<bool()> stop;
    if (stopCheck)
        stop = [&flags] { return flags.StopRequested.requested(); };
    switch (exchangeWithTries(ctx_.link(), answerLength, ReadTries, stop)) {
    case TryOutcome::Answered: return true;
    case TryOutcome::Stopped: result_ = ArchiveStoppedByUser; return false;
    case TryOutcome::Failed: result_ = failResult; return false;
    }
    return false;
}

bool Km5ArchiveReader::readVersion(qint32 number)
{
    MeterLink &link = ctx_.link();
    link.meterNumber = quint32(number);
    link.makeRequest(KM5_VERSION);
    if (!ask(QStringLiteral("Запрос версии:"), ShortAnswerLength, ArchiveNoLink))
        return false;
    decodeArchiveAnswer(ArchiveDecodeVersion, ctx_.link().received());
    return true;
}

void Km5ArchiveReader::decodeArchiveAnswer(int kind, const quint8 *a)
{
    MeterLink &link = ctx_.link();
    if (kind == ArchiveDecodeVersion) {
        bool ok = false;
        const quint32 number = answerMeterNumber(a, &ok);
        if (ok)
            link.meterNumber = number;
        numberText_ = answerMeterNumberText(a);
        versionNumber_ = km5VersionNumber(a + 5);
        setHeaderFromVersion(header_, a);
    } else if (kind == ArchiveDecodeClock) {
        setHeaderFromClock(header_, a);
    } else if (kind >= ArchiveDecodeSectionHeader && kind < ArchiveDecodeSectionHeader + DumpSectionCount) {
        ring_ = SectionRing::fromHeaderAnswer(a);
    } else if (kind >= ArchiveDecodeTotals && kind < ArchiveDecodeTotals + 6) {
        setHeaderTotals(header_, HeaderTotalsItems[kind - ArchiveDecodeTotals], a);
    } else if (kind == ArchiveDecodeSearch) {
        searchFound_ = (a[5] & SearchFoundBit) != 0;
        searchIndex_ = a[6] | (a[7] << 8);
        searchHour_ = {bcdValue(a[9]), bcdValue(a[10]), bcdValue(a[11]), bcdValue(a[13])};
    } else if (kind == ArchiveDecodeRecord) {
        entry_ = dumpRecordFromAnswer(a);
    } else if (kind == ArchiveDecodeEvent) {
        entry_ = dumpEventFromAnswer(a);
    } else if (kind == ArchiveDecodeSearchRecord) {
        searchHour_ = {bcdValue(a[6]), bcdValue(a[7]), bcdValue(a[8]), bcdValue(a[10])};
    }
}

// The replace-or-append answer, the dated copy, and the working file.
bool Km5ArchiveReader::openDump(qint32 number, int request)
{
    const QString folder = ctx_.archiveFolder();
    const QString name = dumpFileName(quint32(number), DumpKind::Km5);
    writer_ = std::make_unique<DumpWriter>(folder, name);
    mode_ = Mode::New;
    if (writer_->targetExists()) {
        if (!askReplaceOrAppend(request, mode_)) {
            result_ = ArchiveStoppedByUser;
            return false;
        }
        const DatedCopyOutcome copy = makeDatedCopy(folder, name, currentClock().now());
        if (copy.result == DatedCopyResult::FolderFailed) {
            prompter().message(QCoreApplication::applicationName(), copy.errorText);
            result_ = ArchiveReadError;
            return false;
        }
        if (copy.result == DatedCopyResult::CopyFailed)
            ctx_.log().logLine(copy.errorText);
        if (mode_ == Mode::Append && !takePreviousDump()) {
            // Appending to a dump whose reading ended early would leave its unread
            // records out for good: this reading replaces it instead.
            ctx_.log().logLine(QStringLiteral("Архив в файле прочитан не полностью: файл будет заменен"));
            previous_.close();
            previousEntries_ = {};
            mode_ = Mode::Replace;
        }
    }
    if (!writer_->create()) {
        writeFailed();
        return false;
    }
    header_.schemeCodes = {0, AbsentSchemeCode, AbsentSchemeCode, AbsentSchemeCode};
    return true;
}

// A request from the workstation asks nothing: the KM-5 family code alone replaces,
// anything more appends. The operator's own reading asks.
bool Km5ArchiveReader::askReplaceOrAppend(int request, Mode &mode)
{
    if (ctx_.flags().ArchivePending) {
        mode = request == FamilyKm5 ? Mode::Replace : Mode::Append;
        return true;
    }
    ctx_.showWindow();
    const Prompter::Answer answer = prompter().message(
        QStringLiteral("Чтение архива"),
        QStringLiteral("Файл уже существует. Заменить?\n   Да - заменить, Нет - дописать."),
        Prompter::Question, Prompter::YesNoCancel);
    if (answer == Prompter::Yes)
        mode = Mode::Replace;
    else if (answer == Prompter::No)
        mode = Mode::Append;
    else
        return false;
    return true;
}

// The earlier dump's sections, to be copied after the new records. A file that is not
// a KM-5 dump gives none (it stays as <number>.bak). False for a KM-5 dump whose
// reading ended early: a reading fills every section's offset, even an empty one's, so
// a section at offset 0 was never reached. (A reading that ends in the events, the last
// section, leaves no hole to an append: the events are always read in full.)
bool Km5ArchiveReader::takePreviousDump()
{
    if (!previous_.open(writer_->targetPath())) {
        errorMessage(ErrorReadFileText);
        return true;
    }
    if (!previous_.header().hasMagic(Km5Magic))
        return true;
    previousEntries_ = previous_.header().sections;
    return std::none_of(previousEntries_.begin(), previousEntries_.end(),
                        [](const DumpSectionEntry &e) { return e.offset == 0; });
}

// Clock and scheme, totals and configuration memory.
bool Km5ArchiveReader::answered(int asked)
{
    if (asked == ItemOutOfStep)
        result_ = ArchiveReadError;
    else if (asked == ItemStopped)
        result_ = ArchiveStoppedByUser;
    return asked == ItemAnswered;
}

int Km5ArchiveReader::outOfStepEnd()
{
    ctx_.log().logLine(QString::fromUtf8(OutOfStepText));
    result_ = ArchiveReadError;
    return ItemEnded;
}

bool Km5ArchiveReader::askInStep(const std::function<bool()> &askOnce, const std::function<QByteArray()> &bytesOf)
{
    const InStepAsking::Item once = [askOnce] { return askOnce() ? ItemAnswered : ItemEnded; };
    if (!answered(inStep_->ask(once)))
        return false;
    if (!bytesOf) {
        inStep_->keep(once);
        return true;
    }
    const qint64 offset = writer_->size();
    if (!appendToDump(bytesOf()))
        return false;
    inStep_->keep([this, once, bytesOf, offset] {
        if (once() != ItemAnswered)
            return ItemEnded;
        if (!writer_->writeAt(offset, bytesOf()))
            writeFailed();
        return writeFailed_ ? ItemEnded : ItemAnswered;
    });
    return true;
}

bool Km5ArchiveReader::readHead()
{
    MeterLink &link = ctx_.link();
    const bool clockCommand = versionNumber_ >= ClockCommandVersion;
    const bool clockAnswered = askInStep([this, &link, clockCommand] {
        if (clockCommand)
            link.makeRequest(KM5_CLOCK);
        else
            link.makeRequest(KM5_TOTALS, ClockRequestTotalsItem);
        if (!ask(QStringLiteral("Запрос Дата/Время:"), answerLength(link.requestByte(4)), ArchiveReadError))
            return false;
        decodeArchiveAnswer(ArchiveDecodeClock, link.received());
        return true;
    });
    if (!clockAnswered)
        return false;

    header_.totals = {};
    for (int i = 0; i < 6; ++i) {
        const bool answered = askInStep([this, &link, i] {
            link.makeRequest(KM5_TOTALS, quint8(HeaderTotalsItems[i]));
            if (!ask(QStringLiteral("Запрос мгновенных значений:"), ShortAnswerLength, ArchiveReadError))
                return false;
            decodeArchiveAnswer(ArchiveDecodeTotals + i, link.received());
            return true;
        });
        if (!answered)
            return false;
    }

    for (int i = 0; i < ConfigurationBlocks; ++i) {
        const int address = MemoryBlockSize * i;
        const bool answered = askInStep(
            [this, &link, address] {
                link.makeRequest(KM5_MEMORY, 0, quint8(address), quint8(address >> 8), MemoryBlockSize);
                return ask(QStringLiteral("Чтение EEPROM:"), ShortAnswerLength, ArchiveReadError);
            },
            [&link] {
                return QByteArray(reinterpret_cast<const char *>(link.received() + MemoryDataByte), MemoryBlockSize);
            });
        if (!answered)
            return false;
    }
    return true;
}

// One section: its ring, the records to read (all of them, or when appending the ones
// after the earlier dump's newest), the records, and the earlier records after them.
// False when the reading ends in it.
bool Km5ArchiveReader::readSection(int h)
{
    DumpSectionEntry &entry = header_.sections[size_t(h)];
    entry = {};
    pending_.clear();
    pendingSection_ = h;
    ctx_.setStatusText(2, QStringLiteral("Счетчик № ") + numberText_);
    if (!askHeaderInStep(h))
        return false;
    int count = ring_.count();
    if (!ring_.hasRecords)
        ctx_.log().logLine(QStringLiteral("Пустой архив"));

    const ArchiveOptions &options = ctx_.flags().ArchiveOptions;
    if ((h == HourlySection && !options.hourly) || (h == EventSection && !options.events))
        count = 0;
    if (mode_ == Mode::Append && h != EventSection && count > 0 && !searchNewerInStep(h, count))
        return false;

    entry.offset = quint32(writer_->size());
    if (!readRecords(h, count))
        return false;
    // The reading's last item has no next one to find the line out of step after it;
    // the earlier events are merged by the last new one, so this comes first.
    if (h == DumpSectionCount - 1 && !answered(inStep_->settle(ItemStopped)))
        return false;
    return endSection(h, count);
}

bool Km5ArchiveReader::askHeaderInStep(int h)
{
    const std::function<bool()> askHeader = [this, h] {
        MeterLink &link = ctx_.link();
        link.makeRequest(KM5_ARCHIVE_HEADER, quint8(h));
        if (!ask(QStringLiteral("Запрос заголовка архива:"), ShortAnswerLength, ArchiveReadError))
            return false;
        decodeArchiveAnswer(ArchiveDecodeSectionHeader + h, link.received());
        return true;
    };
    if (!askInStep(askHeader))
        return false;
    // The header counts once the line stayed in step through the item after it too.
    // Asked again (the line went out of step since), it must give the ring the records
    // are being read by.
    const SectionRing taken = ring_;
    inStep_->keep([this, askHeader, taken] {
        const SectionRing inUse = ring_;
        const bool again = askHeader();
        const bool same = sameRing(ring_, taken);
        ring_ = inUse;
        if (!again)
            return ItemEnded;
        return same ? ItemAnswered : outOfStepEnd();
    });
    return true;
}

// The append search asked in step: asked again, it must find as many new records.
bool Km5ArchiveReader::searchNewerInStep(int h, int &count)
{
    const int inRing = count;
    int found = count;
    if (!answered(inStep_->ask([this, h, inRing, &found] {
            found = inRing;
            return searchNewer(h, found) ? ItemAnswered : ItemEnded;
        })))
        return false;
    count = found;
    inStep_->keep([this, h, inRing, found] {
        int again = inRing;
        if (!searchNewer(h, again))
            return ItemEnded;
        return again == found ? ItemAnswered : outOfStepEnd();
    });
    return true;
}

// The append search: from the record the meter finds for the earlier dump's newest
// date and hour, forward to the first later record. With no earlier record in the
// section every record is new.
bool Km5ArchiveReader::searchNewer(int h, int &count)
{
    const DumpSectionEntry &old = previousEntries_[size_t(h)];
    if (old.count == 0)
        return true;
    const QByteArray newest = previous_.read(old.offset, 6);
    if (newest.size() < 6) {
        errorMessage(ErrorReadFileText);
        return true;
    }
    const RecordHour previousHour = hourOfDumpRecord(newest);
    MeterLink &link = ctx_.link();
    link.makeRequest(KM5_ARCHIVE_SEARCH, quint8(h), quint8(newest.at(0)), quint8(newest.at(1)),
                      quint8(newest.at(2)), quint8(newest.at(3)));
    if (!ask(QStringLiteral("Поиск записи архива:"), ShortAnswerLength, ArchiveNoLink, false))
        return false;
    decodeArchiveAnswer(ArchiveDecodeSearch, ctx_.link().received());
    if (!searchFound_) {
        ctx_.log().logLine(QStringLiteral("Пустой архив"));
        count = 0;
        return true;
    }
    int index = searchIndex_;
    bool later = false;
    // Never more steps than the ring has places, whatever the answers say.
    for (int steps = 0; steps <= ring_.lastIndex; ++steps) {
        later = searchHour_.laterThan(previousHour);
        if (later || index == ring_.newestIndex)
            break;
        index = index >= ring_.lastIndex ? 0 : index + 1;
        link.makeRequest(KM5_ARCHIVE_RECORD, quint8(h), quint8(index), quint8(index >> 8));
        if (!ask(QStringLiteral("Запрос записи архива (общие):"), LongAnswerLength, ArchiveReadError, false))
            return false;
        decodeArchiveAnswer(ArchiveDecodeSearchRecord, ctx_.link().received());
    }
    const int n = ring_.newestIndex;
    count = (n >= index ? n - index : ring_.lastIndex + n + 1 - index) + (later ? 1 : 0);
    count = qBound(0, count, ring_.count());
    return true;
}

bool Km5ArchiveReader::readEntry(int h, int index)
{
    MeterLink &link = ctx_.link();
    if (h == EventSection) {
        link.makeRequest(KM5_EVENT_RECORD, EventSectionParameter, quint8(index), quint8(index >> 8));
        if (!ask(QStringLiteral("Запрос записи архива событий:"), ShortAnswerLength, ArchiveReadError))
            return false;
        decodeArchiveAnswer(ArchiveDecodeEvent, ctx_.link().received());
        return true;
    }
    link.makeRequest(KM5_ARCHIVE_RECORD, quint8(h), quint8(index), quint8(index >> 8));
    if (!ask(QStringLiteral("Запрос записи архива (общие):"), LongAnswerLength, ArchiveReadError))
        return false;
    decodeArchiveAnswer(ArchiveDecodeRecord, ctx_.link().received());
    return true;
}

bool Km5ArchiveReader::rereadKeptEntry(int h, const KeptEntry &kept)
{
    // The line was out of step since this entry was kept: its answer may be another
    // request's. It is asked again and put in its place.
    ctx_.log().logLine(QStringLiteral("Ответы не по порядку: запись %1 читается заново").arg(kept.index));
    if (!readEntry(h, kept.index))
        return false;
    if (mode_ == Mode::Append && pendingSection_ == h) {
        pending_.replace(kept.offset, entry_.size(), entry_);
        return true;
    }
    if (!writer_->writeAt(qint64(header_.sections[size_t(h)].offset) + kept.offset, entry_))
        writeFailed();
    return !writeFailed_;
}

bool Km5ArchiveReader::readRecords(int h, int count)
{
    DumpSectionEntry &entry = header_.sections[size_t(h)];
    for (int i = 0; i < count; ++i) {
        postProgress(h, i, count);
        const int index = ring_.indexOf(i);
        // A stop leaves the records read so far; their number is the section's count.
        entry.count = quint32(i);
        if (ctx_.flags().StopRequested) {
            result_ = ArchiveStoppedByUser;
            return false;
        }
        ctx_.setStatusText(2, QStringLiteral("Счетчик № ") + numberText_ + QString::fromUtf8(ReadingTexts[h])
                                  + QString::number(index) + QLatin1Char('/') + QString::number(count - 1));
        // Out of step while this entry was read (also by an answer noticed before its
        // request, the late one of the item kept before it): both are read again.
        if (!answered(inStep_->ask([this, h, index] { return readEntry(h, index) ? ItemAnswered : ItemEnded; })))
            return false;
        // An appending reading keeps a section's new entries until the section is
        // complete, so a stop never leaves new records in front of a gap.
        const KeptEntry kept{index, mode_ == Mode::Append ? pending_.size() : writer_->size() - entry.offset};
        if (mode_ == Mode::Append)
            pending_ += entry_;
        else if (!appendToDump(entry_))
            return false;
        inStep_->keep([this, h, kept] { return rereadKeptEntry(h, kept) ? ItemAnswered : ItemEnded; });
    }
    entry.count = quint32(count);
    return true;
}

// A completed section: when appending, its new entries, then the earlier ones.
bool Km5ArchiveReader::endSection(int h, int newCount)
{
    if (mode_ != Mode::Append)
        return true;
    if (!appendToDump(pending_))
        return false;
    pending_.clear();
    pendingSection_ = -1;   // the section's entries are in the dump now
    const int kept = h == EventSection ? mergePreviousEvents() : copyPrevious(h);
    header_.sections[size_t(h)].count = quint32(newCount + kept);
    return !writeFailed_;
}

// Copies the earlier dump's entries of a section; returns how many were copied.
int Km5ArchiveReader::copyPrevious(int h)
{
    const DumpSectionEntry &old = previousEntries_[size_t(h)];
    const int size = entrySize(h);
    for (quint32 i = 0; i < old.count; ++i) {
        const QByteArray bytes = previous_.read(qint64(old.offset) + qint64(i) * size, size);
        if (bytes.size() != size) {
            errorMessage(ErrorReadFileText);
            return int(i);
        }
        if (!appendToDump(bytes))
            return int(i);
    }
    return int(old.count);
}

// The earlier events after the new ones: those not later than the oldest new event,
// an event equal to it not twice. Returns how many were copied.
int Km5ArchiveReader::mergePreviousEvents()
{
    const DumpSectionEntry &old = previousEntries_[EventSection];
    const QByteArray oldestNew = writer_->size() > qint64(header_.sections[EventSection].offset)
        ? writer_->readAt(writer_->size() - EventRecord::Size, EventRecord::Size)
        : QByteArray();
    if (oldestNew.isEmpty())
        return copyPrevious(EventSection);
    int copied = 0;
    bool ended = false;
    for (quint32 i = 0; i < old.count; ++i) {
        const QByteArray e = previous_.read(qint64(old.offset) + qint64(i) * EventRecord::Size, EventRecord::Size);
        if (e.size() != EventRecord::Size) {
            errorMessage(ErrorReadFileText);
            break;
        }
        if (!ended) {
            if (e == oldestNew) {
                ended = true;
                continue;
            }
            if (!isOlderEvent(reinterpret_cast<const quint8 *>(e.constData()),
                              reinterpret_cast<const quint8 *>(oldestNew.constData())))
                continue;
            ended = true;
        }
        if (!appendToDump(e))
            break;
        ++copied;
    }
    return copied;
}

// An appending reading that ends in section h: that section and the ones after it
// hold the earlier dump's entries only.
void Km5ArchiveReader::keepPreviousFrom(int h)
{
    pending_.clear();
    pendingSection_ = -1;
    for (int s = h; s < DumpSectionCount; ++s) {
        DumpSectionEntry &entry = header_.sections[size_t(s)];
        entry.offset = quint32(writer_->size());
        entry.count = quint32(copyPrevious(s));
    }
}

// The header goes in last; then the new dump takes the target's place, or, where the
// reading failed and an earlier dump would be lost for less, the earlier dump stays.
void Km5ArchiveReader::finishDump()
{
    if (!writeFailed_ && !writer_->writeHeader(header_))
        writeFailed();
    const bool hadPrevious = mode_ != Mode::New;
    // A dump that could not be written whole is never put in place.
    const bool keep = !writeFailed_
        && (result_ == ArchiveRead || !hadPrevious || (mode_ == Mode::Append && sectionsReached_));
    if (keep) {
        const auto commitMode = mode_ == Mode::Append ? DumpWriter::CommitMode::KeepPreviousAsBackup
                                                      : DumpWriter::CommitMode::Replace;
        if (!writer_->commit(commitMode)) {
            writeFailed();
            writer_->abort();
        }
    } else {
        writer_->abort();
    }
    previous_.close();
}

void Km5ArchiveReader::end()
{
    WorkerState &flags = ctx_.flags();
    flags.ArchiveResult = result_;
    ctx_.setStatusText(1, QStringLiteral(" "));
    ctx_.setStatusText(2, archiveReadResultText(result_));
}

void Km5ArchiveReader::postProgress(int h, int i, int count)
{
    const int percent = count <= 1 ? 0 : int(100LL * i / (count - 1));
    if (posted_.changesTo(percent))
        ctx_.postToWorkstation(WM_ARCHIVE_READ, percent, h + 1);
}

bool Km5ArchiveReader::appendToDump(const QByteArray &bytes)
{
    if (writeFailed_)
        return false;
    if (!bytes.isEmpty() && !writer_->append(bytes))
        writeFailed();
    return !writeFailed_;
}

void Km5ArchiveReader::writeFailed()
{
    writeFailed_ = true;
    result_ = ArchiveWriteError;
    ctx_.log().logLine(platform::fileWriteFailedText(QFileInfo(writer_->targetPath()).fileName(),
                                                     writer_->errorString()));
}

void Km5ArchiveReader::errorMessage(const char *text)
{
    prompter().message(QCoreApplication::applicationName(), QString::fromUtf8(text));
}

} // namespace exchange::km5
