#pragma once
// AlarmNoticeWindow "Обнаружена ошибка!": the alarm notice window, created once at start-up and
// kept for the program's life. The scheduling shows it with an error notice (page
// "PAGE_ERROR") or a signalling notice (page "PAGE_SIGNAL"); its buttons close it,
// "Нет" also marks the heat system acknowledged.
#include "workstation/core/seams/noticeseam.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace ws {
struct WorkstationState;
}

class AlarmNoticeWindow : public QDialog {
    Q_OBJECT
public:
    AlarmNoticeWindow(ws::WorkstationState &state, QWidget *parent = nullptr);
    ~AlarmNoticeWindow() override;

    void setNoticeControl(ws::NoticeControl *control) { control_ = control; }

    void showErrorNotice(const ws::ErrorNotice &notice);
    void showSignalNotice(const ws::SignalNotice &notice);
    void raiseNotice();

    // "Нет": the heat system of the notice acknowledged, the window closed ("Да" and
    // "OK" only close it).
    void acknowledgeAndClose();

protected:
    void done(int result) override;

private:
    // The window closed: the sound check box into [Timer] F_errsnd, the scheduling told.
    void keepSoundAndReportClosed();
    void centreOnParent();

    ws::WorkstationState &state_;
    ws::NoticeControl *control_ = nullptr;
    QStackedWidget *pages_ = nullptr;            // Notebook1: PAGE_ERROR, PAGE_SIGNAL
    QLabel *meterText_ = nullptr;                // Label1
    QLabel *systemText_ = nullptr;               // Label4
    QLabel *errorStateText_ = nullptr;           // Label2
    QLabel *signalMeterText_ = nullptr;          // Label5
    QLabel *addressText_ = nullptr;              // Label8
    QLabel *signalStateText_ = nullptr;          // Panel1, red
    QPushButton *noButton_ = nullptr;            // Button2 "Нет"
    QCheckBox *soundBox_ = nullptr;              // CheckBox2 "Звук"
    int acknowledgeKey_ = 0;   // Button2's Tag: Код_сч of the noticed heat system, 0 none
};
