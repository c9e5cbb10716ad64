#include "exchange/service/familyprobes.h"

#include "exchange/common/answerfields.h"
#include "exchange/dravel/dravelcommands.h"
#include "exchange/km5/km5commands.h"
#include "exchange/km5/km5framing.h"
#include "exchange/tem106/temframe.h"
#include "exchange/tem106/tem106framing.h"
#include "protocol/requestframe.h"

#include <cstring>

namespace exchange::service {

namespace {

// TEM-106 version: 4 bytes of memory from address 0x015A.
constexpr quint8 TemVersionAddressHigh = 0x01;
constexpr quint8 TemVersionAddressLow = 0x5A;
constexpr quint8 TemVersionBytes = 4;

// Meters answer the universal number under their own: an answer carrying the universal
// number is the request coming back (a line that echoes), never a meter found.
bool isMeterNumber(quint32 number)
{
    return number != protocol::UniversalMeterNumber;
}

} // namespace

bool askDravelVersion(MeterLink &link, ProbeAnswer *out)
{
    link.makeRequest(protocol::CMD_VERSION);
    if (dravel::exchangeRequest(link, dravel::ShortAnswer) != protocol::ExchangeOk)
        return false;
    const dravel::VersionAnswer v = dravel::decodeVersion(dravel::answerOf(link));
    if (!v.numberValid || !isMeterNumber(v.number))
        return false;
    out->number = v.number;
    out->model = v.model;
    return true;
}

bool askKm5Version(MeterLink &link, ProbeAnswer *out)
{
    link.makeRequest(km5::KM5_VERSION);
    if (km5::readAnswer(link, km5::ShortAnswerLength) != protocol::ExchangeOk)
        return false;
    bool ok = false;
    out->number = answerMeterNumber(link.received(), &ok);
    return ok && isMeterNumber(out->number);
}

bool askTem106Version(MeterLink &link)
{
    const QByteArray frame = tem106::makeTemFrame(
        link.meterNumber, tem106::TEM_READ_MEMORY,
        {TemVersionAddressHigh, TemVersionAddressLow, TemVersionBytes, 0, 0});
    link.setRequest(frame);
    return tem106::readAnswer(link, int(frame.size()), tem106::temReadAnswerLength(TemVersionBytes))
        == protocol::ExchangeOk;
}

} // namespace exchange::service
