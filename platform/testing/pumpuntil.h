#pragma once
// Test helper: runs the event loop until a condition holds or a bound passes.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

// Pumps events (10 ms at most per pass) until done() is true; false when `ms` passed first.
inline bool pumpUntil(const std::function<bool()> &done, int ms = 10000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
