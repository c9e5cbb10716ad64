#pragma once
// Dravel requests and answers that the poll, the archive reader and the impulse-input
// control share: integer fields, the version and Flash status answers, the exchange
// of one request, switching a network adapter's computing unit into exchange mode,
// switching the line speed, and releasing the network link after a meter.
//
// Answer positions count from the first byte of the meter's own answer (the link
// hides the echo area); `answer` below always points at that byte.
#include "exchange/common/answerfields.h"
#include "exchange/engine/exchangecontext.h"
#include "protocol/dumprecords.h"
#include "protocol/requestframe.h"

#include <QByteArray>
#include <QString>

namespace exchange::dravel {

// The meter's answer lengths; readAnswer gets them + 16 whatever the link.
constexpr int ShortAnswer = protocol::DravelShortAnswer;
constexpr int MediumAnswer = protocol::DravelMediumAnswer;
constexpr int LongAnswer = protocol::DravelLongAnswer;

// Pressure limits are tenths from this Flash date on (25.05.2016), whole units before.
constexpr quint16 PressureLimitSwitchDate = 8849;

// Version number from which a meter has a Flash status register, and from which it
// counts a third volume integrator.
constexpr int FlashStatusVersion = 654;
constexpr int ThirdVolumeVersion = 623;

// The answer's first byte among the link's received bytes.
const quint8 *answerOf(const MeterLink &link);

// Little-endian integers of an answer.
qint16 getInt16(const quint8 *answer, int position);
qint32 getInt32(const quint8 *answer, int position);
quint32 getUInt32(const quint8 *answer, int position);

// Version answer: 1000·d5 + 100·d6 + 10·d8 + d9 ("06.54" gives 654).
int versionNumberOf(const quint8 *answer);

struct VersionAnswer {
    QString numberText;     // 8 digits
    bool numberValid = false;  // the text is a decimal number
    quint32 number = 0;
    int versionNumber = 0;
    QByteArray versionText; // answer bytes 5-9
    char model = 0;         // answer byte 11
};
VersionAnswer decodeVersion(const quint8 *answer);

// Flash status answer: day (7), month (8) and two-digit year (9) as a packed date.
protocol::PackedDate decodeFlashDate(const quint8 *answer);

// Sends the link's 16-byte request and reads a Dravel answer of
// `answerLength` bytes; an ExchangeResult.
int exchangeRequest(MeterLink &link, int answerLength);

// "Запрос версии: 12345678": the request's number as 8 digits.
QString requestNumberText(const MeterLink &link);

// setExchangeMode: puts the computing unit of the network adapter (adapterNumber of
// the link settings) into exchange mode (1) or back (0). Nothing is sent over TCP.
// 0 done or skipped, 2 no answer, 3 interrupted (from the second try on: the user's
// stop, or polling switched off unless it is for an archive read, which runs with
// polling off). meterNumber is kept.
// (The impulse-input control puts a head's adapter number, its `Ду`, into adapterNumber.)
enum class ModeFor { Polling, ArchiveRead };
int setExchangeMode(ExchangeContext &ctx, int mode, ModeFor purpose = ModeFor::Polling);

// switchLineSpeed: switches the meter's line speed to SpeedTable[index] (index 0 over a
// modem) and reopens a COM port at that speed. The index in effect, or -1 (no answer,
// the port could not be reopened, or an index outside SpeedTable).
int switchLineSpeed(ExchangeContext &ctx, int index);

} // namespace exchange::dravel
