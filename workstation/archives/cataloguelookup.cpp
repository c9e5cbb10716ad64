/*
 * Answers from the decoding state: a valid firmware date becomes midnight of that day, and heat
 * systems outside 0..3 get code 0.
 */
#include "workstation/archives/cataloguelookup.h"

namespace archives {

QDateTime DecodeStateFacts::DumpFirmwareDate() const
{
    if (!state_.DumpFirmwareDate.isValid())
        return QDateTime();
    return QDateTime(state_.DumpFirmwareDate, QTime(0, 0));
}

qint8 DecodeStateFacts::headerSchemeCode(int heatSystem) const
{
    if (heatSystem < 0 || heatSystem > 3)
        return 0;
    return qint8(state_.schemeCode(heatSystem));
}

} // namespace archives
