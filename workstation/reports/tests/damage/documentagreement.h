#pragma once
// Whether the documents of one decoded case and period tell one story: the statement's
// table ("Итого" the sum of its printed rows, in their decimals), its readings blocks
// ("Итого" the table's, each count's end less start adding up to it, every place a
// count starts again shown), the HTML protocol (its table's "Итого", "Нарастающим итогом"
// and its notes, the page drawn without scripts), the reference workbook's readings,
// consumption and note and, for a daily statement, the monthly table's rows of the
// months it holds whole.
#include "workstation/reports/reportcontrols.h"

#include <QString>
#include <vector>

namespace reports {
class ReportWorkspace;
class StatementService;
} // namespace reports

namespace reports::testing {

// The counts the documents print, in this order: Q, M1, M2, M3, V1, V2, V3, Tp.
constexpr int kCheckedCounts = 8;

// How many figures of each document were compared, and the readings the period's first
// block starts at and its last block ends at (empty where the statement shows none).
struct DocumentChecks {
    int readings = 0, sums = 0, protocol = 0, workbook = 0, monthly = 0;
    std::vector<QString> start, end;
    std::vector<bool> shown;      // per count: the readings block shows it
    bool tpStartsAtItsHours = false; // the period's first row counts only its hours inside it
};

// After a statement of `kind` was made in `w` by `service`: records a failure for each
// figure that contradicts another. It reads the monthly table and the daily tables of
// the heat systems into `w`, so it comes after every other look at the statement.
DocumentChecks ExpectDocumentsAgree(ReportWorkspace &w, StatementService &service, ReportKind kind);

// A period's readings start where the period before it ended, to the digit: `before`'s
// end against `after`'s start, of each count both show (the operating time of a period
// whose first row counts only its hours inside it, and an hourly day's own count, aside).
void ExpectStartsWhereTheLastEnded(const DocumentChecks &before, const DocumentChecks &after, ReportKind kind,
                                   bool dayCounts);

} // namespace reports::testing
