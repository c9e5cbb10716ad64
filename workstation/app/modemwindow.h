#pragma once
// ModemWindow "Настройка модема": finds a modem on a serial port, shows and edits the AT
// command list of the chosen modem type, loads and saves it as a modem configuration
// file and writes it into the modem, logging every answer.
#include <QDialog>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTextEdit;

class LineThread;
namespace ws { class ModemSetup; }

// What one run of the modem dialogue on the line thread tells the window, by queued
// signals; the run holds it, so it outlives a window closed meanwhile.
class ModemLineRun : public QObject {
    Q_OBJECT
public:
    std::atomic<bool> stop{false};
    // Waits up to `ms` for the run's end; true when it has ended.
    bool waitForEnd(int ms);
    void setRunning(bool running);
    bool running();

Q_SIGNALS:
    void changed(const QString &status, const QStringList &log, const QString &foundText);
    void finished(bool writeEnabled);

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = false;
};

class ModemWindow : public QDialog {
    Q_OBJECT
public:
    // `setup` and `line` outlive the window (FoundSpeed lasts the program's life); the
    // dialogue with the modem runs on `line`, so `setup` is only touched there. `ports`
    // are the port items "COMn" that could be opened.
    ModemWindow(ws::ModemSetup &setup, LineThread &line, const QStringList &ports, const QString &programDir,
                QWidget *parent = nullptr);
    ~ModemWindow() override;

    // Closing stops a search or a writing and waits this long for it to end.
    static constexpr int kStopWaitMs = 3000;
    bool lineWorkRunning() const;

    void done(int result) override;

    // File choosers; tests replace them.
    std::function<QString(const QString &folder)> chooseOpenFile;
    std::function<QString(const QString &suggested)> chooseSaveFile;

    // `text`, or with none what is still to choose; the buttons enabled once the port
    // and the type are chosen.
    void ShowModemStatus(const QString &text);

Q_SIGNALS:
    // A search or a writing has ended and its outcome is shown.
    void lineWorkFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum Button { Search, OpenFile, SaveFile, Write, ButtonCount };

    void showChoiceStatus();
    // A new modem type: its command list, the log and the found modem cleared.
    void chooseModemType();
    void searchModem();
    void openCommandFile();
    void saveCommandFile();
    void writeToModem();
    void LoadCommandSet(int type);
    void setBusy(bool busy);
    void showSetup(const QString &status, const QStringList &log, const QString &foundText);
    // Runs `work` on the line thread; the window stays free and hears of it by signals.
    // `work` returns whether "Записать" may be pressed afterwards.
    void runOnLine(std::function<bool(ws::ModemSetup &setup)> work);
    void stopLineWork();
    QStringList commandLines() const;

    ws::ModemSetup &setup_;
    LineThread &line_;
    std::shared_ptr<ModemLineRun> run_;
    QString programDir_;
    QComboBox *port_ = nullptr;      // ComboBox1
    QComboBox *type_ = nullptr;      // ComboBox2
    QLineEdit *found_ = nullptr;     // Edit1
    QPlainTextEdit *commands_ = nullptr;   // RichEdit2
    QTextEdit *log_ = nullptr;       // RichEdit1
    QPushButton *buttons_[ButtonCount] = {};   // BitBtn1..BitBtn4
    QStatusBar *status_ = nullptr;
};
