#pragma once
// ListComPorts: the port names a meter link or the modem set-up may use.
#include <QString>
#include <QStringList>
#include <functional>

namespace ws {

// "Без обмена", "ETHERNET", then "COM" + n for every port of the workstation's
// [ComPorts] map (or the default devices) that exists and can be opened now; a port
// another program holds is left out. `pump` runs before each port is tried.
QStringList listComPorts(const QString &settingsPath, const std::function<void()> &pump = {});

// Whether the serial device can be opened for reading and writing right now and no
// other program holds it; it is closed again at once and its settings are not touched.
bool serialPortFree(const QString &devicePath);

} // namespace ws
