#pragma once
// The statements of the processing window: the statement service with the preview
// window StatementPreview and the default printer.
#include "workstation/reports/statementservice.h"

#include <memory>

class QWidget;
class StatementExportActions;
class StatementPreview;

namespace ws {
struct WorkstationState;
}

class ProcessingStatements : public reports::StatementService {
public:
    ProcessingStatements(ws::WorkstationState &state, QWidget *parent);
    ~ProcessingStatements() override;

    StatementPreview &previewWindow() { return *preview_; }

    void setHtmlExportEnabled(bool on) override;
    void setWorkingTimeButton(bool visible, const QString &hint) override;

private:
    StatementPreview *preview_;
    std::unique_ptr<StatementExportActions> exports_;
};
