/*
 * Turns the two secrets of the settings into stored text and reads them again: a one-way salted
 * hash for the start-up password, a reversible XOR for the other text. Hashing and checking both
 * go through deriveKey, but the check takes the salt and the iteration count from the stored text,
 * so hashes made with another count still verify. A non-empty secret is stored with a leading tag
 * by which the reading side recognises its form.
 */
#include "workstation/core/secrettext.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace ws {

namespace {

const QString kHashTag = QStringLiteral("pbkdf2-sha256");
constexpr int kIterations = 20000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

QByteArray deriveKey(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, kKeyBytes);
}

// For equal lengths the differences of all bytes are collected before deciding, so the time taken
// does not show where the first mismatch lies.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Scramble key stream: keeps the text out of plain sight, not a protection by itself.
const QByteArray kScrambleKey = QByteArrayLiteral("Veltrano/VIS\x5a\xa5\x3c\xc3");
const QString kScrambleTag = QStringLiteral("~");

} // namespace

QString hashStartupPassword(const QString &password)
{
    if (password.isEmpty())
        return QString();
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // fillRange counts 32-bit words, not bytes: 16 / 4 = 4 words. kSaltBytes must stay a multiple
    // of 4, or the tail of the uninitialised buffer is never filled.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          kSaltBytes / int(sizeof(quint32)));
    const QByteArray key = deriveKey(password, salt, kIterations);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kHashTag)
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(key.toHex()));
}

bool verifyStartupPassword(const QString &stored, const QString &typed)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kHashTag)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The count comes from the file; the upper bound keeps a damaged value from stalling the
    // check.
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromHex(parts[3].toLatin1());
    if (salt.isEmpty() || expected.size() != kKeyBytes)
        return false;
    return sameBytes(deriveKey(typed, salt, iterations), expected);
}

QString scrambleText(const QString &clear)
{
    if (clear.isEmpty())
        return QString();
    QByteArray bytes = clear.toUtf8();
    // The position term keeps its low byte: at i = 40, 280 becomes 24. XOR undoes itself, so
    // unscrambleText needs exactly this loop.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ kScrambleKey[i % kScrambleKey.size()] ^ char(i * 7));
    return kScrambleTag + QString::fromLatin1(bytes.toHex().toUpper());
}

QString unscrambleText(const QString &stored)
{
    // A value without the tag was typed into the file by hand: it is the clear text.
    if (!stored.startsWith(kScrambleTag))
        return stored;
    QByteArray bytes = QByteArray::fromHex(stored.mid(kScrambleTag.size()).toLatin1());
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ kScrambleKey[i % kScrambleKey.size()] ^ char(i * 7));
    return QString::fromUtf8(bytes);
}

} // namespace ws
