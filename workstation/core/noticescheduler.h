#pragma once
// Which alarm notice comes next, one at a time, each with its sound. The
// error phase walks the shown state records for heat systems in "Нет связи",
// "ОШИБКА" or "УТЕЧКА" that the operator has not answered with "Нет"; the signal
// phase walks the signalling list for inputs in their alarm state ("0"). The notice
// window itself is on the other side of NoticeWindow.
#include "workstation/core/seams/noticeseam.h"

#include <QObject>
#include <QTimer>

namespace ws {

struct WorkstationState;
class SoundSink;

class NoticeScheduler : public QObject, public NoticeControl {
    Q_OBJECT
public:
    NoticeScheduler(WorkstationState &state, NoticeWindow &window, SoundSink &sound, QObject *parent = nullptr);

    // One tick of the timer: the next notice of the round, or the wait for one.
    void nextNotice();
    // After every take-over of a pass: unless a notice is shown, Timer3 runs exactly
    // when notices are on and the exchange program has reported a link; a wait under
    // way (the time between rounds) goes on from where it is.
    void afterPassTakenOver();

    // NoticeControl
    void signalRowChanged(int gridRow) override;
    void noticeClosed() override;
    void setHeld(bool held) override;
    void restart() override;

    QTimer &noticeTimer() { return timer_; }
    // How often a notice held back by a modal window looks whether it has closed.
    static constexpr int ModalWaitMs = 250;

    bool SignalNoticePhase = true;
    int NoticeCursor = 0;

private:
    void nextErrorNotice();
    void nextSignalNotice();
    // The round is over: the signal phase of the next one after the round's time.
    void startNextRound();
    // Runs the timer unless it runs already.
    void enable();
    void showErrorNotice(int index);
    void showSignalNotice(const SignallingRow &row);
    void sound();
    bool shouldRun() const;
    int roundMs() const;

    WorkstationState &state_;
    NoticeWindow &window_;
    SoundSink &sound_;
    QTimer timer_;         // Timer3
    bool held_ = false;    // Timer3's tag: set while the settings dialog is open
};

} // namespace ws
