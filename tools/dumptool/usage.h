#pragma once
// How each dumptool command is called, as the command line's error says it.
#include <QString>

namespace dumptool {

enum class Command { Decode, Repair, Merge, Statement, Reference };

// "Использование: dumptool …" of one command, one line with its line end.
QString usageOf(Command command);
// Every command's call, one a line: what a command line without a known command gets.
QString usageOfAll();

} // namespace dumptool
