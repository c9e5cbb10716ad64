#pragma once
// Running the exchange engine in a test: its settings in a test folder, a poll timer that
// starts no cycle by itself, messages handed to it as the bus would, and a bounded
// wait that runs the event loop.
#include "exchange/engine/exchangeengine.h"

#include <QStringList>
#include <QTimer>

#include <functional>

namespace testsupport {

// The engine's files under `folder`: Program/divivororur.INI and Program/trace.txt,
// the database path `tail` as its command line. Program/ is made.
exchange::EngineConfig engineConfigIn(const QString &folder, const QString &tail);

// Polling stays on, but only the test starts a cycle (the poll timer gets an hour).
void parkPollTimer(exchange::ExchangeEngine &engine);

// The engine's poll timer (Timer1) and export timer (Timer3), found by name as a
// widget is found.
QTimer &pollTimerOf(exchange::ExchangeEngine &engine);
QTimer &exportTimerOf(exchange::ExchangeEngine &engine);

// The log memo as the window shows it: each line the engine adds, its first line gone
// whenever the engine drops it. Made before the engine starts, it sees every line; the
// engine runs on the thread that reads the lines.
class MemoLines : public QObject {
public:
    explicit MemoLines(exchange::ExchangeEngine &engine);
    const QStringList &lines() const { return lines_; }
    // Each line with its CR LF, as the memo's text.
    QString text() const;

private:
    QStringList lines_;
};

// What the window shows of the engine's state as the engine signals it: the mode box
// (ComboBox3) and the tray icon, both as the window starts until the engine says
// otherwise. Made before the engine starts; the engine runs on the reading thread.
class ShownState : public QObject {
public:
    explicit ShownState(exchange::ExchangeEngine &engine);
    int mode = exchange::ModeExchange;
    int trayState = exchange::TrayStopped;
};

// One message from the workstation, handled at once.
void sendMessage(exchange::ExchangeEngine &engine, quint32 msg, qint64 w, qint64 l);

// Runs the event loop until `done` or `ms` have passed; the last value of `done`.
bool waitFor(const std::function<bool()> &done, int ms = 2000);

} // namespace testsupport
