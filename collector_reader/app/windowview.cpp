#include "collector_reader/app/windowview.h"

#include <QThread>

namespace collector {

WindowView::WindowView(QObject *parent) : QObject(parent) {}

void WindowView::log(const QString &line) { Q_EMIT logged(line); }
void WindowView::tableChanged() { Q_EMIT tableWasChanged(); }
void WindowView::cellChanged(int row, int column, const QString &text) { Q_EMIT cellWasChanged(row, column, text); }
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
    if (QThread::currentThread() == thread())
        return prompter().message(caption, text, icon, buttons);
    // The box belongs to the window's thread; the worker waits for the operator.
    Prompter::Answer answer = Prompter::Ok;
    QMetaObject::invokeMethod(
        this, [&] { answer = prompter().message(caption, text, icon, buttons); },
        Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace collector
