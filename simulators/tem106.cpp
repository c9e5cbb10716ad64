/*
 * Cuts read requests from the line, checks them and answers from a 64 KiB memory image.
 * requestLength() only finds where a frame ends; the base class then has answer() judge it, and a
 * wrong sum, address or command gives an empty answer, which means silence. Tests and scenarios
 * fill the image through setMemory(), under the mutex that is also held while answer() runs.
 */
#include "simulators/tem106.h"

namespace sim {

namespace {

constexpr uint8_t FrameStart = 0x55;
constexpr uint8_t AnswerStart = 0xAA;
constexpr uint8_t ReadMemory = 0xF1;
constexpr int HeadSize = 6;   // start, address, negated address, two nibbles, length

uint8_t sumOf(const QByteArray &bytes)
{
    uint8_t sum = 0;
    for (char c : bytes)
        sum = uint8_t(sum + uint8_t(c));
    return sum;
}

} // namespace

Tem106Meter::Tem106Meter(uint32_t number) : SimulatedDevice(number), memory_(MemorySize, '\0')
{
    // Each replacement is as long as the bytes it covers, so the image keeps its 65536 bytes and
    // masked indexes stay in range.
    memory_.replace(VersionAddress, 4, QByteArray::fromHex("01060203"));
    memory_.replace(FormulaAddress, 6, QByteArray::fromHex("112233445566"));
}

QString Tem106Meter::kind() const
{
    return QStringLiteral("tem106");
}

int Tem106Meter::requestLength(const QByteArray &pending) const
{
    if (pending.isEmpty())
        return 0;
    if (uint8_t(pending.at(0)) != FrameStart)
        return -1;
    if (pending.size() < HeadSize)
        return 0;
    // The 1 is the check byte: a length byte of 3 gives 6 + 3 + 1 = 10 bytes.
    const int length = HeadSize + uint8_t(pending.at(5)) + 1;
    return pending.size() >= length ? length : 0;
}

void Tem106Meter::setMemory(int address, const QByteArray &bytes)
{
    QMutexLocker lock(&mutex());
    for (int k = 0; k < bytes.size(); ++k)
        memory_[(address + k) & 0xFFFF] = bytes.at(k);
}

QByteArray Tem106Meter::memory(int address, int count) const
{
    QMutexLocker lock(&mutex());
    return memoryLocked(address, count);
}

// The caller must hold the mutex. answer() already runs with it locked, so it comes here and not
// to memory(), which would lock it again.
QByteArray Tem106Meter::memoryLocked(int address, int count) const
{
    QByteArray out;
    // Addresses wrap: 4 bytes from 0xFFFE are those at 0xFFFE, 0xFFFF, 0 and 1.
    for (int k = 0; k < count; ++k)
        out.append(memory_.at((address + k) & 0xFFFF));
    return out;
}

QByteArray Tem106Meter::answer(const QByteArray &request)
{
    if (request.size() < HeadSize + 1 || sumOf(request) != 0)
        return QByteArray();
    const uint8_t addr = uint8_t(request.at(1));
    if (addr != address() || uint8_t(request.at(2)) != uint8_t(0x100 - addr))
        return QByteArray();
    // Nibbles 0x0F and 0x01 join to 0xF1.
    const uint8_t command = uint8_t((uint8_t(request.at(3)) << 4) | (uint8_t(request.at(4)) & 0x0F));
    if (command != ReadMemory || uint8_t(request.at(5)) != 3)
        return QByteArray();
    const int from = (uint8_t(request.at(6)) << 8) | uint8_t(request.at(7));
    const int count = uint8_t(request.at(8));
    QByteArray a;
    a.append(char(AnswerStart));
    a.append(char(addr));
    a.append(char(uint8_t(0x100 - addr)));
    a.append(request.at(3));
    a.append(request.at(4));
    a.append(char(count));
    a += memoryLocked(from, count);
    // A sum of 0x30 gives 0xD0; a sum of 0 gives 0x100, cut to 0.
    a.append(char(uint8_t(0x100 - sumOf(a))));
    return a;
}

bool Tem106Meter::configure(const QMap<QString, QString> &settings, QString *error)
{
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        const QByteArray bytes = QByteArray::fromHex(it.value().toLatin1());
        // fromHex() skips characters that are no hex digits, so the text counts as hex only if
        // encoding the bytes again gives it back: "01 06 02 03" passes, "123" (read as 0123) does
        // not.
        const bool hex = !it.value().trimmed().isEmpty()
            && bytes.toHex() == it.value().simplified().remove(QLatin1Char(' ')).toLower().toLatin1();
        if (it.key() == QLatin1String("version") && hex && bytes.size() == 4) {
            setMemory(VersionAddress, bytes);
        } else if (it.key() == QLatin1String("formulas") && hex && bytes.size() == 6) {
            setMemory(FormulaAddress, bytes);
        } else {
            if (error)
                *error = QStringLiteral("bad setting \"%1 = %2\" for tem106").arg(it.key(), it.value());
            return false;
        }
    }
    return true;
}

} // namespace sim
