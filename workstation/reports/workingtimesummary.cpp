#include "workstation/reports/workingtimesummary.h"

#include "platform/numformat.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/reportworkspace.h"

namespace reports {

QString WorkingTimeSummary(const ReportWorkspace &w)
{
    const ws::FormSection &form = w.state().settings.form;
    const int threshold = form.Dt1min[0];
    QString text = QStringLiteral("СУММАРНОЕ ВРЕМЯ РАБОТЫ ВУ\n             при t1 < ") + QString::number(threshold)
                   + QStringLiteral(" °С\n\n   ДАТА                      ВРЕМЯ\n\n");
    const bool hourly = w.isChecked(control::kindRadio(ReportKind::Hourly));
    const bool daily = w.isChecked(control::kindRadio(ReportKind::Daily));
    const int last = hourly ? w.period().end : w.period().end + (form.F_Srednee ? 1 : 0) + 1;
    const ReportGrid &g = w.grid(GridId::Report);
    float S = 0, T = 0;
    bool open = false;
    // A line is printed when it is closed: rows after the last totals row print none.
    QString line;
    for (int row = w.period().begin; row >= 0 && row <= last; ++row) {
        if (!open) {
            line = QStringLiteral("   ") + g.cell(Cell{row, 0}) + QString(16, QLatin1Char(' '));
            open = true;
        }
        const bool totals = g.cell(Cell{row, 0}) == QStringLiteral("Итого") || g.cell(Cell{row, 1}) == QStringLiteral("Итого");
        if (totals || (daily && row == last)) {
            text += line + numfmt::formatFloat(QStringLiteral("0.00"), S) + QStringLiteral(" час.\n");
            T += S;
            S = 0;
            open = false;
            continue;
        }
        QString tp = g.cell(Cell{row, 22});
        if (tp.contains(QLatin1Char('/')))
            tp = tp.left(tp.indexOf(QLatin1Char('/')));
        const QString t1Text = g.cell(Cell{row, 13});
        double p = 0, t1 = 0;
        if (t1Text.isEmpty() || t1Text == QLatin1String(" ----"))
            continue;
        if (!numfmt::parseFloat(tp.trimmed(), p) || !numfmt::parseFloat(t1Text.trimmed(), t1))
            continue;
        if (p > 0.001 && threshold > t1)
            S += float(p);
    }
    return text + QStringLiteral("\n   ИТОГО:                ") + numfmt::formatFloat(QStringLiteral("0.00"), T)
           + QStringLiteral(" час.");
}

} // namespace reports
