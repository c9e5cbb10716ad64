#include "workstation/core/ipconflicts.h"

#include "platform/prompter.h"
#include "workstation/core/workstationstate.h"

#include <QHash>
#include <limits>

namespace ws {

bool findIpConflict(const std::vector<MeterState> &records, int *first, int *second)
{
    // Records of each address in order; for a record i the first later record of the
    // same address behind another adapter is the first one in its group whose
    // adapter differs from i's. Scanning each group from its end keeps, at every
    // place, the nearest later record with another adapter than its neighbour.
    QHash<QString, std::vector<int>> groups;
    for (int i = 0; i < int(records.size()); ++i)
        if (!records[size_t(i)].IpAddress.trimmed().isEmpty())
            groups[records[size_t(i)].IpAddress].push_back(i);
    int bestI = std::numeric_limits<int>::max();
    int bestJ = 0;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const std::vector<int> &g = it.value();
        // nextOther[p]: the first position after p whose adapter differs from p's.
        std::vector<int> nextOther(g.size(), -1);
        for (int p = int(g.size()) - 2; p >= 0; --p) {
            const int here = records[size_t(g[size_t(p)])].ZunetAddress;
            if (records[size_t(g[size_t(p) + 1])].ZunetAddress != here)
                nextOther[size_t(p)] = p + 1;
            else
                nextOther[size_t(p)] = nextOther[size_t(p) + 1];
        }
        for (size_t p = 0; p < g.size(); ++p) {
            if (nextOther[p] < 0)
                continue;
            const int i = g[p];
            if (i < bestI) {
                bestI = i;
                bestJ = g[size_t(nextOther[p])];
            }
            break;   // later positions of this group have larger i
        }
    }
    if (bestI == std::numeric_limits<int>::max())
        return false;
    *first = bestI;
    *second = bestJ;
    return true;
}

QString ipConflictText(const MeterState &earlier, const MeterState &later)
{
    const auto line = [](const MeterState &r) {
        return QStringLiteral("Счетчик № %1,   ZUNet № %2,   IP-адрес: ").arg(r.Number).arg(r.ZunetAddress)
             + r.IpAddress + QLatin1Char('\n');
    };
    return QStringLiteral("Обнаружен конфликт IP-адресов.\n") + line(later) + line(earlier);
}

void CheckIpConflicts(WorkstationState &state)
{
    state.ObjectsChanged = false;
    int i = 0, j = 0;
    const std::vector<MeterState> &records = state.meters.shown;
    if (findIpConflict(records, &i, &j))
        prompter().message(kMainCaption, ipConflictText(records[size_t(i)], records[size_t(j)]), Prompter::Warning);
}

} // namespace ws
