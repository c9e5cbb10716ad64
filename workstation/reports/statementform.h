#pragma once
// The statement form: one printable statement of the archive processing window built
// as a StatementDocument from the workspace's grids, period and settings. The standard
// and the supplier layout share one builder (the supplier's differences are switches);
// the header-only statement is the passport alone. It also keeps the records the HTML
// protocol reads. GUI thread only (auto-sized labels are measured with the report font).
#include "platform/cell.h"
#include "workstation/reports/statementdocument.h"
#include "workstation/reports/statementrecords.h"

#include <QString>
#include <array>

namespace reports {

class ReportWorkspace;

// Ду of a flow range {Gmin, Gmax} (m3/h) from the nominal-diameter table; 0 when none.
int NominalDiameterFor(float gmin, float gmax);
// A number, finite, of magnitude at most the single-precision maximum.
bool IsUsableFloat(float value);

class StatementForm {
public:
    StatementForm();

    StatementDocument doc;
    StatementRecords records;

    struct PassportRow {
        int shown = 0;
        QString caption;
        QString value;
    };
    std::array<PassportRow, StatementDocument::kPassportRows> PassportRows;
    // Row index (0-based) of "Дата:", "Версия ПО:", "Вельтрано:", "G1min".."G3min" rows; -1 none.
    std::array<int, 6> PassportSpecialRows{};
    int DayNightBand = 0;                     // 0 day, 1 night
    float CurrentRemovalPercent = 0;
    std::array<float, 24> TMinSums{};
    std::array<float, 7> HeatBalance{};       // Qпотр, Q, Qсб.пит, Qф.отк, Qdt<min, QG<min, QG>max
    // The creation failure message of the last build that stopped, empty when none.
    QString failure;

    // Mode 0 standard, 2 the supplier's passport (date at the top right, firmware and
    // product in the page footer, flow channels with their diameters).
    void FillPassport(ReportWorkspace &w, int mode);
    // The passport alone; no page is added.
    void BuildHeaderOnly(ReportWorkspace &w);
    // The standard statement, or with `supplier` the supply utility's layout. False when
    // it stopped (nothing to preview).
    bool BuildStatement(ReportWorkspace &w, bool supplier = false);
    // Drops the pages and labels of the statement (the preview's release).
    void ReleaseStatement() { doc.releasePages(); }

    // The hot-water "t<min" operations on the report grid's row.
    float RemovalPercentFor(const ReportWorkspace &w, int row) const;
    bool AddIfBelowThreshold(const ReportWorkspace &w, Cell at, const QString &value);
    QString ApplyRemovalPercent(const ReportWorkspace &w, int column, const QString &value);

    // Label recipes: a measured label appended to the current page.
    StatementLabel &tableCell(const ReportWorkspace &w, int height, int width, int left, int top, const LabelFrame &edges,
                              const QString &caption, bool bold = false);
    StatementLabel &textLine(const ReportWorkspace &w, int left, int top, const QString &caption);
    StatementLabel &title(const ReportWorkspace &w, int top, const QString &caption);
};

// Width and height in pixels at 96 per inch of a caption in a label's font.
void measureLabel(StatementLabel &label);

} // namespace reports
