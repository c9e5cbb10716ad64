#pragma once
// Layouts of a collector's flash sectors and EEPROM, and their conversion into dump
// file pieces: the header texts of the meter table, the sector header into a dump
// header, Dravel page halves and KM-5 entries into dump records and events.
#include "protocol/dumprecords.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace collector {

using CollectorEeprom = std::array<uint8_t, 256>;

constexpr int UseByteAt = 4;             // EEPROM: use byte of sector n at 4 + n
constexpr uint8_t FreeUseByte = 127;     // this and above: free
constexpr uint8_t ErasedUseByte = 0xFF;
constexpr uint8_t EraseFailedUseByte = 0xFE;
constexpr uint8_t DravelSectorMark = 0x5A;
constexpr uint8_t ChainEnd = 0xFF;
constexpr int ChainLength = 8;

// Sector header positions (bytes of page 0).
constexpr int HeaderHeadBytes = 44;       // bytes 0-43: number, type, date, time, version
constexpr int CountBlockWord = 17;        // block s at word 17 + 6s (byte 68 + 24s)
constexpr int CountBlockBytes = 24;
constexpr int CountInBlock = 16;
constexpr int SchemeCodesWord = 47;       // bytes 188-199: scheme codes and chain
constexpr int SchemeCodesBytes = 12;
constexpr int ChainWord = 48;             // bytes 192-199
constexpr int IntegratorWord = 65;        // integrator k at word 65 + 4k (byte 260 + 16k)
constexpr int IntegratorBytes = 16;
constexpr int Km5FirstEntryAt = 188;      // KM-5 records start here on page 0
constexpr int Km5PageStart = 4;           // ... and here on later pages
constexpr int Km5RecordBytes = 64;
constexpr int Km5EventBytes = 8;
constexpr int DravelHalfBytes = 256;
constexpr int DravelPieceBytes = 60;
constexpr int DravelEventsPerPage = 64;
constexpr std::array<int, 5> HalfAPieceWords = {2, 17, 32, 47, 62};
constexpr std::array<int, 5> HalfBPieceWords = {68, 83, 98, 113, 128};

uint8_t bcdValue(uint8_t bcd);
bool sectorUsed(const CollectorEeprom &eeprom, int sector);

// Texts of a meter-table row from the header bytes 0-15.
QString meterNumberText(const uint8_t *head);       // bytes 7, 6, 5, 4 in hexadecimal
bool isDravelHead(const uint8_t *head);
QString headerDateText(const uint8_t *head);        // "dd.mm.yy. hh:mm:ss"
uint32_t meterNumberOfHead(const uint8_t *head);

// ReplyFloat: little-endian IEEE single; four 0xFF bytes give -1.0.
float ReplyFloat(const uint8_t *p);

// KM-5 configuration number -> scheme code of heat system 1 (above 5: 63).
uint8_t km5SchemeCode(int configuration);

// ConvertDravelHeader: one piece of the sector header into the dump header. kind 0: the
// 44 head bytes; 1-5: count block of section kind - 1; 7: the 12 bytes from 188;
// 8-18: the 16 integrator bytes of k = kind - 8.
void ConvertDravelHeader(protocol::DumpHeader &header, int kind, const uint8_t *data);
// ConvertKm5Header: kind 0 the 44 head bytes, 1-5 the count blocks.
void ConvertKm5Header(protocol::DumpHeader &header, int kind, const uint8_t *data);

// A Dravel record from the two 256-byte halves of its page.
QByteArray dravelRecord(const uint8_t *halfA, const uint8_t *halfB,
                        const protocol::DumpHeader &header);
// A KM-5 record and event from their bytes in the sector.
QByteArray km5Record(const uint8_t *k);
QByteArray km5Event(const uint8_t *k);

} // namespace collector
