/*
 * Replaces unwanted characters one for one, so different texts can end up as the same name.
 */
#include "workstation/core/safepath.h"

namespace ws {

QString safePathComponent(const QString &text)
{
    QString out = text;
    // Starts true so that an empty text, which skips the loop, also becomes "_".
    bool onlyDots = true;
    for (QChar &c : out) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
        if (c != QLatin1Char('.'))
            onlyDots = false;
    }
    if (onlyDots)
        return QStringLiteral("_");
    return out;
}

} // namespace ws
