/*
 * Looks up a control's state without adding it; unknown ids share one default state.
 */
#include "workstation/reports/reportcontrols.h"

namespace reports {

const ControlState &ControlStates::get(ControlId id) const
{
    static const ControlState kNone;
    const auto it = controls_.constFind(id);
    return it == controls_.constEnd() ? kNone : *it;
}

} // namespace reports
