/*
 * Passes the collector logic's calls on to the main window. Notifications only emit a signal, so
 * their callers get no result back. A question differs: ask() has the message box run on the
 * thread this object lives in and blocks a calling worker until an answer comes or the questions
 * are abandoned.
 */
#include "collector_reader/app/windowview.h"

#include <QSemaphore>
#include <QThread>

#include <memory>

namespace collector {

namespace {
// How often a worker waiting for an answer looks whether the window has abandoned it.
constexpr int AbandonLookMs = 50;
} // namespace

WindowView::WindowView(QObject *parent) : QObject(parent) {}

void WindowView::log(const QString &line) { Q_EMIT logged(line); }
void WindowView::tableChanged() { Q_EMIT tableWasChanged(); }
void WindowView::cellChanged(Cell at, const QString &text) { Q_EMIT cellWasChanged(at, text); }
void WindowView::setGaugeVisible(bool visible) { Q_EMIT gaugeShown(visible); }
void WindowView::moveGauge(int position, int maximum) { Q_EMIT gaugeMoved(position, maximum); }
void WindowView::setCaption(const QString &caption) { Q_EMIT captionChanged(caption); }
void WindowView::setFreeLabel(const QString &text) { Q_EMIT freeLabelChanged(text); }
void WindowView::setPorts(const QStringList &ports, int selected) { Q_EMIT portsChanged(ports, selected); }
void WindowView::setSpeedIndex(int index) { Q_EMIT speedIndexChanged(index); }
void WindowView::setActions(const ActionStates &s) { Q_EMIT actionsChanged(s.read, s.stop, s.erase, s.select, s.netAddress); }
void WindowView::readRunFinished(int kind, int meterNumber) { Q_EMIT runFinished(kind, meterNumber); }

Prompter::Answer WindowView::ask(const QString &caption, const QString &text, Prompter::Icon icon,
                                 Prompter::Buttons buttons)
{
    // On the object's own thread the box is shown directly: waiting below would block the event
    // loop that must run the queued call.
    if (QThread::currentThread() == thread())
        return prompter().message(caption, text, icon, buttons);
    // The box belongs to the window's thread; the worker waits for the operator.
    struct Asked {
        QSemaphore done;
        std::atomic<int> answer{Prompter::Ok};
    };
    // Shared with the queued call, because ask() may return Cancel while the box is still open and
    // its late answer still needs somewhere to go.
    const auto asked = std::make_shared<Asked>();
    QMetaObject::invokeMethod(
        this,
        [asked, caption, text, icon, buttons] {
            asked->answer = prompter().message(caption, text, icon, buttons);
            asked->done.release();
        },
        Qt::QueuedConnection);
    // The flag is looked at only after a wait runs out, so an answer already given wins.
    while (!asked->done.tryAcquire(1, AbandonLookMs)) {
        if (abandoned_)
            return Prompter::Cancel;
    }
    return Prompter::Answer(asked->answer.load());
}

} // namespace collector
