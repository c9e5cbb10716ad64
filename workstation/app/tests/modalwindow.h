#pragma once
// Waits for a window a test opens modally and inspects it.
#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

// Runs `inspect` on the next modal window of that type once it is up (looked for
// every 10 ms, at most for `boundMs`), which closes it. The application owns the watch,
// so one whose test ended before it did goes with the application.
template <class Window>
void whenModal(const std::function<void(Window *)> &inspect, bool *seen, int boundMs = 30000)
{
    auto *timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *w = qobject_cast<Window *>(QApplication::activeModalWidget());
        if (!w && ++*tries < boundMs / 10)
            return;
        timer->stop();
        timer->deleteLater();
        if (!w)
            return;
        *seen = true;
        inspect(w);
    });
    timer->start(10);
}
