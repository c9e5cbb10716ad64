/*
 * Answers scheme lookups by code or by text from an in-memory map, with one piece of state between
 * calls: the flow count left by the last successful text lookup.
 */
#pragma once
// A scheme catalogue of a few rows for the report workspace, without a database.
#include "workstation/reports/reportseams.h"

#include <map>

namespace reports::testing {

struct FakeSchemeRow {
    QString text;
    int flows = 2;
    QString formula;
};

class FakeReportSchemes : public ReportSchemes {
public:
    // 24 "М[2зв]" (2 flows), 16 "М[1з]" (1 flow), 18 "M[1]" (1 flow).
    FakeReportSchemes()
    {
        rows[24] = {QStringLiteral("М[2зв]"), 2, QStringLiteral("Q=M1*(h1-h2)")};
        rows[16] = {QStringLiteral("М[1з]"), 1, QStringLiteral("Q=M1*(h1-hx)")};
        rows[18] = {QStringLiteral("M[1]"), 1, QStringLiteral("Q=M1*(h1-h2)")};
    }
    std::map<int, FakeSchemeRow> rows;
    QString SchemeCodeText(int code) override
    {
        const auto it = rows.find(code);
        if (it == rows.end())
            return QStringLiteral("Нет");
        // Only a known code updates the count: after 16 and then an unknown code,
        // LastSchemeFlowCount still returns 1.
        flows_ = it->second.flows;
        return it->second.text;
    }
    int LastSchemeFlowCount() const override { return flows_; }
    int SchemeFlowCount(int code) const override
    {
        const auto it = rows.find(code);
        return it == rows.end() ? 0 : it->second.flows;
    }
    QString SchemeFormula(const QString &text) const override
    {
        // Texts are compared exactly and in ascending code order, so of two rows sharing a text
        // the lower code's formula is returned.
        for (const auto &r : rows)
            if (r.second.text == text)
                return r.second.formula;
        return QString();
    }
    // Does not consult the map: a row added to it gets 255, as 18 does, unless its code is handled
    // here.
    int SchemeColumnSet(int code) const override { return code == 24 ? 3 : code == 16 ? 2 : 255; }

private:
    int flows_ = 2;
};

} // namespace reports::testing
