#pragma once
// The regional export as the exchange program plugs it into its engine: registered at
// once, unregistered when it goes (the engine may outlive it).
#include "exchange/engine/exchangeengine.h"
#include "exchange/vis/regionalexporter.h"

namespace exchange::vis {

class RegionalExportPlugIn {
public:
    explicit RegionalExportPlugIn(ExchangeEngine &engine) : exporter(engine), engine_(engine)
    {
        engine.setRegionalExport(&exporter);
    }
    ~RegionalExportPlugIn() { engine_.setRegionalExport(nullptr); }
    RegionalExportPlugIn(const RegionalExportPlugIn &) = delete;
    RegionalExportPlugIn &operator=(const RegionalExportPlugIn &) = delete;

    RegionalExporter exporter;

private:
    ExchangeEngine &engine_;
};

} // namespace exchange::vis
