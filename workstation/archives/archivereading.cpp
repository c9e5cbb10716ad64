/*
 * Reads meters' archives through the exchange program: requests go out as posted messages, and
 * progress and results come back through OnArchiveProgressMessage. Three kinds of reading share
 * this path, told apart by two state flags: a list run (ArchiveReadAll), the automatic download
 * (AutoDownloadRunning) and, with neither set, one selected meter. In the first two,
 * stepAfterResult records a row's result and requests the next marked row until endRun.
 * ReadListRow and ReadListPrevRow are the cursor, 0 meaning no row. Results can arrive while a
 * message box is open, so the order of flag changes and boxes matters.
 */
#include "workstation/archives/archivereading.h"

#include "platform/numformat.h"
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "workstation/core/exchangecontrol.h"
#include "workstation/core/objectlistcolumns.h"
#include "workstation/core/seams/archives.h"
#include "workstation/core/seams/exchange.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"

#include <utility>

namespace ws {

namespace {

constexpr int kCollectorTag = int(protocol::ArchiveRequestBits::Collector);
constexpr qint64 kStopCommand = protocol::ArchiveCmdControl;   // 255 with lParam 0
constexpr qint64 kAutoRestart = 7;

const QString kUnknownType = QStringLiteral("Неизвестный тип счетчика.");

// Why a meter's archive cannot be asked for: the exchange program reads no ТЭМ-106
// archive, which is no unknown type.
QString typeRefusal(const QString &deviceType)
{
    if (deviceType == QStringLiteral("ТЭМ-106"))
        return QStringLiteral("Архив счетчика ТЭМ-106 не читается.");
    return kUnknownType;
}

void say(const QString &text)
{
    prompter().message(kApplicationTitle, text);
}

bool ask(const QString &text)
{
    return prompter().message(kMainCaption, text, Prompter::Question, Prompter::YesNo) == Prompter::Yes;
}

QString connectingText(const QString &number)
{
    return QStringLiteral("Счетчик № ") + number + QStringLiteral(": СОЕДИНЕНИЕ...");
}

} // namespace

// Compared in stepAfterResult as well as shown: there it ends the requests for the remaining rows.
const QString ArchiveReadingRun::ExchangeGoneText =
    QStringLiteral("Ошибка чтения архива. Программа обмена завершила работу.");
const QString ArchiveReadingRun::NotReadText = QStringLiteral("Не читался в этом сеансе");

// Callers take a negative value as a refusal. SA-94 and ВИС.Т give -1 here although
// extensionOfType in the opening code knows a dump extension for them.
int archiveFamilyOf(const QString &deviceType)
{
    if (deviceType == QStringLiteral("Дравел") || deviceType == QStringLiteral("Верилон-ВК"))
        return protocol::FamilyDravel;
    if (deviceType == QStringLiteral("КМ-5"))
        return protocol::FamilyKm5;
    return -1;
}

QString ArchiveReadingRun::progressText(qint64 section, qint64 percent)
{
    static const char *const names[] = {"ЧТЕНИЕ ПОЧАСОВОГО АРХИВА ", "ЧТЕНИЕ ПОСУТОЧНОГО АРХИВА ",
                                        "ЧТЕНИЕ ПОМЕСЯЧНОГО АРХИВА ", "ЧТЕНИЕ ПОГОДОВОГО АРХИВА ",
                                        "ЧТЕНИЕ АРХИВА СОБЫТИЙ "};
    // Sections count from 1 and the table from 0: section 2 at 40 gives "ЧТЕНИЕ ПОСУТОЧНОГО АРХИВА
    // 40%".
    if (section < 1 || section > 5)
        return QString();
    return QString::fromUtf8(names[section - 1]) + QString::number(percent) + QLatin1Char('%');
}

QString ArchiveReadingRun::resultText(qint64 result)
{
    switch (result) {
    case protocol::ArchiveRead: return QStringLiteral("Чтение архива завершено успешно");
    case protocol::ArchiveNoLink: return QStringLiteral("Ошибка чтения архива. Нет связи.");
    case protocol::ArchiveStoppedByUser: return QStringLiteral("Ошибка чтения архива. Прервано пользователем.");
    case protocol::ArchiveReadError: return QStringLiteral("Ошибка чтения архива. Нет ответа.");
    // A damaged archive is a failure the operator must see, not an empty line.
    case protocol::ArchiveDamaged: return QStringLiteral("Ошибка чтения архива. Сбой в архиве.");
    case protocol::ArchiveWriteError: return QStringLiteral("Ошибка чтения архива. Ошибка записи файла.");
    // An unknown code gives an empty text, which markRowsNotReached later takes for a row without
    // a result.
    default: return QString();
    }
}

ArchiveReadingRun::ArchiveReadingRun(WorkstationState &state, ReadingWindowModel &window, ArchiveReadingHost &host,
                                     ExchangeSeam &exchange, ViewsSeam &views, WorkProgress &progress)
    : state_(state), window_(window), host_(host), exchange_(exchange), views_(views), progress_(progress)
{
}

void ArchiveReadingRun::post(quint32 msg, qint64 wParam, qint64 lParam)
{
    exchange_.postToExchange(msg, wParam, lParam);
}

void ArchiveReadingRun::setRowState(int row, const QString &text)
{
    // Row 0 holds the headings and doubles as "no row" in ReadListRow, so it must not be written.
    if (row >= 1 && row < window_.rowCount())
        window_.rows[size_t(row)][6] = text;
}

bool ArchiveReadingRun::runInProgress() const
{
    return state_.ArchiveReadAll || state_.AutoDownloadRunning;
}

void ArchiveReadingRun::clearRowsForRun()
{
    for (int r = 1; r < window_.rowCount(); ++r) {
        auto &row = window_.rows[size_t(r)];
        // Column 1 is the "R" mark, 2 the meter number and 6 the state. Marked rows start empty
        // and the others start as not read; markRowsNotReached relies on that emptiness to find
        // the rows a run did not get to.
        if (!row[2].isEmpty())
            row[6] = row[1] == QLatin1String("R") ? QString() : NotReadText;
    }
}

void ArchiveReadingRun::markRowsNotReached()
{
    for (int r = 1; r < window_.rowCount(); ++r) {
        auto &row = window_.rows[size_t(r)];
        if (!row[2].isEmpty() && row[6].isEmpty())
            row[6] = NotReadText;
    }
}

// Runs the step now, or queues it in order while the quit question is open. A queued step runs
// after the caller has returned, so it must capture values, not references to locals.
void ArchiveReadingRun::whenNoQuestionWaits(std::function<void()> step)
{
    if (quitQuestionOpen_)
        afterQuestion_.push_back(std::move(step));
    else
        step();
}

void ArchiveReadingRun::quitQuestionAnswered(bool closing)
{
    // Cleared first, so that a step which itself calls whenNoQuestionWaits runs at once instead of
    // queueing again.
    quitQuestionOpen_ = false;
    // Moved into a local list, so the loop does not walk a vector that a step could change. When
    // the program is closing the steps are dropped unrun.
    std::vector<std::function<void()>> waiting = std::exchange(afterQuestion_, {});
    if (closing)
        return;
    for (const std::function<void()> &step : waiting)
        step();
}

// ---- one meter ----

void ArchiveReadingRun::readSelectedMeterArchive()
{
    if (state_.meters.meterCount() == 0)
        return;
    // A nonzero result means that the exchange program was not found.
    if (exchange_.FindExchangeWindow()) {
        say(ExchangeControl::NotFoundText);
        return;
    }
    const int row = state_.settings.table.SlctRow;
    const QString number = views_.objectListCell(Cell{row, objectcolumn::MeterNumber});
    if (number.isEmpty()) {
        say(QStringLiteral("Объект не выбран."));
        return;
    }
    state_.ArchiveRequestNumber = number.toInt();
    const QString deviceType = views_.objectListCell(Cell{row, objectcolumn::MeterType});
    const int family = archiveFamilyOf(deviceType);
    if (family < 0) {
        say(typeRefusal(deviceType));
        return;
    }
    // The automatic download gives way: mode 0 posts the stop command and clears
    // AutoDownloadRunning, so the new result is handled as a single meter's.
    if (state_.AutoDownloadRunning)
        StartAutoArchiveRead(0);
    const ObmenSection &o = state_.settings.obmen;
    // A cancelled period cancels the read: a request that says a period was sent
    // would otherwise go out with an old period or none.
    if (o.F_ArhAsk && SendArchiveDateRange() != ws::ArchiveDatesPosted)
        return;
    state_.ArchiveReadActive = true;
    host_.setStatusText(LinkStatusPanel, connectingText(number));
    // OnArchiveProgressMessage accepts a result while this is set and clears it, so one request
    // takes one result.
    resultAwaited_ = true;
    post(protocol::WM_ARCHIVE_READ,
         protocol::makeArchiveRequest(family, o.F_arhiv, o.F_ArhAsk, o.F_wt, o.F_sb, o.F_hr, false),
         state_.ArchiveRequestNumber);
    state_.ReadingWindowShown = true;
}

int ArchiveReadingRun::SendArchiveDateRange()
{
    QString fromText, toText;
    if (!host_.askPeriod(fromText, toText))
        return ws::ArchiveDatesCancelled;
    QDateTime from, to;
    if (!numfmt::parseDateTime(fromText, from) || !numfmt::parseDateTime(toText, to))
        return ws::ArchiveDatesCancelled;
    // The period is widened by a day on each side and the times of day are dropped: 10 to 12 March
    // goes out as 9 to 13 March.
    const protocol::ArchivePeriod period =
        protocol::ArchivePeriod::fromDates(from.date().addDays(-1), to.date().addDays(1));
    post(protocol::WM_ARCHIVE_DATES, period.wParam(), period.lParam());
    return ws::ArchiveDatesPosted;
}

// ---- the reading list ----

void ArchiveReadingRun::FillReadingList(const QString &caption)
{
    ReadingWindowModel &w = window_;
    w.setRowCount(2);
    w.rows[1] = {};
    w.setListHeadings();
    w.columnWidth[4] = state_.settings.splitters.objectList[3].keptWidth;
    w.columnWidth[5] = state_.settings.splitters.objectList[4].keptWidth;
    w.columnHidden = {};
    w.columnHidden[7] = true;
    w.caption = caption;
    w.readEnabled = w.pauseEnabled = w.stopEnabled = true;
    w.pauseChecked = false;
    w.collectorButtonsVisible = false;
    // A list of all meters is never a collector's, whatever the window showed before.
    w.tag = 0;
    state_.ArchiveReadPaused = false;
    listRunEnded_ = false;
    for (const MeterState &m : state_.meters.shown) {
        if (m.SwitchedOff)
            continue;
        const QString number = QString::number(m.Number);
        bool listed = false;
        // The last row is the blank one and is left out of the search. A meter counts as listed
        // when number and type both match; the same number with another type gets its own row.
        for (int r = 1; r < w.rowCount() - 1 && !listed; ++r)
            listed = w.rows[size_t(r)][2] == number && w.rows[size_t(r)][3] == m.DeviceTypeName;
        if (listed)
            continue;
        w.rows.back() = {QString(), QStringLiteral("R"), number, m.DeviceTypeName, m.Street, m.House};
        w.rows.emplace_back();
    }
    if (w.rowCount() > 2)
        w.rows.pop_back();
}

// Flips the all-meters action, and enables the single one when the first is enabled and now
// unchecked. A second call restores the check, which is how a refused toggle is taken back.
void ArchiveReadingRun::undoArhivAllToggle()
{
    const bool checked = !host_.isArhivAllChecked();
    host_.setArhivAllChecked(checked);
    host_.setArhivEnabled(host_.isArhivAllEnabled() && !checked);
}

void ArchiveReadingRun::toggleReadingAllMeters()
{
    undoArhivAllToggle();   // the toggle itself
    if (state_.meters.meterCount() == 0) {
        undoArhivAllToggle();
        return;
    }
    if (!host_.isArhivAllChecked()) {
        stopList();
        return;
    }
    if (state_.AutoDownloadRunning) {
        StartAutoArchiveRead(0);
    } else if (state_.settings.obmen.F_ArhAsk && SendArchiveDateRange() != ws::ArchiveDatesPosted) {
        undoArhivAllToggle();
        return;
    }
    FillReadingList(QStringLiteral("Чтение архива"));
    host_.showReadingWindow();
    // Without this setting the list is shown and nothing is requested until readArchives is
    // called, so there is nothing to pause yet.
    if (!state_.settings.obmen.F_ArhRead) {
        window_.pauseEnabled = false;
        host_.refreshReadingWindow();
        return;
    }
    readArchives();
    host_.collapseReadingWindow();
}

// Ends the list run and closes its window. With ArchiveReadSingle set no question is asked; the
// value 2, given by endRun, marks a run that has already finished, so no stop command is sent for
// it.
void ArchiveReadingRun::stopList()
{
    if (state_.ArchiveReadSingle != 0) {
        if (state_.ArchiveReadAll || state_.ArchiveReadSingle == 1)
            post(protocol::WM_ARCHIVE_READ, kStopCommand, 0);
        state_.ArchiveReadAll = false;
        state_.ArchiveReadSingle = 0;
        if (window_.tag != kCollectorTag) {
            host_.closeReadingWindow();
            return;
        }
        int firstRead = 0;
        for (int r = 1; r < window_.rowCount() && firstRead == 0; ++r) {
            const auto &row = window_.rows[size_t(r)];
            // A successful result begins "Чт", so its second letter is a small т. Progress texts
            // begin "ЧТ" in capitals and the failures in resultText begin "Ош", so neither
            // matches; rewording the success text would break this test.
            if (row[1] == QLatin1String("R") && row[6].size() >= 2 && row[6][1] == QChar(u'т'))
                firstRead = row[2].toInt();
        }
        host_.closeReadingWindow();
        if (firstRead != 0)
            host_.openMeterArchive(firstRead, 0);
        return;
    }
    // The question is skipped when the list has already run to its end. A no flips the action back
    // to checked, and the run goes on.
    if (!(listRunEnded_ && !state_.ArchiveReadAll) && !ask(QStringLiteral("Завершить процесс чтения архива ?"))) {
        undoArhivAllToggle();
        return;
    }
    // Tested again after the question, since the run may have ended while the box was open.
    if (state_.ArchiveReadAll)
        post(protocol::WM_ARCHIVE_READ, kStopCommand, 0);
    state_.ArchiveReadAll = false;
    host_.closeReadingWindow();
}

// Posts the request for ReadListRow, or puts the reason in `refusal` and returns false. It neither
// shows nor records a refusal; RequestNextArchive and stepAfterResult decide that. ReadListPrevRow
// must still name the row whose ">" is to be removed.
bool ArchiveReadingRun::requestRow(QString *refusal)
{
    if (exchange_.FindExchangeWindow()) {
        *refusal = ExchangeControl::NotFoundText;
        return false;
    }
    const int row = state_.ReadListRow;
    if (row <= 0 || row >= window_.rowCount()) {
        *refusal = QStringLiteral("Не выбран ни один счетчик.");
        return false;
    }
    const QString number = window_.rows[size_t(row)][2];
    state_.ArchiveRequestNumber = number.toInt();
    const QString &deviceType = window_.rows[size_t(row)][3];
    const int family = archiveFamilyOf(deviceType);
    if (family < 0) {
        *refusal = typeRefusal(deviceType);
        return false;
    }
    state_.ArchiveReadActive = true;
    const int previous = state_.ReadListPrevRow;
    if (previous > 0 && previous < window_.rowCount())
        window_.rows[size_t(previous)][0].clear();
    window_.rows[size_t(row)][0] = QStringLiteral(">");
    window_.rows[size_t(row)][6].clear();   // the result of an earlier run goes
    host_.setReadingCurrentRow(row);
    host_.setStatusText(LinkStatusPanel, connectingText(number));
    const ObmenSection &o = state_.settings.obmen;
    // The automatic download turns the F_arhiv argument on and the period off, whatever the
    // settings say.
    const bool automatic = state_.AutoDownloadRunning;
    resultAwaited_ = true;
    post(protocol::WM_ARCHIVE_READ,
         protocol::makeArchiveRequest(family, o.F_arhiv || automatic, o.F_ArhAsk && !automatic, o.F_wt, o.F_sb,
                                      o.F_hr, window_.tag == kCollectorTag),
         state_.ArchiveRequestNumber);
    return true;
}

// The return value speaks of this row alone: in a run false comes back even when stepAfterResult
// has gone on to request a later row.
bool ArchiveReadingRun::RequestNextArchive()
{
    QString refusal;
    if (requestRow(&refusal)) {
        host_.refreshReadingWindow();
        return true;
    }
    if (!runInProgress()) {
        say(refusal);
        return false;
    }
    // In a run the row keeps the reason and the run goes on: a meter that cannot be
    // asked for must not hold up the meters after it.
    stepAfterResult(refusal);
    return false;
}

// ---- progress and results ----

void ArchiveReadingRun::resetReadingActions()
{
    const int previous = state_.ReadListPrevRow;
    if (previous > 0 && previous < window_.rowCount())
        window_.rows[size_t(previous)][0].clear();
    state_.ReadListRow = state_.ReadListPrevRow = 0;
    window_.readEnabled = true;
    window_.pauseEnabled = window_.pauseChecked = false;
    window_.stopEnabled = true;
}

// The result of the row being read is recorded and the next marked row asked for;
// refused rows are recorded in turn until a request goes out or the list ends.
void ArchiveReadingRun::stepAfterResult(QString text)
{
    // `text` is reused: a refusal from requestRow becomes the result recorded for that row on the
    // next turn. With rows 1 and 3 marked and row 3 refused, row 1 gets its result, row 3 the
    // refusal, and the run ends.
    for (;;) {
        setRowState(state_.ReadListRow, text);
        if (state_.AutoDownloadRunning && !state_.ArchiveReadAll)
            host_.setStatusText(LinkStatusPanel, QStringLiteral("Счетчик № ") + QString::number(state_.ArchiveRequestNumber)
                                       + QStringLiteral(": ") + text);
        state_.ReadListPrevRow = state_.ReadListRow;
        state_.ReadListRow = window_.NextMarkedReadRow(state_.ReadListPrevRow);
        // A next row number not greater than the previous one means that no marked row is left.
        if (state_.ReadListRow <= state_.ReadListPrevRow)
            break;
        // A missing or vanished exchange program stays missing for the rest of the
        // list: it is not looked for (and started) once per row.
        if (text == ExchangeControl::NotFoundText || text == ExchangeGoneText)
            continue;
        if (requestRow(&text)) {
            host_.refreshReadingWindow();
            return;
        }
    }
    endRun();
}

void ArchiveReadingRun::endRun()
{
    markRowsNotReached();
    if (state_.ArchiveReadAll) {
        // The run flag and the reading status are cleared before the closing box opens, so
        // messages that arrive while it is open no longer find a run.
        state_.ArchiveReadAll = false;
        listRunEnded_ = true;
        endReadingStatus();
        host_.refreshReadingWindow();
        whenNoQuestionWaits([this] {
            say(QStringLiteral("Процесс чтения архива завершен."));
            resetReadingActions();
            host_.refreshReadingWindow();
            // toggleReadingAllMeters unchecks the action and so reaches stopList, where the value
            // 2 closes the window without a question or a stop command.
            if (state_.settings.obmen.F_ArhClose || state_.ArchiveReadSingle != 0) {
                state_.ArchiveReadSingle = 2;
                toggleReadingAllMeters();
            }
        });
        return;
    }
    resetReadingActions();
    state_.AutoDownloadRunning = false;
    endReadingStatus();
    host_.refreshReadingWindow();
    const ObmenSection &o = state_.settings.obmen;
    if (o.F_Ddokach && o.F_DdokShow)
        whenNoQuestionWaits([this] { host_.closeReadingWindowKeepingMinimized(); });
}

// lParam gives wParam its meaning: from 1 to 5 it names a section and wParam is the percentage, at
// 0 wParam is the result code.
void ArchiveReadingRun::OnArchiveProgressMessage(qint64 wParam, qint64 lParam)
{
    const ObmenSection &o = state_.settings.obmen;
    const QString number = QString::number(state_.ArchiveRequestNumber);
    if (lParam >= 1 && lParam <= 5) {
        const QString text = progressText(lParam, wParam);
        host_.setStatusText(LinkStatusPanel, QStringLiteral("Счетчик № ") + number + QStringLiteral(": ") + text);
        if (state_.ArchiveReadAll || (o.F_Ddokach && o.F_DdokShow)) {
            setRowState(state_.ReadListRow, text);
            host_.refreshReadingWindow();
        }
        return;
    }
    if (lParam == kAutoRestart) {
        resetReadingActions();
        state_.AutoDownloadRunning = false;
        state_.AutoDownloadRepeat = true;
        host_.refreshReadingWindow();
        return;
    }
    // A result of a reading this workstation never asked for (another program's
    // request) is not this workstation's to show.
    if (lParam == 0 && std::exchange(resultAwaited_, false))
        takeResult(resultText(wParam));
}

// Treats the loss of the exchange program as the result of the meter being read. In a pause, an
// enabled Pause button shows that takeResult has already recorded this meter's own result, which
// must not be overwritten.
void ArchiveReadingRun::exchangeProgramGone()
{
    if (!state_.ArchiveReadActive)
        return;
    // A paused run whose meter has its result waits for the operator, not for a program.
    if (state_.ArchiveReadAll && state_.ArchiveReadPaused && window_.pauseEnabled)
        return;
    takeResult(ExchangeGoneText);
}

void ArchiveReadingRun::takeResult(const QString &text)
{
    const QString number = QString::number(state_.ArchiveRequestNumber);
    if (state_.ArchiveReadAll) {
        // The result is recorded but the cursor stays, as pauseReading moves it on resuming.
        // Enabling the button again is what lets the operator resume.
        if (state_.ArchiveReadPaused) {
            // This meter's reading has ended; the run waits for the operator.
            host_.setStatusText(LinkStatusPanel, QStringLiteral("Счетчик № ") + number + QStringLiteral(": ") + text);
            setRowState(state_.ReadListRow, text);
            window_.pauseEnabled = true;
            host_.refreshReadingWindow();
            return;
        }
        stepAfterResult(text);
        return;
    }
    if (state_.AutoDownloadRunning) {
        stepAfterResult(text);
        return;
    }
    // While the quit question waits the status bar tells the result; its box follows
    // the answer.
    if (quitQuestionOpen_)
        host_.setStatusText(LinkStatusPanel, QStringLiteral("Счетчик № ") + number + QStringLiteral(": ") + text);
    whenNoQuestionWaits([this, number, text] {
        // The status bar no longer tells of a reading while its result is shown.
        endReadingStatus();
        // QuietArchiveStop, set by StartAutoArchiveRead(0), silences one such box and is then
        // cleared.
        if (!state_.QuietArchiveStop)
            say(QStringLiteral("Счетчик № ") + number + QStringLiteral(":\n") + text);
        state_.QuietArchiveStop = false;
        state_.ReadingWindowShown = false;
    });
}

void ArchiveReadingRun::endReadingStatus()
{
    state_.ArchiveReadActive = false;
    host_.setStatusText(LinkStatusPanel, ExchangeControl::idleStatusText(state_));
}

// ---- the automatic download ----

void ArchiveReadingRun::StartAutoArchiveRead(int mode)
{
    if (mode == 0) {
        state_.QuietArchiveStop = true;
        post(protocol::WM_ARCHIVE_READ, kStopCommand, 0);
        state_.AutoDownloadRunning = false;
        return;
    }
    FillReadingList(QStringLiteral("Ежедневная автодокачка архивов"));
    if (mode == 2 && state_.settings.obmen.F_DdokShow)
        host_.showReadingWindow();
    clearRowsForRun();
    state_.ReadListRow = window_.NextMarkedReadRow(0);
    if (state_.ReadListRow != 0) {
        window_.readEnabled = false;
        RequestNextArchive();
    } else {
        window_.pauseEnabled = false;
        state_.AutoDownloadRunning = false;
    }
    host_.refreshReadingWindow();
}

// ---- the reading window's Read and Pause ----

void ArchiveReadingRun::readArchives()
{
    // Set before the first request, so that a refused first row is stepped over instead of ending
    // in a box.
    state_.ArchiveReadAll = true;
    clearRowsForRun();
    state_.ReadListRow = window_.NextMarkedReadRow(0);
    if (state_.ReadListRow != 0) {
        // The buttons are set before the request: when no marked row can be requested the whole
        // run ends inside RequestNextArchive, and the state left by resetReadingActions must not
        // be overwritten afterwards.
        window_.readEnabled = false;
        window_.pauseEnabled = true;
        RequestNextArchive();
        host_.refreshReadingWindow();
    } else {
        window_.pauseEnabled = false;
        host_.refreshReadingWindow();
        say(QStringLiteral("Не выбран ни один счетчик."));
    }
}

void ArchiveReadingRun::pauseReading(bool nowChecked)
{
    ReadingWindowModel &w = window_;
    w.pauseChecked = nowChecked;
    if (nowChecked) {
        // Set before the question, so a result that arrives while the box is open is recorded
        // without starting the next meter.
        state_.ArchiveReadPaused = true;
        progress_.breathe();
        w.pauseEnabled = false;
        w.caption = QStringLiteral("Чтение архива (Пауза)");
        host_.refreshReadingWindow();
        // The answer is kept for resuming: yes lets the current meter finish, no stops it and has
        // it read again later.
        finishCurrentFirst_ = ask(QStringLiteral("Дождаться окончания чтения архива текущего счетчика ?"));
        if (!finishCurrentFirst_)
            post(protocol::WM_ARCHIVE_READ, kStopCommand, 0);
        return;
    }
    state_.ArchiveReadPaused = false;
    w.caption = QStringLiteral("Чтение архива");
    // After a yes the cursor moves past the finished row; after a no it stays and the same row is
    // requested again. With row 3 current and row 5 the next marked, a yes resumes at 5 and a no
    // at 3.
    if (finishCurrentFirst_) {
        state_.ReadListPrevRow = state_.ReadListRow;
        state_.ReadListRow = w.NextMarkedReadRow(state_.ReadListPrevRow);
    }
    if (state_.ReadListPrevRow < state_.ReadListRow) {
        RequestNextArchive();
        host_.refreshReadingWindow();
        return;
    }
    state_.ArchiveReadAll = false;
    // Lets the closing toggle below pass through stopList without its question, as after endRun.
    listRunEnded_ = true;
    markRowsNotReached();
    endReadingStatus();
    host_.refreshReadingWindow();
    say(QStringLiteral("Процесс чтения архива со всех счетчиков завершен."));
    resetReadingActions();
    host_.refreshReadingWindow();
    if (state_.settings.obmen.F_ArhClose)
        toggleReadingAllMeters();
}

} // namespace ws
