// The charts of a decoded test dump: two days of hourly records and a day of events,
// decoded and read back into a report grid as the archive opening does. With
// CHARTS_SCREENSHOT_DIR set (run under Xvfb) the two charts are saved there.
#include "platform/testing/namedcontrol.h"
#include "workstation/app/reports/chartswindow.h"
#include "workstation/app/reports/eventtablewindow.h"
#include "workstation/archives/testsupport/decoderworkstation.h"
#include "workstation/archives/testsupport/testdump.h"
#include "workstation/archives/workstationdecoder.h"
#include "workstation/core/workstationstate.h"
#include "platform/workprogress.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/archives/tests/fakearchiveform.h"

#include <QChart>
#include <QCoreApplication>
#include <QDir>
#include <QPrinter>
#include <QTableView>
#include <QToolButton>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using archives::testing::TestDump;
using archives::testing::TestEvent;
using archives::testing::TestRecord;

namespace {

void saveScreenshot(QWidget &w, const char *name)
{
    // Without the variable nothing is saved, and the test runs its checks just the same.
    const QByteArray dir = qgetenv("CHARTS_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
}

// Two days of hourly records of heat system 1 with integrators that grow and
// temperatures that follow the day; every event kind the chart groups by.
TestDump chartDump()
{
    TestDump dump;
    dump.schemes(24);
    // Start values of the integrators; the loop only ever adds to them.
    float q = 1000, m1 = 50000, m2 = 49000, v1 = 51000, v2 = 50000, tp = 100;
    for (int i = 0; i < 48; ++i) {
        // i / 24 moves to the next day after 24 records: i = 47 gives day 2, hour 23.
        const int day = 1 + i / 24, hour = i % 24;
        // 6.283 is close to two pi, so the wave runs through one sine period a day: near 1 at hour
        // 6, near -1 at hour 18.
        const double wave = std::sin(double(hour) / 24.0 * 6.283);
        // The step stays between 0.5 and 1.1, so the integrator grows even at the bottom of the
        // wave. The steps below are positive for the same reason.
        q += float(0.8 + 0.3 * wave);
        m1 += float(12 + 3 * wave);
        // Half a unit less than the step of m1 each hour, so the two integrators drift apart
        // steadily.
        m2 += float(11.5 + 3 * wave);
        v1 += float(12.2 + 3 * wave);
        v2 += float(11.7 + 3 * wave);
        tp += 1;
        TestRecord r(day, 3, 21, hour);
        r.setFloat(57, q).setFloat(36, m1).setFloat(40, m2).setFloat(48, v1).setFloat(52, v2).setFloat(65, tp);
        // The first value swings between 77 and 93 and the second between 50 and 60, so the two
        // temperature lines never cross.
        r.setFloat(97, float(85 + 8 * wave)).setFloat(101, float(55 + 5 * wave));
        r.setFloat(109, float(6 + 0.2 * wave)).setFloat(113, float(4 + 0.2 * wave));
        dump.addRecord(0, r);
    }
    // Bit 0x80 in the last argument marks a beginning; the same code without it is the end. The
    // codes stay below 128, so the bit never collides with them. Each of the five codes begins
    // once and ends once.
    dump.addEvent(TestEvent(1, 3, 21, 2, 0, 0, 0, 0x80 | 16))    // empty pipe on channel 0 begins
        .addEvent(TestEvent(1, 3, 21, 4, 30, 0, 0, 16))           // and ends
        .addEvent(TestEvent(1, 3, 21, 6, 0, 0, 1, 0x80 | 14))     // t2 of heat system 1 out of range
        .addEvent(TestEvent(1, 3, 21, 9, 0, 0, 5, 0x80 | 122))    // power failure (POR, BOR)
        .addEvent(TestEvent(1, 3, 21, 9, 20, 0, 5, 122))
        .addEvent(TestEvent(1, 3, 21, 12, 0, 0, 1, 14))
        .addEvent(TestEvent(1, 3, 21, 14, 0, 0, 255, 0x80 | 11))  // stopped by the operator
        .addEvent(TestEvent(1, 3, 21, 15, 0, 0, 255, 11))
        .addEvent(TestEvent(1, 3, 21, 18, 0, 0, 2, 0x80 | 13))    // t1 of impulse head 2
        .addEvent(TestEvent(1, 3, 21, 21, 0, 0, 2, 13));
    return dump;
}

// The report grid and boxes that the read-back fills, as the charts read them.
struct ReadBackSource : reports::ChartSource, reports::GridCells {
    // The read-back writes here and the overrides below read it at every call, so the second
    // read-back, of the events, reaches the windows without setting the source again.
    FakeTableTarget form;
    reports::ChartKind kind = reports::ChartKind::Hourly;
    QStringList bands;

    int rowCount() const override { return form.gridRows; }
    QString cell(Cell at) const override { return form.cell(at); }
    // The object is its own grid: rowCount() and cell() above serve the charts directly.
    const reports::GridCells &reportGrid() const override { return *this; }
    // Rows 0 to 2 are left out of the charts; the data start at row 3.
    int beginRow() const override { return 3; }
    // The end row is inclusive, so 51 grid rows give row 50.
    int endRow() const override { return form.gridRows - 1; }
    QString periodFromText() const override { return form.boxItem(ws::TableBox::PeriodFrom, 0); }
    QString periodToText() const override
    {
        // The last entry of this box, paired with the first one of the other, gives the period
        // 01.03.21 to 02.03.21 that the title check expects. The box must hold at least one entry.
        return form.boxItem(ws::TableBox::PeriodTo, form.boxCount(ws::TableBox::PeriodTo) - 1);
    }
    QString meterNumber() const override { return QStringLiteral("12345"); }
    QString meterType() const override { return QStringLiteral("Дравел"); }
    reports::ChartKind chartKind() const override { return kind; }
    QStringList eventKinds() const override { return form.boxes.value(ws::TableBox::EventCodes); }
    void setBandList(const QStringList &titles) override { bands = titles; }
    QStringList bandList() const override { return bands; }
};

// The order is that of the series, counted from 0: t1 is entry 11 and P1 entry 17. The 21 names
// match the 21 ticks set in the test.
QStringList columnNames()
{
    return {"Q", "M1", "M2", "M3", "M1'-M2'", "M2'-M1'", "V1", "V2", "V3", "V1'-V2'", "V2'-V1'",
            "t1", "t2", "t3", "t4", "t1-t2", "tатм", "P1", "P2", "P3", "Tp"};
}

} // namespace

// Takes the dump through the whole chain: written to a file, converted, read back into a grid and
// drawn, first as hourly values, then as events. The steps depend on each other, so a failing
// early one ends the test by an ASSERT.
TEST(ChartScreenshots, ValueAndEventChartsOfADecodedDump)
{
    QTemporaryDir dir;
    archives::testing::DecoderWorkstation workstation(dir.path(), QStringLiteral("charts-screenshot"),
                                                      QStringLiteral("3.0.0"));
    QString error;
    // The five codes that chartDump() uses, each with the name and group the decoder is to find
    // for it.
    ASSERT_TRUE(workstation.open({{16, "Пустая труба", "ТС"},
                                  {14, "t2 вне диапазона", "ТС"},
                                  {122, "Сбой питания", ""},
                                  {11, "Останов счета", ""},
                                  {13, "t1 вне диапазона", "ИБ"}},
                                 &error))
        << error.toStdString();
    ws::WorkstationState &state = workstation.state;
    archives::WorkstationDumpDecoder decoder(state);
    const QString path = dir.filePath(QStringLiteral("12345.dvz"));
    ASSERT_TRUE(chartDump().writeTo(path));
    QString number = QStringLiteral("0"), model;
    // The converter is handed this folder below, so it is made first.
    QDir(dir.path()).mkpath(QStringLiteral("Temp"));
    ASSERT_EQ(decoder.ConvertArchiveDump(path, dir.filePath(QStringLiteral("Temp")), number, model), 0)
        << decoder.lastReason().toStdString();

    ReadBackSource source;
    WorkProgress progress;
    ws::ArchiveTableReadBack(state).GetStructDat(source.form, 0, progress);   // hourly, heat system 1
    // 48 hours were dumped; more than 40 rows shows that the records came through without fixing
    // the exact number of heading rows.
    ASSERT_GT(source.form.gridRows, 40);
    ChartsWindow charts;
    EventTableWindow eventTable;
    // Both windows read one source and know each other, and need this wiring before anything is
    // drawn.
    charts.setSource(&source);
    charts.setEventTable(&eventTable);
    eventTable.setSource(&source);
    eventTable.setChartWindow(&charts);
    // One tick for each series; those not named below stay off.
    std::vector<bool> shown(21, false);
    for (int k : {0, 11, 12, 17, 18})   // Q, t1, t2, P1, P2
        shown[size_t(k)] = true;
    charts.setSeriesItems(columnNames(), shown);
    charts.setSeriesTitles(columnNames());
    charts.resize(1000, 640);
    charts.drawValueChart();
    EXPECT_EQ(charts.valueChart()->title(), QStringLiteral("Почасовой архив счетчика № 12345 (Дравел)<br>с 01.03.21 по 02.03.21"));
    // Runs are asked for by an index from 0, so 11 is Series12.
    const auto t1 = charts.valueLayer()->runs(11);   // Series12: t1
    ASSERT_FALSE(t1.empty());
    // A run ends at a gap, so more than 20 points in the first one means t1 is drawn as a
    // continuous line.
    EXPECT_GT(t1.front().size(), 20u);
    // Lets pending layout and paint events finish, so that the grab shows the final state.
    QCoreApplication::processEvents();
    saveScreenshot(charts, "veltrano-value-chart.png");
    auto *depth = namedControl<QToolButton>(charts, "ToolButton1");
    depth->click();
    EXPECT_TRUE(charts.valueLayer()->depthView());
    QCoreApplication::processEvents();
    saveScreenshot(charts, "veltrano-chart-3d.png");
    const QByteArray shots = qgetenv("CHARTS_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        // The printed 3D chart, to be looked at beside the screenshot.
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("veltrano-chart-3d.pdf")));
        charts.setPrinter(&printer);
        namedControl<QToolButton>(charts, "ToolButton5")->click();
        // The printer lives only in this block, so the window must let go of it before the block
        // ends.
        charts.setPrinter(nullptr);
    }
    // A second click turns the depth off again before the events are drawn.
    depth->click();

    // The number passed to the read-back chooses the table: 0 gave the hourly values above, 32
    // gives the events.
    const int events = 32;
    // The windows take the chart kind from the source, so it changes together with the grid
    // contents.
    source.kind = reports::ChartKind::Events;
    ws::ArchiveTableReadBack(state).GetStructDat(source.form, events, progress);
    charts.showEventPage(true);
    charts.resize(1000, 760);
    // The table is filled before the chart is drawn, the same order the window tests keep.
    eventTable.FillEventTable(true);
    charts.drawEventChart();
    // Ten events of five codes: a beginning and its end share one band.
    EXPECT_EQ(source.bands.size(), 5) << source.bands.join(QLatin1Char('|')).toStdString();
    eventTable.resize(1000, 300);
    eventTable.show();
    QCoreApplication::processEvents();
    saveScreenshot(charts, "veltrano-event-chart.png");
    saveScreenshot(eventTable, "veltrano-event-table.png");
}
