#pragma once
// Timer3: which alarm notice comes next, one at a time, each with its sound. The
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

    void Timer3Timer();
    // After every take-over of a pass: unless a notice is shown, Timer3 runs exactly
    // when notices are on and the exchange program has reported a link.
    void afterPassTakenOver();

    // NoticeControl
    void signalRowChanged(int gridRow) override;
    void noticeClosed() override;
    void setHeld(bool held) override;
    void restart() override;

    QTimer &timer3() { return timer3_; }
    // How often a notice held back by a modal window looks whether it has closed.
    static constexpr int ModalWaitMs = 250;

    bool SignalNoticePhase = true;
    int NoticeCursor = 0;

private:
    void showErrorNotice(int index);
    void showSignalNotice(const SignallingRow &row);
    void sound();
    bool shouldRun() const;
    int roundMs() const;

    WorkstationState &state_;
    NoticeWindow &window_;
    SoundSink &sound_;
    QTimer timer3_;
    int tag_ = 0;   // Timer3's tag: not 0 while the settings dialog is open
};

} // namespace ws
