#pragma once
// Waits for a window a test opens modally and inspects it.
#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

// Runs `inspect` on the next modal window of that type once it is up (looked for
// every 10 ms, at most for 30 s), which closes it.
template <class Window>
void whenModal(const std::function<void(Window *)> &inspect, bool *seen)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *w = qobject_cast<Window *>(QApplication::activeModalWidget());
        if (!w && ++*tries < 3000)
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
