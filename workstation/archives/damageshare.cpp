#include "workstation/archives/damageshare.h"

#include <vector>

namespace archives {

void NoteSectionDamage(ArchiveDecodeState &state, int kind, const protocol::SectionDamage &damage)
{
    if (kind < 0 || kind >= int(state.SectionDamageShares.size()))
        return;
    ArchiveDecodeState::SectionDamageShare &share = state.SectionDamageShares[size_t(kind)];
    // Nothing judged damaged: no record to look at one by one.
    if (damage.undamaged()) {
        if (share.damaged <= 0)
            share = {0, damage.count()};
        return;
    }
    // A column no record with a good date holds (a channel the meter lacks) tells nothing.
    std::vector<int> held;
    for (int c = 0; c < damage.columnCount(); ++c)
        for (qint64 i = 0; i < damage.count(); ++i)
            if (!damage.dateDamaged(i) && !damage.readingDamaged(c, i)) {
                held.push_back(c);
                break;
            }
    qint64 damaged = 0;
    for (qint64 i = 0; i < damage.count(); ++i) {
        bool judged = damage.dateDamaged(i);
        for (size_t c = 0; c < held.size() && !judged; ++c)
            judged = damage.readingDamaged(held[c], i);
        damaged += judged ? 1 : 0;
    }
    if (damaged >= share.damaged)
        share = {damaged, damage.count()};
}

} // namespace archives
