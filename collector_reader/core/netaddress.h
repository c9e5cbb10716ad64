#pragma once
// NetAddressTable: the collector's 32 network addresses in EEPROM bytes 36-227, as the
// network-address window shows, edits and writes them.
#include "collector_reader/core/sectorlayout.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

namespace collector {

constexpr char NoAddressText[] = "Не задан";
constexpr int NetAddressDigits = 8;

// EEPROM offset of the entry shown in grid row r (1-32): 6r + 30.
int netAddressOffset(int row);
// The grid text of row r: four BCD bytes, most significant first; FFFFFFFF -> "Не задан".
QString netAddressOfEeprom(const CollectorEeprom &eeprom, int row);
// The dialog's confirmed text: empty -> "Не задан", else padded on the left with 0 to 8.
QString confirmedNetAddress(const QString &typed);
// Keeps the digits of a typed text, at most 8.
QString acceptedAddressInput(const QString &typed);
// The four entry bytes of an 8-digit text, least significant pair first (BCD).
std::array<uint8_t, 4> netAddressBytes(const QString &eightDigits);
// NextMarkedSector: the first marked row after `row` (1-32; with `withAddress` only rows
// whose text is not "Не задан"); `row` when none. marked/texts index 0 is row 1.
int NextMarkedSector(const QVector<bool> &marked, const QStringList &texts, int row, bool withAddress);
// ToggleAllSectorMarks: all marked when any is unmarked, else none.
void ToggleAllSectorMarks(QVector<bool> &marked);

} // namespace collector
