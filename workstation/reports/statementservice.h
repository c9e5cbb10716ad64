#pragma once
// The statements as the report workspace reaches them: the statement form builds, the
// preview (when the window is shown) and the printer are hooks the windows or the
// command-line tool give. The HTML protocol header and the reference workbook belong
// to the exports.
#include "workstation/reports/reportseams.h"
#include "workstation/reports/statementform.h"

#include <functional>

namespace reports {

class StatementService : public ReportStatements {
public:
    StatementForm form;
    // Shows the built statement (modal preview); none: nothing is shown.
    std::function<void(ReportWorkspace &)> preview;
    // Prints the built statement (printer or PDF), false when the printer could not
    // start; none: nothing is printed.
    std::function<bool(const StatementDocument &)> print;
    std::function<void()> closePreviewHook;

    void BuildStatement(ReportWorkspace &w, bool show) override { finish(w, form.BuildStatement(w, false), show); }
    void BuildSupplierStatement(ReportWorkspace &w, bool show) override { finish(w, form.BuildStatement(w, true), show); }
    void BuildHeaderOnly(ReportWorkspace &w, bool show) override
    {
        form.BuildHeaderOnly(w);
        finish(w, true, show);
    }
    bool printStatement() override { return !print || print(form.doc); }
    void ReleaseStatement() override { form.ReleaseStatement(); }
    void closePreview() override
    {
        if (closePreviewHook)
            closePreviewHook();
    }
    // The preview's buttons belong to the preview window (the processing window's
    // statements); a service without that window has none to set.
    void setHtmlExportEnabled(bool on) override { (void)on; }
    void setWorkingTimeButton(bool visible, const QString &hint) override
    {
        (void)visible;
        (void)hint;
    }

private:
    void finish(ReportWorkspace &w, bool built, bool show)
    {
        if (built && show && preview)
            preview(w);
    }
};

} // namespace reports
