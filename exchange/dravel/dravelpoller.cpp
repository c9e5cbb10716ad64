/*
 * Takes one heat system of a meter through a fixed series of requests, decodes each answer into
 * the shared session's PollData and notes in Marks that it came. After the version and Flash
 * status, which end the poll when they fail, a failed request only makes the result partial and
 * the series goes on; switching polling off ends it at any point. The writer gets the data only
 * when the series reached its end and Marks holds something. pollMeter does not clear Marks
 * itself, so resetPollState has to run between rows, or marks of an earlier row would pass old
 * values off as new.
 */
#include "exchange/dravel/dravelpoller.h"

#include "exchange/dravel/dravelanswers.h"
#include "exchange/dravel/dravelcommands.h"
#include "exchange/link/modem.h"
#include "protocol/messages.h"
#include "protocol/requestframe.h"

#include <QSqlQuery>
#include <QVariant>

namespace exchange::dravel {

namespace {

constexpr int FlashStatusTries = 11;
// Attempts count from 0, so the redial comes after attempt 9 fails and leaves one last try,
// attempt 10, on the new call.
constexpr int FlashRedialAfter = 10;   // failed tries before a modem line is redialled
constexpr int RvlAdapterSilent = 4;    // WM_RVL_LIST result: the adapter did not answer

// Request 16 (data block) parameters.
constexpr quint8 BlockInstant = 0;
constexpr quint8 BlockAddress = 1;
constexpr quint8 BlockFormula = 10;
constexpr quint8 BlockSources = 11;
constexpr quint8 BlockLimits = 20;
constexpr quint8 BlockT4Limits = 21;

} // namespace

DravelPoller::DravelPoller(ExchangeContext &ctx, DravelSession &session)
    : ctx_(ctx), session_(session), writer_(ctx, session)
{
}

// PollData keeps its old values here; with the marks gone they no longer count as answered.
void DravelPoller::resetPollState()
{
    session_.Marks.clear();
}

// Every try sends the request already built in the link, so the caller must build it first.
// lastResult keeps the caller's value when polling stops before a try ends, and it never receives
// ExchangeCancelled.
DravelPoller::Ask DravelPoller::ask(int answerLength, int tries, int *lastResult)
{
    MeterLink &link = ctx_.link();
    const MeterLink::CancellableWaits cancellable(link);
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (!ctx_.pollingEnabled())
            return Ask::Stopped;
        const int r = exchangeRequest(link, answerLength);
        if (r == protocol::ExchangeCancelled)
            return Ask::Stopped;
        if (lastResult)
            *lastResult = r;
        if (r == protocol::ExchangeOk)
            return Ask::Answered;
    }
    return Ask::Failed;
}

// Returns true after a failure too, so that the caller goes on to the next request; false means
// polling was stopped and the caller must return at once. Nothing here raises the result again, so
// one failed step keeps the poll partial even if all later ones are answered.
bool DravelPoller::step(Outcome &o, const QString &logText, int answerLength, quint8 p1, quint8 p2,
                        quint8 p3, const std::function<void(const quint8 *)> &onAnswer)
{
    MeterLink &link = ctx_.link();
    ctx_.log().logLine(logText);
    link.makeRequest(protocol::CMD_READ_BLOCK, p1, p2, p3);
    switch (ask(answerLength, retries_)) {
    case Ask::Answered:
        onAnswer(answerOf(link));
        return true;
    case Ask::Failed:
        o.result = PollPartial;
        return true;
    case Ask::Stopped:
        o.result = PollStopped;
        return false;
    }
    return false;
}

int DravelPoller::pollMeter(const ObjectRow &row)
{
    bool numeric = false;
    const int c = row.Nk.trimmed().toInt(&numeric);
    // The number travels as one request byte: 256 would be cut to 0 and address another heat
    // system. Such a row returns -1 before anything is sent.
    if (!numeric || c < 0 || c > 255) {
        ctx_.log().logLine(QStringLiteral("Ошибка: номер контура \"%1\"").arg(row.Nk));
        return -1;
    }
    MeterLink &link = ctx_.link();
    const bool network = link.settings.comPort == 0;
    ctx_.log().logLine(QString());
    if (network) {
        // Over a network the adapter is switched to mode 1 before the requests, and finishLink
        // sets it back to 0. When the switch fails nothing more is asked, and a waiting valve-list
        // request is answered with 4.
        const int mode = setExchangeMode(ctx_, 1);
        if (mode != 0) {
            writer_.saveRow(row.code, SaveNoAnswer);
            answerRvlRequest(RvlAdapterSilent);
            return mode;
        }
    }

    Outcome o;
    runSequence(c, o);
    // Runs however the sequence ended, a stop included, and before the database is written.
    if (network)
        finishLink();
    if (o.noAnswer)
        writer_.saveRow(row.code, SaveNoAnswer);
    // A sequence can run to its end with every step after the version unanswered; then Marks may
    // be empty, no data row is written and RvlListRequested stays set.
    if (o.complete && session_.Marks.any()) {
        writer_.saveRow(row.code, SavePollData);
        answerRvlRequest(o.rvlResult);
    }
    return o.result;
}

void DravelPoller::runSequence(int c, Outcome &o)
{
    DravelPollData &d = session_.PollData;
    AnsweredMarks &m = session_.Marks;
    MeterLink &link = ctx_.link();
    // Limits, integrators and instant values are not reset, so after a failed step they still hold
    // an earlier poll's numbers; only Marks tells which are fresh.
    d.resetScheme();
    const bool overModem = link.settings.comPort != 0 && link.settings.modemType != 0;
    retries_ = overModem ? ModemRetryCount : DefaultRetryCount;
    session_.RetryCount = retries_;
    if (!ctx_.pollingEnabled()) {
        o.result = PollStopped;
        return;
    }
    if (!readVersion(o) || !readFlashStatus(o))
        return;

    const quint8 system = quint8(c);
    // readBlockFlags copies bits in with |=, which cannot clear a bit left from an earlier poll.
    d.IbErrorWord = 0;
    o.result = PollComplete;
    if (!step(o, QStringLiteral("Запрос флагов состояния ТС:"), ShortAnswer, BlockInstant, system,
              StateFlagsSelector, [&](const quint8 *a) {
                  m.stateFlags = true;
                  decodeStateFlags(a, d);
              }))
        return;
    if (!step(o, QStringLiteral("Запрос мгновенных значений:"), LongAnswer, BlockInstant, system,
              InstantSelector, [&](const quint8 *a) {
                  m.instantValues = true;
                  decodeInstant(a, d);
              }))
        return;
    if (!step(o, QStringLiteral("Запрос формул расчета в ТС:"), ShortAnswer, BlockFormula, system, 0,
              [&](const quint8 *a) { takeFormula(schemeCodeOf(a)); }))
        return;
    if (!step(o, QStringLiteral("Запрос источников G,t,P:"), MediumAnswer, BlockSources, system, 0,
              [&](const quint8 *a) {
                  m.sources = true;
                  decodeSources(a, d);
              }))
        return;
    // The block numbers come from the channel sources; without a fresh answer the requests would
    // go to the blocks of an earlier poll.
    if (m.sources && (!readBlockFlags(o) || !readAddresses(o)))
        return;

    const QString limitsText = QStringLiteral("Запрос пороговых значений:");
    for (int g = 0; g < 3; ++g) {
        if (!step(o, limitsText, LongAnswer, BlockLimits, system, quint8(g), [&](const quint8 *a) {
                // One bit for each group: 1, 2 and 4, so 7 when all three were answered.
                m.limitGroups |= quint8(1u << g);
                decodeLimits(a, g, d);
            }))
            return;
    }
    if (!step(o, limitsText, MediumAnswer, BlockT4Limits, system, 0, [&](const quint8 *a) {
            m.t4Limits = true;
            decodeT4Limits(a, d);
        }))
        return;

    // Versions below ThirdVolumeVersion are not asked for the last integrator, V3: six answers
    // give the mask 0x3F, seven give 0x7F.
    const int integrators = d.VersionNumber >= ThirdVolumeVersion ? IntegratorCount : IntegratorCount - 1;
    for (int j = 0; j < integrators; ++j) {
        if (!step(o, QStringLiteral("Запрос интеграторов:"), MediumAnswer, BlockInstant, system,
                  IntegratorSelectors[size_t(j)], [&](const quint8 *a) {
                      m.integrators |= quint8(1u << j);
                      decodeIntegrator(a, j, d);
                  }))
            return;
    }

    if (ctx_.flags().RvlListRequested) {
        ctx_.log().logLine(QStringLiteral("Запрос списка РВ-Л:"));
        link.makeRequest(protocol::CMD_RVL_LIST);
        // Asked without step because the workstation is told the exchange result of the last try,
        // which step does not pass on.
        switch (ask(MediumAnswer, retries_, &o.rvlResult)) {
        case Ask::Answered:
            m.rvlList = true;
            decodeRvlList(answerOf(link), d);
            break;
        case Ask::Failed:
            o.result = PollPartial;
            break;
        case Ask::Stopped:
            o.result = PollStopped;
            return;
        }
    }
    // Set even when steps failed: it says that each was tried, while o.result says whether they
    // were answered.
    o.complete = true;
}

bool DravelPoller::readVersion(Outcome &o)
{
    MeterLink &link = ctx_.link();
    link.makeRequest(protocol::CMD_VERSION);
    ctx_.log().logLine(QStringLiteral("Запрос версии: ") + requestNumberText(link));
    // One try more than the other requests get: 4 by default, 6 over a modem.
    switch (ask(ShortAnswer, retries_ + 1)) {
    case Ask::Stopped:
        o.result = PollStopped;
        return false;
    case Ask::Failed:
        o.result = PollNoAnswer;
        o.noAnswer = true;
        return false;
    case Ask::Answered:
        break;
    }
    DravelPollData &d = session_.PollData;
    const VersionAnswer v = dravel::decodeVersion(answerOf(link));
    decodeVersion(answerOf(link), d);
    // An answer to the universal number names the meter.
    if (v.numberValid)
        link.meterNumber = v.number;
    if (!ctx_.flags().LinkReported) {
        ctx_.flags().LinkReported = true;
        ctx_.postToWorkstation(protocol::WM_LINK_STATE, link.settings.comPort, protocol::LinkFirstAnswer);
    }
    return true;
}

// Meters from version 6.54 on keep the date of their Flash, which tells the form of
// their pressure limits; a poll whose Flash status stays unanswered writes nothing.
bool DravelPoller::readFlashStatus(Outcome &o)
{
    DravelPollData &d = session_.PollData;
    if (d.VersionNumber < FlashStatusVersion) {
        // No Flash date: whole units, not the date another meter left behind.
        d.FlashDate = protocol::PackedDate();
        return true;
    }
    MeterLink &link = ctx_.link();
    link.makeRequest(protocol::CMD_FLASH_STATUS);
    ctx_.log().logLine(QStringLiteral("Чтение регистра статуса Flash: ") + requestNumberText(link));
    const bool overModem = link.settings.comPort != 0 && link.settings.modemType != 0;
    const MeterLink::CancellableWaits cancellable(link);
    for (int attempt = 0; attempt < FlashStatusTries; ++attempt) {
        if (!ctx_.pollingEnabled()) {
            o.result = PollStopped;
            return false;
        }
        // Leaves the loop with a partial result, not a stopped one; o.complete stays false, so no
        // poll data is written.
        if (ctx_.flags().StopRequested)
            break;
        const int r = exchangeRequest(link, ShortAnswer);
        if (r == protocol::ExchangeCancelled) {
            // Stopped as the look before the next try would find it.
            if (ctx_.pollingEnabled())
                break;
            o.result = PollStopped;
            return false;
        }
        if (r == protocol::ExchangeOk) {
            d.FlashDate = decodeFlashDate(answerOf(link));
            return true;
        }
        if (attempt + 1 == FlashRedialAfter && overModem)
            link.modem().redialLast();
    }
    o.result = PollPartial;
    return false;
}

// Flags of the measuring blocks that serve the scheme's channels; a block serving
// several channels is asked once.
bool DravelPoller::readBlockFlags(Outcome &o)
{
    DravelPollData &d = session_.PollData;
    for (int i = 0; i < SourceIndexCount; ++i) {
        if (!sourceTakesPart(i, d))
            continue;
        const int block = blockOf(d, i);
        int earlier = -1;
        for (int j = 0; j < i && earlier < 0; ++j) {
            if (sourceTakesPart(j, d) && blockOf(d, j) == block)
                earlier = j;
        }
        // The low half of the word holds one bit per source index and the high half another, 16
        // places up. If index 3 shares the block of index 0, bit 0 is copied to bit 3 and bit 16
        // to bit 19. A block whose request failed is not asked again; its bits are copied as they
        // stand.
        if (earlier >= 0) {
            d.IbErrorWord |= ((d.IbErrorWord >> earlier) & 1u) << i;
            d.IbErrorWord |= ((d.IbErrorWord >> (16 + earlier)) & 1u) << (16 + i);
            continue;
        }
        if (!step(o, QStringLiteral("Запрос флагов состояния ИБ%1:").arg(block), LongAnswer, BlockInstant,
                  quint8(block), IbFlagsSelector, [&](const quint8 *a) {
                      session_.Marks.ibFlags = true;
                      applyIbFlags(ibFlagsOf(a), i, d);
                  }))
            return false;
    }
    return true;
}

// Unlike the block flags, all ten indexes are asked, including those outside the scheme and those
// sharing a block, so a full set of answers gives addressBits 0x3FF.
bool DravelPoller::readAddresses(Outcome &o)
{
    DravelPollData &d = session_.PollData;
    for (int i = 0; i < SourceIndexCount; ++i) {
        if (!step(o, QStringLiteral("Запрос адресов и ДУ:"), MediumAnswer, BlockAddress, quint8(blockOf(d, i)), 0,
                  [&](const quint8 *a) {
                      session_.Marks.addressBits |= quint16(1u << i);
                      decodeAddress(a, i, d);
                  }))
            return false;
    }
    return true;
}

// A code of the scheme table counts as the formula answer; the scheme catalogue
// gives its channel counts and its index.
void DravelPoller::takeFormula(quint8 code)
{
    DravelPollData &d = session_.PollData;
    d.SchemeCode = code;
    if (!isKnownSchemeCode(code)) {
        d.resetScheme();
        // Must follow resetScheme, which clears this flag. The formula mark stays unset for an
        // unknown code.
        d.HeatSystemAbsent = code >= NoHeatSystemCode;
        return;
    }
    // Set before the catalogue is read: a known code with no catalogue row still counts as
    // answered, with index 0 and zero counts. If several rows share the code, the one with the
    // lowest index is taken.
    session_.Marks.formula = true;
    const QSqlQuery *q = statements_.prepared(ctx_.database(), QByteArrayLiteral("scheme"), [] {
        return QStringLiteral("SELECT \"индекс\", \"число температур\", \"число расходов\", \"число давлений\""
                       " FROM \"КодыСхем\" WHERE \"Цифровое\" = ? ORDER BY \"индекс\" LIMIT 1");
    });
    NativeSelect row(q);
    if (row.bind(1, int(code)) && row.next()) {
        d.SchemeIndex = row.intAt(0);
        d.TemperatureCount = row.intAt(1);
        d.FlowCount = row.intAt(2);
        d.PressureCount = row.intAt(3);
        d.SchemeFlag = schemeClearsFlowBits(d.SchemeIndex);
    }
}

void DravelPoller::answerRvlRequest(int result)
{
    if (!ctx_.flags().RvlListRequested)
        return;
    // Cleared before posting, so one request from the workstation gets one answer.
    ctx_.flags().RvlListRequested = false;
    ctx_.postToWorkstation(protocol::WM_RVL_LIST, 0, result);
}

void DravelPoller::finishLink()
{
    // The mode goes back while the network peer is still held, since this exchange needs the link.
    setExchangeMode(ctx_, 0);
    ctx_.link().releaseNetworkPeer(ctx_.flags().LinkReported);
}

} // namespace exchange::dravel
