/*
 * Carries view calls from a reader to the thread of context_. Each override captures its arguments
 * by value in a lambda and gives it to run, which either calls it at once or posts it. The lambdas
 * hold this and use view_, so both objects must outlive the queued calls.
 */
#include "console/core/consoleview.h"

#include <QMetaObject>
#include <QThread>

namespace console {

DisplayLines statusText(const QString &line1, const QString &line2)
{
    DisplayLines d;
    d.line1 = line1;
    d.line2 = line2;
    return d;
}

QueuedConsoleView::QueuedConsoleView(ConsoleView &view, QObject *context) : view_(view), context_(context) {}

template <typename F> void QueuedConsoleView::run(F &&call)
{
    // Without a context the call runs directly on the caller's thread. A direct call on the
    // context's own thread runs ahead of calls other threads have queued there.
    if (!context_ || context_->thread() == QThread::currentThread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(context_, std::forward<F>(call), Qt::QueuedConnection);
}

void QueuedConsoleView::ShowLines(const DisplayLines &lines)
{
    run([this, lines] { view_.ShowLines(lines); });
}

void QueuedConsoleView::ShowParams(const ParamValues &values)
{
    run([this, values] { view_.ShowParams(values); });
}

void QueuedConsoleView::ReportError(const QString &text)
{
    run([this, text] { view_.ReportError(text); });
}

void QueuedConsoleView::SetWindowIcon(int index)
{
    run([this, index] { view_.SetWindowIcon(index); });
}

void QueuedConsoleView::ClearDisplay()
{
    run([this] { view_.ClearDisplay(); });
}

void QueuedConsoleView::ShowParamTable(ShownLineMode mode, const QString &addressText)
{
    run([this, mode, addressText] { view_.ShowParamTable(mode, addressText); });
}

void QueuedConsoleView::ShowNumber(const QString &number)
{
    run([this, number] { view_.ShowNumber(number); });
}

void QueuedConsoleView::CloseLinkPanel()
{
    run([this] { view_.CloseLinkPanel(); });
}

} // namespace console
