#include "workstation/reports/statementtextfit.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <array>
#include <climits>
#include <cmath>
#include <memory>

namespace reports {

namespace {

const QImage &measureDevice()
{
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(3780);    // 96 per inch
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return image;
}

// The advances of one font: Latin and Cyrillic looked up once each, the rest asked.
class FontAdvances {
public:
    explicit FontAdvances(const LabelFont &f) : metrics_(fontOf(f), &measureDevice())
    {
        advances_.fill(-1);
        measures_.ascent = metrics_.ascent();
        measures_.descent = metrics_.descent();
        measures_.height = metrics_.height();
    }
    double advance(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= advances_.size())
            return metrics_.horizontalAdvance(c);
        double &a = advances_[u];
        if (a < 0)
            a = metrics_.horizontalAdvance(c);
        return a;
    }
    const FontMeasures &measures() const { return measures_; }
    // Shaping a text is costly and statements lay out the same captions again and
    // again: the widths found are kept, up to a bound.
    double laidOut(const QString &text)
    {
        const auto found = laidOut_.constFind(text);
        if (found != laidOut_.constEnd())
            return *found;
        if (laidOut_.size() >= kMostLaidOut)
            laidOut_.clear();
        const double width = metrics_.horizontalAdvance(text);
        laidOut_.insert(text, width);
        return width;
    }

private:
    static QFont fontOf(const LabelFont &f)
    {
        QFont font(f.Name);
        font.setPointSizeF(f.Size);
        font.setBold(f.Bold);
        return font;
    }

    static constexpr qsizetype kMostLaidOut = 8192;

    QFontMetricsF metrics_;
    QHash<QString, double> laidOut_;
    std::array<double, 0x500> advances_;
    FontMeasures measures_;
};

// The fonts measured so far. Their metrics belong to the GUI application: they are
// dropped when it ends, before the font system they refer to goes.
struct MeasuredFonts {
    QHash<QString, std::shared_ptr<FontAdvances>> fonts;
    LabelFont last;
    FontAdvances *lastAdvances = nullptr;

    void clear()
    {
        fonts.clear();
        lastAdvances = nullptr;
    }
};

MeasuredFonts &measuredFonts()
{
    static MeasuredFonts measured;
    return measured;
}

FontAdvances &advancesOf(const LabelFont &f)
{
    MeasuredFonts &m = measuredFonts();
    // Consecutive captions nearly always share a font.
    if (m.lastAdvances && f.Size == m.last.Size && f.Bold == m.last.Bold && f.Name == m.last.Name)
        return *m.lastAdvances;
    const QString key = f.Name + QLatin1Char('/') + QString::number(f.Size) + QLatin1Char(f.Bold ? 'b' : '-');
    if (m.fonts.isEmpty())
        qAddPostRoutine([] { measuredFonts().clear(); });
    std::shared_ptr<FontAdvances> &a = m.fonts[key];
    if (!a)
        a = std::make_shared<FontAdvances>(f);
    m.last = f;
    m.lastAdvances = a.get();
    return *a;
}

} // namespace

double captionWidth(const LabelFont &font, const QString &text)
{
    FontAdvances &a = advancesOf(font);
    double width = 0;
    for (const QChar c : text)
        width += a.advance(c);
    return width;
}

FontMeasures fontMeasures(const LabelFont &font)
{
    return advancesOf(font).measures();
}

double laidOutWidth(const LabelFont &font, const QString &text)
{
    return advancesOf(font).laidOut(text);
}

int wrappedLines(const LabelFont &font, const QString &text, double room)
{
    const double blank = captionWidth(font, QStringLiteral(" "));
    int lines = 0;
    double used = 0;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const double w = captionWidth(font, word);
        if (w > room)
            return INT_MAX;
        if (lines > 0 && used + blank + w <= room) {
            used += blank + w;
        } else {
            ++lines;
            used = w;
        }
    }
    return std::max(1, lines);
}

void fitCellCaption(StatementLabel &cell)
{
    cell.FontScale = 1;
    cell.CaptionWidth = captionWidth(cell.Font, cell.Caption);
    const double room = cell.Width - 2 * kCellInset;
    if (cell.CaptionWidth <= room || room <= 0)
        return;
    const double lineHeight = fontMeasures(cell.Font).height;
    // The largest scale (in steps of 5 %) at which the wrapped caption fits the cell;
    // at room / width it fits on one line, the only way for a caption of one word.
    const double oneLine = room / cell.CaptionWidth;
    const bool words = cell.Caption.contains(QLatin1Char(' '));
    for (double scale = 1; words && scale > oneLine; scale -= 0.05) {
        const int lines = std::max(1, int(cell.Height / (lineHeight * scale)));
        if (lines > 1 && wrappedLines(cell.Font, cell.Caption, room / scale) <= lines) {
            cell.WordWrap = true;
            cell.FontScale = scale;
            return;
        }
    }
    cell.WordWrap = false;
    cell.FontScale = oneLine;
}

} // namespace reports
