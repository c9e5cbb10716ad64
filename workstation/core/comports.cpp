#include "workstation/core/comports.h"

#include "platform/inifile.h"
#include "platform/serialline.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace ws {

bool serialPortFree(const QString &devicePath)
{
    // A bare open: SerialLine would switch the line to raw mode and, closing, drop the
    // exclusive mark the exchange program may have set on it.
    const int fd = ::open(QFile::encodeName(devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::isatty(fd) == 1 && !serialDeviceClaimedElsewhere(fd);
    ::close(fd);
    return free;
}

QStringList listComPorts(const QString &settingsPath, const std::function<void()> &pump)
{
    QStringList ports{QStringLiteral("Без обмена"), QStringLiteral("ETHERNET")};
    IniFile ini(settingsPath);
    ini.reload();
    const ComPortMap map(ini);
    for (int n : map.existingPorts()) {
        if (pump)
            pump();
        if (serialPortFree(map.devicePath(n)))
            ports << QStringLiteral("COM%1").arg(n);
    }
    return ports;
}

} // namespace ws
