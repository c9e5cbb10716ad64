#pragma once
// Seam for message boxes and input prompts that logic code raises. The desktop
// programs install a widget-backed prompter; tests install one that answers from a
// script and records what was asked.
#include <QString>
#include <QStringList>

class Prompter {
public:
    enum Icon { NoIcon, Information, Warning, Critical, Question };
    enum Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
    // Button sets, as the message-box calls name them.
    enum Buttons { OkOnly, OkCancel, YesNo, YesNoCancel, AbortRetryIgnore, RetryCancel };

    virtual ~Prompter() = default;
    virtual Answer message(const QString &caption, const QString &text, Icon icon = NoIcon,
                           Buttons buttons = OkOnly) = 0;
    // Returns false when the operator cancelled; `value` holds the prefilled text on
    // entry and the typed text on return. `password` masks the typed characters.
    virtual bool inputQuery(const QString &caption, const QString &prompt, QString &value,
                            bool password = false) = 0;
};

// The prompter in use. Defaults to one that logs the text and answers the
// default button (Ok/Yes for a single question, Cancel for inputs), so code run
// without a desktop never blocks.
Prompter &prompter();
void setPrompter(Prompter *p); // nullptr restores the default

// A prompter for tests: answers from queues, records every question.
class ScriptedPrompter : public Prompter {
public:
    struct Asked { QString caption, text; Icon icon; Buttons buttons; };
    QList<Answer> answers;        // taken from the front; empty: the first button
    QStringList inputs;           // taken from the front; empty: cancelled
    QList<Asked> asked;
    QStringList askedTexts() const;   // the texts of `asked`, in order
    Answer message(const QString &caption, const QString &text, Icon icon, Buttons buttons) override;
    bool inputQuery(const QString &caption, const QString &prompt, QString &value, bool password) override;
};
