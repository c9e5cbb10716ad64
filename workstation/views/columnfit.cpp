/*
 * Settles hiding first, then the operator's width, then growth, so an operator width does not show
 * a column that the hiding tests reject.
 */
#include "workstation/views/columnfit.h"

#include <algorithm>

namespace ws {

int fittedColumnWidth(const ColumnFitInput &c, int lineWidth)
{
    if (c.mayHide && (!c.switchedOn || c.widestText < 0))
        return -1;
    if (!c.mayHide && c.width < 0)
        return -1;
    if (c.operatorWidth >= 0)
        return c.operatorWidth;
    // Text 40, caption 55 and a line of 1 need 59; a column at 80 stays 80.
    const int needed = std::max(c.widestText, c.captionWidth) + lineWidth + 3;
    return c.width < 0 ? needed : std::max(c.width, needed);
}

} // namespace ws
