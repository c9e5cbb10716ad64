// The reference workbook's template (Program/Spravka.xlsx) as the report window opens,
// fills and saves it. The first input byte chooses: odd, the rest is the file itself
// (the zip reader); even, the rest is the package's texts separated by zero bytes
// (workbook, its relationships, the first sheet, the shared strings; an empty or
// missing text is a well-formed one), packed into a valid zip. A template that opens
// is filled (every text with a placeholder brace replaced, a cell far outside the
// template, two rows hidden, the sheet renamed) and saved, and the saved copy opens.
#include "fuzzsupport.h"
#include "platform/ziparchive.h"
#include "workstation/reports/referenceworkbookfile.h"

#include <QDir>

namespace {

const char *const kDefaults[] = {
    "<workbook><sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>"
    "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">'Лист1'!$A$1:$B$2</definedName>"
    "</definedNames></workbook>",
    "<Relationships><Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "</Relationships>",
    "<worksheet><sheetData><row r=\"1\" spans=\"1:2\"><c r=\"A1\" s=\"3\" t=\"s\"><v>0</v></c>"
    "<c r=\"B1\" t=\"inlineStr\"><is><t>{ДАТА}</t></is></c></row>"
    "<row r=\"2\" hidden=\"1\"><c r=\"A2\"><v>5</v></c></row></sheetData></worksheet>",
    "<sst><si><t>Потребитель: {ПОТР}</t><rPh><t>x</t></rPh></si></sst>",
};
const char *const kNames[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                              "xl/sharedStrings.xml"};

QByteArray packageOf(const QByteArray &texts)
{
    const QList<QByteArray> parts = texts.split('\0');
    QList<zip::Entry> entries;
    for (int i = 0; i < 4; ++i) {
        const QByteArray given = i < parts.size() ? parts[i] : QByteArray();
        entries << zip::Entry{QString::fromLatin1(kNames[i]), given.isEmpty() ? QByteArray(kDefaults[i]) : given};
    }
    const QString path = fuzz::folder().filePath(QStringLiteral("package.zip"));
    zip::writeAll(path, entries);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void fill(reports::ExcelBook &book)
{
    book.select(1);
    const auto cells = book.current().Cells;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        if (it.value().contains(QLatin1Char('{')))
            book.toExcelCell(Cell{it.key().first, it.key().second}, QString(it.value()).remove(QLatin1Char('{')) + "<&>");
    book.toExcelCell(Cell{1000, 30}, QStringLiteral("Расход"));
    book.hideExcelRows(2, 3);
    book.current().Name = reports::workbookSheetName(QStringLiteral("Дравел500МАРТ2015"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest = fuzz::bytesOf(data + 1, size - 1);
    const QString path = fuzz::writeInput(QStringLiteral("Spravka.xlsx"), data[0] % 2 == 1 ? rest : packageOf(rest));

    reports::ReferenceTemplate workbook;
    if (!workbook.open(path))
        return 0;
    fill(workbook.book());
    const QString result = fuzz::folder().filePath(QStringLiteral("result.xlsx"));
    if (!workbook.save(result))
        return 0;
    reports::ReferenceTemplate back;
    fuzz::require(back.open(result));
    QFile::remove(result);
    return 0;
}
