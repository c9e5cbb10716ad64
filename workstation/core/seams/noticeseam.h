#pragma once
// Alarm notices: the scheduling (Timer3 picks the next notice and sounds it) meets the
// notice window AlarmNoticeWindow and the signalling list here. The scheduling calls
// NoticeWindow; the window, the signalling refresh and the settings dialog call
// NoticeControl. Both sides run on the GUI thread.
#include <QString>

namespace ws {

// The error notice of one heat system (page "PAGE_ERROR").
struct ErrorNotice {
    int recordIndex = -1;   // index into the shown set; the "Нет" button remembers it
    QString meterText;      // Label1: "Счетчик № " + Number
    QString systemText;     // Label4: "система:  " + SystemTypeName
    QString stateText;      // Label2: "состояние:  " + StateText
    bool sound = true;      // CheckBox2 "Звук" (from [Timer] F_errsnd)
};

// The notice of one signalling row (page "PAGE_SIGNAL").
struct SignalNotice {
    QString meterText;      // Label5: "Счетчик № " + meter + " (ИБ " + head + ")"
    QString addressText;    // Label8: "адрес:  " + street + " " + house
    QString stateText;      // Panel1: "состояние:  " + state, or comment + ": " + state
    bool sound = true;      // CheckBox2
};

// One data row of the signalling list (grid StringGrid4, row 1 on), columns 0-6.
struct SignallingRow {
    QString street, house, meterNumber, headNumber, comment, stateText, value;
};

// The notice window and the signalling list as the scheduling sees them;
// NoNoticeWindow stands for a workstation without one.
class NoticeWindow {
public:
    virtual ~NoticeWindow() = default;
    virtual bool isNoticeVisible() const = 0;
    // A modal window of the workstation is open: a notice shown now could not be
    // answered until it closes.
    virtual bool modalWindowOpen() const = 0;
    // FillAlarmTable: the signalling list refilled from the table (every Timer2 tick).
    virtual void FillAlarmTable() = 0;
    // Caption "Обнаружена ошибка!", page 0 with the texts, made visible.
    virtual void showErrorNotice(const ErrorNotice &notice) = 0;
    // Caption "Сигнализация!", page 1 with the texts, made visible.
    virtual void showSignalNotice(const SignalNotice &notice) = 0;
    // After the sound: restore the window, bring it to the foreground and the top.
    virtual void raiseNotice() = 0;
    virtual void hideNotice() = 0;
    // The tab "Сигнализация" is shown (some input is watched).
    virtual bool signallingTabVisible() const = 0;
    // Data rows of the signalling list (the grid's rows below its header).
    virtual int signallingRowCount() const = 0;
    virtual SignallingRow signallingRow(int dataRow) const = 0;
};

// A workstation without a notice window: no notice is ever shown and the
// signalling list is empty.
class NoNoticeWindow : public NoticeWindow {
public:
    bool isNoticeVisible() const override { return false; }
    bool modalWindowOpen() const override { return false; }
    void FillAlarmTable() override {}
    void showErrorNotice(const ErrorNotice &notice) override { (void)notice; }
    void showSignalNotice(const SignalNotice &notice) override { (void)notice; }
    void raiseNotice() override {}
    void hideNotice() override {}
    bool signallingTabVisible() const override { return false; }
    int signallingRowCount() const override { return 0; }
    SignallingRow signallingRow(int dataRow) const override { (void)dataRow; return {}; }
};


// What the other side tells the scheduling.
class NoticeControl {
public:
    virtual ~NoticeControl() = default;
    // FillAlarmTable reported a change of grid row `gridRow` (1 = first data row).
    // Does nothing while notices are off ([Timer] F_errmes clear).
    virtual void signalRowChanged(int gridRow) = 0;
    // The notice window closed (FormClose): the next notice may follow.
    virtual void noticeClosed() = 0;
    // Timer3's tag: while held (the settings dialog is open) a tick hides a shown
    // notice and stops the timer.
    virtual void setHeld(bool held) = 0;
    // After the settings dialog's OK: Timer3 at 1 ms, enabled exactly when notices
    // are on and the exchange program has reported a link.
    virtual void restart() = 0;
};

} // namespace ws
