// One build of a full statement: the page model, the head, the row cells, the page
// test; the footer blocks are in statementfooter.cpp.
#include "workstation/reports/statementbuilder.h"

#include <cmath>

#include "platform/numformat.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/tablevalues.h"

#include <QDate>
#include <algorithm>

namespace reports {

namespace {

// keptValue rewrites only the columns that pass this test. A column for which CountingSlot gives a
// negative slot keeps its text as the table shows it.
bool isIntegratorColumn(int k)
{
    return archives::CountingSlot(k) >= 0;
}

// The masses and volumes M1..M3, V1..V3.
bool dropsMinusDigit(int k)
{
    // The two mass differences lie inside the range M1..V3, so they are excluded by name. A column
    // added between these codes would be caught by the range as well.
    return k >= tablecolumn::M1 && k <= tablecolumn::V3 && k != tablecolumn::M1MinusM2 && k != tablecolumn::M2MinusM1;
}

std::optional<QDate> dateOf(const QString &text)
{
    QDate d;
    if (!numfmt::parseDate(text, d))
        return std::nullopt;
    return d;
}

// Month names as the statement titles print them ("Март 2024г.").
QString monthYear(const QDate &d)
{
    static const char *const kMonths[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                            "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    // The month indexes the table directly, so the date must be valid: an invalid QDate has month
    // 0 and would read before the array. The callers pass only dates that dateOf could read.
    return QString::fromUtf8(kMonths[d.month() - 1]) + QLatin1Char(' ') + QString::number(d.year())
           + QStringLiteral("г.");
}

QString yearOnly(const QDate &d)
{
    return QString::number(d.year()) + QStringLiteral("г.");
}

// The supplier's titles print dates as the table holds them, cut by the report kind.
QString supplierDate(QString d, ReportKind kind)
{
    if (kind != ReportKind::Monthly && kind != ReportKind::Yearly)
        return d;
    // Without a dot indexOf gives -1 and mid(0) keeps the whole text. A monthly "31.12.24" becomes
    // "12.24"; a yearly one is cut again to "24" and printed as "2024 г.". Two-digit years from 70
    // on are taken as 19xx.
    d = d.mid(d.indexOf(QLatin1Char('.')) + 1);
    if (kind == ReportKind::Yearly) {
        if (d.contains(QLatin1Char('.')))
            d = d.mid(d.indexOf(QLatin1Char('.')) + 1);
        if (d.size() == 2)
            d = (d.toInt() < 70 ? QStringLiteral("20") : QStringLiteral("19")) + d;
        d += QStringLiteral(" г.");
    }
    return d;
}

} // namespace

// The period's rows are copied here, so they must be set in the workspace before the builder is
// made. R_, the last printed row, starts equal to E_, and run() moves it for all but hourly
// tables.
StatementBuilder::StatementBuilder(StatementForm &form, ReportWorkspace &w, bool supplier)
    : f_(form), w_(w), form_(w.state().settings.form), supplier_(supplier), kind_(w.kind()),
      hourly_(kind_ == ReportKind::Hourly), daily_(kind_ == ReportKind::Daily), h_(form_.OtchetHeight),
      P_(form.doc.printableHeight()), B_(w.period().begin), E_(w.period().end), R_(w.period().end)
{
}

// Gives the column code printed at position j. A setting outside the readable columns falls back
// to j itself, so each of the 24 positions yields a usable column.
int StatementBuilder::order(int j) const
{
    const int k = w_.state().settings.report.OrderCol[size_t(j)];
    return k >= 0 && k < tablecolumn::ReadCount ? k : j;
}

QString StatementBuilder::fmt(double v, const char *standardPattern) const
{
    return numfmt::formatFloat(QLatin1String(supplier_ ? "0.00" : standardPattern), v);
}

// Maps a printed row to the grid row it is read from. Outside the hourly table the totals stand at
// the table's end, not after the chosen period. With E_ = 10 and means switched on, R_ is 12: row
// 11 reads lastRow() - 1, the means, and row 12 reads lastRow(), the totals.
int StatementBuilder::sourceRow(int r) const
{
    if (hourly_)
        return r;
    if (r == R_)
        return lastRow();
    if (form_.F_Srednee && r == R_ - 1)
        return lastRow() - 1;
    return r;
}

bool StatementBuilder::isTotalsRow(int row) const
{
    return cell(Cell{row, tablecolumn::Date}) == QStringLiteral("Итого")
           || cell(Cell{row, tablecolumn::Time}) == QStringLiteral("Итого");
}

// Tells which columns get a second cell to their right. plan(), both heading rows and rowCells()
// all ask it, and must get the same answer or the cells stop lining up. The T_ set takes
// precedence over the single M_ column.
bool StatementBuilder::hasExtra(int k) const
{
    if (T_)
        return k == tablecolumn::Q || k == tablecolumn::M1MinusM2 || k == tablecolumn::V1MinusV2
               || k == tablecolumn::T1;
    return M_ && k == tablecolumn::Q;
}

// Fixes the layout before anything is drawn. n_ counts cells across, extra ones included: ten
// shown columns of which four have extras give 14. L_ is the code of the last shown column in
// print order, which gets the right-hand edge.
void StatementBuilder::plan()
{
    T_ = hourly_ && form_.F_t1LTt1min && w_.workingTimeButtonVisible();
    M_ = w_.scheme2okSelected();
    n_ = 0;
    L_ = -1;
    for (int j = 0; j < 24; ++j) {
        const int k = order(j);
        if (!shown(k))
            continue;
        ++n_;
        L_ = k;
        if (hasExtra(k))
            ++n_;
    }
}

// Builds the document row by row: a pending head first, then the row's cells, then a footer where
// a block of rows ends. plan() must come before the column width, which divides by n_, and the
// band must be added first because its width is read from BandSlots.back().
bool StatementBuilder::run()
{
    StatementDocument &doc = f_.doc;
    for (StatementLabel *l : {&doc.qrlbDateName, &doc.qrlbDateValue, &doc.qrlbVeltranoName, &doc.qrlbVeltranoValue,
                              &doc.qrlbVersionPoName, &doc.qrlbVersionPoValue})
        l->Caption.clear();
    doc.releasePages();
    w_.progress().start(E_ + w_.grid(GridId::Header).rowCount(), B_);
    doc.PageHeaderBand1.Height = 16 + h_;
    f_.FillPassport(w_, supplier_ ? 2 : 0);
    plan();
    p_ = Progress{};
    p_.y = 16;
    footerFrom_ = B_;
    doc.AddSubDetailBand(false);
    // Without a shown column there is no table: the passport, the footers and the
    // signatures are printed alone.
    doc.ColumnWidth = n_ > 0 ? doc.BandSlots.back().Width / n_ : 0;
    headPending_ = true;
    // One more printed row for the totals and another for the means, beyond the period's last row.
    // sourceRow() relies on exactly these positions.
    if (!hourly_)
        R_ = E_ + 1 + (form_.F_Srednee ? 1 : 0);
    f_.records.StatementRows.clear();

    for (int r = B_; r <= R_; ++r) {
        w_.progress().step();
        w_.progress().breathe();
        x_ = 0;
        // Tested before the row is drawn. newPage() only marks the head as pending, so the next
        // test draws it for this same row. A page whose head is still pending is not tested.
        if (!headPending_ && n_ > 0 && pageFull(p_.y))
            newPage();
        if (headPending_)
            head(r);
        rowCells(r);
        // An hourly statement has a footer after each day's totals row, the other kinds have one
        // after the last printed row.
        const bool footerFollows = hourly_ ? isTotalsRow(r) : r == R_;
        if (footerFollows) {
            // The progress and the label count are kept so that a footer that turns out too tall
            // can be taken back and drawn again.
            const Progress before = p_;
            const int mark = doc.LabelCount();
            footer(r);
            // A footer that would pass the page's printable height goes to a new page
            // of its own, unless it already stands right under the head.
            if (doc.PageHeaderBand1.Height + bandExtent() > P_ && !headOnlyOnPage(mark)) {
                // The labels go before newPage(), which takes the label count as the start of the
                // new page. Only labels and p_ are rolled back, so anything else footer() changes
                // must bear being done twice for one row.
                doc.LabelSlots.resize(size_t(mark));
                p_ = before;
                newPage();
                head(r);
                footer(r);
            }
        }
        if (footerFollows)
            footerFrom_ = r + 1;
        // A page takes 25 hourly rows, a day's 24 hours and its totals row, counted from B_. With
        // B_ = 2 the first break follows row 26. The test r < R_ avoids an empty page at the end,
        // and newPage() sets y itself, so the row height is not added here.
        if (hourly_ && r < R_ && (r - B_ + 1) % 25 == 0) {
            newPage();
        } else if (n_ > 0 || footerFollows) {
            p_.y += h_;
        }
    }
    if (!supplier_)
        endRecords();
    f_.records.StatementBuilt = true;
    return true;
}

// True when no label was added between the head and the footer. Moving such a footer would leave a
// page with nothing but a head.
bool StatementBuilder::headOnlyOnPage(int mark) const
{
    return mark <= headEndLabel_;
}

// Asks whether a row starting at nextY would pass the printable height, with room for two detail
// bands held back.
bool StatementBuilder::pageFull(int nextY) const
{
    const StatementDocument &doc = f_.doc;
    return doc.PageHeaderBand1.Height + 2 * doc.DetailBand1.Height + nextY + h_ > P_;
}

// The lowest bottom edge among the labels of the current page, found from pageStartLabel_ on; 0
// when the page has none.
int StatementBuilder::bandExtent() const
{
    int extent = 0;
    const StatementDocument &doc = f_.doc;
    for (int i = pageStartLabel_; i < doc.LabelCount(); ++i) {
        const StatementLabel &l = doc.LabelSlots[size_t(i)];
        extent = std::max(extent, l.Top + l.Height);
    }
    return extent;
}

// Starts a page without drawing its head: the caller does so, or run() at the next row. y returns
// to 16, the same start as on the first page.
void StatementBuilder::newPage()
{
    f_.doc.AddSubDetailBand(true);
    p_.y = 16;
    headPending_ = true;
    pageStartLabel_ = f_.doc.LabelCount();
}

// ---- head ----

QString StatementBuilder::titleText(int r) const
{
    static const char *const kWords[4] = {"Почасовая", "Посуточная", "Помесячная", "Погодовая"};
    const QString K = QString::fromUtf8(kWords[std::clamp(int(kind_), 0, 3)]);
    const QString single = K + QStringLiteral(" ведомость учета параметров теплопотребления за ");
    const QString period = K + QStringLiteral(" ведомость учета параметров теплопотребления за период с ");
    // A daily period whose first row also counts days before its own starts earlier.
    const QString from = w_.periodStartText(), to = w_.periodToText();
    // Each page of an hourly statement names the day of its own first row.
    QString pageDay = from;
    // Searches upwards from the page's first row for a cell that reads as a date, so a row without
    // one takes the day above it. If none is found the period's start stays.
    if (hourly_)
        for (int row = r; row >= kFirstDataRow; --row)
            if (dateOf(cell(Cell{row, tablecolumn::Date}))) {
                pageDay = cell(Cell{row, tablecolumn::Date});
                break;
            }
    if (supplier_) {
        if (from == to || hourly_)
            return single + supplierDate(hourly_ ? pageDay : from, kind_);
        return period + supplierDate(from, kind_) + QStringLiteral(" по ") + supplierDate(to, kind_);
    }
    const std::optional<QDate> fd = dateOf(from), td = dateOf(to);
    // Only days name their month: monthly and yearly rows carry the period's last day,
    // so a whole month would always hold for them.
    const bool wholeMonth = (hourly_ || daily_) && fd && td && PeriodNamedByItsMonth(*fd, *td);
    const bool monthly = kind_ == ReportKind::Monthly, yearly = kind_ == ReportKind::Yearly;
    // A text that is no date is printed as it stands.
    auto named = [&](const QString &text, bool byMonth) {
        const std::optional<QDate> d = dateOf(text);
        if (!d)
            return text;
        if (byMonth)
            return monthYear(*d);
        return yearly ? yearOnly(*d) : text;
    };
    // A daily period recognised as a whole month, say all of March 2024, is titled "за Март
    // 2024г." instead of by its two dates.
    if (from == to || hourly_ || wholeMonth)
        return single + named(hourly_ ? pageDay : from, monthly || wholeMonth);
    return period + named(from, monthly) + QStringLiteral(" по ") + named(to, monthly);
}

void StatementBuilder::head(int r)
{
    f_.title(w_, p_.y, titleText(r));
    p_.y += supplier_ ? 32 : h_;
    if (n_ > 0) {
        groupCaptions();
        columnHeadings();
    }
    headPending_ = false;
    // headOnlyOnPage() compares against this mark, so it is taken after the last heading label.
    headEndLabel_ = f_.doc.LabelCount();
}

// Draws one caption over neighbouring shown columns that share the same non-empty text. While a
// caption is measured s is its width in cells; afterwards it counts the columns still to be
// skipped. Three equal columns give s = 3 and a cell of 3 * cw, the next two lower s to 1, and the
// fourth starts a new caption.
void StatementBuilder::groupCaptions()
{
    ReportGrid &g = w_.grid(GridId::Report);
    // A caption beginning with "->" is replaced by the name from the settings and written back to
    // the grid, so the report grid itself changes.
    auto caption = [&](int k) {
        if (g.cell(Cell{1, k}).startsWith(QLatin1String("->")))
            g.setCell(Cell{1, k}, w_.settingsColumnName(k));
        return g.cell(Cell{1, k});
    };
    const int cw = f_.doc.ColumnWidth;
    int s = 1;
    int x = 0;
    for (int j = 0; j < 24; ++j) {
        const int k = order(j);
        const QString G = caption(k);
        if (!shown(k))
            continue;
        if (s > 1) {
            --s;
            continue;
        }
        if (hasExtra(k)) {
            ++s;
            f_.TMinSums[size_t(k)] = 0;
        }
        for (int j2 = j + 1; j2 < 24; ++j2) {
            const int k2 = order(j2);
            const QString G2 = caption(k2);
            if (!shown(k2))
                continue;
            if (G2 == G && !G.isEmpty())
                ++s;
            else
                break;
        }
        LabelFrame edges;
        edges.DrawTop = true;
        edges.DrawRight = k == L_;
        // Only a caption spanning several cells is underlined; a single one stays open towards its
        // heading below.
        edges.DrawBottom = !G.isEmpty() && s > 1;
        f_.tableCell(w_, 2 * h_, cw * s, x, p_.y, edges, G);
        x += cw * s;
        // The extra cell counted for the width but is no column of its own, so it must not cause a
        // column to be skipped.
        if (hasExtra(k))
            --s;
    }
    p_.y += 2 * h_;
}

void StatementBuilder::columnHeadings()
{
    static const char *const kExtraHeadings[] = {"Qгв", "M1-M2 (t<min)", "V1-V2 (t<min)", "% снятия (t<min)"};
    const int cw = f_.doc.ColumnWidth;
    int x = 0;
    for (int j = 0; j < 24; ++j) {
        const int k = order(j);
        if (!shown(k))
            continue;
        QString heading = cell(Cell{0, k});
        // These headings belong to the leak and mixing columns that rowCells() puts in place of
        // the plain differences.
        if (w_.results().LeakMixInEffect != 0 && k == tablecolumn::M1MinusM2)
            heading = QStringLiteral("Утечка");
        if (w_.results().LeakMixInEffect != 0 && k == tablecolumn::M2MinusM1)
            heading = QStringLiteral("Подмес");
        LabelFrame edges;
        edges.DrawBottom = true;
        edges.DrawRight = k == L_;
        f_.tableCell(w_, 2 * h_, cw, x, p_.y, edges, heading);
        x += cw;
        if (hasExtra(k)) {
            // The index follows the order of kExtraHeadings; with M_ alone only Q has an extra
            // cell, headed "Qгв".
            const int e = k == tablecolumn::Q           ? 0
                          : k == tablecolumn::M1MinusM2 ? 1
                          : k == tablecolumn::V1MinusV2 ? 2
                                                        : 3;
            f_.tableCell(w_, 2 * h_, cw, x, p_.y, edges, QString::fromUtf8(kExtraHeadings[e]));
            x += cw;
        }
    }
    p_.y += 2 * h_;
}

// ---- rows ----

QString StatementBuilder::keptValue(int k, Cell from, const QString &text, int r)
{
    QString t = text;
    if (!isIntegratorColumn(k))
        return t;
    // The row's amount as the table shows it, without its reading.
    const int slash = t.indexOf(QLatin1Char('/'));
    // "12.5/3400" is kept as "12.5".
    if (slash >= 0)
        t = t.left(slash);
    // The period's first row with a reading (or a row without growth) starts the readings block.
    if (p_.A == -1) {
        const CellValue v = cellValue(from);
        if (v.hasReading || v.kind == CellValue::Kind::NoGrowth)
            p_.A = r;
    }
    // Drops the last character of a negative amount, so "-12.34" is printed as "-12.3". This comes
    // after the cut at "/", otherwise the reading would lose the digit.
    if (dropsMinusDigit(k) && t.startsWith(QLatin1Char('-')))
        t.chop(1);
    return t;
}

// Draws row r from grid row src. The two differ only for the totals and means below the period, so
// positions and edges go by r and texts by src.
void StatementBuilder::rowCells(int r)
{
    const int src = sourceRow(r);
    StatementRowMap map;
    const int cw = f_.doc.ColumnWidth;
    const ReportRunResults &res = w_.results();
    const bool bottom = r == E_ || r == R_ || (r == R_ - 1 && form_.F_Srednee && !hourly_) || isTotalsRow(r)
                        || isTotalsRow(r + 1);
    // The record of the row holds all 24 columns by their code, hidden ones too, and without the
    // column substitutions made below. This pass also runs keptValue() on hidden columns, so one
    // of them can set p_.A.
    for (int j = 0; j < 24 && !supplier_; ++j) {
        QString t = keptValue(j, Cell{src, j}, cell(Cell{src, j}), r);
        if (j == tablecolumn::Date && t != QStringLiteral("Итого") && t != QStringLiteral("Среднее"))
            if (const std::optional<QDate> d = dateOf(t))
                t = d->toString(QStringLiteral("dd.MM.yyyy"));
        map.insert(j, t);
    }
    for (int j = 0; j < 24; ++j) {
        const int k = order(j);
        if (!shown(k))
            continue;
        // The printed column k may take its text from another one. The first matching case wins,
        // and the offset from M1MinusM2 requires the Leak1 and Leak2 columns to be spaced like the
        // two differences.
        int column = k;
        const bool leakOrMixing = k == tablecolumn::M1MinusM2 || k == tablecolumn::M2MinusM1;
        if (leakOrMixing && res.LeakMixInEffect == 1)
            column = tablecolumn::Leak1 + (k - tablecolumn::M1MinusM2);
        else if (leakOrMixing && res.LeakMixInEffect == 2)
            column = tablecolumn::Leak2 + (k - tablecolumn::M1MinusM2);
        else if (k == tablecolumn::Q && form_.Qformula)
            column = tablecolumn::SchemeHeat;
        else if (k == tablecolumn::M2 && res.M2EqM1InEffect == 1)
            column = tablecolumn::M2Within1;
        else if (k == tablecolumn::M2 && res.M2EqM1InEffect == 2)
            column = tablecolumn::M2Within2;
        QString text = cell(Cell{src, column});
        if (k == tablecolumn::Date && (kind_ == ReportKind::Monthly || kind_ == ReportKind::Yearly)) {
            // A year is printed whole, as the title names it.
            const std::optional<QDate> date = kind_ == ReportKind::Yearly ? dateOf(text) : std::nullopt;
            // A monthly "31.03.24" is printed as "03.24". The yearly date is parsed before this
            // cut, because what is left is no longer a full date; a text that did not parse is
            // just cut twice. "Итого" has no dot and stays whole.
            text = text.mid(text.indexOf(QLatin1Char('.')) + 1);
            if (kind_ == ReportKind::Yearly)
                text = date ? QString::number(date->year()) : text.mid(text.indexOf(QLatin1Char('.')) + 1);
        }
        if (k == tablecolumn::Time) {
            QDateTime t;
            // The time is parsed behind a dummy date. An hour before 7 or an unreadable time sets
            // the band to 1, the hours 7 to 23 set it to 0.
            const bool read = numfmt::parseDateTime(QStringLiteral("01.01.00 ") + text.trimmed(), t);
            f_.DayNightBand = !read || t.time().hour() < 7 || t.time().hour() > 23 ? 1 : 0;
        }
        text = keptValue(k, Cell{src, column}, text, r);
        LabelFrame edges;
        edges.DrawRight = k == L_;
        edges.DrawBottom = bottom;
        // A yearly date ("24") reads as a number: it is marked to stay a date.
        f_.tableCell(w_, h_, cw, x_, p_.y, edges, text).DateOrTime = k == tablecolumn::Date || k == tablecolumn::Time;
        x_ += cw;
        if (hasExtra(k)) {
            f_.tableCell(w_, h_, cw, x_, p_.y, edges, extraCaption(k, r, text));
            x_ += cw;
        }
    }
    if (!supplier_)
        f_.records.StatementRows.append(map);
}

QString StatementBuilder::extraCaption(int k, int r, const QString &text)
{
    // On a totals row the extra cells show the sums collected in TMinSums; the percent under T1
    // has no sum and stays blank.
    if (isTotalsRow(r))
        return k == tablecolumn::T1 ? QString() : fmt(f_.TMinSums[size_t(k)], "0.0000");
    if (k == tablecolumn::Q) {
        // ApplyRemovalPercent() is not handed the percent, so it is stored in the form before the
        // call.
        f_.CurrentRemovalPercent = f_.RemovalPercentFor(w_, r);
        QString value = text;
        if (M_) {
            // With M_ the percent is applied to the row's M3 instead of its heat. The text is
            // trimmed here as keptValue() would do it, but without touching p_.A.
            const int row = !supplier_ && r == R_ ? lastRow() : r;
            QString m3 = cell(Cell{row, tablecolumn::M3});
            if (m3.contains(QLatin1Char('/')))
                m3 = m3.left(m3.indexOf(QLatin1Char('/')));
            if (m3.startsWith(QLatin1Char('-')))
                m3.chop(1);
            value = m3;
        }
        return f_.ApplyRemovalPercent(w_, tablecolumn::Q, value);
    }
    if (k == tablecolumn::T1) {
        const float p = f_.RemovalPercentFor(w_, r);
        f_.CurrentRemovalPercent = p;
        // Only a percent strictly between 0 and 100 is printed; at either limit or beyond the cell
        // is blank.
        return p > 0 && p < 100 ? numfmt::floatToStrF(p, numfmt::FloatFormat::General, 7, 4) : QString();
    }
    // The difference is repeated in the extra cell only when the call accepts it. rowCells() runs
    // once per row, even if the footer is redrawn, so the call is not repeated for a row.
    return f_.AddIfBelowThreshold(w_, Cell{r, k}, text) ? text : QString();
}

} // namespace reports
