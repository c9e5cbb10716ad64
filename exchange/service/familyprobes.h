#pragma once
// The version request of each polled family, one try each, as the meter search and
// the collector search send them to whatever number meterNumber holds
// (normally the universal number, which any meter answers with its own number).
#include "exchange/link/meterlink.h"

namespace exchange::service {

struct ProbeAnswer {
    quint32 number = 0;  // the number the device answered with
    char model = 0;      // Dravel family: the model letter ('F' for a УС2 collector)
};

// CMD_VERSION through the Dravel exchange (16-byte answer). False when unanswered or
// when the answer's number is not a decimal number or is the universal number.
bool askDravelVersion(MeterLink &link, ProbeAnswer *out);
// KM5_VERSION (32-byte answer); the universal number is no answer either.
bool askKm5Version(MeterLink &link, ProbeAnswer *out);
// The TEM-106 version request (memory 0x015A, 4 bytes) to the address taken from
// meterNumber. Its answer names no meter number.
bool askTem106Version(MeterLink &link);

} // namespace exchange::service
