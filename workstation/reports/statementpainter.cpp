// Statement pages drawn with QPainter, and the PDF writer over them.
#include "workstation/reports/statementpainter.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace reports {

namespace {

constexpr double kMmPerInch = 25.4;

QFont fontOf(const LabelFont &f, double dotsPerInch)
{
    QFont font(f.Name);
    // The painter is scaled to 96 per inch: the point size is taken back by that scale.
    font.setPointSizeF(f.Size * StatementDocument::PixelsPerInch / dotsPerInch);
    font.setBold(f.Bold);
    font.setUnderline(f.Underline);
    return font;
}

void drawLabel(QPainter &p, const StatementLabel &l, int originY, double dotsPerInch, int bandWidth)
{
    if (l.Caption.isEmpty() && !l.Frame.any())
        return;
    const QFont font = fontOf(l.Font, dotsPerInch);
    p.setFont(font);
    int left = l.Left;
    if (l.AlignToBand)
        left = l.Alignment == LabelAlignment::Right ? bandWidth - l.Width
               : l.Alignment == LabelAlignment::Center ? (bandWidth - l.Width) / 2 : 0;
    const QRectF box(left, originY + l.Top, l.Width, l.Height);
    const QColor ink = QColor::fromRgb(l.Font.Color);
    p.setPen(ink);
    int flags = l.Alignment == LabelAlignment::Center ? Qt::AlignHCenter
                : l.Alignment == LabelAlignment::Right ? Qt::AlignRight : Qt::AlignLeft;
    if (l.AutoSize) {
        p.drawText(QRectF(box.left(), box.top(), box.width() + 2, box.height()), flags | Qt::AlignTop | Qt::TextSingleLine,
                   l.Caption);
    } else {
        p.drawText(box, flags | Qt::AlignVCenter | (l.WordWrap ? Qt::TextWordWrap : 0), l.Caption);
    }
    // A caption of blanks underlined is a line to be filled in by hand.
    if (l.Font.Underline && !l.Caption.isEmpty() && l.Caption.trimmed().isEmpty())
        p.drawLine(QPointF(box.left(), box.bottom() - 1), QPointF(box.right(), box.bottom() - 1));
    if (l.Frame.any()) {
        p.setPen(QPen(QColor::fromRgb(l.Frame.Color), 1));
        if (l.Frame.DrawLeft)
            p.drawLine(box.topLeft(), box.bottomLeft());
        if (l.Frame.DrawTop)
            p.drawLine(box.topLeft(), box.topRight());
        if (l.Frame.DrawRight)
            p.drawLine(box.topRight(), box.bottomRight());
        if (l.Frame.DrawBottom)
            p.drawLine(box.bottomLeft(), box.bottomRight());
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
    for (const StatementLabel *l : doc.headerLabels())
        drawLabel(p, *l, 0, dotsPerInch, doc.PageHeaderBand1.Width);
    const int bandTop = doc.PageHeaderBand1.Height + doc.DetailBand1.Height;
    if (page >= 0 && page < doc.BandCount())
        for (int i : doc.labelsOfPage(page))
            drawLabel(p, doc.LabelSlots[size_t(i)], bandTop, dotsPerInch, doc.BandSlots[size_t(page)].Width);
    const int footerTop = doc.printableHeight() - doc.QRBand1.Height;
    StatementLabel number = doc.QRSysData1;
    number.Caption = doc.QRSysData1.Caption + QLatin1Char(' ') + QString::number(page + 1);
    number.AutoSize = false;
    number.Width = width;
    number.Height = doc.QRBand1.Height;
    number.AlignToBand = false;
    drawLabel(p, number, footerTop, dotsPerInch, width);
    for (const StatementLabel *l : doc.footerLabels())
        if (l != &doc.QRSysData1)
            drawLabel(p, *l, footerTop, dotsPerInch, width);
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
