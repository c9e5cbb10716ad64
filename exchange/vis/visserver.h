#pragma once
// Where the regional export posts: plain HTTP to the path below on the server named by
// `[Obmen]` `VisServer` of the exchange program's settings file.
#include <QString>
#include <QUrl>

namespace exchange::vis {

extern const char *const VisPath;   // "/api/mkd/mkd_temp_parametrs/index.php"

// "host", "host:port", "10.0.0.7:8080" or "[::1]:8080" -> the endpoint's URL. An
// empty text, a host with other characters than letters, digits, '.', '-' and '_',
// or a port outside 1 ... 65535 gives an invalid URL and *error says why.
QUrl visEndpointUrl(const QString &server, QString *error = nullptr);

} // namespace exchange::vis
