#pragma once
// tarvimonel.INI beside the program: [Ports] nPort, Boudrate, protocol (written only),
// IPadr, TcpPort; [Panels] Tabl, Connect; [ComPorts] the COM port map.
#include <QString>

namespace console {

struct ConsoleSettings {
    int nPort = 0;
    int Boudrate = 0;
    int protocol = 0;
    QString IPadr = QStringLiteral("127.0.0.1");
    int TcpPort = 2001;
    bool Tabl = false;
    bool Connect = false;
};

// The settings file of a program file: its path with ".INI" (the suffix replaced).
QString settingsPathFor(const QString &executablePath);
// False with *error set when the file exists and cannot be read (defaults then).
bool LoadSettings(const QString &path, ConsoleSettings &s, QString *error);
// Keeps every other key of the file; a file that exists but cannot be read is left as
// it is. False, with *error naming the file, when it was not written.
bool SaveSettings(const QString &path, const ConsoleSettings &s, QString *error);

} // namespace console
