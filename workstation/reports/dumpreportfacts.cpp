/*
 * Copies what the reports need from the archive decode state into a self-contained
 * ReportDumpFacts, and words the warning for a badly damaged section from those facts. Flow limits
 * are read out of raw configuration bytes; the other values are taken from decoded fields or
 * derived from the dump header.
 */
#include "workstation/reports/dumpreportfacts.h"

#include "workstation/archives/dumpheaderfacts.h"

#include <cstring>

namespace reports {

namespace {

float floatAt(const std::array<uint8_t, archives::DumpConfigExtraSize> &bytes, size_t at)
{
    float v = 0;
    // Bytes past the end of the array read as 0. The copy avoids an unaligned float access.
    if (at + sizeof v <= bytes.size())
        std::memcpy(&v, bytes.data() + at, sizeof v);   // little-endian, as the dump holds it
    return v;
}

} // namespace

ReportDumpFacts reportFactsOf(const archives::ArchiveDecodeState &state, const QString &sa94ModeText)
{
    ReportDumpFacts f;
    f.isSa94 = state.TypeFlags.IsSa94;
    f.isVisT = state.TypeFlags.IsVisT;
    f.subtypeMaker = state.TypeFlags.IsDravel;
    f.subtypeVk = state.TypeFlags.IsVerilon;
    const char model = char(state.DumpHeader[6]);
    f.amountRows = !f.isSa94 && model != 'B' && model != 'A';
    f.limitsFromPoll = archives::HasKm5Magic(state.DumpHeader) && state.DumpHoldsConfiguration;
    // A mode text given by the caller wins over the decoded one.
    f.sa94ModeText = sa94ModeText.isEmpty() ? state.Sa94.Sa94ModeText : sa94ModeText;
    f.flowChannelText = state.FlowChannelText;
    f.flowChannelDiameter = state.FlowChannelDiameter;
    for (size_t k = 0; k < f.damagedRecords.size(); ++k)
        f.damagedRecords[k] = {state.SectionDamageShares[k].damaged, state.SectionDamageShares[k].records};
    for (size_t r = 0; r < 4; ++r)
        for (size_t q = 0; q < 3; ++q) {
            // Each of the 4 rows takes 24 bytes, three min/max pairs of floats: row 1, pair 2 has
            // its minimum at byte 40 and its maximum at 44.
            f.gmin[r][q] = floatAt(state.DumpConfigExtra, 24 * r + 8 * q);
            f.gmax[r][q] = floatAt(state.DumpConfigExtra, 24 * r + 8 * q + 4);
        }
    f.flowChannelKinds = state.FlowChannelKinds;
    f.flowChannelScales = state.FlowChannelScales;
    for (size_t i = 0; i < 4; ++i)
        f.channelFlagWords[i] = state.ChannelFlags[i].flags;
    return f;
}

QString DamagedRecordsWarning(const ReportDumpFacts &facts, ReportKind kind)
{
    // The kind's number is the index into damagedRecords, so ReportKind must keep the order of
    // SectionDamageShares.
    const int k = int(kind);
    if (!facts.mostlyDamaged(k))
        return QString();
    return QStringLiteral("Внимание: более половины записей архива повреждены (%1 из %2), ведомость неполна.")
        .arg(facts.damagedRecords[size_t(k)].first)
        .arg(facts.damagedRecords[size_t(k)].second);
}

} // namespace reports
