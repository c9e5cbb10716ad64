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

void ChartsWindow::BuildEventChart()
{
    if (!source_)
        return;
    setWindowTitle(QStringLiteral("График событий"));
    if (eventTable_)
        eventTable_->setHighlightedRow(-1);
    for (QLineSeries *band : bands_) {
        chart2_->removeSeries(band);
        delete band;
    }
    bands_.clear();
    bandTags_.clear();
    layer2_->lines().clear();
    chart2_->setTitle(reports::EventChartTitle(source_->meterNumber(), source_->meterType(), source_->periodFromText(),
                                               source_->periodToText()));

    const std::vector<bool> shown = eventTable_ ? eventTable_->shownRows() : std::vector<bool>();
    const std::vector<reports::EventBand> bands = reports::BuildEventBands(
        source_->reportGrid(), source_->beginRow(), source_->endRow(), source_->eventKinds(), shown);
    QStringList titles;
    for (const reports::EventBand &band : bands) {
        auto *anchor = new QLineSeries(chart2_);
        anchor->setName(band.title);
        chart2_->addSeries(anchor);
        anchor->attachAxis(bottom2_);
        anchor->attachAxis(left2_);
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
        layer2_->lines().push_back(std::move(line));
        titles << band.title;
    }
    source_->setBandList(titles);
    applyEventRanges(10.0 * double(bands.size()));
    CheckListBox2ClickCheck();
    show();
}

void ChartsWindow::applyEventRanges(double top)
{
    for (const QString &label : left2_->categoriesLabels())
        left2_->remove(label);
    // Category labels must differ; two bands of one title get invisible marks.
    QStringList used;
    for (int v = 10; v <= int(top); v += 10) {
        QString label = Chart2GetAxisLabel(v);
        while (used.contains(label))
            label += QChar(0x200B);
        used << label;
        left2_->append(label, v);
    }
    left2_->setStartValue(2);
    left2_->setRange(2, top + 2);

    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    if (!layer2_->valueRange(minX, maxX, minY, maxY)) {
        if (periodSpan(minX, maxX))
            bottom2_->setTimeRange(minX, maxX);
        return;
    }
    // A little room at both ends keeps the first and last pointers whole.
    const double margin = maxX > minX ? (maxX - minX) / 50 : double(kHourMs);
    minX -= margin;
    maxX += margin;
    bottom2_->setTimeRange(minX, maxX);
}

void ChartsWindow::CheckListBox2ClickCheck()
{
    const std::vector<bool> on = itemStates(list2_, false), enabled = itemStates(list2_, true);
    for (size_t i = 0; i < bands_.size(); ++i) {
        const bool active = reports::EventBandActive(bandTags_[i], on, enabled);
        layer2_->lines()[i].visible = active;
        bands_[i]->setVisible(active);
    }
    layer2_->changed();
}

QString ChartsWindow::Chart2GetAxisLabel(double value) const
{
    return source_ ? reports::EventAxisLabel(value, source_->bandList()) : QString();
}

void ChartsWindow::Chart2ClickSeries(int series, int pointIndex)
{
    if (!source_ || !eventTable_ || series < 0 || series >= int(bands_.size()))
        return;
    const auto &points = layer2_->lines()[size_t(series)].points;
    if (pointIndex < 0 || pointIndex >= int(points.size()))
        return;
    const reports::EventRowKey key = reports::EventKeyOfPoint(bands_[size_t(series)]->name(), points[size_t(pointIndex)].x);
    const int row = reports::FindEventRow(source_->reportGrid(), key);
    if (row < 0)
        return;
    eventTable_->setHighlightedRow(row);
    eventTable_->setCurrentRow(row);
}
