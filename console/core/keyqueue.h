#pragma once
// The keys the window queues for the reader thread, and the count of running readers.
// The queue is the only structure both threads change; it is guarded by one lock.
#include <QList>
#include <QMutex>

#include <atomic>
#include <cstdint>

namespace console {

// Key codes of the device's front panel, sent as control data [1, code]; the restart
// is sent as [13, 0].
enum ConsoleKeyCode : uint8_t {
    KeyLeft = 1,
    KeyDown = 2,
    KeyRight = 4,
    KeyCancel = 9,
    KeyUp = 10,
    KeyEnter = 12,
    KeyCancelLeft = 13,
    KeyCancelRight = 14,
    KeyCancelUp = 15,
    KeyCancelDown = 16,
    KeyEnterLeft = 17,
    KeyEnterRight = 18,
    KeyEnterUp = 19,
    KeyEnterDown = 20,
    KeyRestart = 255,
};

extern QMutex KeyQueueLock;
extern QList<uint8_t> KeyQueue;
// Readers running now (0 or 1).
extern std::atomic<int> ReaderThreadCount;

void QueueKey(uint8_t code);
// The first code waiting, not removed; false when none waits.
bool PeekKey(uint8_t &code);
void RemoveFirstKey();
void ClearKeyQueue();
QList<uint8_t> KeyQueueSnapshot();

} // namespace console
