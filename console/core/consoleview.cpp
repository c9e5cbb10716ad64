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

SyncConsoleView::SyncConsoleView(ConsoleView &view, QObject *context) : view_(view), context_(context) {}

template <typename F> void SyncConsoleView::run(F &&call)
{
    if (!context_ || context_->thread() == QThread::currentThread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(context_, std::forward<F>(call), Qt::BlockingQueuedConnection);
}

void SyncConsoleView::ShowLines(const DisplayLines &lines)
{
    run([&] { view_.ShowLines(lines); });
}

void SyncConsoleView::ShowParams(const ParamValues &values)
{
    run([&] { view_.ShowParams(values); });
}

void SyncConsoleView::ReportError(const QString &text)
{
    run([&] { view_.ReportError(text); });
}

void SyncConsoleView::SetWindowIcon(int index)
{
    run([&] { view_.SetWindowIcon(index); });
}

void SyncConsoleView::ClearDisplay()
{
    run([&] { view_.ClearDisplay(); });
}

void SyncConsoleView::ShowParamTable(ShownLineMode mode, const QString &addressText)
{
    run([&] { view_.ShowParamTable(mode, addressText); });
}

void SyncConsoleView::ShowNumber(const QString &number)
{
    run([&] { view_.ShowNumber(number); });
}

void SyncConsoleView::CloseLinkPanel()
{
    run([&] { view_.CloseLinkPanel(); });
}

} // namespace console
