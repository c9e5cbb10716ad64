#pragma once
// The console's command line: one switch an argument, its second character the letter
// (either case), the value from the third character on: /p port, /n device number,
// /s speed, /k heat system (ignored), /i IP address, /t TCP port, /a network adapter,
// /m telephone, /d modem type.
#include <QString>
#include <QStringList>

#include <optional>

namespace console {

struct ConsoleCommandLine {
    bool ethernetMode = false;            // /p with "0" as the fourth character ("COM0")
    std::optional<QString> port;          // select the Port item of exactly this text
    std::optional<QString> deviceNumber;  // a number above 0
    std::optional<QString> speed;         // select the Boud item of exactly this text
    std::optional<QString> ipAddress;
    std::optional<int> tcpPort;
    std::optional<int> adapter;           // kept, not used
    std::optional<QString> telephone;
    std::optional<int> modemType;
    // A t, a or d value that was not an integer ended the handling there: the later
    // switches (and the closing ETHERNET selection) are not taken.
    bool stoppedEarly = false;
};

// `arguments` without the program itself.
ConsoleCommandLine ParseCommandLine(const QStringList &arguments);

} // namespace console
