#include "console/core/consolesettings.h"

#include "platform/inifile.h"

#include <QFileInfo>

namespace console {

namespace {
const QString Ports = QStringLiteral("Ports");
const QString Panels = QStringLiteral("Panels");
}

QString settingsPathFor(const QString &executablePath)
{
    const QFileInfo info(executablePath);
    const QString base =
        info.suffix().isEmpty() ? info.filePath() : info.path() + QLatin1Char('/') + info.completeBaseName();
    return base + QStringLiteral(".INI");
}

bool LoadSettings(const QString &path, ConsoleSettings &s, QString *error)
{
    s = ConsoleSettings();
    IniFile ini(path);
    if (!ini.reload()) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    s.nPort = ini.readInteger(Ports, QStringLiteral("nPort"), s.nPort);
    s.Boudrate = ini.readInteger(Ports, QStringLiteral("Boudrate"), s.Boudrate);
    s.IPadr = ini.readString(Ports, QStringLiteral("IPadr"), s.IPadr);
    s.TcpPort = ini.readInteger(Ports, QStringLiteral("TcpPort"), s.TcpPort);
    s.Tabl = ini.readBool(Panels, QStringLiteral("Tabl"), s.Tabl);
    s.Connect = ini.readBool(Panels, QStringLiteral("Connect"), s.Connect);
    return true;
}

bool SaveSettings(const QString &path, const ConsoleSettings &s, QString *error)
{
    IniFile ini(path);
    ini.reload();
    ini.writeInteger(Ports, QStringLiteral("nPort"), s.nPort);
    ini.writeInteger(Ports, QStringLiteral("Boudrate"), s.Boudrate);
    ini.writeInteger(Ports, QStringLiteral("protocol"), s.protocol);
    ini.writeString(Ports, QStringLiteral("IPadr"), s.IPadr);
    ini.writeInteger(Ports, QStringLiteral("TcpPort"), s.TcpPort);
    ini.writeBool(Panels, QStringLiteral("Tabl"), s.Tabl);
    ini.writeBool(Panels, QStringLiteral("Connect"), s.Connect);
    if (ini.save())
        return true;
    if (error)
        *error = ini.errorString();
    return false;
}

} // namespace console
