/*
 * Builds the usage lines for command line errors. One switch holds the call of each command, and
 * the two public functions add the lead and the line end around it.
 */
#include "usage.h"

namespace dumptool {

namespace {

const QString kLead = QStringLiteral("Использование: ");

QString callOf(Command command)
{
    switch (command) {
    case Command::Decode:
        return QStringLiteral("dumptool decode ДАМП ПАПКА_ТАБЛИЦ [--root ПАПКА_ПРОГРАММЫ] [--db БАЗА]");
    case Command::Repair:
        return QStringLiteral("dumptool repair ДАМП КОПИЯ");
    case Command::Merge:
        return QStringLiteral("dumptool merge ИТОГ ДАМП...");
    case Command::Statement:
        return QStringLiteral("dumptool statement ДАМП --kind hourly|daily|monthly|yearly --from ДД.ММ.ГГ --to ДД.ММ.ГГ "
                              "[--system N] [--layout standard|supplier|passport] [--root ПАПКА_ПРОГРАММЫ] [--db БАЗА] "
                              "[--pdf ФАЙЛ] [--xlsx ФАЙЛ] [--docx ФАЙЛ] [--html ФАЙЛ] (хотя бы один файл; --html только "
                              "для стандартной суточной ведомости)");
    case Command::Reference:
        return QStringLiteral("dumptool reference ДАМП --from ДД.ММ.ГГ --to ДД.ММ.ГГ [--root ПАПКА_ПРОГРАММЫ] [--db БАЗА] "
                              "[--template ШАБЛОН] ФАЙЛ");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

} // namespace

QString usageOf(Command command)
{
    return kLead + callOf(command) + QLatin1Char('\n');
}

QString usageOfAll()
{
    // One space for each character of the lead, 15 in all, so later calls line up under the first.
    const QString indent(kLead.size(), QLatin1Char(' '));
    QString text;
    // The text is empty only on the first pass, so Decode's line alone gets the lead. A new
    // command has to be added here as well as to the switch.
    for (Command c : {Command::Decode, Command::Repair, Command::Merge, Command::Statement, Command::Reference})
        text += (text.isEmpty() ? kLead : indent) + callOf(c) + QLatin1Char('\n');
    return text;
}

} // namespace dumptool
