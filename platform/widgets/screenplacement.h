#pragma once
// A window put back where it was stored, inside the screen it now has. Positions come
// from another session or another screen (a wider monitor, a second one gone), so a
// stored place may lie partly or wholly off the screen: the window is moved in at its
// stored size (one larger than the screen's free area starts at the area's corner).
#include <QRect>

class QWidget;

namespace placement {

// `stored` moved to lie inside `available` as far as its size lets it.
QRect insideArea(const QRect &stored, const QRect &available);

// The free area (without panels and docks) of the screen that holds the centre of
// `stored`, or of the primary screen when none does; empty without a screen.
QRect availableAreaFor(const QRect &stored);

// The widget's geometry (its client area) set to `stored`, kept inside the screen;
// the window frame, when it has one yet, is counted.
void restoreGeometry(QWidget &window, const QRect &stored);
// The widget moved to `storedTopLeft` at its present size, kept inside the screen;
// a window not shown yet is checked again, with its frame, when it is shown.
void restorePosition(QWidget &window, const QPoint &storedTopLeft);

} // namespace placement
