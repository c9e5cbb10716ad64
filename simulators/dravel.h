#pragma once
// A simulated Dravel heat computer.
#include "simulators/simulateddevice.h"

namespace sim {

class DravelMeter : public SimulatedDevice {
public:
    explicit DravelMeter(uint32_t number);

    QString kind() const override;

    // Version text at answer bytes 5-10 ("06.54"; a sixth character is optional).
    void setVersion(const QByteArray &text);
    QByteArray version() const;
    // Model letter at answer byte 11.
    void setModel(char letter);
    char model() const;

    // Scenario keys: version, model.
    bool configure(const QMap<QString, QString> &settings, QString *error) override;

protected:
    QByteArray answer(const QByteArray &request) override;

private:
    QByteArray versionAnswer() const;

    QByteArray version_ = "06.54";
    char model_ = 'A';
};

} // namespace sim
