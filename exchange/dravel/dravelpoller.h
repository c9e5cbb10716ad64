#pragma once
// pollMeter: reads the current state of one heat system of a Dravel meter (adapter
// mode, version, Flash status, state flags, instant values, formula, channel sources,
// measuring-block flags, block addresses and Ду, limits, integrators, and the
// valve-controller list when the workstation asked for it), then has it written by
// saveRow. It is the current-data side of the engine's family poller for "Дравел"
// rows (the archive reads are DravelArchiveReader's, see dravelfamily.h).
#include "exchange/dravel/dravelsession.h"
#include "exchange/dravel/dravelwriter.h"
#include "exchange/dravel/statementcache.h"
#include "exchange/engine/exchangecontext.h"

#include <functional>

namespace exchange::dravel {

class DravelPoller : public NoFamilyPoller {
public:
    DravelPoller(ExchangeContext &ctx, DravelSession &session);

    // FamilyPoller
    void resetPollState() override;
    int poll(const ObjectRow &row) override { return pollMeter(row); }
    // The poll of the row's heat system (its Nk); a PollResult, or -1 when the row's
    // heat-system number is not a number (the row is then not polled).
    int pollMeter(const ObjectRow &row);

private:
    enum class Ask { Answered, Failed, Stopped };
    // How the request sequence ended.
    struct Outcome {
        int result = PollComplete;
        bool complete = false;     // every step ran: the data may be written
        bool noAnswer = false;     // the version request got no answer
        int rvlResult = 0;         // exchange result of the last valve-list try
    };

    // Sends the link's request with up to `tries` tries; before each try the
    // line thread takes its commands and polling must still be on.
    Ask ask(int answerLength, int tries, int *lastResult = nullptr);
    // One step of the sequence: logs, builds and asks; a failure makes the poll
    // partial. false when polling was switched off.
    bool step(Outcome &o, const QString &logText, int answerLength, quint8 p1, quint8 p2,
              quint8 p3, const std::function<void(const quint8 *answer)> &onAnswer);

    void runSequence(int c, Outcome &o);
    bool readVersion(Outcome &o);
    bool readFlashStatus(Outcome &o);
    bool readBlockFlags(Outcome &o);
    bool readAddresses(Outcome &o);
    void takeFormula(quint8 code);
    void answerRvlRequest(int result);
    void finishLink();

    ExchangeContext &ctx_;
    DravelSession &session_;
    DravelWriter writer_;
    StatementCache statements_;
    int retries_ = DefaultRetryCount;
};

} // namespace exchange::dravel
