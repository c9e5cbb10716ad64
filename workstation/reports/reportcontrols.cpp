#include "workstation/reports/reportcontrols.h"

namespace reports {

namespace control {

QString kindRadio(ReportKind kind)
{
    switch (kind) {
    case ReportKind::Hourly:
        return QStringLiteral("RadioButton1");
    case ReportKind::Daily:
        return QStringLiteral("RadioButton2");
    case ReportKind::Monthly:
        return QStringLiteral("RadioButton12");
    case ReportKind::Yearly:
        return QStringLiteral("RadioButton13");
    case ReportKind::Events:
        return QStringLiteral("RadioButton3");
    }
    return QString();
}

QString heatSystemPanel(int row) { return QStringLiteral("Panel%1").arg(8 + row); }
QString heatSystemScheme(int row) { return QStringLiteral("Edit%1").arg(18 + row); }
QString heatSystemRadio(int row) { return QStringLiteral("RadioButton%1").arg(4 + row); }
QString gridName(GridId grid) { return QStringLiteral("StringGrid%1").arg(int(grid)); }
QString boxName(BoxId box) { return QStringLiteral("ComboBox%1").arg(int(box)); }

} // namespace control

const ControlState &ControlStates::get(const QString &name) const
{
    static const ControlState kNone;
    const auto it = controls_.constFind(name);
    return it == controls_.constEnd() ? kNone : *it;
}

} // namespace reports
