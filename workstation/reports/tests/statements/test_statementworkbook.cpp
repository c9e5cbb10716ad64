// The statement's workbook read back from its package: every text the statement shows
// (the page header's pairs, then the page's labels) stands in a cell of its own, in
// the order of the page.
#include "platform/prompter.h"
#include "platform/ziparchive.h"
#include "workstation/reports/exportstatement.h"
#include "workstation/reports/tests/statements/statementfixture.h"

#include <QMap>
#include <algorithm>
#include <cmath>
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

// Cells by their place: (row, column) from the "A1" reference.
QMap<QPair<int, int>, SheetCell> sheetCells(const QByteArray &xml, const QStringList &strings)
{
    QMap<QPair<int, int>, SheetCell> cells;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement() || r.name() != QLatin1String("c"))
            continue;
        const QString ref = r.attributes().value(QLatin1String("r")).toString();
        const bool shared = r.attributes().value(QLatin1String("t")) == QLatin1String("s");
        int column = 0, i = 0;
        for (; i < ref.size() && ref[i].isLetter(); ++i)
            column = column * 26 + (ref[i].unicode() - 'A' + 1);
        const int row = ref.mid(i).toInt();
        QString value;
        while (!(r.isEndElement() && r.name() == QLatin1String("c")) && !r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == QLatin1String("v"))
                value = r.readElementText();
        }
        cells[{row, column}] = shared ? SheetCell{strings.value(value.toInt()), false} : SheetCell{value, true};
    }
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
    return std::abs(cell.text.toDouble() - QString(shown).replace(QLatin1Char(','), QLatin1Char('.')).toDouble()) < 1e-9;
}

class StatementWorkbook : public StatementFixture {
protected:
    // The statement's texts as a page shows them: on each page the header's pairs,
    // then the page's labels in their order; empty labels show nothing.
    QStringList shownTexts(int headerRows)
    {
        QStringList header;
        StatementDocument &d = service.form.doc;
        for (int j = 1; j <= headerRows; ++j)
            if (d.FindLabelPair(j))
                header << d.CaptionLabel()->Caption << d.ValueLabel()->Caption;
        QStringList out;
        int page = -1;
        for (const StatementLabel &l : d.LabelSlots) {
            if (l.Band != page) {
                page = l.Band;
                out << header;
            }
            out << l.Caption;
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
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString &t) {
        return t.startsWith(QStringLiteral("Время отсутствия теплоносителя: "));
    })) << shown.join('|').toStdString();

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
