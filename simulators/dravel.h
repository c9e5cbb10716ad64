#pragma once
// A simulated Dravel heat computer: the version and Flash status answers, the current
// data of up to four heat systems (state flags, instant values, formula, channel
// sources, limits, integrators), its measuring blocks (ИБ: address, Ду, flags), the
// list of its valve controllers (РВ-Л) and, as a computing unit, the state of its
// impulse inputs. It keeps a log of the requests addressed to it by name
// ("formula/1", "limits/0/2"), and can be told to leave named requests unanswered.
#include "simulators/simulateddevice.h"

#include <QStringList>
#include <array>
#include <functional>
#include <memory>

namespace sim {

class DravelArchive;
class DravelFrontPanel;
struct DravelPanelValues;

// Raw IEEE bits of a float (instant values and integrators are kept as bits, so a
// scenario can give infinity or NaN).
uint32_t floatBits(float value);

struct DravelLimitGroup {
    std::array<float, 4> G{};     // min, max, dn, dv
    std::array<int16_t, 4> t{};
    std::array<uint8_t, 4> P{};   // raw bytes
};

// One heat system's current data, as the meter sends it.
struct DravelHeatSystem {
    std::array<uint8_t, 6> stateFlags{};      // state-flags answer bytes 8-13
    std::array<uint32_t, 15> instant{};       // W, G1-G3, t1-t4, P1-P3, Gm1-Gm3, 15th
    uint8_t schemeCode = 0;                   // formula answer byte 7
    std::array<uint8_t, 11> sources{};        // sources answer bytes 7-17
    std::array<DravelLimitGroup, 3> limits{};
    int16_t t4Min = 0;
    int16_t t4Dn = 0;
    // Selectors 0..5 and 21: the two floats (at answer bytes 8 and 12) whose sum is
    // the integrator.
    std::array<std::array<uint32_t, 2>, 7> integrators{};
};

// A measuring block (ИБ) of the meter.
struct DravelBlock {
    int32_t address = 0;
    uint8_t dn = 0;       // Ду byte
    uint32_t flags = 0;   // ИБ flags word (bit 0 and bit 28 are read)
};

class DravelMeter : public SimulatedDevice {
public:
    static constexpr int HeatSystemCount = 4;
    static constexpr int BlockCount = 16;
    static constexpr int RvlCapacity = 6;
    static constexpr int ConfigurationBlockSize = 640;

    explicit DravelMeter(uint32_t number);

    QString kind() const override;

    // Version text at answer bytes 5-10 ("06.54"; a sixth character is optional).
    void setVersion(const QByteArray &text);
    QByteArray version() const;
    // Model letter at answer byte 11.
    void setModel(char letter);
    char model() const;

    void setFlashDate(int day, int month, int year);   // two-digit year
    std::array<uint8_t, 3> flashDate() const;          // day, month, two-digit year
    void setHeatSystem(int c, const DravelHeatSystem &data);
    DravelHeatSystem heatSystem(int c) const;
    void setBlock(int k, const DravelBlock &block);
    DravelBlock block(int k) const;
    void setRvlList(const QList<uint32_t> &addresses);  // at most six are sent

    // The 640-byte configuration block at the start of the EEPROM, as the meter keeps
    // it: head slots 0 ... 7 from blocks 0 ... 7 (a slot is used when its block has an
    // address; the count reaches the last used one), and per heat system its scheme
    // code and the flow, pressure and temperature words, whose sources are the blocks
    // of its channel sources (flows electromagnetic). Everything else is 0.
    QByteArray configurationBlock() const;
    void setInputs(uint8_t state);                       // byte 8 of the inputs answer

    // Requests (by name) the meter keeps silent to, e.g. "flash", "formula/1".
    void setUnanswered(const QStringList &names);
    // Names of the requests addressed to this meter, oldest first.
    QStringList requestLog() const;
    void clearRequestLog();

    // Name of a request frame: "version", "flash", "flags/c", "values/c",
    // "formula/c", "sources/c", "ibflags/k", "address/k", "limits/c/g", "t4limits/c",
    // "integrator/c/s", "rvl", "mode/m" (13/4/m; the impulse inputs are "mode/128"),
    // "speed/i", the panel's "key/n" (13/1/n), "display" (13/10), "line/0", "line/2",
    // "restart" (13/13); any other frame "cmd/" and its bytes 4-9 in decimal.
    static QString requestName(const QByteArray &request);

    // The meter's archives (simulators/dravelarchive.h), which answer the archive
    // commands ahead of the current-data set. Scenario keys "archive.*" go to them
    // (and give the meter one when it has none); nullptr takes them away.
    void setArchive(std::shared_ptr<DravelArchive> archive);
    std::shared_ptr<DravelArchive> archive() const;

    // The front panel (simulators/dravelpanel.h) answers the console's control
    // requests (13/1, 13/10, 13/0, 13/2, 13/13); nullptr takes it away. Scenario key
    // "panel = yes" gives the meter the default one, "panel.linebyline = yes" makes it
    // answer the full display request without a display.
    void setFrontPanel(std::shared_ptr<DravelFrontPanel> panel);
    std::shared_ptr<DravelFrontPanel> frontPanel() const;

    // Scenario keys: version, model, flash, rvl, inputs, unanswered, block.K and the
    // per-heat-system keys tsC.flags, tsC.values, tsC.scheme, tsC.sources,
    // tsC.limitsG, tsC.t4limits, tsC.integrators (simulators/README.md). A meter whose
    // archive tells a season keeps its configuration block in its EEPROM.
    bool configure(const QMap<QString, QString> &settings, QString *error) override;

protected:
    QByteArray answer(const QByteArray &request) override;
    // Frames the current-data set does not know (archive commands): the plain
    // answer, or empty for none. Called with the device locked.
    virtual QByteArray answerOther(const QByteArray &request);

    // An answer of `length` bytes: own number, the command, `payload` written at
    // byte 5 onwards by the caller, check bytes at the end.
    QByteArray frame(uint8_t command, int length, const std::function<void(char *)> &fill) const;

private:
    DravelPanelValues panelValues() const;
    bool configureOne(const QString &key, const QString &value, QString *why);
    QByteArray currentDataAnswer(const QByteArray &request, const QString &name) const;
    QByteArray versionAnswer() const;
    QByteArray configurationBlockLocked() const;

    QByteArray version_ = "06.54";
    char model_ = 'A';
    uint8_t flashDay_ = 1, flashMonth_ = 1, flashYear_ = 16;
    std::array<DravelHeatSystem, HeatSystemCount> systems_{};
    std::array<DravelBlock, BlockCount> blocks_{};
    QList<uint32_t> rvl_;
    uint8_t inputs_ = 0;
    QStringList unanswered_;
    QStringList requestLog_;
    std::shared_ptr<DravelArchive> archive_;
    std::shared_ptr<DravelFrontPanel> panel_;
};

} // namespace sim
