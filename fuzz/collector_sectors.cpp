// What the collector reader (collector_reader) makes of a collector's EEPROM and flash
// bytes: the meter table's texts of a sector head, the network addresses, the sector
// header pieces into a dump header, Dravel page halves and KM-5 entries into dump
// records and events. The input is a flash page as the sector commands leave it (page
// 0: the head, count blocks, scheme codes and integrators; then the two halves of a
// record page), zeros after a short input; the EEPROM is its first 256 bytes.
#include "collector_reader/core/collectorrules.h"
#include "collector_reader/core/netaddress.h"
#include "collector_reader/core/sectorlayout.h"
#include "fuzzsupport.h"

#include <cstring>

using namespace collector;

namespace {

constexpr size_t kPage = LargePage;
constexpr size_t kHalfA = kPage;
constexpr size_t kHalfB = kPage + DravelHalfBytes;
constexpr size_t kBytes = kHalfB + DravelHalfBytes;

void convertHeaders(const uint8_t *page)
{
    protocol::DumpHeader dravel{};
    ConvertDravelHeader(dravel, 0, page);
    for (int s = 0; s < protocol::DumpSectionCount; ++s)
        ConvertDravelHeader(dravel, s + 1, page + 2 * (CountBlockWord + 6 * s));
    ConvertDravelHeader(dravel, 7, page + 2 * SchemeCodesWord);
    for (int k = 0; k < protocol::TotalsPerSystem; ++k)
        ConvertDravelHeader(dravel, 8 + k, page + 2 * (IntegratorWord + 4 * k));
    fuzz::require(dravel.hasDravelMagic());
    fuzz::require(dravel.toBytes().size() == protocol::DumpHeader::Size);
    fuzz::require(dravelRecord(page + kHalfA, page + kHalfB, dravel).size() == protocol::DumpRecord::Size);

    protocol::DumpHeader km5{};
    ConvertKm5Header(km5, 0, page);
    for (int s = 0; s < protocol::DumpSectionCount; ++s)
        ConvertKm5Header(km5, s + 1, page + 2 * (CountBlockWord + 6 * s));
    fuzz::require(km5.toBytes().size() == protocol::DumpHeader::Size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> bytes(kBytes, 0);
    std::memcpy(bytes.data(), data, std::min(size, kBytes));
    const uint8_t *page = bytes.data();

    fuzz::require(meterNumberText(page).size() == 8);
    headerDateText(page);
    meterNumberOfHead(page);
    isDravelHead(page);
    convertHeaders(page);
    for (size_t at = Km5FirstEntryAt; at + Km5RecordBytes <= kPage; at += Km5RecordBytes)
        fuzz::require(km5Record(page + at).size() == protocol::DumpRecord::Size);
    for (size_t at = Km5PageStart; at + Km5EventBytes <= kPage; at += Km5EventBytes)
        fuzz::require(km5Event(page + at).size() == protocol::EventRecord::Size);

    CollectorEeprom eeprom{};
    std::memcpy(eeprom.data(), page, eeprom.size());
    for (int sector = 0; sector < SectorCount; ++sector)
        sectorUsed(eeprom, sector);
    for (int row = 1; row <= 32; ++row) {
        const QString text = netAddressOfEeprom(eeprom, row);
        fuzz::require(text == QString::fromUtf8(NoAddressText) || text.size() == NetAddressDigits);
    }
    return 0;
}
