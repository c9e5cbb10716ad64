// Chart texts, row times, values with gaps, event bands and stair points, by hand
// from the drawing rules.
#include "testgrid.h"
#include "workstation/reports/chartdata.h"

#include <gtest/gtest.h>

using namespace reports;

namespace {

double at(int day, int month, int year, int hour, int minute = 0, int second = 0)
{
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toMSecsSinceEpoch());
}

// A data row: date, time, then columns 2.. as given, the rest " ----".
QString valueRow(const QString &dateTime, const QStringList &values)
{
    QStringList cells = dateTime.split(QLatin1Char(';'));
    cells << values;
    while (cells.size() < 24)
        cells << QStringLiteral(" ----");
    return cells.join(QLatin1Char(';'));
}

} // namespace

TEST(ChartTexts, PeriodTextsByKind)
{
    struct Case {
        ChartKind kind;
        const char *box, *shown;
    } cases[] = {
        {ChartKind::Hourly, "01.03.19", "01.03.19"},  {ChartKind::Daily, "01.03.19", "01.03.19"},
        {ChartKind::Monthly, "01.03.19", "03.19"},    {ChartKind::Yearly, "01.03.19", "2019 г."},
        {ChartKind::Yearly, "01.01.98", "1998 г."},   {ChartKind::Yearly, "01.01.69", "2069 г."},
        {ChartKind::Yearly, "01.01.70", "1970 г."},   {ChartKind::Yearly, "01.01.2005", "2005 г."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChartPeriodText(c.kind, QString::fromUtf8(c.box)), QString::fromUtf8(c.shown)) << c.box;
}

TEST(ChartTexts, CaptionsAndTitles)
{
    const QString n = QStringLiteral("12345"), t = QStringLiteral("Дравел");
    EXPECT_EQ(ArchiveChartCaption(ChartKind::Hourly), QStringLiteral("График часовой"));
    EXPECT_EQ(ArchiveChartCaption(ChartKind::Yearly), QStringLiteral("График годовой"));
    EXPECT_EQ(ArchiveChartCaption(ChartKind::None), QString());
    EXPECT_EQ(ArchiveChartTitle(ChartKind::Hourly, n, t, QStringLiteral("01.03.19"), QStringLiteral("01.03.19")),
              QStringLiteral("Почасовой архив счетчика № 12345 (Дравел) за 01.03.19"));
    EXPECT_EQ(ArchiveChartTitle(ChartKind::Daily, n, t, QStringLiteral("01.03.19"), QStringLiteral("05.03.19")),
              QStringLiteral("Посуточный архив счетчика № 12345 (Дравел) с 01.03.19 по 05.03.19"));
    EXPECT_EQ(ArchiveChartTitle(ChartKind::Yearly, n, t, ChartPeriodText(ChartKind::Yearly, QStringLiteral("01.01.98")),
                                ChartPeriodText(ChartKind::Yearly, QStringLiteral("01.01.19"))),
              QStringLiteral("Погодовой архив счетчика № 12345 (Дравел) с 1998 г. по 2019 г."));
    EXPECT_EQ(ArchiveChartTitle(ChartKind::Monthly, n, t, QStringLiteral("03.19"), QStringLiteral("03.19")),
              QStringLiteral("Помесячный архив счетчика № 12345 (Дравел) за 03.19"));
    EXPECT_EQ(ArchiveChartTitle(ChartKind::None, n, t, QStringLiteral("a"), QStringLiteral("b")), QString());
    EXPECT_EQ(EventChartTitle(n, t, QStringLiteral("01.03.19"), QStringLiteral("02.03.19")),
              QStringLiteral("Архив событий счетчика № 12345 (Дравел) с 01.03.19 по 02.03.19"));
}

TEST(ChartRows, TimeOfARow)
{
    struct Case {
        const char *date, *time;
        bool ok;
        double x;
    } cases[] = {
        {"01.03.19", "5:00", true, at(1, 3, 2019, 5)},
        {"01.03.19", "24:00", true, at(1, 3, 2019, 23, 59)},
        {"01.03.19", "12:34:56", true, at(1, 3, 2019, 12, 34, 56)},
        {"01.03.19", "", true, at(1, 3, 2019, 0)},
        {"31.02.19", "5:00", false, 0},
        {"Среднее", "", false, 0},
        {"01.03.19", "Итого", false, 0},
    };
    for (const Case &c : cases) {
        double x = -1;
        EXPECT_EQ(ChartRowTime(QString::fromUtf8(c.date), QString::fromUtf8(c.time), x), c.ok) << c.date << c.time;
        if (c.ok) {
            EXPECT_EQ(x, c.x) << c.date << " " << c.time;
        }
    }
}

TEST(ChartRows, CellValuesCutAtSlashAndGaps)
{
    struct Case {
        const char *cell;
        bool ok;
        double value;
    } cases[] = {
        {"12.5/7", true, 12.5}, {"12,5", true, 12.5}, {"  3,25", true, 3.25}, {"-4", true, -4},
        {" ----", false, 0},    {" ----/17,00", false, 0}, {"", false, 0},  {"abc", false, 0},
        {"/5", false, 0},
    };
    for (const Case &c : cases) {
        double v = -99;
        EXPECT_EQ(ChartCellValue(QString::fromUtf8(c.cell), v), c.ok) << c.cell;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.cell;
        }
    }
}

TEST(ChartRows, ArchiveSeriesSkipTotalsAndMarkGaps)
{
    reports::ReportGrid grid = reportGridOf();
    addRows(grid, {valueRow(QStringLiteral("01.03.19;1:00"), {QStringLiteral("12.5/7"), QStringLiteral("1")}),
                   valueRow(QStringLiteral("01.03.19;2:00"), {QStringLiteral(" ----"), QStringLiteral("2")}),
                   valueRow(QStringLiteral("01.03.19;3:00"), {QString(), QStringLiteral("x")}),
                   valueRow(QStringLiteral("01.03.19;Итого"), {QStringLiteral("99"), QStringLiteral("99")}),
                   valueRow(QStringLiteral("01.03.19;24:00"), {QStringLiteral("4"), QStringLiteral("5")})});
    const auto series = BuildArchiveSeries(grid, 3, 7);
    const ChartPoints &q = series[0];
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].x, at(1, 3, 2019, 1));
    EXPECT_EQ(q[0].y, 12.5);
    EXPECT_FALSE(q[0].null);
    EXPECT_TRUE(q[1].null);
    EXPECT_TRUE(q[2].null);
    EXPECT_EQ(q[3].x, at(1, 3, 2019, 23, 59));
    EXPECT_EQ(q[3].y, 4);
    EXPECT_FALSE(series[1][1].null);
    EXPECT_TRUE(series[1][2].null);
    EXPECT_TRUE(series[20][0].null);   // column 22 is " ----"
    EXPECT_EQ(BuildArchiveSeries(grid, 4, 4)[0].size(), 1u);
}

namespace {

QStringList titles(const std::vector<EventBand> &bands)
{
    QStringList out;
    for (const EventBand &b : bands)
        out << b.title;
    return out;
}

} // namespace

TEST(EventBands, BeginAndEndMakeOneSegment)
{
    reports::ReportGrid grid = reportGridOf();
    addRows(grid, {QStringLiteral("01.03.19;10:00:00;1;Н;16;Пустая труба;ТС;1"),
                   QStringLiteral("01.03.19;12:00:00;2;К;16;Пустая труба;ТС;1"),
                   QStringLiteral("01.03.19;13:00:00;3;Н;16;Пустая труба;ТС;0")});
    const auto bands = BuildEventBands(grid, 3, 5, {QStringLiteral("16 0"), QStringLiteral("16 1")}, {});
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].level, 10);
    EXPECT_EQ(bands[1].level, 20);
    ASSERT_EQ(bands[1].points.size(), 3u);
    EXPECT_EQ(bands[1].points[0].x, at(1, 3, 2019, 10));
    EXPECT_FALSE(bands[1].points[0].null);
    EXPECT_EQ(bands[1].points[1].x, at(1, 3, 2019, 12));
    EXPECT_FALSE(bands[1].points[1].null);
    EXPECT_TRUE(bands[1].points[2].null);
    EXPECT_EQ(bands[1].tag, 14);
    EXPECT_EQ(titles(bands), (QStringList{QStringLiteral("16 Пустая труба"), QStringLiteral("16 Пустая труба")}));
}

TEST(EventBands, PowerFailureBreaksEarlierBandsOnly)
{
    reports::ReportGrid grid = reportGridOf();
    addRows(grid, {QStringLiteral("01.03.19;08:00:00;1;Н;14;t2;ТС;1"),
                   QStringLiteral("01.03.19;11:00:00;2;Н;122;Сбой питания;;5"),
                   QStringLiteral("01.03.19;12:00:00;3;К;122;Сбой питания;;1"),
                   QStringLiteral("01.03.19;16:00:00;4;К;14;t2;ТС;1"),
                   QStringLiteral("01.03.19;17:00:00;5;Н;124;RTC;;2")});
    const QStringList entries{QStringLiteral("14 1"), QStringLiteral("122 "), QStringLiteral("124 2")};
    const auto bands = BuildEventBands(grid, 3, 7, entries, {});
    ASSERT_EQ(bands.size(), 3u);
    // 14: 08:00, the power failure's break at 11:00, 16:00 and its end.
    ASSERT_EQ(bands[0].points.size(), 4u);
    EXPECT_TRUE(bands[0].points[1].null);
    EXPECT_EQ(bands[0].points[1].x, at(1, 3, 2019, 11));
    EXPECT_EQ(bands[0].points[1].y, 10);
    // 122: both rows whatever their parameter, no break of its own at 11:00.
    ASSERT_EQ(bands[1].points.size(), 3u);
    EXPECT_FALSE(bands[1].points[0].null);
    EXPECT_EQ(bands[1].title, QStringLiteral("122 Сбой питания ( POR BOR )"));
    // 124 comes later: not broken.
    ASSERT_EQ(bands[2].points.size(), 1u);
    EXPECT_EQ(bands[2].level, 30);
}

TEST(EventBands, HiddenRowsAndRowsOutsideThePeriodAreLeftOut)
{
    reports::ReportGrid grid = reportGridOf();
    addRows(grid, {QStringLiteral("01.03.19;08:00:00;1;Н;14;t2;ТС;1"),
                   QStringLiteral("01.03.19;09:00:00;2;Н;16;Пустая;ТС;1"),
                   QStringLiteral("01.03.19;10:00:00;3;К;14;t2;ТС;1")});
    std::vector<bool> visible{true, false, false, true, false, true};
    const auto bands = BuildEventBands(grid, 3, 4, {QStringLiteral("14 1"), QStringLiteral("16 1")}, visible);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].points.size(), 1u);
}

TEST(EventBands, AxisLabels)
{
    const QStringList t{QStringLiteral("a"), QStringLiteral("b")};
    struct Case {
        double v;
        const char *label;
    } cases[] = {{10, "a"}, {20, "b"}, {30, ""}, {0, ""}, {-10, ""}, {15, ""}, {12.5, ""}, {1e300, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(EventAxisLabel(c.v, t), QString::fromUtf8(c.label)) << c.v;
}

TEST(EventBands, ActiveByTickedAndEnabledGroups)
{
    std::vector<bool> ticked(17, true), enabled(17, true);
    ticked[2] = false;   // t2
    enabled[14] = false; // ТС1
    EXPECT_TRUE(EventBandActive(0, ticked, enabled));
    EXPECT_FALSE(EventBandActive(14, ticked, enabled));
    EXPECT_TRUE(EventBandActive(13 | 0x100, ticked, enabled));
    EXPECT_FALSE(EventBandActive(13 | 0x200, ticked, enabled));
}

TEST(Stairs, StepPointsOfARun)
{
    const std::vector<QPointF> run{{0, 1}, {1, 3}, {2, 2}};
    EXPECT_EQ(StepPoints(run, StairMode::None), run);
    EXPECT_EQ(StepPoints(run, StairMode::Stairs),
              (std::vector<QPointF>{{0, 1}, {1, 1}, {1, 3}, {2, 3}, {2, 2}}));
    EXPECT_EQ(StepPoints(run, StairMode::Inverted),
              (std::vector<QPointF>{{0, 1}, {0, 3}, {1, 3}, {1, 2}, {2, 2}}));
}
