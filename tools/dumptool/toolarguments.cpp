/*
 * Sorts a command's arguments into positionals and name/value pairs, and clears working files left
 * beside its outputs.
 */
#include "toolarguments.h"

#include "platform/replacingfile.h"

namespace dumptool {

bool splitArguments(const QStringList &args, const QStringList &known, ToolArguments &out)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            out.positional << arg;
            continue;
        }
        if (!known.contains(arg) || i + 1 >= args.size())
            return false;
        // The value is taken unseen, so "--from --to" stores "--to" as the value of "--from".
        out.options.insert(arg, args[++i]);
    }
    return true;
}

void removeLeftoversOf(const QStringList &outputs)
{
    for (const QString &output : outputs)
        if (!output.isEmpty())
            platform::removeLeftoverTempsOf(output);
}

} // namespace dumptool
