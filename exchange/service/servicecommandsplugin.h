#pragma once
// The service commands as the exchange program plugs them into its engine: built
// beside the engine (after the Dravel family, whose session they share), registered
// at once, unregistered when they go.
#include "exchange/dravel/dravelsession.h"
#include "exchange/engine/exchangeengine.h"
#include "exchange/service/servicecommandset.h"

namespace exchange::service {

class ServiceCommandsPlugIn {
public:
    explicit ServiceCommandsPlugIn(ExchangeEngine &engine, dravel::DravelSession *session = nullptr)
        : commands(engine), engine_(engine)
    {
        commands.setDravelSession(session);
        engine.setServiceCommands(&commands);
    }
    ~ServiceCommandsPlugIn() { engine_.setServiceCommands(nullptr); }
    ServiceCommandsPlugIn(const ServiceCommandsPlugIn &) = delete;
    ServiceCommandsPlugIn &operator=(const ServiceCommandsPlugIn &) = delete;

    ServiceCommandSet commands;

private:
    ExchangeEngine &engine_;
};

} // namespace exchange::service
