#pragma once
// Whether the documents of one decoded case and period tell one story: the statement's
// table "Итого", its readings block ("Итого", and end less start), the HTML protocol's
// table total and "Нарастающим итогом", the reference workbook's consumption and, for a
// daily statement, the monthly table's rows of the months it holds whole.
#include "workstation/reports/reportcontrols.h"

namespace reports {
class ReportWorkspace;
class StatementService;
} // namespace reports

namespace reports::testing {

// How many figures of each document were compared.
struct DocumentChecks {
    int readings = 0, protocol = 0, workbook = 0, monthly = 0;
};

// After a statement of `kind` was made in `w` by `service`: records a failure for each
// figure that contradicts another. It reads the monthly table and the daily tables of
// the heat systems into `w`, so it comes after every other look at the statement.
DocumentChecks ExpectDocumentsAgree(ReportWorkspace &w, StatementService &service, ReportKind kind);

} // namespace reports::testing
