/*
 * Lets report code reach a live scheme catalogue through the ReportSchemes interface by forwarding
 * each call, so reports see the catalogue's current state, its last flow count included.
 */
#pragma once
// The scheme catalogue as the report workspace asks it.
#include "workstation/core/schemecatalogue.h"
#include "workstation/reports/reportseams.h"

namespace reports {

class CatalogueReportSchemes : public ReportSchemes {
public:
    explicit CatalogueReportSchemes(ws::SchemeCatalogue &catalogue) : c_(catalogue) {}
    QString SchemeCodeText(int code) override { return c_.SchemeCodeText(code); }
    int LastSchemeFlowCount() const override { return c_.LastSchemeFlowCount; }
    int SchemeFlowCount(int code) const override { return c_.SchemeFlowCount(code); }
    QString SchemeFormula(const QString &text) const override { return c_.SchemeFormula(text); }
    int SchemeColumnSet(int code) const override { return ws::SchemeCatalogue::SchemeColumnSet(code); }

private:
    // Borrowed, not owned: the catalogue must outlive this adapter.
    ws::SchemeCatalogue &c_;
};

} // namespace reports
