#pragma once
// The Dravel family as the exchange program plugs it into its engine: one session
// shared by the poll, its writer and the impulse-input control. The program builds
// one DravelFamily beside its engine; it registers the poller for "Дравел" rows and
// the impulse-input control, and the family's archive reader is set on its poller.
#include "exchange/dravel/dravelpoller.h"
#include "exchange/dravel/dravelsession.h"
#include "exchange/dravel/impulseinputs.h"
#include "exchange/engine/exchangeengine.h"

namespace exchange::dravel {

class DravelFamily {
public:
    explicit DravelFamily(ExchangeEngine &engine)
        : poller(engine, session), inputs(engine, session)
    {
        engine.setFamilyPoller(FamilyDravel, &poller);
        engine.setImpulseInputControl(&inputs);
    }
    DravelFamily(const DravelFamily &) = delete;
    DravelFamily &operator=(const DravelFamily &) = delete;

    DravelSession session;
    DravelPoller poller;
    DravelImpulseInputs inputs;
};

} // namespace exchange::dravel
