#include "workstation/reports/reportcontrols.h"

namespace reports {

const ControlState &ControlStates::get(const QString &name) const
{
    static const ControlState kNone;
    const auto it = controls_.constFind(name);
    return it == controls_.constEnd() ? kNone : *it;
}

} // namespace reports
