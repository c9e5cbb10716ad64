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

    // Handlers under their documented names.
    void Button1Click();   // "Да", and "OK" of the signal page
    void Button2Click();   // "Нет"

protected:
    void done(int result) override;

private:
    void FormClose();
    void centreOnParent();

    ws::WorkstationState &state_;
    ws::NoticeControl *control_ = nullptr;
    QStackedWidget *notebook_ = nullptr;
    QLabel *label1_, *label4_, *label2_, *label5_, *label8_, *panel1_;
    QPushButton *button2_ = nullptr;
    QCheckBox *checkBox2_ = nullptr;
    int acknowledgeIndex_ = -1;   // Button2's Tag
    quint64 acknowledgeGeneration_ = 0;
};
