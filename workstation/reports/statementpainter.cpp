// Statement pages drawn with QPainter, and the PDF writer over them.
#include "workstation/reports/statementpainter.h"

#include <QFont>
#include <QHash>
#include <QLineF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace reports {

namespace {

constexpr double kMmPerInch = 25.4;

// The fonts of one page, made once each, and the painter's font and pen set only
// when they change: a statement has thousands of labels in a few fonts.
class PageInk {
public:
    PageInk(QPainter &p, double dotsPerInch) : p_(p), dotsPerInch_(dotsPerInch) {}
    void font(const LabelFont &f)
    {
        const QString key = f.Name + QLatin1Char('/') + QString::number(f.Size) + QLatin1Char(f.Bold ? 'b' : '-')
                            + QLatin1Char(f.Underline ? 'u' : '-');
        if (key == current_)
            return;
        auto it = fonts_.find(key);
        if (it == fonts_.end()) {
            QFont font(f.Name);
            // The painter is scaled to 96 per inch: the point size is taken back by that scale.
            font.setPointSizeF(f.Size * StatementDocument::PixelsPerInch / dotsPerInch_);
            font.setBold(f.Bold);
            font.setUnderline(f.Underline);
            it = fonts_.insert(key, font);
        }
        p_.setFont(*it);
        current_ = key;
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
    QString current_;
    unsigned pen_ = 0xFFFFFFFF;
};

void drawLabel(PageInk &ink, const StatementLabel &l, int originY, int bandWidth)
{
    if (l.Caption.isEmpty() && !l.Frame.any())
        return;
    QPainter &p = ink.painter();
    int left = l.Left;
    if (l.AlignToBand)
        left = l.Alignment == LabelAlignment::Right ? bandWidth - l.Width
               : l.Alignment == LabelAlignment::Center ? (bandWidth - l.Width) / 2 : 0;
    const QRectF box(left, originY + l.Top, l.Width, l.Height);
    if (!l.Caption.isEmpty()) {
        ink.font(l.Font);
        ink.pen(l.Font.Color);
        const int flags = l.Alignment == LabelAlignment::Center ? Qt::AlignHCenter
                          : l.Alignment == LabelAlignment::Right ? Qt::AlignRight : Qt::AlignLeft;
        if (l.AutoSize)
            p.drawText(QRectF(box.left(), box.top(), box.width() + 2, box.height()),
                       flags | Qt::AlignTop | Qt::TextSingleLine, l.Caption);
        else
            p.drawText(box, flags | Qt::AlignVCenter | (l.WordWrap ? Qt::TextWordWrap : 0), l.Caption);
        // A caption of blanks underlined is a line to be filled in by hand.
        if (l.Font.Underline && l.Caption.trimmed().isEmpty())
            p.drawLine(QPointF(box.left(), box.bottom() - 1), QPointF(box.right(), box.bottom() - 1));
    }
    if (l.Frame.any()) {
        ink.pen(l.Frame.Color);
        QLineF edges[4];
        int n = 0;
        if (l.Frame.DrawLeft)
            edges[n++] = QLineF(box.topLeft(), box.bottomLeft());
        if (l.Frame.DrawTop)
            edges[n++] = QLineF(box.topLeft(), box.topRight());
        if (l.Frame.DrawRight)
            edges[n++] = QLineF(box.topRight(), box.bottomRight());
        if (l.Frame.DrawBottom)
            edges[n++] = QLineF(box.bottomLeft(), box.bottomRight());
        p.drawLines(edges, n);
    }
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
    for (const StatementLabel *l : doc.headerLabels())
        drawLabel(ink, *l, 0, doc.PageHeaderBand1.Width);
    const int bandTop = doc.PageHeaderBand1.Height + doc.DetailBand1.Height;
    if (page >= 0 && page < doc.BandCount())
        for (int i : doc.labelsOfPage(page))
            drawLabel(ink, doc.LabelSlots[size_t(i)], bandTop, doc.BandSlots[size_t(page)].Width);
    const int footerTop = doc.printableHeight() - doc.QRBand1.Height;
    StatementLabel number = doc.QRSysData1;
    number.Caption = doc.QRSysData1.Caption + QLatin1Char(' ') + QString::number(page + 1);
    number.AutoSize = false;
    number.Width = width;
    number.Height = doc.QRBand1.Height;
    number.AlignToBand = false;
    drawLabel(ink, number, footerTop, width);
    for (const StatementLabel *l : doc.footerLabels())
        if (l != &doc.QRSysData1)
            drawLabel(ink, *l, footerTop, width);
    p.restore();
}

bool writeStatementPdf(const StatementDocument &doc, const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Вельтрано"));
        writer.setResolution(600);
        QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        layout.setMode(QPageLayout::FullPageMode);
        writer.setPageLayout(layout);
        QPainter painter(&writer);
        if (!painter.isActive()) {
            if (error)
                *error = QStringLiteral("PDF painter failed");
            file.cancelWriting();
            return false;
        }
        const int pages = statementPageCount(doc);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            paintStatementPage(painter, doc, page, writer.resolution());
        }
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace reports
