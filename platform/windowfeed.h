#pragma once
// What a worker reports to a window (log lines, the oldest lines dropped, a status
// text) handed over at most every intervalMs: the reports pile up on the worker's side
// and one queued call carries them all, so a worker that reports fast costs the
// window's thread a few wakeups a second, whatever it reports.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class WindowFeed {
public:
    struct Batch {
        QStringList lines;          // appended, in order
        int firstLinesDropped = 0;  // then as many of the oldest lines taken out
        bool textChanged = false;
        QString text;               // the latest status text
    };
    // `deliver` runs on the receiver's thread; nothing is delivered once it is gone.
    WindowFeed(QObject *receiver, int intervalMs, std::function<void(const Batch &)> deliver);
    ~WindowFeed();
    WindowFeed(const WindowFeed &) = delete;
    WindowFeed &operator=(const WindowFeed &) = delete;

    // From any thread.
    void appendLine(const QString &line);
    void dropFirstLine();
    void setText(const QString &text);

    // On the receiver's thread: delivers what is pending now, without waiting for the
    // interval (a window that must show what was reported until now).
    void deliverNow();

private:
    struct State;
    void schedule();
    std::shared_ptr<State> state_;
};
