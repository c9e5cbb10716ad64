/*
 * Simulates a collector whose flash sectors hold archives read from Dravel and KM-5 meters,
 * together with the dump that a reader should make of each. addDravelArchive() and addKm5Archive()
 * write an archive into the flash pages, mark its sectors in the EEPROM and keep its spec.
 * answer() then serves the collector commands from those bytes; a sector read uses the sector and
 * page that the last select left behind. expectedDump() does not look at the flash but builds its
 * file again from the kept spec, through the same record sources, so both sides must change
 * together.
 */
#include "simulators/sectorcollector.h"

#include "protocol/collectorrequest.h"
#include "protocol/dumpbytes.h"
#include "protocol/dumprecords.h"
#include "protocol/requestframe.h"
#include "simulators/dravelarchive.h"
#include "simulators/km5.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace sim {

using namespace protocol;

namespace {

constexpr int HeaderCountAt = 84;        // section s count at 84 + 24s
// Each half of a 528-byte page has 8 bytes in front of its data: 8 + 256 = 264 ends the first
// half, and 264 + 8 = 272 starts the data of the second.
constexpr int HalfAAt = 8;               // page bytes of a Dravel record's half A
constexpr int HalfBAt = 272;             // ... and of half B
constexpr int HalfBytes = 256;
constexpr int Km5FirstAt = 188;
constexpr int Km5PageStart = 4;

uint8_t bcd(int value)
{
    return uint8_t(((value / 10) % 10) * 16 + value % 10);
}

int baudOfCode(int code)
{
    switch (code) {
    case 0: return 9600;
    case 1: return 19200;
    case 2: return 38400;
    case 3: return 57600;
    case 5: return 115200;
    default: return 0;
    }
}

// The source of a Dravel archive's records: a simulated meter archive whose rings hold
// exactly the archive's counts, oldest first.
QDateTime timeOf(const SectorCollector::Stamp &st)
{
    return QDateTime(QDate(2000 + st.year, st.month, st.day), QTime(st.hour, st.minute, st.second));
}

// Called once to fill the flash and again for the expected dump, so the records must depend on the
// spec alone. With a season the counts are not used here but in firstKept().
std::unique_ptr<DravelArchive> dravelSource(const SectorCollector::DravelArchiveSpec &spec)
{
    auto source = std::make_unique<DravelArchive>(spec.meter);
    source->setClock(timeOf(spec.stamp));
    // The collector holds the records as the meter kept them (an SA-94's: model 'A').
    source->setIntervalTimes(spec.model == 'A');
    if (spec.season.isValid()) {
        source->setSeason(spec.season);
        return source;
    }
    // The ring is as large as its content, so sequence 0 is the oldest record and nothing has been
    // overwritten. An empty section still gets a capacity of 1.
    for (int s = 0; s < DumpSectionCount; ++s)
        source->setRing(s, spec.counts[s], uint16_t(std::max<uint32_t>(spec.counts[s], 1)));
    return source;
}

// Sequence of the oldest record of a section the collector keeps: a season's newest
// records, else all the source holds.
uint32_t firstKept(const DravelArchive &source, const SectorCollector::DravelArchiveSpec &spec, int section)
{
    // A season ring of 900 records with 500 kept starts at 400. The subtraction is unsigned, so
    // the count must not exceed the total; clampToSeason() sees to that before the spec is stored.
    return spec.season.isValid() ? source.ring(section).total - spec.counts[size_t(section)] : 0;
}

// The counts a season can fill: at most the records it has.
template <typename Spec>
void clampToSeason(Spec &spec, const std::function<uint32_t(int)> &available)
{
    if (!spec.season.isValid())
        return;
    for (int s = 0; s < DumpSectionCount; ++s)
        spec.counts[size_t(s)] = std::min(spec.counts[size_t(s)], available(s));
}

float integratorValue(uint32_t meter, int k, int j)
{
    // Each total of a meter gets its own value, so a mixed-up order shows. Meter 12345678 with k =
    // 2 and j = 1 gives 678 + 20 + 0.25 = 698.25.
    return float(meter % 1000) + 10.0f * k + 0.25f * j;
}

void putFloat(uint8_t *p, float v)
{
    le::putFloat(p, v);
}

// Header of a dump read from a collector: the fields every collector dump shares.
void putCommonHeader(uint8_t *h, const char *magic, uint32_t meter, const SectorCollector::Stamp &st,
                     const std::array<uint32_t, 5> &counts)
{
    std::memcpy(h, magic, 6);
    encodeBcdNumber(meter, h + 8);
    le::putI16(h + 22, int16_t(CollectorDumpDataOffset));
    const uint8_t stamp[] = {uint8_t(st.day), uint8_t(st.month), uint8_t(st.year),
                             uint8_t(st.hour), uint8_t(st.minute), uint8_t(st.second)};
    std::memcpy(h + 24, stamp, 6);
    uint32_t offset = CollectorDumpDataOffset;
    for (int s = 0; s < DumpSectionCount; ++s) {
        const uint32_t size = s == EventSection ? 8 : 512;
        // A table of offset and count, eight bytes a section. With 300 records in section 0,
        // section 1 begins 300 * 512 = 153600 bytes after the data offset; an empty section shares
        // its offset with the next one. The callers must append the sections in just this order.
        le::putU32(h + 32 + 8 * s, offset);
        le::putU32(h + 36 + 8 * s, counts[s]);
        offset += counts[s] * size;
    }
}

// The totals a KM-5 sector header keeps at bytes 16-27 for a season: M2, V1 (the
// meter's totals item 4) and Tp as the meter showed them when the collector read it.
// Q and M1 would lie at bytes 8-15, which hold the head's date, configuration and time.
std::array<float, 3> km5SectorTotals(const MeteringStory &season, uint32_t meter)
{
    const std::array<float, 5> items = km5SeasonTotals(season, meter);
    return {items[2], items[3], items[4]};
}

} // namespace

// Any page size but 264 becomes 528, with density code and flash status chosen to match; the
// setters can later make them disagree. Flash and EEPROM start as all ones, like erased memory.
SectorCollector::SectorCollector(uint32_t number, int pageSize, const QByteArray &version)
    : SimulatedDevice(number), pageSize_(pageSize == 264 ? 264 : 528), version_(version.left(5)),
      densityCode_(pageSize == 264 ? 8 : 16), flashStatus_(pageSize == 264 ? 0xA4 : 0xAC)
{
    eeprom_.fill(0xFF);
    flash_.fill(QByteArray(SectorBytes, char(0xFF)), SectorCount);
}

QString SectorCollector::kind() const
{
    return QStringLiteral("sectorcollector");
}

// The sectors start out as shared copies of one array; data() on the non-const element detaches
// it, so a write touches one sector only. Neither index is checked here.
uint8_t *SectorCollector::page(int sector, int pageNumber)
{
    return reinterpret_cast<uint8_t *>(flash_[sector].data()) + pageNumber * pageSize_;
}

// Writes the fields that both families share. Bytes 8 and 12 lie between them and are left to the
// callers. Counts take 16 bits here but 32 bits in the dump header.
void SectorCollector::writeHead(uint8_t *p, uint32_t meter, const Stamp &st,
                                const std::array<uint32_t, 5> &counts)
{
    encodeBcdNumber(meter, p + 4);
    p[9] = bcd(st.day);
    p[10] = bcd(st.month);
    p[11] = bcd(st.year);
    p[13] = bcd(st.hour);
    p[14] = bcd(st.minute);
    p[15] = bcd(st.second);
    for (int s = 0; s < DumpSectionCount; ++s)
        le::putU16(p + HeaderCountAt + 24 * s, uint16_t(counts[s]));
}

void SectorCollector::addDravelArchive(const DravelArchiveSpec &given)
{
    QMutexLocker lock(&mutex());
    DravelArchiveSpec spec = given;
    const std::unique_ptr<DravelArchive> source = dravelSource(spec);
    // The source has to exist first, because its rings tell how much the season offers. The
    // limited spec is the one stored, so heads, pages and expected dump agree on the counts.
    clampToSeason(spec, [&](int s) { return source->ring(s).total; });
    dravel_.append(spec);
    // The chain lists the archive's sectors in order, padded to eight bytes: sectors 0 and 1 give
    // 00 01 and six FF. A given rawChain goes into the heads instead, while the records still
    // follow spec.sectors.
    QByteArray chain = spec.rawChain;
    if (chain.isEmpty()) {
        for (int s : spec.sectors)
            chain.append(char(s));
    }
    chain = chain.leftJustified(8, char(0xFF), true);
    for (int s : spec.sectors) {
        uint8_t *p = page(s, 0);
        std::fill(p, p + pageSize_, 0xFF);
        writeHead(p, spec.meter, spec.stamp, spec.counts);
        p[8] = 0x5A;
        p[12] = 0;
        std::memcpy(p + 36, spec.version.leftJustified(5, ' ', true).constData(), 5);
        p[41] = uint8_t(spec.model);
        std::memcpy(p + 188, spec.schemeCodes.data(), 4);
        std::memcpy(p + 192, chain.constData(), 8);
        // Here the totals lie by kind and then by heat system; the dump turns that round. Total 2
        // of system 1 is at 260 + 32 + 4 = 296 in the sector and at 80 + 4 * 13 = 132 in the dump.
        for (int k = 0; k < TotalsPerSystem; ++k) {
            for (int j = 0; j < HeatSystemCount; ++j)
                putFloat(p + 260 + 16 * k + 4 * j, integratorValue(spec.meter, k, j));
        }
        eeprom_[4 + s] = 0x01;
    }
    if (spec.sectors.isEmpty())
        return;
    // Records and event pages follow each other from page 1 of the first sector.
    int chainPos = 0;
    int pageNumber = 0;
    // Counts up before use, so page 0 with the head is passed over in every sector. Null means
    // that the chain is full; the writing ends there, and the counts in the heads are not lowered.
    auto nextPage = [&]() -> uint8_t * {
        ++pageNumber;
        if (pageNumber * pageSize_ >= SectorBytes) {
            ++chainPos;
            pageNumber = 1;
        }
        if (chainPos >= spec.sectors.size())
            return nullptr;
        return page(spec.sectors[chainPos], pageNumber);
    };
    for (int s = 0; s < EventSection; ++s) {
        for (uint32_t i = 0; i < spec.counts[s]; ++i) {
            uint8_t *p = nextPage();
            if (!p)
                return;
            const QByteArray r = source->record(s, firstKept(*source, spec, s) + i).toBytes();
            const uint8_t *rec = reinterpret_cast<const uint8_t *>(r.constData());
            // A 512-byte record is dealt out to both halves of a page. Its first 36 bytes go 24 to
            // A and 12 to B, and of each system's 119 bytes the first 61 go to B and the last 58
            // to A. With four systems each half is full: 24 + 4 * 58 = 256 and 12 + 4 * 61 = 256.
            uint8_t *a = p + HalfAAt;
            uint8_t *b = p + HalfBAt;
            std::memcpy(a, rec, 24);
            std::memcpy(b, rec + 24, 12);
            for (int j = 0; j < HeatSystemCount; ++j) {
                std::memcpy(b + 12 + 61 * j, rec + 36 + 119 * j, 61);
                std::memcpy(a + 24 + 58 * j, rec + 97 + 119 * j, 58);
            }
        }
    }
    const uint32_t events = spec.counts[EventSection];
    // Events start on a fresh page, 64 to a page and 32 to a half. With the first event as 0,
    // event 40 lies in half B at page byte 272 + 64 = 336; 70 events take two pages, the second
    // with six.
    for (uint32_t first = 0; first < events; first += 64) {
        uint8_t *p = nextPage();
        if (!p)
            return;
        for (uint32_t e = 0; e < 64 && first + e < events; ++e) {
            const QByteArray bytes = source->event(firstKept(*source, spec, EventSection) + first + e).toBytes();
            uint8_t *half = p + (e < 32 ? HalfAAt : HalfBAt);
            std::memcpy(half + 8 * (e % 32), bytes.constData(), 8);
        }
    }
}

// A season's entry: a record's amounts and means, or an event, from the season's
// newest ones.
QByteArray SectorCollector::km5SeasonEntry(const Km5ArchiveSpec &spec, int section, uint32_t i) const
{
    // The pointer is used unchecked, so addKm5Archive() must have inserted the season before the
    // first call. value() returns a temporary, but the map keeps the object behind the reference
    // alive.
    const MeteringStory &season = *km5Seasons_.value(spec.meter);
    const bool event = section == EventSection;
    const uint32_t total = uint32_t(event ? season.events().size() : season.periods(section).size());
    const int seq = int(total - spec.counts[size_t(section)] + i);
    QByteArray k(event ? 8 : 64, '\0');
    uint8_t *p = reinterpret_cast<uint8_t *>(k.data());
    int stamp[6] = {};
    if (event) {
        const MeteringStory::Event e = season.events().value(seq);
        const QDateTime &t = e.at;
        const int fields[6] = {t.date().day(), t.date().month(), t.date().year() % 100,
                               t.time().hour(), t.time().minute(), t.time().second()};
        std::copy(fields, fields + 6, stamp);
        p[0] = e.code;
        p[4] = e.channel;
    } else {
        const MeteringStory::Period period = season.periods(section).value(seq);
        season.stampOf(period, &stamp[0], &stamp[1], &stamp[2], &stamp[3]);
        stamp[2] %= 100;
        p[4] = uint8_t(spec.configuration);
        const MeteringStory::Readings from = season.readingsAfter(0, period.firstHour);
        const MeteringStory::Readings to = season.readingsAfter(0, period.endHour);
        const MeteringStory::Means m = season.means(0, period);
        // Pairs of byte offset and value. Means are taken over the period, amounts as the
        // difference between the readings at its end and its start. Bytes 20-23 and 44-47 are in
        // no pair and stay 0.
        const std::pair<int, double> fields[] = {
            {8, m.tOut}, {12, m.p1}, {16, m.p2}, {24, m.t1}, {28, m.t2}, {32, m.t3},
            {36, to.m1 - from.m1}, {40, to.m2 - from.m2}, {48, to.v1 - from.v1}, {52, to.v2 - from.v2},
            {56, to.q - from.q}, {60, to.tp - from.tp}};
        for (const auto &f : fields)
            putFloat(p + f.first, float(f.second));
    }
    const int stampAt[6] = {1, 2, 3, 5, 6, 7};
    for (int b = 0; b < 6; ++b)
        p[stampAt[b]] = bcd(stamp[b]);
    return k;
}

// The same arguments give the same bytes each time, so flash and expected dump can be made apart.
// Without a season the dates are only patterns: days run 1 ... 28, valid in any month, but not in
// time order.
QByteArray SectorCollector::km5Entry(const Km5ArchiveSpec &spec, int section, uint32_t i) const
{
    if (spec.season.isValid())
        return km5SeasonEntry(spec, section, i);
    const int size = section == EventSection ? 8 : 64;
    QByteArray k(size, '\0');
    uint8_t *p = reinterpret_cast<uint8_t *>(k.data());
    // Day, month, year, configuration (or channel), hour, minute, second in BCD.
    p[0] = uint8_t(section == EventSection ? (i % 30) | ((i & 1) ? 0x80 : 0) : 0x11);
    p[1] = bcd(1 + int(i % 28));
    p[2] = bcd(1 + section);
    p[3] = bcd(spec.stamp.year);
    p[4] = uint8_t(section == EventSection ? i % 4 : spec.recordConfigurations.value(int(i), spec.configuration));
    p[5] = bcd(int(i % 24));
    p[6] = bcd(int((i * 7) % 60));
    p[7] = bcd(int((i * 13) % 60));
    // Neighbouring fields differ by 0.5, which makes a shifted one visible: entry 3 of section 1
    // has 1003 + 1 = 1004 at byte 8 and 1004.5 at byte 12.
    for (int b = 8; b + 4 <= size; b += 4)
        putFloat(p + b, float(section * 1000 + int(i)) + b / 4 * 0.5f);
    return k;
}

void SectorCollector::addKm5Archive(const Km5ArchiveSpec &given)
{
    QMutexLocker lock(&mutex());
    Km5ArchiveSpec spec = given;
    // The season must be stored and the counts limited before the head is written and the entries
    // are made. A second archive of the same meter replaces the season of the first.
    if (spec.season.isValid()) {
        const auto season = std::make_shared<const MeteringStory>(spec.season, timeOf(spec.stamp), spec.meter);
        km5Seasons_.insert(spec.meter, season);
        clampToSeason(spec, [&](int s) {
            return uint32_t(s == EventSection ? season->events().size() : season->periods(s).size());
        });
    }
    km5_.append(spec);
    uint8_t *p = page(spec.sector, 0);
    std::fill(p, p + pageSize_, 0xFF);
    writeHead(p, spec.meter, spec.stamp, spec.counts);
    p[8] = 0x00;
    p[12] = uint8_t(spec.configuration);
    putFloat(p + 16, 123.5f);
    putFloat(p + 20, 45.25f);
    std::fill(p + 24, p + 28, 0xFF);   // an integrator that reads as all ones
    if (spec.season.isValid()) {
        const std::array<float, 3> totals = km5SectorTotals(*km5Seasons_.value(spec.meter), spec.meter);
        for (int k = 0; k < 3; ++k)
            putFloat(p + 16 + 4 * k, totals[size_t(k)]);
    }
    std::memcpy(p + 36, spec.version.leftJustified(6, ' ', true).constData(), 6);
    eeprom_[4 + spec.sector] = 0x01;
    int pageNumber = 0;
    int q = Km5FirstAt;
    for (int s = 0; s < DumpSectionCount; ++s) {
        const int size = s == EventSection ? 8 : 64;
        for (uint32_t i = 0; i < spec.counts[s]; ++i) {
            // Entries are packed across sections and do not cross a page end. On 528-byte pages,
            // page 0 takes (528 - 188) / 64 = 5 records up to byte 508, and a later page takes
            // (528 - 4) / 64 = 8.
            if (q + size > pageSize_) {
                ++pageNumber;
                q = Km5PageStart;
            }
            if (pageNumber * pageSize_ >= SectorBytes)
                return;
            const QByteArray k = km5Entry(spec, s, i);
            std::memcpy(page(spec.sector, pageNumber) + q, k.constData(), size_t(size));
            q += size;
        }
    }
}

void SectorCollector::setUseByte(int sector, uint8_t value)
{
    QMutexLocker lock(&mutex());
    eeprom_[4 + sector] = value;
}

// A silent sector answers neither a select nor a read, even when it was selected before it fell
// silent.
void SectorCollector::setSectorSilent(int sector, bool silent)
{
    QMutexLocker lock(&mutex());
    if (silent)
        silent_.insert(sector);
    else
        silent_.remove(sector);
}

void SectorCollector::setSectorNotNormal(int sector, bool notNormal)
{
    QMutexLocker lock(&mutex());
    if (notNormal)
        notNormal_.insert(sector);
    else
        notNormal_.remove(sector);
}

void SectorCollector::setEraseFails(int sector, bool fails)
{
    QMutexLocker lock(&mutex());
    if (fails)
        eraseFails_.insert(sector);
    else
        eraseFails_.remove(sector);
}

void SectorCollector::setDensityCode(uint8_t code)
{
    QMutexLocker lock(&mutex());
    densityCode_ = code;
}

void SectorCollector::setFlashStatus(uint8_t status)
{
    QMutexLocker lock(&mutex());
    flashStatus_ = status;
}

QByteArray SectorCollector::eeprom() const
{
    QMutexLocker lock(&mutex());
    return QByteArray(reinterpret_cast<const char *>(eeprom_.data()), int(eeprom_.size()));
}

void SectorCollector::setEepromBytes(int offset, const QByteArray &bytes)
{
    QMutexLocker lock(&mutex());
    for (int i = 0; i < bytes.size() && offset + i < int(eeprom_.size()); ++i)
        eeprom_[offset + i] = uint8_t(bytes[i]);
}

QByteArray SectorCollector::sectorBytes(int sector) const
{
    QMutexLocker lock(&mutex());
    return flash_.value(sector);
}

QList<int> SectorCollector::erasedSectors() const
{
    QMutexLocker lock(&mutex());
    return erased_;
}

QList<QPair<int, QByteArray>> SectorCollector::eepromWrites() const
{
    QMutexLocker lock(&mutex());
    return eepromWrites_;
}

int SectorCollector::speedChanges() const
{
    QMutexLocker lock(&mutex());
    return speedChanges_;
}

// --- answers --------------------------------------------------------------------------

QByteArray SectorCollector::reply(int length, const QByteArray &payloadFrom5) const
{
    // length counts the whole reply with its two check bytes. Four bytes of number and one of
    // command leave length - 7 for the payload; a shorter one is followed by zeros, a longer one
    // is cut.
    QByteArray body(length - 2, '\0');
    uint8_t *b = reinterpret_cast<uint8_t *>(body.data());
    encodeBcdNumber(number(), b);
    b[4] = CMD_COLLECTOR;
    std::memcpy(b + 5, payloadFrom5.constData(), size_t(std::min<int>(payloadFrom5.size(), length - 7)));
    return withCheckBytes(body);
}

QByteArray SectorCollector::readSector(int length, int wordOffset) const
{
    const int replyLength = sectorReadReplyLength(length);
    QByteArray payload(replyLength - 7, char(0xFF));
    payload[0] = payload[1] = payload[2] = 0;   // bytes 5-7
    const QByteArray &sector = flash_[selectedSector_];
    // The offset comes in words of four bytes, and data does not run on into the next page: at
    // offset 130 of a 528-byte page, eight bytes come from flash and the rest stays 0xFF. A
    // selected page beyond the sector's end reads the same way.
    const int base = selectedPage_ * pageSize_;
    for (int i = 0; i < replyLength - 10; ++i) {
        const int at = wordOffset * 4 + i;
        if (at < pageSize_ && base + at < sector.size())
            payload[3 + i] = sector[base + at];
    }
    return reply(replyLength, payload);
}

QByteArray SectorCollector::answer(const QByteArray &request)
{
    if (!addressedToMe(request) || uint8_t(request[4]) != CMD_COLLECTOR)
        return {};
    const uint8_t *r = reinterpret_cast<const uint8_t *>(request.constData());
    switch (r[5]) {
    case CMD_US_VERSION: {
        QByteArray payload = version_.leftJustified(5, '0', true);
        payload.append(QByteArray(3, '\0'));
        payload.append(char(densityCode_));
        return reply(CollectorShortReply, payload);
    }
    case CMD_US_FLASH_STATUS:
        return reply(CollectorShortReply, QByteArray(1, char(flashStatus_)));
    case CMD_US_READ_EEPROM: {
        const int offset = r[7];
        QByteArray payload(64, char(0xFF));
        for (int i = 0; i < 64 && offset + i < 256; ++i)
            payload[i] = char(eeprom_[offset + i]);
        return reply(CollectorEepromReply, payload);
    }
    case CMD_US_WRITE_EEPROM: {
        // At most five bytes are taken, from request byte 9 on. The log gets what was stored, so
        // bytes past the end of the EEPROM are missing from it too.
        const int length = std::min<int>(r[6], 5);
        const int offset = r[7];
        QByteArray written;
        for (int i = 0; i < length && offset + i < 256; ++i) {
            eeprom_[offset + i] = r[9 + i];
            written.append(char(r[9 + i]));
        }
        eepromWrites_.append({offset, written});
        return reply(CollectorShortReply, QByteArray());
    }
    case CMD_US_ERASE_SECTOR: {
        const int sector = r[6];
        if (sector >= SectorCount)
            return {};
        QByteArray answer = reply(CollectorShortReply, QByteArray());
        // Adding 1 to the last byte breaks the check of an otherwise normal reply, and the sector
        // is neither filled nor listed as erased. Even a successful erase leaves the use byte
        // alone.
        if (eraseFails_.contains(sector)) {
            answer[answer.size() - 1] = char(uint8_t(answer[answer.size() - 1]) + 1);
            return answer;
        }
        flash_[sector].fill(char(0xFF));
        erased_.append(sector);
        return answer;
    }
    case CMD_US_SELECT_SECTOR: {
        const int sector = r[6];
        if (sector >= SectorCount || silent_.contains(sector))
            return {};
        selectedSector_ = sector;
        selectedPage_ = r[7];
        return reply(CollectorShortReply, QByteArray(1, char(notNormal_.contains(sector) ? 0x40 : 0)));
    }
    case CMD_US_READ_SECTOR:
        if (silent_.contains(selectedSector_))
            return {};
        return readSector(r[6], r[7]);
    case CMD_US_SET_SPEED: {
        const int baud = baudOfCode(r[6]);
        if (baud == 0)
            return {};
        ++speedChanges_;
        switchLineSpeedAfterReply(baud);
        return reply(CollectorShortReply, QByteArray());
    }
    default:
        return {};
    }
}

// --- expected dumps ---------------------------------------------------------------------

QByteArray SectorCollector::expectedDump(uint32_t meter) const
{
    // The first match counts, Dravel archives before KM-5 ones. Erasing a sector does not remove
    // its spec, so the dump stays as it was. The two builders rely on the lock taken here.
    QMutexLocker lock(&mutex());
    for (const DravelArchiveSpec &spec : dravel_) {
        if (spec.meter == meter)
            return dravelExpected(spec);
    }
    for (const Km5ArchiveSpec &spec : km5_) {
        if (spec.meter == meter)
            return km5Expected(spec);
    }
    return {};
}

QByteArray SectorCollector::dravelExpected(const DravelArchiveSpec &spec) const
{
    QByteArray file(CollectorDumpDataOffset, '\0');
    uint8_t *h = reinterpret_cast<uint8_t *>(file.data());
    putCommonHeader(h, DravelMagic, spec.meter, spec.stamp, spec.counts);
    h[6] = uint8_t(spec.model);
    std::memcpy(h + 12, spec.schemeCodes.data(), 4);
    std::memcpy(h + 16, spec.version.leftJustified(5, ' ', true).constData(), 5);
    for (int j = 0; j < HeatSystemCount; ++j) {
        for (int k = 0; k < TotalsPerSystem; ++k)
            putFloat(h + 80 + 4 * (11 * j + k), integratorValue(spec.meter, k, j));
    }
    const std::unique_ptr<DravelArchive> source = dravelSource(spec);
    // Newest first: the collector keeps them oldest first.
    for (int s = 0; s < EventSection; ++s) {
        // The test comes before the decrement, so i runs from count - 1 down to 0, and an empty
        // section is passed over without a wrapped unsigned value being used.
        for (uint32_t i = spec.counts[s]; i-- > 0;) {
            QByteArray r = source->record(s, firstKept(*source, spec, s) + i).toBytes();
            for (int j = 0; j < HeatSystemCount; ++j) {
                // The flash keeps whatever the source gave for an absent system, but the dump must
                // show zeros there. For system 1 that blanks record bytes 155-273; the totals in
                // the header are not blanked.
                if (spec.schemeCodes[j] >= AbsentSchemeCode)
                    r.replace(36 + 119 * j, 119, QByteArray(119, '\0'));
            }
            file += r;
        }
    }
    for (uint32_t i = spec.counts[EventSection]; i-- > 0;)
        file += source->event(firstKept(*source, spec, EventSection) + i).toBytes();
    return file;
}

QByteArray SectorCollector::km5Expected(const Km5ArchiveSpec &spec) const
{
    QByteArray file(CollectorDumpDataOffset, '\0');
    uint8_t *h = reinterpret_cast<uint8_t *>(file.data());
    putCommonHeader(h, Km5Magic, spec.meter, spec.stamp, spec.counts);
    h[6] = uint8_t('0' + spec.configuration + 1);
    static const uint8_t codes[] = {32, 18, 63, 33, 63, 63};
    h[12] = spec.configuration <= 5 ? codes[spec.configuration] : 63;
    h[13] = h[14] = h[15] = 63;
    std::memcpy(h + 16, spec.version.leftJustified(6, ' ', true).constData(), 6);
    // Heat system 1's totals 0, 1, 2, 6, 7 are the five floats of sector bytes 8-27.
    const uint8_t head8[] = {0x00, bcd(spec.stamp.day), bcd(spec.stamp.month), bcd(spec.stamp.year)};
    std::memcpy(h + 80, head8, 4);
    const uint8_t head12[] = {uint8_t(spec.configuration), bcd(spec.stamp.hour), bcd(spec.stamp.minute),
                              bcd(spec.stamp.second)};
    std::memcpy(h + 84, head12, 4);
    // The first two fixed numbers must match those in addKm5Archive(). The third is -1 because the
    // flash holds four FF bytes there, and the dump gives -1 for them.
    const std::array<float, 3> totals = spec.season.isValid()
        ? km5SectorTotals(*km5Seasons_.value(spec.meter), spec.meter)
        : std::array<float, 3>{123.5f, 45.25f, -1.0f};
    putFloat(h + 88, totals[0]);
    putFloat(h + 80 + 4 * 6, totals[1]);
    putFloat(h + 80 + 4 * 7, totals[2]);
    for (int s = 0; s < EventSection; ++s) {
        for (uint32_t i = spec.counts[s]; i-- > 0;) {
            const QByteArray kb = km5Entry(spec, s, i);
            const uint8_t *k = reinterpret_cast<const uint8_t *>(kb.constData());
            QByteArray r(512, '\0');
            uint8_t *o = reinterpret_cast<uint8_t *>(r.data());
            // Taken from the entry itself and not from the archive, since recordConfigurations can
            // vary it from record to record. It decides which fields are copied below; those left
            // out stay zero.
            const int t = k[4] + 1;
            const int stampFrom[] = {1, 2, 3, 5, 6, 7};
            for (int b = 0; b < 6; ++b)
                o[b] = uint8_t((k[stampFrom[b]] >> 4) * 10 + (k[stampFrom[b]] & 15));
            std::memcpy(o + 6, k + 8, 4);
            std::memcpy(o + 36, k + 36, 8);
            // The place of a field can depend on t: entry byte 48 goes to 44 for t = 6 and to 48
            // otherwise. Entry byte 32 goes to 105 for t = 3 ... 5 but to 121 for t = 6, where 105
            // takes entry byte 20.
            std::memcpy(o + (t == 6 ? 44 : 48), k + 48, 4);
            if (t >= 2 && t <= 5)
                std::memcpy(o + 52, k + 52, 4);
            std::memcpy(o + 57, k + 56, 4);
            std::memcpy(o + 65, k + 60, 4);
            std::memcpy(o + 97, k + 24, 8);
            if (t >= 3 && t <= 5)
                std::memcpy(o + 105, k + 32, 4);
            if (t == 6)
                std::memcpy(o + 105, k + 20, 4);
            std::memcpy(o + 109, k + 12, 8);
            if (t == 3 || t == 4)
                std::memcpy(o + 117, k + 20, 4);
            if (t == 6)
                std::memcpy(o + 121, k + 32, 4);
            file += r;
        }
    }
    for (uint32_t i = spec.counts[EventSection]; i-- > 0;) {
        const QByteArray kb = km5Entry(spec, EventSection, i);
        const uint8_t *k = reinterpret_cast<const uint8_t *>(kb.constData());
        const uint8_t e[] = {uint8_t((k[1] >> 4) * 10 + (k[1] & 15)), uint8_t((k[2] >> 4) * 10 + (k[2] & 15)),
                             uint8_t((k[3] >> 4) * 10 + (k[3] & 15)), uint8_t((k[5] >> 4) * 10 + (k[5] & 15)),
                             uint8_t((k[6] >> 4) * 10 + (k[6] & 15)), uint8_t((k[7] >> 4) * 10 + (k[7] & 15)),
                             k[4], k[0]};
        file += QByteArray(reinterpret_cast<const char *>(e), 8);
    }
    return file;
}

// --- scenario ---------------------------------------------------------------------------

bool SectorCollector::configure(const QMap<QString, QString> &settings, QString *error)
{
    // Keys are taken out of the copy as they are used, and the rest goes to the base class.
    // Season, stamp and schemes are read before the archives that need them, whatever their order
    // in the section.
    QMap<QString, QString> rest = settings;
    if (rest.contains(QStringLiteral("version")))
        version_ = rest.take(QStringLiteral("version")).toLatin1().left(5);
    if (rest.contains(QStringLiteral("page"))) {
        const QString page = rest.take(QStringLiteral("page"));
        if (page != QLatin1String("528")) {
            if (error)
                *error = QStringLiteral("page must be 528 for the archives of a scenario");
            return false;
        }
    }
    // A season: its day, the reading's stamp, the Dravel's scheme codes.
    QDate season;
    Stamp stamp;
    std::array<uint8_t, 4> schemes{12, 63, 63, 63};
    if (rest.contains(QStringLiteral("season"))) {
        const QDate d = QDate::fromString(rest.take(QStringLiteral("season")).trimmed(), QStringLiteral("dd.MM.yy"));
        // Qt reads a two-digit year as 19yy, so 23 arrives as 1923 and is moved to 2023. Validity
        // is judged on d, after this line.
        season = QDate(2000 + d.year() % 100, d.month(), d.day());
        if (!d.isValid()) {
            if (error)
                *error = QStringLiteral("season: expected dd.MM.yy");
            return false;
        }
    }
    if (rest.contains(QStringLiteral("stamp"))) {
        const QDateTime t = QDateTime::fromString(rest.take(QStringLiteral("stamp")).trimmed(),
                                                  QStringLiteral("dd.MM.yy HH:mm:ss"));
        if (!t.isValid()) {
            if (error)
                *error = QStringLiteral("stamp: expected dd.MM.yy HH:mm:ss");
            return false;
        }
        stamp = {t.date().day(), t.date().month(), t.date().year() % 100, t.time().hour(), t.time().minute(),
                 t.time().second()};
    }
    if (rest.contains(QStringLiteral("dravel.schemes"))) {
        const QStringList codes = rest.take(QStringLiteral("dravel.schemes")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool codesOk = codes.size() == 4;
        for (int j = 0; codesOk && j < 4; ++j) {
            const uint code = codes[j].toUInt(&codesOk);
            codesOk = codesOk && code <= 255;
            schemes[size_t(j)] = uint8_t(code);
        }
        if (!codesOk) {
            if (error)
                *error = QStringLiteral("dravel.schemes: four numbers 0 ... 255 expected");
            return false;
        }
    }
    bool ok = true;
    if (rest.contains(QStringLiteral("dravel"))) {
        DravelArchiveSpec spec;
        spec.meter = rest.take(QStringLiteral("dravel")).toUInt(&ok);
        spec.sectors = {0, 1};
        spec.counts = {300, 40, 12, 2, 70};
        spec.schemeCodes = schemes;
        spec.stamp = stamp;
        // The version the collector read from the meter, as its sector header keeps it.
        if (rest.contains(QStringLiteral("dravel.version")))
            spec.version = rest.take(QStringLiteral("dravel.version")).trimmed().toLatin1().left(5);
        if (season.isValid()) {
            // Three weeks of hours, every day, month and year of the season, every event.
            spec.season = season;
            spec.sectors = {0, 1, 2};
            // Upper limits, cut down to what the season has: at most 958 record pages and 512 / 64
            // = 8 event pages, shared by three sectors.
            spec.counts = {500, 400, 48, 10, 512};
        }
        if (ok)
            addDravelArchive(spec);
    }
    if (ok && rest.contains(QStringLiteral("km5"))) {
        Km5ArchiveSpec spec;
        spec.meter = rest.take(QStringLiteral("km5")).toUInt(&ok);
        spec.sector = 5;
        // With 528-byte pages, five of the 75 records fit in page 0 and eight in each page after
        // it, so the last six records and the ten events end in page 9.
        spec.counts = {48, 20, 6, 1, 10};
        spec.stamp = stamp;
        if (season.isValid()) {
            // A month of hours, every day, month and year of the season, every event.
            spec.season = season;
            spec.counts = {745, 400, 48, 10, 512};
        }
        if (ok)
            addKm5Archive(spec);
    }
    // A bad Dravel number also skips the KM-5 part. When only the KM-5 number is bad, the Dravel
    // archive is already stored, but makeDevice() then drops the whole device.
    if (!ok) {
        if (error)
            *error = QStringLiteral("a meter number is expected");
        return false;
    }
    return SimulatedDevice::configure(rest, error);
}

} // namespace sim
