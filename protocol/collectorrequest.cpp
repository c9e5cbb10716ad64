/*
 * Builds a collector request byte by byte, leaving the check bytes to the framing helper, and
 * tells from the number of bytes requested how long the reply will be.
 */
#include "protocol/collectorrequest.h"
#include "protocol/requestframe.h"

namespace protocol {

QByteArray makeCollectorRequest(const CollectorAddress &address, uint8_t subCommand,
                                const std::array<uint8_t, 8> &parameters)
{
    // Address 4, command 1, sub-command 1 and parameters 8 make 14 bytes.
    QByteArray body;
    body.reserve(RequestFrameSize);
    for (uint8_t b : address)
        body.append(char(b));
    body.append(char(CMD_COLLECTOR));
    body.append(char(subCommand));
    for (uint8_t b : parameters)
        body.append(char(b));
    return withCheckBytes(body);
}

int sectorReadReplyLength(int requestedBytes)
{
    if (requestedBytes <= 6)
        return CollectorShortReply;
    if (requestedBytes <= 22)
        return CollectorMediumReply;
    return CollectorLongReply;
}

} // namespace protocol
