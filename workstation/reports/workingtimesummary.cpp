/*
 * Turns the report grid into a text of working hours by walking its rows once from the start of
 * the period. S gathers the hours of the open line and T the sum of the closed ones; a totals row,
 * or in a daily report the last row, prints the line and resets S. The first row after a closed
 * line gives the next line its date.
 */
#include "workstation/reports/workingtimesummary.h"

#include "platform/numformat.h"
#include "workstation/core/workstationstate.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/reports/periodfigures.h"
#include "workstation/reports/reportworkspace.h"

namespace reports {

namespace col = archives::tablecolumn;

QString WorkingTimeSummary(const ReportWorkspace &w)
{
    const ws::FormSection &form = w.state().settings.form;
    const int threshold = form.Dt1min[0];
    QString text = QStringLiteral("СУММАРНОЕ ВРЕМЯ РАБОТЫ ВУ\n             при t1 < ") + QString::number(threshold)
                   + QStringLiteral(" °С\n\n   ДАТА                      ВРЕМЯ\n\n");
    const bool hourly = w.isChecked(control::kindRadio(ReportKind::Hourly));
    const bool daily = w.isChecked(control::kindRadio(ReportKind::Daily));
    // The loop includes this row. Without hourly it lies one row past the period's end, or two
    // with F_Srednee: an end of 40 gives 41 or 42.
    const int last = hourly ? w.period().end : w.period().end + (form.F_Srednee ? 1 : 0) + 1;
    const ReportGrid &g = w.grid(GridId::Report);
    float S = 0, T = 0;
    bool open = false;
    // A line is printed when it is closed: rows after the last totals row print none.
    QString line;
    for (int row = w.period().begin; row >= 0 && row <= last; ++row) {
        if (!open) {
            line = QStringLiteral("   ") + g.cell(Cell{row, col::Date}) + QString(16, QLatin1Char(' '));
            open = true;
        }
        const bool totals = g.cell(Cell{row, col::Date}) == QStringLiteral("Итого")
            || g.cell(Cell{row, col::Time}) == QStringLiteral("Итого");
        // The closing row's own hours are not added, since the step below is skipped for it.
        if (totals || (daily && row == last)) {
            text += line + numfmt::formatFloat(QStringLiteral("0.00"), S) + QStringLiteral(" час.\n");
            T += S;
            S = 0;
            open = false;
            continue;
        }
        S += HoursBelowT1(g, w.results().Figures.firstRowHours, row, threshold);
    }
    return text + QStringLiteral("\n   ИТОГО:                ") + numfmt::formatFloat(QStringLiteral("0.00"), T)
           + QStringLiteral(" час.");
}

} // namespace reports
