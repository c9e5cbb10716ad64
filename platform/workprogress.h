#pragma once
// Progress and cancel of one piece of long work: decoding a dump, merging dumps, a batch
// run, reading a collector or a meter's archive, the exchange program's line work. The
// logic reports where it is and asks whether to go on; the window that started the work
// listens (its gauge, its status line) and lets its own events run when the logic offers
// a breath. The logic itself never runs an event loop, so it runs the same in a window,
// in a tool and in a test.
//
// cancel() may come from any thread (a Stop button while a worker reads); everything
// else belongs to the thread doing the work, and its listeners are set before it starts.
#include <QString>

#include <atomic>
#include <functional>

class WorkProgress {
public:
    // Told every change of position or range: (position, maximum).
    using Listener = std::function<void(int position, int maximum)>;

    void setListener(Listener listener) { listener_ = std::move(listener); }
    // Run at each breath: the owner's pending events, so its window stays drawn and
    // its Stop button can be pressed.
    void setBreather(std::function<void()> breather) { breather_ = std::move(breather); }
    // Told when the work is over, so its gauge may go.
    void setFinishListener(std::function<void()> listener) { finishListener_ = std::move(listener); }
    // Told every new text (on the working thread: a window queues it to its own).
    void setTextListener(std::function<void(const QString &text)> listener) { textListener_ = std::move(listener); }

    // A new range; the position goes back to its start.
    void start(int maximum, int minimum = 0);
    void setPosition(int position);
    void step(int by = 1) { setPosition(position_ + by); }
    int position() const { return position_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    // Where the work is, in words, as its status line shows it.
    void setText(const QString &text);
    const QString &text() const { return text_; }

    // The work is over.
    void finish() const;

    // Where the logic used to run pending events: the owner's breather runs.
    void breathe() const;

    void cancel() { cancelled_.store(true); }
    bool cancelled() const { return cancelled_.load(); }
    // A new run may start: the cancel is forgotten.
    void resetCancel() { cancelled_.store(false); }

private:
    void tell() const;

    Listener listener_;
    std::function<void()> breather_;
    std::function<void()> finishListener_;
    std::function<void(const QString &)> textListener_;
    QString text_;
    int minimum_ = 0;
    int maximum_ = 0;
    int position_ = 0;
    std::atomic<bool> cancelled_{false};
};
