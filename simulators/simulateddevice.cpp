/*
 * Takes a request through logging, the device's own answer and fault shaping to the Reply that is
 * sent. respond() records the request and asks answer() for the plain frame, then picks one set of
 * faults, and shapeReply() applies it as changed bytes, noise, chunks and timings. parseFaults()
 * builds such a set from text. The fault queue, the log and the counters are shared under one
 * mutex, which the public calls that touch them take; everyAnswersFaults() relies on its caller
 * holding it.
 */
#include "simulators/simulateddevice.h"

#include "protocol/requestframe.h"

#include <QRegularExpression>

namespace sim {

namespace {

constexpr int CommandByte = 4;

// Noise bytes are above 0x99, so they never look like a BCD meter number.
QByteArray noise(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(0xF0 + i % 16));
    return bytes;
}

// Negative values fail too. `out` is overwritten even on failure, so callers parse into a value
// they can throw away.
bool parseInt(const QString &text, int &out)
{
    bool ok = false;
    out = text.toInt(&ok);
    return ok && out >= 0;
}

// The name ends at the first colon: "split:3/20" gives "split" and "3/20", so 3 pieces and a 20 ms
// pause. A flag given an argument, such as "silence:1", is refused although `f` has already
// changed.
bool parseFault(const QString &item, Faults &f)
{
    const QString name = item.section(QLatin1Char(':'), 0, 0).toLower();
    const QString arg = item.section(QLatin1Char(':'), 1);
    const bool bare = !item.contains(QLatin1Char(':'));
    bool *flag = nullptr;
    if (name == QLatin1String("silence"))
        flag = &f.silence;
    else if (name == QLatin1String("badcheck"))
        flag = &f.badCheck;
    else if (name == QLatin1String("othercommand"))
        flag = &f.otherCommand;
    if (flag) {
        *flag = true;
        return bare;
    }
    if (name == QLatin1String("none"))
        return bare;
    if (name == QLatin1String("noise"))
        return parseInt(arg, f.noiseBytes) && f.noiseBytes > 0;
    if (name == QLatin1String("delay"))
        return parseInt(arg, f.delayMs);
    if (name == QLatin1String("twice"))
        return parseInt(arg, f.twiceAfterMs);
    // Eight decimal digits are the most that four BCD bytes hold.
    if (name == QLatin1String("number")) {
        int number = 0;
        if (!parseInt(arg, number) || number > 99999999)
            return false;
        f.answerNumber = number;
        return true;
    }
    if (name == QLatin1String("every"))
        return parseInt(arg, f.every) && f.every > 0;
    // Both parts are required: "split:3" has no pause text, so the second parse fails.
    if (name == QLatin1String("split")) {
        return parseInt(arg.section(QLatin1Char('/'), 0, 0), f.splitPieces) && f.splitPieces > 1
               && parseInt(arg.section(QLatin1Char('/'), 1), f.splitPauseMs);
    }
    return false;
}

} // namespace

bool Faults::operator==(const Faults &o) const
{
    return silence == o.silence && badCheck == o.badCheck && otherCommand == o.otherCommand
           && noiseBytes == o.noiseBytes && splitPieces == o.splitPieces
           && splitPauseMs == o.splitPauseMs && delayMs == o.delayMs && twiceAfterMs == o.twiceAfterMs
           && answerNumber == o.answerNumber && every == o.every;
}

// `out` changes only when every item parses. Empty text succeeds and gives the default faults.
bool parseFaults(const QString &text, Faults &out, QString *error)
{
    Faults f;
    const QStringList items =
        text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        if (!parseFault(item, f)) {
            if (error)
                *error = QStringLiteral("unknown fault \"%1\"").arg(item);
            return false;
        }
    }
    out = f;
    return true;
}

QByteArray Reply::bytes() const
{
    QByteArray all;
    for (const QByteArray &c : chunks)
        all += c;
    return all;
}

Reply shapeReply(const QByteArray &answer, const Faults &faults)
{
    QByteArray body = answer;
    // The frame must hold more than the number, the command byte and two check bytes. The check
    // bytes are made anew, so the reader sees a well-formed answer from another meter.
    if (faults.answerNumber >= 0 && body.size() > CommandByte + 2) {
        uint8_t number[4];
        protocol::encodeBcdNumber(uint32_t(faults.answerNumber), number);
        body.replace(0, 4, QByteArray(reinterpret_cast<const char *>(number), 4));
        body = protocol::withCheckBytes(body.left(body.size() - 2));
    }
    if (faults.otherCommand && body.size() > CommandByte + 2) {
        body[CommandByte] = char(quint8(body[CommandByte]) + 1);
        body = protocol::withCheckBytes(body.left(body.size() - 2));
    }
    // Comes after the rewrites above, whose fresh check bytes would otherwise undo the damage.
    // Adding one wraps 0xFF to 0, so the byte always differs.
    if (faults.badCheck && !body.isEmpty())
        body[body.size() - 1] = char(quint8(body[body.size() - 1]) + 1);

    Reply reply;
    reply.delayMs = faults.delayMs;
    reply.againAfterMs = faults.twiceAfterMs;
    if (faults.noiseBytes > 0)
        reply.chunks.append(noise(faults.noiseBytes));
    // No more pieces than bytes, so that no chunk is empty. Noise is a chunk of its own and is not
    // counted here.
    const int pieces = faults.splitPieces > 1 ? std::min<int>(faults.splitPieces, body.size()) : 1;
    if (pieces > 1)
        reply.pauseMs = faults.splitPauseMs;
    int from = 0;
    for (int i = 0; i < pieces; ++i) {
        // Ten bytes in three pieces end at 3, 6 and 10, giving chunks of 3, 3 and 4: the rounding
        // loses no byte.
        const int to = int(qint64(body.size()) * (i + 1) / pieces);
        reply.chunks.append(body.mid(from, to - from));
        from = to;
    }
    return reply;
}

SimulatedDevice::SimulatedDevice(uint32_t number) : number_(number) {}

SimulatedDevice::~SimulatedDevice() = default;

uint32_t SimulatedDevice::number() const
{
    return number_;
}

// Returns 0 while bytes are still lacking, the frame size when the check bytes match, and -1 when
// the leading bytes are no valid request.
int SimulatedDevice::requestLength(const QByteArray &pending) const
{
    if (pending.size() < protocol::RequestFrameSize)
        return 0;
    const QByteArray frame = pending.left(protocol::RequestFrameSize);
    const QByteArray body = frame.left(protocol::RequestFrameSize - 2);
    return protocol::withCheckBytes(body) == frame ? protocol::RequestFrameSize : -1;
}

std::optional<Reply> SimulatedDevice::respond(const QByteArray &request)
{
    QMutexLocker lock(&mutex_);
    requests_.append(request);
    if (observer_)
        observer_(request);
    // Cleared before answer() runs, so that a speed left by an earlier request cannot reach this
    // reply.
    speedAfterReply_ = 0;
    const QByteArray plain = answer(request);
    if (plain.isEmpty())
        return std::nullopt;
    // Queued faults go first, one set per non-empty answer, and do not advance the `every` count.
    // A silenced answer uses up its set but is not counted as sent.
    const Faults faults = queuedFaults_.isEmpty() ? everyAnswersFaults() : queuedFaults_.takeFirst();
    if (faults.silence)
        return std::nullopt;
    ++answersSent_;
    Reply reply = shapeReply(plain, faults);
    reply.lineSpeedAfter = speedAfterReply_;
    return reply;
}

// With `every` at 3, answers 1 and 2 go out unspoiled and answer 3 gets the faults, then 6, 9 and
// so on.
Faults SimulatedDevice::everyAnswersFaults()
{
    ++answersForFaults_;
    if (faults_.every > 1 && answersForFaults_ % faults_.every != 0)
        return Faults();
    return faults_;
}

void SimulatedDevice::setRequestObserver(std::function<void(const QByteArray &)> observer)
{
    QMutexLocker lock(&mutex_);
    observer_ = std::move(observer);
}

void SimulatedDevice::setFaults(const Faults &faults)
{
    QMutexLocker lock(&mutex_);
    faults_ = faults;
    // The `every` count starts afresh with the new faults.
    answersForFaults_ = 0;
}

void SimulatedDevice::queueFaults(const Faults &faults)
{
    QMutexLocker lock(&mutex_);
    queuedFaults_.append(faults);
}

void SimulatedDevice::clearFaults()
{
    QMutexLocker lock(&mutex_);
    faults_ = Faults();
    queuedFaults_.clear();
}

QList<QByteArray> SimulatedDevice::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

int SimulatedDevice::answersSent() const
{
    QMutexLocker lock(&mutex_);
    return answersSent_;
}

// Leaves the `every` count alone, so clearing the log does not shift which answer is spoiled next.
void SimulatedDevice::clearLog()
{
    QMutexLocker lock(&mutex_);
    requests_.clear();
    answersSent_ = 0;
}

// Accepts no keys at this level. With several, the error names the first in key order.
bool SimulatedDevice::configure(const QMap<QString, QString> &settings, QString *error)
{
    if (settings.isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("unknown setting \"%1\" for %2").arg(settings.firstKey(), kind());
    return false;
}

bool SimulatedDevice::addressedToMe(const QByteArray &request) const
{
    if (request.size() < 4)
        return false;
    const uint32_t n = protocol::decodeBcdNumber(reinterpret_cast<const uint8_t *>(request.constData()));
    uint8_t own[4];
    protocol::encodeBcdNumber(number_, own);
    return n == protocol::UniversalMeterNumber
           || QByteArray(reinterpret_cast<const char *>(own), 4) == request.left(4);
}

} // namespace sim
