#pragma once
// The TEM-106 family as the exchange program plugs it into its engine: one poller
// registered for "ТЭМ-106" rows while it lives (TEM-106 archives are not read).
#include "exchange/engine/exchangeengine.h"
#include "exchange/tem106/tem106poller.h"

namespace exchange::tem106 {

class Tem106Family {
public:
    explicit Tem106Family(ExchangeEngine &engine) : poller(engine), engine_(engine)
    {
        engine.setFamilyPoller(FamilyTem106, &poller);
    }
    // The engine may outlive the family (the window that owns it closes last).
    ~Tem106Family() { engine_.setFamilyPoller(FamilyTem106, nullptr); }
    Tem106Family(const Tem106Family &) = delete;
    Tem106Family &operator=(const Tem106Family &) = delete;

    Tem106Poller poller;

private:
    ExchangeEngine &engine_;
};

} // namespace exchange::tem106
