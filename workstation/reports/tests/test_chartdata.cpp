// Chart texts, row times, values with gaps, event bands and stair points, by hand
// from the drawing rules.
#include "testgrid.h"
#include "workstation/reports/chartdata.h"

#include <gtest/gtest.h>

using namespace reports;

namespace {

// Chart x values are milliseconds since the epoch held in a double. QDateTime is built here in
// local time, so the expected values follow the machine's zone just as the grid's zoneless date
// texts do. Whole milliseconds of such dates fit a double exactly, which is why the tests below
// can compare x with EXPECT_EQ.
double at(int day, int month, int year, int hour, int minute = 0, int second = 0)
{
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toMSecsSinceEpoch());
}

// A data row: date, time, then columns 2.. as given, the rest " ----".
QString valueRow(const QString &dateTime, const QStringList &values)
{
    // The date and time come joined by a semicolon and fill columns 0 and 1, so the first entry of
    // values lands in column 2.
    QStringList cells = dateTime.split(QLatin1Char(';'));
    cells << values;
    // Padding to 24 cells gives the row columns 0 to 23. A value column that a test doesn't name
    // then reads as a gap and not as a missing cell.
    while (cells.size() < 24)
        cells << QStringLiteral(" ----");
    return cells.join(QLatin1Char(';'));
}

} // namespace

// Hourly and daily periods keep the box text, a monthly one drops the day, and a yearly one gives
// a four-digit year. Two-digit years turn over between 69 and 70: 69 becomes 2069 and 70 becomes
// 1970. A year already written with four digits stays as it is.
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
    // Equal period texts give the short form with "за"; different ones give "с ... по ...". The
    // choice is made on the texts passed in, so the caller shortens them first with
    // ChartPeriodText, as the yearly case below does.
    EXPECT_EQ(ArchiveChartTitle(ChartKind::Hourly, n, t, QStringLiteral("01.03.19"), QStringLiteral("01.03.19")),
              QStringLiteral("Почасовой архив счетчика № 12345 (Дравел) за 01.03.19"));
    EXPECT_EQ(ArchiveChartTitle(ChartKind::Daily, n, t, QStringLiteral("01.03.19"), QStringLiteral("05.03.19")),
              QStringLiteral("Посуточный архив счетчика № 12345 (Дравел) с 01.03.19 по 05.03.19"));
    EXPECT_EQ(ArchiveChartTitle(ChartKind::Yearly, n, t, ChartPeriodText(ChartKind::Yearly, QStringLiteral("01.01.98")),
                                ChartPeriodText(ChartKind::Yearly, QStringLiteral("01.01.19"))),
              QStringLiteral("Погодовой архив счетчика № 12345 (Дравел) с 1998 г. по 2019 г."));
    EXPECT_EQ(ArchiveChartTitle(ChartKind::Monthly, n, t, QStringLiteral("03.19"), QStringLiteral("03.19")),
              QStringLiteral("Помесячный архив счетчика № 12345 (Дравел) за 03.19"));
    // A kind of None gives an empty title even when the meter and the period are known.
    EXPECT_EQ(ArchiveChartTitle(ChartKind::None, n, t, QStringLiteral("a"), QStringLiteral("b")), QString());
    EXPECT_EQ(EventChartTitle(n, t, QStringLiteral("01.03.19"), QStringLiteral("02.03.19")),
              QStringLiteral("Архив событий счетчика № 12345 (Дравел) с 01.03.19 по 02.03.19"));
}

// A title too wide for its chart breaks at blanks, line by line; widths here are one
// unit per character.
TEST(ChartTexts, TitleLinesBreakAtBlanksToFitTheWidth)
{
    // WrapTitleLines takes its measuring function from the caller. Counting characters here makes
    // the expected breaks independent of fonts.
    const auto chars = [](const QString &text) { return int(text.size()); };
    const QStringList title = {"Почасовой архив счетчика № 11111111 (Дравел)", "с 01.12.25 01:00 по 04.12.25 24:00"};
    struct Case {
        int width;
        QStringList lines;
    };
    // Title lines are wrapped one by one and never joined. The first is 44 characters long, so it
    // just fits at 44. At 40 it breaks after the number (35 characters, 44 with the next word). At
    // 30 it breaks after "№" (26, then 35), and the second line breaks at 28 because "24:00" would
    // make it 34.
    const Case cases[] = {
        {44, title},   // both fit as they are
        {40, {"Почасовой архив счетчика № 11111111", "(Дравел)", "с 01.12.25 01:00 по 04.12.25 24:00"}},
        {30, {"Почасовой архив счетчика №", "11111111 (Дравел)", "с 01.12.25 01:00 по 04.12.25", "24:00"}},
        {5, {"Почасовой", "архив", "счетчика", "№", "11111111", "(Дравел)", "с", "01.12.25", "01:00", "по",
             "04.12.25", "24:00"}},   // words wider than the line stand alone
    };
    for (const Case &c : cases)
        EXPECT_EQ(WrapTitleLines(title, c.width, chars), c.lines) << c.width;
}

// 24:00 isn't a valid QTime, so such a row is placed at 23:59 of its own day and stays inside that
// day on the axis. An empty time means midnight, which is what daily rows need. An impossible
// date, or a word in either column, gives no time, and that is how totals and average rows are
// told from data.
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
        // The start value lies outside the expected ones, so a call that returns true without
        // setting x is caught. After a false result x isn't checked, and callers can't rely on it.
        double x = -1;
        EXPECT_EQ(ChartRowTime(QString::fromUtf8(c.date), QString::fromUtf8(c.time), x), c.ok) << c.date << c.time;
        if (c.ok) {
            EXPECT_EQ(x, c.x) << c.date << " " << c.time;
        }
    }
}

// Only the part before the slash counts, so "12.5/7" gives 12.5 while " ----/17,00" is a gap in
// spite of the number after it. Comma and point both serve as the decimal sign. Empty text, words
// and "/5", which has nothing before the slash, are gaps as well.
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
        EXPECT_EQ(ChartCellValue(ReadCellValue(QString::fromUtf8(c.cell)), v), c.ok) << c.cell;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.cell;
        }
    }
}

TEST(ChartRows, ArchiveSeriesSkipTotalsAndMarkGaps)
{
    reports::ReportGrid grid = reportGridOf();
    // The rows land in grid rows 3 to 7, below the heading rows. Row 6 is the totals row, with 99
    // in its columns so that it would show up if it were plotted.
    addRows(grid, {valueRow(QStringLiteral("01.03.19;1:00"), {QStringLiteral("12.5/7"), QStringLiteral("1")}),
                   valueRow(QStringLiteral("01.03.19;2:00"), {QStringLiteral(" ----"), QStringLiteral("2")}),
                   valueRow(QStringLiteral("01.03.19;3:00"), {QString(), QStringLiteral("x")}),
                   valueRow(QStringLiteral("01.03.19;Итого"), {QStringLiteral("99"), QStringLiteral("99")}),
                   valueRow(QStringLiteral("01.03.19;24:00"), {QStringLiteral("4"), QStringLiteral("5")})});
    // Both row bounds are inclusive, and series i is read from column i + 2: series 0 is column 2
    // and series 20 is column 22.
    const auto series = BuildArchiveSeries(grid, 3, 7);
    const ChartPoints &q = series[0];
    // Five rows give four points. The totals row leaves none at all, while a row with an
    // unreadable value keeps its place as a null point, so the drawn line breaks there instead of
    // joining its neighbours.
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
    // Equal bounds select that one row, here the 2:00 row.
    EXPECT_EQ(BuildArchiveSeries(grid, 4, 4)[0].size(), 1u);
}

namespace {

// Collects the titles in band order, so one comparison checks both the texts and their order.
QStringList titles(const std::vector<EventBand> &bands)
{
    QStringList out;
    for (const EventBand &b : bands)
        out << b.title;
    return out;
}

} // namespace

// "Н" in the fourth column begins an event and "К" ends it. Columns 4, 5 and 7 hold the code, the
// name and the parameter, and an entry such as "16 1" picks the rows with that code and parameter.
TEST(EventBands, BeginAndEndMakeOneSegment)
{
    reports::ReportGrid grid = reportGridOf();
    addRows(grid, {QStringLiteral("01.03.19;10:00:00;1;Н;16;Пустая труба;ТС;1"),
                   QStringLiteral("01.03.19;12:00:00;2;К;16;Пустая труба;ТС;1"),
                   QStringLiteral("01.03.19;13:00:00;3;Н;16;Пустая труба;ТС;0")});
    // Levels follow the order of the entries in steps of 10, so "16 0" lies at 10 and "16 1" at
    // 20, although the rows of "16 1" come first. An empty visibility list hides nothing.
    const auto bands = BuildEventBands(grid, 3, 5, {QStringLiteral("16 0"), QStringLiteral("16 1")}, {});
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].level, 10);
    EXPECT_EQ(bands[1].level, 20);
    // The end row adds two points: its own at 12:00 and a null one after it, so the line doesn't
    // run on to the next event of the same band.
    ASSERT_EQ(bands[1].points.size(), 3u);
    EXPECT_EQ(bands[1].points[0].x, at(1, 3, 2019, 10));
    EXPECT_FALSE(bands[1].points[0].null);
    EXPECT_EQ(bands[1].points[1].x, at(1, 3, 2019, 12));
    EXPECT_FALSE(bands[1].points[1].null);
    EXPECT_TRUE(bands[1].points[2].null);
    // 14 is the group item "ТС1", which is 13 plus the parameter 1. Code 16 adds nothing to the
    // higher bits.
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
    // An entry with a blank after the code and no parameter, "122 ", takes the code's rows with
    // any parameter, here 5 and 1.
    const QStringList entries{QStringLiteral("14 1"), QStringLiteral("122 "), QStringLiteral("124 2")};
    const auto bands = BuildEventBands(grid, 3, 7, entries, {});
    ASSERT_EQ(bands.size(), 3u);
    // 14: 08:00, the power failure's break at 11:00, 16:00 and its end.
    ASSERT_EQ(bands[0].points.size(), 4u);
    // The break is a null point at the failure's time on the band's own level. Only the beginning
    // at 11:00 makes one; the failure's end at 12:00 adds nothing to this band, or it would have
    // five points.
    EXPECT_TRUE(bands[0].points[1].null);
    EXPECT_EQ(bands[0].points[1].x, at(1, 3, 2019, 11));
    EXPECT_EQ(bands[0].points[1].y, 10);
    // 122: both rows whatever their parameter, no break of its own at 11:00.
    ASSERT_EQ(bands[1].points.size(), 3u);
    EXPECT_FALSE(bands[1].points[0].null);
    // The causes in the title are those of parameter 5, the band's first row, and not those of the
    // later row with parameter 1.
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
    // The flags are indexed by grid row, headings included. Rows 3 and 5 are visible and row 4 is
    // hidden, while the period covers rows 3 and 4.
    std::vector<bool> visible{true, false, false, true, false, true};
    const auto bands = BuildEventBands(grid, 3, 4, {QStringLiteral("14 1"), QStringLiteral("16 1")}, visible);
    // Code 16 has only the hidden row, so its band is dropped altogether instead of standing
    // empty. Code 14 keeps its beginning alone, because its end in row 5 is past the period.
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].points.size(), 1u);
}

// Label i belongs to the level 10 * (i + 1), so 10 gives "a" and 20 gives "b". Values between
// levels, at or below zero, or past the last title give an empty label. 1e300 is there because
// converting a double that doesn't fit an int is undefined behaviour in C++, so the range has to
// be checked before the conversion.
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

// A tag's low byte is one group item and its higher bits, shifted down by 8, are another. A band
// is drawn only if the items it names are both ticked and enabled: 14 fails because item 14 is
// disabled though ticked, and 13 | 0x200 fails because item 2 is unticked though enabled.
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

// A run of n points becomes 2n - 1, here 3 become 5. Stairs holds the old value up to the next x
// and then jumps: (0,1), (1,1), (1,3). Inverted jumps to the new value at the old x: (0,1), (0,3),
// (1,3). None returns the run unchanged.
TEST(Stairs, StepPointsOfARun)
{
    const std::vector<QPointF> run{{0, 1}, {1, 3}, {2, 2}};
    EXPECT_EQ(StepPoints(run, StairMode::None), run);
    EXPECT_EQ(StepPoints(run, StairMode::Stairs),
              (std::vector<QPointF>{{0, 1}, {1, 1}, {1, 3}, {2, 3}, {2, 2}}));
    EXPECT_EQ(StepPoints(run, StairMode::Inverted),
              (std::vector<QPointF>{{0, 1}, {0, 3}, {1, 3}, {1, 2}, {2, 2}}));
}

namespace {

QStringList tickTexts(double min, double max, int maxTicks, const char *format)
{
    QStringList out;
    // Ticks come back as milliseconds and are formatted in local time, matching at(), so the
    // expected texts hold in any time zone.
    for (double t : RoundTimeTicks(min, max, maxTicks))
        out << QDateTime::fromMSecsSinceEpoch(qint64(t)).toString(QString::fromLatin1(format));
    return out;
}

} // namespace

// The step is the one that keeps the count within the limit of 12. In the first case hourly ticks
// would be 22, so the step is 2 hours with 11 ticks; monthly ticks over the 14 months would be 14,
// so it is 2 months with 7. Ticks are aligned to the clock or the calendar and not to the start of
// the span, and one that falls exactly on either end is kept, as 01.03.21 and 31.03.21 show.
TEST(TimeAxis, TicksStandAtRoundTimesByTheSpan)
{
    struct Case {
        double min, max;
        const char *format;
        QStringList expected;
    } cases[] = {
        // 02:00 .. 23:00 of a day, at most 12 ticks: every 2 hours from 02:00.
        {at(1, 3, 2021, 2), at(1, 3, 2021, 23), "hh:mm",
         {"02:00", "04:00", "06:00", "08:00", "10:00", "12:00", "14:00", "16:00", "18:00", "20:00", "22:00"}},
        // An odd start and end (08:05:54 .. 15:11:48): every hour on the hour.
        {at(1, 3, 2021, 8, 5, 54), at(1, 3, 2021, 15, 11, 48), "hh:mm:ss",
         {"09:00:00", "10:00:00", "11:00:00", "12:00:00", "13:00:00", "14:00:00", "15:00:00"}},
        // Two days from 02:00: every 6 hours from 06:00.
        {at(1, 3, 2021, 2), at(2, 3, 2021, 23), "dd.MM hh:mm",
         {"01.03 06:00", "01.03 12:00", "01.03 18:00", "02.03 00:00", "02.03 06:00", "02.03 12:00", "02.03 18:00"}},
        // A month of days: every 5th day by the Julian day number (2459275 for 01.03.21 is
        // a multiple of 5), at midnight.
        {at(1, 3, 2021, 0), at(31, 3, 2021, 0), "dd.MM.yy hh:mm",
         {"01.03.21 00:00", "06.03.21 00:00", "11.03.21 00:00", "16.03.21 00:00", "21.03.21 00:00", "26.03.21 00:00",
          "31.03.21 00:00"}},
        // A year and a bit of monthly rows: every 2 months on the first of the month.
        {at(31, 12, 2020, 0), at(28, 2, 2022, 0), "dd.MM.yy",
         {"01.01.21", "01.03.21", "01.05.21", "01.07.21", "01.09.21", "01.11.21", "01.01.22"}},
        // Fifteen years: every 2 years on 1 January.
        {at(1, 6, 2005, 0), at(1, 6, 2020, 0), "dd.MM.yyyy",
         {"01.01.2006", "01.01.2008", "01.01.2010", "01.01.2012", "01.01.2014", "01.01.2016", "01.01.2018",
          "01.01.2020"}},
        // Forty minutes: every 5 minutes.
        {at(1, 3, 2021, 10, 2), at(1, 3, 2021, 10, 42), "hh:mm",
         {"10:05", "10:10", "10:15", "10:20", "10:25", "10:30", "10:35", "10:40"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tickTexts(c.min, c.max, 12, c.format), c.expected) << c.expected.join(QLatin1Char(' ')).toStdString();
    // A span whose end lies before its start gives no ticks.
    EXPECT_TRUE(RoundTimeTicks(at(2, 3, 2021, 0), at(1, 3, 2021, 0), 12).empty());
}

TEST(TimeAxis, AnEmptyChartSpansThePeriodChosen)
{
    double min = 0, max = 0;
    ASSERT_TRUE(ChartPeriodSpan(QStringLiteral("01.03.24"), QStringLiteral("03.03.24"), min, max));
    EXPECT_EQ(min, at(1, 3, 2024, 0));
    EXPECT_EQ(max, at(4, 3, 2024, 0));
    ASSERT_TRUE(ChartPeriodSpan(QStringLiteral("01.03.24"), QStringLiteral("01.03.24"), min, max));
    EXPECT_EQ(max, at(2, 3, 2024, 0));
    EXPECT_FALSE(ChartPeriodSpan(QString(), QStringLiteral("01.03.24"), min, max));
}
