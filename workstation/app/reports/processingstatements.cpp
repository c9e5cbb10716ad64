/*
 * Connects the statement service to its preview window and to the printer by filling the service's
 * callbacks. A preview request hands over the workspace, wires the save buttons on first use and
 * then shows the statement.
 */
#include "workstation/app/reports/processingstatements.h"

#include "workstation/app/reports/exportactions.h"
#include "workstation/app/reports/statementpreview.h"
#include "workstation/reports/statementpainter.h"

#include <QPainter>
#include <QPrinter>

ProcessingStatements::ProcessingStatements(ws::WorkstationState &state, QWidget *parent)
    : preview_(new StatementPreview(state, *this, parent))
{
    preview = [this](reports::ReportWorkspace &w) {
        preview_->setWorkspace(&w);
        // The export actions are made at the first preview and kept; the button handlers reach
        // them through this object.
        if (!exports_) {
            exports_ = std::make_unique<StatementExportActions>(preview_, w, *this);
            preview_->saveExcel = [this] { exports_->saveExcel(); };
            preview_->saveWord = [this] { exports_->saveWord(); };
            preview_->saveHtml = [this] { exports_->saveHtml(); };
        }
        preview_->showStatement();
    };
    print = [](const reports::StatementDocument &doc) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setFullPage(true);
        // Declared after the printer so that it is destroyed first and ends the job while the
        // printer still exists.
        QPainter painter(&printer);
        // The painter is inactive when the printer could not be started, and the caller gets
        // false.
        if (!painter.isActive())
            return false;
        for (int page = 0; page < reports::statementPageCount(doc); ++page) {
            // The printer begins on a fresh page, so three pages need two breaks.
            if (page > 0)
                printer.newPage();
            reports::paintStatementPage(painter, doc, page, printer.resolution());
        }
        return true;
    };
    closePreviewHook = [this] { preview_->close(); };
}

// Defined here, where StatementExportActions is a complete type, as deleting exports_ requires.
ProcessingStatements::~ProcessingStatements() = default;

void ProcessingStatements::setHtmlExportEnabled(bool on)
{
    preview_->setHtmlExportEnabled(on);
}

void ProcessingStatements::setWorkingTimeButton(bool visible, const QString &hint)
{
    preview_->setWorkingTimeButton(visible, hint);
}
