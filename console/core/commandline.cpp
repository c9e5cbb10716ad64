/*
 * Turns the argument list into a ConsoleCommandLine in one pass, choosing the field by each
 * argument's second character. Values are only parsed and stored here; nothing is opened or
 * selected. A repeated switch overwrites the earlier value, and an absent one leaves its optional
 * empty.
 */
#include "console/core/commandline.h"

namespace console {

namespace {

// Accepts a decimal comma as well as a point: "12,5" is read as 12.5 and passes, while "0", "-3"
// and empty text fail.
bool positiveNumber(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && v > 0;
}

} // namespace

ConsoleCommandLine ParseCommandLine(const QStringList &arguments)
{
    ConsoleCommandLine c;
    for (const QString &arg : arguments) {
        // Guards at(1) below. The first character is never examined, so "-n5" works like "/n5".
        if (arg.size() < 2)
            continue;
        const QChar letter = arg.at(1).toLower();
        const QString value = arg.mid(2);
        bool ok = true;
        switch (letter.unicode()) {
        case 'p':
            c.ethernetMode = value.size() > 3 && value.at(3) == QLatin1Char('0');
            c.port = value;
            break;
        case 'n':
            // A rejected number is dropped without stopping the pass, and an earlier accepted one
            // stays.
            if (positiveNumber(value))
                c.deviceNumber = value;
            break;
        case 's':
            c.speed = value;
            break;
        case 'i':
            c.ipAddress = value.trimmed();
            break;
        case 't': {
            const int v = value.trimmed().toInt(&ok);
            if (ok)
                c.tcpPort = v;
            break;
        }
        case 'a': {
            const int v = value.trimmed().toInt(&ok);
            if (ok)
                c.adapter = v;
            break;
        }
        case 'm':
            c.telephone = value.trimmed();
            break;
        case 'd': {
            const int v = value.trimmed().toInt(&ok);
            if (ok)
                c.modemType = v;
            break;
        }
        default:
            break;   // k and unknown letters
        }
        // The breaks above leave only the switch; this one leaves the loop. With "/tabc" before
        // "/s9600", the speed stays unset.
        if (!ok) {
            c.stoppedEarly = true;
            break;
        }
    }
    return c;
}

} // namespace console
