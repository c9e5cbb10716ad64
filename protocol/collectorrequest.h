#pragma once
// Requests to a data collector that keeps meter archives in flash sectors (command 127,
// sub-command in byte 5), and the console's control sub-commands (command 13). The
// sub-command numbers have their own enums: the УС2 collector's file commands use
// 2, 5 and 6 for other things.
#include <QByteArray>
#include <array>
#include <cstdint>

namespace protocol {

// Byte 5 of a CMD_COLLECTOR request to a sector collector.
enum CollectorSubCommand : uint8_t {
    CMD_US_VERSION = 0,
    CMD_US_READ_EEPROM = 2,
    CMD_US_WRITE_EEPROM = 3,
    CMD_US_ERASE_SECTOR = 5,
    CMD_US_SELECT_SECTOR = 6,
    CMD_US_READ_SECTOR = 7,
    CMD_US_FLASH_STATUS = 10,
    CMD_US_SET_SPEED = 11,
};

// Byte 5 of a CMD_CONTROL request from the remote console.
enum ConsoleControl : uint8_t {
    ControlDisplayLine1 = 0,
    ControlKey = 1,            // byte 6: the key code
    ControlDisplayLine2 = 2,
    ControlWholeDisplay = 10,
    ControlRestart = 13,
};

// The collector's reply lengths, check bytes included.
constexpr int CollectorShortReply = 16;
constexpr int CollectorMediumReply = 32;
constexpr int CollectorLongReply = 72;
constexpr int CollectorEepromReply = 72;   // bytes 5-68: 64 EEPROM bytes
constexpr int CollectorEepromQuarter = 64;
constexpr int CollectorEepromSize = 256;
constexpr int SectorDataAt = 8;            // first data byte of a sector-read reply
constexpr uint8_t SectorNotNormalBit = 0x40;   // byte 5 of a select reply

using CollectorAddress = std::array<uint8_t, 4>;

// The 16-byte request: address, 127, the sub-command, parameter bytes 6-13, check bytes.
QByteArray makeCollectorRequest(const CollectorAddress &address, uint8_t subCommand,
                                const std::array<uint8_t, 8> &parameters);

// Reply length of CMD_US_READ_SECTOR for n requested bytes: 16 up to 6, 32 up to 22,
// else 72; a reply of length L carries L - 10 data bytes from byte 8.
int sectorReadReplyLength(int requestedBytes);

} // namespace protocol
