#pragma once
// The dialogue with a Hayes modem on the current COM port: one AT command and its
// reply lines, initialisation by modem type, dialling, hang-up and redialling after
// a lost carrier. Once a call is up, requests go through the serial readers.
// The meter's telephone number itself is looked up by the engine (object list).
#include <QString>

namespace exchange {

class MeterLink;

class ModemDialogue {
public:
    explicit ModemDialogue(MeterLink &link);

    int ModemInitState = 0;   // 0 not initialised or failed, 1 initialised, 2 running
    int ModemCall = 0;        // 0 no call, 1 connected, 2 hanging up
    QString DialedPhone;      // number and type of the call in progress ("" / 0 when none)
    int DialedModemType = 0;
    int ModemPort = 0;        // COM port the call was dialled on

    // Sends the command on port ComPort of CurrentLink and returns the reply lines joined
    // without separators, "modem no answer" or "Error CreateEvent".
    QString Write_Modem(const QString &command, int cycles, int lines);
    bool Init_Modem();                       // by Modem of CurrentLink
    bool Call_Modem(const QString &phone);   // true when connected
    void HangUp_Modem();
    void Recall_Modem();                     // redials the last number (ATDL)

    // Hangs up when a call is up (ModemCall not 0).
    void hangUpIfCalling();
    // A call to `phone` with modem type `modemType`: the call dialled last is kept when
    // it was to the same number and type; otherwise a running call is hung up and the
    // number dialled. False when the dial fails.
    bool keepCallTo(const QString &phone, int modemType);

    // The dial string and the dial's answer check: protocol/hayes.h.

private:
    bool initTry(int modemType);
    bool gsmInitTry();
    MeterLink &link_;
};

} // namespace exchange
