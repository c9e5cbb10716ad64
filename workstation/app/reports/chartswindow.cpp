/*
 * Shows a value chart and an event chart as two pages of one window, each with a tick list and a
 * ChartLineLayer that paints its lines. drawValueChart reads the grid, rows and period from
 * source_, fills the layer's lines and then sets the axes; the stairs, points and tick controls
 * later change only flags on those lines and ask for a repaint. The value page's QLineSeries get
 * no points here and carry just names, colours and visibility. The same index k links a list row,
 * a colour, a series and a layer line. Arrow keys shift the axes, and on the value chart they also
 * end automatic ranging until setAutomaticAxes restores it.
 */
#include "workstation/app/reports/chartswindow.h"

#include "platform/prompter.h"
#include "workstation/app/reports/eventtablewindow.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/eventtable.h"

#include <QAction>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QColorDialog>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineSeries>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

// Also the width of the zone to the right of the check box that answers to a colour press, so that
// zone covers x from 16 to 31.
constexpr int kItemHeight = 16;
constexpr int kCheckWidth = 16;      // the check box at the item's left
constexpr int kTextOffset = 22;      // the text, right of the colour square
// A twentieth of a day, so one press of an arrow key moves the time axis by 72 minutes.
constexpr double kArrowDays = 0.05;
constexpr qint64 kMsPerDay = 24LL * 3600 * 1000;

// CheckListBox1's items: check box, a square in the series colour, the name.
class SeriesItemDelegate : public QStyledItemDelegate {
public:
    explicit SeriesItemDelegate(ChartsWindow *form) : QStyledItemDelegate(form), form_(form) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base width leaves no room for the check box and the square, so both offsets are
        // added; the height is the same for all rows.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width() + kCheckWidth + kTextOffset, kItemHeight);
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect;
        painter->fillRect(r, option.state & QStyle::State_Selected ? option.palette.highlight() : option.palette.base());
        QStyleOptionViewItem check(option);
        check.rect = QRect(r.left() + 1, r.top() + 1, kCheckWidth - 2, r.height() - 2);
        // The state is built from the tick alone, so selecting a row does not alter how its check
        // box looks.
        check.state = QStyle::State_Enabled
            | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, option.widget);
        const int left = r.left() + kCheckWidth;
        // The swatch in the series' colour inside a dark frame: a white or pale series
        // shows on the white list as on a selected row.
        const QRect swatch(left + 1, r.top() + 1, r.height() - 2, r.height() - 2);
        // seriesColor counts from 1 while rows count from 0.
        painter->fillRect(swatch, form_->seriesColor(index.row() + 1));
        painter->setPen(QPen(Qt::darkGray, 1));
        painter->setBrush(Qt::NoBrush);
        // A one pixel outline reaches a pixel past the rectangle's right and bottom, so the frame
        // is shrunk to stay on the swatch.
        painter->drawRect(swatch.adjusted(0, 0, -1, -1));
        painter->setPen(option.palette.color(QPalette::WindowText));
        painter->drawText(QRect(left + kTextOffset, r.top(), r.width() - kTextOffset - kCheckWidth, r.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
    }
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Other events go back to the view unhandled. The base class is not called, so its own
        // toggling by the space bar does not take part.
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease
            && event->type() != QEvent::MouseButtonDblClick)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const int x = int(mouse->position().x()) - option.rect.left();
        // Releases and double clicks over the check box and the square are consumed, because the
        // press has already acted there.
        if (event->type() != QEvent::MouseButtonPress)
            return x < kCheckWidth + kItemHeight;
        if (x < kCheckWidth && mouse->button() == Qt::LeftButton) {
            const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            // Changing the check state makes the list emit itemChanged, which leads to
            // showTickedSeries.
            model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
        // Every other press is handed on with its button and place; pressSeriesItem decides
        // whether it counts. A press on the text returns false, so the view can select the row.
        form_->pressSeriesItem(index.row(), mouse->button(), x);
        return x >= kCheckWidth && x < kCheckWidth + kItemHeight;
    }

private:
    ChartsWindow *form_;
};

QToolButton *toolButton(QToolBar *bar, const QString &name, const QString &text, const QString &hint, bool checkable)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(checkable);
    bar->addWidget(b);
    return b;
}

QChartView *chartView(QChart *chart, const QString &name, QWidget *parent)
{
    auto *view = new QChartView(chart, parent);
    view->setObjectName(name);
    // The view must be able to take the focus by a click, or the arrow keys would not reach the
    // event filter through it.
    view->setFocusPolicy(Qt::StrongFocus);
    return view;
}

// A page: its tool bar above, the chart with its check list at the right.
void layOutPage(QWidget *page, QToolBar *bar, QChartView *view, QListWidget *list)
{
    auto *row = new QHBoxLayout;
    // The stretch gives spare width to the chart, while the list keeps its fixed width.
    row->addWidget(view, 1);
    row->addWidget(list);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addLayout(row, 1);
}

QPrinter &programPrinter()
{
    // Created at the first print without a printer_ of the window's own, and then kept, so its
    // settings carry over to later prints.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

bool ticked(const QListWidgetItem *item)
{
    return item->checkState() == Qt::Checked;
}

} // namespace

ChartsWindow::ChartsWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form9"));
    // Must be filled before buildValuePage, which colours the series and the layer's lines from
    // it.
    colors_ = reports::ValueSeriesColors();
    colorDialog_ = new QColorDialog(this);
    colorDialog_->setObjectName(QStringLiteral("ColorDialog1"));
    // pressSeriesItem asks for a colour through this function. On cancel it returns false and
    // leaves the colour as it was.
    chooseColor_ = [this](QColor &color) {
        colorDialog_->setCurrentColor(color);
        if (colorDialog_->exec() != QDialog::Accepted)
            return false;
        color = colorDialog_->currentColor();
        return true;
    };
    notebook_ = new QStackedWidget(this);
    notebook_->setObjectName(QStringLiteral("Notebook1"));
    // The order matters twice: showEventPage and eventPageShown take index 0 for values and 1 for
    // events, and buildEventPage uses the 3D action that buildValuePage creates.
    notebook_->addWidget(buildValuePage());
    notebook_->addWidget(buildEventPage());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(notebook_);
    resize(900, 600);
}

ChartsWindow::~ChartsWindow() = default;

QWidget *ChartsWindow::buildValuePage()
{
    auto *page = new QWidget(notebook_);
    page->setObjectName(QStringLiteral("Default"));
    auto *bar = new QToolBar(page);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    depthSwitch_ = new QAction(QStringLiteral("3D"), this);
    depthSwitch_->setToolTip(QStringLiteral("Объем"));
    depthSwitch_->setCheckable(true);
    // triggered comes from the user's action and not from setChecked, so code that sets the switch
    // has to call applyDepthView itself.
    connect(depthSwitch_, &QAction::triggered, this, [this] { applyDepthView(); });
    buttons_[1] = toolButton(bar, QStringLiteral("ToolButton1"), QString(), QString(), false);
    // The default action supplies the button's text, hint and checked state, which is why empty
    // strings were passed. The event page's button uses the same action, so the two stay in step.
    buttons_[1]->setDefaultAction(depthSwitch_);
    buttons_[2] = toolButton(bar, QStringLiteral("ToolButton2"), QStringLiteral("Ступени"), QStringLiteral("Ступени"), true);
    buttons_[4] = toolButton(bar, QStringLiteral("ToolButton4"), QStringLiteral("Точки"), QStringLiteral("Точки"), true);
    buttons_[3] = toolButton(bar, QStringLiteral("ToolButton3"), QStringLiteral("Все"), QStringLiteral("Отметить все"), false);
    buttons_[5] = toolButton(bar, QStringLiteral("ToolButton5"), QStringLiteral("Печать"), QStringLiteral("Печать"), false);
    connect(buttons_[2], &QToolButton::clicked, this, [this] { applyStairs(); });
    connect(buttons_[4], &QToolButton::clicked, this, [this] { applyPointers(); });
    connect(buttons_[3], &QToolButton::clicked, this, [this] { tickAllSeries(); });
    connect(buttons_[5], &QToolButton::clicked, this, [this] { printValueChart(); });

    valueChart_ = new QChart();
    valueChart_->setObjectName(QStringLiteral("Chart1"));
    valueChart_->legend()->hide();
    valueChart_->setPlotAreaBackgroundBrush(Qt::white);
    valueChart_->setPlotAreaBackgroundVisible(true);
    valueTimeAxis_ = new ChartTimeAxis(QStringLiteral("dd.MM.yy hh:mm:ss "), valueChart_);
    valueTimeAxis_->setLabelsAngle(-90);
    // A time axis laid out once with no width keeps neither labels nor grid.
    valueTimeAxis_->setTimeRange(QDateTime(QDate::currentDate(), QTime(0, 0)), QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
    valueAxis_ = new QValueAxis(valueChart_);
    valueChart_->addAxis(valueTimeAxis_, Qt::AlignBottom);
    valueChart_->addAxis(valueAxis_, Qt::AlignLeft);
    for (int k = 0; k < reports::kValueSeries; ++k) {
        auto *s = new QLineSeries(valueChart_);
        s->setObjectName(QStringLiteral("Series") + QString::number(k + 1));
        s->setColor(colors_[size_t(k)]);
        valueChart_->addSeries(s);
        // A series can be attached only to axes of the chart it belongs to, so both axes and the
        // series are added to the chart first.
        s->attachAxis(valueTimeAxis_);
        s->attachAxis(valueAxis_);
        series_[size_t(k)] = s;
    }
    valueLayer_ = new ChartLineLayer(valueChart_);
    // Sized once to match the series, so that line k can be reached by index without further
    // checks of the layer's size.
    valueLayer_->lines().resize(reports::kValueSeries);
    for (int k = 0; k < reports::kValueSeries; ++k)
        valueLayer_->lines()[size_t(k)].color = colors_[size_t(k)];
    // Called once the axes are on the chart, because it connects to those it finds there.
    valueLayer_->followAxes();
    valueView_ = chartView(valueChart_, QStringLiteral("Chart1"), page);

    seriesList_ = new QListWidget(page);
    seriesList_->setObjectName(QStringLiteral("CheckListBox1"));
    // A view does not own its delegate; this one belongs to the window through its parent.
    seriesList_->setItemDelegate(new SeriesItemDelegate(this));
    seriesList_->setFixedWidth(170);
    // Without tracking, move events would arrive only while a button is held, and the hand cursor
    // over the squares would not follow the mouse.
    seriesList_->setMouseTracking(true);
    // Mouse events go to the viewport and key presses to the list itself, so the filter is
    // installed on both.
    seriesList_->viewport()->installEventFilter(this);
    seriesList_->installEventFilter(this);
    valueView_->installEventFilter(this);
    connect(seriesList_, &QListWidget::itemChanged, this, [this] { showTickedSeries(); });

    layOutPage(page, bar, valueView_, seriesList_);
    return page;
}

QWidget *ChartsWindow::buildEventPage()
{
    auto *page = new QWidget(notebook_);
    page->setObjectName(QStringLiteral("GraphMes"));
    auto *bar = new QToolBar(page);
    bar->setObjectName(QStringLiteral("ToolBar2"));
    auto *depth = toolButton(bar, QStringLiteral("EventChart3D"), QString(), QString(), false);
    depth->setDefaultAction(depthSwitch_);
    buttons_[7] = toolButton(bar, QStringLiteral("ToolButton7"), QStringLiteral("Все"), QStringLiteral("Отметить все"), false);
    buttons_[6] = toolButton(bar, QStringLiteral("ToolButton6"), QStringLiteral("Печать"), QStringLiteral("Печать"), false);
    connect(buttons_[7], &QToolButton::clicked, this, [this] { tickAllGroups(); });
    connect(buttons_[6], &QToolButton::clicked, this, [this] { printEventChart(); });

    eventChart_ = new QChart();
    eventChart_->setObjectName(QStringLiteral("Chart2"));
    eventChart_->setPlotAreaBackgroundBrush(Qt::white);
    eventChart_->setPlotAreaBackgroundVisible(true);
    eventChart_->legend()->setAlignment(Qt::AlignTop);
    eventChart_->legend()->setReverseMarkers(true);
    eventTimeAxis_ = new ChartTimeAxis(QStringLiteral("dd.MM.yy hh:mm:ss"), eventChart_);
    eventTimeAxis_->setLabelsAngle(-90);
    eventTimeAxis_->setTimeRange(QDateTime(QDate::currentDate(), QTime(0, 0)), QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
    eventAxis_ = new QCategoryAxis(eventChart_);
    // Labels stand at their values instead of between two limits, which suits the lines drawn at
    // those heights.
    eventAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    eventAxis_->setGridLineVisible(true);
    eventAxis_->setRange(2, 12);
    eventChart_->addAxis(eventTimeAxis_, Qt::AlignBottom);
    eventChart_->addAxis(eventAxis_, Qt::AlignLeft);
    eventLayer_ = new ChartLineLayer(eventChart_);
    eventLayer_->followAxes();
    eventView_ = chartView(eventChart_, QStringLiteral("Chart2"), page);
    // Presses on a point arrive at the viewport, while keys and the resize used for the title
    // arrive at the view.
    eventView_->viewport()->installEventFilter(this);
    eventView_->installEventFilter(this);

    groupList_ = new QListWidget(page);
    groupList_->setObjectName(QStringLiteral("CheckListBox2"));
    groupList_->setFixedWidth(90);
    for (const QString &text : reports::EventGroupItemTexts()) {
        // The items are created and ticked before itemChanged is connected below, so filling the
        // list does not call showTickedGroups.
        auto *item = new QListWidgetItem(text, groupList_);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Checked);
    }
    groupList_->installEventFilter(this);
    connect(groupList_, &QListWidget::itemChanged, this, [this] { showTickedGroups(); });

    layOutPage(page, bar, eventView_, groupList_);
    return page;
}

void ChartsWindow::showEventPage(bool events)
{
    // The page has to change first, since applyDepthView works on whichever page is current.
    notebook_->setCurrentIndex(events ? 1 : 0);
    applyDepthView();   // the chart shown follows the one 3D switch of both pages
}

bool ChartsWindow::eventPageShown() const
{
    return notebook_->currentIndex() == 1;
}

// k counts from 1; outside 1 to kValueSeries the result is an invalid colour.
QColor ChartsWindow::seriesColor(int k) const
{
    return k >= 1 && k <= reports::kValueSeries ? colors_[size_t(k - 1)] : QColor();
}

void ChartsWindow::setSeriesItems(const QStringList &names, const std::vector<bool> &tickedItems)
{
    // Setting the ticks would emit itemChanged and run showTickedSeries on a half filled list.
    const QSignalBlocker block(seriesList_);
    seriesList_->clear();
    for (int i = 0; i < names.size(); ++i) {
        auto *item = new QListWidgetItem(names[i], seriesList_);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Rows beyond the end of tickedItems start unticked.
        item->setCheckState(i < int(tickedItems.size()) && tickedItems[size_t(i)] ? Qt::Checked : Qt::Unchecked);
    }
}

void ChartsWindow::setSeriesTitles(const QStringList &titles)
{
    // Surplus titles are ignored, and series without a title keep the name they had.
    for (int k = 0; k < reports::kValueSeries && k < titles.size(); ++k)
        series_[size_t(k)]->setName(titles[k]);
}

void ChartsWindow::setAutomaticAxes()
{
    // Changes no axis by itself; the ranges are computed at the next applyValueRanges.
    autoX_ = autoY_ = true;
}

// ---- the value chart ----

void ChartsWindow::drawValueChart()
{
    if (!source_)
        return;
    const reports::ChartKind kind = source_->chartKind();
    const QString caption = reports::ArchiveChartCaption(kind);
    // A kind without a caption leaves both the window title and the chart title as they are.
    if (!caption.isEmpty()) {
        setWindowTitle(caption);
        valueTitle_ = reports::ArchiveChartTitle(kind, source_->meterNumber(), source_->meterType(),
                                                 reports::ChartPeriodText(kind, source_->periodFromText()),
                                                 reports::ChartPeriodText(kind, source_->periodToText()),
                                                 kTitlePeriodBreak);
        fitTitle(valueView_);
    }
    auto data = reports::BuildArchiveSeries(source_->reportGrid(), source_->beginRow(), source_->endRow());
    // Lines are one pixel wide in the 3D view and two in the flat one, the same rule as in
    // applyDepthView.
    const bool thin = depthSwitch_->isChecked();
    for (int k = 0; k < reports::kValueSeries; ++k) {
        ChartLineLayer::Line &line = valueLayer_->lines()[size_t(k)];
        line.points = std::move(data[size_t(k)]);
        // A series with no row in the list counts as shown, so with an empty list all of them are
        // drawn.
        line.visible = k >= seriesList_->count() || ticked(seriesList_->item(k));
        line.width = thin ? 1 : 2;
        line.color = colors_[size_t(k)];
        series_[size_t(k)]->setColor(line.color);
        series_[size_t(k)]->setVisible(line.visible);
    }
    // Has to follow the loop, because the ranges are taken from the new points of visible lines
    // only.
    applyValueRanges();
    valueLayer_->changed();
    show();
    // Fitted again because a view not yet visible has no usable width, and the earlier call then
    // set the title unwrapped.
    fitTitle(valueView_);
}

void ChartsWindow::applyValueRanges()
{
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    if (!valueLayer_->valueRange(minX, maxX, minY, maxY)) {
        // With nothing to show, the time axis still covers the requested period if that can be
        // worked out; the value axis keeps its range.
        if (autoX_ && periodSpan(minX, maxX))
            valueTimeAxis_->setTimeRange(minX, maxX);
        return;
    }
    // Points all at one time (a period of one day): the axes are padded around them,
    // so that none sits on the plot's edge, half hidden.
    const bool oneTime = maxX <= minX;
    if (autoX_) {
        if (oneTime) {
            // Half a day on either side puts the point in the middle: a point at noon gets an axis
            // from midnight to midnight.
            minX -= kMsPerDay / 2;
            maxX += kMsPerDay / 2;
        }
        valueTimeAxis_->setTimeRange(minX, maxX);
    }
    if (autoY_) {
        // Equal values would give an axis of no height, so all points at 5 get a range from 4 to
        // 6.
        if (maxY <= minY) {
            minY -= 1;
            maxY += 1;
        } else if (oneTime) {
            // One tenth of the spread on each side: values from 10 to 20 at one time get 9 to 21.
            const double pad = (maxY - minY) / 10;
            minY -= pad;
            maxY += pad;
        }
        valueAxis_->setRange(minY, maxY);
        // Widens the range just set to round tick values, so it must come after setRange. A range
        // moved by key is not rounded, since autoY_ is then off.
        valueAxis_->applyNiceNumbers();
    }
}

bool ChartsWindow::periodSpan(double &min, double &max) const
{
    // False without a source as well as when the two period texts give no span.
    return source_ && reports::ChartPeriodSpan(source_->periodFromText(), source_->periodToText(), min, max);
}

void ChartsWindow::applyDepthView()
{
    const bool on = depthSwitch_->isChecked();
    // Only the current page is switched; the other catches up when showEventPage brings it
    // forward.
    if (eventPageShown()) {
        eventLayer_->setDepthView(on);
        return;
    }
    for (auto &line : valueLayer_->lines())
        line.width = on ? 1 : 2;
    valueLayer_->setDepthView(on);
    // setDepthView returns at once when the mode is unchanged, so the new line widths need a
    // repaint of their own.
    valueLayer_->changed();
}

void ChartsWindow::applyStairs()
{
    // The mode is set on hidden lines too and drawValueChart does not reset it, so it survives
    // both ticking and redrawing.
    const auto mode = buttons_[2]->isChecked() ? reports::StairMode::Inverted : reports::StairMode::None;
    for (auto &line : valueLayer_->lines())
        line.stairs = mode;
    valueLayer_->changed();
}

void ChartsWindow::applyPointers()
{
    for (auto &line : valueLayer_->lines()) {
        // As with the stairs, the flag stays on the lines when their points are replaced.
        line.pointers = buttons_[4]->isChecked();
        line.pointerSize = 2;
    }
    valueLayer_->changed();
}

// When all rows agree they are all flipped; otherwise all take the state of the first. Ticked,
// unticked, ticked becomes all ticked, and the next press unticks them all.
void ChartsWindow::tickAll(QListWidget *list)
{
    if (list->count() == 0)
        return;
    // Keeps itemChanged from running a refresh for each row; the callers refresh once afterwards.
    const QSignalBlocker block(list);
    const bool first = ticked(list->item(0));
    bool same = true;
    for (int i = 1; i < list->count(); ++i)
        same = same && ticked(list->item(i)) == first;
    for (int i = 0; i < list->count(); ++i) {
        const bool on = same ? !ticked(list->item(i)) : first;
        list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    list->viewport()->update();
}

void ChartsWindow::tickAllSeries()
{
    tickAll(seriesList_);
    // Called directly because tickAll blocks the signal that would normally lead here.
    showTickedSeries();
}

void ChartsWindow::tickAllGroups()
{
    tickAll(groupList_);
    showTickedGroups();
}

void ChartsWindow::showTickedSeries()
{
    // Rows beyond kValueSeries have no line. The axes are left alone, so ticking a series does not
    // move the others on the plot.
    for (int k = 0; k < reports::kValueSeries && k < seriesList_->count(); ++k) {
        const bool on = ticked(seriesList_->item(k));
        valueLayer_->lines()[size_t(k)].visible = on;
        series_[size_t(k)]->setVisible(on);
    }
    valueLayer_->changed();
}

void ChartsWindow::pressSeriesItem(int index, Qt::MouseButton button, int x)
{
    // Only a left press on the colour square counts, x from 16 to 31 inside the row, and only for
    // rows that have a series.
    if (button != Qt::LeftButton || x < kCheckWidth || x >= kCheckWidth + kItemHeight || index < 0
        || index >= reports::kValueSeries)
        return;
    QColor color = colors_[size_t(index)];
    // The chooser works on a copy, so cancelling leaves colors_ untouched.
    if (!chooseColor_ || !chooseColor_(color))
        return;
    colors_[size_t(index)] = color;
    // A full redraw carries the new colour to the layer's line and to the series; the list is
    // repainted separately for its swatch.
    drawValueChart();
    seriesList_->viewport()->update();
}

// ---- keys ----

void ChartsWindow::moveBottomAxis(QChart *chart, double days)
{
    ChartTimeAxis *axis = chart == valueChart_ ? valueTimeAxis_ : eventTimeAxis_;
    // The axis limits are in milliseconds: 0.05 days make 4,320,000.
    const double by = days * double(kMsPerDay);
    axis->setTimeRange(axis->min() + by, axis->max() + by);
    // The next draw must not pull the chart back from where the user moved it. Only the value
    // chart has this flag.
    if (chart == valueChart_)
        autoX_ = false;
}

void ChartsWindow::moveLeftAxis(QChart *chart, double by)
{
    // `by` is in the axis's own units. The event chart's category axis is a QValueAxis, so both
    // charts share this code.
    QValueAxis *axis = chart == valueChart_ ? valueAxis_ : eventAxis_;
    axis->setRange(axis->min() + by, axis->max() + by);
    if (chart == valueChart_)
        autoY_ = false;
}

void ChartsWindow::moveByKey(int key, Qt::KeyboardModifiers modifiers)
{
    QChart *chart = eventPageShown() ? eventChart_ : valueChart_;
    const bool keypad = modifiers & Qt::KeypadModifier;
    switch (key) {
    // The left key moves the axis to later times, so the lines slide to the left on the screen. In
    // the same way the up key lowers the axis and the lines rise.
    case Qt::Key_Left: moveBottomAxis(chart, kArrowDays); break;
    case Qt::Key_Right: moveBottomAxis(chart, -kArrowDays); break;
    case Qt::Key_Up: moveLeftAxis(chart, -1); break;
    case Qt::Key_Down: moveLeftAxis(chart, 1); break;
    // Only the keypad's plus and minus zoom. Zooming leaves autoX_ and autoY_ as they are, unlike
    // the arrow keys.
    case Qt::Key_Plus:
        if (keypad)
            chart->zoom(1.05);
        break;
    case Qt::Key_Minus:
        if (keypad)
            chart->zoom(0.95);
        break;
    default: break;
    }
}

namespace {

// Has to list the same keys as moveByKey, since the event filter consumes whatever is accepted
// here.
bool isChartKey(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: return true;
    case Qt::Key_Plus:
    case Qt::Key_Minus: return key->modifiers() & Qt::KeypadModifier;
    default: return false;
    }
}

} // namespace

void ChartsWindow::keyPressEvent(QKeyEvent *event)
{
    // Handles keys that reach the window itself; those taken by the event filter do not get this
    // far, so a press is not applied twice.
    moveByKey(event->key(), event->modifiers());
    QWidget::keyPressEvent(event);
}

bool ChartsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isChartKey(key)) {
            moveByKey(key->key(), key->modifiers());
            // Consuming the key keeps the lists from moving their current row and the chart views
            // from scrolling.
            return true;
        }
    }
    if (seriesList_ && watched == seriesList_->viewport() && event->type() == QEvent::MouseMove) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const int x = int(mouse->position().x());
        // Below the last row itemAt finds nothing, so the arrow stays there even at the squares'
        // x.
        const bool overSquare = seriesList_->itemAt(mouse->position().toPoint()) && x >= kCheckWidth
            && x < kCheckWidth + kItemHeight;
        seriesList_->viewport()->setCursor(overSquare ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // The views resize their charts to themselves next; the titles are fitted to that.
    if (event->type() == QEvent::Resize && (watched == valueView_ || watched == eventView_)) {
        auto *view = static_cast<QChartView *>(watched);
        // The filter runs before the view handles its resize, so the width is taken from the
        // event, less the frame at both sides, and not from the viewport.
        fitTitle(view, static_cast<QResizeEvent *>(event)->size().width() - 2 * view->frameWidth());
        if (view == eventView_)
            fitBandLabels(static_cast<QResizeEvent *>(event)->size().width() - 2 * view->frameWidth());
    }
    // eventView_ is assigned only in buildEventPage, after the value page's filters are in place,
    // hence the test for null.
    if (eventView_ && watched == eventView_->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // From viewport pixels to the scene and on to the chart's coordinates, in which the
        // layer's hit() works.
        const QPointF at = eventChart_->mapFromScene(eventView_->mapToScene(mouse->position().toPoint()));
        int line = -1, index = -1;
        if (mouse->button() == Qt::LeftButton && eventLayer_->hit(at, line, index))
            pickEventPoint(line, index);
    }
    return QWidget::eventFilter(watched, event);
}

void ChartsWindow::fitTitle(QChartView *view, int width)
{
    QChart *chart = view->chart();
    // The stored title is unwrapped, so each fit starts from the full text and a wider window can
    // join lines again.
    const QString &title = view == valueView_ ? valueTitle_ : eventTitle_;
    if (title.isEmpty())
        return;
    // A negative width means that the view's own is to be used; a hidden view counts as 0 and gets
    // the title unwrapped.
    const int chartWidth = width >= 0 ? width : view->isVisible() ? view->viewport()->width() : 0;
    if (chartWidth <= 0) {
        chart->setTitle(title);
        return;
    }
    qreal left = 0, top = 0, right = 0, bottom = 0;
    if (chart->layout())
        chart->layout()->getContentsMargins(&left, &top, &right, &bottom);
    // The title is rich text: its document keeps a few pixels at either side.
    constexpr int kDocumentMargins = 10;
    // The room left for a line: a chart 900 wide with layout margins of 5 and chart margins of 20
    // on each side leaves 840.
    const int lineWidth = chartWidth - int(left + right) - chart->margins().left() - chart->margins().right() - kDocumentMargins;
    const QFontMetrics metrics(chart->titleFont());
    const QString lineBreak = QString::fromLatin1(kTitlePeriodBreak);
    // Breaks already in the title are kept: it is split at them, the parts are wrapped by their
    // width in the title font, and the lines are joined with the same mark.
    chart->setTitle(reports::WrapTitleLines(title.split(lineBreak), lineWidth,
                                            [&metrics](const QString &text) { return metrics.horizontalAdvance(text); })
                        .join(lineBreak));
}

// ---- printing ----

void ChartsWindow::printValueChart()
{
    printChart(valueView_);
}

void ChartsWindow::printEventChart()
{
    printChart(eventView_);
}

void ChartsWindow::printChart(QChartView *view)
{
    QPrinter &printer = printer_ ? *printer_ : programPrinter();
    // The printer outlives this call, so its orientation is remembered and put back at the end,
    // whether or not printing began.
    const QPageLayout::Orientation kept = printer.pageLayout().orientation();
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (painter.begin(&printer)) {
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        // Prints the chart as it stands in the viewport, scaled without distortion: a view of 900
        // by 600 on a page of 3000 by 2400 takes up 3000 by 2000.
        view->render(&painter, QRectF(0, 0, page.width(), page.height()), view->viewport()->rect(),
                     Qt::KeepAspectRatio);
        // Painting must be finished before the orientation is set back, as a printer does not take
        // page changes while it is being painted on.
        painter.end();
    } else {
        prompter().message(ws::kMainCaption, QStringLiteral("Печать невозможна: принтер не найден."));
    }
    printer.setPageOrientation(kept);
}
