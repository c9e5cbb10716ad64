// What a modem answers to the workstation's set-up commands, as received from the
// line: the answer text between its line ends and the log line made of it.
#include "fuzzsupport.h"
#include "workstation/core/modemsetup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray received = fuzz::bytesOf(data, size);
    const QString answer = ws::parseModemAnswer(received);
    fuzz::require(answer.size() <= received.size());
    const QString line = ws::modemLogLine(QStringLiteral("AT&F\r"), answer);
    fuzz::require(!line.endsWith(QLatin1String("\r\n")));
    ws::countLineEnds(received);
    return 0;
}
