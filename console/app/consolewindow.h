#pragma once
// Tarvimonel's window "Пульт Дравел-ВУ": the front panel (display and six keys), the
// link panel, the parameter table; the keyboard as the panel's keys; settings in
// tarvimonel.INI and the window placement in the user's settings.
#include "console/core/commandline.h"
#include "console/core/connectdevice.h"
#include "console/core/consolelink.h"
#include "console/core/consolenet.h"
#include "console/core/consolesettings.h"
#include "console/core/consoleview.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTextEdit;
class QThread;
class QTimer;
class QToolButton;
class QFrame;

namespace console {

class PanelReaderThread;

class ConsoleWindow : public QMainWindow, public ConsoleView {
    Q_OBJECT
public:
    static constexpr int AboutCommand = 16384;
    static const char *const Caption;   // "Пульт Дравел-ВУ"

    // FormCreate: `iniPath` is tarvimonel.INI, `arguments` the command line without
    // the program.
    ConsoleWindow(const QString &iniPath, const QStringList &arguments, QWidget *parent = nullptr);
    ~ConsoleWindow() override;

    // The first show runs FormActivate and FormShow (tests that drive the steps
    // themselves turn it off).
    bool autoStart = true;

    // --- Window events ---
    void FormShow();
    // FormShow's first step: tarvimonel.INI into the controls.
    void LoadSettings();
    // PortChange's second step: the network panel for "ETHERNET".
    void ShowPortPanel();
    void FormActivate();
    void PortChange();
    void StartReaderThread();
    void ConnectClick();   // "Связь"
    void ExitClick();      // "Выход"
    void WMSysCommand(int command);
    // The key-repeat timer's tick: a key held since is a new press again.
    void forgetLastKey();
    void FillPortList();
    void ParseCommandLine();
    void LoadWindowPlacement();
    void SaveWindowPlacement();

    // --- ConsoleView (window thread) ---
    void ShowLines(const DisplayLines &lines) override;
    void ShowParams(const ParamValues &values) override;
    void ReportError(const QString &text) override;
    void SetWindowIcon(int index) override;
    void ClearDisplay() override;
    void ShowParamTable(ShownLineMode mode, const QString &addressText) override;
    void ShowNumber(const QString &number) override;
    void CloseLinkPanel() override;
    void FillProtocols(ShownLineMode mode);
    void FillParamTable(const ParamValues &values);

    ConsoleLink &link() { return link_; }
    // A reader or a job runs (the close waits for them).
    bool lineWorkRunning() const { return reader_ || job_; }
    int EthernetItemIndex = 0;
    int LastKey = 0;
    QString LinkIpAddress = QStringLiteral("127.0.0.1");
    int LinkPort = 2001;
    int windowIconIndex() const { return iconIndex_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildFrontPanel();
    void buildLinkPanel();
    void buildTable();
    void layOut();
    void keyButtonClicked(QToolButton *button, uint8_t code);
    // The keyboard hook; true when the key is swallowed.
    bool hookKey(QObject *watched, QKeyEvent *key, bool press);
    bool DigitFilter(QObject *watched, QKeyEvent *key);
    // The window thread waits on nothing: line work and pauses run on the reader or on
    // a job thread, and their ends carry the window on.
    // Runs `work` on a job thread; `then` follows on the window thread unless it closes.
    void runJob(std::function<void()> work, std::function<void()> then);
    void onJobFinished();
    void onReaderFinished(PanelReaderThread *reader);
    // The close's steps, each once what runs before it has ended: the line work
    // stopped, the modem hung up, then FormClose; true when all are done.
    bool finishClosing();
    // Takes the close on once a step has ended, and closes the window after the last.
    void continueClosing();
    void FormClose();
    void postExchangePause(int wParam);
    qint64 deviceNumberForMessages() const;

    QString iniPath_;
    QStringList arguments_;
    ConsoleSettings settings_;
    ConsoleLink link_;
    ConsoleNet net_;
    std::unique_ptr<ConsoleView> view_;   // the window as the reader calls it
    std::shared_ptr<DeviceNumber> number_;
    PanelReaderThread *reader_ = nullptr;
    QThread *job_ = nullptr;                  // the start's wait or the modem hang-up
    std::function<void()> afterJob_;
    std::shared_ptr<std::atomic<bool>> jobCancelled_ = std::make_shared<std::atomic<bool>>(false);
    bool reconnectPending_ = false;          // a connection asked for while a reader stops
    bool closing_ = false;
    bool hungUp_ = false;
    bool startWaiting_ = false;   // the start's wait before the first connection runs
    bool shown_ = false;
    bool closed_ = false;
    unsigned held_ = 0;
    int iconIndex_ = -1;
    QList<QIcon> images_;   // ImageList1

    QWidget *leftGroup_ = nullptr;
    QFrame *frontPanel_ = nullptr;
    QTextEdit *display_ = nullptr;
    QToolButton *cancelKey_ = nullptr, *upKey_ = nullptr, *downKey_ = nullptr,
                *leftKey_ = nullptr, *rightKey_ = nullptr, *enterKey_ = nullptr;
    QLabel *numberLabel_ = nullptr;
    QToolButton *tableToggle_ = nullptr, *linkPanelToggle_ = nullptr;
    QGroupBox *linkGroup_ = nullptr;
    QComboBox *portBox_ = nullptr, *baudBox_ = nullptr, *protocolBox_ = nullptr, *modemBox_ = nullptr,
              *netProtocolBox_ = nullptr;
    QLineEdit *telephoneEdit_ = nullptr, *addressEdit_ = nullptr;
    QCheckBox *addressEntryBox_ = nullptr;
    QPushButton *connectButton_ = nullptr, *netConnectButton_ = nullptr, *exitButton_ = nullptr,
                *netExitButton_ = nullptr;
    QFrame *networkPanel_ = nullptr;
    QLineEdit *ipAddressEdit_ = nullptr, *ipPortEdit_ = nullptr, *zunetEdit_ = nullptr;
    QWidget *rightGroup_ = nullptr;
    QTableWidget *paramTable_ = nullptr;
    QTimer *keyRepeatTimer_ = nullptr;
};

} // namespace console
