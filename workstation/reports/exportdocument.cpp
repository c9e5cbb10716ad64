/*
 * Lays out a document of text paragraphs and bordered tables and writes it as a WordprocessingML
 * package. Callers append blocks, fill and merge cells, then save; saving measures the tables
 * first, since a table too wide for portrait A4 turns the whole document to landscape. The same
 * column measurement serves that decision and the table markup, and both work from estimated
 * character widths instead of installed fonts. Lengths are in twips throughout, 1440 to the inch,
 * with margins converted from millimetres.
 */
#include "workstation/reports/exportdocument.h"

#include "platform/ziparchive.h"
#include "workstation/reports/exportworkbook.h"

#include <QFile>
#include <cmath>
#include <numeric>

namespace reports {

namespace {

// Escapes quotes as well as angle brackets and ampersands, so the result fits both element text
// and attribute values such as a font name.
QString xml(const QString &text)
{
    QString out = text.toHtmlEscaped();
    // Characters XML 1.0 cannot hold at all.
    for (QChar &c : out)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return out;
}

int twips(double millimetres)
{
    return int(millimetres * 1440.0 / 25.4 + 0.5);
}

// `size` is in points while w:sz counts half-points, hence the doubling: 8 points are written as
// 16.
QString runProperties(const QString &font, int size, bool bold)
{
    return QStringLiteral("<w:rPr><w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\" w:cs=\"%1\"/>%2<w:sz w:val=\"%3\"/>"
                          "<w:szCs w:val=\"%3\"/></w:rPr>")
        .arg(xml(font), bold ? QStringLiteral("<w:b/>") : QString())
        .arg(size * 2);
}

// The text as runs of <w:t>, <w:tab/> and <w:br/>.
QString runContent(const QString &text)
{
    QString out, piece;
    // Writes the characters gathered since the last separator. An empty piece gives no element, so
    // two tabs in a row become two <w:tab/> with nothing between them.
    auto flush = [&] {
        // Without xml:space="preserve" Word drops blanks at the ends of a piece.
        if (!piece.isEmpty())
            out += QStringLiteral("<w:t xml:space=\"preserve\">") + xml(piece) + QStringLiteral("</w:t>");
        piece.clear();
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            flush();
            out += c == QLatin1Char('\t') ? QStringLiteral("<w:tab/>") : QStringLiteral("<w:br/>");
        } else {
            piece += c;
        }
    }
    // Text after the last tab or line break is still pending here.
    flush();
    return out;
}

// The schema fixes the order: properties before runs, and inside them the page break, spacing,
// then alignment. Empty text gives a paragraph without a run, which still takes up a line in the
// default font of styles.xml.
QString paragraphXml(const WordParagraphData &p)
{
    QString out = QStringLiteral("<w:p><w:pPr>");
    if (p.PageBreakBefore)
        out += QStringLiteral("<w:pageBreakBefore/>");
    out += QStringLiteral("<w:spacing w:before=\"0\" w:after=\"0\"/><w:jc w:val=\"left\"/></w:pPr>");
    if (!p.Text.isEmpty())
        out += QStringLiteral("<w:r>") + runProperties(p.FontName, p.FontSize, p.Bold) + runContent(p.Text)
               + QStringLiteral("</w:r>");
    return out + QStringLiteral("</w:p>");
}

// Advance widths in thousandths of an em of the report fonts' metric family (Arial,
// Liberation Sans): exact for digits and the signs of numbers, dates and times, a
// generous mean for letters. Good enough to size columns; never used to draw.
int advanceOf(QChar c)
{
    if (c.isDigit())
        return 556;
    switch (c.unicode()) {
    case ' ': case '.': case ',': case ':': case ';': case '/': case '!': case '|':
        return 278;
    case '\'':
        return 191;
    case '-': case '(': case ')': case '"':
        return 333;
    case '<': case '>': case '=': case '+':
        return 584;
    case '%':
        return 889;
    default:
        break;
    }
    // Signs not listed above count like lower-case letters.
    return c.isUpper() ? 722 : 600;
}


constexpr int kCellMargin = 40;      // twips left and right of a cell's text
constexpr int kCellSlack = 40;       // twips that keep a measured text off the border

// The narrowest a cell's text may get: a caption may wrap between its words, a
// number, a date or a time (no blanks) must stay on one line.
int neededTwips(const WordCellData &cell, int fontSize)
{
    // Measures word by word, so only the longest unbreakable piece counts. An empty cell stays at
    // 0 here and ends up needing 2 * 40 + 40 = 120 twips.
    int widest = 0;
    for (const QString &line : cell.Text.split(QLatin1Char('\n')))
        for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, lineTwips(word, fontSize, cell.Bold));
    return widest + 2 * kCellMargin + kCellSlack;
}

} // namespace

int lineTwips(const QString &text, int fontSize, bool bold)
{
    // The sum is rounded up once at the end, not per character. "12,50" at 8 points is 4 * 556 +
    // 278 = 2502 thousandths, or 400.32 twips, returned as 401; in bold it is 425.
    int thousandths = 0;
    for (const QChar c : text)
        thousandths += advanceOf(c);
    // Bold letters run about 6 % wider; a point is 20 twips.
    return int(std::ceil(thousandths * (bold ? 1.06 : 1.0) * fontSize * 20 / 1000.0));
}

std::vector<int> tableColumnTwips(const WordTableData &t, int fontSize)
{
    // Each column starts at the width an empty cell needs, and there is at least one column even
    // when the table declares none.
    std::vector<int> columns(size_t(std::max(1, t.Columns)), 2 * kCellMargin + kCellSlack);
    // Single cells first, then a merged cell widens the columns it covers when they
    // are too narrow for it together.
    for (const bool merged : {false, true})
        for (const std::vector<WordCellData> &row : t.Rows) {
            // Counts grid columns, not cells: after a merge the two differ, so it advances by each
            // cell's span.
            size_t at = 0;
            for (const WordCellData &cell : row) {
                const size_t span = size_t(std::max(1, cell.Span));
                // A cell reaching past the declared grid ends the measuring of its row.
                if (at + span > columns.size())
                    break;
                // The first pass takes cells of one column, the second those of several, so a
                // merged cell is compared with columns already at their final single-cell width.
                if ((span > 1) == merged) {
                    int covered = 0;
                    for (size_t c = at; c < at + span; ++c)
                        covered += columns[c];
                    // The shortfall is shared evenly, rounded up. A cell needing 501 over two
                    // columns of 120 lacks 261, so each grows by 131 and together they reach 502.
                    // A shortfall of zero or less changes nothing.
                    const int missing = neededTwips(cell, fontSize) - covered;
                    for (size_t c = at; missing > 0 && c < at + span; ++c)
                        columns[c] += (missing + int(span) - 1) / int(span);
                }
                at += span;
            }
        }
    return columns;
}

namespace {

// Grid columns as wide as their widest cell, narrowed in proportion only when the
// table is wider than `width` twips even on a landscape page.
QString tableXml(const WordTableData &t, const QString &font, int size, int width)
{
    std::vector<int> columns = tableColumnTwips(t, size);
    const int total = std::accumulate(columns.begin(), columns.end(), 0);
    // Each width is cut down to a whole twip, so the sum cannot exceed `width`: columns of 6000
    // and 12000 in 15704 become 5234 and 10469. The 64-bit product keeps wide tables from
    // overflowing int.
    if (total > width)
        for (int &c : columns)
            c = int(qint64(c) * width / total);
    const QString border = QStringLiteral("w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"");
    // Summed again, because narrowing may have changed the columns and the table's width has to
    // agree with its grid.
    QString out = QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"%1\" w:type=\"dxa\"/><w:tblBorders>")
                      .arg(std::accumulate(columns.begin(), columns.end(), 0));
    for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        out += QStringLiteral("<w:%1 %2/>").arg(QLatin1String(side), border);
    // Fixed layout makes Word keep these widths instead of refitting them to the contents. The
    // cell margins are the ones the measuring allowed for.
    out += QStringLiteral("</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar>"
                          "<w:left w:w=\"%1\" w:type=\"dxa\"/><w:right w:w=\"%1\" w:type=\"dxa\"/>"
                          "</w:tblCellMar></w:tblPr><w:tblGrid>")
               .arg(kCellMargin);
    for (const int c : columns)
        out += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(c);
    out += QStringLiteral("</w:tblGrid>");
    for (const std::vector<WordCellData> &row : t.Rows) {
        out += QStringLiteral("<w:tr>");
        size_t at = 0;
        for (const WordCellData &cell : row) {
            // The width of a merged cell is the sum of the grid columns it covers, stopping at the
            // table's edge.
            int cellWidth = 0;
            for (size_t c = at; c < at + size_t(std::max(1, cell.Span)) && c < columns.size(); ++c)
                cellWidth += columns[c];
            at += size_t(std::max(1, cell.Span));
            out += QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/>").arg(cellWidth);
            if (cell.Span > 1)
                out += QStringLiteral("<w:gridSpan w:val=\"%1\"/>").arg(cell.Span);
            out += QStringLiteral("</w:tcPr>");
            // A table cell must hold a paragraph even when it has no text. The font and size come
            // from the document, only bold from the cell.
            WordParagraphData p;
            p.Text = cell.Text;
            p.FontName = font;
            p.FontSize = size;
            p.Bold = cell.Bold;
            out += paragraphXml(p) + QStringLiteral("</w:tc>");
        }
        out += QStringLiteral("</w:tr>");
    }
    return out + QStringLiteral("</w:tbl>");
}

// The part names here and the targets in the relationships below must match the entry names in
// saveDocx, or Word cannot find the parts.
const char *const kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "</Types>";

const char *const kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

// The target is relative to the folder of document.xml, so it leads to word/styles.xml.
const char *const kDocumentRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// 210 mm by 297 mm, rounded as twips() does.
constexpr int kA4Width = 11906;    // twips
constexpr int kA4Height = 16838;

const char *const kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

} // namespace

// The column counts the cells left in the row, not grid columns, so cells after a merge have lower
// numbers than before. The pointer leads into the row's vector and does not outlive a change to
// its cells.
WordCellData *WordTableData::cell(Cell at)
{
    if (at.row < 1 || at.row > int(Rows.size()) || at.column < 1 || at.column > int(Rows[size_t(at.row - 1)].size()))
        return nullptr;
    return &Rows[size_t(at.row - 1)][size_t(at.column - 1)];
}

// Repeating the call at the same position takes in one more neighbour each time: two calls on the
// first of three single cells leave one cell with span 3.
bool WordTableData::mergeRight(Cell at)
{
    if (!cell(at) || !cell(Cell{at.row, at.column + 1}))
        return false;
    std::vector<WordCellData> &r = Rows[size_t(at.row - 1)];
    WordCellData &left = r[size_t(at.column - 1)];
    // `right` is the element erased below, so its span and text are taken over first.
    const WordCellData &right = r[size_t(at.column)];
    left.Span += right.Span;
    // Joined texts stand on separate lines of the cell; an empty side adds no line break.
    if (!right.Text.isEmpty())
        left.Text += (left.Text.isEmpty() ? QString() : QStringLiteral("\n")) + right.Text;
    r.erase(r.begin() + at.column);
    return true;
}

// The reference is good only until another block is added, since the vector may then move its
// elements. Code that needs the paragraph later should keep its index in Blocks.
WordParagraphData &WordDocumentData::addParagraph()
{
    WordBlock b;
    b.Paragraph.FontName = FontName;
    b.Paragraph.FontSize = FontSize;
    Blocks.push_back(b);
    return Blocks.back().Paragraph;
}

WordTableData &WordDocumentData::addTable(int rows, int columns)
{
    WordBlock b;
    b.IsTable = true;
    b.Table.Columns = std::max(1, columns);
    // Zero or negative counts are raised to one, so cell (1, 1) exists in a new table.
    b.Table.Rows.assign(size_t(std::max(1, rows)), std::vector<WordCellData>(size_t(b.Table.Columns)));
    Blocks.push_back(b);
    return Blocks.back().Table;
}

bool WordDocumentData::landscape() const
{
    // With the default 10 mm margins this is 11906 - 567 - 567 = 10772 twips. Paragraphs do not
    // matter here, because their text wraps.
    const int portraitWidth = kA4Width - twips(LeftMargin) - twips(RightMargin);
    for (const WordBlock &b : Blocks)
        if (b.IsTable) {
            const std::vector<int> columns = tableColumnTwips(b.Table, FontSize);
            if (std::accumulate(columns.begin(), columns.end(), 0) > portraitWidth)
                return true;
        }
    return false;
}

bool WordDocumentData::saveDocx(const QString &path, QString *error) const
{
    // A table too wide for a portrait page turns the pages.
    const bool turned = landscape();
    // The page sides are swapped before the tables are built, so tables are narrowed only against
    // the width of the page they will stand on.
    const int pageWidth = turned ? kA4Height : kA4Width, pageHeight = turned ? kA4Width : kA4Height;
    QString body;
    for (const WordBlock &b : Blocks)
        body += b.IsTable ? tableXml(b.Table, FontName, FontSize, pageWidth - twips(LeftMargin) - twips(RightMargin))
                          : paragraphXml(b.Paragraph);
    // A document ends with a paragraph, also after a table.
    if (Blocks.empty() || Blocks.back().IsTable)
        body += QStringLiteral("<w:p/>");
    // Each arg() fills the lowest-numbered placeholder left, so the margins come first although
    // the page size stands first in the text. This single section closes the body and governs
    // every page.
    const QString section =
        QStringLiteral("<w:sectPr><w:pgSz w:w=\"%5\" w:h=\"%6\"%7/>"
                       "<w:pgMar w:top=\"%1\" w:right=\"%2\" w:bottom=\"%3\" w:left=\"%4\" w:header=\"0\" "
                       "w:footer=\"0\" w:gutter=\"0\"/></w:sectPr>")
            .arg(twips(TopMargin))
            .arg(twips(RightMargin))
            .arg(twips(BottomMargin))
            .arg(twips(LeftMargin))
            .arg(pageWidth)
            .arg(pageHeight)
            .arg(turned ? QStringLiteral(" w:orient=\"landscape\"") : QString());
    // The body is appended after arg() has run; inside the template, a "%1" in a report's text
    // would be taken for a placeholder.
    const QString document = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                            "<w:document xmlns:w=\"%1\"><w:body>")
                                 .arg(QLatin1String(kWordNamespace))
                             + body + section + QStringLiteral("</w:body></w:document>");
    // These defaults apply where a paragraph has no run of its own to name a font.
    const QString styles = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                          "<w:styles xmlns:w=\"%1\"><w:docDefaults><w:rPrDefault>")
                               .arg(QLatin1String(kWordNamespace))
                           + runProperties(FontName, FontSize, false)
                           + QStringLiteral("</w:rPrDefault></w:docDefaults></w:styles>");
    const QList<zip::Entry> entries = {
        {QStringLiteral("[Content_Types].xml"), QByteArray(kContentTypes)},
        {QStringLiteral("_rels/.rels"), QByteArray(kPackageRels)},
        {QStringLiteral("word/_rels/document.xml.rels"), QByteArray(kDocumentRels)},
        {QStringLiteral("word/document.xml"), document.toUtf8()},
        {QStringLiteral("word/styles.xml"), styles.toUtf8()},
    };
    // Through the one writer: the reason of a failure ("нет места на диске") is said.
    QString why;
    // The reason is collected even when the caller passed no `error`; on success the caller's
    // string is left as it was.
    const bool ok = zip::writeAll(path, entries, &why);
    if (!ok && error)
        *error = QStringLiteral("Не удалось записать документ:\n") + why;
    return ok;
}

} // namespace reports
