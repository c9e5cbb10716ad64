#pragma once
// A simulated Hayes modem on a pseudo-terminal with meters "behind the telephone
// line": in command mode it takes AT command lines (ended by CR) and answers with
// verbal result codes ("\r\nOK\r\n"; echo off unless E1); ATD<number> and ATDL dial and
// go on line ("CONNECT 9600"), after which request frames reach the devices of the
// number called and their answers come back; "+++" returns to command mode, ATH hangs
// up. Faults: a dial refused (NO CARRIER), commands answered ERROR, and a carrier lost
// in place of an answer. Every command and event goes to a log.
#include "simulators/ptyline.h"

#include <QMap>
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
    // It reaches the devices added by addDevice().
    void setPhoneNumber(const QString &number);
    // A device at a telephone number of its own: only a call to that number reaches it.
    // Once there is one, a number that no device has and setPhoneNumber() did not name
    // gets NO CARRIER. Before start().
    void addDeviceAt(const QString &number, std::shared_ptr<SimulatedDevice> device);
    // Commands starting with one of these prefixes (after "AT") are answered ERROR.
    void setErrorCommands(const QStringList &prefixes);
    // The next `count` dials are answered NO CARRIER.
    void refuseDials(int count);
    // The next request on line gets "\r\nNO CARRIER\r\n" instead of an answer, and
    // the modem falls back to command mode.
    void dropCarrierOnNextRequest();
    // Every n-th request heard on line (counted over all calls) loses the carrier in
    // the same way; 0 = never.
    void dropCarrierEvery(int n);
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
    bool carrierLost();   // counts the request heard on line
    void result(const char *code);
    void note(const QString &entry);

    const int speed_;

    mutable QMutex mutex_;   // guards the settings and the log below
    QString phone_;
    QStringList errorPrefixes_;
    int refuseDials_ = 0;
    bool dropCarrier_ = false;
    int dropEvery_ = 0;
    int requestsOnLine_ = 0;
    int connectDelayMs_ = 0;
    bool online_ = false;
    bool echo_ = false;
    QString lastNumber_;
    QStringList log_;

    QMap<QString, DeviceBus> numbers_;   // devices by telephone number; set before start
    const DeviceBus *called_ = &bus_;   // the devices of the call up; serve thread only
    QByteArray commandBuffer_;   // serve thread only
    QByteArray linePending_;
};

} // namespace sim
