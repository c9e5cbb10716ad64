#pragma once
// The workstation's scheme catalogue as the decoder uses it. The catalogue reads the
// firmware date and scheme codes of the dump being decoded from the decoding state.
#include "workstation/archives/decodecontext.h"
#include "workstation/archives/decodestate.h"
#include "workstation/core/schemecatalogue.h"

namespace archives {

// The decoding state as the catalogue's view of the last decoded dump.
class DecodeStateFacts : public ws::DecodedDumpFacts {
public:
    explicit DecodeStateFacts(const ArchiveDecodeState &state) : state_(state) {}
    QDateTime DumpFirmwareDate() const override;
    qint8 headerSchemeCode(int heatSystem) const override;

private:
    const ArchiveDecodeState &state_;
};

class CatalogueSchemeLookup : public SchemeLookup {
public:
    explicit CatalogueSchemeLookup(ws::SchemeCatalogue &catalogue) : catalogue_(catalogue) {}

    QString SchemeCodeText(int8_t code) override { return catalogue_.SchemeCodeText(code); }
    int LastSchemeFlowCount() const override { return catalogue_.LastSchemeFlowCount; }
    int LastSchemePressCount() const override { return catalogue_.LastSchemePressCount; }
    int LastSchemeTempCount() const override { return catalogue_.LastSchemeTempCount; }
    uint8_t SchemeColumnSet(int8_t code) const override { return ws::SchemeCatalogue::SchemeColumnSet(code); }

private:
    ws::SchemeCatalogue &catalogue_;
};

} // namespace archives
