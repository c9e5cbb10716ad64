#pragma once
// "Справка ЛОРЭН": the monthly reference workbook. The template Program/Spravka.xlsx
// holds placeholders in braces; the fill replaces them for one meter and period, writes
// each heat system's readings at the start and end of the period and its consumption
// into the block that names its type, hides the blocks of types the meter lacks, and
// saves Report/<type><number><MONTH><year>.xlsx.
#include "workstation/reports/exportworkbook.h"

#include <QDate>
#include <QStringList>
#include <functional>

namespace reports {

class ReportWorkspace;

// "ЯНВАРЬ" .. "ДЕКАБРЬ".
QString referenceMonthName(int month);

// The placeholders and their replacement values of one run. `systemCodes` are the
// Кодсистемы of КодыСистем in table order; each gets a placeholder "{code}".
struct ReferencePlaceholders {
    QStringList texts;     // fixed 0..24, the codes, then "{НЕТ}"
    QStringList values;    // parallel to texts
    int firstCode = 25;    // index of the first code; the codes and "{НЕТ}" start blocks
    // A period that is not of one calendar month: "период с dd.mm.yyyy по dd.mm.yyyy",
    // which stands where the template names the month ("{месяц} {год} г."); empty else.
    QString spanTitle;
};
ReferencePlaceholders referencePlaceholders(const ReportWorkspace &workspace, const QStringList &systemCodes);

// Fills sheet `book.current()` over rows 1..rowsBound-1 and columns 1..columnsBound-1.
// False when a heat system's period ended the fill early. `unmatched` gets the captions
// of the dump's heat systems that no block of the template names.
bool FillReferenceWorkbook(ReportWorkspace &workspace, ExcelBook &book, const ReferencePlaceholders &placeholders,
                           int columnsBound, int rowsBound, QStringList *unmatched = nullptr);

// Кодсистемы of КодыСистем in table order, read on the workstation's connection;
// none when it is not open.
QStringList systemCodesOf(const QString &connectionName);

// The workbook template of an installation: Program/Spravka.xlsx under its folder.
QString referenceTemplatePath(const QString &programDir);

// The whole run of "Справка ЛОРЭН" (makeReferenceWorkbook). Returns the saved file,
// empty when nothing was saved (each reason said through the prompter: a template
// without a block for any heat system of the dump saves nothing); `openFile`
// shows the saved file. A `resultPath` replaces Report/<type><number><MONTH><year>.xlsx,
// a `templatePath` the installation's template.
QString ReferenceWorkbookRun(ReportWorkspace &workspace, const QStringList &systemCodes,
                             const std::function<void(const QString &)> &openFile = {},
                             const QString &resultPath = QString(), const QString &templatePath = QString());

} // namespace reports
