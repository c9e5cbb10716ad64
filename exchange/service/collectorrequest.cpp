/*
 * Builds the collector's file-command frames and decodes its directory and unit-list answers. A
 * text becomes a zero-filled frame closed by two check bytes, which is then handed to the link.
 * The decoders read fixed offsets without a length check, so callers pass only complete answers.
 */
#include "exchange/service/collectorrequest.h"

#include "platform/codepage.h"
#include "protocol/requestframe.h"

#include <algorithm>
#include <cstring>

namespace exchange::service {

namespace {

constexpr int TextAt = 6;
constexpr int ShortTextLimit = 8;
constexpr int NameAt = 7;
constexpr int NameLength = 11;

} // namespace

QByteArray makeCollectorRequest(quint32 collectorNumber, quint8 subCommand, const QString &text)
{
    QByteArray chars = codepage::toCp1251(text);
    // Size is taken after conversion to CP1251: 7 bytes go into the 16-byte frame, 8 already need
    // the 32-byte one.
    const bool longFrame = chars.size() >= ShortTextLimit;
    const int length = longFrame ? LongCollectorFrame : ShortCollectorFrame;
    // The cut keeps the copy below clear of the check bytes: 6 + 24 = 30, where they start in a
    // long frame.
    chars.truncate(longFrame ? LongTextLimit : ShortTextLimit);

    QByteArray frame(length, '\0');
    auto *bytes = reinterpret_cast<uint8_t *>(frame.data());
    protocol::encodeBcdNumber(collectorNumber, bytes);
    bytes[4] = protocol::CMD_COLLECTOR;
    bytes[5] = subCommand;
    std::memcpy(bytes + TextAt, chars.constData(), size_t(chars.size()));
    protocol::checkBytes(bytes, length - 2, bytes[length - 2], bytes[length - 1]);
    return frame;
}

int putCollectorRequest(MeterLink &link, quint32 collectorNumber, quint8 subCommand, const QString &text)
{
    const QByteArray frame = makeCollectorRequest(collectorNumber, subCommand, text);
    link.setRequest(frame);
    return int(frame.size());
}

DirectoryEntry decodeDirectoryEntry(const quint8 *answer)
{
    DirectoryEntry e;
    e.endOfListing = answer[5] == 0xFF && answer[6] == 0xFF;
    if (!e.endOfListing)
        e.name = codepage::fromCp1251(QByteArray(reinterpret_cast<const char *>(answer) + NameAt, NameLength))
                     .trimmed();
    return e;
}

QVector<qint64> decodeUnitAddresses(const quint8 *answer, int count)
{
    QVector<qint64> out;
    for (int i = 0; i < std::min(count, UnitsPerAnswer); ++i)
        out.append(qint64(protocol::decodeBcdNumber(answer + 5 + 4 * i)));
    return out;
}

} // namespace exchange::service
