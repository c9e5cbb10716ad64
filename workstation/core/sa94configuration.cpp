/*
 * Unpacks an SA-94 configuration block and model code into the record's fields, and looks up a
 * channel's diameter and flow limits in a constant table. DecodeConfig stores the channel bytes
 * unchecked, and the range test comes only when ChannelGmax or ChannelDu uses them as indices.
 * DecodeConfig and SetModel write different fields, so either may run first; both return true for
 * failure.
 */
#include "workstation/core/sa94configuration.h"

#include "platform/codepage.h"

#include <array>

namespace {

constexpr int kFlowTableRows = 11;
constexpr int kFlowTableRanges = 11;

struct FlowTableRow {
    int16_t du;
    // Ascending within a row, so a higher RangeIndex means a larger upper limit.
    std::array<float, kFlowTableRanges> gmax;
};

// Nominal diameter in mm and the upper flow limits in m³/h of each range.
constexpr std::array<FlowTableRow, kFlowTableRows> Sa94FlowTable = {{
    {10, {0.25f, 0.32f, 0.4f, 0.5f, 0.6f, 0.8f, 1.0f, 1.25f, 1.6f, 2.0f, 2.5f}},
    {15, {0.6f, 0.8f, 1.0f, 1.25f, 1.6f, 2.0f, 2.5f, 3.2f, 4.0f, 5.0f, 6.0f}},
    {25, {1.6f, 2.0f, 2.5f, 3.2f, 4.0f, 5.0f, 6.0f, 8.0f, 10.0f, 12.5f, 16.0f}},
    {40, {4.0f, 5.0f, 6.0f, 8.0f, 10.0f, 12.5f, 16.0f, 20.0f, 25.0f, 32.0f, 40.0f}},
    {50, {6.0f, 8.0f, 10.0f, 12.5f, 16.0f, 20.0f, 25.0f, 32.0f, 40.0f, 50.0f, 60.0f}},
    {80, {16.0f, 20.0f, 25.0f, 32.0f, 40.0f, 50.0f, 60.0f, 80.0f, 100.0f, 125.0f, 160.0f}},
    {100, {25.0f, 32.0f, 40.0f, 50.0f, 60.0f, 80.0f, 100.0f, 125.0f, 160.0f, 200.0f, 250.0f}},
    {150, {60.0f, 80.0f, 100.0f, 125.0f, 160.0f, 200.0f, 250.0f, 320.0f, 400.0f, 500.0f, 600.0f}},
    {200, {100.0f, 125.0f, 160.0f, 200.0f, 250.0f, 320.0f, 400.0f, 500.0f, 600.0f, 800.0f, 1000.0f}},
    {300, {250.0f, 320.0f, 400.0f, 500.0f, 600.0f, 800.0f, 1000.0f, 1250.0f, 1600.0f, 2000.0f, 2500.0f}},
    {400, {400.0f, 500.0f, 600.0f, 800.0f, 1000.0f, 1250.0f, 1600.0f, 2000.0f, 2500.0f, 3200.0f, 4000.0f}},
}};

} // namespace

uint32_t ReadU32BE(const uint8_t *b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

int32_t ReadI16BE(const uint8_t *b)
{
    // The cast to int16_t restores the sign before widening: bytes FF 9C give 65436, then -100.
    return int16_t(uint16_t(b[0] << 8 | b[1]));
}

bool Sa94Configuration::DecodeConfig(const uint8_t *block)
{
    if (!block)
        return true;
    SerialNumber = ReadU32BE(block);
    // Stored in hundredths, so a raw -100 becomes -1.00.
    ConfigValue1 = float(ReadI16BE(block + 9) * 0.01);
    ConfigValue2 = float(ReadI16BE(block + 13) * 0.01);
    Channels[0] = {block[36], block[37], block[38]};
    Channels[1] = {block[44], block[45], block[46]};
    return false;
}

bool Sa94Configuration::SetModel(const char *code)
{
    if (!code)
        return true;
    // Code and base name are set before the "M" test, so a rejected code still replaces both.
    ModelCode = codepage::fromCp1251(QByteArray(code));
    ModelName = QStringLiteral("SA-94");
    if (code[0] != 'M')
        return true;
    // A code of just "M" has its terminating zero here and keeps the plain name.
    switch (code[1]) {
    case '1': ModelName += QStringLiteral("/1"); break;
    case '3': ModelName += QStringLiteral("/2M"); break;
    case '4': ModelName += QStringLiteral("/3"); break;
    case 'T': ModelName += QStringLiteral("/2"); break;
    default: break;
    }
    return false;
}

float ChannelGmax(const Sa94Channel &c)
{
    if (c.DuIndex >= kFlowTableRows || c.RangeIndex >= kFlowTableRanges)
        return 0.0f;
    return Sa94FlowTable[c.DuIndex].gmax[c.RangeIndex];
}

long double ChannelGmin(const Sa94Channel &c)
{
    // With DuIndex 2, RangeIndex 10 and 4 percent this is 0.04 * 16 = 0.64 m³/h. An index beyond
    // the table gives 0 through ChannelGmax.
    return (long double)c.GminPercent * 0.01L * (long double)ChannelGmax(c);
}

int16_t ChannelDu(const Sa94Channel &c)
{
    // RangeIndex is tested although only the row is read, so a channel without a valid limit
    // reports no diameter either.
    if (c.DuIndex >= kFlowTableRows || c.RangeIndex >= kFlowTableRanges)
        return 0;
    return Sa94FlowTable[c.DuIndex].du;
}
