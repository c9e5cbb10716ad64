#pragma once
// The KM-5 family as the exchange program plugs it into its engine: one poller (which
// also reads the archives) registered for "КМ-5" rows while it lives.
#include "exchange/engine/exchangeengine.h"
#include "exchange/km5/km5poller.h"

namespace exchange::km5 {

class Km5Family {
public:
    explicit Km5Family(ExchangeEngine &engine) : poller(engine), engine_(engine)
    {
        engine.setFamilyPoller(FamilyKm5, &poller);
    }
    // The engine may outlive the family (the window that owns it closes last).
    ~Km5Family() { engine_.setFamilyPoller(FamilyKm5, nullptr); }
    Km5Family(const Km5Family &) = delete;
    Km5Family &operator=(const Km5Family &) = delete;

    Km5Poller poller;

private:
    ExchangeEngine &engine_;
};

} // namespace exchange::km5
