/*
 * Makes and ends the console's connection to a device over a serial port, modem or Ethernet.
 * ConnectDevice takes the search path when no device number is given and the known-device path
 * otherwise; both open the port, try for a modem and then look for the device. On success the
 * address found is stored in the mutex-guarded DeviceNumber for the polls. HangUpModem is the
 * counterpart that drops a modem call.
 */
#include "console/core/connectdevice.h"

#include "console/core/consolelink.h"
#include "console/core/consoleview.h"
#include "protocol/hayes.h"

#include <QMutexLocker>

namespace console {

namespace {

const QString Ok = QStringLiteral("OK");
constexpr int ProbeMs = 1000;
constexpr int DialMs = 60000;
constexpr int ModemSettleMs = 1000;
constexpr int HangUpPauseMs = 300;

const QString ModemText = QStringLiteral("Модем");

// Dials the telephone; true when the modem reports a connection.
bool dial(ConsoleLink &link, ConsoleView &view, const ReaderSettings &settings)
{
    view.ShowLines(statusText(ModemText, QStringLiteral("Дозвон...")));
    QString answer;
    link.ModemCommand(QStringLiteral("ATD") + protocol::dialCharacters(settings.telephone), DialMs, answer);
    // Only the first seven characters are judged, so a reply such as "CONNECT 9600" is tested as
    // "CONNECT".
    if (!protocol::isConnectReply(answer.left(7)))
        return false;
    view.ShowLines(statusText(QStringLiteral("Модемная связь"), QStringLiteral("установлена")));
    link.ModemLine = true;
    return true;
}

// Path A: any device on the line, through a modem when one answers.
bool searchDevice(ConsoleLink &link, ConsoleView &view, const ReaderSettings &settings, bool again)
{
    if (!link.OpenPort(settings.portName, 0, settings.speed())) {
        // When reconnecting, a port that fails to open is not reported here; ConnectDevice shows
        // its own text instead.
        if (!again)
            view.ShowLines(statusText(QStringLiteral("Ошибка инициализации"), QStringLiteral("порта")));
        return false;
    }
    QString answer;
    link.ModemCommand(QStringLiteral("AT&N70"), ProbeMs, answer);
    if (answer == Ok) {
        view.ShowLines(statusText(ModemText));
        // The result is not needed: the device search below runs whether or not the call went
        // through.
        dial(link, view, settings);
    }
    link.FindDevice();
    // With the port open the polls go on even when nothing answered.
    return true;
}

// Path B: the device whose number the operator gave.
bool knownDevice(ConsoleLink &link, ConsoleView &view, const ReaderSettings &settings)
{
    const QString number = settings.deviceNumber.trimmed();
    link.SetDeviceAddress(number.toUInt());
    view.ShowNumber(number);
    if (!link.OpenPort(settings.portName, 0, settings.speed()))
        return false;
    // Types 2 and 3 are taken as a modem without asking, unless the link is Ethernet. Otherwise a
    // modem is assumed only if the probe answers exactly OK.
    bool modem = (settings.modemType == 2 || settings.modemType == 3) && !settings.ethernet();
    if (!modem) {
        QString answer;
        link.ModemCommand(QStringLiteral("AT&N70"), ProbeMs, answer);
        modem = answer == Ok;
    }
    if (modem) {
        view.ShowLines(statusText(ModemText, QStringLiteral("Инициализация...")));
        QString answer;
        if (settings.modemType == 2)
            link.ModemCommand(QString::fromLatin1(GsmConfigString), 100, answer);
        // Discards the reply to the configuration string, so that it cannot stop the first step
        // below.
        answer = Ok;
        // Each step needs OK from the one before. One failure skips the rest and also the
        // dialling.
        for (const ModemInitStep &step : modemInitSteps(settings.modemType)) {
            if (answer != Ok)
                break;
            link.ModemCommand(step.command, step.limitMs, answer);
        }
        if (answer == Ok && dial(link, view, settings))
            SpinWait(ModemSettleMs);
    }
    // The device's own answer decides the result, even when the modem setup or the call failed.
    return link.CheckDevice();
}

} // namespace

const char *const GsmConfigString = "AT^SCFG=\"GPRS/ATS0/withAttach\",\"off\"";

// Text that is not a whole number, including empty text, gives 9600.
int ReaderSettings::speed() const
{
    bool ok = false;
    const int v = speedText.trimmed().toInt(&ok);
    return ok ? v : 9600;
}

void DeviceNumber::set(const QString &text)
{
    QMutexLocker lock(&mutex_);
    text_ = text;
}

// Returns a copy made under the lock, so a caller never reads the text while set() is changing it.
QString DeviceNumber::text() const
{
    QMutexLocker lock(&mutex_);
    return text_;
}

// text() does the locking and the conversion works on its copy. Zero stands for empty or
// unreadable text.
quint32 DeviceNumber::value() const
{
    bool ok = false;
    const quint32 v = text().trimmed().toUInt(&ok);
    return ok ? v : 0;
}

// Type 2 gets its settings as separate short commands, with a longer limit for the last one. The
// others get a single combined line with 5000 ms, and any type except 2 and 3 falls to the
// default.
QList<ModemInitStep> modemInitSteps(int modemType)
{
    switch (modemType) {
    case 2: {
        QList<ModemInitStep> steps;
        for (const char *c : {"ATS0=1", "ATL1", "ATM0", "ATE0", "ATQ0", "ATV1", "ATX4", "AT&D0", "AT&W0"})
            steps.append({QString::fromLatin1(c), 100});
        steps.append({QStringLiteral("ATZ0"), 1000});
        return steps;
    }
    case 3:
        return {{QStringLiteral("ATS0=1L1M0E0Q0V1X4&D0&K0S95=3&W0Z0"), 5000}};
    default:
        return {{QStringLiteral("ATS0=4L1M0E0Q0V1X4&D0&H0&I0&K0&B1S20=9*E0&N70&W0Z0"), 5000}};
    }
}

// Returns true once the device is accepted and its address published. Connection::Again runs the
// same steps but leaves the display as it is at the start.
bool ConnectDevice(ConsoleLink &link, ConsoleView &view, const ReaderSettings &settings, DeviceNumber &number,
                   Connection connection)
{
    const bool again = connection == Connection::Again;
    if (!again) {
        view.ClearDisplay();
        view.ShowLines(statusText(QStringLiteral("Соединение...")));
    }
    link.EthernetMode = settings.ethernet();
    const bool search = settings.deviceNumber.trimmed().isEmpty();
    bool ok;
    if (search) {
        ok = searchDevice(link, view, settings, again);
        // Only a first search ends here, keeping the port error on the display. A failed
        // reconnection or known device goes on to the no-link text below.
        if (!ok && !again)
            return false;   // the port text stays
    } else {
        ok = knownDevice(link, view, settings);
    }
    if (!ok) {
        view.ShowLines(statusText(QStringLiteral("Нет связи")));
        return false;
    }
    view.CloseLinkPanel();
    const QString address = link.AddressText();
    // Echo mode wins if both flags are set.
    const ShownLineMode shown =
        link.EchoMode ? ShownLineMode::Echo : link.PlainMode ? ShownLineMode::Plain : ShownLineMode::Other;
    view.ShowParamTable(shown, address);
    // The address field now shows the device's number; the polls go to it.
    number.set(address);
    // Made anew, the link shows itself by the display the next poll brings.
    if (!settings.ethernet() && !again)
        view.ShowLines(statusText(QStringLiteral("Связь установлена"), QStringLiteral("Дравел №") + address));
    return true;
}

// Tries up to three rounds to get OK, first with AT and then with the escape +++, since a modem in
// a call does not take commands. With no reply at all, six probes of up to 1000 ms pass before the
// hang-up.
void HangUpModem(ConsoleLink &link)
{
    QString answer;
    for (int round = 0; round < 3; ++round) {
        link.ModemCommand(QStringLiteral("AT"), ProbeMs, answer);
        if (answer == Ok)
            break;
        link.ModemCommand(QStringLiteral("+++"), ProbeMs, answer);
        if (answer == Ok)
            break;
    }
    SpinWait(HangUpPauseMs);
    // Sent even if no round got OK, and its reply is not examined.
    link.ModemCommand(QStringLiteral("ATH"), ProbeMs, answer);
}

} // namespace console
