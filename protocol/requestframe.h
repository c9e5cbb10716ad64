#pragma once
// The 16-byte request frame of Dravel and KM-5 meters, data collectors and the
// console, its check bytes, and the result of one request/answer exchange.
#include <QByteArray>
#include <cstdint>

namespace protocol {

constexpr int RequestFrameSize = 16;
// Lengths of a Dravel meter's answers, check bytes included.
constexpr int DravelShortAnswer = 16;
constexpr int DravelMediumAnswer = 32;
constexpr int DravelLongAnswer = 72;
constexpr uint32_t UniversalMeterNumber = 54535251;

enum Command : uint8_t {
    CMD_VERSION = 0,
    CMD_FLASH_STATUS = 1,
    CMD_READ_EEPROM = 4,
    CMD_CONTROL = 13,
    CMD_ARHIV_HEADER = 14,
    CMD_ARHIV_RECORD = 15,
    CMD_READ_BLOCK = 16,
    CMD_ARHIV_SEARCH = 18,
    CMD_RVL_LIST = 20,
    CMD_COLLECTOR = 127,
    CMD_US2_UNITS = 143,
};

enum ExchangeResult : int {
    ExchangeOk = 0,          // answer accepted
    ExchangeNoAnswer = 1,    // no answer, a short answer, or a link error
    ExchangeBadCheck = 2,    // check bytes wrong
    ExchangeOtherCommand = 3, // the answer repeats another command
    ExchangeCancelled = 4    // the running work's cancel ended the wait: no answer judged
};

// Meter number as four BCD bytes, least significant digit pair first; digits above
// the eighth are lost.
void encodeBcdNumber(uint32_t number, uint8_t out[4]);
uint32_t decodeBcdNumber(const uint8_t in[4]);

// XOR and sum (mod 256) of `length` bytes.
void checkBytes(const uint8_t *bytes, int length, uint8_t &xorByte, uint8_t &sumByte);

// True when bytes[covered] and bytes[covered + 1] are the XOR and sum of the bytes
// before them.
bool checkBytesMatch(const uint8_t *bytes, int covered);

// True when the `length` bytes add up to 0 (mod 256): the check byte of a TEM-106 frame.
bool byteSumIsZero(const uint8_t *bytes, int length);

// Builds the frame for `meterNumber` into out[0..15].
void makeRequest(uint32_t meterNumber, uint8_t command, uint8_t p1, uint8_t p2, uint8_t p3,
                 uint8_t p4, uint8_t p5, uint8_t out[RequestFrameSize]);
QByteArray makeRequest(uint32_t meterNumber, uint8_t command, uint8_t p1 = 0, uint8_t p2 = 0,
                       uint8_t p3 = 0, uint8_t p4 = 0, uint8_t p5 = 0);

// Appends XOR and sum of everything in `body` (answers built by simulators).
QByteArray withCheckBytes(const QByteArray &body);

} // namespace protocol
