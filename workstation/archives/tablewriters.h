#pragma once
// The table writers of one decoding, in the order the decoder runs them.
namespace archives {

class DecodingSession;

// ВИС.Т dumps: the flow ranges, diameters and scheme codes of the configuration block.
void DecodeVisTConfigBlock(DecodingSession &session);
// The configuration table (index 33).
void WriteConfigurationTable(DecodingSession &session);
// The events table (index 32) and the empty-pipe periods.
void WriteEventsTable(DecodingSession &session);
// Record tables of 'B' dumps: rows are the meter's readings.
void WriteMainBranchTables(DecodingSession &session);
// Record tables of the other dumps: rows are the amounts of each interval.
void WriteSecondBranchTables(DecodingSession &session);

} // namespace archives
