#pragma once
// The Dravel family as the exchange program plugs it into its engine: the current-data
// poll with its writer and the impulse-input control (sharing one session), and the
// archive reader. The program builds one DravelFamily beside its engine, before the
// engine starts; it registers the family for "Дравел" rows and the impulse-input
// control.
#include "exchange/dravel/archivefamily.h"
#include "exchange/dravel/archivereader.h"
#include "exchange/dravel/dravelpoller.h"
#include "exchange/dravel/dravelsession.h"
#include "exchange/dravel/impulseinputs.h"
#include "exchange/engine/exchangeengine.h"

namespace exchange::dravel {

class DravelFamily {
public:
    explicit DravelFamily(ExchangeEngine &engine)
        : poller(engine, session), inputs(engine, session), archiveReader(engine, &session),
          family(archiveReader, &poller), engine_(engine)
    {
        engine.setFamilyPoller(FamilyDravel, &family);
        engine.setImpulseInputControl(&inputs);
    }
    // The engine may outlive the family (the window that owns it closes last).
    ~DravelFamily()
    {
        engine_.setFamilyPoller(FamilyDravel, nullptr);
        engine_.setImpulseInputControl(nullptr);
    }
    DravelFamily(const DravelFamily &) = delete;
    DravelFamily &operator=(const DravelFamily &) = delete;

    DravelSession session;
    DravelPoller poller;
    DravelImpulseInputs inputs;
    DravelArchiveReader archiveReader;
    DravelArchiveFamily family;

private:
    ExchangeEngine &engine_;
};

} // namespace exchange::dravel
