/*
 * Keeps key codes in order of arrival, each function holding the lock for its own call only.
 * Peeking and removing are separate steps, so the queue can change between them.
 */
#include "console/core/keyqueue.h"

#include <QMutexLocker>

namespace console {

// Not recursive: a thread holding it must not call the functions below.
QMutex KeyQueueLock;
QList<uint8_t> KeyQueue;
std::atomic<int> ReaderThreadCount{0};

void QueueKey(uint8_t code)
{
    QMutexLocker lock(&KeyQueueLock);
    KeyQueue.append(code);
}

bool PeekKey(uint8_t &code)
{
    QMutexLocker lock(&KeyQueueLock);
    if (KeyQueue.isEmpty())
        return false;
    code = KeyQueue.first();
    return true;
}

void RemoveFirstKey()
{
    QMutexLocker lock(&KeyQueueLock);
    if (!KeyQueue.isEmpty())
        KeyQueue.removeFirst();
}

void ClearKeyQueue()
{
    QMutexLocker lock(&KeyQueueLock);
    KeyQueue.clear();
}

QList<uint8_t> KeyQueueSnapshot()
{
    QMutexLocker lock(&KeyQueueLock);
    return KeyQueue;
}

} // namespace console
