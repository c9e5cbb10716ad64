#include "simulators/dravel.h"

#include "protocol/requestframe.h"

namespace sim {

namespace {

constexpr int VersionAnswerSize = 16;
constexpr int VersionTextAt = 5;
constexpr int VersionTextMax = 6;
constexpr int ModelAt = 11;

} // namespace

DravelMeter::DravelMeter(uint32_t number) : SimulatedDevice(number) {}

QString DravelMeter::kind() const
{
    return QStringLiteral("dravel");
}

void DravelMeter::setVersion(const QByteArray &text)
{
    QMutexLocker lock(&mutex());
    version_ = text.left(VersionTextMax);
}

QByteArray DravelMeter::version() const
{
    QMutexLocker lock(&mutex());
    return version_;
}

void DravelMeter::setModel(char letter)
{
    QMutexLocker lock(&mutex());
    model_ = letter;
}

char DravelMeter::model() const
{
    QMutexLocker lock(&mutex());
    return model_;
}

bool DravelMeter::configure(const QMap<QString, QString> &settings, QString *error)
{
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        const QByteArray value = it.value().toLatin1();
        if (it.key() == QLatin1String("version") && !value.isEmpty() && value.size() <= VersionTextMax) {
            setVersion(value);
        } else if (it.key() == QLatin1String("model") && value.size() == 1) {
            setModel(value.at(0));
        } else {
            if (error)
                *error = QStringLiteral("bad setting \"%1 = %2\" for dravel").arg(it.key(), it.value());
            return false;
        }
    }
    return true;
}

QByteArray DravelMeter::answer(const QByteArray &request)
{
    if (request.size() != protocol::RequestFrameSize || !addressedToMe(request))
        return QByteArray();
    switch (quint8(request.at(4))) {
    case protocol::CMD_VERSION:
        return versionAnswer();
    default:
        return QByteArray();
    }
}

// 0-3 own number, 4 command, 5-10 version text, 11 model letter, 12-13 zero, check bytes.
QByteArray DravelMeter::versionAnswer() const
{
    QByteArray body(VersionAnswerSize - 2, '\0');
    uint8_t number[4];
    protocol::encodeBcdNumber(this->number(), number);
    for (int k = 0; k < 4; ++k)
        body[k] = char(number[k]);
    body[4] = char(protocol::CMD_VERSION);
    body.replace(VersionTextAt, version_.size(), version_);
    body[ModelAt] = model_;
    return protocol::withCheckBytes(body);
}

} // namespace sim
