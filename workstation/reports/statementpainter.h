#pragma once
// The one painter of a statement: the preview, the printer and PDF draw its pages
// through it. A page is the page header (passport and date pair), the page's band
// under it and the page footer at the bottom of the printable height.
#include "workstation/reports/statementdocument.h"

#include <QString>

class QPainter;

namespace reports {

// Pages a document prints: its bands, or the passport alone as one page.
int statementPageCount(const StatementDocument &doc);
// Draws page `page` (0-based) with the painter's origin at the paper's top-left
// corner; `dotsPerInch` is the device's resolution.
void paintStatementPage(QPainter &painter, const StatementDocument &doc, int page, double dotsPerInch);
// Writes every page to a PDF file with the fonts embedded. The file appears only when
// it is complete. False with `error` set when it cannot be written.
bool writeStatementPdf(const StatementDocument &doc, const QString &path, QString *error = nullptr);

} // namespace reports
