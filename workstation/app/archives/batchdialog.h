#pragma once
// BatchDialog "Пакетная обработка": the operation, the source and target folders, the
// period, a coloured log of the run. Its state (the period, the cancel flag, the
// counts) is a BatchState that the report printing reads through state().
#include "workstation/archives/batchprocessing.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class CalendarDialog;

namespace ws {
struct WorkstationState;
class MonitoringSeam;
}

class BatchDialog : public QDialog {
    Q_OBJECT
public:
    BatchDialog(ws::WorkstationState &state, ws::MonitoringSeam &monitoring, QWidget *parent = nullptr,
            const QDate &today = QDate::currentDate());

    const ws::BatchState &state() const { return batch_; }
    ws::BatchState &state() { return batch_; }

    // What a run does per dump (decoding, printing) and the choosers; tests put in
    // their own.
    ws::BatchSteps steps;
    std::function<QString(const QString &prompt, const QString &folder, bool canCreate)> chooseFolder;
    // The save dialog of the log's "Сохранить как...": the chosen path, empty when cancelled.
    std::function<QString()> chooseSaveFile;

    void Button1Click();   // "Старт" / "Готово"
    void Button2Click();   // "Отмена"
    void Button5Click();   // "Подробно >>"
    bool SaveAsClick();    // the log's "Сохранить как..."
    CalendarDialog *calendar() const { return calendar_; }
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void startCheck();
    void operationChanged();
    void appendLog(const QString &line);
    void colourNewLog();
    void setControlsEnabled(bool on);
    void pickDate(bool first);
    void leave();

    ws::WorkstationState &ws_;
    ws::MonitoringSeam &monitoring_;
    ws::BatchState batch_;
    bool TimersWereOn = false;
    int LogColoured = 0;

    QComboBox *comboBox1_ = nullptr;
    QLabel *label1_ = nullptr, *label2_ = nullptr, *label3_ = nullptr;
    QCheckBox *subfolders_ = nullptr;
    QGroupBox *target_ = nullptr, *period_ = nullptr;
    QLineEdit *edit1_ = nullptr, *edit2_ = nullptr;
    QPushButton *button1_ = nullptr, *button2_ = nullptr, *button5_ = nullptr;
    QTextEdit *richEdit1_ = nullptr;
    CalendarDialog *calendar_ = nullptr;   // the month calendar of the period's buttons
};
