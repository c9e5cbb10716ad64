/*
 * Chooses panel key codes in two ways: from a mask of held keys by an ordered table, and for a
 * click on the left button from the keys still queued.
 */
#include "console/core/keycodes.h"

#include "console/core/keyqueue.h"

namespace console {

namespace {

struct Row {
    unsigned all;     // every one of these held
    unsigned anyOf;   // and one of these (0: none needed)
    uint8_t code;
};

// Esc and Shift both act as "Отмена".
constexpr unsigned Cancel = HeldEsc | HeldShift;

// Order matters, since a single key's row also matches when more keys are held: combinations must
// stand above it. Up with Enter gives 19, but with Shift held as well the cancel row comes first
// and gives 15.
constexpr Row Table[] = {
    {HeldRight | HeldDown | HeldLeft, 0, KeyRestart},
    {HeldUp, Cancel, KeyCancelUp},
    {HeldEnter | HeldUp, 0, KeyEnterUp},
    {HeldDown, Cancel, KeyCancelDown},
    {HeldEnter | HeldDown, 0, KeyEnterDown},
    {HeldLeft, Cancel, KeyCancelLeft},
    {HeldEnter | HeldLeft, 0, KeyEnterLeft},
    {HeldRight, Cancel, KeyCancelRight},
    {HeldRight | HeldEnter, 0, KeyEnterRight},
    {HeldRight, 0, KeyRight},
    {HeldLeft, 0, KeyLeft},
    {HeldDown, 0, KeyDown},
    {HeldUp, 0, KeyUp},
    {HeldEnter, 0, KeyEnter},
    {HeldEsc, 0, KeyCancel},
    {HeldShift, 0, KeyCancel},
};

} // namespace

uint8_t keyCodeForHeld(unsigned held)
{
    for (const Row &r : Table) {
        // Extra keys do not prevent a match: Space with Up still gives 10.
        if ((held & r.all) == r.all && (r.anyOf == 0 || (held & r.anyOf) != 0))
            return r.code;
    }
    return 0;
}

uint8_t leftButtonCode()
{
    const QList<uint8_t> queued = KeyQueueSnapshot();
    // Searched from the newest key back, passing over other codes: 12, 9, 4 gives 13. The snapshot
    // leaves the queue itself unchanged.
    for (auto it = queued.crbegin(); it != queued.crend(); ++it) {
        if (*it == KeyCancel)
            return KeyCancelLeft;
        if (*it == KeyEnter)
            return KeyEnterLeft;
    }
    return KeyLeft;
}

} // namespace console
