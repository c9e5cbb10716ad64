#pragma once
// The TEM-106 family's poller: the meter is only checked for an answer (version, then
// the calculation formulas); the database learns whether it answered (`ошибки`).
#include "exchange/engine/exchangecontext.h"

#include <array>

namespace exchange::tem106 {

class Tem106Poller : public NoFamilyPoller {
public:
    static constexpr int VersionTries = 4;
    static constexpr int FormulaTries = 3;

    explicit Tem106Poller(ExchangeContext &context);

    int poll(const ObjectRow &row) override;

    // Puts the TemFrame for meterNumber into the link's request; returns its length.
    int makeTemRequest(quint8 command, quint8 d0 = 0, quint8 d1 = 0, quint8 d2 = 0, quint8 d3 = 0,
                       quint8 d4 = 0);
    int pollMeter();
    // No answer: `ошибки` true. An answer: `ошибки` false, so a meter that answers
    // again after an outage no longer shows as without link.
    void saveRow(bool noAnswer);

private:
    enum class Step { Answered, Failed, Stopped };
    Step ask(int requestLength, int answerLength, int tries);

    ExchangeContext &ctx_;
    int rowCode_ = 0;
};

} // namespace exchange::tem106
