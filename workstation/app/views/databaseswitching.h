#pragma once
// The main window's database commands: OpenDB switches the running workstation to
// another database file (monitoring off, connections, masks and state records over
// ws::switchDatabase, the exchange program restarted on the new file when this
// workstation started it, the map reload question); ViewDB opens the file in the
// desktop's program for it.
#include <QDeadlineTimer>
#include <QString>
#include <QTimer>
#include <functional>

class CityMap;
class MainViews;
class QWidget;

namespace ws {
struct WorkstationState;
class ExchangeSeam;
}

class DatabaseSwitching {
public:
    struct Window {
        QWidget *form = nullptr;
        CityMap *map = nullptr;
        MainViews *views = nullptr;
        // GoMntr is checked; switchOnOrOff.
        std::function<bool()> monitoringOn;
        std::function<void()> toggleMonitoring;
    };
    DatabaseSwitching(ws::WorkstationState &state, ws::ExchangeSeam &exchange, Window window);

    void OpenDBExecute();
    void ViewDBExecute();

    // OpenDialog2; tests put their choice here. Empty: cancelled.
    std::function<QString()> chooseDatabaseFile;
    // How long the old exchange program may take to end (ms), and how often
    // the bus is looked at meanwhile.
    int exchangeQuitBoundMs = 20000;
    static constexpr int ExchangeQuitCheckMs = 50;

private:
    void restartExchange();
    // The old window gone and the old program ended: the new program starts; at the
    // bound: the warning.
    void checkExchangeGone();

    ws::WorkstationState &state_;
    ws::ExchangeSeam &exchange_;
    Window w_;
    QTimer exchangeQuitWatch_;
    QDeadlineTimer exchangeQuitBound_;
};
