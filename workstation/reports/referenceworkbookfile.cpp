/*
 * Reads a workbook template from its zip package, offers the first sheet's cell texts for filling,
 * and writes a copy in which only what the fill altered is rebuilt. open() finds the sheet through
 * the workbook and its relationships, keeps the parsed texts in original_ and hands an equal copy
 * to book_. save() compares the two, generates XML for the differing cells and splices it into the
 * template's sheet; number styles and the sheet name follow into their own entries. The sheet,
 * style and workbook XML is edited as text with patterns, so markup not touched here survives.
 * open() must succeed before save(), which relies on entries_, sheetEntry_ and original_.
 */
#include "workstation/reports/referenceworkbookfile.h"

#include "platform/replacingfile.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>

namespace reports {

namespace {

const QString kWorkbook = QStringLiteral("xl/workbook.xml");
const QString kWorkbookRels = QStringLiteral("xl/_rels/workbook.xml.rels");
const QString kSharedStrings = QStringLiteral("xl/sharedStrings.xml");
const QString kStyles = QStringLiteral("xl/styles.xml");

// Gives empty data for an absent entry, so callers treat a missing entry and an empty one alike:
// open() rejects an empty sheet, while empty shared strings or styles are accepted.
QByteArray entryData(const QList<zip::Entry> &entries, const QString &name)
{
    for (const zip::Entry &e : entries)
        if (e.name == name)
            return e.data;
    return QByteArray();
}

QString unescape(QString text)
{
    // The ampersand is decoded last. Decoding it first would turn "&amp;lt;" into "&lt;" and then
    // into "<", though the text it stands for is "&lt;".
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    return text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// Covers <, >, & and the double quote, enough for element text and double-quoted attributes.
// Apostrophes stay literal, and renamedSheet() relies on that when it searches for quoted sheet
// names.
QString escape(const QString &text)
{
    return text.toHtmlEscaped();
}

// The value of an attribute in a start tag, decoded; null when it is absent. The word boundary
// keeps a search for "s" from matching the end of "spans". Only double-quoted values are
// recognised. Pass just the start tag, or an attribute of a nested element may be found.
QString attribute(const QString &tag, const QString &name)
{
    const QRegularExpression re(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(name));
    const QRegularExpressionMatch m = re.match(tag);
    return m.hasMatch() ? unescape(m.captured(1)) : QString();
}

// A sheet's last column (XFD) and row: a reference beyond them names no cell.
constexpr int kLastColumn = 16384;
constexpr int kLastRow = 1048576;

// "BC12" -> row 12, column 55. False for a reference outside the sheet.
bool cellReference(const QString &ref, int &row, int &column)
{
    // Seven digits at most keep the row within int. Absolute references such as "$A$1" and
    // lower-case letters do not match.
    static const QRegularExpression re(QStringLiteral("^([A-Z]{1,3})(\\d{1,7})$"));
    const QRegularExpressionMatch m = re.match(ref);
    if (!m.hasMatch())
        return false;
    // Base 26 with digits 1 to 26 and no zero: "BC" gives 2, then 2 * 26 + 3 = 55. The last column
    // "XFD" gives 24 * 676 + 6 * 26 + 4 = 16384.
    column = 0;
    for (const QChar c : m.captured(1))
        column = column * 26 + (c.unicode() - 'A' + 1);
    row = m.captured(2).toInt();
    return column <= kLastColumn && row >= 1 && row <= kLastRow;
}

// The inverse of cellReference() for columns from 1. Subtracting 1 before each division accounts
// for the missing zero digit: 55 gives 54 % 26 = 2, "C", then 54 / 26 = 2, which gives "B", so the
// name is "BC".
QString cellName(Cell at)
{
    QString letters;
    for (int c = at.column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar('A' + (c - 1) % 26));
    return letters + QString::number(at.row);
}

// The workbook's shared strings in table order. Cells refer to them by position, so an item
// without text must still take its place in the list.
QStringList sharedStrings(const QByteArray &xml)
{
    QStringList strings;
    QXmlStreamReader r(xml);
    QString current;
    // Phonetic runs (rPh) hold reading hints with t elements of their own. Text inside them is
    // left out, or it would be added to the visible string.
    int depthInPhonetic = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == QLatin1String("si"))
                current.clear();
            else if (r.name() == QLatin1String("rPh"))
                ++depthInPhonetic;
            else if (r.name() == QLatin1String("t") && depthInPhonetic == 0)
                current += r.readElementText();
        } else if (r.isEndElement()) {
            // An item may consist of several formatted runs, each with its own t, so the string is
            // complete only when its si closes.
            if (r.name() == QLatin1String("si"))
                strings << current;
            else if (r.name() == QLatin1String("rPh"))
                --depthInPhonetic;
        }
    }
    return strings;
}

// One row of sheetData: its start tag and its cells' raw XML by column.
struct RowXml {
    // Empty for a row the template does not have; rowStartTag() then makes a tag.
    QString startTag;              // "<row ...>" or "<row .../>"
    std::map<int, QString> cells;
};

// Matches a whole row, self-closed or with content. The attribute part is lazy so that the "/>" of
// an empty row is tried before its ">" could be taken as an opening. Otherwise the match would run
// on to the next row's end tag.
const QRegularExpression &rowPattern()
{
    static const QRegularExpression re(QStringLiteral("<row\\b[^>]*?(?:/>|>(.*?)</row>)"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// The same scheme as rowPattern() for one cell. The word boundary keeps "<c" from matching longer
// element names such as "<cols".
const QRegularExpression &cellPattern()
{
    static const QRegularExpression re(QStringLiteral("<c\\b[^>]*?(?:/>|>.*?</c>)"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}

QString startTagOf(const QString &element)
{
    return element.left(element.indexOf(QLatin1Char('>')) + 1);
}

// The text a cell shows to the fill: joined inline runs, a looked-up shared string, or the stored
// value as written. For a formula cell this is its saved result. A cell without a value, or with a
// shared index outside the table, gives an empty string.
QString cellText(const QString &cell, const QStringList &shared)
{
    const QString tag = startTagOf(cell);
    const QString type = attribute(tag, QStringLiteral("t"));
    if (type == QLatin1String("inlineStr")) {
        static const QRegularExpression t(QStringLiteral("<t\\b[^>]*>(.*?)</t>"),
                                          QRegularExpression::DotMatchesEverythingOption);
        QString text;
        for (auto it = t.globalMatch(cell); it.hasNext();)
            text += unescape(it.next().captured(1));
        return text;
    }
    static const QRegularExpression v(QStringLiteral("<v>(.*?)</v>"), QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = v.match(cell);
    if (!m.hasMatch())
        return QString();
    const QString value = unescape(m.captured(1));
    return type == QLatin1String("s") ? shared.value(value.toInt()) : value;
}

// The styles a filled number takes: the template cell's own style with a number format
// of as many decimals as the number's text has, so that "2490,100" shows as written and
// keeps the template's borders and font. A template without styles leaves numbers as
// they are (shown in the General format).
class NumberStyles {
public:
    explicit NumberStyles(const QString &styles) : xml_(styles)
    {
        const int open = int(xml_.indexOf(QStringLiteral("<cellXfs")));
        const int close = int(xml_.indexOf(QStringLiteral("</cellXfs>")));
        // Without a cellXfs section xfs_ stays empty; styleFor() then returns the base style and
        // changed() stays false.
        if (open < 0 || close < open)
            return;
        static const QRegularExpression xf(QStringLiteral("<xf\\b[^>]*?(?:/>|>.*?</xf>)"),
                                           QRegularExpression::DotMatchesEverythingOption);
        // Only the cellXfs section is searched, because the s attribute of a cell counts positions
        // in that list. Other xf lists in the style sheet would shift the indices.
        for (auto it = xf.globalMatch(xml_.mid(open, close - open)); it.hasNext();)
            xfs_ << it.next().captured(0);
        static const QRegularExpression format(QStringLiteral("<numFmt\\b[^>]*>"));
        for (auto it = format.globalMatch(xml_); it.hasNext();) {
            const QString tag = it.next().captured(0);
            const int id = attribute(tag, QStringLiteral("numFmtId")).toInt();
            formatIds_.insert(attribute(tag, QStringLiteral("formatCode")), id);
            // New ids start above the highest one found: with 164 and 165 in the template, the
            // next is 166.
            nextFormatId_ = std::max(nextFormatId_, id + 1);
        }
        // Marks where the template's styles end. Styles made later are appended after this point,
        // so existing indices keep their meaning.
        originalXfs_ = int(xfs_.size());
    }

    // The index of the style for a number of `decimals` decimals in a cell of style `base`.
    QString styleFor(const QString &base, int decimals)
    {
        if (xfs_.isEmpty())
            return base;
        // An empty or unreadable style counts as 0, the default style, and one past the end takes
        // the last original style. Clamping to the original count keeps a made style from serving
        // as a base.
        const int b = std::clamp(base.toInt(), 0, originalXfs_ - 1);
        const auto key = qMakePair(b, decimals);
        // One style per pair of base and decimals, however many cells share it. With 12 original
        // styles, the first request, say base 3 with 3 decimals, appends index 12, and later
        // requests for that pair return 12 again.
        if (!made_.contains(key)) {
            static const QRegularExpression formatAttributes(QStringLiteral("\\s(?:numFmtId|applyNumberFormat)=\"[^\"]*\""));
            QString xf = xfs_[b];
            const int tagEnd = int(xf.indexOf(QLatin1Char('>')));
            // The old format attributes go first, since an attribute given twice would make the
            // XML malformed. The new ones are inserted at offset 3, right after "<xf".
            QString tag = xf.left(tagEnd).remove(formatAttributes);
            tag.insert(3, QStringLiteral(" numFmtId=\"%1\" applyNumberFormat=\"1\"").arg(formatId(decimals)));
            made_.insert(key, int(xfs_.size()));
            // The remainder from ">" on is kept, so nested elements such as the alignment are
            // carried over.
            xfs_ << tag + xf.mid(tagEnd);
        }
        return QString::number(made_.value(key));
    }

    // True once styleFor() has made a style; save() rewrites the style sheet only then.
    bool changed() const { return xfs_.size() > originalXfs_; }

    // The style sheet with the made styles and formats. Call it only when changed() is true, which
    // also guarantees that the cellXfs section exists.
    QString xml() const
    {
        QString out = xml_;
        const int open = int(out.indexOf(QStringLiteral("<cellXfs")));
        const int close = int(out.indexOf(QStringLiteral("</cellXfs>")));
        // The replaced range ends just before "</cellXfs>", so the template's closing tag remains
        // and only the opening tag with its count is written anew.
        out.replace(open, close - open, QStringLiteral("<cellXfs count=\"%1\">").arg(xfs_.size()) + xfs_.join(QString()));
        if (addedFormats_.isEmpty())
            return out;
        const int formatsEnd = int(out.indexOf(QStringLiteral("</numFmts>")));
        if (formatsEnd >= 0) {
            out.insert(formatsEnd, addedFormats_.join(QString()));
            static const QRegularExpression count(QStringLiteral("<numFmts\\b[^>]*>"));
            const QRegularExpressionMatch m = count.match(out);
            out.replace(m.capturedStart(), m.capturedLength(),
                        QStringLiteral("<numFmts count=\"%1\">").arg(formatIds_.size()));
        } else {
            // The formats come first in the style sheet.
            const int sheetStart = int(out.indexOf(QLatin1Char('>'), int(out.indexOf(QStringLiteral("<styleSheet"))))) + 1;
            out.insert(sheetStart, QStringLiteral("<numFmts count=\"%1\">").arg(addedFormats_.size())
                                       + addedFormats_.join(QString()) + QStringLiteral("</numFmts>"));
        }
        return out;
    }

private:
    // The id of the format with this many decimals: 3 gives the code "0.000". A format the
    // template already defines with the same code is reused, and a new one is registered so that
    // it is added once.
    int formatId(int decimals)
    {
        if (decimals == 0)
            return 1;   // the built-in "0"
        const QString code = QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
        if (!formatIds_.contains(code)) {
            formatIds_.insert(code, nextFormatId_);
            addedFormats_ << QStringLiteral("<numFmt numFmtId=\"%1\" formatCode=\"%2\"/>").arg(nextFormatId_++).arg(code);
        }
        return formatIds_.value(code);
    }

    // The template's style sheet, left unmodified; xml() applies the additions to a copy.
    QString xml_;
    QStringList xfs_;
    int originalXfs_ = 0;
    // Format code to id, for the template's formats and the added ones.
    QMap<QString, int> formatIds_;
    QStringList addedFormats_;
    // (base style, decimals) to the index of the style made for them.
    QMap<QPair<int, int>, int> made_;
    int nextFormatId_ = 164;   // the first id of a format of our own
};

// Counts the characters after the decimal comma: "2490,100" has 8 characters with the comma at 4,
// which gives 3. A number without a comma has 0.
int decimalsOf(const QString &number)
{
    const int comma = int(number.indexOf(QLatin1Char(',')));
    return comma < 0 ? 0 : int(number.size()) - comma - 1;
}

// A cell with the template cell's style: a number (its text as a statement prints it,
// "-12,340") is stored as a number with a format of its decimals, anything else as an
// inline string.
QString newCell(Cell at, const QString &oldCell, const QString &text, NumberStyles *numberStyles)
{
    // A cell the template did not have has no style to inherit.
    QString style = oldCell.isEmpty() ? QString() : attribute(startTagOf(oldCell), QStringLiteral("s"));
    const bool number = numberStyles != nullptr;
    if (number && !text.isEmpty())
        style = numberStyles->styleFor(style, decimalsOf(text));
    QString tag = QStringLiteral("<c r=\"%1\"").arg(cellName(at));
    if (!style.isEmpty())
        tag += QStringLiteral(" s=\"%1\"").arg(style);
    // An emptied cell is still written, so that its borders and fill remain.
    if (text.isEmpty())
        return tag + QStringLiteral("/>");
    // The file format stores numbers with a decimal point, whatever separator is displayed.
    if (number)
        return tag + QStringLiteral("><v>") + QString(text).replace(QLatin1Char(','), QLatin1Char('.'))
               + QStringLiteral("</v></c>");
    // Without xml:space="preserve" leading and trailing spaces of the text could be lost on
    // reading.
    return tag + QStringLiteral(" t=\"inlineStr\"><is><t xml:space=\"preserve\">") + escape(text)
           + QStringLiteral("</t></is></c>");
}

// The opening tag for a row that save() rebuilds. A self-closed tag is opened, because the caller
// appends cells and "</row>" after it. The row's other attributes, such as its height, are kept.
QString rowStartTag(int row, const QString &old, bool hidden)
{
    QString tag = old.isEmpty() ? QStringLiteral("<row r=\"%1\">").arg(row) : old;
    if (tag.endsWith(QStringLiteral("/>")))
        tag = tag.left(tag.size() - 2) + QLatin1Char('>');
    // Cells may now lie outside the spans the template recorded.
    static const QRegularExpression spans(QStringLiteral("\\sspans=\"[^\"]*\""));
    tag.remove(spans);
    if (hidden) {
        static const QRegularExpression hiddenAttr(QStringLiteral("\\shidden=\"[^\"]*\""));
        // Any hidden attribute already there is removed first, so the tag never carries two.
        tag.remove(hiddenAttr);
        tag.insert(tag.size() - 1, QStringLiteral(" hidden=\"1\""));
    }
    return tag;
}

// The first sheet renamed, and the defined names (print areas) that name it follow.
QString renamedSheet(QString workbook, const QString &from, const QString &to)
{
    if (to.isEmpty() || to == from)
        return workbook;
    static const QRegularExpression sheet(QStringLiteral("<sheet\\b[^>]*>"));
    const QRegularExpressionMatch m = sheet.match(workbook);
    QString tag = m.captured(0);
    tag.replace(QStringLiteral("name=\"%1\"").arg(escape(from)), QStringLiteral("name=\"%1\"").arg(escape(to)));
    workbook.replace(m.capturedStart(), m.capturedLength(), tag);
    // Inside a quoted sheet name an apostrophe is doubled, so "A'B" is referred to as 'A''B'!.
    auto quoted = [](const QString &name) { return QString(name).replace(QLatin1Char('\''), QStringLiteral("''")); };
    const QString target = escape(QStringLiteral("'%1'!").arg(quoted(to)));
    workbook.replace(escape(QStringLiteral("'%1'!").arg(quoted(from))), target);
    // An unquoted reference is replaced only directly after ">", where the element's text begins,
    // so the tail of a longer sheet name does not match. The replacement is quoted because the new
    // name may hold characters that require it: ">Sheet1!$A$1" becomes ">'New name'!$A$1".
    workbook.replace(QStringLiteral(">%1!").arg(escape(from)), QLatin1Char('>') + target);
    return workbook;
}

} // namespace

// Loads the package and parses its first sheet. Returns false when the archive cannot be read or
// the sheet is not found; book_ is set only on success.
bool ReferenceTemplate::open(const QString &path, QString *error)
{
    if (!zip::readAll(path, entries_, error))
        return false;
    const QString workbook = QString::fromUtf8(entryData(entries_, kWorkbook));
    static const QRegularExpression sheet(QStringLiteral("<sheet\\b[^>]*>"));
    const QString sheetTag = sheet.match(workbook).captured(0);
    const QString id = attribute(sheetTag, QStringLiteral("r:id"));
    originalName_ = attribute(sheetTag, QStringLiteral("name"));
    const QString rels = QString::fromUtf8(entryData(entries_, kWorkbookRels));
    static const QRegularExpression relationship(QStringLiteral("<Relationship\\b[^>]*>"));
    for (auto it = relationship.globalMatch(rels); it.hasNext();) {
        const QString tag = it.next().captured(0);
        if (attribute(tag, QStringLiteral("Id")) == id) {
            const QString target = attribute(tag, QStringLiteral("Target"));
            // A target with a leading slash is counted from the package root, others from the xl
            // folder: "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" both give
            // "xl/worksheets/sheet1.xml", the form entry names have.
            sheetEntry_ = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
        }
    }
    const QString sheetXml = QString::fromUtf8(entryData(entries_, sheetEntry_));
    if (sheetTag.isEmpty() || sheetXml.isEmpty()) {
        if (error)
            *error = QStringLiteral("В книге %1 нет первого листа").arg(path);
        return false;
    }
    const QStringList shared = sharedStrings(entryData(entries_, kSharedStrings));
    original_ = ExcelSheetData{originalName_, {}, {}, {}, {}, {}, {}, {}};
    for (auto rows = rowPattern().globalMatch(sheetXml); rows.hasNext();) {
        const QString rowXml = rows.next().captured(0);
        // Rows hidden in the template are recorded too, so they stay hidden when save() rebuilds
        // them.
        if (attribute(startTagOf(rowXml), QStringLiteral("hidden")) == QLatin1String("1"))
            original_.HiddenRows.insert(attribute(startTagOf(rowXml), QStringLiteral("r")).toInt());
        for (auto cells = cellPattern().globalMatch(rowXml); cells.hasNext();) {
            const QString cell = cells.next().captured(0);
            int row = 0, column = 0;
            if (!cellReference(attribute(startTagOf(cell), QStringLiteral("r")), row, column))
                continue;
            const QString text = cellText(cell, shared);
            // Cells without text are not recorded; save() still carries their XML over from the
            // template.
            if (!text.isEmpty())
                original_.Cells[{row, column}] = text;
        }
    }
    book_ = ExcelBook(1);
    // The fill works on this copy, while original_ stays as the baseline save() compares against.
    book_.sheet(1) = original_;
    book_.select(1);
    return true;
}

// Writes the filled workbook to `path`. The template's entries are not altered, so the result
// depends only on them and the current state of book_.
bool ReferenceTemplate::save(const QString &path, QString *error) const
{
    const ExcelSheetData &filled = book_.sheet(1);
    QString sheetXml = QString::fromUtf8(entryData(entries_, sheetEntry_));
    const int dataStart = int(sheetXml.indexOf(QStringLiteral("<sheetData")));
    const int openEnd = int(sheetXml.indexOf(QLatin1Char('>'), dataStart));
    // A sheet without rows may hold "<sheetData/>". Its data then ends right after that tag, and
    // there is no closing tag to look for.
    const bool selfClosed = openEnd > 0 && sheetXml[openEnd - 1] == QLatin1Char('/');
    const int dataEnd = selfClosed ? openEnd + 1 : int(sheetXml.indexOf(QStringLiteral("</sheetData>"), openEnd));
    if (dataStart < 0 || openEnd < 0 || dataEnd < 0) {
        if (error)
            *error = platform::fileWriteFailedText(path, QStringLiteral("в шаблоне нет данных листа"));
        return false;
    }
    const QString data = selfClosed ? QString() : sheetXml.mid(openEnd + 1, dataEnd - openEnd - 1);

    // Ordered maps for rows and cells: the file format expects both in ascending order, and
    // inserted ones fall into place.
    std::map<int, RowXml> rows;
    for (auto it = rowPattern().globalMatch(data); it.hasNext();) {
        const QString rowXml = it.next().captured(0);
        const int r = attribute(startTagOf(rowXml), QStringLiteral("r")).toInt();
        RowXml &row = rows[r];
        row.startTag = startTagOf(rowXml);
        for (auto cells = cellPattern().globalMatch(rowXml); cells.hasNext();) {
            const QString cell = cells.next().captured(0);
            int cr = 0, cc = 0;
            if (cellReference(attribute(startTagOf(cell), QStringLiteral("r")), cr, cc))
                row.cells[cc] = cell;
        }
    }
    NumberStyles numberStyles(QString::fromUtf8(entryData(entries_, kStyles)));
    // Rows whose tag or cells must be rebuilt; hidden rows belong here even when no cell in them
    // changed.
    QSet<int> touched = filled.HiddenRows;
    QSet<QPair<int, int>> changed;
    // New and altered texts. An absent cell compares as empty, so an empty text where the template
    // had none is not a change.
    for (auto it = filled.Cells.begin(); it != filled.Cells.end(); ++it)
        if (original_.Cells.value(it.key()) != it.value())
            changed.insert(it.key());
    // Cells that had text in the template but are no longer in the fill: these are written as
    // empty, with their style.
    for (auto it = original_.Cells.begin(); it != original_.Cells.end(); ++it)
        if (!filled.Cells.contains(it.key()))
            changed.insert(it.key());
    for (const QPair<int, int> &at : changed) {
        // Creates the row, and below the cell, when the template has neither; newCell() then
        // receives empty old XML.
        RowXml &row = rows[at.first];
        row.cells[at.second] = newCell(Cell{at.first, at.second}, row.cells[at.second], filled.Cells.value(at),
                                       filled.NumberCells.contains(at) ? &numberStyles : nullptr);
        touched.insert(at.first);
    }
    QString newData;
    for (auto &[r, row] : rows) {
        // An untouched row keeps its own start tag and cell XML, including formulas and
        // shared-string references.
        if (!touched.contains(r)) {
            newData += row.startTag;
            if (!row.startTag.endsWith(QStringLiteral("/>"))) {
                for (const auto &[c, cell] : row.cells)
                    newData += cell;
                newData += QStringLiteral("</row>");
            }
            continue;
        }
        newData += rowStartTag(r, row.startTag, filled.HiddenRows.contains(r));
        for (const auto &[c, cell] : row.cells)
            newData += cell;
        newData += QStringLiteral("</row>");
    }
    // dataEnd is past the self-closed tag, but at the start of "</sheetData>" otherwise, so that
    // tag's length is skipped to avoid writing it twice.
    sheetXml = sheetXml.left(dataStart) + QStringLiteral("<sheetData>") + newData + QStringLiteral("</sheetData>")
               + sheetXml.mid(selfClosed ? dataEnd : dataEnd + int(QStringLiteral("</sheetData>").size()));

    // Entries other than the sheet, the styles and the workbook are passed on with their data
    // unchanged.
    QList<zip::Entry> out = entries_;
    for (zip::Entry &e : out) {
        if (e.name == sheetEntry_)
            e.data = sheetXml.toUtf8();
        else if (e.name == kStyles && numberStyles.changed())
            e.data = numberStyles.xml().toUtf8();
        else if (e.name == kWorkbook)
            e.data = renamedSheet(QString::fromUtf8(e.data), originalName_, workbookSheetName(filled.Name)).toUtf8();
    }
    return zip::writeAll(path, out, error);   // through the one writer
}

} // namespace reports
