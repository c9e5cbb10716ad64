#pragma once
// How a TEM-106 answer comes back over a COM port: the answer, from the first byte
// received, is read to its length in up to eleven turns and its byte sum checked.
#include "exchange/link/meterlink.h"

namespace exchange::tem106 {

// Sends the request's first n bytes (a TemFrame) and reads an answer of L bytes; an
// ExchangeResult (protocol/requestframe.h).
int readAnswer(MeterLink &link, int n, int L);

} // namespace exchange::tem106
