#pragma once
// A scheme catalogue for the archive tests: a few rows given by the test, the fixed
// column-set table, no database.
#include "workstation/archives/decodecontext.h"

#include <QString>
#include <map>

namespace archives::testing {

struct FakeSchemeRow {
    QString text;
    int flows = 0;
    int pressures = 0;
    int temperatures = 0;
};

class FakeSchemes : public SchemeLookup {
public:
    // Rows: 23 "М[3зв]" (3, 3, 3), 24 "М[2зв]" (2, 2, 2), 16 "М[1з]" (1, 2, 2),
    // 0 "М[0]" (2, 2, 2), 1 "M1234567" (2, 2, 2), 18 "М[1]" (1, 2, 2).
    FakeSchemes();
    std::map<int, FakeSchemeRow> rows;

    QString SchemeCodeText(int8_t code) override;
    int LastSchemeFlowCount() const override { return flows_; }
    int LastSchemePressCount() const override { return pressures_; }
    int LastSchemeTempCount() const override { return temperatures_; }
    uint8_t SchemeColumnSet(int8_t code) const override;

private:
    int flows_ = 0, pressures_ = 0, temperatures_ = 0;
};

} // namespace archives::testing
