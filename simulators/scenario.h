#pragma once
// Scenario files for metersim (format in simulators/README.md) and the set of running
// fronts they describe.
#include "simulators/front.h"
#include "simulators/simulateddevice.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace sim {

struct DeviceSpec {
    int line = 0;                 // line of its section header, for messages
    QString kind;                 // "dravel"
    uint32_t number = 0;
    QString transport;            // "pty", "udp", "tcp"
    QString bus;                  // pty: devices naming the same bus share one line
    QString address = QStringLiteral("127.0.0.1");
    quint16 port = 0;             // udp/tcp; 0 = any free port
    int speed = 9600;             // pty; 0 = any
    bool echo = false;            // pty: RS-CAN echo
    QString link;                 // pty: symbolic link made to the line's device
    QString modem;                // pty: telephone number of the device behind a modem
    int modemDropEvery = 0;       // modem: every n-th request on line loses the carrier
    int modemConnectMs = 0;       // modem: from the dial to CONNECT
    Faults faults;
    QMap<QString, QString> settings;  // family keys (version, model, ...)
};

// Parses a scenario text; false with *error ("line N: ...") on the first mistake.
bool parseScenario(const QString &text, QList<DeviceSpec> &out, QString *error);
// Relative `link` paths of the devices taken from `folder` (the scenario file's).
void resolveLinks(QList<DeviceSpec> &specs, const QString &folder);

// A device of the named family, configured from its scenario section; nullptr with *error.
std::shared_ptr<SimulatedDevice> makeDevice(const DeviceSpec &spec, QString *error);

class Simulation {
public:
    Simulation() = default;
    ~Simulation();
    Simulation(const Simulation &) = delete;
    Simulation &operator=(const Simulation &) = delete;

    // Builds the devices and starts their fronts; on failure nothing keeps running.
    bool start(const QList<DeviceSpec> &specs, QString *error);
    void stop();

    // One line per device: "pty 12345678 /dev/pts/7", "udp 12345678 127.0.0.2:4001".
    QStringList startedLines() const;
    std::shared_ptr<SimulatedDevice> device(uint32_t number) const;
    Front *frontOf(uint32_t number) const;

private:
    // nullptr with *error when the device cannot join the line its bus names.
    Front *frontFor(const DeviceSpec &spec, QString *error);

    struct Entry {
        std::shared_ptr<SimulatedDevice> device;
        Front *front;
    };
    std::vector<std::unique_ptr<Front>> fronts_;
    QMap<QString, Front *> frontByKey_;
    QList<Entry> entries_;
};

} // namespace sim
