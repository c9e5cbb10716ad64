/*
 * Moves ConsoleSettings to and from its INI file through two tables, one per section, that pair
 * each key name with a struct field. Loading and saving walk the same tables, so one entry serves
 * both directions.
 */
#include "console/core/consolesettings.h"

#include "platform/replacingfile.h"
#include "platform/inifile.h"
#include "platform/inisettings.h"

#include <QFileInfo>

namespace console {

namespace {
const QString Ports = QStringLiteral("Ports");
const QString Panels = QStringLiteral("Panels");

// protocol is written but not read back, so after a load it holds the struct's default 0.
const IniSetting<ConsoleSettings> kPortKeys[] = {
    {"nPort", &ConsoleSettings::nPort},
    {"Boudrate", &ConsoleSettings::Boudrate},
    {"protocol", &ConsoleSettings::protocol, INT_MIN, INT_MAX, IniUse::WrittenOnly},
    {"IPadr", &ConsoleSettings::IPadr},
    {"TcpPort", &ConsoleSettings::TcpPort},
};
const IniSetting<ConsoleSettings> kPanelKeys[] = {
    {"Tabl", &ConsoleSettings::Tabl},
    {"Connect", &ConsoleSettings::Connect},
};
}

QString settingsPathFor(const QString &executablePath)
{
    const QFileInfo info(executablePath);
    // completeBaseName cuts the last suffix alone: bin/tool.v2.exe gives bin/tool.v2.INI, while
    // bin/tool gives bin/tool.INI.
    const QString base =
        info.suffix().isEmpty() ? info.filePath() : info.path() + QLatin1Char('/') + info.completeBaseName();
    return base + QStringLiteral(".INI");
}

bool LoadSettings(const QString &path, ConsoleSettings &s, QString *error)
{
    // Reset first, so a failed read leaves defaults and not the caller's earlier values.
    s = ConsoleSettings();
    platform::removeLeftoverTempsOf(path);   // a save the program was killed in
    IniFile ini(path);
    if (!ini.reload()) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    readIniSettings(ini, Ports, kPortKeys, s);
    readIniSettings(ini, Panels, kPanelKeys, s);
    return true;
}

bool SaveSettings(const QString &path, const ConsoleSettings &s, QString *error)
{
    return rewriteIniFile(path, [&s](IniFile &ini) {
        writeIniSettings(ini, Ports, kPortKeys, s);
        writeIniSettings(ini, Panels, kPanelKeys, s);
    }, false, error);
}

} // namespace console
