#pragma once
// Header rows of the main window's grids, as the start-up sets them up.
#include <QStringList>

namespace ws {

constexpr int kObjectListColumnCount = 31;

// Object list (StringGrid1), cells 0..30. Flows (14-16) and integrators (28-30) are
// captioned as mass or volume by [Obmen] F_rashod and F_integr.
QStringList objectListHeaders(bool massFlow, bool massIntegrators);
QStringList flowColumnCaptions(bool massFlow);               // cells 14..16
QStringList integratorColumnCaptions(bool massIntegrators);  // cells 28..30
// Parameter table (StringGrid2).
QStringList parameterTableHeaders();
// Signalling list (StringGrid4): 8 columns, 6 and 7 hidden.
QStringList signallingListHeaders();
// Valve-controller list (StringGrid5): 10 columns, 8 and 9 hidden.
QStringList valveListHeaders();

} // namespace ws
