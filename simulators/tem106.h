#pragma once
// A simulated TEM-106 meter. It speaks its own frame: 0x55, the address (low 8 bits
// of the meter number), the address negated, the command's two nibbles, a data length
// n, n data bytes and a byte that makes the frame's sum 0. It answers the read-memory
// command 0xF1 (two address bytes, high first, and a count) with a 6-byte head, the
// memory bytes and a check byte, the whole answer summing to 0.
#include "simulators/simulateddevice.h"

namespace sim {

class Tem106Meter : public SimulatedDevice {
public:
    static constexpr int MemorySize = 65536;
    static constexpr int VersionAddress = 0x015A;
    static constexpr int FormulaAddress = 0x00CA;

    explicit Tem106Meter(uint32_t number);

    QString kind() const override;
    uint8_t address() const { return uint8_t(number() & 0xFF); }

    // Frames start with 0x55 and end where their length byte says; a frame whose
    // sum is not 0 is heard (and logged) but not answered.
    int requestLength(const QByteArray &pending) const override;

    void setMemory(int address, const QByteArray &bytes);
    QByteArray memory(int address, int count) const;

    // Scenario keys: version (4 bytes in hex at 0x015A), formulas (6 bytes at 0x00CA).
    bool configure(const QMap<QString, QString> &settings, QString *error) override;

protected:
    QByteArray answer(const QByteArray &request) override;

private:
    QByteArray memoryLocked(int address, int count) const;
    QByteArray memory_;
};

} // namespace sim
