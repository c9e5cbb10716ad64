#pragma once
// The desktop prompter: message boxes and input boxes with Russian button texts.
// Each program installs one at start: setPrompter(&widgetPrompter).
#include "platform/prompter.h"

class WidgetPrompter : public Prompter {
public:
    Answer message(const QString &caption, const QString &text, Icon icon = NoIcon,
                   Buttons buttons = OkOnly) override;
    bool inputQuery(const QString &caption, const QString &prompt, QString &value,
                    bool password = false) override;
};

// A program that cannot take its one-copy lock for a reason other than a running copy
// (`why`) says so, on stderr and, on a desktop, in a message box; returns the exit code.
int refuseStart(const QString &caption, const QString &why);
