#pragma once
// The УС2 collector's own requests: the file commands (command 127, built by
// putCollectorRequest), the unit-list request (command 143) and the answers they bring:
// directory entries and unit addresses.
#include "exchange/link/meterlink.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace exchange::service {

// Sub-commands of the collector file command (request byte 5).
enum CollectorFileCommand : quint8 {
    ChangeFolder = 1,   // "/" the root, a folder name, ".." the parent
    NextEntry = 2,      // "." the folders of the current folder, "*" its files, or a file name
    DeleteFile = 5,
    DeleteFolder = 6,
};

constexpr int ShortCollectorFrame = 16;   // a text of fewer than 8 characters
constexpr int LongCollectorFrame = 32;    // 8 characters and more (cut after 24)
constexpr int LongTextLimit = 24;

// The collector file request for `collectorNumber`: number in BCD, 127, the
// sub-command, the text, zero bytes up to byte 13 (short) or 29 (long), XOR and sum.
QByteArray makeCollectorRequest(quint32 collectorNumber, quint8 subCommand, const QString &text);

// putCollectorRequest: the same frame into the link's request. Returns its length,
// which is what goes out; bytes after it in the buffer are never sent.
int putCollectorRequest(MeterLink &link, quint32 collectorNumber, quint8 subCommand, const QString &text);

// A directory-entry answer (32 bytes): bytes 5 and 6 both 0xFF end the listing,
// otherwise bytes 7-17 are the entry's name, padded with blanks.
struct DirectoryEntry {
    bool endOfListing = false;
    QString name;   // without the padding
};
DirectoryEntry decodeDirectoryEntry(const quint8 *answer);

// Unit-list request (command 143): byte 5 = 255 asks for the number of polled units,
// byte 5 = 6k for the addresses 6k ... 6k + 5.
constexpr quint8 UnitCountSelector = 255;
constexpr int UnitsPerAnswer = 6;
// The command byte of a count answer from a collector that polls no units.
constexpr quint8 NoUnitsCommand = 0xFE;
// Up to `count` addresses (at most six) of a 32-byte address answer: BCD at 5, 9, ... 25.
QVector<qint64> decodeUnitAddresses(const quint8 *answer, int count);

} // namespace exchange::service
