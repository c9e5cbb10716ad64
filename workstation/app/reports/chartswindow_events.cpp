// ChartsWindow's event chart: a band per event kind and object, its group list, labels and
// the click that picks the event in the event table.
#include "workstation/app/reports/chartswindow.h"

#include "workstation/app/reports/eventtablewindow.h"
#include "workstation/reports/eventtable.h"

#include <QCategoryAxis>
#include <QChart>
#include <QLineSeries>
#include <QListWidget>

namespace {

constexpr qint64 kHourMs = 3600LL * 1000;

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

void ChartsWindow::drawEventChart()
{
    if (!source_)
        return;
    setWindowTitle(QStringLiteral("График событий"));
    if (eventTable_)
        eventTable_->setHighlightedRow(-1);
    for (QLineSeries *band : bands_) {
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
    source_->setBandList(titles);
    applyEventRanges(10.0 * double(bands.size()));
    showTickedGroups();
    show();
    fitTitle(eventView_);
}

void ChartsWindow::applyEventRanges(double top)
{
    for (const QString &label : eventAxis_->categoriesLabels())
        eventAxis_->remove(label);
    // Category labels must differ; two bands of one title get invisible marks.
    QStringList used;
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

void ChartsWindow::showTickedGroups()
{
    const std::vector<bool> on = itemStates(groupList_, false), enabled = itemStates(groupList_, true);
    for (size_t i = 0; i < bands_.size(); ++i) {
        const bool active = reports::EventBandActive(bandTags_[i], on, enabled);
        eventLayer_->lines()[i].visible = active;
        bands_[i]->setVisible(active);
    }
    eventLayer_->changed();
}

QString ChartsWindow::eventAxisLabel(double value) const
{
    return source_ ? reports::EventAxisLabel(value, source_->bandList()) : QString();
}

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
    eventTable_->setHighlightedRow(row);
    eventTable_->setCurrentRow(row);
}
