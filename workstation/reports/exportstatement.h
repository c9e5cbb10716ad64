#pragma once
// The statement copied into a workbook (a sheet a page, a row a text line, the column
// from a label's position) or a document (paragraphs with tab runs between the labels
// of a line, tables where labels are framed cells), written as .xlsx or .docx and then
// opened with the desktop's application.
#include "workstation/reports/exportdocument.h"
#include "workstation/reports/exportworkbook.h"
#include "workstation/reports/statementdocument.h"

#include <functional>

namespace reports {

struct OfficeExportContext {
    int headerRows = StatementDocument::kPassportRows;   // rows of the header grid less 1
    QString fontName = QStringLiteral("Arial");          // [Form] OtchetFont
    int fontSize = 8;                                    // [Form] OtchetSize
    std::function<void(int percent)> progress;           // the preview's progress bar; -1 hides it
    std::function<void(const QString &path)> openFile;   // the desktop's default application
};

class ReportWorkspace;

// The context of the processing window: its header rows, the report font of the
// settings, the desktop's default application.
OfficeExportContext officeExportContext(const ReportWorkspace &workspace);

// The cell map of the workbook export.
ExcelBook statementWorkbook(StatementDocument &doc, int headerRows);
// The paragraphs and tables of the document export.
WordDocumentData statementWordDocument(StatementDocument &doc, const OfficeExportContext &context);

// Saves under `fileName` (".xlsx" or ".docx" appended unless it ends so) and opens the
// file; a file that cannot be written is said through the prompter. The saved name,
// empty on failure.
QString ExportReportToExcel(StatementDocument &doc, const QString &fileName, const OfficeExportContext &context);
QString ExportReportToWord(StatementDocument &doc, const QString &fileName, const OfficeExportContext &context);

// Whether label i begins a table (a framed left edge), with the table's columns, its
// narrowest framed cell width and its rows as the labels after i give them.
bool MeasureReportTable(const StatementDocument &doc, int i, int &columns, int &narrowest, int &rows);

// The digits of a version text, ',' or '.' as the decimal point; 0 when nothing parses.
double TextToFloat(const QString &text);

} // namespace reports
