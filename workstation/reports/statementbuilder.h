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
    int blockOf(int r) const;
    const ReadingsBlock *readingsBlock(int r) const;
    const BlockFigures *blockFigures(int r) const;
    std::array<bool, kCounts> shownCounts() const;
    std::vector<const CountChange *> shownChanges(const ReadingsBlock &block) const;
    QString integratorText(int q, int m, int r, bool X, const ReadingsBlock &block, const CountChange *change) const;
    void legends(int r);
    void signatures();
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
};

} // namespace reports
