// The statement's workbook read back from its package: every text the statement shows
// (the page header's pairs, then the page's labels) stands in a cell of its own, in
// the order of the page; a line's figures after their captions ("Максимальный часовой
// расход (т/ч): 2,4000") in cells of their own.
#include "platform/prompter.h"
#include "platform/ziparchive.h"
#include "workstation/reports/exportstatement.h"
#include "workstation/reports/tests/officereader.h"
#include "workstation/reports/tests/statements/statementfixture.h"

#include <QDate>
#include <QMap>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <QRegularExpression>
#include <QDate>
#include <QXmlStreamReader>

using namespace reports;
using namespace reports::testing;

namespace {

// The texts of one sheet's cells, row by row and left to right: a shared string as it
// stands, a number cell as its value (compared with the statement's text by value).
struct SheetCell {
    QString text;
    bool number = false;
};

QStringList sharedStrings(const QByteArray &xml)
{
    QStringList out;
    QString text;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("si"))
            text.clear();
        else if (r.isStartElement() && r.name() == QLatin1String("t"))
            text += r.readElementText();
        else if (r.isEndElement() && r.name() == QLatin1String("si"))
            out << text;
    }
    return out;
}

// One cell of a sheet as stored: its place from the "A1" reference, whether its value
// indexes the shared strings, its style index and its value.
struct StoredCell {
    int row = 0;
    int column = 0;
    bool shared = false;
    int style = 0;
    QString value;
};

QVector<StoredCell> storedCells(const QByteArray &xml)
{
    QVector<StoredCell> cells;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement() || r.name() != QLatin1String("c"))
            continue;
        StoredCell c;
        const QString ref = r.attributes().value(QLatin1String("r")).toString();
        c.shared = r.attributes().value(QLatin1String("t")) == QLatin1String("s");
        c.style = r.attributes().value(QLatin1String("s")).toInt();
        int i = 0;
        for (; i < ref.size() && ref[i].isLetter(); ++i)
            c.column = c.column * 26 + (ref[i].unicode() - 'A' + 1);
        c.row = ref.mid(i).toInt();
        while (!(r.isEndElement() && r.name() == QLatin1String("c")) && !r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == QLatin1String("v"))
                c.value = r.readElementText();
        }
        cells << c;
    }
    return cells;
}

// Cells by their place (row, column).
QMap<QPair<int, int>, SheetCell> sheetCells(const QByteArray &xml, const QStringList &strings)
{
    QMap<QPair<int, int>, SheetCell> cells;
    for (const StoredCell &c : storedCells(xml))
        if (c.shared || !c.value.isEmpty())   // a blank cell is there for its frame alone
            cells[{c.row, c.column}] = c.shared ? SheetCell{strings.value(c.value.toInt()), false} : SheetCell{c.value, true};
    return cells;
}

// Every sheet's cells in order, sheets in order.
std::vector<SheetCell> workbookTexts(const QString &path)
{
    QList<zip::Entry> entries;
    EXPECT_TRUE(zip::readAll(path, entries));
    QStringList strings;
    QMap<int, QByteArray> sheets;
    for (const zip::Entry &e : entries) {
        if (e.name == QLatin1String("xl/sharedStrings.xml"))
            strings = sharedStrings(e.data);
        if (e.name.startsWith(QLatin1String("xl/worksheets/sheet")))
            sheets[e.name.mid(19).section(QLatin1Char('.'), 0, 0).toInt()] = e.data;
    }
    std::vector<SheetCell> out;
    for (const QByteArray &xml : sheets) {
        const auto cells = sheetCells(xml, strings);
        for (const SheetCell &c : cells)
            out.push_back(c);
    }
    return out;
}

bool sameText(const SheetCell &cell, const QString &shown)
{
    if (!cell.number)
        return cell.text == shown;
    // A date "dd.mm.yy" is stored as its day number, day 1 being 01.01.1900 (and 1900
    // counted as a leap year, so the count runs from 30.12.1899).
    const QDate date = QDate::fromString(shown, QStringLiteral("dd.MM.yy")).addYears(100);
    if (date.isValid() && shown.size() == 8)
        return cell.text == QString::number(QDate(1899, 12, 30).daysTo(date));
    // A balance term ("744,00 = ") is its number, the sign shown by the cell's format.
    QString number = shown;
    isStatementTerm(shown, &number);
    return std::abs(cell.text.toDouble() - number.replace(QLatin1Char(','), QLatin1Char('.')).toDouble()) < 1e-9;
}

// A line's texts as cells: a number right after a word ending in ':' or '=' stands
// alone, the words between such numbers make one text.
QStringList lineCells(const StatementLabel &l)
{
    if (l.Frame.any())
        return {l.Caption};
    QStringList cells, words;
    QString previous;
    for (const QString &word : l.Caption.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if ((previous.endsWith(QLatin1Char(':')) || previous.endsWith(QLatin1Char('='))) && isStatementNumber(word)) {
            cells << words.join(QLatin1Char(' ')) << word;
            words.clear();
        } else {
            words << word;
        }
        previous = word;
    }
    if (cells.isEmpty())
        return {l.Caption};
    if (!words.isEmpty())
        cells << words.join(QLatin1Char(' '));
    return cells;
}

class StatementWorkbook : public StatementFixture {
protected:
    // The statement's texts as a page shows them: on each page the header's pairs,
    // then the page's labels in their order; empty labels show nothing, and a caption
    // of blanks is a line to sign on, no text.
    QStringList shownTexts(int headerRows)
    {
        QStringList header;
        StatementDocument &d = service.form.doc;
        for (int j = 1; j <= headerRows; ++j)
            if (d.FindLabelPair(j))
                header << d.CaptionLabel()->Caption << d.ValueLabel()->Caption.trimmed();
        QStringList out;
        int page = -1;
        for (const StatementLabel &l : d.LabelSlots) {
            if (l.Band != page) {
                page = l.Band;
                out << header;
            }
            out << lineCells(l).replaceInStrings(QRegularExpression(QStringLiteral("^ +$")), QString());
        }
        out.removeAll(QString());
        return out;
    }
};

} // namespace

TEST_F(StatementWorkbook, HoldsEveryTextOfTheStatementInPageOrder)
{
    state.settings.form.F_EmptyPipe = true;
    // Two days, the second with two hours without water (column 29).
    writeTable(kDaily0, 24,
               {tableRow(day(1, 3, 24), "", {{2, "1,5"}, {3, "48/100"}, {13, "70"}, {14, "50"}}),
                tableRow(day(2, 3, 24), "", {{2, "1,25"}, {3, "46/146"}, {13, "71"}, {14, "49"}, {29, "2"}})});
    openKind(ReportKind::Daily);
    setRows(GridId::Header, {{"1", "Организация:", "ООО Тепло"},
                             {"1", "Адрес:", "ул. Мира 5"},
                             {"1", "Абонент:", ""},
                             {"1", "Тепловая система 1:", "Отопление"}});
    ASSERT_EQ(run("01.03.24", "02.03.24"), 0);
    const QStringList shown = shownTexts(4);
    // The texts the issue saw lost are among them.
    for (const char *text : {"Адрес:", "ул. Мира 5", "Тепловая система 1:", "Отопление"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(shown.contains(QStringLiteral("Время отсутствия теплоносителя:"))) << shown.join('|').toStdString();

    ScriptedPrompter prompts;
    setPrompter(&prompts);
    OfficeExportContext context = officeExportContext(w);
    context.openFile = nullptr;
    const QString xlsx = ExportReportToExcel(service.form.doc, dir.filePath(QStringLiteral("statement")), context);
    setPrompter(nullptr);
    ASSERT_FALSE(xlsx.isEmpty());
    ASSERT_EQ(context.headerRows, 4);
    const std::vector<SheetCell> cells = workbookTexts(xlsx);
    QStringList seen;
    for (const SheetCell &c : cells)
        seen << c.text;
    ASSERT_EQ(int(cells.size()), shown.size()) << seen.join('|').toStdString() << "\n" << shown.join('|').toStdString();
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(sameText(cells[size_t(i)], shown[i])) << i << ": " << seen[i].toStdString() << " / "
                                                         << shown[i].toStdString();
}

namespace {

// One sheet's cells with the number format each shows them with.
struct PrintedCell {
    QString text;          // a shared string, or a number's stored value
    bool number = false;
    QString format;        // the number format's code; empty for the general one
};

// The number formats of the cell styles, by style index.
QStringList styleFormats(const QByteArray &xml)
{
    QMap<int, QString> codes;
    QStringList out;
    bool inCellXfs = false;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("numFmt"))
            codes[r.attributes().value(QLatin1String("numFmtId")).toInt()] =
                r.attributes().value(QLatin1String("formatCode")).toString();
        else if (r.isStartElement() && r.name() == QLatin1String("cellXfs"))
            inCellXfs = true;
        else if (r.isEndElement() && r.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        else if (inCellXfs && r.isStartElement() && r.name() == QLatin1String("xf"))
            out << codes.value(r.attributes().value(QLatin1String("numFmtId")).toInt());
    }
    return out;
}

QMap<QPair<int, int>, PrintedCell> printedCells(const QByteArray &sheet, const QStringList &strings,
                                                const QStringList &formats)
{
    QMap<QPair<int, int>, PrintedCell> cells;
    for (const StoredCell &c : storedCells(sheet))
        cells[{c.row, c.column}] = c.shared ? PrintedCell{strings.value(c.value.toInt()), false, QString()}
                                            : PrintedCell{c.value, true, formats.value(c.style)};
    return cells;
}

QByteArray part(const QString &path, const QString &name)
{
    QList<zip::Entry> entries;
    EXPECT_TRUE(zip::readAll(path, entries));
    for (const zip::Entry &e : entries)
        if (e.name == name)
            return e.data;
    return QByteArray();
}

// "A" for 1, "AB" for 28.
QString columnLetters(int column)
{
    QString out;
    for (; column > 0; column = (column - 1) / 26)
        out.prepend(QChar('A' + (column - 1) % 26));
    return out;
}

class PrintedWorkbook : public StatementWorkbook {
protected:
    // The first framed label: the table's first column caption.
    int headOfTable() const
    {
        for (size_t i = 0; i < service.form.doc.LabelSlots.size(); ++i)
            if (service.form.doc.LabelSlots[i].Frame.DrawLeft)
                return int(i);
        return 0;
    }
    // A December of 31 days, 24 working hours each, whose heat shows two decimals and
    // whose mass four; the header as a site fills it in.
    QString exportDecember()
    {
        QStringList rows;
        for (int d = 1; d <= 31; ++d)
            rows << tableRow(day(d, 12, 25), "",
                             {{2, d % 2 ? "93,68" : "8,13"}, {3, d % 2 ? "8,1284" : "22054,4599"}, {13, "70"}, {14, "50"},
                              {22, "24"}});
        writeTable(kDaily0, 24, rows);
        openKind(ReportKind::Daily);
        setRows(GridId::Header, {{"1", "Организация:", "ООО \"Теплосеть Северного района\""},
                                 {"1", "Абонент:", "ЖЭУ-3"},
                                 {"1", "Адрес:", "ул. Садовая, д. 12"},
                                 {"1", "Тепловая система 1:", "Отопление"},
                                 {"1", "Формула:", "Q = M1 * (h1 - h2)"}});
        if (run("01.12.25", "31.12.25") != 0)
            return QString();
        ScriptedPrompter prompts;
        setPrompter(&prompts);
        OfficeExportContext context = officeExportContext(w);
        context.openFile = nullptr;
        const QString xlsx = ExportReportToExcel(service.form.doc, dir.filePath(QStringLiteral("december")), context);
        setPrompter(nullptr);
        return xlsx;
    }
};

} // namespace

TEST_F(PrintedWorkbook, EverySheetPrintsOnA4OneWideWithItsWidthsAreaAndHeadings)
{
    const QString xlsx = exportDecember();
    ASSERT_FALSE(xlsx.isEmpty());
    const StatementDocument &doc = service.form.doc;
    ASSERT_EQ(doc.BandCount(), 1);
    const QString sheet = QString::fromUtf8(part(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")));
    const QString book = QString::fromUtf8(part(xlsx, QStringLiteral("xl/workbook.xml")));
    const QStringList strings = sharedStrings(part(xlsx, QStringLiteral("xl/sharedStrings.xml")));
    const auto cells = printedCells(part(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")), strings,
                                    styleFormats(part(xlsx, QStringLiteral("xl/styles.xml"))));

    // A4 (paper 9), upright, fitted to one page wide and as many long as it takes.
    EXPECT_TRUE(sheet.contains(QRegularExpression("<pageSetUpPr fitToPage=\"1\"/>"))) << sheet.toStdString();
    const QRegularExpressionMatch setup = QRegularExpression("<pageSetup [^>]*>").match(sheet);
    ASSERT_TRUE(setup.hasMatch()) << sheet.toStdString();
    for (const char *attribute : {"paperSize=\"9\"", "fitToHeight=\"0\"", "orientation=\"portrait\""})
        EXPECT_TRUE(setup.captured(0).contains(attribute)) << setup.captured(0).toStdString();
    EXPECT_FALSE(setup.captured(0).contains("fitToWidth=\"0\"")) << setup.captured(0).toStdString();
    // The statement's margins: 10 mm left, right and top, 5 mm bottom.
    const QRegularExpressionMatch margins =
        QRegularExpression("<pageMargins left=\"([\\d.]+)\" right=\"([\\d.]+)\" top=\"([\\d.]+)\" bottom=\"([\\d.]+)\"")
            .match(sheet);
    ASSERT_TRUE(margins.hasMatch()) << sheet.toStdString();
    EXPECT_NEAR(margins.captured(1).toDouble(), 10 / 25.4, 1e-3);
    EXPECT_NEAR(margins.captured(2).toDouble(), 10 / 25.4, 1e-3);
    EXPECT_NEAR(margins.captured(4).toDouble(), 5 / 25.4, 1e-3);

    // The print area from A1 over every cell written and the page's width.
    int lastRow = 0, lastColumn = 0;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        lastRow = std::max(lastRow, it.key().first);
        lastColumn = std::max(lastColumn, it.key().second);
    }
    const QRegularExpressionMatch area =
        QRegularExpression("<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">'[^']+'!\\$A\\$1:\\$([A-Z]+)\\$(\\d+)<")
            .match(book);
    ASSERT_TRUE(area.hasMatch()) << book.toStdString();
    EXPECT_EQ(area.captured(2).toInt(), lastRow);
    const int pageColumns = (doc.printableWidth() + doc.ColumnWidth - 1) / doc.ColumnWidth;
    EXPECT_EQ(area.captured(1), columnLetters(std::max(lastColumn, pageColumns)));

    // Every column of the area has its width: the table's column, wider for a number.
    std::vector<double> widths(size_t(std::max(lastColumn, pageColumns)) + 1, 0);
    static const QRegularExpression col("<col min=\"(\\d+)\" max=\"(\\d+)\" width=\"([\\d.]+)\"");
    for (auto it = col.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        for (int c = m.captured(1).toInt(); c <= m.captured(2).toInt() && c < int(widths.size()); ++c)
            widths[size_t(c)] = m.captured(3).toDouble();
    }
    for (size_t c = 1; c < widths.size(); ++c)
        EXPECT_GT(widths[c], 0.0) << "column " << c;
    // Rows as high as the table's lines: 16 pixels, 12 points.
    EXPECT_TRUE(sheet.contains(QRegularExpression("<sheetFormatPr defaultRowHeight=\"12\" customHeight=\"1\"/>")))
        << sheet.toStdString();

    // The rows repeated on every page are the table's column captions: the row with the
    // first column's caption, and not the first day's row.
    int captionRow = 0, firstDayRow = 0;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        if (!captionRow && it->text == doc.LabelSlots[size_t(headOfTable())].Caption)
            captionRow = it.key().first;
        if (!firstDayRow && it->text == QStringLiteral("45992"))   // 01.12.25, a date cell's day number
            firstDayRow = it.key().first;
    }
    ASSERT_GT(captionRow, 0);
    ASSERT_GT(firstDayRow, captionRow);
    const QRegularExpressionMatch titles =
        QRegularExpression("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">'[^']+'!\\$(\\d+):\\$(\\d+)<")
            .match(book);
    ASSERT_TRUE(titles.hasMatch()) << book.toStdString();
    EXPECT_LE(titles.captured(1).toInt(), captionRow);
    EXPECT_GE(titles.captured(2).toInt(), captionRow);
    EXPECT_LT(titles.captured(2).toInt(), firstDayRow);
}

TEST_F(PrintedWorkbook, NumbersAreStoredAsTheStatementShowsThemAndTheBalancesAreNumbers)
{
    const QString xlsx = exportDecember();
    ASSERT_FALSE(xlsx.isEmpty());
    const QStringList strings = sharedStrings(part(xlsx, QStringLiteral("xl/sharedStrings.xml")));
    const auto cells = printedCells(part(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")), strings,
                                    styleFormats(part(xlsx, QStringLiteral("xl/styles.xml"))));
    QStringList stored;
    for (const PrintedCell &c : cells)
        if (c.number)
            stored << c.text;
    // The days' values as the table holds them, not as a double's 16 or 17 digits
    // (93.68000000000001, 8.128399999999999).
    for (const char *value : {"93.68", "8.13", "8.1284", "22054.4599"})
        EXPECT_TRUE(stored.contains(QString::fromLatin1(value))) << value << ": " << stored.join(' ').toStdString();
    static const QRegularExpression noise(QStringLiteral("\\.\\d*(0000|9999)\\d"));
    for (const QString &v : stored)
        EXPECT_FALSE(v.contains(noise)) << v.toStdString();

    // The time balance of 31 days of 24 hours: 744 hours worked, none lost. Its terms
    // are numbers shown with two decimals and their sign, no text holds one.
    static const QRegularExpression termText(QStringLiteral("^-?\\d+(,\\d+)? [=+] $"));
    for (const QString &s : strings)
        EXPECT_FALSE(termText.match(s).hasMatch()) << s.toStdString();
    QStringList balance;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        if (it->number && it->format.contains(QLatin1Char('"')))
            balance << it->text + QLatin1Char('|') + it->format;
    ASSERT_GE(balance.size(), 6) << balance.join(' ').toStdString();
    EXPECT_EQ(balance.mid(0, 3), (QStringList{"744|0.00\" = \"", "744|0.00\" + \"", "0|0.00\" + \""}))
        << balance.join(' ').toStdString();
}

// The document flows: the classification of abnormal situations, which the page
// prints right of the integrator table, stands below that table, line by line, and
// before the balance lines; no cell of any table holds it.
TEST_F(PrintedWorkbook, TheDocumentPutsTheSituationsLegendBelowTheIntegratorTable)
{
    ASSERT_FALSE(exportDecember().isEmpty());
    ScriptedPrompter prompts;
    setPrompter(&prompts);
    OfficeExportContext context = officeExportContext(w);
    context.openFile = nullptr;
    const QString docx = ExportReportToWord(service.form.doc, dir.filePath(QStringLiteral("december")), context);
    setPrompter(nullptr);
    ASSERT_FALSE(docx.isEmpty());
    const QString xml = QString::fromUtf8(part(docx, QStringLiteral("word/document.xml")));
    ASSERT_FALSE(xml.isEmpty());
    // Where each table begins and ends.
    QList<QPair<qsizetype, qsizetype>> tables;
    for (qsizetype at = xml.indexOf(QLatin1String("<w:tbl>")); at >= 0; at = xml.indexOf(QLatin1String("<w:tbl>"), at + 1))
        tables.append({at, xml.indexOf(QLatin1String("</w:tbl>"), at)});
    ASSERT_GE(tables.size(), 2);
    const auto inTable = [&](qsizetype at) {
        return std::any_of(tables.begin(), tables.end(), [at](const auto &t) { return at > t.first && at < t.second; });
    };
    const qsizetype integrators = xml.indexOf(QStringLiteral("Q, Гкал"));
    ASSERT_TRUE(inTable(integrators));
    qsizetype tableEnd = 0;
    for (const auto &t : tables)
        if (integrators > t.first && integrators < t.second)
            tableEnd = t.second;
    qsizetype previous = tableEnd;
    for (const char *line : {"Классификация нештатных ситуаций (НС):", "О-отсутствие теплоносителя",
                             "Т-отключение по t1-t2&lt;min", "Р-отключение по Gmin, Gmax", "Ф-функциональный отказ",
                             "П-отключение питания"}) {
        const qsizetype at = xml.indexOf(QString::fromUtf8(line));
        ASSERT_GT(at, previous) << line;
        EXPECT_FALSE(inTable(at)) << line;
        EXPECT_EQ(xml.indexOf(QString::fromUtf8(line), at + 1), -1) << line;
        previous = at;
    }
    EXPECT_GT(xml.indexOf(QStringLiteral("Тотч. = ")), previous);
}

// LibreOffice prints the workbook of a one-page statement on one A4 page, with the
// header's texts whole and the signature lines on it.
TEST_F(PrintedWorkbook, LibreOfficePrintsTheWorkbookOnAsManyPagesAsTheStatement)
{
    if (reports::testing::officeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString xlsx = exportDecember();
    ASSERT_FALSE(xlsx.isEmpty());
    ASSERT_EQ(service.form.doc.BandCount(), 1);
    QString log;
    ASSERT_TRUE(reports::testing::officeConvert(dir.filePath(QStringLiteral("profile")), xlsx, QStringLiteral("pdf"),
                                       dir.filePath(QStringLiteral("out")), &log))
        << log.toStdString();
    const QString pdf = dir.filePath(QStringLiteral("out/december.pdf"));
    const testing_support::ViewerRun info = testing_support::runViewer(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.ok()) << info.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(info.out).contains(QRegularExpression("Pages:\\s+1\\n"))) << info.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(info.out).contains(QRegularExpression("Page size:\\s+595\\.\\d* x 841\\.\\d* pts")))
        << info.out.toStdString();
    const testing_support::ViewerRun text =
        testing_support::runViewer(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.ok()) << text.err.toStdString();
    const QString page = QString::fromUtf8(text.out);
    for (const char *whole : {"Организация:", "ООО \"Теплосеть Северного района\"", "Формула:", "Q = M1 * (h1 - h2)",
                              "Итого", "Представитель абонента:", "Представитель организации:"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(whole))) << whole << "\n" << page.toStdString();
}
