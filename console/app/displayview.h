#pragma once
// The console's display drawn on a text edit: two lines, the edited field in red, the
// cursor's character underlined.
#include "console/core/consoleview.h"

class QTextEdit;

namespace console {

void ShowDisplay(QTextEdit *display, const DisplayLines &lines);

} // namespace console
