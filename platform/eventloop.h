#pragma once
// Event-loop set-up for a program whose GUI thread runs the pending events before
// every meter request.

// Asks Qt for its own event dispatcher instead of the GLib one, unless the environment
// has chosen already: a pass over no pending events costs about two thirds as much.
// Call before the application object is created.
void preferQtEventDispatcher();
