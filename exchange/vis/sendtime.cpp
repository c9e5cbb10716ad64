/*
 * Maps a heat-system kind to its name for the log lines; kind 6 has no case of its own and, like
 * an unknown kind, gives an empty string.
 */
#include "exchange/vis/sendtime.h"

namespace exchange::vis {

QString heatSystemName(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral("ГВС");
    case 2: return QStringLiteral("СВТ");
    case 3: return QStringLiteral("СВХ");
    case 4: return QStringLiteral("ХВС");
    case 5: return QStringLiteral("ЦО");
    case 7: return QStringLiteral("ГВС тупиковое");
    case 8: return QStringLiteral("Расходомер");
    case 9: return QStringLiteral("ТС1");
    case 10: return QStringLiteral("ТС2");
    case 11: return QStringLiteral("ТС3");
    case 12: return QStringLiteral("ТС4");
    default: return QString();
    }
}

} // namespace exchange::vis
