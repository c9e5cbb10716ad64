// Statement pages drawn with QPainter, and the PDF writer over them.
#include "workstation/reports/statementpainter.h"

#include "platform/replacingfile.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/statementtextfit.h"

#include <QFont>
#include <QHash>
#include <QLineF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QBuffer>
#include <algorithm>
#include <tuple>
#include <vector>

namespace reports {

namespace {

constexpr double kMmPerInch = 25.4;

// The fonts of one page, made once each, and the painter's font and pen set only
// when they change: a statement has thousands of labels in a few fonts.
class PageInk {
public:
    PageInk(QPainter &p, double dotsPerInch) : p_(p), dotsPerInch_(dotsPerInch) {}
    void font(const LabelFont &f, double scale)
    {
        if (hasFont_ && f.Size == current_.Size && f.Bold == current_.Bold && f.Underline == current_.Underline
            && scale == currentScale_ && f.Name == current_.Name)
            return;
        const QString key = f.Name + QLatin1Char('/') + QString::number(f.Size) + QLatin1Char(f.Bold ? 'b' : '-')
                            + QLatin1Char(f.Underline ? 'u' : '-') + QString::number(scale);
        auto it = fonts_.find(key);
        if (it == fonts_.end()) {
            QFont font(f.Name);
            // The painter is scaled to 96 per inch: the point size is taken back by that scale.
            font.setPointSizeF(f.Size * scale * StatementDocument::PixelsPerInch / dotsPerInch_);
            font.setBold(f.Bold);
            font.setUnderline(f.Underline);
            it = fonts_.insert(key, font);
        }
        p_.setFont(*it);
        current_ = f;
        currentScale_ = scale;
        hasFont_ = true;
    }
    void pen(unsigned rgb)
    {
        if (pen_ != rgb) {
            p_.setPen(QPen(QColor::fromRgb(rgb), 1));
            pen_ = rgb;
        }
    }
    QPainter &painter() { return p_; }

private:
    QPainter &p_;
    double dotsPerInch_;
    QHash<QString, QFont> fonts_;
    LabelFont current_;
    double currentScale_ = 1;
    bool hasFont_ = false;
    unsigned pen_ = 0xFFFFFFFF;
};

int alignmentFlags(LabelAlignment a)
{
    return a == LabelAlignment::Center ? Qt::AlignHCenter : a == LabelAlignment::Right ? Qt::AlignRight : Qt::AlignLeft;
}

double alignedLeft(LabelAlignment a, double left, double room, double width)
{
    return a == LabelAlignment::Center ? left + (room - width) / 2 : a == LabelAlignment::Right ? left + room - width : left;
}

// A measured caption on one line (at its own size, or drawn smaller to fit) is drawn
// at its place from its measures, without asking the painter to lay it out in a box;
// the others (wrapped, or not measured) are laid out.
void drawCaption(QPainter &p, const StatementLabel &l, const QRectF &box)
{
    const double width = l.CaptionWidth * l.FontScale;
    const bool wrapped = l.FontScale < 1 ? l.WordWrap : width > box.width() - 2 * kCellInset;
    if (l.CaptionWidth >= 0 && (l.AutoSize || !wrapped)) {
        const FontMeasures m = fontMeasures(l.Font);
        const double ascent = m.ascent * l.FontScale, height = m.height * l.FontScale;
        if (l.AutoSize)
            p.drawText(QPointF(alignedLeft(l.Alignment, box.left(), box.width() + 2, width), box.top() + ascent), l.Caption);
        else
            p.drawText(QPointF(alignedLeft(l.Alignment, box.left(), box.width(), width),
                               box.top() + (box.height() - height) / 2 + ascent),
                       l.Caption);
        return;
    }
    const int flags = alignmentFlags(l.Alignment);
    if (l.AutoSize)
        p.drawText(QRectF(box.left(), box.top(), box.width() + 2, box.height()), flags | Qt::AlignTop | Qt::TextSingleLine,
                   l.Caption);
    else if (l.FontScale < 1)
        p.drawText(box.adjusted(kCellInset, 0, -kCellInset, 0), flags | Qt::AlignVCenter | Qt::TextWordWrap, l.Caption);
    else
        p.drawText(box, flags | Qt::AlignVCenter | (l.WordWrap ? Qt::TextWordWrap : 0), l.Caption);
}

// The frame edges of a page, drawn after its captions: the edges of neighbouring cells
// lie on common lines, which are joined into one line each, so that a page is a few
// dozen lines and two pen changes rather than thousands.
class PageFrames {
public:
    void add(const StatementLabel &l, const QRectF &box)
    {
        if (l.Frame.DrawLeft)
            vertical_.push_back({l.Frame.Color, box.left(), box.top(), box.bottom()});
        if (l.Frame.DrawRight)
            vertical_.push_back({l.Frame.Color, box.right(), box.top(), box.bottom()});
        if (l.Frame.DrawTop)
            horizontal_.push_back({l.Frame.Color, box.top(), box.left(), box.right()});
        if (l.Frame.DrawBottom)
            horizontal_.push_back({l.Frame.Color, box.bottom(), box.left(), box.right()});
    }
    void draw(PageInk &ink)
    {
        std::vector<Segment> joined;
        joinInto(horizontal_, joined, false);
        joinInto(vertical_, joined, true);
        std::stable_sort(joined.begin(), joined.end(),
                         [](const Segment &a, const Segment &b) { return a.color < b.color; });
        std::vector<QLineF> lines;
        for (size_t i = 0; i < joined.size(); ++i) {
            const Segment &s = joined[i];
            lines.push_back(s.vertical ? QLineF(s.at, s.from, s.at, s.to) : QLineF(s.from, s.at, s.to, s.at));
            if (i + 1 == joined.size() || joined[i + 1].color != s.color) {
                ink.pen(s.color);
                ink.painter().drawLines(lines.data(), int(lines.size()));
                lines.clear();
            }
        }
    }

private:
    struct Segment {
        unsigned color;
        double at, from, to;     // the line's position across it, its extent along it
        bool vertical = false;
    };
    // Segments on one line that touch or overlap become one.
    static void joinInto(std::vector<Segment> &segments, std::vector<Segment> &out, bool vertical)
    {
        std::sort(segments.begin(), segments.end(), [](const Segment &a, const Segment &b) {
            return std::tie(a.color, a.at, a.from) < std::tie(b.color, b.at, b.from);
        });
        for (size_t i = 0; i < segments.size();) {
            Segment s = segments[i];
            s.vertical = vertical;
            size_t j = i + 1;
            for (; j < segments.size() && segments[j].color == s.color && segments[j].at == s.at
                   && segments[j].from <= s.to;
                 ++j)
                s.to = std::max(s.to, segments[j].to);
            out.push_back(s);
            i = j;
        }
    }

    std::vector<Segment> horizontal_, vertical_;
};

QRectF labelBox(const StatementLabel &l, int originY, int bandWidth)
{
    int left = l.Left;
    if (l.AlignToBand)
        left = l.Alignment == LabelAlignment::Right ? bandWidth - l.Width
               : l.Alignment == LabelAlignment::Center ? (bandWidth - l.Width) / 2 : 0;
    return QRectF(left, originY + l.Top, l.Width, l.Height);
}

void drawLabel(PageInk &ink, PageFrames &frames, const StatementLabel &l, int originY, int bandWidth)
{
    if (l.Caption.isEmpty() && !l.Frame.any())
        return;
    const QRectF box = labelBox(l, originY, bandWidth);
    if (!l.Caption.isEmpty()) {
        QPainter &p = ink.painter();
        ink.font(l.Font, l.FontScale);
        ink.pen(l.Font.Color);
        drawCaption(p, l, box);
        // A caption of blanks underlined is a line to be filled in by hand.
        if (l.Font.Underline && l.Caption.trimmed().isEmpty())
            p.drawLine(QPointF(box.left(), box.bottom() - 1), QPointF(box.right(), box.bottom() - 1));
    }
    frames.add(l, box);
}

} // namespace

int statementPageCount(const StatementDocument &doc)
{
    return std::max(1, doc.BandCount());
}

void paintStatementPage(QPainter &p, const StatementDocument &doc, int page, double dotsPerInch)
{
    const double scale = dotsPerInch / StatementDocument::PixelsPerInch;
    p.save();
    p.scale(scale, scale);
    p.translate(doc.Page.LeftMargin / kMmPerInch * StatementDocument::PixelsPerInch,
                doc.Page.TopMargin / kMmPerInch * StatementDocument::PixelsPerInch);
    const int width = doc.printableWidth();
    PageInk ink(p, dotsPerInch);
    PageFrames frames;
    for (const StatementLabel *l : doc.headerLabels())
        drawLabel(ink, frames, *l, 0, doc.PageHeaderBand1.Width);
    const int bandTop = doc.PageHeaderBand1.Height + doc.DetailBand1.Height;
    if (page >= 0 && page < doc.BandCount())
        for (int i : doc.labelsOfPage(page))
            drawLabel(ink, frames, doc.LabelSlots[size_t(i)], bandTop, doc.BandSlots[size_t(page)].Width);
    const int footerTop = doc.printableHeight() - doc.QRBand1.Height;
    StatementLabel number = doc.QRSysData1;
    number.Caption = doc.QRSysData1.Caption + QLatin1Char(' ') + QString::number(page + 1);
    number.AutoSize = false;
    number.Width = width;
    number.Height = doc.QRBand1.Height;
    number.AlignToBand = false;
    drawLabel(ink, frames, number, footerTop, width);
    for (const StatementLabel *l : doc.footerLabels())
        if (l != &doc.QRSysData1)
            drawLabel(ink, frames, *l, footerTop, width);
    frames.draw(ink);
    p.restore();
}

bool writeStatementPdf(const StatementDocument &doc, const QString &path, QString *error)
{
    // Drawn in memory, then written whole: a failed write never leaves half a statement.
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&file);
        writer.setCreator(ws::kMainCaption);
        writer.setResolution(600);
        QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        layout.setMode(QPageLayout::FullPageMode);
        writer.setPageLayout(layout);
        QPainter painter(&writer);
        if (!painter.isActive()) {
            if (error)
                *error = QStringLiteral("Ведомость не нарисована: PDF не создан");
            return false;
        }
        const int pages = statementPageCount(doc);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            paintStatementPage(painter, doc, page, writer.resolution());
        }
    }
    QString reason;
    if (!platform::writeFileReplacing(path, file.data(), &reason)) {
        if (error)
            *error = platform::fileWriteFailedText(path, reason);
        return false;
    }
    return true;
}

} // namespace reports
