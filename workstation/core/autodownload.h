#pragma once
// The automatic archive downloads: at every Timer1 tick, before a monitoring pass,
// an hourly and a daily reading of all meters through the exchange program may be
// due. A started download takes the place of that tick's pass.
namespace ws {

struct WorkstationState;
class ArchivesSeam;

class AutoDownloadSchedule {
public:
    AutoDownloadSchedule(WorkstationState &state, ArchivesSeam &archives);

    // AutoDownloadCheck: true when it started a download (or the operator declined
    // today's daily one); the tick then starts no pass.
    bool AutoDownloadCheck();

    static const char *const MissedDailyText;   // the question after a late start

private:
    bool hourlyDue() const;
    bool dailyDue() const;
    bool startDaily();
    void start(int kind);

    WorkstationState &state_;
    ArchivesSeam &archives_;
};

} // namespace ws
