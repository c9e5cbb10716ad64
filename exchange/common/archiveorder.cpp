/*
 * Plain arithmetic on ring positions and event stamps, with a one-value memory that filters out
 * repeated percents.
 */
#include "exchange/common/archiveorder.h"

namespace exchange {

int ringIndexOf(int newestIndex, int lastIndex, quint32 k)
{
    if (newestIndex >= 0 && quint32(newestIndex) >= k)
        return newestIndex - int(k);
    // With newest 5, last 1000 and k = 6 this gives 1000 - 6 + 5 + 1 = 1000, the highest index.
    return lastIndex - int(k) + newestIndex + 1;
}

bool isOlderEvent(const quint8 *e, const quint8 *than)
{
    if (e[2] != than[2])
        return e[2] < than[2];
    if (e[1] != than[1])
        return e[1] < than[1];
    if (e[0] != than[0])
        return e[0] < than[0];
    auto seconds = [](const quint8 *p) { return p[3] * 3600 + p[4] * 60 + p[5]; };
    return seconds(e) < seconds(than);
}

bool PostedPercent::changesTo(int percent)
{
    if (percent == last_)
        return false;
    last_ = percent;
    return true;
}

} // namespace exchange
