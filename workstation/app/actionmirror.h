#pragma once
// A menu item that stands for an action under a name of its own (N7 for GrpShow...):
// a click runs the action's handler once, as a click on the action's own button does,
// and the item's check mark and enabled state follow the action's.
class QAction;

void mirrorAction(QAction *item, QAction *source);
