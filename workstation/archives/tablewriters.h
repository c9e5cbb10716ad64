#pragma once
// The table writers of one decoding, in the order the decoder runs them.
namespace archives {

class DecodingSession;
class HourlyAmountsRead;

// ВИС.Т dumps: the flow ranges, diameters and scheme codes of the configuration block.
void DecodeVisTConfigBlock(DecodingSession &session);
// The configuration table (index 33).
void WriteConfigurationTable(DecodingSession &session);
// The events table (index 32) and the empty-pipe periods.
void WriteEventsTable(DecodingSession &session);
// Record tables of 'B' dumps: rows are the meter's readings.
void WriteMainBranchTables(DecodingSession &session);
// Record tables of the other dumps: rows are the amounts of each interval. Large
// hourly tables take their amounts from `amountsRead` when it reads them
// (StartHourlyAmountsRead), else read them themselves.
void WriteSecondBranchTables(DecodingSession &session, HourlyAmountsRead *amountsRead = nullptr);
// The chunks of large hourly tables whose guessed start proved wrong, so that they
// were built again, since the program started.
long long SecondBranchChunksRebuilt();
// The daily tables written as they were built beside the hourly table before them.
long long SecondBranchDailyTablesTakenAhead();

} // namespace archives
