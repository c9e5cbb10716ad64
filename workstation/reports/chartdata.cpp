#include "workstation/reports/chartdata.h"

#include "platform/numformat.h"
#include "workstation/reports/eventtable.h"

#include <QPointF>
#include <algorithm>
#include <cmath>

namespace reports {

QColor WindowsColor(quint32 value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

const std::array<QColor, kValueSeries> &ValueSeriesColors()
{
    static const std::array<QColor, kValueSeries> colors{
        QColor(255, 0, 0),     QColor(0, 128, 0),     QColor(255, 255, 0),   QColor(0, 0, 255),
        QColor(255, 255, 255), QColor(128, 128, 128), QColor(255, 0, 255),   QColor(0, 128, 128),
        QColor(0, 0, 128),     QColor(128, 0, 0),     QColor(0, 255, 0),     QColor(128, 128, 0),
        QColor(128, 0, 128),   QColor(192, 192, 192), QColor(0, 255, 255),   QColor(0, 0, 0),
        WindowsColor(16744576), WindowsColor(4227200), WindowsColor(8421440), WindowsColor(8404992),
        WindowsColor(8404992)};
    return colors;
}

QString ChartPeriodText(ChartKind kind, const QString &boxText)
{
    if (kind != ChartKind::Monthly && kind != ChartKind::Yearly)
        return boxText;
    QString text = boxText.mid(boxText.indexOf(QLatin1Char('.')) + 1);
    if (kind == ChartKind::Monthly)
        return text;
    text = text.mid(text.indexOf(QLatin1Char('.')) + 1);
    bool ok = false;
    const int year = text.toInt(&ok);
    if (ok && text.size() == 2)
        text = (year > 69 ? QStringLiteral("19") : QStringLiteral("20")) + text;
    return text + QStringLiteral(" г.");
}

namespace {

struct KindTexts {
    const char *caption;
    const char *prefix;
};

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

QString periodPart(const QString &first, const QString &last)
{
    if (first == last)
        return QStringLiteral(" за ") + first;
    return QStringLiteral(" с ") + first + QStringLiteral(" по ") + last;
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
                          const QString &last)
{
    const KindTexts *texts = kindTexts(kind);
    if (!texts)
        return QString();
    return QString::fromUtf8(texts->prefix) + meterPart(number, type) + periodPart(first, last);
}

QString EventChartTitle(const QString &number, const QString &type, const QString &first, const QString &last)
{
    return QStringLiteral("Архив событий счетчика № ") + meterPart(number, type) + periodPart(first, last);
}

bool ChartRowTime(const QString &date, const QString &time, double &x)
{
    const QString t = time.trimmed() == QLatin1String("24:00") ? QStringLiteral("23:59") : time.trimmed();
    QDateTime when;
    if (!numfmt::parseDateTime(t.isEmpty() ? date : date.trimmed() + QLatin1Char(' ') + t, when))
        return false;
    x = double(when.toMSecsSinceEpoch());
    return true;
}

bool ChartCellValue(const QString &cell, double &value)
{
    const int slash = cell.indexOf(QLatin1Char('/'));
    const QString text = (slash < 0 ? cell : cell.left(slash)).trimmed();
    if (text.isEmpty() || text == QLatin1String("----"))
        return false;
    return numfmt::parseFloat(text, value);
}

std::array<ChartPoints, kValueSeries> BuildArchiveSeries(const GridCells &grid, int first, int last)
{
    std::array<ChartPoints, kValueSeries> series;
    const QString total = QStringLiteral("Итого");
    first = std::max(first, 0);
    last = std::min(last, grid.rowCount() - 1);
    for (auto &s : series)
        s.reserve(size_t(std::max(0, last - first + 1)));
    for (int row = first; row <= last; ++row) {
        const QString date = grid.cell(0, row), time = grid.cell(1, row);
        double x = 0;
        if (date == total || time == total || !ChartRowTime(date, time, x))
            continue;
        for (int k = 0; k < kValueSeries; ++k) {
            double y = 0;
            const bool value = ChartCellValue(grid.cell(k + 2, row), y);
            series[size_t(k)].push_back({x, value ? y : 0.0, !value});
        }
    }
    return series;
}

namespace {

// Adds a point after any of the same time, keeping the series ascending.
void insertPoint(ChartPoints &points, const ChartPoint &p)
{
    const auto at = std::upper_bound(points.begin(), points.end(), p.x,
                                     [](double x, const ChartPoint &q) { return x < q.x; });
    points.insert(at, p);
}

bool rowBelongs(const GridCells &grid, int row, const QString &code, const QString &object)
{
    const QString rowCode = grid.cell(4, row);
    if (rowCode != code)
        return false;
    return grid.cell(7, row) == object || rowCode == QLatin1String("122") || rowCode == QLatin1String("98");
}

} // namespace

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
        EventBand *band = nullptr;
        for (int row = first; row <= last; ++row) {
            if ((row < int(visible.size()) && !visible[size_t(row)]) || !rowBelongs(grid, row, code, object))
                continue;
            double x = 0;
            if (!ChartRowTime(grid.cell(0, row), grid.cell(1, row), x))
                continue;
            if (!band) {
                EventBand b;
                b.level = 10.0 * double(bands.size() + 1);
                b.title = EventShortText(grid.cell(4, row), grid.cell(5, row), grid.cell(7, row));
                b.tag = EventSeriesTag(grid.cell(4, row), grid.cell(6, row), grid.cell(7, row));
                bands.push_back(b);
                band = &bands.back();
            }
            const QString onset = grid.cell(3, row);
            insertPoint(band->points, {x, band->level, false});
            if (onset == QStringLiteral("К"))
                insertPoint(band->points, {x, band->level, true});
            if (grid.cell(4, row) == QLatin1String("122") && onset == QStringLiteral("Н")) {
                for (size_t i = 0; i + 1 < bands.size(); ++i)
                    insertPoint(bands[i].points, {x, bands[i].level, true});
            }
        }
    }
    return bands;
}

QString EventAxisLabel(double v, const QStringList &titles)
{
    if (!std::isfinite(v) || v != std::floor(v))
        return QString();
    const long long value = (long long)v;
    if (value % 10 != 0)
        return QString();
    const long long index = value / 10 - 1;
    if (index < 0 || index >= titles.size())
        return QString();
    return titles[int(index)];
}

bool EventBandActive(int tag, const std::vector<bool> &ticked, const std::vector<bool> &enabled)
{
    const auto on = [&](int item) {
        return item >= 0 && item < int(ticked.size()) && item < int(enabled.size()) && ticked[size_t(item)]
            && enabled[size_t(item)];
    };
    const int parameter = (tag >> 8) & 0xFF;
    return on(tag & 0xFF) && (parameter == 0 || on(parameter));
}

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
