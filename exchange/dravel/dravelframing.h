#pragma once
// How a Dravel answer comes back over each kind of link: over a COM port it is found
// among the bytes received by the meter's number (or, for the universal number, after
// the RS-CAN adapter's echo of the request), over UDP it is one datagram, over TCP a
// stream gathered to its length; then its command byte and check bytes are checked.
#include "exchange/link/meterlink.h"

namespace exchange::dravel {

// Sends the request's first n bytes over the link of the meter being served and reads
// its answer; `length` is the answer length + 16 whatever the link. An ExchangeResult
// (protocol/requestframe.h).
int readAnswer(MeterLink &link, int n, int length);

// Where a Dravel answer of `answerLength` bytes lies among the `t` bytes a COM port
// brought after the request's n bytes went out: answerAt -1 while it has not come
// whole. With echoFirst (an RS-CAN adapter) it is looked for only after the echo of
// this request (echoAt); bytes equal to the request are never the answer; unless
// anyNumber, the answer starts with the request's meter number.
struct SerialAnswer {
    int echoAt = -1;
    int answerAt = -1;
    bool echoSkipped = false;   // the request's echo came ahead of the answer
};
SerialAnswer findSerialAnswer(const quint8 *received, int t, const quint8 *request, int n, int answerLength,
                              bool echoFirst, bool anyNumber);

// The readers by link; `count` is the answer length + answerStart().
int readOverSerial(MeterLink &link, int n, int count);
int readOverUdp(MeterLink &link, int n, int count);
int readOverTcp(MeterLink &link, int n, int count);

} // namespace exchange::dravel
