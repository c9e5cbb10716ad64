#pragma once
// Exchange-program control as the other parts of the workstation see it;
// NoExchangeProgram stands for a workstation without one.
#include <QtGlobal>

namespace ws {

class ExchangeSeam {
public:
    virtual ~ExchangeSeam() = default;
    // ListComPorts: the serial ports offered for meter links and the modem set-up.
    virtual void ListComPorts() = 0;
    // FindExchangeWindow: finds the exchange program's window, starting the program
    // when it is missing and waiting (bounded) for its window. Returns true when it
    // FAILED (no window); the callers then show "Программа обмена с ТС не найдена!".
    virtual bool FindExchangeWindow() = 0;
    // Posts a message to the exchange window last found. False when it is gone.
    virtual bool postToExchange(quint32 msg, qint64 wParam, qint64 lParam) = 0;
    // Sends VisCredentials ([VIS] login and password) to the exchange window found
    // anew; nothing is sent when there is none.
    virtual void sendVisCredentials() = 0;
    // startExchangeProgram: starts the exchange program (its messages on failure).
    virtual void startExchangeProgram() = 0;
};

// A workstation without an exchange program: its window is never found and
// nothing reaches it.
class NoExchangeProgram : public ExchangeSeam {
public:
    void ListComPorts() override {}
    bool FindExchangeWindow() override { return true; }   // not found
    bool postToExchange(quint32 msg, qint64 wParam, qint64 lParam) override { (void)msg; (void)wParam; (void)lParam; return false; }
    void sendVisCredentials() override {}
    void startExchangeProgram() override {}
};

} // namespace ws
