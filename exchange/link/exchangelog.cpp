/*
 * Formats link events and traced bytes as text and hands it to two virtual sinks, logLine and
 * writeLog. Both trace overloads end in traceText, which picks the sinks by the debug bits, while
 * linkEvent goes past those bits.
 */
#include "exchange/link/exchangelog.h"

#include "platform/clock.h"

namespace exchange {

void ExchangeLog::linkEvent(const QString &text)
{
    logLine(text);
    writeLog(currentClock().now().toString(QStringLiteral("dd.MM.yy hh:mm:ss ")) + text + QLatin1Char('\n'));
}

void ExchangeLog::traceText(const QString &text)
{
    if (traceToMemo())
        logLine(text);
    if (traceToFile())
        writeLog(text + QLatin1Char('\n'));
}

void ExchangeLog::trace(const QString &prefix, const QByteArray &bytes)
{
    trace(prefix, reinterpret_cast<const quint8 *>(bytes.constData()), int(bytes.size()));
}

void ExchangeLog::trace(const QString &prefix, const quint8 *bytes, int count)
{
    // Tested before the hex text is built, so with DebugBits 0 a call formats nothing.
    if (!tracing())
        return;
    traceText(prefix + hexBytes(bytes, count));
}

QString ExchangeLog::hexBytes(const quint8 *bytes, int count)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    // Three characters a byte: 0x1B gives "1B ", the last byte's blank included.
    text.reserve(count * 3);
    for (int i = 0; i < count; ++i) {
        text.append(QLatin1Char(digits[bytes[i] >> 4]));
        text.append(QLatin1Char(digits[bytes[i] & 0x0F]));
        text.append(QLatin1Char(' '));
    }
    return text;
}

bool MemoryExchangeLog::memoContains(const QString &part) const
{
    for (const QString &line : memo) {
        if (line.contains(part))
            return true;
    }
    return false;
}

} // namespace exchange
