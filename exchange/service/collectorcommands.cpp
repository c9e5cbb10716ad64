// The dialogue with a УС2 data collector: finding it and reading the list of the
// units it polls (listCollectorUnits), clearing its Flash (clearCollectorFlash) and deleting one
// meter's archive folder from its file system (deleteMeterArchive).
#include "exchange/service/servicecommandset.h"

#include "exchange/dravel/dravelcommands.h"
#include "exchange/dravel/dravelframing.h"
#include "exchange/dravel/dravelsession.h"
#include "exchange/service/collectorrequest.h"
#include "exchange/service/familyprobes.h"
#include "platform/clock.h"
#include "protocol/requestframe.h"

#include <optional>

namespace exchange::service {

namespace {

// This counts all tries, the first included, while ClearRetryLimit counts only the repeats after
// the first; hence ClearTries adds 1 and comes to 5.
constexpr int ListRetryLimit = 5;
constexpr int ClearRetryLimit = 4;
constexpr int ClearTries = ClearRetryLimit + 1;
constexpr char CollectorModel = 'F';
constexpr quint8 ControlClearFlash = 18;
constexpr quint8 ClearFlashArgument = 64;
constexpr int ShortAnswer = 16;
constexpr int LongAnswer = 32;
const QString MakerFolder = QStringLiteral("DRAVEL");

// Speeds of the tries after the first one while clearing: 57600, 38400, 19200, 9600.
constexpr int RetrySpeedIndex[] = {3, 2, 1, 0};

enum EraseResult : int { Erased = 0, EraseFailed = 1, EraseStopped = 2 };

} // namespace

// Walks the ports gathered by the last findComPorts, so an empty port list gives false at once.
// The first collector that answers ends the search, even when reading its unit list then fails.
bool ServiceCommandSet::listCollectorUnits()
{
    setRetryCount(ListRetryLimit);
    MeterLink &link = ctx_.link();
    for (int i = 0; i < portList_.size(); ++i) {
        const QString item = portList_.at(i);
        const int n = portNumberOf(item);
        bool found = false;
        for (size_t s = 0; s < SpeedTable.size() && !found; ++s) {
            // A port that will not open at one speed is given up for the remaining speeds too, and
            // the search goes on with the next port.
            if (!openPortAt(n, SpeedTable[s]))
                break;
            announceConnecting(item, SpeedTable[s]);
            link.meterNumber = protocol::UniversalMeterNumber;
            currentClock().sleepMs(0);
            ProbeAnswer answer;
            // An answer alone is not enough: a meter of the same family answers this request too,
            // so the model letter must also match.
            found = askDravelVersion(link, &answer) && answer.model == CollectorModel;
            if (found) {
                // clearCollectorFlash and deleteMeterArchive address the collector by this number
                // and port, so a successful search has to come before them. A later search that
                // finds nothing leaves both values as they were.
                collectorNumber_ = answer.number;
                link.meterNumber = answer.number;
                collectorPort_ = n;
            }
        }
        if (found) {
            const bool listed = readUnitList();
            closeCurrentPort();
            return listed;
        }
        // A port the collector is not on is not left open.
        link.closePort(n);
    }
    return false;
}

bool ServiceCommandSet::readUnitCount(int *count)
{
    MeterLink &link = ctx_.link();
    ctx_.log().logLine(QStringLiteral("Запрос списка опрошенных ВУ:"));
    link.makeRequest(protocol::CMD_US2_UNITS, UnitCountSelector);
    // Forgets the command byte of earlier requests, so that an old 0xFE cannot make a silent
    // collector look like one without units.
    lastAnswerCommand_ = -1;
    if (collectorRequest(protocol::RequestFrameSize, ShortAnswer, ListRetryLimit, false) == Try::Answered) {
        *count = dravel::answerOf(link)[5];
        return true;
    }
    // A collector that polls no units answers with this command byte.
    if (lastAnswerCommand_ == NoUnitsCommand) {
        *count = 0;
        return true;
    }
    return false;
}

bool ServiceCommandSet::readUnitList()
{
    int count = 0;
    if (!readUnitCount(&count))
        return false;
    // The old list survives a failed count request. From here on a failure leaves the list empty,
    // because the new addresses are stored only when every part has arrived.
    units_.clear();
    if (count == 0)
        return true;
    MeterLink &link = ctx_.link();
    ctx_.log().logLine(QStringLiteral("Запрос списка адресов ВУ:"));
    QVector<qint64> addresses;
    // Rounds up to whole answers: for 13 units (13 - 1) / 6 = 2, so k runs over 0, 1, 2 and asks
    // from positions 0, 6 and 12; the last answer yields 13 - 12 = 1 address.
    for (int k = 0; k <= (count - 1) / UnitsPerAnswer; ++k) {
        // The count is a single byte, so the highest start is 6 * 42 = 252: it fits the cast and
        // never meets UnitCountSelector (255).
        link.makeRequest(protocol::CMD_US2_UNITS, quint8(UnitsPerAnswer * k));
        if (collectorRequest(protocol::RequestFrameSize, LongAnswer, ListRetryLimit, false) != Try::Answered)
            return false;
        addresses += decodeUnitAddresses(dravel::answerOf(link), count - UnitsPerAnswer * k);
    }
    units_ = addresses;
    return true;
}

// Sends the request already held by the link until it is answered, the tries run out or a stop
// comes. The answer stays in the link for the caller to decode, so it must be read before the next
// request.
ServiceCommandSet::Try ServiceCommandSet::collectorRequest(int length, int answerLength, int tries,
                                                           bool honourStop,
                                                           const std::function<bool(int)> &beforeRetry)
{
    MeterLink &link = ctx_.link();
    // Declared outside the loop so that, once filled, it lasts through all the tries and ends with
    // the method.
    std::optional<MeterLink::CancellableWaits> cancellable;
    if (honourStop)
        cancellable.emplace(link);
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0 && beforeRetry && !beforeRetry(attempt))
            return Try::Failed;
        currentClock().sleepMs(0);
        if (honourStop && ctx_.flags().StopRequested)
            return Try::Stopped;
        const int result = dravel::readAnswer(link, length, answerLength + 16);
        if (result == protocol::ExchangeCancelled)
            return Try::Stopped;
        if (result == protocol::ExchangeOk)
            return Try::Answered;
        // A rejected answer still shows its command byte, from which readUnitCount recognises a
        // collector without units. The tries go on regardless, and a later silent one does not
        // erase the byte.
        if (result == protocol::ExchangeBadCheck || result == protocol::ExchangeOtherCommand)
            lastAnswerCommand_ = dravel::answerOf(link)[4];
    }
    return Try::Failed;
}

// Attempts count from 1: attempt 1 takes index 3, attempt 2 index 2, attempt 4 index 0. The
// remainder keeps any further attempt inside the four-entry table.
bool ServiceCommandSet::reopenForRetry(int attempt)
{
    const int index = RetrySpeedIndex[(attempt - 1) % 4];
    return openPortAt(collectorPort_, SpeedTable[size_t(index)]);
}

ServiceCommandSet::Try ServiceCommandSet::fileCommand(quint8 sub, const QString &text, int answerLength,
                                                      const std::function<bool(int)> &beforeRetry)
{
    const int length = putCollectorRequest(ctx_.link(), collectorNumber_, sub, text);
    return collectorRequest(length, answerLength, ClearTries, true, beforeRetry);
}

int ServiceCommandSet::clearCollectorFlash()
{
    setRetryCount(ClearRetryLimit);
    MeterLink &link = ctx_.link();
    if (!openPortAt(collectorPort_, SpeedTable[0]))
        return EraseFailed;
    link.meterNumber = collectorNumber_;
    ctx_.log().logLine(QStringLiteral("Очистка Flash-памяти УС2:"));
    link.makeRequest(protocol::CMD_CONTROL, ControlClearFlash, ClearFlashArgument);
    const Try t = collectorRequest(protocol::RequestFrameSize, ShortAnswer, ClearTries, true,
                                   [this](int attempt) { return reopenForRetry(attempt); });
    closeCurrentPort();
    // Try::Answered means only that a valid answer arrived; its contents are not examined.
    return t == Try::Answered ? Erased : t == Try::Stopped ? EraseStopped : EraseFailed;
}

// Opening and closing the port are kept here, so that every early return of eraseMeterFolder still
// passes through the close.
int ServiceCommandSet::deleteMeterArchive(qint32 number)
{
    setRetryCount(ClearRetryLimit);
    MeterLink &link = ctx_.link();
    if (!openPortAt(collectorPort_, SpeedTable[0]))
        return EraseFailed;
    link.meterNumber = collectorNumber_;
    ctx_.log().logLine(QStringLiteral("Очистка архива счетчика № ") + QString::number(number)
                       + QStringLiteral(" с УС2:"));
    const int result = eraseMeterFolder(number);
    closeCurrentPort();
    return result;
}

// Sends the same request again and again, relying on the collector to step to its next entry each
// time. Names are appended to `into` as they come, so after a failure it holds a partial list.
ServiceCommandSet::Try ServiceCommandSet::listEntries(const QString &pattern, QStringList &into)
{
    for (int k = 0; k < MaxListing; ++k) {
        const Try t = fileCommand(NextEntry, pattern, LongAnswer);
        if (t != Try::Answered)
            return t;
        const DirectoryEntry e = decodeDirectoryEntry(dravel::answerOf(ctx_.link()));
        if (e.endOfListing)
            return Try::Answered;
        into.append(e.name);
    }
    ctx_.log().logLine(QStringLiteral("Список файлов УС2 не закончился после %1 записей").arg(MaxListing));
    return Try::Failed;
}

// Each step works in the folder the previous one entered, so the order matters: root, maker's
// folder, meter's folder, its files, back up, then the folder itself. A failure or stop midway
// does not restore the files already deleted.
int ServiceCommandSet::eraseMeterFolder(qint32 number)
{
    auto outcome = [](Try t) { return t == Try::Stopped ? EraseStopped : EraseFailed; };
    // Only this first command changes speed between tries. Those that follow repeat at whichever
    // speed got it answered.
    Try t = fileCommand(ChangeFolder, QStringLiteral("/"), LongAnswer,
                        [this](int attempt) { return reopenForRetry(attempt); });
    if (t != Try::Answered)
        return outcome(t);
    if ((t = fileCommand(ChangeFolder, MakerFolder, LongAnswer)) != Try::Answered)
        return outcome(t);

    QStringList entries;
    if ((t = listEntries(QStringLiteral("."), entries)) != Try::Answered)
        return outcome(t);
    // Folders whose name is not a decimal number are no meter's.
    QString folder;
    for (const QString &name : entries) {
        bool ok = false;
        // Compares values, not text: a folder "00012345" matches meter 12345. The name is kept as
        // the collector gave it, since the later commands need that spelling.
        const qint64 value = name.toLongLong(&ok, 10);
        if (ok && value == number) {
            folder = name;
            break;
        }
    }
    // A meter without a folder is reported as a failure, with nothing deleted.
    if (folder.isEmpty())
        return EraseFailed;

    if ((t = fileCommand(ChangeFolder, folder, LongAnswer)) != Try::Answered)
        return outcome(t);
    QStringList files;
    if ((t = listEntries(QStringLiteral("*"), files)) != Try::Answered)
        return outcome(t);
    for (const QString &file : files) {
        // The delete goes out only after the collector has answered for this same file name; the
        // entry it returns is not decoded.
        if ((t = fileCommand(NextEntry, file, LongAnswer)) != Try::Answered)
            return outcome(t);
        if ((t = fileCommand(DeleteFile, file, ShortAnswer)) != Try::Answered)
            return outcome(t);
    }
    // The folder's name is relative to the maker's folder, so that must be the current one again
    // before DeleteFolder.
    if ((t = fileCommand(ChangeFolder, QStringLiteral(".."), LongAnswer)) != Try::Answered)
        return outcome(t);
    if ((t = fileCommand(DeleteFolder, folder, ShortAnswer)) != Try::Answered)
        return outcome(t);
    return Erased;
}

} // namespace exchange::service
