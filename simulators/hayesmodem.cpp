/*
 * Plays a dial-up modem whose far end is a set of simulated devices. takeBytes() is the entry: off
 * line, bytes gather in commandByte() until a CR and run in commandLine(); on line they go to
 * onLineBytes(), which passes requests to the devices that dial() selected. The online_ flag
 * switches between the two paths. Settings, flags and log sit behind mutex_, which is not
 * recursive, so each locked block ends before note(), result() or another locking method is
 * called.
 */
#include "simulators/hayesmodem.h"

#include <QRegularExpression>

namespace sim {

namespace {

constexpr int MaxCommandLine = 256;

// Digits and the letters a number may hold; modifiers and blanks dropped.
QString bareNumber(const QString &dialString)
{
    QString out;
    for (const QChar ch : dialString) {
        if (ch.isDigit() || ch == QLatin1Char('*') || ch == QLatin1Char('#') || ch == QLatin1Char('+'))
            out.append(ch);
    }
    return out;
}

} // namespace

HayesModemFront::HayesModemFront(int speed) : speed_(speed) {}

HayesModemFront::~HayesModemFront()
{
    // The serving has to end while this class's members and overrides still exist; by the time a
    // base destructor runs, they are gone.
    stop();
}

QString HayesModemFront::transport() const
{
    return QStringLiteral("modem");
}

void HayesModemFront::setPhoneNumber(const QString &number)
{
    QMutexLocker lock(&mutex_);
    phone_ = bareNumber(number);
}

void HayesModemFront::addDeviceAt(const QString &number, std::shared_ptr<SimulatedDevice> device)
{
    numbers_[bareNumber(number)].add(std::move(device));
}

void HayesModemFront::setErrorCommands(const QStringList &prefixes)
{
    QMutexLocker lock(&mutex_);
    errorPrefixes_ = prefixes;
}

void HayesModemFront::refuseDials(int count)
{
    QMutexLocker lock(&mutex_);
    refuseDials_ = count;
}

void HayesModemFront::dropCarrierOnNextRequest()
{
    QMutexLocker lock(&mutex_);
    dropCarrier_ = true;
}

void HayesModemFront::dropCarrierEvery(int n)
{
    QMutexLocker lock(&mutex_);
    dropEvery_ = n;
}

void HayesModemFront::setConnectDelayMs(int ms)
{
    QMutexLocker lock(&mutex_);
    connectDelayMs_ = ms;
}

bool HayesModemFront::online() const
{
    QMutexLocker lock(&mutex_);
    return online_;
}

QStringList HayesModemFront::log() const
{
    QMutexLocker lock(&mutex_);
    return log_;
}

void HayesModemFront::clearLog()
{
    QMutexLocker lock(&mutex_);
    log_.clear();
}

void HayesModemFront::note(const QString &entry)
{
    QMutexLocker lock(&mutex_);
    log_.append(entry);
}

bool HayesModemFront::hasPartial() const
{
    return !linePending_.isEmpty();
}

void HayesModemFront::forgetPartial()
{
    linePending_.clear();
}

void HayesModemFront::takeBytes(const QByteArray &bytes)
{
    if (speed_ != 0 && lineSpeed() != speed_)
        return;  // at another speed the modem hears only noise
    if (online()) {
        onLineBytes(bytes);
        return;
    }
    for (const char ch : bytes)
        commandByte(ch);
}

void HayesModemFront::commandByte(char ch)
{
    bool echo;
    {
        QMutexLocker lock(&mutex_);
        echo = echo_;
    }
    if (echo)
        writeMaster(QByteArray(1, ch));
    if (ch == '\n')
        return;
    if (ch != '\r') {
        // A longer line is cut, not refused: characters past the limit are dropped and the first
        // 256 still run at the CR.
        if (commandBuffer_.size() < MaxCommandLine)
            commandBuffer_.append(ch);
        return;
    }
    const QByteArray line = commandBuffer_.trimmed();
    commandBuffer_.clear();
    const int at = line.toUpper().indexOf("AT");
    if (at >= 0)
        commandLine(line.mid(at));
}

void HayesModemFront::commandLine(const QByteArray &line)
{
    const QString text = QString::fromLatin1(line);
    note(text);
    const QString body = text.mid(2).toUpper();
    QStringList errors;
    {
        QMutexLocker lock(&mutex_);
        errors = errorPrefixes_;
    }
    for (const QString &prefix : errors) {
        if (body.startsWith(prefix.toUpper())) {
            result("ERROR");
            return;
        }
    }
    if (body.startsWith(QLatin1Char('D'))) {
        QString number;
        {
            QMutexLocker lock(&mutex_);
            // "ATDT 123" stores "T 123", and dial() strips it down to the digits. "DL" reads the
            // stored number without changing it, so it can be repeated.
            if (body == QLatin1String("DL"))
                number = lastNumber_;
            else
                number = lastNumber_ = body.mid(1);
        }
        dial(number);
        return;
    }
    if (body == QLatin1String("+IPR?")) {
        // A GSM modem reports the speed it works at.
        writeMaster("\r\n+IPR: " + QByteArray::number(lineSpeed()) + "\r\n");
        result("OK");
        return;
    }
    if (body.startsWith(QLatin1String("^SCFG="))) {
        // A GSM modem reports the setting it took before its OK, in one go.
        writeMaster("\r\n^SCFG: " + line.mid(7) + "\r\n\r\nOK\r\n");
        return;
    }
    {
        QMutexLocker lock(&mutex_);
        // E0/E1 may stand anywhere in a combined command line.
        const int e = body.lastIndexOf(QRegularExpression(QStringLiteral("(?<![*&])E[01]")));
        // The last match counts, so "E0V1E1" ends with echo on. The pattern passes over "&E1" and
        // "*E1", which leave the echo as it is.
        if (e >= 0)
            echo_ = body.at(e + 1) == QLatin1Char('1');
        if (body.startsWith(QLatin1Char('H')))
            online_ = false;
    }
    result("OK");
}

void HayesModemFront::dial(const QString &number)
{
    const QString bare = bareNumber(number);
    const auto numbered = numbers_.constFind(bare);
    bool refuse;
    int delay;
    {
        QMutexLocker lock(&mutex_);
        // A number with devices of its own is reachable. Otherwise the phone number decides, and
        // with none set a call gets through just while numbers_ is empty.
        const bool reachable = numbered != numbers_.cend() || (phone_.isEmpty() ? numbers_.isEmpty() : bare == phone_);
        // Decided before the count goes down, so refuseDials(1) refuses this very dial. A dial to
        // an unreachable number uses up a count as well.
        refuse = refuseDials_ > 0 || !reachable;
        if (refuseDials_ > 0)
            --refuseDials_;
        delay = connectDelayMs_;
    }
    if (!pause(delay))
        return;
    if (refuse) {
        result("NO CARRIER");
        return;
    }
    {
        QMutexLocker lock(&mutex_);
        // Set before CONNECT goes out, so a program that has read CONNECT finds online() true.
        online_ = true;
    }
    // The pointer may lead into numbers_, so that map must stay unchanged while a call can still
    // use it.
    called_ = numbered != numbers_.cend() ? &numbered.value() : &bus_;
    linePending_.clear();
    result("CONNECT 9600");
}

void HayesModemFront::onLineBytes(const QByteArray &bytes)
{
    linePending_.append(bytes);
    // The escape counts when it is all that is pending: it may arrive in pieces, but behind an
    // unfinished request it is taken as data.
    if (linePending_ == "+++") {
        linePending_.clear();
        note(QStringLiteral("+++"));
        {
            QMutexLocker lock(&mutex_);
            online_ = false;
        }
        result("OK");
        return;
    }
    for (const QByteArray &request : called_->takeRequests(linePending_)) {
        // Tested before the dispatch, so the request that loses the carrier reaches no device, and
        // the requests behind it are dropped too.
        if (carrierLost()) {
            note(QStringLiteral("NO CARRIER"));
            linePending_.clear();
            result("NO CARRIER");
            return;
        }
        const std::optional<Reply> reply = called_->dispatch(request);
        if (reply)
            deliver(*reply, [this](const QByteArray &chunk) { return writeMaster(chunk); });
    }
}

bool HayesModemFront::carrierLost()
{
    QMutexLocker lock(&mutex_);
    ++requestsOnLine_;
    // With dropEvery_ at 3 the requests 3, 6 and 9 are hit. If the one-time fault falls on one of
    // them, both are spent on the same loss.
    const bool lost = dropCarrier_ || (dropEvery_ > 0 && requestsOnLine_ % dropEvery_ == 0);
    dropCarrier_ = false;
    if (lost)
        online_ = false;
    return lost;
}

void HayesModemFront::result(const char *code)
{
    writeMaster(QByteArray("\r\n") + code + "\r\n");
}

} // namespace sim
