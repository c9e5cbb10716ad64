#pragma once
// Command line of the winmsg tool: parsing and the commands themselves.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace winmsgcli {

enum ExitCode { Ok = 0, UsageError = 1, WindowNotFound = 2, TimedOut = 3, CannotListen = 4 };

// Decimal or 0x hex, with an optional leading '-'. Values up to 2^64-1 are taken
// as their 64-bit pattern (0xFFFFFFFFFFFFFFFF is -1), as a Windows WPARAM would be.
std::optional<qint64> parseNumber(const QString &text);

// Hex digits, two per byte, either case; empty text is zero bytes.
std::optional<QByteArray> parseHexBytes(const QString &text);

// Runs one command (arguments without the program name); returns the exit code.
// "listen" runs the application's event loop until it has its messages.
int run(const QStringList &args);

const char *usage();

} // namespace winmsgcli
