#pragma once
// One build of a full statement (standard or supplier layout) over the statement form:
// the working values of the build and its steps (head, row cells, footer blocks with
// the integrator table and the balance legends, the page test). Used by StatementForm.
#include "workstation/reports/periodfigures.h"
#include "workstation/reports/reportworkspace.h"
#include "workstation/reports/statementform.h"

#include <array>
#include <optional>
#include <vector>

namespace ws {
struct FormSection;
}

namespace reports {

class StatementBuilder {
public:
    StatementBuilder(StatementForm &form, ReportWorkspace &w, bool supplier);
    bool run();

private:
    struct Progress {                 // what a footer changes, kept to move it to a new page
        int y = 0;
        int A = -1;
        int c = 60;
    };

    // The table's cell, the period's first row's hours limited to the period.
    QString cell(Cell at) const;
    // The cell as numbers, the period's first row's hours limited (as cell() shows them).
    CellValue cellValue(Cell at) const;
    int lastRow() const { return w_.reportGrid().rowCount() - 1; }
    int sourceRow(int r) const;
    bool isTotalsRow(int row) const;
    bool hasExtra(int k) const;
    bool shown(int k) const { return cell(Cell{2, k}) == QLatin1String("1"); }
    int order(int j) const;
    QString fmt(double v, const char *standardPattern) const;

    void plan();
    void newPage();
    bool pageFull(int nextY) const;
    void head(int r);
    QString titleText(int r) const;
    void groupCaptions();
    void columnHeadings();
    void rowCells(int r);
    QString keptValue(int column, Cell from, const QString &text, int r);
    QString extraCaption(int k, int r, const QString &text);
    void footer(int r);
    void integratorTable(int r);
    bool splitsAtRestart(int r) const;
    int lastPeriodRow(int r) const;
    int readingRowBefore(int row) const;
    std::vector<int> splitRows(int r) const;
    QString countStart(int at, int last, int col) const;
    QString oldYearsWorkingTime(int at, int last, int col) const;
    // Row q of the readings block (0 captions, 1 end, 2 a new count's start, 3 the
    // reading before it, 4 start, 5 "Сред. нераб.", 6 "Итого"); rows 2 and 3 of the
    // place `split` where a count starts again (0 the first).
    QString integratorText(int q, int m, int r, bool X, size_t split = 0) const;
    double footerFigure(int row, int col) const;
    CountFigures countFigures(int col, int first, int last, int totalRow) const;
    int readingDecimals(int col) const;
    QString workingTimeBefore(int A, int col) const;
    QString goodReading(int row, int col) const;
    void legends(int r);
    void signatures();
    float hoursBelowT1(int first, int last) const;
    void endRecords();
    int bandExtent() const;
    bool headOnlyOnPage(int mark) const;

    StatementForm &f_;
    ReportWorkspace &w_;
    const ws::FormSection &form_;
    const bool supplier_;
    ReportKind kind_;
    bool hourly_, daily_;
    int h_, P_, B_, E_, R_;
    int n_ = 0, L_ = -1;
    bool T_ = false, M_ = false;
    bool headPending_ = true;
    int x_ = 0;
    Progress p_;
    int footerFrom_ = 0;             // the first row the next footer's figures count
    int pageStartLabel_ = 0;
    int headEndLabel_ = 0;
    // The split rows of the last footer asked: every cell of its integrator table asks
    // again, and each answer reads the whole period.
    struct SplitRows {
        int r = -1, A = -1;
        std::vector<int> rows;
    };
    mutable std::optional<SplitRows> splitRows_;
    static constexpr int kUnknownDecimals = -100;
    mutable std::array<int, 24> readingDecimals_ = [] {
        std::array<int, 24> a{};
        a.fill(kUnknownDecimals);
        return a;
    }();
};

} // namespace reports
