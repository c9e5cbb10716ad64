/*
 * Turns the server text from the settings into the URL to post to, or into an invalid URL with a
 * reason. The text is trimmed and split into host and port, each part is checked, and only then is
 * the URL put together. The first check that fails ends the work, and on success *error is left
 * untouched.
 */
#include "exchange/vis/visserver.h"

#include <QHostAddress>

namespace exchange::vis {

const char *const VisPath = "/api/mkd/mkd_temp_parametrs/index.php";

namespace {

// Always returns false, so a check can set the reason and leave in one statement; a null `error`
// drops the reason.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

bool plainHostName(const QString &host)
{
    if (host.isEmpty())
        return false;
    // Compared by ASCII ranges and not with isLetter(), which would let Cyrillic letters through.
    // '/', '@' and blanks are refused too, so a pasted URL does not pass as a host.
    for (const QChar c : host) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-')
            || c == QLatin1Char('_');
        if (!ok)
            return false;
    }
    return true;
}

// Splits "host[:port]" or "[v6][:port]"; the port text is empty when none is given.
bool splitServer(const QString &server, QString *host, QString *port, QString *error)
{
    // Brackets come first because an IPv6 address has colons of its own. For "[::1]:8080" the
    // bracket closes at 4, the host is the 3 characters "::1" and the rest is ":8080".
    if (server.startsWith(QLatin1Char('['))) {
        const int close = server.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail(error, QStringLiteral("нет закрывающей скобки"));
        *host = server.mid(1, close - 1);
        const QString rest = server.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return fail(error, QStringLiteral("лишние символы после адреса"));
        *port = rest.mid(1);
        if (QHostAddress(*host).protocol() != QAbstractSocket::IPv6Protocol)
            return fail(error, QStringLiteral("неверный адрес IPv6"));
        return true;
    }
    // Cut at the first colon: "a:1:2" leaves "1:2" as the port, which the number check refuses,
    // and a bare "::1" leaves an empty host.
    const int colon = server.indexOf(QLatin1Char(':'));
    *host = colon < 0 ? server : server.left(colon);
    *port = colon < 0 ? QString() : server.mid(colon + 1);
    if (!plainHostName(*host))
        return fail(error, QStringLiteral("недопустимое имя сервера"));
    return true;
}

} // namespace

QUrl visEndpointUrl(const QString &server, QString *error)
{
    const QString text = server.trimmed();
    if (text.isEmpty()) {
        fail(error, QStringLiteral("адрес не задан"));
        return QUrl();
    }
    QString host, portText;
    if (!splitServer(text, &host, &portText, error))
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    // "host:" has an empty port text just like "host"; the trailing colon tells them apart, so the
    // first is refused as a bad port and the second keeps HTTP's default port.
    if (!portText.isEmpty() || text.endsWith(QLatin1Char(':'))) {
        bool ok = false;
        const int port = portText.toInt(&ok, 10);
        // toInt() accepts a leading plus, so "+80" has to be refused separately.
        if (!ok || port < 1 || port > 65535 || portText.startsWith(QLatin1Char('+'))) {
            fail(error, QStringLiteral("неверный порт"));
            return QUrl();
        }
        url.setPort(port);
    }
    url.setPath(QString::fromLatin1(VisPath));
    if (!url.isValid()) {
        fail(error, QStringLiteral("недопустимое имя сервера"));
        return QUrl();
    }
    return url;
}

} // namespace exchange::vis
