/*
 * Turns a scenario text into simulated devices that answer on pseudo-terminals, UDP or TCP. Text
 * becomes DeviceSpecs in parseScenario(), and resolveLinks() can then make their link paths
 * absolute. Simulation::start() builds a device from each spec, finds or creates the front that
 * carries its line, and starts the fronts only when all devices are in place. The Simulation owns
 * the fronts; the key map and the entries hold plain pointers to them, so stop() clears all three
 * together. Errors travel up as a false or null result with a text in *error.
 */
#include "simulators/scenario.h"

#include "simulators/collector.h"
#include "simulators/sectorcollector.h"
#include "simulators/dravel.h"
#include "simulators/hayesmodem.h"
#include "simulators/km5.h"
#include "simulators/netadapter.h"
#include "simulators/netfront.h"
#include "simulators/ptyfront.h"
#include "simulators/tem106.h"

#include <QDir>

namespace sim {

namespace {

constexpr uint32_t MaxMeterNumber = 99999999;

bool fail(QString *error, int line, const QString &text)
{
    if (error)
        *error = QStringLiteral("line %1: %2").arg(line).arg(text);
    return false;
}

bool parseUInt(const QString &text, quint64 max, quint64 &out)
{
    bool ok = false;
    out = text.toULongLong(&ok);
    return ok && out <= max;
}

// One "key = value" of a device section into its description.
bool applySetting(DeviceSpec &d, const QString &key, const QString &value, int line, QString *error)
{
    quint64 n = 0;
    if (key == QLatin1String("kind")) {
        d.kind = value.toLower();
    } else if (key == QLatin1String("number")) {
        if (!parseUInt(value, MaxMeterNumber, n))
            return fail(error, line, QStringLiteral("number must be 0 ... 99999999"));
        d.number = uint32_t(n);
    } else if (key == QLatin1String("transport")) {
        d.transport = value.toLower();
        if (d.transport != QLatin1String("pty") && d.transport != QLatin1String("udp")
            && d.transport != QLatin1String("tcp"))
            return fail(error, line, QStringLiteral("transport must be pty, udp or tcp"));
    } else if (key == QLatin1String("bus")) {
        d.bus = value;
    } else if (key == QLatin1String("address")) {
        d.address = value;
    } else if (key == QLatin1String("port")) {
        if (!parseUInt(value, 65535, n))
            return fail(error, line, QStringLiteral("port must be 0 ... 65535"));
        d.port = quint16(n);
    } else if (key == QLatin1String("speed")) {
        if (!parseUInt(value, 230400, n))
            return fail(error, line, QStringLiteral("bad speed \"%1\"").arg(value));
        d.speed = int(n);
    } else if (key == QLatin1String("link")) {
        d.link = value;
    } else if (key == QLatin1String("echo")) {
        // Only 1 and yes in any letter case switch the echo on; other words, such as true, leave
        // it off without an error.
        d.echo = value == QLatin1String("1") || value.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    } else if (key == QLatin1String("modem")) {
        d.modem = value;
    } else if (key == QLatin1String("modem.drop")) {
        if (!parseUInt(value, 1000000, n))
            return fail(error, line, QStringLiteral("modem.drop must be 0 ... 1000000"));
        d.modemDropEvery = int(n);
    } else if (key == QLatin1String("modem.connect")) {
        if (!parseUInt(value, 600000, n))
            return fail(error, line, QStringLiteral("modem.connect must be 0 ... 600000 ms"));
        d.modemConnectMs = int(n);
    } else if (key == QLatin1String("faults")) {
        QString why;
        if (!parseFaults(value, d.faults, &why))
            return fail(error, line, why);
    } else {
        // A key not known here is no error yet: it is kept for the device's own configure(), which
        // gets the whole map in makeDevice(). A repeated key keeps its last value.
        d.settings.insert(key, value);
    }
    return true;
}

// Checks what depends on several keys together. It runs only when a section is complete, since the
// keys may come in any order, and so its messages carry the line of the section header rather than
// that of a key.
bool checkDevice(const DeviceSpec &d, QString *error)
{
    if (d.kind.isEmpty())
        return fail(error, d.line, QStringLiteral("device without kind"));
    if (d.transport.isEmpty())
        return fail(error, d.line, QStringLiteral("device without transport"));
    if (!d.link.isEmpty() && d.transport != QLatin1String("pty"))
        return fail(error, d.line, QStringLiteral("link is for pty devices only"));
    if (!d.modem.isEmpty() && d.transport != QLatin1String("pty"))
        return fail(error, d.line, QStringLiteral("modem is for pty devices only"));
    if (!d.modem.isEmpty() && d.echo)
        return fail(error, d.line, QStringLiteral("a device behind a modem has no echo"));
    if (d.modem.isEmpty() && (d.modemDropEvery != 0 || d.modemConnectMs != 0))
        return fail(error, d.line, QStringLiteral("modem.drop and modem.connect need a modem"));
    if (d.transport != QLatin1String("pty")) {
        uint32_t host = 0;
        QString why;
        if (!parseLoopbackAddress(d.address, host, &why))
            return fail(error, d.line, why);
    }
    return true;
}

} // namespace

// Stops at the first mistake and fills out only after the last section has passed, so a failed
// call leaves the caller's list as it was.
bool parseScenario(const QString &text, QList<DeviceSpec> &out, QString *error)
{
    QList<DeviceSpec> devices;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        // Trimming also removes the carriage return of files with CRLF line ends, which splitting
        // at the newline leaves behind.
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.compare(QLatin1String("[device]"), Qt::CaseInsensitive) == 0) {
            // A new header closes the section before it, which is the moment its keys are
            // complete. The last section has no header after it and is checked after the loop.
            if (!devices.isEmpty() && !checkDevice(devices.last(), error))
                return false;
            devices.append(DeviceSpec());
            devices.last().line = lineNo;
            continue;
        }
        // The first = divides the line, so a value may itself contain one. At position 0 the key
        // would be empty, and -1 means there is none; both are refused.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return fail(error, lineNo, QStringLiteral("expected [device] or key = value"));
        if (devices.isEmpty())
            return fail(error, lineNo, QStringLiteral("setting outside a [device] section"));
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (!applySetting(devices.last(), key, value, lineNo, error))
            return false;
    }
    if (devices.isEmpty())
        return fail(error, lines.size(), QStringLiteral("no [device] section"));
    if (!checkDevice(devices.last(), error))
        return false;
    out = devices;
    return true;
}

void resolveLinks(QList<DeviceSpec> &specs, const QString &folder)
{
    const QDir base(folder);
    for (DeviceSpec &spec : specs) {
        // An empty link means that none is wanted and must stay empty, because start() asks for a
        // link wherever the text is not empty. An absolute path comes back unchanged.
        if (!spec.link.isEmpty())
            spec.link = base.absoluteFilePath(spec.link);
    }
}

std::shared_ptr<SimulatedDevice> makeDevice(const DeviceSpec &spec, QString *error)
{
    std::shared_ptr<SimulatedDevice> device;
    if (spec.kind == QLatin1String("dravel"))
        device = std::make_shared<DravelMeter>(spec.number);
    else if (spec.kind == QLatin1String("km5"))
        device = std::make_shared<Km5Meter>(spec.number);
    else if (spec.kind == QLatin1String("tem106"))
        device = std::make_shared<Tem106Meter>(spec.number);
    else if (spec.kind == QLatin1String("collector"))
        device = std::make_shared<Us2Collector>(spec.number);
    else if (spec.kind == QLatin1String("sectorcollector"))
        device = std::make_shared<SectorCollector>(spec.number);
    else if (spec.kind == QLatin1String("adapter"))
        device = std::make_shared<NetworkAdapter>(spec.number);
    if (!device) {
        fail(error, spec.line, QStringLiteral("unknown device kind \"%1\"").arg(spec.kind));
        return nullptr;
    }
    QString why;
    // The device gets the keys that the parser did not know. A refusal is reported at the section
    // header, since the map no longer tells the line of a key.
    if (!device->configure(spec.settings, &why)) {
        fail(error, spec.line, why);
        return nullptr;
    }
    device->setFaults(spec.faults);
    return device;
}

namespace {

// The modem's faults are the line's: any device behind it may set them.
void putBehindModem(HayesModemFront &modem, const DeviceSpec &spec, std::shared_ptr<SimulatedDevice> device)
{
    modem.addDeviceAt(spec.modem, std::move(device));
    // Zero means not given and leaves the modem as it is, so a second device on the bus without
    // these keys does not undo what the first one set.
    if (spec.modemDropEvery != 0)
        modem.dropCarrierEvery(spec.modemDropEvery);
    if (spec.modemConnectMs != 0)
        modem.setConnectDelayMs(spec.modemConnectMs);
}

} // namespace

Simulation::~Simulation()
{
    stop();
}

Front *Simulation::frontFor(const DeviceSpec &spec, QString *error)
{
    // Devices on one line share a front: a named pty bus, or one address and port.
    QString key;
    if (spec.transport == QLatin1String("pty") && !spec.bus.isEmpty())
        key = QStringLiteral("pty/") + spec.bus;
    else if (spec.transport != QLatin1String("pty") && spec.port != 0)
        key = spec.transport + QLatin1Char('/') + spec.address + QLatin1Char(':') + QString::number(spec.port);
    if (!key.isEmpty() && frontByKey_.contains(key)) {
        Front *shared = frontByKey_.value(key);
        if ((shared->transport() == QLatin1String("modem")) != !spec.modem.isEmpty()) {
            fail(error, spec.line, QStringLiteral("bus %1: either every device on it is behind the modem or none").arg(spec.bus));
            return nullptr;
        }
        // The front was made from the first device on the line, so its speed and echo come from
        // that one; those of later devices are not looked at.
        return shared;
    }

    std::unique_ptr<Front> front;
    if (!spec.modem.isEmpty()) {
        front = std::make_unique<HayesModemFront>(spec.speed);
    } else if (spec.transport == QLatin1String("pty")) {
        auto pty = std::make_unique<PtyFront>(spec.speed);
        pty->setEcho(spec.echo);
        front = std::move(pty);
    } else if (spec.transport == QLatin1String("udp")) {
        front = std::make_unique<UdpFront>(spec.address, spec.port);
    } else {
        front = std::make_unique<TcpFront>(spec.address, spec.port);
    }
    Front *raw = front.get();
    fronts_.push_back(std::move(front));
    if (!key.isEmpty())
        frontByKey_.insert(key, raw);
    return raw;
}

bool Simulation::start(const QList<DeviceSpec> &specs, QString *error)
{
    stop();
    for (const DeviceSpec &spec : specs) {
        std::shared_ptr<SimulatedDevice> device = makeDevice(spec, error);
        if (!device) {
            stop();
            return false;
        }
        Front *front = frontFor(spec, error);
        if (!front) {
            stop();
            return false;
        }
        if (auto *modem = dynamic_cast<HayesModemFront *>(front))
            putBehindModem(*modem, spec, device);
        else
            front->addDevice(device);
        // The cast is unchecked and relies on checkDevice(), which allows a link on pty devices
        // only. It has to come before the front starts, when the links are made.
        if (!spec.link.isEmpty())
            static_cast<PtyLineFront *>(front)->addLink(spec.link);
        entries_.append({device, front});
    }
    // Network fronts first: an address already in use then stops the start before
    // any pty line has taken over its links from a simulator that runs.
    for (const bool pty : {false, true}) {
        for (const auto &front : fronts_) {
            if ((dynamic_cast<PtyLineFront *>(front.get()) != nullptr) != pty)
                continue;
            QString why;
            if (!front->start(&why)) {
                if (error)
                    *error = why;
                stop();
                return false;
            }
        }
    }
    return true;
}

// Fronts are stopped before they are destroyed, and a second call finds empty lists and does
// nothing. Pointers from frontOf() end here, while a device got from device() lives on as long as
// its holder keeps it.
void Simulation::stop()
{
    for (const auto &front : fronts_)
        front->stop();
    fronts_.clear();
    frontByKey_.clear();
    entries_.clear();
}

QStringList Simulation::startedLines() const
{
    QStringList lines;
    for (const Entry &e : entries_) {
        lines.append(e.front->transport() + QLatin1Char(' ') + QString::number(e.device->number())
                     + QLatin1Char(' ') + e.front->where());
    }
    return lines;
}

// With a number used twice, the first device in scenario order is returned; frontOf() searches in
// the same order, so both speak of the same device.
std::shared_ptr<SimulatedDevice> Simulation::device(uint32_t number) const
{
    for (const Entry &e : entries_) {
        if (e.device->number() == number)
            return e.device;
    }
    return nullptr;
}

Front *Simulation::frontOf(uint32_t number) const
{
    for (const Entry &e : entries_) {
        if (e.device->number() == number)
            return e.front;
    }
    return nullptr;
}

} // namespace sim
