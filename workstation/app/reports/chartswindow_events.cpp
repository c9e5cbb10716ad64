// ChartsWindow's event chart: a band per event kind and object, its group list, labels and
// the click that picks the event in the event table.
#include "workstation/app/reports/chartswindow.h"

#include "workstation/app/reports/eventtablewindow.h"
#include "workstation/reports/chartdata.h"
#include "workstation/reports/eventtable.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>

namespace {

// Used as the margin on each side when the points share one instant, where the range has no width
// to take a fraction of.
constexpr qint64 kHourMs = 3600LL * 1000;
// The left axis's labels get at most this part of the chart's width, less their tick
// and spacing; a legend entry's mark and spacing take about the other figure.
constexpr double kAxisLabelPortion = 0.4;
constexpr int kAxisLabelSpacing = 20;
constexpr int kLegendMarkSpacing = 36;

// `title` in lines no wider than `width` (none: one line), as the chart's rich text.
QString bandLabel(const QString &title, int width, const QFont &font)
{
    // What stands in parentheses (the object or parameter) stays on one line.
    QString kept = title;
    // Only the blank after an opening bracket and the one before a closing bracket become
    // no-break, so a break at an ordinary blank cannot part a bracket from its text.
    kept.replace(QStringLiteral("( "), QStringLiteral("(\u00A0")).replace(QStringLiteral(" )"), QStringLiteral("\u00A0)"));
    QStringList lines{kept};
    if (width > 0) {
        const QFontMetrics metrics(font);
        lines = reports::WrapTitleLines(lines, width, [&metrics](const QString &text) {
            return metrics.horizontalAdvance(text);
        });
    }
    // Escaping comes after wrapping, so widths are measured on the text as shown and not on
    // entities such as &amp;, and before the join, so the line breaks stay markup.
    for (QString &line : lines)
        line = line.toHtmlEscaped();
    return lines.join(QStringLiteral("<br>"));
}

// One flag per item in list order: its enabled flag when `enabled` is set, otherwise its tick. A
// partly checked item counts as not ticked.
std::vector<bool> itemStates(const QListWidget *list, bool enabled)
{
    std::vector<bool> out;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem *item = list->item(i);
        out.push_back(enabled ? bool(item->flags() & Qt::ItemIsEnabled) : item->checkState() == Qt::Checked);
    }
    return out;
}

} // namespace

// Rebuilds the chart from the source. Each band becomes two things: a series that gets no points
// here but carries the name and colour for the legend and axes, and a line in eventLayer_ that
// holds the points. bands_, bandTags_ and the layer's lines share one index, so they must be
// cleared and filled together.
void ChartsWindow::drawEventChart()
{
    if (!source_)
        return;
    setWindowTitle(QStringLiteral("График событий"));
    if (eventTable_)
        eventTable_->setHighlightedRow(-1);
    for (QLineSeries *band : bands_) {
        // removeSeries hands ownership back to the caller, hence the delete that follows.
        eventChart_->removeSeries(band);
        delete band;
    }
    bands_.clear();
    bandTags_.clear();
    eventLayer_->lines().clear();
    eventTitle_ = reports::EventChartTitle(source_->meterNumber(), source_->meterType(), source_->periodFromText(),
                                           source_->periodToText(), kTitlePeriodBreak);
    fitTitle(eventView_);

    const std::vector<bool> shown = eventTable_ ? eventTable_->shownRows() : std::vector<bool>();
    const std::vector<reports::EventBand> bands = reports::BuildEventBands(
        source_->reportGrid(), source_->beginRow(), source_->endRow(), source_->eventKinds(), shown);
    QStringList titles;
    for (const reports::EventBand &band : bands) {
        auto *anchor = new QLineSeries(eventChart_);
        anchor->setName(band.title);
        // The series must be in the chart before axes can be attached to it, and the chart's theme
        // gives it a colour at this moment; the pen and color() are therefore read only
        // afterwards.
        eventChart_->addSeries(anchor);
        anchor->attachAxis(eventTimeAxis_);
        anchor->attachAxis(eventAxis_);
        QPen pen = anchor->pen();
        pen.setWidth(4);
        anchor->setPen(pen);
        bands_.push_back(anchor);
        bandTags_.push_back(band.tag);
        ChartLineLayer::Line line;
        line.points = band.points;
        line.color = anchor->color();
        line.width = 4;
        line.pointers = true;
        line.pointerSize = 2;
        eventLayer_->lines().push_back(std::move(line));
        titles << band.title;
    }
    // Must come before applyEventRanges, which gets its labels through eventAxisLabel from this
    // list.
    source_->setBandList(titles);
    // Bands stand 10 apart: three bands give a top of 30, marks at 10, 20 and 30, and an axis from
    // 2 to 32.
    applyEventRanges(10.0 * double(bands.size()));
    showTickedGroups();
    show();
    // Fitted again after show(), because the view's width counts only once the view is visible.
    fitTitle(eventView_);
    fitBandLabels();
}

void ChartsWindow::applyEventRanges(double top)
{
    for (const QString &label : eventAxis_->categoriesLabels())
        eventAxis_->remove(label);
    // Category labels must differ; two bands of one title get invisible marks.
    QStringList used;
    // Two bands both titled "A" give "A" at 10 and "A" plus one zero-width space at 20; a third
    // would get two. Values rise with each step, as the category axis requires.
    for (int v = 10; v <= int(top); v += 10) {
        QString label = eventAxisLabel(v);
        while (used.contains(label))
            label += QChar(0x200B);
        used << label;
        eventAxis_->append(label, v);
    }
    eventAxis_->setStartValue(2);
    eventAxis_->setRange(2, top + 2);

    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    // With no points to measure, the axis takes the chosen period; if that is not available
    // either, it keeps the range it had.
    if (!eventLayer_->valueRange(minX, maxX, minY, maxY)) {
        if (periodSpan(minX, maxX))
            eventTimeAxis_->setTimeRange(minX, maxX);
        return;
    }
    // A little room at both ends keeps the first and last pointers whole.
    const double margin = maxX > minX ? (maxX - minX) / 50 : double(kHourMs);
    minX -= margin;
    maxX += margin;
    eventTimeAxis_->setTimeRange(minX, maxX);
}

// Applies the group list to the bands. The tick and enabled flags are read once, then each band's
// tag decides whether it is active; the layer line and its series are switched together so that
// drawing and legend agree.
void ChartsWindow::showTickedGroups()
{
    const std::vector<bool> on = itemStates(groupList_, false), enabled = itemStates(groupList_, true);
    for (size_t i = 0; i < bands_.size(); ++i) {
        const bool active = reports::EventBandActive(bandTags_[i], on, enabled);
        eventLayer_->lines()[i].visible = active;
        bands_[i]->setVisible(active);
    }
    // The loop writes straight into the layer's lines, so the layer is told once, when all flags
    // are set.
    eventLayer_->changed();
}

// A negative `width` means the view's present one, and 0 comes back while the view is hidden. The
// margins can also push the result to zero or below, so callers must test for a positive value. A
// width of 800 with layout margins of 2 and chart margins of 20 on each side leaves 756.
int ChartsWindow::eventChartContentWidth(int width) const
{
    const int viewWidth = width >= 0 ? width : eventView_->isVisible() ? eventView_->viewport()->width() : 0;
    if (viewWidth <= 0)
        return 0;
    qreal left = 0, top = 0, right = 0, bottom = 0;
    if (eventChart_->layout())
        eventChart_->layout()->getContentsMargins(&left, &top, &right, &bottom);
    return viewWidth - int(left + right) - eventChart_->margins().left() - eventChart_->margins().right();
}

void ChartsWindow::fitBandLabels(int width)
{
    const int content = eventChartContentWidth(width);
    // A content width of 1000 gives 400 - 20 = 380. The lower bound of 1 matters because bandLabel
    // takes 0 as "do not wrap".
    const int axisWidth = content > 0 ? std::max(int(kAxisLabelPortion * content) - kAxisLabelSpacing, 1) : 0;
    // The labels keep their places on the axis and stay distinct.
    QStringList used;
    for (const QString &label : eventAxis_->categoriesLabels()) {
        // Built anew from the mark's value, not from the present label, which may already hold
        // breaks, escapes and zero-width spaces from an earlier fit.
        QString shown = bandLabel(eventAxisLabel(eventAxis_->endValue(label)), axisWidth, eventAxis_->labelsFont());
        while (used.contains(shown))
            shown += QChar(0x200B);
        used << shown;
        if (shown != label)
            eventAxis_->replaceLabel(label, shown);
    }
    // The legend's one row shares the width among the bands.
    const int count = int(bands_.size());
    // Four bands in a width of 1000 get 250 - 36 = 214 each; the test on count also prevents a
    // division by zero.
    const int legendWidth = content > 0 && count > 0 ? std::max(content / count - kLegendMarkSpacing, 1) : 0;
    // Only the marker's label changes. The series keeps its plain title as its name, which
    // pickEventPoint needs for its key.
    for (QLineSeries *band : bands_)
        for (QLegendMarker *marker : eventChart_->legend()->markers(band))
            marker->setLabel(bandLabel(band->name(), legendWidth, eventChart_->legend()->font()));
}

QString ChartsWindow::eventAxisLabel(double value) const
{
    return source_ ? reports::EventAxisLabel(value, source_->bandList()) : QString();
}

// Leads from a chart point back to its table row: the band's title and the point's time form a key
// that is looked up in the report grid. A bad index or an event not found leaves the table's
// highlight as it was.
void ChartsWindow::pickEventPoint(int series, int pointIndex)
{
    if (!source_ || !eventTable_ || series < 0 || series >= int(bands_.size()))
        return;
    const auto &points = eventLayer_->lines()[size_t(series)].points;
    if (pointIndex < 0 || pointIndex >= int(points.size()))
        return;
    const reports::EventRowKey key = reports::EventKeyOfPoint(bands_[size_t(series)]->name(), points[size_t(pointIndex)].x);
    const int row = reports::FindEventRow(source_->reportGrid(), key);
    if (row < 0)
        return;
    // The table has one row per grid row, hidden ones included, so the grid's row number is used
    // unchanged.
    eventTable_->setHighlightedRow(row);
    eventTable_->setCurrentRow(row);
}
