/*
 * Routes message boxes and input prompts to whichever prompter is installed, falling back to one
 * that logs and answers by itself. Callers go through prompter(), which returns the installed
 * object directly, or a forwarder when the calling thread has asked for its questions to run on
 * the application's thread. The installed pointer is shared by the whole process, while the
 * forwarding choice belongs to each thread. A scripted prompter answers from queues instead and
 * records what was asked.
 */
#include "platform/prompter.h"
#include "platform/linethread.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>
#include <atomic>
#include <functional>

namespace {

// The unattended answer is the leading button of the set, so YesNoCancel gives Yes (6) and
// AbortRetryIgnore gives Abort (3).
Prompter::Answer firstButton(Prompter::Buttons buttons)
{
    switch (buttons) {
    case Prompter::OkOnly:
    case Prompter::OkCancel: return Prompter::Ok;
    case Prompter::YesNo:
    case Prompter::YesNoCancel: return Prompter::Yes;
    case Prompter::AbortRetryIgnore: return Prompter::Abort;
    case Prompter::RetryCancel: return Prompter::Retry;
    }
    return Prompter::Ok;
}

// Used where no desktop prompter is installed (tools, services, tests that do not
// care): the text goes to the log and nothing waits for an operator.
class LoggingPrompter : public Prompter {
public:
    Answer message(const QString &caption, const QString &text, Icon, Buttons buttons) override
    {
        const Answer answer = firstButton(buttons);
        qWarning("%s: %s (answered %d)", qUtf8Printable(caption), qUtf8Printable(text), int(answer));
        return answer;
    }

    bool inputQuery(const QString &caption, const QString &prompt, QString &, bool) override
    {
        qWarning("%s: %s (cancelled, no operator)", qUtf8Printable(caption), qUtf8Printable(prompt));
        return false;
    }
};

LoggingPrompter &loggingPrompter()
{
    static LoggingPrompter instance;
    return instance;
}

// Not owned: the object must outlive its use here, and null selects the logging fallback.
std::atomic<Prompter *> installed{nullptr};
// Per thread, so a worker has to switch this on from its own code; setting it elsewhere has no
// effect on it.
thread_local bool promptsOnApplicationThread = false;

Prompter &installedPrompter()
{
    Prompter *p = installed.load();
    return p ? *p : loggingPrompter();
}

// A worker's question asked on the application's thread, where the windows are: the
// worker waits for the answer, the window never waits for the worker.
class ApplicationThreadPrompter : public Prompter {
public:
    Answer message(const QString &caption, const QString &text, Icon icon, Buttons buttons) override
    {
        Answer answer = Ok;
        // The installed prompter is looked up inside the call, so it is the one current when the
        // question is shown. Capturing by reference holds because the caller blocks until the call
        // is done.
        onApplicationThread([&] { answer = installedPrompter().message(caption, text, icon, buttons); });
        return answer;
    }
    bool inputQuery(const QString &caption, const QString &prompt, QString &value, bool password) override
    {
        bool taken = false;
        onApplicationThread([&] { taken = installedPrompter().inputQuery(caption, prompt, value, password); });
        return taken;
    }

private:
    static void onApplicationThread(const std::function<void()> &ask)
    {
        QCoreApplication *app = QCoreApplication::instance();
        // A blocking queued call to one's own thread would deadlock, hence the direct call there.
        // From another thread, the application's event loop must be running for the wait to end.
        if (!app || app->thread() == QThread::currentThread())
            ask();
        else
            QMetaObject::invokeMethod(app, ask, Qt::BlockingQueuedConnection);
    }
};

} // namespace

Prompter &prompter()
{
    if (promptsOnApplicationThread) {
        static ApplicationThreadPrompter forwarder;
        return forwarder;
    }
    return installedPrompter();
}

void askPromptsOnApplicationThread(bool yes)
{
    promptsOnApplicationThread = yes;
}

void setPrompter(Prompter *p)
{
    installed.store(p);
}

QStringList ScriptedPrompter::askedTexts() const
{
    QStringList texts;
    for (const Asked &a : asked)
        texts << a.text;
    return texts;
}

Prompter::Answer ScriptedPrompter::message(const QString &caption, const QString &text, Icon icon,
                                           Buttons buttons)
{
    asked.append({caption, text, icon, buttons});
    // With answers {No}, a first YesNo question gets No and a second falls back to Yes.
    return answers.isEmpty() ? firstButton(buttons) : answers.takeFirst();
}

bool ScriptedPrompter::inputQuery(const QString &caption, const QString &prompt, QString &value, bool)
{
    // Recorded before the queue is checked, so a cancelled prompt also shows up in the record;
    // value is then left untouched.
    asked.append({caption, prompt, NoIcon, OkCancel});
    if (inputs.isEmpty())
        return false;
    value = inputs.takeFirst();
    return true;
}
