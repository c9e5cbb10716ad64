/*
 * Reads number fields out of answers and carries out the two control commands, for exchange mode
 * and line speed. Both commands build the request once in the link and repeat it through
 * exchangeRequest up to ten times until an answer is accepted. Both also change the link they are
 * given: the request is replaced, and a speed change may reopen the port.
 */
#include "exchange/dravel/dravelcommands.h"

#include "exchange/dravel/dravelframing.h"
#include "protocol/requestframe.h"

namespace exchange::dravel {

namespace {

constexpr quint8 ControlMode = 4;
constexpr quint8 ControlSpeed = 17;
constexpr int ModeTries = 10;
constexpr int SpeedTries = 10;

// The answer's version digits: "06.54" at bytes 5, 6, (point) 8, 9.
int digitAt(const quint8 *answer, int position)
{
    return int(answer[position]) - '0';
}

} // namespace

const quint8 *answerOf(const MeterLink &link)
{
    return link.answer();
}

qint16 getInt16(const quint8 *answer, int position)
{
    // The bytes are joined as an unsigned value and then read as signed, so 0xF6 followed by 0xFF
    // is 0xFFF6, which gives -10.
    return qint16(quint16(answer[position] | (answer[position + 1] << 8)));
}

quint32 getUInt32(const quint8 *answer, int position)
{
    return quint32(answer[position]) | (quint32(answer[position + 1]) << 8)
        | (quint32(answer[position + 2]) << 16) | (quint32(answer[position + 3]) << 24);
}

qint32 getInt32(const quint8 *answer, int position)
{
    return qint32(getUInt32(answer, position));
}

int versionNumberOf(const quint8 *answer)
{
    return 1000 * digitAt(answer, 5) + 100 * digitAt(answer, 6) + 10 * digitAt(answer, 8)
        + digitAt(answer, 9);
}

VersionAnswer decodeVersion(const quint8 *answer)
{
    VersionAnswer v;
    v.numberText = answerMeterNumberText(answer);
    v.number = answerMeterNumber(answer, &v.numberValid);
    v.versionNumber = versionNumberOf(answer);
    // This constructor copies the five bytes, so the text stays valid when the link receives its
    // next answer.
    v.versionText = QByteArray(reinterpret_cast<const char *>(answer) + 5, 5);
    v.model = char(answer[11]);
    return v;
}

protocol::PackedDate decodeFlashDate(const quint8 *answer)
{
    return protocol::PackedDate::fromDate(answer[7], answer[8], answer[9]);
}

int exchangeRequest(MeterLink &link, int answerLength)
{
    return readAnswer(link, protocol::RequestFrameSize, answerLength + 16);
}

QString requestNumberText(const MeterLink &link)
{
    const quint8 *r = link.request();
    return adapterNumberText(r[0], r[1], r[2], r[3]);
}

int setExchangeMode(ExchangeContext &ctx, int mode, ModeFor purpose)
{
    MeterLink &link = ctx.link();
    if (link.settings.ipProtocol == 1)
        return 0;
    const quint32 saved = link.meterNumber;
    // The adapter's number has to be in place before makeRequest. The loop below leaves by break
    // and not by return, so that the meter's number is put back on every outcome.
    link.meterNumber = quint32(link.settings.adapterNumber);
    link.makeRequest(protocol::CMD_CONTROL, ControlMode, quint8(mode));
    ctx.log().logLine(QStringLiteral("Установка режима вычислителя"));
    int result = 2;
    const bool polling = purpose == ModeFor::Polling;
    for (int attempt = 0; attempt < ModeTries; ++attempt) {
        // The first try goes out even after a stop, which still lets a caller switch the unit back
        // to mode 0.
        if (attempt > 0 && (ctx.flags().StopRequested || (polling && !ctx.pollingEnabled()))) {
            result = 3;
            break;
        }
        if (exchangeRequest(link, ShortAnswer) == protocol::ExchangeOk) {
            result = 0;
            break;
        }
    }
    link.meterNumber = saved;
    return result;
}

int switchLineSpeed(ExchangeContext &ctx, int index)
{
    MeterLink &link = ctx.link();
    const bool serial = link.settings.comPort != 0;
    // This comes before the range check, so over a modem even an index outside the table becomes
    // 0.
    if (serial && link.settings.modemType != 0)
        index = 0;
    if (index < 0 || index >= int(SpeedTable.size()))
        return -1;
    const int speed = SpeedTable[size_t(index)];
    link.makeRequest(protocol::CMD_CONTROL, ControlSpeed, quint8(index));
    ctx.log().logLine(QStringLiteral("Установка скорости обмена: ") + QString::number(speed));
    bool answered = false;
    for (int attempt = 0; attempt < SpeedTries && !answered; ++attempt)
        answered = exchangeRequest(link, ShortAnswer) == protocol::ExchangeOk;
    if (!answered)
        return -1;
    // The port changes speed only after the meter has answered, so the command and its answer
    // still pass at the former speed. A link without a COM port has nothing to reopen.
    if (serial) {
        link.closePort(link.settings.comPort);
        if (link.openComPort(speed) != 0)
            return -1;
    }
    return index;
}

} // namespace exchange::dravel
