/*
 * Polls one meter by sending a fixed series of requests through the link and decoding each answer
 * into data_, while marks_ and the limit masks record which values arrived. The version request
 * comes first and decides whether the rest are sent; a later request that fails just makes the
 * poll partial. saveRow then builds its update from the marked values, so resetPollState must run
 * before each poll, or values of an earlier one would be written again. Switching polling off ends
 * the series without a write.
 */
#include "exchange/km5/km5poller.h"

#include "exchange/common/answerfields.h"
#include "exchange/common/schemecodes.h"
#include "exchange/km5/km5archivereader.h"
#include "exchange/km5/km5commands.h"
#include "exchange/km5/km5exchange.h"
#include "protocol/messages.h"

namespace exchange::km5 {

namespace {

// The flags and the scheme number both stand at byte 9, but of answers to different commands.
constexpr int FlagsByte = 9;
constexpr quint8 FaultBit = 0x04;
constexpr qint32 FaultFlagsValue = 128;
constexpr int SchemeByte = 9;
constexpr int FirstFloat = 5;

} // namespace

Km5Poller::Km5Poller(ExchangeContext &context) : ctx_(context) {}

void Km5Poller::resetPollState()
{
    // The values themselves stay in data_; without their marks and mask bits the writer passes
    // over them.
    marks_.clear();
    data_.clearLimitMasks();
}

int Km5Poller::poll(const ObjectRow &row)
{
    // saveRow takes the database row from here, so this must be set before the poll starts.
    rowCode_ = row.code;
    return pollMeter();
}

void Km5Poller::readArchive(qint32 number, int request)
{
    Km5ArchiveReader reader(ctx_);
    reader.readArchive(number, request);
}

Km5Poller::Step Km5Poller::ask(const QString &logText, int answerLength)
{
    ctx_.log().logLine(logText);
    switch (exchangeWithTries(ctx_.link(), answerLength, PollTries,
                              [this] { return !ctx_.pollingEnabled(); })) {
    case TryOutcome::Answered: return Step::Answered;
    case TryOutcome::Stopped: return Step::Stopped;
    case TryOutcome::Failed: break;
    }
    return Step::Failed;
}

void Km5Poller::reportFirstAnswer()
{
    WorkerState &flags = ctx_.flags();
    // The flag lives in the context's shared state, so one answer posts the message and later ones
    // stay quiet until the flag is cleared.
    if (flags.LinkReported)
        return;
    flags.LinkReported = true;
    ctx_.postToWorkstation(protocol::WM_LINK_STATE, ctx_.link().settings.comPort,
                           protocol::LinkFirstAnswer);
}

int Km5Poller::pollMeter()
{
    MeterLink &link = ctx_.link();
    link.makeRequest(KM5_VERSION);
    switch (ask(QStringLiteral("Запрос версии:"), ShortAnswerLength)) {
    case Step::Stopped: return PollStopped;
    case Step::Failed:
        // A meter silent to the version request gets the no-answer mark, and none of the further
        // requests is sent.
        saveRow(true);
        return PollNoAnswer;
    case Step::Answered: break;
    }
    // Decoded before the next request is built, because it can replace the link's meter number,
    // against which answers are checked.
    decodeCurrentAnswer(DecodeVersion, ctx_.link().received());
    reportFirstAnswer();

    bool allAnswered = true;
    // One request: false when polling was switched off (the poll ends with 3).
    auto request = [&](const QString &logText, int decodeKind, quint8 command, quint8 p1 = 0,
                       quint8 p2 = 0) {
        link.makeRequest(command, p1, p2);
        const Step step = ask(logText, answerLength(command));
        if (step == Step::Answered)
            decodeCurrentAnswer(decodeKind, ctx_.link().received());
        else if (step == Step::Failed)
            allAnswered = false;
        // A failed request still returns true, so the series goes on and the value just stays
        // unmarked.
        return step != Step::Stopped;
    };

    // The || chain stops at the first request that reports a stop, so the later ones are not sent.
    if (!request(QStringLiteral("Запрос флагов состояния ТС:"), DecodeFlags, KM5_FLAGS)
        || !request(QStringLiteral("Запрос мгновенных значений:"), DecodeInstant, KM5_INSTANT)
        || !request(QStringLiteral("Запрос Дата/Время:"), DecodeScheme, KM5_TOTALS, 0))
        return PollStopped;
    for (int k = 0; k < 4; ++k) {
        for (int l = 0; l < LimitKindCount; ++l) {
            // The kind carries channel and limit: k = 2, l = 1 gives 3 + 2 + 4 = 9.
            // decodeCurrentAnswer takes 9 - 3 = 6 apart again as 6 % 4 = 2 and 6 / 4 = 1.
            if (!request(QStringLiteral("Запрос пороговых значений P:"), DecodePressureLimit + k + 4 * l,
                         KM5_PARAMETER, PressureLimitCodes[k][l], ParameterFloatSize))
                return PollStopped;
        }
    }
    for (int k = 0; k < 4; ++k) {
        for (int l = 0; l < LimitKindCount; ++l) {
            if (!request(QStringLiteral("Запрос пороговых значений t:"), DecodeTemperatureLimit + k + 4 * l,
                         KM5_PARAMETER, TemperatureLimitCodes[k][l], ParameterFloatSize))
                return PollStopped;
        }
    }
    for (int k = 0; k < 2; ++k) {
        for (int l = 0; l < LimitKindCount; ++l) {
            // Two channels make the step 2 instead of 4: k = 1, l = 2 gives 35 + 1 + 4 = 40,
            // decoded from 5 as 5 % 2 = 1 and 5 / 2 = 2.
            if (!request(QStringLiteral("Запрос пороговых значений G:"), DecodeFlowLimit + k + 2 * l,
                         KM5_PARAMETER, FlowLimitCodes[k][l], ParameterFloatSize))
                return PollStopped;
        }
    }
    for (int item = 1; item <= 3; ++item) {
        if (!request(QStringLiteral("Запрос интеграторов:"), DecodeTotal + item - 1, KM5_TOTALS, quint8(item)))
            return PollStopped;
    }

    // The version answer does not count here: if nothing else was answered, the row is left alone
    // and the poll still returns PollPartial.
    const bool anything = marks_.stateFlags || marks_.instantValues || marks_.formula
        || marks_.integrators != 0 || data_.pressure.mask != 0 || data_.temperature.mask != 0
        || data_.flow.mask != 0;
    if (anything)
        saveRow(false);
    return allAnswered ? PollComplete : PollPartial;
}

void Km5Poller::decodeCurrentAnswer(int kind, const quint8 *a)
{
    MeterLink &link = ctx_.link();
    auto setLimit = [&](LimitGroup &group, int k, int l) {
        // The mask has four bits per channel in every group, flow included: k = 1, l = 2 sets bit
        // 6. addLimits in the writer tests the same bit.
        group.mask |= quint16(1u << (l + 4 * k));
        group.values[size_t(k)][size_t(l)] = answerFloat(a, FirstFloat);
    };

    if (kind == DecodeVersion) {
        bool ok = false;
        const quint32 number = answerMeterNumber(a, &ok);
        // An answer whose number is not BCD names no meter: the requested number stays.
        if (ok) {
            link.meterNumber = number;
            data_.meterNumber = number;
        }
        data_.versionText = QByteArray(reinterpret_cast<const char *>(a + 5), 5);
        data_.versionNumber = km5VersionNumber(a + 5);
    } else if (kind == DecodeInstant) {
        marks_.instantValues = true;
        // The floats lie four bytes apart, so the last one, W at i = 10, starts at byte 45.
        for (int i = 0; i < InstantValueCount; ++i)
            data_.instant[size_t(i)] = answerFloat(a, FirstFloat + 4 * i);
    } else if (kind == DecodeFlags) {
        marks_.stateFlags = true;
        // A clear bit stores 0 and the mark is set either way, so the writer also resets an
        // earlier fault in the database.
        data_.FaultFlags = (a[FlagsByte] & FaultBit) ? FaultFlagsValue : 0;
    } else if (kind >= DecodePressureLimit && kind < DecodeTemperatureLimit) {
        // These ranges rely on the order of DecodeKind: each group ends where the next one's first
        // kind begins.
        const int i = kind - DecodePressureLimit;
        setLimit(data_.pressure, i % 4, i / 4);
    } else if (kind >= DecodeTemperatureLimit && kind < DecodeFlowLimit) {
        const int i = kind - DecodeTemperatureLimit;
        setLimit(data_.temperature, i % 4, i / 4);
    } else if (kind >= DecodeFlowLimit && kind < DecodeScheme) {
        const int i = kind - DecodeFlowLimit;
        setLimit(data_.flow, i % 2, i / 2);
    } else if (kind == DecodeScheme) {
        marks_.formula = true;
        // A scheme without a table position is still marked as answered; saveRow checks for
        // NoSchemeIndex before it writes the scheme.
        data_.SchemeIndex = schemeIndexOf(km5SchemeCode(a[SchemeByte]));
    } else if (kind >= DecodeTotal && kind < DecodeTotal + TotalCount) {
        const int t = kind - DecodeTotal;
        // Bit t stands for the total at position t: kind 45 gives t = 1, M1, and sets 0x02.
        marks_.integrators |= quint8(1u << t);
        data_.totals[size_t(t)] = answerFloat(a, FirstFloat);
    }
}

} // namespace exchange::km5
