// readArchive, step 10: the hourly, daily, monthly, yearly and event sections, the
// date search of a date-range reading, and the merge with an earlier dump.
#include "exchange/dravel/archivereader.h"

#include "exchange/dravel/archivereader_p.h"
#include "exchange/link/instepasking.h"

namespace exchange::dravel {

using namespace protocol;

namespace {

// Selectors for the fourth argument of a record request. IntegratorPart and AveragePart are single
// bits joined with the heat system number, so that number has to stay below 4: system 1 gives 9
// and 5, but system 4 with AveragePart would give 4, the same as system 0.
constexpr uint8_t CommonPart = 0;
constexpr uint8_t IntegratorPart = 8;
constexpr uint8_t AveragePart = 4;
constexpr uint8_t EventBlock = 255;
constexpr int EventsPerBlock = 8;

} // namespace

int DravelArchiveReader::readSections(Reading &r)
{
    for (int a = r.resumed ? r.section : 0; a < DumpSectionCount; ++a) {
        const int result = readSection(r, a);
        if (result != Continue)
            return result;
    }
    // The last item has no next one to find the line out of step after it.
    return inStep_->settle(ArchiveStoppedByUser);
}

int DravelArchiveReader::readSection(Reading &r, int a)
{
    const bool resumingThis = r.resumed && a == r.saved.section;
    r.section = a;
    r.k = 0;
    r.skipped = 0;
    r.ringKnown = false;

    if (r.dateRange && a < EventSection) {
        // The search is kept as well as asked, because takeSectionRing builds the ring from the
        // indexes it finds and one of them may turn out to be from another request's answer. It
        // has to come before the header request.
        const InStepAsking::Item search = [this, &r, a] { return searchDates(r, a); };
        const int result = inStep_->ask(search);
        if (result != Continue)
            return result;
        inStep_->keep(search);
    }
    const int result = inStep_->ask([this, &r, a] { return takeSectionRing(r, a); });
    if (result != Continue)
        return result;
    // The header asked again (the line went out of step since) must give the ring the
    // records are being read by.
    const SectionRing taken = ring_;
    // takeSectionRing writes into ring_, so the ring in use is set aside and put back whatever the
    // new header says. The comparison is with taken and not with ring_, whose count may be set to
    // 0 below for a section left out by the options.
    inStep_->keep([this, &r, a, taken] {
        const SectionRing inUse = ring_;
        const int again = takeSectionRing(r, a);
        const bool same = ring_.count == taken.count && ring_.newestIndex == taken.newestIndex
                       && ring_.lastIndex == taken.lastIndex;
        ring_ = inUse;
        if (again != Continue)
            return again;
        if (same)
            return Continue;
        logLine(QString::fromUtf8(OutOfStepText));
        return int(ArchiveReadError);
    });
    // With a count of 0 no record is requested, yet readRecords and readEvents still run, so an
    // earlier dump that is being extended keeps its hourly records or events.
    if ((a == HourlySection && !r.options.hourly) || (a == EventSection && !r.options.events))
        ring_.count = 0;

    DumpSectionEntry &entry = header_.sections[size_t(a)];
    // A section the interrupted reading had not begun to write starts here too.
    if (!resumingThis || entry.count == 0) {
        // The section begins at the present end of the dump. A resumed section that has already
        // written something keeps its offset and count, as its further records follow directly
        // after those.
        entry.offset = uint32_t(r.writer->size());
        entry.count = 0;
    }
    if (resumingThis) {
        r.k = r.saved.nextIndex;
        r.skipped = r.saved.skippedEvents;
    }
    if (ring_.count >= 2)
        r.progress.setRange(ring_.count - 1);

    return a < EventSection ? readRecords(r, a) : readEvents(r);
}

// Section header (command 14), with the saved ring of a resumed section and the
// found indexes of a date range.
int DravelArchiveReader::takeSectionRing(Reading &r, int a)
{
    setStatus(QStringLiteral("Счетчик № ") + numberText_);
    const Outcome o = withRetries({CMD_ARHIV_HEADER, {uint8_t(a), 0, 0, 0, 0}, 16,
                                   QStringLiteral("Запрос заголовка архива:")});
    if (o != Outcome::Answered)
        return o == Outcome::Stopped ? ArchiveStoppedByUser : ArchiveReadError;

    if (!(answerByte(5) & SectionHasRecords)) {
        logLine(QStringLiteral("Пустой архив"));
        ring_ = SectionRing();
    } else if (r.resumed && a == r.saved.section && r.saved.count != 0) {
        // The saved ring replaces the one just answered. Records added by the meter since the
        // interruption would move the newest index, and the saved r.k would then point at other
        // records than those still to be read.
        ring_.count = r.saved.count;
        ring_.newestIndex = r.saved.newestIndex;
        ring_.lastIndex = r.saved.lastIndex;
    } else {
        decodeArchiveAnswer(DecodeSectionHeader + a);
        if (r.dateRange && a < EventSection) {
            // The range starts at the to-date's index and reaches back to the from-date's.
            // lastIndex still comes from the header, so the header has to be decoded before the
            // count is formed.
            ring_.newestIndex = uint16_t(dateIndex_[0]);
            ring_.count = dateRangeCount(dateIndex_[0], dateIndex_[1], ring_.lastIndex);
        }
    }
    r.ringKnown = true;
    return Continue;
}

// Date search (command 18): the to-date first, then the from-date.
int DravelArchiveReader::searchDates(Reading &, int a)
{
    const ArchivePeriod &p = ctx_.flags().ArchivePeriod;
    const uint8_t dates[2][3] = {{p.toDay, p.toMonth, p.toYear}, {p.fromDay, p.fromMonth, p.fromYear}};
    for (int which = 0; which < 2; ++which) {
        const Outcome o = withRetries({CMD_ARHIV_SEARCH,
                                       {uint8_t(a), dates[which][0], dates[which][1], dates[which][2], 0},
                                       16, QStringLiteral("Поиск записи архива:")});
        if (o != Outcome::Answered)
            return o == Outcome::Stopped ? ArchiveStoppedByUser : ArchiveReadError;
        // The value of which matches the place in dateIndex_: 0 for the to-date, 1 for the
        // from-date. An answer that nothing is recorded is logged and the reading goes on, while
        // an archive fault ends it.
        switch (answerByte(5)) {
        case DateFound: decodeArchiveAnswer(DecodeDateSearch, which); break;
        case DateNothingRecorded: logLine(QStringLiteral("Пустой архив")); break;
        case DateArchiveFault: return ArchiveDamaged;
        default: break;
        }
    }
    return Continue;
}

void DravelArchiveReader::postProgress(Reading &r, uint32_t k, int section)
{
    int percent = 0;
    if (r.progress.advance(k, &percent))
        ctx_.postToWorkstation(WM_ARCHIVE_READ, percent, section + 1);
}

// Puts one record together from several answers: the common part, then the integrators and
// averages of the heat systems marked present in the dump header. Continue with present false
// means that the meter has no record at n, so callers must test present before they use the
// record.
int DravelArchiveReader::readRecord(int a, int n, DumpRecord &record, bool &present)
{
    const uint8_t lo = uint8_t(n & 0xFF), hi = uint8_t(n >> 8);
    // Cleared on each call, since the call may repeat a reading that broke off halfway, and a part
    // missing this time must not keep earlier bytes.
    record = DumpRecord();
    const Outcome common = withRetries({CMD_ARHIV_RECORD, {uint8_t(a), lo, hi, CommonPart, 0}, 72,
                                        QStringLiteral("Запрос записи архива (общие):")});
    if (common != Outcome::Answered)
        return common == Outcome::Stopped ? ArchiveStoppedByUser : ArchiveReadError;
    present = answerByte(5) != NoSuchRecord;
    if (!present)
        return Continue;
    const QByteArray commonBytes = answerBytes(5, DumpRecord::CommonSize);
    std::copy_n(reinterpret_cast<const uint8_t *>(commonBytes.constData()), DumpRecord::CommonSize,
                record.common.data());
    for (int s = 0; s < HeatSystemCount; ++s) {
        if (!header_.heatSystemPresent(s))
            continue;
        DumpSystemBlock &block = record.systems[size_t(s)];
        struct Part { uint8_t selector; uint8_t *to; int size; const char *log; };
        const Part parts[] = {
            {IntegratorPart, block.integrators.data(), DumpSystemBlock::IntegratorSize,
             "Запрос записи архива (интеграторы):"},
            {AveragePart, block.averages.data(), DumpSystemBlock::AverageSize,
             "Запрос записи архива (средние):"},
        };
        for (const Part &part : parts) {
            const Outcome o = withRetries({CMD_ARHIV_RECORD, {uint8_t(a), lo, hi, uint8_t(s | part.selector), 0},
                                           72, QString::fromUtf8(part.log)});
            if (o != Outcome::Answered)
                return o == Outcome::Stopped ? ArchiveStoppedByUser : ArchiveReadError;
            // A part the meter does not have stays zero.
            if (answerByte(5) != NoSuchRecord) {
                const QByteArray bytes = answerBytes(5, part.size);
                std::copy_n(reinterpret_cast<const uint8_t *>(bytes.constData()), part.size, part.to);
            }
        }
    }
    return Continue;
}

int DravelArchiveReader::rereadKeptRecord(Reading &r, int a, int index, qint64 offset)
{
    // The line was out of step since this record was kept: one of its answers may be
    // another request's. It is asked again and put in its place.
    logLine(QStringLiteral("Ответы не по порядку: запись %1 читается заново").arg(index));
    DumpRecord record;
    bool present = false;
    const int result = readRecord(a, index, record, present);
    if (result != Continue)
        return result;
    // The record already has its place in the dump and others may follow it, so it cannot be taken
    // out and the reading ends. A present record has the same size and overwrites the old bytes
    // without moving anything.
    if (!present) {
        logLine(QString::fromUtf8(OutOfStepText));
        return ArchiveReadError;
    }
    return r.writer->writeAt(offset, record.toBytes()) ? Continue : writeFailed(r);
}

// Walks the ring from the newest record back. When merging, the first record not newer than the
// earlier dump's newest ends the walk, and copyOldRecords supplies the rest: with an old newest of
// 10:00, the records of 12:00 and 11:00 are written, the one of 10:00 stops the loop, and the old
// records follow from 10:00 on.
int DravelArchiveReader::readRecords(Reading &r, int a)
{
    DumpSectionEntry &entry = header_.sections[size_t(a)];
    const bool merging = r.appending && !r.dateRange;
    uint8_t oldNewest[6] = {0, 0, 0, 0, 0, 0};
    if (merging && ring_.count > 0 && r.oldCounts[a] > 0) {
        if (const std::optional<DumpRecord> first = r.old.record(a, 0))
            std::copy_n(first->common.data(), 6, oldNewest);
    }
    const QString what = QStringLiteral("Счетчик № %1. Чтение %2 архива ").arg(numberText_, sectionAdjective(a));
    for (; r.k < ring_.count; ++r.k) {
        postProgress(r, r.k, a);
        const int n = ring_.indexOf(r.k);
        setStatus(what + QString::number(n) + QLatin1Char('/') + QString::number(ring_.count - 1));
        // Stopping here leaves r.k at the record not yet read, so a resumed reading can begin with
        // it.
        if (ctx_.flags().StopRequested)
            return ArchiveStoppedByUser;
        DumpRecord record;
        bool present = false;
        // Out of step while this record was read (also by an answer noticed before its
        // first request, the late one of the item kept before it): both are read again.
        const int result = inStep_->ask([&] { return readRecord(a, n, record, present); });
        if (result != Continue)
            return result;
        // A gap is passed over: r.k moves on but entry.count does not, so the count matches what
        // is in the dump.
        if (!present)
            continue;
        if (merging && !IsNewerRecord(record.common.data(), oldNewest))
            break;
        const qint64 offset = r.writer->size();
        if (!r.writer->append(record))
            return writeFailed(r);
        ++entry.count;
        // This item can run after the present pass of the loop has ended, so n and offset are
        // captured by value. offset was taken before the append and is where the record begins.
        inStep_->keep([this, &r, a, n, offset] { return rereadKeptRecord(r, a, n, offset); });
    }
    return merging ? copyOldRecords(r, a) : Continue;
}

// Copies the earlier records as raw bytes without comparing dates, since readRecords has stopped
// where they take over. A short read is logged and ends the copy but not the whole reading; the
// count covers what was appended until then.
int DravelArchiveReader::copyOldRecords(Reading &r, int a)
{
    DumpSectionEntry &entry = header_.sections[size_t(a)];
    const DumpSectionEntry &old = r.old.header().sections[size_t(a)];
    for (uint32_t i = 0; i < r.oldCounts[a]; ++i) {
        const QByteArray bytes = r.old.read(qint64(old.offset) + qint64(i) * DumpRecord::Size, DumpRecord::Size);
        if (bytes.size() != DumpRecord::Size) {
            logLine(QString::fromLatin1(ErrorReadFileText));
            break;
        }
        if (!r.writer->append(bytes))
            return writeFailed(r);
        ++entry.count;
    }
    return Continue;
}

// Reads the events from the newest back, eight at a time where the index allows it. Each step adds
// the same number to r.k and to either entry.count or r.skipped: 24 events with one block left out
// give 16 written and 8 skipped.
int DravelArchiveReader::readEvents(Reading &r)
{
    DumpSectionEntry &entry = header_.sections[EventSection];
    const QString what = QStringLiteral("Счетчик № %1. Чтение архива событий ").arg(numberText_);
    while (r.k < ring_.count) {
        postProgress(r, r.k, EventSection);
        const int n = ring_.indexOf(r.k);
        setStatus(what + QString::number(n) + QLatin1Char('/') + QString::number(ring_.count - 1));
        if (ctx_.flags().StopRequested)
            return ArchiveStoppedByUser;
        // A block starts at a multiple of 8 and is asked for when the walk stands on its highest
        // index. With 20 events and the newest at 19, indexes 19 to 16 are read singly, then n =
        // 15 with 16 left asks for the block at 8. With fewer than 8 left, events are read singly
        // so that a block does not reach past the range.
        const bool block = n % EventsPerBlock == EventsPerBlock - 1 && ring_.count - r.k >= EventsPerBlock;
        const int at = block ? n - (EventsPerBlock - 1) : n;
        const int entries = block ? EventsPerBlock : 1;
        const Request request{CMD_ARHIV_RECORD,
                              {EventSection, uint8_t(at & 0xFF), uint8_t(at >> 8), block ? EventBlock : uint8_t(0), 0},
                              block ? 72 : 16, QStringLiteral("Запрос записи архива событий:")};
        const auto answeredEvents = [this, entries, block] {
            QByteArray events = answerBytes(5, entries * EventRecord::Size);
            // The walk goes down through the indexes while a block starts at its lowest, so the
            // block is turned round to follow the order of the single events.
            if (block)
                ReverseEventBlock(reinterpret_cast<uint8_t *>(events.data()));
            return events;
        };
        QByteArray bytes;
        const InStepAsking::Item once = [this, request, answeredEvents, &bytes] {
            const int result = resultOf(withRetries(request, true));
            if (result == Continue)
                bytes = answeredEvents();
            return result;
        };
        const int result = inStep_->ask(once);
        if (result != Continue)
            return result;
        // Where the events went in the dump (-1: not valid, left out).
        qint64 offset = -1;
        if (isValidEvent(reinterpret_cast<const uint8_t *>(bytes.constData()))) {
            offset = r.writer->size();
            if (!r.writer->append(bytes))
                return writeFailed(r);
            entry.count += uint32_t(entries);
        } else {
            r.skipped += uint32_t(entries);
        }
        r.k += uint32_t(entries);
        // Asked again, the events take their place; left out before, they are the last
        // in the dump yet and are added now. Valid before and not now, the first answer
        // was another request's and cannot be taken back.
        inStep_->keep([this, &r, &entry, request, entries, answeredEvents, offset]() mutable {
            const int result = resultOf(withRetries(request, true));
            if (result != Continue)
                return result;
            const QByteArray again = answeredEvents();
            const bool valid = isValidEvent(reinterpret_cast<const uint8_t *>(again.constData()));
            if (offset >= 0 && !valid) {
                logLine(QString::fromUtf8(OutOfStepText));
                return int(ArchiveReadError);
            }
            if (offset >= 0)
                return r.writer->writeAt(offset, again) ? Continue : writeFailed(r);
            if (!valid)
                return Continue;
            // The item remembers the new offset, hence mutable: should it run once more, the
            // events are overwritten in place and not added twice.
            offset = r.writer->size();
            if (!r.writer->append(again))
                return writeFailed(r);
            entry.count += uint32_t(entries);
            r.skipped -= uint32_t(entries);
            return Continue;
        });
    }
    return r.appending && !r.dateRange ? mergeOldEvents(r) : Continue;
}

// The earlier dump's events after the new ones, from the first that is older than the
// last new event (one identical to it is dropped), up to the section's limit.
int DravelArchiveReader::mergeOldEvents(Reading &r)
{
    DumpSectionEntry &entry = header_.sections[EventSection];
    const uint32_t oldCount = r.oldCounts[EventSection];
    uint32_t i = 0;
    // Both lists run from newest to oldest. With new events of 10:05 and 10:00 and old ones of
    // 10:03, 10:00 and 9:50, the 10:03 is skipped as not older than the last new one, the
    // identical 10:00 is dropped, and copying starts at 9:50. Without new events nothing is
    // skipped.
    if (entry.count > 0) {
        const QByteArray last = r.writer->readAt(qint64(entry.offset) + qint64(entry.count - 1) * EventRecord::Size,
                                                 EventRecord::Size);
        const auto *lastEvent = reinterpret_cast<const uint8_t *>(last.constData());
        for (; last.size() == EventRecord::Size && i < oldCount; ++i) {
            const std::optional<EventRecord> e = r.old.event(i);
            if (!e)
                break;
            const QByteArray bytes = e->toBytes();
            const auto *old = reinterpret_cast<const uint8_t *>(bytes.constData());
            if (bytes == last) {
                ++i;
                break;
            }
            if (isOlderEvent(old, lastEvent))
                break;
        }
    }
    // The new events count towards the limit too, so the oldest events are the ones given up; once
    // the limit is reached, no more are copied.
    for (; i < oldCount && entry.count < uint32_t(MaxAppendedEvents); ++i) {
        const std::optional<EventRecord> e = r.old.event(i);
        if (!e) {
            logLine(QString::fromLatin1(ErrorReadFileText));
            break;
        }
        if (!r.writer->append(*e))
            return writeFailed(r);
        ++entry.count;
    }
    return Continue;
}

} // namespace exchange::dravel
