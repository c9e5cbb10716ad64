#pragma once
// Exchange-program control as the other parts of the workstation see it. The
// defaults stand for a workstation without an exchange program.
#include <QtGlobal>

namespace ws {

class ExchangeSeam {
public:
    virtual ~ExchangeSeam() = default;
    // ListComPorts: the serial ports offered for meter links and the modem set-up.
    virtual void ListComPorts() {}
    // FindExchangeWindow: finds the exchange program's window, starting the program
    // when it is missing and waiting (bounded) for its window. Returns true when it
    // FAILED (no window); the callers then show "Программа обмена с ТС не найдена!".
    virtual bool FindExchangeWindow() { return true; }
    // Posts a message to the exchange window last found. False when it is gone.
    virtual bool postToExchange(quint32 msg, qint64 wParam, qint64 lParam)
    {
        (void)msg; (void)wParam; (void)lParam;
        return false;
    }
    // Sends VisCredentials ([VIS] login and password) to the exchange window found
    // anew; nothing is sent when there is none.
    virtual void sendVisCredentials() {}
    // startExchangeProgram: starts the exchange program (its messages on failure).
    virtual void startExchangeProgram() {}
};

} // namespace ws
