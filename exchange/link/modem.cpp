/*
 * Drives a dial-up modem with AT commands over the link's current COM port: it sets the modem up,
 * dials a meter's number, keeps the call while the next meter has the same number, and hangs up or
 * redials. Commands go through sendCommand(), which fills the link's answer buffer and gives the
 * reply back as joined text. callState steers it: 0 no call, 1 a call that is or may be up, 2
 * hanging up, when stops are ignored. A stop is reported through the link's waitCancelled_, which
 * has to be tested before a reply is judged.
 */
#include "exchange/link/modem.h"

#include "exchange/link/meterlink.h"
#include "exchange/link/meterlink_p.h"
#include "platform/clock.h"
#include "protocol/hayes.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace exchange {

namespace {

// Counts the closing CR LF too: a longer command would be cut and lose the ending that makes the
// modem run it.
constexpr int MaxCommandChars = 255;
constexpr int MaxReadChars = 255;
constexpr int InitTries = 3;
constexpr int DialTries = 3;
constexpr int SettlePauseMs = 3000;
constexpr int GsmPauseMs = 100;

constexpr char NoCarrierTail[] = "\r\nNO CARRIER\r\n";
// Fourteen bytes: sizeof also counts the closing NUL, which is not part of the line's text.
constexpr int NoCarrierTailSize = int(sizeof NoCarrierTail) - 1;

const QString NoAnswerReply = QStringLiteral("modem no answer");
const QString Ok = QStringLiteral("OK");

// Reply lines out of the bytes received so far: every CR LF pair counts once, and
// the text between two pairs is one line; lines are joined without separators.
QString replyLines(const quint8 *bytes, int count, int *pairs)
{
    // "\r\nOK\r\n" has pairs at 0 and 4: the first only marks the start, the second adds the two
    // characters from q + 2, giving "OK" and two pairs. Because text is taken from q + 2, a reply
    // has to open with CR LF to come out whole.
    QString reply;
    int q = 0;
    *pairs = 0;
    for (int p = 0; p + 1 < count; ++p) {
        if (bytes[p] != '\r' || bytes[p + 1] != '\n')
            continue;
        ++*pairs;
        if (p > 0) {
            // Pairs back to back (p = q + 2) enclose no text.
            if (p >= q + 3)
                reply += QString::fromLatin1(reinterpret_cast<const char *>(bytes) + q + 2, p - q - 2);
            q = p;
        }
        ++p;
    }
    return reply;
}

} // namespace

ModemDialogue::ModemDialogue(MeterLink &link) : link_(link) {}

bool ModemDialogue::stopNow() const
{
    // The hang-up runs its course after a stop: a call left up would hold the meter's
    // telephone line, and the modem, in data mode, would take the next dialogue's
    // commands for data.
    return callState != 2 && link_.stopRequested();
}

// False when a stop cut the pause short. A full pause leaves waitCancelled_ as it was.
bool ModemDialogue::pause(int ms)
{
    if (!currentClock().sleepMs(ms, [this] { return stopNow(); }))
        return true;
    link_.waitCancelled_ = true;
    return false;
}

// Reads until `lines` CR LF pairs have come; a plain "\r\nOK\r\n" makes two. An empty result may
// mean a stop, a port that is not open or polling switched off, and only waitCancelled_ tells the
// stop apart.
QString ModemDialogue::sendCommand(const QString &command, int cycles, int lines)
{
    ExchangeLog &log = link_.log();
    link_.waitCancelled_ = stopNow();
    if (link_.waitCancelled_)
        return QString();   // nothing more goes to the modem once a stop stands
    log.traceText(QStringLiteral("-> ") + command);
    link_.answer_.fill(0);
    SerialLine *line = link_.currentPort();
    if (!line) {
        log.logLine(QStringLiteral("Error write: Write_Modem()"));
        return QString();
    }
    // Leftovers of an earlier command would have their CR LF pairs counted for this one.
    line->purge();
    if (line->write(command.left(MaxCommandChars).toLatin1()) < 0)
        log.logLine(QStringLiteral("Error write: Write_Modem()"));
    currentClock().sleepMs(0);

    // A hang-up must read its replies even when polling and archive reading are both off.
    auto keepReading = [this] {
        return callState == 2 || link_.pollingEnabled() || link_.archiveMode();
    };
    quint8 *buffer = link_.answer_.data();
    int t = 0;
    QString reply;
    for (int c = 0; keepReading(); ++c) {
        const int space = std::min(MaxReadChars, MeterLink::AnswerBufferSize - t);
        if (space <= 0)
            break;
        bool failed = false;
        bool stopped = false;
        const QByteArray chunk = linkwait::readTurn(*line, space, &failed, [this] { return stopNow(); }, &stopped);
        if (stopped) {
            // What the modem still says to this command is stale for the next one, which
            // purges it before it writes.
            link_.waitCancelled_ = true;
            return QString();
        }
        if (failed) {
            log.logLine(QStringLiteral("Error read: Write_Modem()"));
            return reply;
        }
        std::copy(chunk.cbegin(), chunk.cend(), buffer + t);
        currentClock().sleepMs(0);
        t += int(chunk.size());
        // With cycles = 5 the turns c = 0 to 5 are judged and the seventh, c = 6, gives up.
        if (c > cycles) {
            line->purge();
            return NoAnswerReply;
        }
        // Always over everything received: a CR LF split between two reads still counts.
        int pairs = 0;
        reply = replyLines(buffer, t, &pairs);
        if (pairs < lines)
            continue;
        log.traceText(QStringLiteral("<- ") + QString::fromLatin1(reinterpret_cast<const char *>(buffer), t));
        line->purge();
        return reply;
    }
    // Polling may have gone off together with the stop: this is then a cancel, not a short reply.
    if (stopNow()) {
        link_.waitCancelled_ = true;
        return QString();
    }
    return reply;
}

bool ModemDialogue::initTry(int modemType)
{
    ExchangeLog &log = link_.log();
    auto stopped = [this] { return link_.waitCancelled_; };
    switch (modemType) {
    case 1: {
        const QString first = sendCommand(QStringLiteral("AT&N70\r\n"), 5, 2);
        if (stopped())
            return false;
        if (first != Ok) {
            log.logLine(QStringLiteral("Modem not found: ") + first);
            return false;
        }
        // E0, Q0 and V1 (no echo, result codes on, as words) are what the later comparisons with
        // "OK" rest on: an echoed command would join the reply text.
        const QString setup = sendCommand(
            QStringLiteral("ATS0=1L1M0E0Q0V1X4&D0&H0&I0&K0&B1S20=9*E0&N70&W0Z0\r\n"), 20, 2);
        if (stopped())
            return false;
        if (setup == Ok)
            return true;
        log.logLine(setup);
        sendCommand(QStringLiteral("AT\r\n"), 10, 2);
        return false;
    }
    case 2:
        return gsmInitTry();
    case 3: {
        const QString reply = sendCommand(QStringLiteral("ATS0=1L1M0E0Q0V1X4&D0&K0S95=3&W0Z0\r\n"), 20, 2);
        if (stopped())
            return false;
        if (reply == Ok)
            return true;
        log.logLine(QStringLiteral("Modem not found: ") + reply);
        return false;
    }
    default:
        return false;
    }
}

bool ModemDialogue::gsmInitTry()
{
    // The order matters at the end: &W0 stores the settings before Z0 resets the modem to the
    // stored profile.
    static const QStringList commands = {
        QStringLiteral("ATS0=1\r\n"), QStringLiteral("ATL1\r\n"), QStringLiteral("ATM0\r\n"),
        QStringLiteral("ATE0\r\n"),   QStringLiteral("ATQ0\r\n"), QStringLiteral("ATV1\r\n"),
        QStringLiteral("ATX4\r\n"),   QStringLiteral("AT&D0\r\n"), QStringLiteral("AT&W0\r\n"),
        QStringLiteral("ATZ0\r\n"),
    };
    // The reply is not judged. Three pairs are awaited, so a bare "\r\nERROR\r\n" with its two
    // lets the turns run out first.
    sendCommand(QStringLiteral("AT^SCFG=\"GPRS/ATS0/withAttach\",\"off\"\r\n"), 20, 3);
    if (link_.waitCancelled_ || !pause(GsmPauseMs))
        return false;
    for (int k = 0; k < commands.size(); ++k) {
        if (k > 0 && !pause(GsmPauseMs))
            return false;
        const QString reply = sendCommand(commands.at(k), 20, 2);
        if (link_.waitCancelled_)
            return false;
        if (reply != Ok) {
            link_.log().logLine(QStringLiteral("GPRS Modem not found"));
            return false;
        }
    }
    return true;
}

// True only after a successful try and the whole settling pause. The error is logged once all
// tries have failed; a stop or polling switched off ends it unlogged.
bool ModemDialogue::initialise()
{
    initState = 2;
    link_.waitCancelled_ = false;
    for (int attempt = 0; attempt < InitTries; ++attempt) {
        if (!link_.pollingEnabled()) {
            link_.waitCancelled_ = stopNow();
            return false;
        }
        if (initTry(link_.settings.modemType))
            return pause(SettlePauseMs);
        if (link_.waitCancelled_)
            return false;
    }
    link_.log().logLine(QStringLiteral("Ошибка инициализации модема через порт COM")
                        + QString::number(link_.settings.comPort));
    return false;
}

bool ModemDialogue::dial(const QString &phone)
{
    ExchangeLog &log = link_.log();
    log.logLine(QStringLiteral("Modem connecting..."));
    // hangUp() returns to this port even when the link settings have moved on to another meter.
    callPort = link_.settings.comPort;
    dialCut_ = false;
    link_.waitCancelled_ = false;
    // Only dial characters go after ATD: anything else could end the dial string and
    // run as a modem command.
    const QString number = protocol::dialCharacters(phone);
    if (number.isEmpty()) {
        log.logLine(QStringLiteral("Неверный номер телефона: \"") + phone + QLatin1Char('"'));
        return false;
    }
    QString reply;
    for (int attempt = 0; attempt < DialTries; ++attempt) {
        sendCommand(QStringLiteral("AT\r\n"), 10, 2);
        if (link_.waitCancelled_ || (!link_.pollingEnabled() && !link_.archiveMode()))
            break;
        if (!pause(SettlePauseMs))
            break;
        reply = sendCommand(QStringLiteral("ATD") + number + QStringLiteral("\r\n"), 300, 2);
        if (link_.waitCancelled_) {
            // The modem may still be dialling and bring the call up after all: the
            // hang-up that follows a stop has to end it.
            dialCut_ = true;
            break;
        }
        log.logLine(reply);
        if (protocol::isConnectReply(reply))
            break;
    }
    return protocol::isConnectReply(reply);
}

void ModemDialogue::hangUpIfCalling()
{
    if (callState != 0)
        hangUp();
}

// True when the call to this number is already up, with nothing sent; otherwise the old call is
// ended before the new one is dialled.
bool ModemDialogue::keepCallTo(const QString &phone, int modemType)
{
    if (phone == dialledPhone && modemType == dialledModemType)
        return true;
    hangUpIfCalling();
    const bool connected = dial(phone);
    // A dial cut by a stop returns false yet counts as a call, so hangUpIfCalling() will end it.
    callState = connected || dialCut_ ? 1 : 0;
    if (connected) {
        dialledPhone = phone;
        dialledModemType = modemType;
    }
    return connected;
}

void ModemDialogue::hangUp()
{
    ExchangeLog &log = link_.log();
    log.logLine(QStringLiteral("Modem disconnecting..."));
    // Set before the first wait, so that stopNow() is false for all of them. sendCommand() then
    // clears waitCancelled_, so an earlier cancel no longer shows after a hang-up.
    callState = 2;
    const int savedPort = link_.settings.comPort;
    // currentPort() follows this setting; it must be put back on every way out.
    link_.settings.comPort = callPort;

    // These pauses and replies are waited out after a stop too (stopNow()).
    pause(1000);
    // An "OK" to AT shows that the modem has left data mode; ATH goes out after three rounds in
    // any case.
    for (int round = 0; round < 3; ++round) {
        log.logLine(sendCommand(QStringLiteral("+++"), 30, 2));
        if (sendCommand(QStringLiteral("AT\r\n"), 10, 2) == Ok)
            break;
    }
    pause(300);
    log.logLine(sendCommand(QStringLiteral("ATH\r\n"), 30, 2));
    pause(1000);

    link_.settings.comPort = savedPort;
    callState = 0;
    // Forgetting the number makes keepCallTo() dial again, even for the same meter.
    dialledPhone.clear();
    dialledModemType = 0;
}

// Uses ATDL, the modem's own memory of the last number, once AT has been answered with "OK".
// callState stays as it is, so a later hangUpIfCalling() still acts.
void ModemDialogue::redialLast()
{
    ExchangeLog &log = link_.log();
    bool ready = false;
    for (int attempt = 0; attempt < 3 && !ready; ++attempt) {
        const QString reply = sendCommand(QStringLiteral("AT\r\n"), 10, 2);
        if (link_.waitCancelled_)
            return;
        ready = reply == Ok;
        if (!ready)
            log.logLine(reply);
    }
    if (!ready)
        return;
    for (int attempt = 0; attempt < DialTries; ++attempt) {
        if (!pause(SettlePauseMs))
            return;
        const QString reply = sendCommand(QStringLiteral("ATDL\r\n"), 300, 2);
        if (link_.waitCancelled_)
            return;   // the call was up until just now: the hang-up after the stop ends it
        log.logLine(reply);
        if (protocol::isConnectReply(reply))
            break;
    }
}

// Only the very end of the received bytes is compared, and fewer than 14 bytes never match.
bool ModemDialogue::carrierLost(const quint8 *received, int t) const
{
    return link_.settings.modemType != 0 && t >= NoCarrierTailSize
        && std::memcmp(received + t - NoCarrierTailSize, NoCarrierTail, NoCarrierTailSize) == 0;
}

// A redial overwrites the link's answer buffer, so `received` must not be read afterwards if it
// points there.
void ModemDialogue::redialIfCarrierLost(const quint8 *received, int t)
{
    if (carrierLost(received, t))
        redialLast();
}

} // namespace exchange
