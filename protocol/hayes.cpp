/*
 * Filters dial strings and tests modem replies by plain text matching.
 */
#include "protocol/hayes.h"

namespace protocol {

QString dialCharacters(const QString &phone)
{
    static const QString allowed = QStringLiteral("0123456789*#+ABCDPTW,!@");
    QString digits;
    for (const QChar ch : phone) {
        const QChar up = ch.toUpper();
        // Compared in upper case, so 'p' is kept as 'P'; spaces, brackets and hyphens are dropped.
        if (allowed.contains(up))
            digits.append(up);
    }
    return digits;
}

bool isConnectReply(const QString &reply)
{
    return reply.startsWith(QLatin1String("CONNECT")) || reply.startsWith(QLatin1String("CARRIER"));
}

} // namespace protocol
