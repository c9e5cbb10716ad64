#pragma once
// The dialogue with a Hayes modem on the current COM port: one AT command and its
// reply lines, initialisation by modem type, dialling, hang-up and redialling after
// a lost carrier. Once a call is up, requests go through the serial readers.
// The meter's telephone number itself is looked up by the engine (object list).
//
// A stop (MeterLink::stopRequested) ends every wait of the dialogue in the slice where
// it comes, the hang-up's excepted: the step that waited gives up, logs and sends
// nothing more, and MeterLink::waitCancelled() holds.
#include <QString>
#include <QtGlobal>

namespace exchange {

class MeterLink;

class ModemDialogue {
public:
    explicit ModemDialogue(MeterLink &link);

    int initState = 0;      // 0 not initialised or failed, 1 initialised, 2 running
    int callState = 0;      // 0 no call, 1 connected, 2 hanging up
    QString dialledPhone;   // number and type of the call in progress ("" / 0 when none)
    int dialledModemType = 0;
    int callPort = 0;       // COM port the call was dialled on

    // Sends the command on port comPort of the link settings and returns the reply
    // lines joined without separators, "modem no answer" or "Error CreateEvent"; ""
    // when a stop ended the wait or stood before the command.
    QString sendCommand(const QString &command, int cycles, int lines);
    bool initialise();                  // by modemType of the link settings
    bool dial(const QString &phone);    // true when connected
    void hangUp();
    void redialLast();                  // redials the last number (ATDL)
    // The t bytes a try brought end in the modem's "NO CARRIER" where an answer was
    // awaited: the call is gone, so nothing more can come for the try. Always false on
    // a line without a modem.
    bool carrierLost(const quint8 *received, int t) const;
    // When the carrier is lost (above), the last number is called again at once,
    // whatever the meter's family.
    void redialIfCarrierLost(const quint8 *received, int t);

    // Hangs up when a call is up (callState not 0).
    void hangUpIfCalling();
    // A call to `phone` with modem type `modemType`: the call dialled last is kept when
    // it was to the same number and type; otherwise a running call is hung up and the
    // number dialled. False when the dial fails. A dial stopped once its ATD went out
    // counts as a call (callState 1): the modem may still bring it up.
    bool keepCallTo(const QString &phone, int modemType);

    // The dial string and the dial's answer check: protocol/hayes.h.

private:
    bool stopNow() const;
    // Waits ms on the clock; false when a stop ended it.
    bool pause(int ms);
    bool initTry(int modemType);
    bool gsmInitTry();
    MeterLink &link_;
    bool dialCut_ = false;   // the last dial was stopped after its ATD went out
};

} // namespace exchange
