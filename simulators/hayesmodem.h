#pragma once
// A simulated Hayes modem on a pseudo-terminal with meters "behind the telephone
// line": in command mode it takes AT command lines (ended by CR) and answers with
// verbal result codes ("\r\nOK\r\n"; echo off unless E1); ATD<number> and ATDL dial and
// go on line ("CONNECT 9600"), after which request frames reach the devices of this
// front and their answers come back; "+++" returns to command mode, ATH hangs up.
// Faults: a dial refused (NO CARRIER), commands answered ERROR, and a carrier lost
// in place of the next answer. Every command and event goes to a log.
#include "simulators/ptyline.h"

#include <QMutex>
#include <QStringList>

namespace sim {

class HayesModemFront : public PtyLineFront {
public:
    // speed 0 = hear the line at any speed.
    explicit HayesModemFront(int speed = 9600);
    ~HayesModemFront() override;

    QString transport() const override;

    // Only this number connects (dial modifiers and blanks ignored); "" = any number.
    void setPhoneNumber(const QString &number);
    // Commands starting with one of these prefixes (after "AT") are answered ERROR.
    void setErrorCommands(const QStringList &prefixes);
    // The next `count` dials are answered NO CARRIER.
    void refuseDials(int count);
    // The next request on line gets "\r\nNO CARRIER\r\n" instead of an answer, and
    // the modem falls back to command mode.
    void dropCarrierOnNextRequest();
    void setConnectDelayMs(int ms);

    bool online() const;
    // Command lines as received (without CR), and events: "+++", "NO CARRIER".
    QStringList log() const;
    void clearLog();

protected:
    void takeBytes(const QByteArray &bytes) override;
    bool hasPartial() const override;
    void forgetPartial() override;

private:
    void commandByte(char ch);
    void commandLine(const QByteArray &line);
    void dial(const QString &number);
    void onLineBytes(const QByteArray &bytes);
    void result(const char *code);
    void note(const QString &entry);

    const int speed_;

    mutable QMutex mutex_;   // guards the settings and the log below
    QString phone_;
    QStringList errorPrefixes_;
    int refuseDials_ = 0;
    bool dropCarrier_ = false;
    int connectDelayMs_ = 0;
    bool online_ = false;
    bool echo_ = false;
    QString lastNumber_;
    QStringList log_;

    QByteArray commandBuffer_;   // serve thread only
    QByteArray linePending_;
};

} // namespace sim
