/*
 * Turns report grid rows into plain chart data: titles, point series, event bands, axis ticks and
 * stair lines. Rows get their x from ChartRowTime, and both series builders skip a row whose time
 * can't be read. Gaps travel as points with the null flag, which keep their x but break the line.
 * A band's level, 10 for the first and 10 more for each next one, is what EventAxisLabel turns
 * back into an index into the titles. The functions share no changing state; the colour, text and
 * step tables are built once and then only read.
 */
#include "workstation/reports/chartdata.h"

#include "platform/numformat.h"
#include "workstation/reports/tablevalues.h"
#include "platform/windowscolour.h"
#include "workstation/reports/eventtable.h"

#include <QPointF>
#include <algorithm>
#include <cmath>

namespace reports {

// Entry k colours the series that BuildArchiveSeries fills from column Q + k, so the order here
// must follow the grid columns. Entries left out of the list would be default-constructed QColors,
// which are invalid.
const std::array<QColor, kValueSeries> &ValueSeriesColors()
{
    static const std::array<QColor, kValueSeries> colors{
        QColor(255, 0, 0),     QColor(0, 128, 0),     QColor(255, 255, 0),   QColor(0, 0, 255),
        QColor(255, 255, 255), QColor(128, 128, 128), QColor(255, 0, 255),   QColor(0, 128, 128),
        QColor(0, 0, 128),     QColor(128, 0, 0),     QColor(0, 255, 0),     QColor(128, 128, 0),
        QColor(128, 0, 128),   QColor(192, 192, 192), QColor(0, 255, 255),   QColor(0, 0, 0),
        wincolour::toQColor(16744576), wincolour::toQColor(4227200), wincolour::toQColor(8421440), wincolour::toQColor(8404992),
        wincolour::toQColor(8404992)};
    return colors;
}

QString ChartPeriodText(ChartKind kind, const QString &boxText)
{
    if (kind != ChartKind::Monthly && kind != ChartKind::Yearly)
        return boxText;
    // With no dot in the text indexOf gives -1, so mid(0) keeps the whole text.
    QString text = boxText.mid(boxText.indexOf(QLatin1Char('.')) + 1);
    if (kind == ChartKind::Monthly)
        return text;
    // Drops the month as well: "01.03.19" became "03.19" above and becomes "19" here.
    text = text.mid(text.indexOf(QLatin1Char('.')) + 1);
    bool ok = false;
    const int year = text.toInt(&ok);
    // Only a two-digit number gets a century: "19" gives "2019", "69" gives "2069" and "70" gives
    // "1970". A four-digit year passes through unchanged.
    if (ok && text.size() == 2)
        text = (year > 69 ? QStringLiteral("19") : QStringLiteral("20")) + text;
    return text + QStringLiteral(" г.");
}

namespace {

struct KindTexts {
    const char *caption;
    const char *prefix;
};

// Null for None and Events, which have no archive texts; both callers turn that into an empty
// string.
const KindTexts *kindTexts(ChartKind kind)
{
    static const KindTexts hourly{"График часовой", "Почасовой архив счетчика № "};
    static const KindTexts daily{"График суточный", "Посуточный архив счетчика № "};
    static const KindTexts monthly{"График месячный", "Помесячный архив счетчика № "};
    static const KindTexts yearly{"График годовой", "Погодовой архив счетчика № "};
    switch (kind) {
    case ChartKind::Hourly: return &hourly;
    case ChartKind::Daily: return &daily;
    case ChartKind::Monthly: return &monthly;
    case ChartKind::Yearly: return &yearly;
    default: return nullptr;
    }
}

// The two texts are compared as written, so a single period is named once instead of as a range
// from itself to itself.
QString periodPart(const QString &first, const QString &last)
{
    if (first == last)
        return QStringLiteral("за ") + first;
    return QStringLiteral("с ") + first + QStringLiteral(" по ") + last;
}

QString meterPart(const QString &number, const QString &type)
{
    return number + QStringLiteral(" (") + type + QLatin1Char(')');
}

} // namespace

QString ArchiveChartCaption(ChartKind kind)
{
    const KindTexts *texts = kindTexts(kind);
    return texts ? QString::fromUtf8(texts->caption) : QString();
}

QString ArchiveChartTitle(ChartKind kind, const QString &number, const QString &type, const QString &first,
                          const QString &last, const QString &periodBreak)
{
    const KindTexts *texts = kindTexts(kind);
    if (!texts)
        return QString();
    return QString::fromUtf8(texts->prefix) + meterPart(number, type) + periodBreak + periodPart(first, last);
}

QString EventChartTitle(const QString &number, const QString &type, const QString &first, const QString &last,
                        const QString &periodBreak)
{
    return QStringLiteral("Архив событий счетчика № ") + meterPart(number, type) + periodBreak
        + periodPart(first, last);
}

// Fills each line greedily, word by word. With a width of 7 and one unit per character, "aaa bbb
// ccc" gives "aaa bbb" and "ccc", since exactly 7 still fits. An empty input line yields one empty
// output line, so blank lines in a title survive.
QStringList WrapTitleLines(const QStringList &lines, int width, const std::function<int(const QString &)> &textWidth)
{
    QStringList out;
    for (const QString &line : lines) {
        QString current;
        for (const QString &word : line.split(QLatin1Char(' '))) {
            const QString longer = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            // The test for an empty current line keeps a too wide first word from pushing out an
            // empty line before it.
            if (!current.isEmpty() && textWidth(longer) > width) {
                out << current;
                current = word;
            } else {
                current = longer;
            }
        }
        out << current;
    }
    return out;
}

bool ChartRowTime(const QString &date, const QString &time, double &x)
{
    // Reading the end of the day as 23:59 keeps the point on the row's own date instead of moving
    // it to the next one.
    const QString t = time.trimmed() == QLatin1String("24:00") ? QStringLiteral("23:59") : time.trimmed();
    QDateTime when;
    // A row without a time is placed by its date alone. On failure x is left as the caller set it.
    if (!numfmt::parseDateTime(t.isEmpty() ? date : date.trimmed() + QLatin1Char(' ') + t, when))
        return false;
    x = double(when.toMSecsSinceEpoch());
    return true;
}

bool ChartCellValue(const CellValue &v, double &value)
{
    if (!v.isNumber())
        return false;
    value = v.amount;
    return true;
}

// A usable row adds one point to every series, so all series have the same length and the same
// index means the same row in each. The row range is clamped to the grid, and a range that is
// empty after that gives empty series.
std::array<ChartPoints, kValueSeries> BuildArchiveSeries(const GridCells &grid, int first, int last)
{
    std::array<ChartPoints, kValueSeries> series;
    const QString total = QStringLiteral("Итого");
    first = std::max(first, 0);
    last = std::min(last, grid.rowCount() - 1);
    // The lower bound of 0 matters: a negative count cast to size_t would ask for an enormous
    // reservation.
    for (auto &s : series)
        s.reserve(size_t(std::max(0, last - first + 1)));
    for (int row = first; row <= last; ++row) {
        const QString date = grid.cell(Cell{row, tablecolumn::Date}), time = grid.cell(Cell{row, tablecolumn::Time});
        double x = 0;
        if (date == total || time == total || !ChartRowTime(date, time, x))
            continue;
        for (int k = 0; k < kValueSeries; ++k) {
            double y = 0;
            const bool value = ChartCellValue(CellValueAt(grid, Cell{row, tablecolumn::Q + k}), y);
            // A cell without a number still gets a point, with y 0 and null set, so the line
            // breaks at that time instead of joining the neighbours across it.
            series[size_t(k)].push_back({x, value ? y : 0.0, !value});
        }
    }
    return series;
}

namespace {

// Adds a point after any of the same time, keeping the series ascending.
void insertPoint(ChartPoints &points, const ChartPoint &p)
{
    // upper_bound finds the first point with a greater x, so a point of equal time goes behind
    // those already there. BuildEventBands needs this: the null point it adds second must follow
    // the visible one at the same x.
    const auto at = std::upper_bound(points.begin(), points.end(), p.x,
                                     [](double x, const ChartPoint &q) { return x < q.x; });
    points.insert(at, p);
}

bool rowBelongs(const GridCells &grid, int row, const QString &code, const QString &object)
{
    const QString rowCode = grid.cell(Cell{row, eventcolumn::Code});
    if (rowCode != code)
        return false;
    // Codes 122 and 98 match whatever the object is, so one entry collects all rows of that code;
    // for other codes the object text must be equal too.
    return grid.cell(Cell{row, eventcolumn::Object}) == object || rowCode == QLatin1String("122")
           || rowCode == QLatin1String("98");
}

} // namespace

// Makes one pass over the rows for each entry. The band is created at the first row that matches
// and has a readable time, so an entry without such rows leaves no band and no gap in the levels:
// if the second of three entries is empty, the third gets level 20.
std::vector<EventBand> BuildEventBands(const GridCells &grid, int first, int last, const QStringList &entries,
                                       const std::vector<bool> &visible)
{
    std::vector<EventBand> bands;
    first = std::max(first, 0);
    last = std::min(last, grid.rowCount() - 1);
    for (const QString &entry : entries) {
        const int blank = entry.indexOf(QLatin1Char(' '));
        const QString code = blank < 0 ? entry : entry.left(blank);
        const QString object = blank < 0 ? QString() : entry.mid(blank + 1);
        // Points into the bands vector, where push_back may move the elements. It stays valid
        // because it is reset for each entry and at most one band is added per entry.
        EventBand *band = nullptr;
        for (int row = first; row <= last; ++row) {
            // Rows beyond the end of `visible` count as visible, so an empty vector filters
            // nothing.
            if ((row < int(visible.size()) && !visible[size_t(row)]) || !rowBelongs(grid, row, code, object))
                continue;
            double x = 0;
            if (!ChartRowTime(grid.cell(Cell{row, eventcolumn::Date}), grid.cell(Cell{row, eventcolumn::Time}), x))
                continue;
            if (!band) {
                EventBand b;
                b.level = 10.0 * double(bands.size() + 1);
                b.title =
                    EventShortText(grid.cell(Cell{row, eventcolumn::Code}), grid.cell(Cell{row, eventcolumn::Name}),
                                   grid.cell(Cell{row, eventcolumn::Object}));
                b.tag = EventSeriesTag(grid.cell(Cell{row, eventcolumn::Code}), grid.cell(Cell{row, eventcolumn::Kind}),
                                       grid.cell(Cell{row, eventcolumn::Object}));
                bands.push_back(b);
                band = &bands.back();
            }
            const QString onset = grid.cell(Cell{row, eventcolumn::Onset});
            insertPoint(band->points, {x, band->level, false});
            // "К" ends the line: the visible point is drawn first, then a null point at the same x
            // cuts the band until its next row.
            if (onset == QStringLiteral("К"))
                insertPoint(band->points, {x, band->level, true});
            if (grid.cell(Cell{row, eventcolumn::Code}) == QLatin1String("122") && onset == QStringLiteral("Н")) {
                // A "Н" row of code 122 also breaks the other bands built so far. The bound leaves
                // out the last band, which is the one being filled. Bands of later entries don't
                // exist yet and are not cut, so the order of `entries` affects the result.
                for (size_t i = 0; i + 1 < bands.size(); ++i)
                    insertPoint(bands[i].points, {x, bands[i].level, true});
            }
        }
    }
    return bands;
}

QString EventAxisLabel(double v, const QStringList &titles)
{
    // Infinity and NaN must be turned away before the cast, because converting them to an integer
    // is undefined.
    if (!std::isfinite(v) || v != std::floor(v))
        return QString();
    const long long value = (long long)v;
    if (value % 10 != 0)
        return QString();
    // Undoes the level rule of BuildEventBands: 20 gives index 1, the second title, while 0 gives
    // -1 and so no label.
    const long long index = value / 10 - 1;
    if (index < 0 || index >= titles.size())
        return QString();
    return titles[int(index)];
}

bool EventBandActive(int tag, const std::vector<bool> &ticked, const std::vector<bool> &enabled)
{
    // An item outside either vector counts as off.
    const auto on = [&](int item) {
        return item >= 0 && item < int(ticked.size()) && item < int(enabled.size()) && ticked[size_t(item)]
            && enabled[size_t(item)];
    };
    // Unpacks what EventSeriesTag packed: the object item in the low byte, the parameter item in
    // the next. Tag 269 is 13 + 256, so items 13 and 1 must both be on. Parameter 0 means there is
    // none, but object item 0 is tested like any other.
    const int parameter = (tag >> 8) & 0xFF;
    return on(tag & 0xFF) && (parameter == 0 || on(parameter));
}

namespace {

// Days and months are kept apart from seconds because they are stepped by calendar date; months
// differ in length.
enum class TimeUnit { Second, Day, Month };

struct TimeStep {
    TimeUnit unit;
    qint64 count;        // seconds, days or months
    double approxMs;     // the step's length, for choosing it
};

// Ordered from finest to coarsest, which RoundTimeTicks relies on when it takes the first step
// that fits. The month length is the mean one, 365.25 / 12 days, and serves only for that choice.
const std::vector<TimeStep> &timeSteps()
{
    constexpr double kMinute = 60e3, kHour = 3600e3, kDay = 86400e3, kMonth = 30.4375 * kDay;
    static const std::vector<TimeStep> steps = [] {
        std::vector<TimeStep> out;
        for (int m : {1, 2, 5, 10, 15, 30})
            out.push_back({TimeUnit::Second, m * 60LL, m * kMinute});
        for (int h : {1, 2, 3, 6, 12})
            out.push_back({TimeUnit::Second, h * 3600LL, h * kHour});
        for (int d : {1, 2, 5, 10})
            out.push_back({TimeUnit::Day, d, d * kDay});
        for (int m : {1, 2, 3, 6})
            out.push_back({TimeUnit::Month, m, m * kMonth});
        // Gives 1, 2, 5, 10, 20, 50 and so on up to 5000 years, held as months.
        for (int y = 1; y <= 1000; y *= 10)
            for (int f : {1, 2, 5})
                out.push_back({TimeUnit::Month, 12LL * y * f, 12.0 * y * f * kMonth});
        return out;
    }();
    return steps;
}

qint64 ceilToMultiple(qint64 value, qint64 step)
{
    // The second remainder makes r non-negative for negative values too: -7 with step 5 gives r =
    // 3 and the result -5. The step must be positive.
    const qint64 r = ((value % step) + step) % step;
    return r == 0 ? value : value + step - r;
}

// The first tick at or after `from`, and the one after a tick.
QDateTime firstTick(const QDateTime &from, const TimeStep &step)
{
    const QDate day = from.date();
    const bool midnight = from.time() == QTime(0, 0);
    switch (step.unit) {
    case TimeUnit::Second: {
        // Counts from midnight of the day, so ticks fall on round clock times. A started second
        // counts as a whole one: 10:07:30.5 is 36451 s, which a 900 s step raises to 36900, or
        // 10:15. A result of 86400 rolls over to the next midnight.
        const qint64 secs = QTime(0, 0).secsTo(from.time()) + (from.time().msec() > 0 ? 1 : 0);
        const qint64 at = ceilToMultiple(secs, step.count);
        return QDateTime(day, QTime(0, 0)).addSecs(at);
    }
    case TimeUnit::Day: {
        // Multiples are taken of the Julian day number, so 5-day ticks keep an even spacing across
        // month ends but are not tied to particular days of the month. A time after midnight moves
        // on to the next day first.
        const qint64 jd = ceilToMultiple(day.toJulianDay() + (midnight ? 0 : 1), step.count);
        return QDateTime(QDate::fromJulianDay(jd), QTime(0, 0));
    }
    case TimeUnit::Month: {
        // Counts months from year 0, so a 3-month step lands on January, April, July or October.
        // Any moment in March 2019 after its first midnight gives 24231, which is April 2019.
        const qint64 month = qint64(day.year()) * 12 + day.month() - 1 + (midnight && day.day() == 1 ? 0 : 1);
        const qint64 at = ceilToMultiple(month, step.count);
        return QDateTime(QDate(int(at / 12), int(at % 12) + 1, 1), QTime(0, 0));
    }
    }
    return from;
}

// Expects a tick from firstTick. Day and month steps rebuild midnight from the date, and adding
// months to a first day stays on a first day.
QDateTime nextTick(const QDateTime &tick, const TimeStep &step)
{
    switch (step.unit) {
    case TimeUnit::Second: return tick.addSecs(step.count);
    case TimeUnit::Day: return QDateTime(tick.date().addDays(step.count), QTime(0, 0));
    case TimeUnit::Month: return QDateTime(tick.date().addMonths(int(step.count)), QTime(0, 0));
    }
    return tick;
}

} // namespace

std::vector<double> RoundTimeTicks(double min, double max, int maxTicks)
{
    std::vector<double> ticks;
    // Written as a negated comparison so that NaN limits also end here.
    if (!(max >= min) || maxTicks < 1)
        return ticks;
    const auto &steps = timeSteps();
    // The coarsest step is the fallback when none fits.
    const TimeStep *step = &steps.back();
    for (const TimeStep &candidate : steps) {
        // n ticks enclose n - 1 gaps. A span of 24 hours with maxTicks 9 allows 8 gaps, so 1 and 2
        // hours fail and 3 hours is taken, with ticks from 0:00 to 24:00.
        if ((max - min) / candidate.approxMs <= maxTicks - 1) {
            step = &candidate;
            break;
        }
    }
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(max)));
    // Rounding min up and max down keeps the ticks inside the span. The size test bounds the loop
    // at maxTicks + 1 ticks, even when the fallback step is still too fine.
    for (QDateTime t = firstTick(QDateTime::fromMSecsSinceEpoch(qint64(std::ceil(min))), *step);
         t.isValid() && t <= end && int(ticks.size()) <= maxTicks; t = nextTick(t, *step))
        ticks.push_back(double(t.toMSecsSinceEpoch()));
    return ticks;
}

bool ChartPeriodSpan(const QString &from, const QString &to, double &min, double &max)
{
    QDateTime first, last;
    if (!numfmt::parseDateTime(from, first) || !numfmt::parseDateTime(to, last))
        return false;
    first = QDateTime(first.date(), QTime(0, 0));
    last = QDateTime(last.date().addDays(1), QTime(0, 0));
    // An end date before the start date still gives a span of one day, so max is greater than min.
    if (last <= first)
        last = QDateTime(first.date().addDays(1), QTime(0, 0));
    min = double(first.toMSecsSinceEpoch());
    max = double(last.toMSecsSinceEpoch());
    return true;
}

// Puts one corner between each pair of neighbours, so n points become 2n - 1. From (0, 1) to (5,
// 3) the corner is (5, 1) for Stairs and (0, 3) for Inverted. Runs shorter than two points have no
// segment to bend.
std::vector<QPointF> StepPoints(const std::vector<QPointF> &run, StairMode mode)
{
    if (mode == StairMode::None || run.size() < 2)
        return run;
    std::vector<QPointF> out;
    out.reserve(run.size() * 2);
    out.push_back(run.front());
    for (size_t i = 1; i < run.size(); ++i) {
        const QPointF &a = run[i - 1], &b = run[i];
        out.push_back(mode == StairMode::Stairs ? QPointF(b.x(), a.y()) : QPointF(a.x(), b.y()));
        out.push_back(b);
    }
    return out;
}

} // namespace reports
