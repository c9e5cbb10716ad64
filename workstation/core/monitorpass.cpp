#include "workstation/core/monitorpass.h"

#include "workstation/core/meterstatereader.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutexLocker>
#include <exception>

namespace ws {

namespace {

bool sameKeys(const std::vector<MeterSourceRow> &rows, const ControlMaskArray &masks)
{
    if (rows.size() != masks.size())
        return false;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].key != masks[i].key)
            return false;
    return true;
}

// The words whose setting clears an acknowledged alarm.
bool isCalmWord(const QString &word)
{
    return word == StateWords::SwitchedOff || word == StateWords::Normal || word == StateWords::Contract;
}

// A word the rules keep while monitoring stands for what the values said before.
// "Нет связи" and "Отключен" said nothing of them, and the answer with values has
// ended them; a record that never had a word (a heat system new to the sets) knew
// nothing either. Such a heat system gets the word start-up would give it, "УТЕЧКА"
// for a leak, else none.
void keepWord(MeterState &next, const MeterState &now, PassResult &result)
{
    const bool saidNothing = now.StateText.isEmpty() || now.StateText == StateWords::NoLink
                             || now.StateText == StateWords::SwitchedOff;
    if (!saidNothing) {
        next.StateText = now.StateText;
        next.StateColour = now.StateColour;
    } else if (next.AlarmMask & (1 << AlarmBits::Leak)) {
        next.StateText = StateWords::Leak;
        next.StateColour = result.alarmColour;
        ++result.alarmCount;
    }
}

// Every how many records the fill looks at the abandon flag.
constexpr size_t kAbandonCheckStride = 256;

const QString kAbandoned = QStringLiteral("прерван");

} // namespace

std::shared_ptr<PassResult> ReadDataBD(const QSqlDatabase &db, MeterStateSets &sets,
                                       const AlarmSettings &settings, const std::atomic_bool &abandon,
                                       const PassHooks &hooks, std::vector<MeterSourceRow> *rowBuffer,
                                       const QSet<int> &notCurrent)
{
    auto result = std::make_shared<PassResult>();
    PassResult &r = *result;
    r.alarmColour = settings.stateColours[4];
    std::vector<MeterSourceRow> ownRows;
    std::vector<MeterSourceRow> &rows = rowBuffer ? *rowBuffer : ownRows;
    try {
        rows.reserve(rows.size() + rows.size() / 8 + 16);
        if (!MeterStateReader(db).readRows(rows, &r.error))
            return result;
        if (!notCurrent.isEmpty()) {
            for (MeterSourceRow &row : rows) {
                if (notCurrent.contains(row.key))
                    row.valuesRead = false;
            }
        }
        if (hooks.afterRead)
            hooks.afterRead();
        if (abandon.load()) {
            r.error = kAbandoned;
            return result;
        }

        // Under the lock only what the GUI thread may change meanwhile is taken: the
        // work set and the masks. Nothing of the shown set is read here; what carries
        // over from it is merged by the take-over.
        {
            QMutexLocker locker(&sets.lock);
            QElapsedTimer held;
            held.start();
            r.generation = sets.generation;
            r.work.swap(sets.work);
            r.borrowedWork = true;
            r.masks = sets.masks;
            r.rowsChanged = int(rows.size()) != sets.meterCount();
            r.lockHeldNs = held.nsecsElapsed();
        }
        r.rowsChanged = r.rowsChanged || !sameKeys(rows, r.masks);
        if (r.rowsChanged)
            r.masks = masksForRows(keysOf(rows), r.masks);

        // A set of another length (a new row count, or the set handed back by a
        // take-over of the old length) starts with new records; the others start the
        // pass without a state word, so that a word the rules keep shows as empty.
        if (r.work.size() != rows.size() || r.rowsChanged) {
            r.work.assign(rows.size(), MeterState{});
        } else {
            for (MeterState &m : r.work) {
                m.StateText.clear();
                m.StateColour = 0;
                m.AlarmAcknowledged = false;
            }
        }

        const ControlMaskLookup lookup(r.masks);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i % kAbandonCheckStride == 0 && abandon.load()) {
                r.error = kAbandoned;
                return result;
            }
            FillMeterState(r.work[i], rows[i], int(i), lookup, settings, /*firstFill=*/false, &r.alarmCount);
        }
        r.complete = true;
    } catch (const std::exception &e) {
        r.complete = false;
        r.error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        r.complete = false;
        r.error = QStringLiteral("unknown error");
    }
    return result;
}

TakeOverOutcome TakeOverPass(MeterStateSets &sets, PassResult &result, int *alarmStateCount)
{
    QMutexLocker locker(&sets.lock);
    const bool sameSets = result.generation == sets.generation;
    if (!result.complete) {
        // The borrowed work set goes back unless the sets were rebuilt meanwhile.
        if (result.borrowedWork && sameSets && sets.work.empty())
            sets.work.swap(result.work);
        return TakeOverOutcome::Failed;
    }
    if (!sameSets)
        return TakeOverOutcome::Stale;

    std::vector<MeterState> &filled = result.work;
    static const MeterState unknown;   // what the sets knew of a heat system new to them
    if (result.rowsChanged) {
        std::vector<int> keys;
        keys.reserve(filled.size());
        for (const MeterState &m : filled)
            keys.push_back(m.MeterKey);
        // By key from the masks as they are now: a change made during the pass stays.
        sets.masks = masksForRows(keys, sets.masks);
        for (size_t i = 0; i < filled.size(); ++i)
            filled[i].ControlMask = sets.masks[i].mask;
        sets.savedMasks.assign(filled.size(), ControlMaskEntry{});
        sets.controlMaskCount = int(filled.size());
        // A kept word and an answered alarm stay with their heat system, found by key.
        QHash<int, int> shownIndex;
        shownIndex.reserve(sets.meterCount());
        for (int i = sets.meterCount() - 1; i >= 0; --i)
            shownIndex.insert(sets.shown[size_t(i)].MeterKey, i);
        for (MeterState &next : filled) {
            const int was = shownIndex.value(next.MeterKey, -1);
            const MeterState &now = was >= 0 ? sets.shown[size_t(was)] : unknown;
            if (next.StateText.isEmpty() && next.ValuesRead)
                keepWord(next, now, result);
            next.AlarmAcknowledged = now.AlarmAcknowledged && !isCalmWord(next.StateText);
        }
        ++sets.generation;
    } else {
        // What carries over from pass to pass, taken from the shown set as it is now:
        // a word the rules kept, its colour, and an acknowledgement (also one given
        // while the pass ran) unless the pass put the heat system into a calm state.
        // A heat system that answers with no values known has no word; nothing is
        // kept for it.
        for (size_t i = 0; i < filled.size(); ++i) {
            MeterState &next = filled[i];
            const MeterState &now = sets.shown[i].MeterKey == next.MeterKey ? sets.shown[i] : unknown;
            if (next.StateText.isEmpty() && next.ValuesRead)
                keepWord(next, now, result);
            const bool calmed = isCalmWord(next.StateText);
            next.AlarmAcknowledged = now.AlarmAcknowledged && !calmed;
            if (sets.masks[i].key == next.MeterKey)
                next.ControlMask = sets.masks[i].mask;
        }
    }
    sets.shown.swap(filled);
    sets.work.swap(filled);   // the former shown set is the next work set
    filled.clear();
    if (alarmStateCount)
        *alarmStateCount = result.alarmCount;
    return TakeOverOutcome::TakenOver;
}

} // namespace ws
