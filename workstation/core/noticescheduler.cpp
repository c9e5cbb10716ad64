#include "workstation/core/noticescheduler.h"

#include "workstation/core/alarms.h"
#include "workstation/core/modulepaths.h"
#include "workstation/core/soundsink.h"
#include "workstation/core/workstationstate.h"

#include <algorithm>

namespace ws {

namespace {

bool isAlarmWord(const QString &word)
{
    return word == StateWords::NoLink || word == StateWords::Error || word == StateWords::Leak;
}

// [Timer] Sound: 0 critical, 1 information, 2 exclamation; anything else critical.
SoundSink::Beep beepOfSetting(int sound)
{
    switch (sound) {
    case 1: return SoundSink::Asterisk;
    case 2: return SoundSink::Exclamation;
    default: return SoundSink::Hand;
    }
}

} // namespace

NoticeScheduler::NoticeScheduler(WorkstationState &state, NoticeWindow &window, SoundSink &sound, QObject *parent)
    : QObject(parent), state_(state), window_(window), sound_(sound)
{
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &NoticeScheduler::nextNotice);
}

int NoticeScheduler::roundMs() const
{
    return std::max(1, state_.settings.timer.Errmes) * 1000;
}

bool NoticeScheduler::shouldRun() const
{
    return state_.settings.timer.F_errmes && state_.ExchangeLinkState != 0;
}

void NoticeScheduler::nextNotice()
{
    if (held_) {
        window_.hideNotice();
        timer_.stop();
        return;
    }
    if (window_.isNoticeVisible())
        return;
    // The next notice keeps its place in the round until the modal window closes.
    if (window_.modalWindowOpen()) {
        timer_.setInterval(ModalWaitMs);
        return;
    }
    if (SignalNoticePhase)
        nextSignalNotice();
    else
        nextErrorNotice();
}

// The round's error phase: the next unanswered heat system in alarm from the cursor
// on; after the last one the round waits its time and starts with the signals.
void NoticeScheduler::nextErrorNotice()
{
    if (state_.AlarmStateCount == 0) {
        startNextRound();
        return;
    }
    const std::vector<MeterState> &records = state_.meters.shown;
    const int count = state_.meters.meterCount();
    int found = -1;
    for (int i = std::max(0, NoticeCursor); i < count; ++i)
        if (isAlarmWord(records[size_t(i)].StateText) && !records[size_t(i)].AlarmAcknowledged) {
            found = i;
            break;
        }
    if (found >= 0)
        showErrorNotice(found);
    NoticeCursor = found >= 0 ? found + 1 : count;
    if (NoticeCursor >= count)
        startNextRound();
    else
        timer_.setInterval(1);
    timer_.stop();
}

// The round's signal phase: the next signalling row in its alarm state ("0") from
// the cursor on; after the last one the error phase follows at once.
void NoticeScheduler::nextSignalNotice()
{
    if (!window_.signallingTabVisible()) {
        NoticeCursor = 0;
        SignalNoticePhase = false;
        timer_.setInterval(1);
        return;
    }
    const int rows = window_.signallingRowCount();
    int found = -1;
    for (int p = std::max(0, NoticeCursor); p < rows; ++p) {
        const SignallingRow row = window_.signallingRow(p);
        if (row.value == QLatin1String("0")) {
            showSignalNotice(row);
            found = p;
            break;
        }
    }
    NoticeCursor = found >= 0 ? found + 1 : rows;
    if (NoticeCursor >= rows) {
        NoticeCursor = 0;
        SignalNoticePhase = false;
    }
    timer_.setInterval(1);
    timer_.stop();
}

void NoticeScheduler::startNextRound()
{
    NoticeCursor = 0;
    SignalNoticePhase = true;
    timer_.setInterval(roundMs());
}

void NoticeScheduler::showErrorNotice(int index)
{
    const MeterState &r = state_.meters.shown[size_t(index)];
    ErrorNotice n;
    n.recordIndex = index;
    n.meterText = QStringLiteral("Счетчик № ") + QString::number(r.Number);
    n.systemText = QStringLiteral("система:  ") + r.SystemTypeName;
    n.stateText = QStringLiteral("состояние:  ") + r.StateText;
    n.sound = state_.settings.timer.F_errsnd;
    window_.showErrorNotice(n);
    sound();
    window_.raiseNotice();
}

void NoticeScheduler::showSignalNotice(const SignallingRow &row)
{
    SignalNotice n;
    n.meterText = QStringLiteral("Счетчик № ") + row.meterNumber + QStringLiteral(" (ИБ ") + row.headNumber
                + QLatin1Char(')');
    n.addressText = QStringLiteral("адрес:  ") + row.street + QLatin1Char(' ') + row.house;
    n.stateText = row.comment.isEmpty() ? QStringLiteral("состояние:  ") + row.stateText
                                        : row.comment + QStringLiteral(": ") + row.stateText;
    n.sound = state_.settings.timer.F_errsnd;
    window_.showSignalNotice(n);
    sound();
    window_.raiseNotice();
}

void NoticeScheduler::sound()
{
    const TimerSection &t = state_.settings.timer;
    if (!t.F_errsnd)
        return;
    if (t.F_errfil) {
        if (!sound_.playFile(resolveModulePath(state_.programDir, t.FileSound)))
            sound_.beep(SoundSink::Hand);
        return;
    }
    sound_.beep(beepOfSetting(t.Sound));
}

void NoticeScheduler::afterPassTakenOver()
{
    if (window_.isNoticeVisible())
        return;
    if (shouldRun())
        enable();
    else
        timer_.stop();
}

// A running timer keeps its deadline: passes come every few seconds, and restarting
// the round's wait at each of them would put the next round off for ever.
void NoticeScheduler::enable()
{
    if (!timer_.isActive())
        timer_.start();
}

void NoticeScheduler::signalRowChanged(int gridRow)
{
    if (!state_.settings.timer.F_errmes)
        return;
    if (window_.isNoticeVisible())
        NoticeCursor = std::min(NoticeCursor, gridRow);
    else
        NoticeCursor = 0;
    SignalNoticePhase = true;
    timer_.setInterval(1);
    timer_.start();
}

void NoticeScheduler::noticeClosed()
{
    enable();
}

void NoticeScheduler::setHeld(bool held)
{
    held_ = held;
}

void NoticeScheduler::restart()
{
    timer_.setInterval(1);
    if (shouldRun())
        timer_.start();
    else
        timer_.stop();
}

} // namespace ws
