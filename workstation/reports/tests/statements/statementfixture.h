/*
 * Tests write their tables first, then call openKind, adjust columns and passport rows through the
 * grids, and call run, which builds the statement into service.form. The look-ups then scan that
 * document's LabelSlots in slot order and return the first match; a negative page searches every
 * band.
 */
#pragma once
// A report workspace over written tables with the statement service, and look-ups of
// the built statement's labels by caption.
#include "workstation/reports/statementservice.h"
#include "workstation/reports/tests/reportfixture.h"

namespace reports::testing {

// The width of 2 is a minimum, so day(1, 3, 24) gives "01.03.24", while a four-digit year would
// stay four digits long.
inline QString day(int d, int m, int y)
{
    return QStringLiteral("%1.%2.%3").arg(d, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(y, 2, 10, QLatin1Char('0'));
}

class StatementFixture : public ReportFixture {
protected:
    // First table numbers, eight apart: kDaily0 + 1 = 9 is the next daily table.
    static constexpr int kHourly0 = 0, kDaily0 = 8, kMonthly0 = 16, kYearly0 = 24;

    StatementFixture() { w.setStatements(&service); }

    void openKind(ReportKind kind, const QString &scheme1 = QStringLiteral("М[2зв]"))
    {
        open(w, scheme1);
        w.setKind(kind);
        w.loadReportKind();
    }
    // Every report column 0..23 shown (or hidden).
    void showColumns(std::initializer_list<int> columns, bool only = true)
    {
        // With only false, the flags of the unlisted columns stay as they were.
        if (only)
            for (int k = 0; k < 24; ++k)
                w.grid(GridId::Report).setCell(Cell{2, k}, QStringLiteral("0"));
        for (int k : columns)
            w.grid(GridId::Report).setCell(Cell{2, k}, QStringLiteral("1"));
    }
    // Header or footer grid rows {flag, caption, value}.
    void setRows(GridId grid, const std::vector<std::array<const char *, 3>> &rows)
    {
        ReportGrid &g = w.grid(grid);
        // Grid row 0 is left alone, so two entries need three rows and fill rows 1 and 2.
        g.setRowCount(int(rows.size()) + 1);
        for (size_t i = 0; i < rows.size(); ++i)
            for (int c = 0; c < 3; ++c)
                g.setCell(Cell{int(i) + 1, c}, QString::fromUtf8(rows[i][size_t(c)]));
    }
    int run(const QString &from, const QString &to)
    {
        period(w, from, to);
        return w.runReport();
    }
    const StatementDocument &doc() const { return service.form.doc; }
    QStringList captions(int page = -1) const
    {
        QStringList out;
        for (const StatementLabel &l : doc().LabelSlots)
            if (page < 0 || l.Band == page)
                out << l.Caption;
        return out;
    }
    // The pointer leads into the document's own labels, so use it before another run or release
    // changes them.
    const StatementLabel *label(const QString &caption, int page = -1) const
    {
        for (const StatementLabel &l : doc().LabelSlots)
            if (l.Caption == caption && (page < 0 || l.Band == page))
                return &l;
        return nullptr;
    }
    const StatementLabel *labelStarting(const QString &prefix, int page = -1) const
    {
        for (const StatementLabel &l : doc().LabelSlots)
            if (l.Caption.startsWith(prefix) && (page < 0 || l.Band == page))
                return &l;
        return nullptr;
    }
    QString title(int page = 0) const
    {
        // Every caption starts with an empty prefix, so this finds the page's first label.
        const StatementLabel *l = labelStarting(QString(), page);
        return l ? l->Caption : QString();
    }

    // Declared before w, which is handed its address, so it is destroyed after w.
    StatementService service;
    ReportWorkspace w{state, schemes};
};

} // namespace reports::testing
