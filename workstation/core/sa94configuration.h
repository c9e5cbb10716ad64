#pragma once
// The SA-94 configuration record: what the workstation takes from an SA-94 dump's
// model code and configuration block (serial number, two configuration values, the
// two flow channels), and the table of flow-meter sizes that turns a channel's bytes
// into its nominal diameter and flow limits. The workstation keeps one instance for
// the whole run; each SA-94 dump with a configuration fills it again.
#include <QString>
#include <cstdint>

// One flow channel: row and column of the flow table, lower limit in percent.
struct Sa94Channel {
    uint8_t DuIndex = 0;
    uint8_t RangeIndex = 0;
    uint8_t GminPercent = 0;
};

class Sa94Configuration {
public:
    Sa94Configuration() = default;

    // Fills serial, values and channels from the 256 configuration bytes; true (and
    // nothing changed) for a null block.
    bool DecodeConfig(const uint8_t *block);
    // Model code (zero-terminated) and the name "SA-94" with the suffix of its
    // family; true for a null code or one that does not begin with "M".
    bool SetModel(const char *code);
    void SetModelName(const QString &name) { ModelName = name; }
    QString GetModelCode() const { return ModelCode; }
    QString GetModelName() const { return ModelName; }
    // Channel 1 for index 0, channel 2 for any other.
    Sa94Channel GetChannel(uint8_t index) const { return Channels[index > 1 ? 1 : index]; }

    uint32_t SerialNumber = 0;
    float ConfigValue1 = 0.0f;
    float ConfigValue2 = 0.0f;
    QString ModelCode;
    QString ModelName;
    Sa94Channel Channels[2] = {};
};

// Big-endian numbers of the configuration block.
uint32_t ReadU32BE(const uint8_t *b);
int32_t ReadI16BE(const uint8_t *b);

// Lookups in the flow table (11 diameters, 11 upper limits each). A DuIndex or
// RangeIndex beyond the table gives 0.
float ChannelGmax(const Sa94Channel &c);                 // m³/h
long double ChannelGmin(const Sa94Channel &c);           // m³/h, extended precision
int16_t ChannelDu(const Sa94Channel &c);                 // mm
