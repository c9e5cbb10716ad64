#pragma once
// Running the exchange engine in a test: its settings in a test folder, a poll timer that
// starts no cycle by itself, messages handed to it as the bus would, and a bounded
// wait that runs the event loop.
#include "exchange/engine/exchangeengine.h"

#include <functional>

namespace testsupport {

// The engine's files under `folder`: Program/divivororur.INI and Program/trace.txt,
// the database path `tail` as its command line. Program/ is made.
exchange::EngineConfig engineConfigIn(const QString &folder, const QString &tail);

// Polling stays on, but only the test starts a cycle (the poll timer gets an hour).
void parkPollTimer(exchange::ExchangeEngine &engine);

// One message from the workstation, handled at once.
void sendMessage(exchange::ExchangeEngine &engine, quint32 msg, qint64 w, qint64 l);

// Runs the event loop until `done` or `ms` have passed; the last value of `done`.
bool waitFor(const std::function<bool()> &done, int ms = 2000);

} // namespace testsupport
