#pragma once
// The command lines of dumptool's commands: positional arguments and "--name value"
// options in any order, and the files they name to write.
#include <QHash>
#include <QStringList>

namespace dumptool {

struct ToolArguments {
    QStringList positional;
    QHash<QString, QString> options;   // "--name" -> value; the last one given counts
};

// False when an argument starting "--" is not in `known` or has no value after it.
bool splitArguments(const QStringList &args, const QStringList &known, ToolArguments &out);

// Removes what a killed run left beside the files this run writes: their working files
// ("<file>.<hex>.tmp"), unless a live run holds them. Empty names are skipped.
void removeLeftoversOf(const QStringList &outputs);

} // namespace dumptool
