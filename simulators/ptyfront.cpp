#include "simulators/ptyfront.h"

namespace sim {

PtyFront::PtyFront(int speed) : speed_(speed) {}

PtyFront::~PtyFront()
{
    stop();
}

void PtyFront::setEcho(bool on)
{
    echo_ = on;
}

int PtyFront::speed() const
{
    return speed_;
}

void PtyFront::setSpeed(int speed)
{
    speed_ = speed;
}

int PtyFront::ignoredRequests() const
{
    return ignored_;
}

QString PtyFront::transport() const
{
    return QStringLiteral("pty");
}

void PtyFront::takeBytes(const QByteArray &bytes)
{
    pending_.append(bytes);
    for (const QByteArray &request : bus_.takeRequests(pending_))
        handle(request);
}

bool PtyFront::hasPartial() const
{
    return !pending_.isEmpty();
}

void PtyFront::forgetPartial()
{
    pending_.clear();
}

void PtyFront::handle(const QByteArray &request)
{
    if (speed_ != 0 && lineSpeed() != speed_) {
        ++ignored_;
        return;
    }
    if (echo_ && !writeMaster(request))
        return;
    const std::optional<Reply> reply = bus_.dispatch(request);
    if (!reply)
        return;
    // The switch is recorded before the answer goes out: once the program has the answer it
    // may look at (or use) the new speed at once. Delivery itself is not speed-checked.
    if (reply->lineSpeedAfter != 0)
        speed_ = reply->lineSpeedAfter;
    deliver(*reply, [this](const QByteArray &chunk) { return writeMaster(chunk); });
}

} // namespace sim
