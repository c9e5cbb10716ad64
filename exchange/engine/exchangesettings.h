#pragma once
// ExchangeIni: the exchange program's settings file, its executable's path with the
// extension ".INI", section [Obmen]. Read once at start, written at close; DBG is
// always written back as 0, so a debug setting lasts one run.
#include <QString>

namespace exchange {

struct ExchangeSettings {
    int Period = 60;        // PERIOD: seconds between the starts of polling cycles
    int AnswerCycles = 100; // ANSWER: read turns of the serial readers
    int DebugBits = 0;      // DBG: bit 0 trace into the log memo, bit 1 into the trace file
    // VisServer: the regional information system's server, a host name or address,
    // optionally followed by ":" and a port; empty: nothing is sent. Only read.
    QString VisServer;

    // Path of the settings file for an executable: "divivororur" -> "divivororur.INI",
    // "x.exe" -> "x.INI".
    static QString pathForExecutable(const QString &executablePath);
    // Missing or unreadable file: the defaults; for an unreadable one *unreadable
    // tells so, naming the file.
    static ExchangeSettings read(const QString &iniPath, QString *unreadable = nullptr);
    // Keeps the file's other sections and keys; a file that exists but cannot be read
    // is left as it is. False, with *error naming the file, when it was not written.
    bool write(const QString &iniPath, QString *error = nullptr) const;
};

} // namespace exchange
