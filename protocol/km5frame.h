#pragma once
// The KM-5 meter's command bytes and answer lengths. A KM-5 request is the 16-byte
// request frame; its answer starts with the meter's number, repeats the command in
// byte 4 and ends with the check bytes.
#include <cstdint>

namespace protocol::km5 {

enum Command : uint8_t {
    KM5_FLAGS = 8,
    KM5_VERSION = 9,
    KM5_PARAMETER = 14,
    KM5_MEMORY = 35,
    KM5_TOTALS = 44,
    KM5_ARCHIVE_HEADER = 50,
    KM5_ARCHIVE_SEARCH = 52,
    KM5_EVENT_RECORD = 55,
    KM5_ARCHIVE_RECORD = 65,
    KM5_CLOCK = 95,
    KM5_INSTANT = 123,
};

constexpr int ShortAnswerLength = 32;
constexpr int LongAnswerLength = 72;   // KM5_INSTANT, KM5_CLOCK, KM5_ARCHIVE_RECORD

} // namespace protocol::km5
