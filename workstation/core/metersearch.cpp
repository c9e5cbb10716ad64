/*
 * Runs the meter search and the collector dialogue as a chain of posted requests and replies, so
 * no call here waits for an answer. Each reply handler updates the reading window model, tells the
 * host to show it and posts the next request. Progress between replies lives in the shared state:
 * CollectorListRow for the unit being listed, ReadListRow and ReadListPrevRow for the archive
 * being deleted. Busy replies from both dialogues share one retry counter and one timer.
 */
#include "workstation/core/metersearch.h"

#include "platform/prompter.h"
#include "protocol/messages.h"
#include "workstation/core/exchangecontrol.h"
#include "workstation/core/seams/archives.h"
#include "workstation/core/seams/exchange.h"
#include "workstation/core/workstationstate.h"

namespace ws {

const QString MeterSearch::BusyGaveUpText =
    QStringLiteral("Программа обмена с ТС занята. Повторите запрос позже.");

namespace {

// The lParam with which the collector replies report failure.
constexpr qint64 kFailed = -1;

void say(const QString &text)
{
    prompter().message(kApplicationTitle, text);
}

} // namespace

QString familyName(qint64 family)
{
    switch (family) {
    case protocol::FamilyDravel: return QStringLiteral("Дравел");
    case protocol::FamilyKm5: return QStringLiteral("КМ-5");
    case protocol::FamilyTem106: return QStringLiteral("ТЭМ-106");
    default: return QString();
    }
}

MeterSearch::MeterSearch(WorkstationState &state, ReadingWindowModel &window, MeterSearchHost &host,
                         ExchangeSeam &exchange, ArchivesSeam &archives, QObject *parent)
    : QObject(parent), state_(state), window_(window), host_(host), exchange_(exchange), archives_(archives)
{
    // Single shot, so each further attempt has to be armed by a new busy reply.
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(BusyRetryDelayMs);
    connect(&retryTimer_, &QTimer::timeout, this, [this] {
        if (retry_)
            retry_();
    });
}

void MeterSearch::post(quint32 msg, qint64 wParam, qint64 lParam)
{
    exchange_.postToExchange(msg, wParam, lParam);
}

// There is one slot for the pending action: a second call before the timer fires replaces the
// first action and restarts the pause.
void MeterSearch::retryLater(const std::function<void()> &again)
{
    retry_ = again;
    retryTimer_.start();
}

// ---- the meter search ----

void MeterSearch::broadcastMeterSearch()
{
    // A non-zero result means the exchange window was not found; nothing is posted then and the
    // flags stay as they were.
    if (exchange_.FindExchangeWindow()) {
        say(ExchangeControl::NotFoundText);
        return;
    }
    // These flags are set as the search starts, before any meter is known; clearSearchFlags drops
    // ReadingWindowShown and ArchiveReadActive again if the search fails.
    state_.ArchiveReadActive = true;
    state_.ArchiveReadSingle = 1;
    post(protocol::WM_METER_SEARCH, 0, 0);
    state_.ReadingWindowShown = true;
}

void MeterSearch::clearSearchFlags()
{
    state_.ReadingWindowShown = false;
    state_.ArchiveReadActive = false;
    host_.setStatusText(LinkStatusPanel, QStringLiteral(" "));
}

// wParam is either SearchFailed, with the reason in lParam, or the family of the found meter, with
// its number in lParam.
void MeterSearch::OnSearchReplyMessage(qint64 wParam, qint64 lParam)
{
    if (wParam != protocol::SearchFailed) {
        busyRetries_ = 0;
        setUpFoundMeter(int(wParam), lParam);
        return;
    }
    if (lParam == protocol::SearchBusy) {
        // With the default limits the 301st busy reply in a row gives up, after 300 pauses of 100
        // ms, so at least 30 seconds.
        if (busyRetries_ < MaxBusyRetries) {
            ++busyRetries_;
            retryLater([this] { broadcastMeterSearch(); });
            return;
        }
        say(BusyGaveUpText);
    } else if (lParam == protocol::SearchNoPort) {
        say(QStringLiteral("Ошибка инициализации порта."));
    } else if (lParam == protocol::SearchNothingFound) {
        say(QStringLiteral("Счетчик не найден."));
    }
    // Reached for every final failure, including a reason without a text of its own. The counter
    // must return to 0 or the next search would start with its retries used up.
    busyRetries_ = 0;
    clearSearchFlags();
}

// Fills the window for exactly one meter, shows it, and then starts reading if the settings ask
// for that.
void MeterSearch::setUpFoundMeter(int family, qint64 number)
{
    if (state_.settings.obmen.F_ArhAsk)
        archives_.SendArchiveDateRange();
    ReadingWindowModel &w = window_;
    // Row 0 holds the headings and row 1 the meter; the rows must exist before rows[1] is written
    // below.
    w.setRowCount(2);
    w.setListHeadings();
    w.columnWidth[4] = state_.settings.splitters.objectList[3].keptWidth;
    w.columnWidth[5] = state_.settings.splitters.objectList[4].keptWidth;
    w.columnHidden = {};
    w.columnHidden[7] = true;
    w.caption = QStringLiteral("Чтение архива");
    w.readEnabled = w.pauseEnabled = w.stopEnabled = true;
    w.pauseChecked = false;
    w.collectorButtonsVisible = false;
    state_.ArchiveReadPaused = false;
    // Column 1 carries the read mark, column 2 the number and column 3 the device name; columns 4
    // and 5 take the street and house if the meter is known.
    w.rows[1] = {QString(), QStringLiteral("R"), QString::number(number), familyName(family)};
    // The address as the object list holds it, when the found meter is one of ours.
    for (const MeterState &m : state_.meters.shown)
        if (m.Number == number && m.DeviceTypeName == familyName(family)) {
            w.rows[1][4] = m.Street;
            w.rows[1][5] = m.House;
            break;
        }
    // Zero marks a directly read meter; showCollectorList sets the Collector value instead.
    w.tag = 0;
    host_.showReadingWindow();
    host_.listArchiveActions();
    // Comes before the refresh because it may switch the pause button off in the model.
    startReadingIfWanted();
    host_.refreshReadingWindow();
    host_.collapseReadingWindow();
}

// Without automatic reading nothing runs yet, so only pause is disabled and the operator can still
// start the reading.
void MeterSearch::startReadingIfWanted()
{
    if (!state_.settings.obmen.F_ArhRead) {
        window_.pauseEnabled = false;
        return;
    }
    archives_.readArchives();
}

void MeterSearch::readArchives()
{
    archives_.readArchives();
}

void MeterSearch::RequestNextArchive()
{
    archives_.RequestNextArchive();
}

// Posts the deletion of the first marked row only. Each ReplyMeterDeleted then moves on to the
// next marked row, so ReadListRow must not change in between.
void MeterSearch::deleteMarkedCollectorArchives()
{
    state_.ReadListRow = window_.NextMarkedReadRow(0);
    // Row 0 is the heading row, so 0 can stand for no marked row.
    if (state_.ReadListRow == 0) {
        say(QStringLiteral("Не выбран ни один архив."));
        return;
    }
    if (prompter().message(kApplicationTitle, QStringLiteral("Удалить выбранные архивы?"), Prompter::Question,
                           Prompter::YesNo)
        != Prompter::Yes)
        return;
    window_.readEnabled = false;
    post(protocol::WM_COLLECTOR, protocol::CollectorDeleteMeter,
         window_.rows[size_t(state_.ReadListRow)][2].toLongLong());
}

void MeterSearch::eraseCollectorMedium()
{
    if (prompter().message(kApplicationTitle, QStringLiteral("Очистить УС2?"), Prompter::Question, Prompter::YesNo)
        != Prompter::Yes)
        return;
    window_.readEnabled = false;
    post(protocol::WM_COLLECTOR, protocol::CollectorClearFlash, 0);
}

// ---- the collector dialogue ----

void MeterSearch::showCollectorList()
{
    window_.collectorButtonsVisible = true;
    window_.tag = int(protocol::ArchiveRequestBits::Collector);
    host_.showReadingWindow();
    host_.listArchiveActions();
}

// The listing runs from unit count to the collector's own number, then one address request per
// unit, and ends with the window shown and reading started if wanted. Deleting and clearing both
// finish by asking for the list again.
void MeterSearch::OnCollectorMessage(qint64 wParam, qint64 lParam)
{
    ReadingWindowModel &w = window_;
    // Any other reply shows that the exchange program is answering, so only consecutive busy
    // replies count towards the limit.
    if (wParam != protocol::ReplyBusy)
        busyRetries_ = 0;
    switch (wParam) {
    case protocol::ReplyUnitCount:
        if (lParam == kFailed) {
            say(QStringLiteral("УС2 не найден"));
            clearSearchFlags();
            archives_.showCollectorBrowser();
            return;
        }
        w.setListHeadings();
        w.columnHidden = {};
        w.columnHidden[4] = w.columnHidden[5] = w.columnHidden[7] = true;
        w.caption = QStringLiteral("Чтение архива с УС2");
        w.readEnabled = w.pauseEnabled = w.stopEnabled = w.deleteEnabled = true;
        w.pauseChecked = false;
        w.collectorButtonsVisible = true;
        // Unit rows start at 1, and this row number is also the unit index sent with
        // CollectorUnitAddress.
        state_.CollectorListRow = 1;
        if (lParam > 0) {
            // Three units give four rows, heading included. The mark in row 1 tells the
            // ReplyOwnNumber step that there are units to ask for.
            w.setRowCount(int(lParam) + 1);
            w.rows[1][1] = QStringLiteral("R");
        } else {
            w.setRowCount(2);
            // A blank instead of the mark makes the ReplyOwnNumber step show an empty list and ask
            // for no addresses.
            w.rows[1] = {QString(), QStringLiteral(" ")};
        }
        host_.refreshReadingWindow();
        post(protocol::WM_COLLECTOR, protocol::CollectorOwnNumber, 0);
        return;
    case protocol::ReplyOwnNumber:
        w.caption = QStringLiteral("Чтение архива с УС2 №%1").arg(lParam);
        if (w.rows[1][1] == QLatin1String("R")) {
            host_.refreshReadingWindow();
            post(protocol::WM_COLLECTOR, protocol::CollectorUnitAddress, state_.CollectorListRow);
            return;
        }
        showCollectorList();
        w.pauseEnabled = w.readEnabled = w.deleteEnabled = false;
        host_.refreshReadingWindow();
        return;
    case protocol::ReplyUnitAddress: {
        const int row = state_.CollectorListRow;
        if (row < 1 || row >= w.rowCount())
            return;   // no item was asked for this row
        state_.ArchiveReadPaused = false;
        w.rows[size_t(row)] = {QString(), QStringLiteral("R"), QString::number(lParam), familyName(protocol::FamilyDravel)};
        state_.CollectorListRow = row + 1;
        // With three units rowCount is 4: after rows 1 and 2 the next address is requested, after
        // row 3 the counter reaches 4 and the list is complete.
        if (state_.CollectorListRow < w.rowCount()) {
            host_.refreshReadingWindow();
            post(protocol::WM_COLLECTOR, protocol::CollectorUnitAddress, state_.CollectorListRow);
            return;
        }
        showCollectorList();
        startReadingIfWanted();
        host_.refreshReadingWindow();
        return;
    }
    case protocol::ReplyMeterDeleted:
        if (lParam == kFailed) {
            w.readEnabled = w.deleteEnabled = true;
            host_.refreshReadingWindow();
            say(QStringLiteral("Ошибка удаления архива с УС2"));
            return;
        }
        state_.ReadListPrevRow = state_.ReadListRow;
        state_.ReadListRow = w.NextMarkedReadRow(state_.ReadListPrevRow);
        // With rows 2 and 5 marked, the reply for row 2 moves on to 5. A result that is not beyond
        // the previous row ends the run.
        if (state_.ReadListRow > state_.ReadListPrevRow) {
            post(protocol::WM_COLLECTOR, protocol::CollectorDeleteMeter,
                 w.rows[size_t(state_.ReadListRow)][2].toLongLong());
            return;
        }
        say(QStringLiteral("Процесс удаления архивов завершен."));
        state_.ReadListRow = state_.ReadListPrevRow = 0;
        w.readEnabled = true;
        w.pauseEnabled = w.pauseChecked = false;
        w.stopEnabled = w.deleteEnabled = true;
        host_.refreshReadingWindow();
        // The collector's contents have changed, so its list is read afresh.
        post(protocol::WM_COLLECTOR, protocol::CollectorReadList, 0);
        return;
    case protocol::ReplyFlashCleared:
        w.readEnabled = w.deleteEnabled = true;
        host_.refreshReadingWindow();
        if (lParam == kFailed) {
            say(QStringLiteral("УС2 не очищен"));
            return;
        }
        say(QStringLiteral("УС2 очищен. Перезапустите УС2 и нажмите 'OK'"));
        // Uses the retry timer, so the list request goes out after the pause and replaces any
        // retry still pending.
        retryLater([this] { post(protocol::WM_COLLECTOR, protocol::CollectorReadList, 0); });
        return;
    case protocol::ReplyBusy:
        if (lParam != protocol::SearchBusy)
            return;
        if (busyRetries_ >= MaxBusyRetries) {
            busyRetries_ = 0;
            say(BusyGaveUpText);
            clearSearchFlags();
            return;
        }
        ++busyRetries_;
        // The list request is what is sent again, so the dialogue resumes from its beginning
        // whichever request met the busy reply.
        retryLater([this] { post(protocol::WM_COLLECTOR, protocol::CollectorReadList, 0); });
        return;
    default:
        return;
    }
}

} // namespace ws
