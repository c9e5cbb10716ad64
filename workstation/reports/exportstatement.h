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
    // Shows the saved file with the desktop's default application; false when no program
    // opened it (the user is then told where the file is). None: the file is not shown.
    std::function<bool(const QString &path)> openFile;
};

class ReportWorkspace;

// The context of the processing window: its header rows, the report font of the
// settings, the desktop's default application.
OfficeExportContext officeExportContext(const ReportWorkspace &workspace);

// The cell map of the workbook export.
ExcelBook statementWorkbook(StatementDocument &doc, int headerRows);
// The paragraphs and tables of the document export.
WordDocumentData statementWordDocument(StatementDocument &doc, const OfficeExportContext &context);

// The name the preview's save dialogs propose: "<meter>_<period>.<ext>", the period the
// dates of its two ends ("01.12.25-31.12.25"; one date when they are one), characters a
// file name cannot hold replaced by '_'. `extension` without the dot.
QString exportFileName(const QString &meterNumber, const QString &from, const QString &to, const QString &extension);

// Saves under `fileName` (".xlsx" or ".docx" appended unless it ends so) and opens the
// file; a file that cannot be written is said through the prompter, and so is where a
// saved file is when no program opened it. The saved name, empty on failure.
QString ExportReportToExcel(StatementDocument &doc, const QString &fileName, const OfficeExportContext &context);
QString ExportReportToWord(StatementDocument &doc, const QString &fileName, const OfficeExportContext &context);

// Whether label i begins a table (a framed left edge), with the table's columns, its
// narrowest framed cell width and its rows as the labels after i give them.
bool MeasureReportTable(const StatementDocument &doc, int i, int &columns, int &narrowest, int &rows);

// The digits of a version text, ',' or '.' as the decimal point; 0 when nothing parses.
double TextToFloat(const QString &text);

} // namespace reports
