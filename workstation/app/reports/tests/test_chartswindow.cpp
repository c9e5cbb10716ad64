// ChartsWindow and EventTableWindow offscreen on grids the tests write: titles, values drawn where
// they belong, gaps, keys, event bands, the click that picks an event, printing.
#include "chartfixture.h"
#include "platform/testing/namedcontrol.h"
#include "workstation/app/reports/chartswindow.h"
#include "workstation/app/reports/eventtablewindow.h"

#include <QChart>
#include <QChartView>
#include <QProcess>
#include <QStandardPaths>
#include <QListWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>
#include <gtest/gtest.h>

using reports::ChartKind;

namespace {

// A time on 1 March 2019 as the charts' x value: milliseconds since the epoch, read as local time.
double at(int hour, int minute = 0)
{
    return double(QDateTime(QDate(2019, 3, 1), QTime(hour, minute)).toMSecsSinceEpoch());
}

// One name for each of the 21 series, S1 to S21, so that entry k of a list belongs to series k +
// 1.
QStringList seriesNames()
{
    QStringList names;
    for (int k = 1; k <= 21; ++k)
        names << QStringLiteral("S") + QString::number(k);
    return names;
}

// Both windows wired to one source, as every test here needs them. The source is declared first
// and so destroyed last, after the windows that hold a pointer to it.
struct ChartWindows {
    FakeChartSource source;
    ChartsWindow charts;
    EventTableWindow eventTable;
    ChartWindows()
    {
        charts.setSource(&source);
        charts.setEventTable(&eventTable);
        eventTable.setSource(&source);
        eventTable.setChartWindow(&charts);
        // A fixed size keeps the pixel checks independent of the default window size.
        charts.resize(900, 600);
    }
    // Only Series1 ticked.
    void onlyFirstSeries()
    {
        std::vector<bool> ticks(21, false);
        ticks[0] = true;
        charts.setSeriesItems(seriesNames(), ticks);
    }
    QImage grabValueChart()
    {
        // Pending layout changes are carried out first; otherwise valuePixel() and the grabbed
        // image could disagree.
        QCoreApplication::processEvents();
        return charts.valueView()->grab().toImage();
    }
    // Where a value of Series1 lands in the grabbed image.
    QPoint valuePixel(double x, double y) const
    {
        // Three steps lead from a value to a pixel: the layer gives the place in the chart, the
        // chart maps it to the scene, and the view maps that to its own pixels.
        const QPointF chartPos = charts.valueLayer()->position(x, y);
        const QPointF scenePos = charts.valueChart()->mapToScene(chartPos);
        return charts.valueView()->mapFromScene(scenePos);
    }
    QPoint bandPixel(int band, int point) const
    {
        // The band and the point must exist; both are indexes from 0 into the layer's lines.
        const auto &p = charts.eventLayer()->lines()[size_t(band)].points[size_t(point)];
        const QPointF chartPos = charts.eventLayer()->position(p.x, p.y);
        return charts.eventView()->mapFromScene(charts.eventChart()->mapToScene(chartPos));
    }
};

// Some pixel within `reach` of `p` has the colour.
bool colourNear(const QImage &image, QPoint p, QColor colour, int reach = 2)
{
    // A reach of 2 looks at 5 by 5 pixels. The colour must match exactly, so a blended edge pixel
    // does not count.
    for (int dx = -reach; dx <= reach; ++dx)
        for (int dy = -reach; dy <= reach; ++dy) {
            const QPoint q = p + QPoint(dx, dy);
            // Places outside the image are skipped, so a point near the border can be asked for.
            if (image.rect().contains(q) && image.pixelColor(q) == colour)
                return true;
        }
    return false;
}

} // namespace

// When the period starts and ends on the same day, the title says "за" and one date instead of "с
// ... по ...".
TEST(ArchiveChart, OneDayHourlyTitleSaysZa)
{
    ChartWindows w;
    addRows(w.source.grid, {valueRow(QStringLiteral("01.03.19;1:00"), {QStringLiteral("1")})});
    w.source.from = w.source.to = QStringLiteral("01.03.19");
    w.charts.drawValueChart();
    EXPECT_EQ(w.charts.windowTitle(), QStringLiteral("График часовой"));
    EXPECT_EQ(w.charts.valueChart()->title(), QStringLiteral("Почасовой архив счетчика № 12345 (Дравел)<br>за 01.03.19"));
}

TEST(ArchiveChart, YearlyPeriodInFullYears)
{
    ChartWindows w;
    w.source.kind = ChartKind::Yearly;
    addRows(w.source.grid, {valueRow(QStringLiteral("01.01.19;24:00"), {QStringLiteral("1")})});
    // The two-digit years must land in different centuries: 98 becomes 1998 and 19 becomes 2019.
    w.source.from = QStringLiteral("01.01.98");
    w.source.to = QStringLiteral("01.01.19");
    w.charts.drawValueChart();
    EXPECT_EQ(w.charts.windowTitle(), QStringLiteral("График годовой"));
    EXPECT_EQ(w.charts.valueChart()->title(), QStringLiteral("Погодовой архив счетчика № 12345 (Дравел)<br>с 1998 г. по 2019 г."));
}

TEST(ArchiveChart, ValueBeforeSlashIsDrawnAndGapsBreakTheLine)
{
    ChartWindows w;
    w.onlyFirstSeries();
    // One cell an hour from 1:00 to 7:00. Hours 3 and 5 hold no value, one as dashes and one
    // empty, and both must break the line.
    const char *q[] = {"10", "12.5/7", " ----", "14", "", "16", "18"};
    for (int h = 1; h <= 7; ++h)
        addRows(w.source.grid, {valueRow(QStringLiteral("01.03.19;%1:00").arg(h), {QString::fromUtf8(q[h - 1])})});
    // Seven rows starting at row 3 end at row 9.
    w.source.last = 9;
    w.charts.drawValueChart();
    const auto runs = w.charts.valueLayer()->runs(0);
    // The gaps at 3:00 and 5:00 leave the runs 1:00 to 2:00, 4:00 alone, and 6:00 to 7:00.
    ASSERT_EQ(runs.size(), 3u);
    // "12.5/7" counts as 12.5: only the part before the slash is drawn.
    EXPECT_EQ(runs[0], (std::vector<QPointF>{{at(1), 10}, {at(2), 12.5}}));
    EXPECT_EQ(runs[1].size(), 1u);
    EXPECT_EQ(runs[2].size(), 2u);

    const QImage image = w.grabValueChart();
    const QColor red(255, 0, 0);
    EXPECT_TRUE(colourNear(image, w.valuePixel(at(2), 12.5), red));
    // Halfway between 2:00 and 4:00 across the " ----" gap, and between 4:00 and
    // 6:00 across the empty cell: nothing drawn; between 6:00 and 7:00 the line.
    EXPECT_FALSE(colourNear(image, w.valuePixel(at(3), 13.25), red, 3));
    // 15 is halfway between 14 at 4:00 and 16 at 6:00, just where a line bridging the gap would
    // pass. The reach of 3 searches more pixels than the positive checks, which makes finding
    // nothing the stricter claim.
    EXPECT_FALSE(colourNear(image, w.valuePixel(at(5), 15), red, 3));
    // Halfway between 16 at 6:00 and 18 at 7:00 the line passes 17, which shows that valuePixel()
    // finds drawn lines between points too.
    EXPECT_TRUE(colourNear(image, w.valuePixel(at(6, 30), 17), red));
}

// A daily chart of one day: each series has one point, which no line can show. It is
// drawn as a marker of its own without "Точки", and the axes are padded around it, so
// it stands inside the plot, not on its edge.
TEST(ArchiveChart, AOneDayDailyChartShowsItsPoint)
{
    ChartWindows w;
    w.source.kind = ChartKind::Daily;
    w.onlyFirstSeries();
    addRows(w.source.grid, {valueRow(QStringLiteral("01.03.19;24:00"), {QStringLiteral("12.5")})});
    w.source.from = w.source.to = QStringLiteral("01.03.19");
    w.charts.show();
    w.charts.drawValueChart();
    const auto runs = w.charts.valueLayer()->runs(0);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), 1u);
    // Point marks are switched off, so the marker found below comes from the run having a single
    // point.
    EXPECT_FALSE(w.charts.valueLayer()->lines()[0].pointers);

    const QImage image = w.grabValueChart();
    const QPointF value = runs[0][0];
    // The corners three pixels away ask for a filled square of at least 7 by 7; a round dot of
    // radius 3 would miss them.
    const QPoint p = w.valuePixel(value.x(), value.y());
    const QColor red(255, 0, 0);
    // The marker: red all round the point's place.
    for (const QPoint d : {QPoint(0, 0), QPoint(-3, -3), QPoint(3, 3), QPoint(-3, 3), QPoint(3, -3)})
        EXPECT_EQ(image.pixelColor(p + d), red) << d.x() << "," << d.y();
    // Inside the plot, well away from its edges.
    const QRectF plot = w.charts.valueChart()->plotArea();
    const QPointF inChart = w.charts.valueLayer()->position(value.x(), value.y());
    // More than a quarter of the plot on both sides: the time axis was widened around the only
    // point.
    EXPECT_GT(inChart.x() - plot.left(), plot.width() / 4);
    EXPECT_GT(plot.right() - inChart.x(), plot.width() / 4);
    EXPECT_GT(inChart.y() - plot.top(), 10);
    EXPECT_GT(plot.bottom() - inChart.y(), 10);
}

// The colour square of each series in the list stands in a dark frame, so that a
// white series (the fifth) shows on the white list.
TEST(ArchiveChart, TheSeriesSwatchShowsAWhiteSeries)
{
    ChartWindows w;
    w.charts.setSeriesItems(seriesNames(), std::vector<bool>(21, true));
    w.charts.show();
    QListWidget *list = w.charts.seriesList();
    // The frame can only be tested on a white series, so the default colour of Series5 is a
    // precondition.
    ASSERT_EQ(w.charts.seriesColor(5), QColor(255, 255, 255));
    QCoreApplication::processEvents();
    const QImage image = list->viewport()->grab().toImage();
    // Items count from 0, so item 4 is Series5.
    const QRect row = list->visualItemRect(list->item(4));
    // The swatch starts after 16 pixels for the check box and one of margin, and is a square two
    // pixels smaller than the row is high: a row of 20 gives a square of 18.
    const QRect swatch(row.left() + 16 + 1, row.top() + 1, row.height() - 2, row.height() - 2);
    EXPECT_EQ(image.pixelColor(swatch.center()), QColor(255, 255, 255));
    // The middle of each side is probed; a grey value below 160 there tells the frame from the
    // white on both sides of it.
    for (const QPoint edge : {QPoint(swatch.left(), swatch.center().y()), QPoint(swatch.right(), swatch.center().y()),
                              QPoint(swatch.center().x(), swatch.top()), QPoint(swatch.center().x(), swatch.bottom())})
        EXPECT_LT(qGray(image.pixel(edge)), 160) << edge.x() << "," << edge.y();
}

// Arrow keys shift the axes by fixed steps, a shift survives drawing again until automatic axes
// are asked for, and only the plus of the keypad zooms.
TEST(ArchiveChart, ArrowsMoveTheAxesAndKeypadZooms)
{
    ChartWindows w;
    w.onlyFirstSeries();
    for (int h = 1; h <= 5; ++h)
        addRows(w.source.grid, {valueRow(QStringLiteral("01.03.19;%1:00").arg(h), {QString::number(h * 10)})});
    // Five hourly rows, 10 to 50, fill grid rows 3 to 7.
    w.source.last = 7;
    w.charts.drawValueChart();
    auto *bottom = qobject_cast<ChartTimeAxis *>(w.charts.valueChart()->axes(Qt::Horizontal).first());
    ASSERT_NE(bottom, nullptr);
    auto *left = qobject_cast<QValueAxis *>(w.charts.valueChart()->axes(Qt::Vertical).first());
    // Taken before any key, as the base that the shifts are measured from.
    const QDateTime min = bottom->minTime(), max = bottom->maxTime();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(w.charts.seriesList(), Qt::Key_Left);
    // Three presses of 0.05 days, 4320000 ms each. Left moves the visible window to later times,
    // and the keys work although the series list receives them.
    EXPECT_EQ(min.msecsTo(bottom->minTime()), 12960000);   // 0.15 days
    EXPECT_EQ(max.msecsTo(bottom->maxTime()), 12960000);
    QTest::keyClick(&w.charts, Qt::Key_Right);
    // One press back leaves two steps: 8640000 ms.
    EXPECT_EQ(min.msecsTo(bottom->minTime()), 8640000);
    const double low = left->min();
    QTest::keyClick(&w.charts, Qt::Key_Up);
    // Up lowers the axis by 1, so the lines rise on the screen; the two presses of Down that
    // follow end 1 above the start.
    EXPECT_DOUBLE_EQ(left->min(), low - 1);
    QTest::keyClick(&w.charts, Qt::Key_Down);
    QTest::keyClick(&w.charts, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(left->min(), low + 1);

    // Moved axes stay where they are when the chart is drawn again.
    w.charts.drawValueChart();
    EXPECT_DOUBLE_EQ(left->min(), low + 1);
    // Gives up the manual shift, so the next drawing fits the axes to the data again and the first
    // minimum returns.
    w.charts.setAutomaticAxes();
    w.charts.drawValueChart();
    EXPECT_EQ(bottom->minTime(), min);

    const double span = left->max() - left->min();
    QTest::keyClick(&w.charts, Qt::Key_Plus, Qt::KeypadModifier);
    // One press divides the span by 1.05: a span of 42 becomes 40.
    EXPECT_NEAR(left->max() - left->min(), span / 1.05, span * 1e-6);
    QTest::keyClick(&w.charts, Qt::Key_Plus);   // not the keypad's
    // Unchanged, because the key came without the keypad modifier.
    EXPECT_NEAR(left->max() - left->min(), span / 1.05, span * 1e-6);
}

TEST(ArchiveChart, CheckListTicksColoursStairsAndPointers)
{
    ChartWindows w;
    w.charts.setSeriesItems(seriesNames(), std::vector<bool>(21, true));
    addRows(w.source.grid, {valueRow(QStringLiteral("01.03.19;1:00"), {QStringLiteral("1"), QStringLiteral("2")})});
    w.charts.drawValueChart();
    // A reference into the layer, so the checks below see the state after each click without
    // fetching it again.
    auto &lines = w.charts.valueLayer()->lines();
    EXPECT_TRUE(lines[1].visible);
    namedControl<QToolButton>(w.charts, "ToolButton3")->click();   // all alike: all inverted
    EXPECT_FALSE(lines[0].visible);
    EXPECT_FALSE(lines[20].visible);
    // Makes the items differ: the first is unticked, the second ticked.
    w.charts.seriesList()->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(lines[1].visible);
    namedControl<QToolButton>(w.charts, "ToolButton3")->click();   // they differ: all take the first item's state
    EXPECT_FALSE(lines[1].visible);

    // Stands in for the colour dialog, which would wait for a user; true means that a colour was
    // chosen.
    w.charts.setColorChooser([](QColor &c) {
        c = QColor(1, 2, 3);
        return true;
    });
    w.charts.pressSeriesItem(4, Qt::LeftButton, 10);   // on the check box: no colour
    EXPECT_EQ(w.charts.seriesColor(5), QColor(255, 255, 255));
    // The last argument is the x position within the item: 10 still hits the check box, 20 lies
    // beyond it.
    w.charts.pressSeriesItem(4, Qt::LeftButton, 20);
    EXPECT_EQ(w.charts.seriesColor(5), QColor(1, 2, 3));
    EXPECT_EQ(lines[4].color, QColor(1, 2, 3));
    // The number holds red in its lowest byte: 16744576 is FF8080 in hexadecimal, so red 128,
    // green 128, blue 255.
    EXPECT_EQ(w.charts.seriesColor(17), QColor(128, 128, 255));   // 16744576
    // 8404992 is 804000 in hexadecimal: red 0, green 64, blue 128.
    EXPECT_EQ(w.charts.seriesColor(20), QColor(0, 64, 128));      // 8404992

    namedControl<QToolButton>(w.charts, "ToolButton2")->click();
    // The first press goes straight to inverted stairs.
    EXPECT_EQ(lines[0].stairs, reports::StairMode::Inverted);
    namedControl<QToolButton>(w.charts, "ToolButton4")->click();
    EXPECT_TRUE(lines[0].pointers);
    namedControl<QToolButton>(w.charts, "ToolButton1")->click();
    EXPECT_EQ(lines[0].width, 1);
}

TEST(ArchiveChart, PrintsLandscapeAndRestoresTheOrientation)
{
    ChartWindows w;
    addRows(w.source.grid, {valueRow(QStringLiteral("01.03.19;1:00"), {QStringLiteral("1")})});
    w.charts.drawValueChart();
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("chart.pdf")));
    // Set to portrait on purpose: the chart prints landscape, so only a restored orientation
    // passes the check after the click.
    printer.setPageOrientation(QPageLayout::Portrait);
    w.charts.setPrinter(&printer);
    namedControl<QToolButton>(w.charts, "ToolButton5")->click();
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    QFile pdf(dir.filePath(QStringLiteral("chart.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A4 measures 595 by 842 points, so a landscape page box in the file is 842 wide and 595 high.
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // A landscape A4 page box: wider than high.
    EXPECT_TRUE(QString::fromLatin1(bytes).contains(QRegularExpression(QStringLiteral("/MediaBox \\[0 0 842(\\.0*)? 595"))));
}

namespace {

// Six events in grid rows 3 to 8: date, time, number, "Н" for a beginning or "К" for an end, code,
// name, group, and a last number that depends on the event. Codes 14 and 16 have both ends; 122
// and 124 only begin.
void eventRows(ChartWindows &w)
{
    w.source.kind = ChartKind::Events;
    addRows(w.source.grid, {QStringLiteral("01.03.19;08:00:00;1;Н;14;t2;ТС;1"),
                            QStringLiteral("01.03.19;10:00:00;2;Н;16;Пустая труба;ТС;1"),
                            QStringLiteral("01.03.19;12:00:00;3;К;16;Пустая труба;ТС;1"),
                            QStringLiteral("01.03.19;13:00:00;4;Н;122;Сбой питания;;5"),
                            QStringLiteral("01.03.19;16:00:00;5;К;14;t2;ТС;1"),
                            QStringLiteral("01.03.19;17:00:00;6;Н;124;RTC;;16")});
    w.source.first = 3;
    w.source.last = 8;
    w.source.from = w.source.to = QStringLiteral("01.03.19");
    // A kind is the code, a space and a channel; the entry for 122 has nothing after its space.
    w.source.kinds = QStringList{QStringLiteral("14 1"), QStringLiteral("16 1"), QStringLiteral("122 "),
                                 QStringLiteral("124 16")};
    w.charts.showEventPage(true);
}

} // namespace

// Follows the six events into bands: titles, segments, the break made by the power failure, axis
// labels and the arrow step.
TEST(EventChart, BandsSegmentsAndPowerFailure)
{
    ChartWindows w;
    eventRows(w);
    w.eventTable.FillEventTable(true);
    w.charts.drawEventChart();
    EXPECT_EQ(w.charts.windowTitle(), QStringLiteral("График событий"));
    EXPECT_EQ(w.charts.eventChart()->title(), QStringLiteral("Архив событий счетчика № 12345 (Дравел)<br>за 01.03.19"));
    // One band for each kind, in the order of the source's list. The title joins code and name and
    // may add a note: the last column's 5 of event 122 becomes POR BOR.
    EXPECT_EQ(w.source.bands, (QStringList{QStringLiteral("14 t2"), QStringLiteral("16 Пустая труба"),
                                           QStringLiteral("122 Сбой питания ( POR BOR )"),
                                           QStringLiteral("124 RTC (неиспр. ОЗУ проц.)")}));
    // "Н" at 10:00 and "К" at 12:00: one segment, cut by nothing else.
    const auto pipe = w.charts.eventLayer()->runs(1);
    ASSERT_EQ(pipe.size(), 1u);
    // Band n, counted from 0, lies at height 10 * (n + 1), so band 1 lies at 20.
    EXPECT_EQ(pipe[0], (std::vector<QPointF>{{at(10), 20}, {at(12), 20}}));
    // The power failure at 13:00 breaks the two earlier bands, not the later one.
    EXPECT_EQ(w.charts.eventLayer()->runs(0).size(), 2u);
    // The pipe event ended at 12:00, yet its band still gets the null point at 13:00: the break
    // goes into every band begun earlier, open or not.
    const auto earlier = w.charts.eventLayer()->lines()[1].points;
    EXPECT_TRUE(std::any_of(earlier.begin(), earlier.end(), [](const auto &p) { return p.null && p.x == at(13); }));
    // Event 124 begins at 17:00, after the failure, so its band has no break.
    const auto later = w.charts.eventLayer()->lines()[3].points;
    EXPECT_TRUE(std::none_of(later.begin(), later.end(), [](const auto &p) { return p.null; }));

    EXPECT_EQ(w.charts.eventAxisLabel(20), QStringLiteral("16 Пустая труба"));
    EXPECT_EQ(w.charts.eventAxisLabel(50), QString());   // no fifth band
    // 25 lies between two bands; only exact band heights have a label.
    EXPECT_EQ(w.charts.eventAxisLabel(25), QString());

    auto *bottom = qobject_cast<ChartTimeAxis *>(w.charts.eventChart()->axes(Qt::Horizontal).first());
    ASSERT_NE(bottom, nullptr);
    const QDateTime min = bottom->minTime();
    // The axis starts before the first event, so its point does not sit on the edge.
    EXPECT_LT(min, QDateTime::fromMSecsSinceEpoch(qint64(at(8))));
    QTest::keyClick(&w.charts, Qt::Key_Left);
    // One press moves the event chart by the same 0.05 days as the value chart.
    EXPECT_EQ(min.msecsTo(bottom->minTime()), 4320000);
}

// An event that belongs to two groups is shown only while both are ticked; groups without events
// in the period cannot be changed.
TEST(EventChart, GroupListShowsAndHidesBands)
{
    ChartWindows w;
    eventRows(w);
    w.eventTable.FillEventTable(true);
    w.charts.drawEventChart();
    QListWidget *groups = w.charts.groupList();
    EXPECT_TRUE(groups->item(2)->flags() & Qt::ItemIsEnabled);    // t2
    EXPECT_TRUE(groups->item(14)->flags() & Qt::ItemIsEnabled);   // ТС1
    // No event of t1 occurs in the rows, so the item is disabled, though it keeps its tick.
    EXPECT_FALSE(groups->item(1)->flags() & Qt::ItemIsEnabled);   // t1
    EXPECT_TRUE(groups->item(1)->checkState() == Qt::Checked);
    groups->item(2)->setCheckState(Qt::Unchecked);
    const auto &lines = w.charts.eventLayer()->lines();
    EXPECT_FALSE(lines[0].visible);   // 14 on ТС1: needs t2 too
    // Event 16 belongs to ТС1 only and is not touched by the t2 tick.
    EXPECT_TRUE(lines[1].visible);
    groups->item(14)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(lines[1].visible);
    // The power failure has no channel and falls under the common group, so it outlasts both
    // changes.
    EXPECT_TRUE(lines[2].visible);    // "Общ,"
}

TEST(EventChart, ClickOnAPointPicksTheEventRow)
{
    ChartWindows w;
    eventRows(w);
    w.eventTable.FillEventTable(true);
    w.charts.drawEventChart();
    // The windows are really shown here, because the click is sent to a pixel and needs a finished
    // layout.
    w.charts.show();
    w.eventTable.show();
    QCoreApplication::processEvents();
    // -1 means that no row is picked.
    EXPECT_EQ(w.eventTable.highlightedRow(), -1);
    // Band "16 Пустая труба", its point at 12:00 (the "К" row, grid row 5).
    const QPoint p = w.bandPixel(1, 1);
    QTest::mouseClick(w.charts.eventView()->viewport(), Qt::LeftButton, {}, p);
    EXPECT_EQ(w.eventTable.highlightedRow(), 5);
    EXPECT_EQ(w.eventTable.currentRow(), 5);
    EXPECT_EQ(w.eventTable.rowBackground(5), QColor(0, 255, 255));
    // Drawing again clears the pick.
    w.charts.drawEventChart();
    EXPECT_EQ(w.eventTable.highlightedRow(), -1);
}

TEST(EventTableWindow, RowsNotesAndColours)
{
    ChartWindows w;
    eventRows(w);
    // A seventh event goes to grid row 9, while the period still ends at row 8.
    addRows(w.source.grid, {QStringLiteral("02.03.19;09:00:00;7;Н;122;Сбой питания;;1")});
    w.source.last = 8;   // the last row lies after the period
    // With false, only the dispatcher's codes stay visible; the others are hidden, not removed, so
    // row numbers keep matching the report grid.
    w.eventTable.FillEventTable(false);
    QTableView *grid = w.eventTable.grid();
    EXPECT_EQ(grid->objectName(), QStringLiteral("StringGrid1"));
    // Rows 1 and 2 of the report grid carry no events; only row 0 serves as heading.
    EXPECT_TRUE(grid->isRowHidden(1));
    EXPECT_TRUE(grid->isRowHidden(2));
    EXPECT_TRUE(grid->isColumnHidden(2));
    EXPECT_TRUE(grid->isRowHidden(3));    // 14: not a dispatcher's code
    EXPECT_FALSE(grid->isRowHidden(6));   // 122
    const QAbstractItemModel *m = grid->model();
    EXPECT_EQ(m->index(0, 8).data().toString(), QStringLiteral("Примечание"));
    EXPECT_EQ(m->index(0, 3).data().toString(), QStringLiteral("Возникновение"));
    // The note is made from the last column: 5 for event 122 gives both POR and BOR.
    EXPECT_EQ(m->index(6, 8).data().toString(), QStringLiteral("Сбой питания: POR; BOR; "));
    EXPECT_EQ(m->index(6, 4).data().toString(), QStringLiteral("122"));
    // The colour is worked out even for a hidden row: row 3 holds code 14 and gets the darker
    // grey.
    EXPECT_EQ(w.eventTable.rowBackground(3), QColor(192, 192, 192));
    EXPECT_EQ(w.eventTable.rowBackground(6), QColor(255, 255, 255));
    EXPECT_EQ(w.eventTable.rowBackground(9), QColor(0xDF, 0xDF, 0xDF));
    // The model's background role must agree with rowBackground(), since the view paints from the
    // role.
    EXPECT_EQ(m->index(9, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xDF, 0xDF, 0xDF));

    // With every event shown, hidden rows are drawn again and the bands follow them.
    w.eventTable.FillEventTable(true);
    EXPECT_FALSE(grid->isRowHidden(3));
    // Showing all events brings back the filtered rows, not the heading rows.
    EXPECT_TRUE(grid->isRowHidden(1));
}

// ---- time axis ----

TEST(ArchiveChart, DateTicksStandAtRoundTimes)
{
    ChartWindows w;
    w.onlyFirstSeries();
    // 01:07 .. 11:52: every hour on the hour.
    addRows(w.source.grid, {valueRow(QStringLiteral("01.03.19;1:07"), {QStringLiteral("1")}),
                            valueRow(QStringLiteral("01.03.19;11:52"), {QStringLiteral("2")})});
    w.source.last = 4;
    w.charts.drawValueChart();
    auto *bottom = qobject_cast<ChartTimeAxis *>(w.charts.valueChart()->axes(Qt::Horizontal).first());
    ASSERT_NE(bottom, nullptr);
    QStringList expected;
    // The first full hour after 1:07 is 2:00 and the last before 11:52 is 11:00, which makes ten
    // ticks. The space at the end belongs to the label.
    for (int h = 2; h <= 11; ++h)
        expected << QStringLiteral("01.03.19 %1:00:00 ").arg(h, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(bottom->categoriesLabels(), expected);
}

TEST(Charts, AnEmptyChartShowsThePeriodChosen)
{
    ChartWindows w;
    w.source.from = QStringLiteral("01.03.19");
    w.source.to = QStringLiteral("03.03.19");
    // The end row lies before the first row, 3, which is how a source reports an empty period.
    w.source.last = 2;   // no rows in the period
    w.charts.drawValueChart();
    auto *values = qobject_cast<ChartTimeAxis *>(w.charts.valueChart()->axes(Qt::Horizontal).first());
    EXPECT_EQ(values->minTime(), QDateTime(QDate(2019, 3, 1), QTime(0, 0)));
    // The axis runs to the midnight that ends the last day, so 3 March is covered in full.
    EXPECT_EQ(values->maxTime(), QDateTime(QDate(2019, 3, 4), QTime(0, 0)));
    EXPECT_EQ(values->categoriesLabels().first(), QStringLiteral("01.03.19 00:00:00 "));

    w.source.kind = ChartKind::Events;
    w.charts.showEventPage(true);
    // There are no event kinds here either; table and chart must cope with empty lists and still
    // show the period.
    w.eventTable.FillEventTable(true);
    w.charts.drawEventChart();
    auto *events = qobject_cast<ChartTimeAxis *>(w.charts.eventChart()->axes(Qt::Horizontal).first());
    EXPECT_EQ(events->minTime(), QDateTime(QDate(2019, 3, 1), QTime(0, 0)));
    EXPECT_EQ(events->maxTime(), QDateTime(QDate(2019, 3, 4), QTime(0, 0)));
}

// ---- the 3D view ----

namespace {

// The colour of a line, its fill and its darker edges.
bool lineColoured(QColor pixel, QColor line)
{
    // darker(170) divides the brightness by 1.7, so red 255 becomes 150. A tolerance of 40 in each
    // channel lets slightly blended pixels count, and is small enough to keep the three test
    // colours apart.
    for (const QColor &c : {line, line.darker(170)}) {
        if (std::abs(pixel.red() - c.red()) < 40 && std::abs(pixel.green() - c.green()) < 40
            && std::abs(pixel.blue() - c.blue()) < 40)
            return true;
    }
    return false;
}

QRect colouredBox(const QImage &image, QColor line)
{
    // Starts as a null rectangle, which uniting with a pixel replaces; if no pixel matches it
    // stays empty, and the callers test for that.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (lineColoured(image.pixelColor(x, y), line))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Three flat lines: Series1 (red) at 12, Series2 (green) at 20, Series4 (blue) at 28.
struct ThreeLines {
    QColor colour;
    double value;
};
// These must equal the default colours of the three series, because the tests find the lines by
// colour alone.
const ThreeLines kLines[] = {{QColor(255, 0, 0), 12}, {QColor(0, 128, 0), 20}, {QColor(0, 0, 255), 28}};

void threeFlatLines(ChartWindows &w)
{
    std::vector<bool> ticks(21, false);
    // Series3 stays off and its column holds dashes, so the values stand in columns 1, 2 and 4.
    ticks[0] = ticks[1] = ticks[3] = true;
    w.charts.setSeriesItems(seriesNames(), ticks);
    for (int h = 1; h <= 7; ++h)
        addRows(w.source.grid, {valueRow(QStringLiteral("01.03.19;%1:00").arg(h),
                                         {QStringLiteral("12"), QStringLiteral("20"), QStringLiteral(" ----"),
                                          QStringLiteral("28")})});
    w.source.last = 9;
    w.charts.drawValueChart();
}

// The pages of a printed PDF as images, through poppler's pdftoppm.
QImage pdfPage(const QString &pdf)
{
    // A missing tool gives a null image, on which the caller skips its test instead of failing.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    // With -singlefile the tool adds only ".png" to the given name and no page number, which is
    // the name read back below.
    p.start(tool, {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                   pdf, pdf + QStringLiteral("-page")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QImage(pdf + QStringLiteral("-page.png"));
}

// Rows of a colour in an image: the first and last, and each one's leftmost pixel.
struct ColourRows {
    // -1 means that no row with the colour was found.
    int top = -1, bottom = -1, leftAtTop = -1, leftAtBottom = -1;
};
ColourRows colourRows(const QImage &image, QColor line)
{
    ColourRows out;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!lineColoured(image.pixelColor(x, y), line))
                continue;
            // Set once, at the first matching row; the bottom is moved on with every later one.
            if (out.top < 0) {
                out.top = y;
                out.leftAtTop = x;
            }
            if (out.bottom != y) {
                out.bottom = y;
                out.leftAtBottom = x;
            }
            // The scan runs from the left, so the first match is the leftmost pixel and the rest
            // of the row can be skipped.
            break;
        }
    }
    return out;
}

} // namespace

// Compares the drawn pixels with the places the axes give to the values: first flat, then with
// depth, again after a resize, and flat once more.
TEST(ArchiveChart, The3DViewDrawsEachLineAsARibbonUpAndRightOfIt)
{
    ChartWindows w;
    threeFlatLines(w);
    auto *button = namedControl<QToolButton>(w.charts, "ToolButton1");
    const auto check = [&](bool depth) {
        const QImage image = w.grabValueChart();
        for (const ThreeLines &line : kLines) {
            // The flat place of the line in both modes, so the ribbon is measured against where
            // the line would lie without depth.
            const QPoint start = w.valuePixel(at(1), line.value), end = w.valuePixel(at(7), line.value);
            const QRect box = colouredBox(image, line.colour);
            ASSERT_FALSE(box.isEmpty()) << line.value;
            if (!depth) {
                // The flat line: where the axes put it, as wide as the pen.
                EXPECT_NEAR(box.top(), start.y(), 2) << line.value;
                EXPECT_NEAR(box.bottom(), start.y(), 2) << line.value;
                EXPECT_NEAR(box.left(), start.x(), 2) << line.value;
                EXPECT_NEAR(box.right(), end.x(), 2) << line.value;
                continue;
            }
            // The ribbon: its top edge up and to the right of the flat line's place,
            // nothing of it below or left of that place.
            EXPECT_LT(box.top(), start.y() - 3) << line.value;
            EXPECT_GT(box.right(), end.x() + 3) << line.value;
            // One pixel of play for rounding; the front edge must stay where the flat line was.
            EXPECT_LE(box.bottom(), start.y() + 1) << line.value;
            EXPECT_GE(box.left(), start.x() - 1) << line.value;
            // A ribbon, not a shifted line: some depth at every point along it.
            const int middle = (start.x() + end.x()) / 2;
            // Counts coloured pixels in the column halfway along. A line that was merely shifted
            // would give only its pen width, while a ribbon must fill at least four rows.
            int rows = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                rows += lineColoured(image.pixelColor(middle, y), line.colour) ? 1 : 0;
            EXPECT_GE(rows, 4) << line.value;
        }
    };
    check(false);
    button->click();
    EXPECT_TRUE(w.charts.valueLayer()->depthView());
    // Depth does not change the pen, so the height measured next comes from the ribbon alone.
    EXPECT_EQ(w.charts.valueLayer()->lines()[0].width, 1);
    check(true);
    // A resized window keeps the depth inside the chart.
    w.charts.resize(1000, 700);
    check(true);
    button->click();
    EXPECT_FALSE(w.charts.valueLayer()->depthView());
    check(false);
}

TEST(ArchiveChart, The3DViewIsPrintedAsShown)
{
    QTemporaryDir dir;
    QImage pages[2];
    // Pass 0 prints flat and pass 1 with depth, each with fresh windows, so no state passes from
    // one to the other.
    for (int depth = 0; depth < 2; ++depth) {
        ChartWindows w;
        threeFlatLines(w);
        if (depth)
            namedControl<QToolButton>(w.charts, "ToolButton1")->click();
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("chart%1.pdf").arg(depth)));
        w.charts.setPrinter(&printer);
        namedControl<QToolButton>(w.charts, "ToolButton5")->click();
        pages[depth] = pdfPage(printer.outputFileName());
        // Without a readable page there is nothing to compare.
        if (pages[depth].isNull())
            GTEST_SKIP() << "pdftoppm could not read the printed chart";
    }
    for (const ThreeLines &line : kLines) {
        // Sizes are compared within each page; where a line lies on the paper plays no part.
        const ColourRows flat = colourRows(pages[0], line.colour), deep = colourRows(pages[1], line.colour);
        ASSERT_GE(flat.top, 0) << line.value;
        ASSERT_GE(deep.top, 0) << line.value;
        EXPECT_LE(flat.bottom - flat.top, 5) << line.value;   // a line as thick as its pen
        EXPECT_GE(deep.bottom - deep.top, 6) << line.value;   // a ribbon with depth
        // The ribbon leans to the right as it rises, so its topmost row starts further right than
        // its lowest one.
        EXPECT_GT(deep.leftAtTop, deep.leftAtBottom + 3) << line.value;   // its top edge lies to the right
    }
}

TEST(EventChart, The3DButtonDrawsTheBandsAsRibbons)
{
    ChartWindows w;
    eventRows(w);
    w.charts.showEventPage(true);
    w.eventTable.FillEventTable(true);
    w.charts.drawEventChart();
    auto *button = namedControl<QToolButton>(w.charts, "EventChart3D");
    ASSERT_NE(button, nullptr);
    // A child reports isVisible() as false while its window has not been shown, so an unshown
    // window is let through.
    ASSERT_TRUE(button->isVisible() || !w.charts.isVisible());
    button->click();
    EXPECT_TRUE(w.charts.eventLayer()->depthView());
    // Each chart has its own depth switch; this button must leave the value chart flat.
    EXPECT_FALSE(w.charts.valueLayer()->depthView());
    QCoreApplication::processEvents();
    const QImage image = w.charts.eventView()->grab().toImage();
    const auto &lines = w.charts.eventLayer()->lines();
    int segments = 0;
    for (int band = 0; band < int(lines.size()); ++band) {
        const QPointF back = w.charts.eventLayer()->ribbonBackOffset(band);
        EXPECT_GT(back.x(), 0) << band;
        // Screen y grows downwards, so a negative offset points up.
        EXPECT_LT(back.y(), 0) << band;
        // Along the band's first segment, its top edge is drawn up and right.
        const auto runs = w.charts.eventLayer()->runs(band);
        // The first run with two or more points is a drawn segment; a single event makes a run of
        // one.
        const auto segment = std::find_if(runs.begin(), runs.end(), [](const auto &run) { return run.size() > 1; });
        if (segment == runs.end())
            continue;   // a band of single events: pointers only
        const QPointF from = (*segment)[0], to = (*segment)[1];
        // A band is level, so the height of its first point also holds halfway along the segment.
        const QPoint middle = w.charts.eventView()->mapFromScene(
            w.charts.eventChart()->mapToScene(w.charts.eventLayer()->position((from.x() + to.x()) / 2, from.y())));
        const QPoint edge = middle + back.toPoint();
        bool found = false;
        // Two pixels up or down allow for rounding of the offset and the mapping.
        for (int dy = -2; dy <= 2 && !found; ++dy)
            found = lineColoured(image.pixelColor(edge + QPoint(0, dy)), lines[size_t(band)].color);
        EXPECT_TRUE(found) << band;
        ++segments;
    }
    // Guards the loop: if every band had been skipped, none of the edges would have been tested.
    EXPECT_GT(segments, 0);
    button->click();
    EXPECT_FALSE(w.charts.eventLayer()->depthView());
}
