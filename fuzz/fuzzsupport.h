#pragma once
// What the fuzz targets share: the answer buffer as the meter link leaves it, a
// private folder for targets whose parser reads files, and a failed property.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz {

// The link's answer buffer (MeterLink::AnswerBufferSize bytes) with the input at the
// place a Dravel answer starts (16) and zeros after it, as a short answer leaves the
// rest; on the heap, so a read past its end is caught.
class Answer {
public:
    static constexpr size_t BufferSize = 5120;
    static constexpr size_t Start = 16;

    Answer(const uint8_t *data, size_t size, size_t start = Start) : bytes_(BufferSize, 0), start_(start)
    {
        std::memcpy(bytes_.data() + start, data, std::min(size, BufferSize - start));
    }
    const uint8_t *answer() const { return bytes_.data() + start_; }
    uint8_t *buffer() { return bytes_.data(); }
    std::vector<uint8_t> &bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t start_;
};

// A folder of the target's own, made once per run.
inline const QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

inline QString writeInput(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = folder().filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

inline QString writeInput(const QString &name, const QByteArray &bytes)
{
    return writeInput(name, reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

// A property every input must keep; libFuzzer reports the input that breaks it.
inline void require(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace fuzz
