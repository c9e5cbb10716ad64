// The reading run's dump writers: a Dravel archive walked along its sector chain, a
// KM-5 archive within its one sector, each into <number>.dvz / .km5 in the working folder.
#include "collector_reader/core/collectorsession.h"

#include "collector_reader/core/collectorview.h"
#include "platform/clock.h"
#include "platform/replacingfile.h"
#include "protocol/dumpbackup.h"
#include "protocol/dumpfile.h"
#include "protocol/dumpnames.h"
#include "protocol/dumptemps.h"
#include "protocol/messages.h"

#include <QFileInfo>

namespace collector {

using protocol::DumpHeader;
using protocol::DumpWriter;

namespace {

const char *const SectionTexts[] = {"ЧТЕНИЕ ПОЧАСОВОГО АРХИВА ", "ЧТЕНИЕ ПОСУТОЧНОГО АРХИВА ",
                                    "ЧТЕНИЕ ПОМЕСЯЧНОГО АРХИВА ", "ЧТЕНИЕ ПОГОДОВОГО АРХИВА ",
                                    "ЧТЕНИЕ АРХИВА СОБЫТИЙ "};
constexpr int MaxSelectablePage = 255;   // the select request carries 8 bits of the page

int entrySize(int section)
{
    return section == protocol::EventSection ? protocol::EventRecord::Size : protocol::DumpRecord::Size;
}

// Record pages a sector offers after its page 0, and whether the walk may leave a sector
// at all before its page number outgrows the select request.
int recordPagesPerSector(int pageSize)
{
    return SectorBytes / pageSize - 1;
}

// Whether a Dravel archive's records and event pages fit the chain's sectors.
bool dravelArchiveFits(const DumpHeader &h, int chainLength, int pageSize)
{
    qint64 pages = 0;
    for (int s = 0; s < protocol::EventSection; ++s)
        pages += h.sections[s].count;
    pages += (h.sections[protocol::EventSection].count + DravelEventsPerPage - 1) / DravelEventsPerPage;
    const int perSector = recordPagesPerSector(pageSize);
    if (perSector > MaxSelectablePage)
        return pages <= MaxSelectablePage;
    return pages <= qint64(chainLength) * perSector;
}

// The page the last KM-5 entry ends on, walking as the reader does.
int km5LastPage(const DumpHeader &h, int pageSize)
{
    int page = 0;
    int q = Km5FirstEntryAt;
    for (int s = 0; s < protocol::DumpSectionCount; ++s) {
        const int size = s == protocol::EventSection ? Km5EventBytes : Km5RecordBytes;
        const uint32_t n = h.sections[s].count;
        for (uint32_t i = 0; i < n; ++i) {
            if (q + size > pageSize) {
                ++page;
                q = Km5PageStart;
            }
            q += size;
        }
    }
    return page;
}

bool km5ArchiveFits(const DumpHeader &h, int pageSize)
{
    const int last = km5LastPage(h, pageSize);
    return last <= MaxSelectablePage && qint64(last) * pageSize < SectorBytes;
}

} // namespace

// Places the sections one after another from the data offset; their areas are reserved.
struct SectionAreas {
    std::array<qint64, protocol::DumpSectionCount> start{};
    std::array<uint32_t, protocol::DumpSectionCount> count{};
    std::array<uint32_t, protocol::DumpSectionCount> written{};
};

namespace {

// The sections' areas, reserved in file order; the header gets their offsets and counts.
bool reserveSections(DumpWriter &writer, DumpHeader &h, SectionAreas &areas)
{
    for (int s = 0; s < protocol::DumpSectionCount; ++s) {
        areas.start[s] = writer.size();
        areas.count[s] = h.sections[s].count;
        h.sections[s].offset = uint32_t(areas.start[s]);
        if (!writer.reserve(qint64(areas.count[s]) * entrySize(s)))
            return false;
    }
    return true;
}

} // namespace

void CollectorSession::moveGauge(int position, int maximum)
{
    if (maximum != progress_.maximum())
        progress_.start(maximum);
    progress_.setPosition(position);
}

void CollectorSession::showSectionProgress(int section, int i, int n)
{
    moveGauge(i, n - 1);
    const QString text = QString::fromUtf8(SectionTexts[section]) + QStringLiteral("%1/%2").arg(i).arg(n - 1);
    table_.setCell(Cell{currentRow_, ColState}, text);
    view_.cellChanged(Cell{currentRow_, ColState}, text);
}

int CollectorSession::readChain(int sector, QVector<int> &chain)
{
    chain.clear();
    int result = link_.SelectSector(sector, 0);
    if (result == 0)
        result = link_.ReadSectorData(ChainLength, ChainWord);
    if (result != 0)
        return result;
    const uint8_t *bytes = link_.sectorData();
    for (int i = 0; i < ChainLength && bytes[i] != ChainEnd; ++i) {
        if (bytes[i] >= SectorCount)
            return SectorDamaged;
        chain.append(bytes[i]);
    }
    return 0;
}

int CollectorSession::dravelChain(int rowSector, QVector<int> &chain)
{
    int result = readChain(rowSector, chain);
    if (result != 0)
        return result;
    if (chain.isEmpty()) {
        chain = {rowSector};
        return 0;
    }
    const int first = chain.first();
    result = readChain(first, chain);
    if (result != 0)
        return result;
    if (chain.isEmpty())
        chain = {rowSector};
    return 0;
}

// The head bytes and the section count blocks, which both kinds of archive begin with.
int CollectorSession::readHeadAndCounts(DumpHeader &h, uint32_t &number, HeaderConverter convert)
{
    int result = link_.ReadSectorData(HeaderHeadBytes, 0);
    if (result != 0)
        return result;
    convert(h, 0, link_.sectorData());
    number = meterNumberOfHead(link_.sectorData());
    for (int s = 0; s < protocol::DumpSectionCount; ++s) {
        if ((result = link_.ReadSectorData(CountBlockBytes, CountBlockWord + 6 * s)) != 0)
            return result;
        convert(h, s + 1, link_.sectorData());
    }
    return 0;
}

int CollectorSession::readDravelHead(DumpHeader &h, uint32_t &number)
{
    int result = readHeadAndCounts(h, number, ConvertDravelHeader);
    if (result != 0)
        return result;
    if ((result = link_.ReadSectorData(SchemeCodesBytes, SchemeCodesWord)) != 0)
        return result;
    ConvertDravelHeader(h, 7, link_.sectorData());
    for (int k = 0; k < protocol::TotalsPerSystem; ++k) {
        if ((result = link_.ReadSectorData(IntegratorBytes, IntegratorWord + 4 * k)) != 0)
            return result;
        ConvertDravelHeader(h, 8 + k, link_.sectorData());
    }
    return 0;
}

int CollectorSession::readKm5Head(DumpHeader &h, uint32_t &number)
{
    return readHeadAndCounts(h, number, ConvertKm5Header);
}

int CollectorSession::ReadRecordPage(uint8_t *halfA, uint8_t *halfB)
{
    for (int half = 0; half < 2; ++half) {
        uint8_t *out = half == 0 ? halfA : halfB;
        const auto &words = half == 0 ? HalfAPieceWords : HalfBPieceWords;
        for (int piece = 0; piece < int(words.size()); ++piece) {
            const int result = link_.ReadSectorData(DravelPieceBytes, words[piece]);
            if (result != 0)
                return result;
            std::copy(link_.sectorData(), link_.sectorData() + DravelPieceBytes,
                      out + piece * DravelPieceBytes);
        }
    }
    return 0;
}

// Keeps a dated copy of the old dump when due and starts the new one in a working file.
bool CollectorSession::openDump(DumpWriter &writer, DumpHeader &header, SectionAreas &areas, int &status)
{
    const QString name = QFileInfo(writer.targetPath()).fileName();
    const protocol::DatedCopyOutcome copy =
        protocol::makeDatedCopy(workFolder_, name, currentClock().now());
    if (copy.result == protocol::DatedCopyResult::FolderFailed) {
        message(copy.errorText, Prompter::Critical);
        status = protocol::ArchiveReadError;
        return false;
    }
    if (copy.result == protocol::DatedCopyResult::CopyFailed)
        view_.log(copy.errorText);
    if (!writer.create() || !writer.reserve(protocol::DumpEepromSize) || !reserveSections(writer, header, areas)) {
        status = writeFailed(writer);
        writer.abort();
        return false;
    }
    return true;
}

// Says a failed write of the dump: in the log each time, in a message once a run.
int CollectorSession::writeFailed(const DumpWriter &writer)
{
    const QString text = platform::fileWriteFailedText(QFileInfo(writer.targetPath()).fileName(), writer.errorString());
    view_.log(text);
    if (!writeFailureSaid_) {
        writeFailureSaid_ = true;
        message(text, Prompter::Critical);
    }
    return protocol::ArchiveWriteError;
}

// Writes the header and puts the file in place: a complete read replaces the old dump;
// a partial one is kept only where there was none, and never one whose writing failed.
// Returns the meter's result.
int CollectorSession::finishDump(DumpWriter &writer, DumpHeader &header, int status)
{
    if (!writer.isOpen())
        return status;
    const bool keep = status == 0 || (status != protocol::ArchiveWriteError && !writer.targetExists());
    if (!keep) {
        writer.abort();
        return status;
    }
    if (!writer.writeHeader(header) || !writer.commit()) {
        status = writeFailed(writer);
        writer.abort();
    }
    return status;
}

namespace {

// After a stop or a failure the header describes exactly what was written: the last
// `written` slots of the section being read, and nothing after it.
void describeWritten(DumpHeader &h, const SectionAreas &areas, int failedSection)
{
    for (int s = failedSection; s < protocol::DumpSectionCount; ++s) {
        if (s == failedSection && areas.written[s] > 0) {
            h.sections[s].offset = uint32_t(areas.start[s] + qint64(areas.count[s] - areas.written[s]) * entrySize(s));
            h.sections[s].count = areas.written[s];
        } else {
            h.sections[s] = protocol::DumpSectionEntry{};
        }
    }
}

// Slot of the i-th entry read: the first one read goes into the area's last slot.
qint64 slotOf(const SectionAreas &areas, int section, uint32_t i)
{
    return areas.start[section] + qint64(areas.count[section] - 1 - i) * entrySize(section);
}

} // namespace

// An entry into slot `i` of its section, counted as written; ArchiveReadError, after
// telling the operator, when the file refuses it.
int CollectorSession::writeEntry(DumpWriter &writer, SectionAreas &areas, int section, uint32_t i,
                                 const QByteArray &entry)
{
    if (!writer.writeAt(slotOf(areas, section, i), entry))
        return writeFailed(writer);
    areas.written[section] = i + 1;
    return 0;
}

int CollectorSession::ReadDravelArchive()
{
    const int rowSector = table_.cell(Cell{currentRow_, ColSector}).toInt();
    QVector<int> chain;
    int status = dravelChain(rowSector, chain);
    if (status != 0)
        return status;
    int chainPos = 1;
    int reading = chain[0];
    int page = 0;
    DumpHeader h{};
    uint32_t number = 0;
    if ((status = link_.SelectSector(reading, 0)) != 0 || (status = readDravelHead(h, number)) != 0)
        return status;
    const int pageSize = link_.flashPageSize;
    if (!dravelArchiveFits(h, chain.size(), pageSize))
        return protocol::ArchiveDamaged;

    // What an earlier reading of this meter that never ended left behind goes first.
    protocol::removeStaleDumpTemps(workFolder_, number, protocol::DumpKind::Dravel);
    DumpWriter writer(workFolder_, protocol::dumpFileName(number, protocol::DumpKind::Dravel));
    SectionAreas areas;
    if (!openDump(writer, h, areas, status))
        return status;
    auto nextPage = [&] {
        ++page;
        if (page * pageSize >= SectorBytes || page > MaxSelectablePage) {
            reading = chain[chainPos++];
            page = 1;
        }
    };
    std::array<uint8_t, 5 * DravelPieceBytes> a{};
    std::array<uint8_t, 5 * DravelPieceBytes> b{};
    int section = 0;
    status = 0;
    for (; section < protocol::EventSection && status == 0; ++section) {
        const uint32_t n = areas.count[section];
        for (uint32_t i = 0; i < n; ++i) {
            if (runStop_.requested()) {
                status = protocol::ArchiveStoppedByUser;
                break;
            }
            showSectionProgress(section, int(i), int(n));
            nextPage();
            if ((status = link_.SelectSector(reading, page)) != 0 || (status = ReadRecordPage(a.data(), b.data())) != 0)
                break;
            if ((status = writeEntry(writer, areas, section, i, dravelRecord(a.data(), b.data(), h))) != 0)
                break;
        }
        if (status != 0)
            break;
    }
    if (status == 0) {
        section = protocol::EventSection;
        const uint32_t n = areas.count[section];
        if (n > 0)
            moveGauge(0, int(n) - 1);
        for (uint32_t p = 0; p * DravelEventsPerPage < n && status == 0; ++p) {
            moveGauge(int(p) + 1, int(n) - 1);
            nextPage();
            if ((status = link_.SelectSector(reading, page)) != 0 || (status = ReadRecordPage(a.data(), b.data())) != 0)
                break;
            for (uint32_t e = 0; e < DravelEventsPerPage && p * DravelEventsPerPage + e < n; ++e) {
                const uint8_t *event = (e < 32 ? a.data() : b.data()) + (e % 32) * protocol::EventRecord::Size;
                const uint32_t i = p * DravelEventsPerPage + e;
                if ((status = writeEntry(writer, areas, section, i,
                                         QByteArray(reinterpret_cast<const char *>(event), protocol::EventRecord::Size)))
                    != 0)
                    break;
            }
        }
    }
    if (status != 0)
        describeWritten(h, areas, section);
    status = finishDump(writer, h, status);
    if (status == 0)
        noteFirstRead(0, number);
    return status;
}

int CollectorSession::ReadKm5Archive()
{
    const int sector = table_.cell(Cell{currentRow_, ColSector}).toInt();
    DumpHeader h{};
    uint32_t number = 0;
    int status = link_.SelectSector(sector, 0);
    if (status != 0 || (status = readKm5Head(h, number)) != 0)
        return status;
    const int pageSize = link_.flashPageSize;
    if (!km5ArchiveFits(h, pageSize))
        return protocol::ArchiveDamaged;

    protocol::removeStaleDumpTemps(workFolder_, number, protocol::DumpKind::Km5);
    DumpWriter writer(workFolder_, protocol::dumpFileName(number, protocol::DumpKind::Km5));
    SectionAreas areas;
    if (!openDump(writer, h, areas, status))
        return status;
    int page = 0;
    int q = Km5FirstEntryAt;
    // The next entry of `size` bytes: on the next page when it does not fit this one.
    auto entryAt = [&](int size) {
        if (q + size <= pageSize)
            return 0;
        ++page;
        q = Km5PageStart;
        return link_.SelectSector(sector, page);
    };
    std::array<uint8_t, Km5RecordBytes> k{};
    int section = 0;
    for (; section < protocol::DumpSectionCount && status == 0; ++section) {
        const bool events = section == protocol::EventSection;
        const uint32_t n = areas.count[section];
        for (uint32_t i = 0; i < n; ++i) {
            if (runStop_.requested()) {
                status = protocol::ArchiveStoppedByUser;
                break;
            }
            showSectionProgress(section, int(i), int(n));
            const int size = events ? Km5EventBytes : Km5RecordBytes;
            if ((status = entryAt(size)) != 0 || (status = link_.ReadSectorData(Km5RecordBytes, q / 4)) != 0)
                break;
            QByteArray entry;
            if (events) {
                std::copy(link_.sectorData(), link_.sectorData() + Km5EventBytes, k.begin());
                q += Km5EventBytes;
                entry = km5Event(k.data());
            } else {
                std::copy(link_.sectorData(), link_.sectorData() + 60, k.begin());
                q += 60;
                if ((status = link_.ReadSectorData(Km5RecordBytes, q / 4)) != 0)
                    break;
                std::copy(link_.sectorData(), link_.sectorData() + 4, k.begin() + 60);
                q += 4;
                entry = km5Record(k.data());
            }
            if ((status = writeEntry(writer, areas, section, i, entry)) != 0)
                break;
        }
        if (status != 0)
            break;
    }
    if (status != 0)
        describeWritten(h, areas, section);
    status = finishDump(writer, h, status);
    if (status == 0)
        noteFirstRead(1, number);
    return status;
}

void CollectorSession::noteFirstRead(int kind, uint32_t number)
{
    QMutexLocker lock(&firstMutex_);
    if (firstRead_.kind == -1)
        firstRead_ = ArchiveRef{kind, int(number)};
}

} // namespace collector
