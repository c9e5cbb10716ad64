#pragma once
// How a KM-5 answer comes back over a COM port: the request goes out byte by byte with
// DTR dropped, the port's read time grows with slow commands, and the answer, from the
// first byte received, is read to its length and checked.
#include "exchange/link/meterlink.h"

namespace exchange::km5 {

// Sends the request's first 16 bytes and reads an answer of L bytes; an
// ExchangeResult (protocol/requestframe.h).
int readAnswer(MeterLink &link, int L);

// The check of an answer of L bytes, from its first byte, to a request whose command
// byte is `command`: ExchangeOk, ExchangeOtherCommand (another command's answer) or
// ExchangeBadCheck.
int answerResult(const quint8 *answer, int L, quint8 command);

} // namespace exchange::km5
