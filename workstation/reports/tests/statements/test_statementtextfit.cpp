// Captions in their cells: a caption wider than its cell wraps between its words when
// they fit the cell's lines, or is drawn smaller; on the painted page no caption is
// cut off at, or crosses, its cell's border.
#include "workstation/reports/statementpainter.h"
#include "workstation/reports/statementtextfit.h"
#include "workstation/reports/tests/statements/statementfixture.h"

#include <QImage>
#include <QPainter>
#include <climits>

using namespace reports;
using namespace reports::testing;

namespace {

StatementLabel cellOf(const QString &caption, int width, int height)
{
    StatementLabel l;
    l.Caption = caption;
    l.Left = 100;
    l.Top = 40;
    l.Width = width;
    l.Height = height;
    l.Alignment = LabelAlignment::Center;
    l.Frame.DrawLeft = l.Frame.DrawTop = l.Frame.DrawRight = l.Frame.DrawBottom = true;
    return l;
}

// Whether the fitted caption keeps within its cell, as the painter draws it.
void expectFits(const StatementLabel &l)
{
    SCOPED_TRACE(l.Caption.toStdString() + " in " + std::to_string(l.Width) + "x" + std::to_string(l.Height));
    const double room = l.Width - 2 * kCellInset;
    const double scale = l.FontScale;
    const double lineHeight = fontMeasures(l.Font).height * scale;
    if (l.CaptionWidth * scale <= room + 1e-9) {
        EXPECT_LE(lineHeight, l.Height + 1e-9);
        return;
    }
    ASSERT_TRUE(l.WordWrap);
    const int lines = wrappedLines(l.Font, l.Caption, room / scale);
    ASSERT_NE(lines, INT_MAX);
    EXPECT_LE(lines * lineHeight, l.Height + 1e-9);
}

} // namespace

TEST(CaptionFit, OneLineWrapOrSmaller)
{
    const LabelFont font;
    const double word = captionWidth(font, QStringLiteral("Наработка,"));
    const double whole = captionWidth(font, QStringLiteral("Наработка, час"));
    const int line = int(fontMeasures(font).height);
    const struct {
        const char *name;
        double width;
        int height;
        bool wraps;
        bool smaller;
    } cases[] = {
        {"fits on one line", whole + 2 * kCellInset + 1, 2 * line, false, false},
        {"wraps between its words", word + 2 * kCellInset + 1, 2 * line + 1, true, false},
        {"a word wider than the cell: smaller, wrapped", word * 0.8 + 2 * kCellInset, 2 * line + 1, true, true},
        {"one line only: smaller on that line", word + 2 * kCellInset + 1, line + 1, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StatementLabel l = cellOf(QStringLiteral("Наработка, час"), int(c.width), c.height);
        fitCellCaption(l);
        EXPECT_DOUBLE_EQ(l.CaptionWidth, whole);
        EXPECT_EQ(l.FontScale < 1, c.smaller) << l.FontScale;
        if (c.wraps || c.smaller) {
            EXPECT_EQ(l.WordWrap, c.wraps);
        }
        expectFits(l);
    }
}

namespace {

// Dark pixels of the painted cell's caption on its border columns or beyond them, on
// the rows inside the cell: a caption cut off at the border (drawing clips what
// overflows) or crossing it.
int inkOnTheBorder(const StatementLabel &cell)
{
    StatementDocument doc;
    doc.AddSubDetailBand(false);
    StatementLabel unframed = cell;
    unframed.Frame = LabelFrame();
    doc.addLabel(unframed);
    QImage page(800, 1130, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        paintStatementPage(p, doc, 0, StatementDocument::PixelsPerInch);
    }
    const double mm = StatementDocument::PixelsPerInch / 25.4;
    const int left = int(doc.Page.LeftMargin * mm) + cell.Left;
    const int top = int(doc.Page.TopMargin * mm) + doc.PageHeaderBand1.Height + cell.Top;
    int dark = 0;
    for (int y = top; y < top + cell.Height; ++y)
        for (int x = 0; x < page.width(); ++x)
            if ((x <= left || x >= left + cell.Width - 1) && qGray(page.pixel(x, y)) < 160)
                ++dark;
    return dark;
}

} // namespace

TEST(CaptionFit, NoCaptionReachesTheBorderOfItsCell)
{
    const LabelFont font;
    const int narrow = int(captionWidth(font, QStringLiteral("Наработка,")) * 0.8);
    StatementLabel unfitted = cellOf(QStringLiteral("Наработка, час"), narrow, 32);
    // As a caption drawn without fitting would be: cut off at the border.
    ASSERT_GT(inkOnTheBorder(unfitted), 0);
    StatementLabel fitted = unfitted;
    fitCellCaption(fitted);
    EXPECT_EQ(inkOnTheBorder(fitted), 0);
    StatementLabel number = cellOf(QStringLiteral("12345,6789"), 30, 16);
    fitCellCaption(number);
    EXPECT_LT(number.FontScale, 1);
    EXPECT_EQ(inkOnTheBorder(number), 0);
}

class StatementCaptionFit : public StatementFixture {};

TEST_F(StatementCaptionFit, EveryCellOfAStatementWithAllColumnsKeepsItsCaptionInside)
{
    QStringList rows;
    for (int d = 1; d <= 3; ++d)
        rows << tableRow(day(d, 3, 24), "", {{2, "12345,67891"}, {3, "1234,5678/98765,4321"}, {22, "24,00"}});
    writeTable(kDaily0, 24, rows);
    openKind(ReportKind::Daily);
    showColumns({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
    ASSERT_EQ(run("01.03.24", "03.03.24"), 0);
    int cells = 0;
    for (const StatementLabel &l : doc().LabelSlots)
        if (l.Frame.DrawLeft && !l.AutoSize && !l.Caption.isEmpty()) {
            ++cells;
            expectFits(l);
        }
    EXPECT_GT(cells, 24 * 5);
}
