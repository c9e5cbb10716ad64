/*
 * Polls a meter with two memory reads and keeps neither answer's content, only whether the version
 * came. The request has to be put into the link by makeTemRequest before ask sends it, and poll
 * stores the row's code that saveRow later writes under. Every stop returns PollStopped ahead of
 * saveRow, so the row's mark stays as it was.
 */
#include "exchange/tem106/tem106poller.h"

#include "exchange/tem106/temframe.h"
#include "exchange/tem106/tem106framing.h"
#include "platform/clock.h"
#include "protocol/messages.h"
#include "protocol/requestframe.h"

namespace exchange::tem106 {

namespace {

// The two reads of a poll: 4 bytes of version from 0x015A, 6 bytes of formulas from 0x00CA.
constexpr quint8 VersionAddressHigh = 0x01, VersionAddressLow = 0x5A, VersionBytes = 4;
constexpr quint8 FormulaAddressHigh = 0x00, FormulaAddressLow = 0xCA, FormulaBytes = 6;

} // namespace

Tem106Poller::Tem106Poller(ExchangeContext &context) : ctx_(context) {}

int Tem106Poller::poll(const ObjectRow &row)
{
    rowCode_ = row.code;
    return pollMeter();
}

int Tem106Poller::makeTemRequest(quint8 command, quint8 d0, quint8 d1, quint8 d2, quint8 d3, quint8 d4)
{
    MeterLink &link = ctx_.link();
    const QByteArray frame = makeTemFrame(link.meterNumber, command, {d0, d1, d2, d3, d4});
    link.setRequest(frame);
    return int(frame.size());
}

// Sends the request already in the link up to `tries` times. Polling is checked before each try,
// and a cancelled exchange ends the loop at once; any other failure, such as silence or a bad
// check byte, uses up one try.
Tem106Poller::Step Tem106Poller::ask(int requestLength, int answerLength, int tries)
{
    MeterLink &link = ctx_.link();
    const MeterLink::CancellableWaits cancellable(link);
    for (int t = 0; t < tries; ++t) {
        currentClock().sleepMs(0);
        if (!ctx_.pollingEnabled())
            return Step::Stopped;
        const int r = readAnswer(link, requestLength, answerLength);
        if (r == protocol::ExchangeCancelled)
            return Step::Stopped;
        if (r == protocol::ExchangeOk)
            return Step::Answered;
    }
    return Step::Failed;
}

int Tem106Poller::pollMeter()
{
    const int versionLength =
        makeTemRequest(TEM_READ_MEMORY, VersionAddressHigh, VersionAddressLow, VersionBytes);
    if (!ctx_.pollingEnabled())
        return PollStopped;
    ctx_.log().logLine(QStringLiteral("Запрос версии:"));
    // The answer expected here is 6 + 4 + 1 = 11 bytes. Only a failed version read marks the row
    // as without link.
    switch (ask(versionLength, temReadAnswerLength(VersionBytes), VersionTries)) {
    case Step::Stopped: return PollStopped;
    case Step::Failed:
        saveRow(true);
        return PollNoAnswer;
    case Step::Answered: break;
    }
    WorkerState &flags = ctx_.flags();
    // The flag lives in the context, not in the poller, so later polls post nothing while it stays
    // set.
    if (!flags.LinkReported) {
        flags.LinkReported = true;
        ctx_.postToWorkstation(protocol::WM_LINK_STATE, ctx_.link().settings.comPort,
                               protocol::LinkFirstAnswer);
    }

    const int formulaLength =
        makeTemRequest(TEM_READ_MEMORY, FormulaAddressHigh, FormulaAddressLow, FormulaBytes);
    ctx_.log().logLine(QStringLiteral("Запрос формул расчета в ТС:"));
    // Failed is let through on purpose: the version has already shown that the meter answers, so
    // the row is still marked as linked.
    if (ask(formulaLength, temReadAnswerLength(FormulaBytes), FormulaTries) == Step::Stopped)
        return PollStopped;
    saveRow(false);
    return PollPartial;
}

void Tem106Poller::saveRow(bool noAnswer)
{
    if (!ctx_.database().isOpen())
        return;
    // The write captures copies rather than `this`, so it keeps to this row even if rowCode_
    // changes before it runs.
    const int rowCode = rowCode_;
    DatabaseWrite write = [noAnswer, rowCode](QSqlDatabase &db, QString *error) {
        return writeAnswerMark(db, rowCode, noAnswer, error);
    };
    // A failure is logged, once a cycle, by the database writes themselves.
    ctx_.writeToDatabase(heatSystemWriteKey(rowCode), std::move(write), nullptr);
}

} // namespace exchange::tem106
