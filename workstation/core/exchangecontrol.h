#pragma once
// The workstation's side of the link with the exchange program: starting it and
// finding its window, the Timer4 watchdog that restarts it while heat systems wait
// to be sent to the regional system, the link-state and network-adapter messages it
// sends, fast monitoring, and the regional-system credentials. All on the GUI thread;
// every wait is bounded and runs no event (what it waits for is on the bus).
#include "workstation/core/seams/exchange.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace ws {

struct WorkstationState;
class MonitoringSeam;
class ViewsSeam;

// What the main window shows of the link.
class ExchangeHost {
public:
    virtual ~ExchangeHost() = default;
    virtual void setStatusText(int panel, const QString &text) = 0;
    // Actions "Текущего счетчика" (Arhiv) and "Всех счетчиков" (ArhivAll) enabled.
    virtual void enableArchiveActions() = 0;
    // The check mark of "Быстрый мониторинг" (Opros).
    virtual bool isQuickPollingChecked() const = 0;
    virtual void setQuickPollingChecked(bool on) = 0;
};

// The link shown nowhere (a headless host, or a test that does not look at the main
// window): no status text, no action, and "Быстрый мониторинг" never checked.
class NoLinkDisplay : public ExchangeHost {
public:
    void setStatusText(int panel, const QString &text) override { (void)panel; (void)text; }
    void enableArchiveActions() override {}
    bool isQuickPollingChecked() const override { return false; }
    void setQuickPollingChecked(bool on) override { (void)on; }
};

class ExchangeControl : public QObject, public ExchangeSeam {
    Q_OBJECT
public:
    ExchangeControl(WorkstationState &state, ExchangeHost &host, MonitoringSeam &monitoring, ViewsSeam &views,
                    QObject *parent = nullptr);

    // ExchangeSeam
    void ListComPorts() override;
    bool FindExchangeWindow() override;
    bool postToExchange(quint32 msg, qint64 wParam, qint64 lParam) override;
    void sendVisCredentials() override;
    void startExchangeProgram() override;

    void watchExchangeProgram();
    // The presence watch: an exchange program that was there and whose window can no
    // longer be found (the program ended or was killed) is announced at once, on the
    // status panel and by exchangeProgramGone; its return ends the announcement.
    void checkExchangePresence();
    void toggleFastPolling();
    void OnLinkStateMessage(qint64 wParam, qint64 lParam);
    void OnZunetAddressMessage(qint64 wParam, qint64 lParam) { ApplyZunetAddress(int(wParam), quint32(lParam)); }
    void OnZunetPortMessage(qint64 wParam, qint64 lParam) { ApplyZunetPort(int(wParam), int(lParam)); }
    void ApplyZunetAddress(int adapter, quint32 address);
    void ApplyZunetPort(int adapter, int port);

    QTimer &watchdogTimer() { return watchdogTimer_; }
    QTimer &presenceTimer() { return presenceTimer_; }
    static constexpr int PresenceCheckMs = 2000;
    // Waits for the exchange window end after this long (ms).
    void setWaitBound(int ms) { waitBoundMs_ = ms; }
    static constexpr int DefaultWaitBoundMs = 20000;

    static const QString NotFoundText;       // "Программа обмена с ТС не найдена!"
    static const QString NoObjectText;       // "Объект не выбран."
    static const QString MissingModuleText;  // startExchangeProgram's text for an empty [Names] Dis
    static const QString WatchdogMissingModuleText;
    static const QString NoLinkText;         // link state 4
    static const QString GoneStatusText;     // status panel 2 while the exchange program is gone
    // Status panel 2 when no reading is shown: the announcement while the exchange
    // program is gone, else blank.
    static QString idleStatusText(const WorkstationState &state);
    // "Счетчик № " + number + ": ВКЛЮЧЕН БЫСТРЫЙ МОНИТОРИНГ"
    static QString fastMonitoringText(int number);
    // The line over the list while the exchange program cannot write some heat
    // systems' results: it names them ("Лесная 5 ГВС, ..."); empty when there are none.
    static QString notWrittenText(const WorkstationState &state);

    // The records now follow the object list: heat systems deleted from it are no longer
    // said to be unwritten (nothing will ever write them again).
    void forgetObjectsGone();

Q_SIGNALS:
    // The exchange program has gone; a read in progress will get no result.
    void exchangeProgramGone();
    // ExchangeGone or ExchangePollingOff has changed: whether the meters are polled.
    void pollingShownChanged();

private:
    void noteExchangePresent();
    void noteResultsWritten(int key, bool written);
    void notePolling(bool on);
    void startExchange(const QString &missingModuleText);
    bool exchangeWindowExists() const;
    bool waitForExchangeWindow();
    bool needSendPending();
    // Writes one adapter's announcement into the object table, with monitoring
    // paused around it.
    void applyAnnouncement(const char *field, const QVariant &value, int adapter);

    WorkstationState &state_;
    ExchangeHost &host_;
    MonitoringSeam &monitoring_;
    ViewsSeam &views_;
    QTimer watchdogTimer_;   // Timer4: restarts the exchange program when it is needed
    QTimer presenceTimer_;
    bool exchangeSeen_ = false;
    bool watchdogTickRunning_ = false;
    int waitBoundMs_ = DefaultWaitBoundMs;
};

// Dotted text of an adapter's IPv4 address, the highest byte first.
QString dottedAddress(quint32 address);

} // namespace ws
