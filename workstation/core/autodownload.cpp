/*
 * Decides whether an hourly or daily archive reading should start now and hands it to the archives
 * interface. The due tests only read settings, clock and shared state; the check then records the
 * hour or day before starting, so the same period does not come due again. Hourly reading is tried
 * first, and a shown reading window or a running download holds back both.
 */
#include "workstation/core/autodownload.h"

#include "platform/clock.h"
#include "platform/numformat.h"
#include "platform/prompter.h"
#include "workstation/core/seams/archives.h"
#include "workstation/core/workstationstate.h"

namespace ws {

const char *const AutoDownloadSchedule::MissedDailyText =
    "Ежедневная автодокачка архивов не была произведена.\nЗапустить автодокачку архивов ?";

namespace {

constexpr int kHourly = 1;
constexpr int kDaily = 2;

} // namespace

AutoDownloadSchedule::AutoDownloadSchedule(WorkstationState &state, ArchivesSeam &archives)
    : state_(state), archives_(archives)
{
}

bool AutoDownloadSchedule::hourlyDue() const
{
    const ObmenSection &o = state_.settings.obmen;
    if (!o.F_Hdokach || !state_.ExchangeStartedByUs || state_.ExchangeLinkState == 0)
        return false;
    const QTime now = currentClock().now().time();
    // With TH_min 10 and the last download at 13, 14:05 is too early and 14:10 is due. A repeat
    // request bypasses the time test, but not the conditions above.
    return (now.hour() != state_.LastDownloadHour && now.minute() >= o.TH_min) || state_.AutoDownloadRepeat;
}

bool AutoDownloadSchedule::dailyDue() const
{
    const ObmenSection &o = state_.settings.obmen;
    // The daily reading needs link state 2 exactly, where the hourly one accepts any non-zero
    // state.
    if (!o.F_Ddokach || !state_.ExchangeStartedByUs || state_.ExchangeLinkState != 2)
        return false;
    const QDateTime now = currentClock().now();
    const int hour = now.time().hour();
    const int minute = now.time().minute();
    // For 12:30, a time of 12:10 is too early, while 13:05 passes on the hour alone.
    const bool timeReached = hour > o.TD_hr || (hour >= o.TD_hr && minute >= o.TD_min);
    return (now.date().day() != state_.LastDownloadDay && timeReached) || state_.AutoDownloadRepeat;
}

bool AutoDownloadSchedule::AutoDownloadCheck()
{
    const bool busy = state_.ReadingWindowShown || state_.AutoDownloadRunning;
    if (hourlyDue() && !busy) {
        state_.LastDownloadHour = currentClock().now().time().hour();
        start(kHourly);
        return true;
    }
    if (dailyDue() && !busy)
        return startDaily();
    return false;
}

bool AutoDownloadSchedule::startDaily()
{
    ObmenSection &o = state_.settings.obmen;
    const QDate today = currentClock().now().date();
    state_.LastDownloadDay = today.day();
    const QString todayText = numfmt::formatDate(today);
    if (todayText == o.Dt_dok)
        return false;   // today's download has run already (also before a restart)
    // Stored before the question, so a declined download is not offered again today.
    o.Dt_dok = todayText;
    // The hour and the minute are compared separately: a start at 13:05 with the
    // time 12:30 asks nothing.
    if (state_.StartHour >= o.TD_hr && state_.StartMinute >= o.TD_min
        && prompter().message(kMainCaption, QString::fromUtf8(MissedDailyText), Prompter::Question,
                              Prompter::YesNo)
               == Prompter::No)
        return true;
    start(kDaily);
    return true;
}

void AutoDownloadSchedule::start(int kind)
{
    // The repeat request is used up by either kind of start, and the running flag is raised before
    // the call so that it is already set while the reading starts.
    state_.AutoDownloadRepeat = false;
    state_.AutoDownloadRunning = true;
    archives_.StartAutoArchiveRead(kind);
}

} // namespace ws
