#pragma once
// BatchDialog "Пакетная обработка": the operation, the source and target folders, the
// period, a coloured log of the run. Its state (the period, the run's progress and
// cancel, the counts) is a BatchState that the report printing reads through state().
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

    void startOrClose();    // "Старт" / "Готово"
    void cancelRun();       // "Отмена"
    void toggleDetails();   // "Подробно >>"
    bool saveLogAs();       // the log's "Сохранить как..."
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
    bool monitoringPaused_ = false;   // by this run, to be resumed on leaving
    int colouredUpTo_ = 0;            // the log's text length already coloured

    QComboBox *operationBox_ = nullptr;
    QLabel *sourceLabel_ = nullptr, *targetLabel_ = nullptr, *statusLabel_ = nullptr;
    QCheckBox *subfolders_ = nullptr;
    QGroupBox *targetGroup_ = nullptr, *periodGroup_ = nullptr;
    QLineEdit *fromEdit_ = nullptr, *toEdit_ = nullptr;
    QPushButton *startButton_ = nullptr, *cancelButton_ = nullptr, *detailsButton_ = nullptr;
    QTextEdit *log_ = nullptr;
    CalendarDialog *calendar_ = nullptr;   // the month calendar of the period's buttons
};
