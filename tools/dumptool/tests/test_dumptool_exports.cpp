// dumptool reference and dumptool statement --html on a built dump of daily records:
// the reference workbook filled from a template the test writes, read back from the
// package's sheet XML; the HTML protocol read back as bytes. Expected cells are the
// dump's counters worked through by hand.
#include "database/dispatcherdb.h"
#include "platform/codepage.h"
#include "platform/testing/headlessviewer.h"
#include "platform/ziparchive.h"
#include "workstation/archives/testsupport/testdump.h"

#include "toolrun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

using archives::testing::TestDump;
using archives::testing::TestRecord;
using Cells = QMap<QString, QString>;   // "C3" -> text

// Record fields of heat system 1 (counters, as the meter keeps them).
enum Field { Q = 57, M1 = 36, M2 = 40, T1 = 97, T2 = 101, P1 = 109, P2 = 113, Tp = 65 };

const QString kSalt = QStringLiteral("0123456789abcdefghij");

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Daily records of 27.02.21 to 03.03.21 (day k = 0..4). Heat system 1: Q 100 + 2k,
// M1 1000 + 50k, M2 800 + 40k, t1 70 + k, t2 50, P1 6, P2 5; heat system 2 (when its
// scheme is given): Q 50 + k, M1 300 + 3k. Tp counts 24 h a day.
TestDump dailyDump(uint8_t scheme1, uint8_t scheme2 = 63)
{
    TestDump d;
    d.schemes(scheme1, scheme2).readAt(5, 3, 21, 14, 7, 0);
    for (int k = 0; k < 5; ++k) {
        const QDate date = QDate(2021, 2, 27).addDays(k);
        TestRecord r(date.day(), date.month(), date.year() - 2000, 24);
        for (int i = 6; i < 512; ++i)
            r.bytes[size_t(i)] = 0xFF;
        for (int s = 0; s < 2; ++s)
            for (int at : {24, 69, 73, 77, 81})
                r.setSystemFloat(s, at, 0.0f);
        r.setFloat(Q, 100.0f + 2 * k).setFloat(M1, 1000.0f + 50 * k).setFloat(M2, 800.0f + 40 * k);
        r.setFloat(T1, 70.0f + k).setFloat(T2, 50.0f).setFloat(P1, 6.0f).setFloat(P2, 5.0f);
        r.setFloat(Tp, 24.0f * (k + 1));
        r.setSystemFloat(1, Q, 50.0f + k).setSystemFloat(1, M1, 300.0f + 3 * k).setSystemFloat(1, Tp, 24.0f * (k + 1));
        d.addRecord(1, r);
    }
    return d;
}

class DumptoolExports : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString root, dump, out;

    void SetUp() override
    {
        root = tmp.filePath(QStringLiteral("Veltrano"));
        out = tmp.filePath(QStringLiteral("out"));
        for (const char *folder : {"/Arhiv", "/Temp", "/Program/DataBase"})
            ASSERT_TRUE(QDir().mkpath(root + QLatin1String(folder)));
        ASSERT_TRUE(QDir().mkpath(out));
        ASSERT_TRUE(dispatcherdb::create(root + QStringLiteral("/Program/DataBase/ZoveZuve.db")).ok);
        dump = root + QStringLiteral("/Arhiv/12345.dvz");
    }

    void execSql(const QStringList &statements)
    {
        ASSERT_TRUE(dispatcherdb::open(root + QStringLiteral("/Program/DataBase/ZoveZuve.db"), QStringLiteral("setup")).ok);
        {
            QSqlQuery q(QSqlDatabase::database(QStringLiteral("setup"), false));
            for (const QString &sql : statements)
                EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        }
        dispatcherdb::close(QStringLiteral("setup"));
    }

    QStringList outFolder() const { return QDir(out).entryList(QDir::Files | QDir::Hidden); }

    // Keeps a result for a person to look at when VELTRANO_SCREENSHOTS names a folder.
    static void keepForLooking(const QString &path, const QString &name)
    {
        const QString shots = qEnvironmentVariable("VELTRANO_SCREENSHOTS");
        if (shots.isEmpty() || !QDir().mkpath(shots))
            return;
        QFile::remove(shots + QLatin1Char('/') + name);
        QFile::copy(path, shots + QLatin1Char('/') + name);
    }
};

// The scheme rows a site adds for codes 18 and 33, which the new database lacks.
const QString kMoreSchemes = QStringLiteral(
    "INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\", \"Название\", \"число расходов\", "
    "\"число температур\", \"число давлений\", \"счет тепла\", \"Формула\") VALUES "
    "('С18', 18, 'Двухпоточная', 2, 2, 2, 1, 'Q=M1*(h1-h2)'), ('С33', 33, 'Однопоточная', 1, 2, 2, 1, 'Q=M1*(h1-hx)')");

// ---- reference workbook ----

// A one-sheet package as a spreadsheet program saves it: texts in the shared strings.
QByteArray xml(const QString &body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") + body.toUtf8();
}

// "A1=text" lines, for messages that show the cells.
std::string text(const Cells &cells)
{
    QString t;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        t += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n');
    return t.toStdString();
}

bool writeTemplate(const QString &path, const Cells &cells)
{
    const QString main = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    const QString rel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    const QString pkg = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
    QStringList strings;
    QMap<int, QString> rows;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const int row = QString(it.key()).remove(QRegularExpression(QStringLiteral("^[A-Z]+"))).toInt();
        rows[row] += QStringLiteral("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(it.key()).arg(strings.size());
        strings << it.value().toHtmlEscaped();
    }
    QString sheetData;
    for (auto it = rows.begin(); it != rows.end(); ++it)
        sheetData += QStringLiteral("<row r=\"%1\">%2</row>").arg(it.key()).arg(it.value());
    QString sst;
    for (const QString &s : strings)
        sst += QStringLiteral("<si><t>%1</t></si>").arg(s);
    const QList<zip::Entry> entries = {
        {QStringLiteral("[Content_Types].xml"),
         xml(QStringLiteral(
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
             "</Types>"))},
        {QStringLiteral("_rels/.rels"),
         xml(QStringLiteral("<Relationships xmlns=\"%1\"><Relationship Id=\"rId1\" Type=\"%2/officeDocument\" "
                            "Target=\"xl/workbook.xml\"/></Relationships>")
                 .arg(pkg, rel))},
        {QStringLiteral("xl/workbook.xml"),
         xml(QStringLiteral("<workbook xmlns=\"%1\" xmlns:r=\"%2\"><sheets><sheet name=\"Справка\" sheetId=\"1\" "
                            "r:id=\"rId1\"/></sheets></workbook>")
                 .arg(main, rel))},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         xml(QStringLiteral("<Relationships xmlns=\"%1\">"
                            "<Relationship Id=\"rId1\" Type=\"%2/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                            "<Relationship Id=\"rId2\" Type=\"%2/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                            "</Relationships>")
                 .arg(pkg, rel))},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         xml(QStringLiteral("<worksheet xmlns=\"%1\"><sheetData>%2</sheetData></worksheet>").arg(main, sheetData))},
        {QStringLiteral("xl/sharedStrings.xml"),
         xml(QStringLiteral("<sst xmlns=\"%1\" count=\"%2\" uniqueCount=\"%2\">%3</sst>")
                 .arg(main)
                 .arg(strings.size())
                 .arg(sst))},
    };
    return zip::writeAll(path, entries);
}

// What a spreadsheet program sees of the first sheet: its name, non-empty cells, hidden rows.
struct SheetSeen {
    QString name;
    Cells cells;              // a number cell's text is its stored value ("102.5")
    QSet<QString> numbers;    // the cells stored as numbers (<v> without a type)
    QSet<int> hiddenRows;
};

QByteArray entry(const QList<zip::Entry> &entries, const QString &name)
{
    for (const zip::Entry &e : entries)
        if (e.name == name)
            return e.data;
    return QByteArray();
}

bool readSheet(const QString &path, SheetSeen &seen)
{
    QList<zip::Entry> entries;
    if (!zip::readAll(path, entries))
        return false;
    QStringList shared;
    for (QXmlStreamReader r(entry(entries, QStringLiteral("xl/sharedStrings.xml"))); !r.atEnd();)
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("si"))
            shared << r.readElementText(QXmlStreamReader::IncludeChildElements);
    for (QXmlStreamReader r(entry(entries, QStringLiteral("xl/workbook.xml"))); !r.atEnd();)
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("sheet") && seen.name.isEmpty())
            seen.name = r.attributes().value(QStringLiteral("name")).toString();
    QXmlStreamReader r(entry(entries, QStringLiteral("xl/worksheets/sheet1.xml")));
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (r.name() == QLatin1String("row") && r.attributes().value(QStringLiteral("hidden")) == QLatin1String("1"))
            seen.hiddenRows.insert(r.attributes().value(QStringLiteral("r")).toInt());
        if (r.name() != QLatin1String("c"))
            continue;
        const QString ref = r.attributes().value(QStringLiteral("r")).toString();
        const QString type = r.attributes().value(QStringLiteral("t")).toString();
        QString text;
        while (!(r.readNext() == QXmlStreamReader::EndElement && r.name() == QLatin1String("c")) && !r.atEnd()) {
            if (r.isStartElement() && r.name() == QLatin1String("t"))
                text += r.readElementText();
            else if (r.isStartElement() && r.name() == QLatin1String("v"))
                text = type == QLatin1String("s") ? shared.value(r.readElementText().toInt()) : r.readElementText();
        }
        if (!text.isEmpty())
            seen.cells[ref] = text;
        if (!text.isEmpty() && type.isEmpty())
            seen.numbers.insert(ref);
    }
    return !r.hasError();
}

// Columns: A running number, B code or unit, C start (t), D second channel at the start,
// E end (u), F second channel at the end, G over the period (u + 2).
Cells referenceTemplate()
{
    const QString v = QStringLiteral("{знач}");
    return {{"A1", "{счетчик} №{номер} за {месяц} {год}"}, {"B1", "Потребитель: {НП}"}, {"C1", "{СТР1}"},
            {"C2", "Показания на {НРП}"}, {"E2", "{ОРП}"}, {"G2", "Расход"},
            // ЦО in tonnes, both channels
            {"A3", "{ПП}"}, {"B3", "{ЦО}"}, {"C3", v}, {"E3", v}, {"G3", v},
            {"B4", "{тонн}"}, {"C4", v}, {"D4", v}, {"E4", v}, {"F4", v}, {"G4", v},
            // a second ЦО block: the meter has one ЦО system
            {"A5", "{ПП}"}, {"B5", "{ЦО}"}, {"C5", v}, {"E5", v}, {"G5", v},
            {"B6", "{тонн}"}, {"C6", v}, {"E6", v}, {"G6", v},
            // ГВС in tonnes, one channel; foreign text where its heat over the period goes
            {"A7", "{ПП}"}, {"B7", "{ГВС}"}, {"C7", v}, {"E7", v}, {"G7", "текст"},
            {"B8", "{тонн}"}, {"C8", v}, {"E8", v}, {"G8", v}};
}

// The reference parameters of the meter's report settings: the consumer on (flag 1),
// free line 1 holding a text but off (flag 0).
QByteArray referenceSettings()
{
    QStringList lines = {QStringLiteral("$$$ТС№S")};
    const QStringList names = {"{НП} Наименование потребителя:", "{Д№} Договор №:", "{АС} Адрес строения:", "{АО} АО:",
                               "{Ц№} ЦТП №:"};
    for (int row = 1; row <= 15; ++row) {
        lines << (row <= 5 ? QStringLiteral("1") : QStringLiteral("0"))
              << (row <= 5 ? names[row - 1] : QStringLiteral("{СТР%1}").arg(row - 5));
        lines << (row == 1 ? QStringLiteral("ООО Тепло & Свет") : row == 6 ? QStringLiteral("не для справки") : QString());
    }
    return codepage::toCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

class DumptoolReference : public DumptoolExports {
protected:
    void SetUp() override
    {
        DumptoolExports::SetUp();
        // Heat system 1 of scheme 18 shows as ЦО, heat system 2 of scheme 33 as ГВС.
        ASSERT_TRUE(dailyDump(18, 33).writeTo(dump));
        execSql({kMoreSchemes, QStringLiteral("INSERT INTO \"КодыСистем\" (\"Кодсистемы\") VALUES ('ЦО'), ('ГВС'), ('ТЭ')")});
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Program")));
        ASSERT_TRUE(writeTemplate(root + QStringLiteral("/Program/Spravka.xlsx"), referenceTemplate()));
        ASSERT_TRUE(writeBytes(root + QStringLiteral("/Temp/Дравел12345.vlx"), referenceSettings()));
    }

    ToolRun reference(const QString &from, const QString &to, const QString &file)
    {
        return runDumptool({QStringLiteral("reference"), dump, QStringLiteral("--from"), from, QStringLiteral("--to"),
                            to, QStringLiteral("--root"), root, file});
    }
};

TEST_F(DumptoolReference, FillsTheTemplateFromTheDumpsDailyTables)
{
    struct Case {
        const char *name, *from, *to, *month;
        const char *title;   // what the template's "{месяц} {год}" becomes
        Cells values;   // the block cells that differ between the periods
    };
    const Case cases[] = {
        // The row before the period gives the start readings; totals over 01.03-03.03.
        // Part of a month: named by its dates, as its statement is.
        {"a period inside the table", "01.03.21", "03.03.21", "МАРТ", "период с 01.03.2021 по 03.03.2021",
         {{"C2", "Показания на 01.03.2021"}, {"E2", "03.03.2021"},
          {"C3", "102.0000"}, {"E3", "108.0000"}, {"G3", "6.0000"},
          {"C4", "1050.000"}, {"D4", "840.000"}, {"E4", "1200.000"}, {"F4", "960.000"},
          {"G4", "30.00"},   // M1 - M2 over the period: 150 - 120
          {"C7", "51.0000"}, {"E7", "54.0000"},
          {"C8", "303.000"}, {"E8", "312.000"}, {"G8", "9.000"}}},
        // From the table's first row: each count starts at the first record's reading;
        // the first record has no reading before it, so the totals are the growth after
        // it (Q 100 -> 104, M1 1000 -> 1100, M2 800 -> 880, V 300 -> 306).
        // Over the turn of the month: named by its dates, the sheet by its first month.
        {"a period from the first row", "27.02.21", "01.03.21", "ФЕВРАЛЬ", "период с 27.02.2021 по 01.03.2021",
         {{"C2", "Показания на 27.02.2021"}, {"E2", "01.03.2021"},
          {"C3", "100.0000"}, {"E3", "104.0000"}, {"G3", "4.0000"},
          {"C4", "1000.000"}, {"D4", "800.000"}, {"E4", "1100.000"}, {"F4", "880.000"},
          {"G4", "20.00"},   // 100 - 80
          {"C7", "50.0000"}, {"E7", "52.0000"},
          {"C8", "300.000"}, {"E8", "306.000"}, {"G8", "6.000"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = out + QStringLiteral("/справка.xlsx");
        QFile::remove(file);
        const ToolRun r = reference(QString::fromLatin1(c.from), QString::fromLatin1(c.to), file);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        SheetSeen seen;
        ASSERT_TRUE(readSheet(file, seen));
        const QString month = QString::fromUtf8(c.month);
        const QString year = QString::fromLatin1(c.from).right(2).prepend(QStringLiteral("20"));
        EXPECT_EQ(seen.name, QStringLiteral("Дравел12345") + month + year);
        Cells expected = {{"A1", QStringLiteral("Дравел №12345 за ") + QString::fromUtf8(c.title)},
                          {"B1", "Потребитель: ООО Тепло & Свет"},   // C1: {СТР1} is off, its text not used
                          {"G2", "Расход"},
                          {"A3", "1"}, {"B3", "ЦО"}, {"B4", "тонн"},
                          // hidden, and its running number given back: ГВС is 2 again
                          {"A5", "2"}, {"B5", "ЦО"}, {"B6", "тонн"},
                          {"A7", "2"}, {"B7", "ГВС"}, {"B8", "тонн"}};   // G7's foreign text emptied
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            expected[it.key()] = it.value();
        EXPECT_EQ(text(seen.cells), text(expected));
        // Readings, totals and running numbers are numbers; nothing else is.
        QSet<QString> numbers = {QStringLiteral("A3"), QStringLiteral("A5"), QStringLiteral("A7")};
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            if (!it.key().endsWith(QLatin1Char('2')))
                numbers.insert(it.key());
        EXPECT_EQ(seen.numbers, numbers);
        EXPECT_EQ(seen.hiddenRows, (QSet<int>{5, 6}));
        EXPECT_EQ(outFolder(), QStringList{QStringLiteral("справка.xlsx")});
        keepForLooking(file, QStringLiteral("reference-%1.xlsx").arg(QString::fromUtf8(c.month)));
    }
    // The template is read, never written.
    SheetSeen original;
    ASSERT_TRUE(readSheet(root + QStringLiteral("/Program/Spravka.xlsx"), original));
    EXPECT_EQ(text(original.cells), text(referenceTemplate()));
}

// Without report settings for the meter (no window has filled its reference lines),
// the consumer and the building's address are the meter's in the database; the contract,
// which the database does not hold, stays empty.
TEST_F(DumptoolReference, ConsumerAndAddressFromTheDatabaseWithoutReportSettings)
{
    execSql({QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", "
                            "\"Абонент\") VALUES ('Садовая', '12', 1, 12345, 'ЖЭУ-3')")});
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/Temp/Дравел12345.vlx")));
    Cells cells = referenceTemplate();
    cells[QStringLiteral("C1")] = QStringLiteral("Договор № {Д№}");
    cells[QStringLiteral("D1")] = QStringLiteral("Адрес строения: {АС}");
    ASSERT_TRUE(writeTemplate(root + QStringLiteral("/Program/Spravka.xlsx"), cells));
    const QString file = out + QStringLiteral("/справка.xlsx");
    const ToolRun r = reference(QStringLiteral("01.03.21"), QStringLiteral("03.03.21"), file);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    SheetSeen seen;
    ASSERT_TRUE(readSheet(file, seen));
    EXPECT_EQ(seen.cells.value(QStringLiteral("B1")), QStringLiteral("Потребитель: ЖЭУ-3"));
    EXPECT_EQ(seen.cells.value(QStringLiteral("C1")), QStringLiteral("Договор № "));
    EXPECT_EQ(seen.cells.value(QStringLiteral("D1")), QStringLiteral("Адрес строения: Садовая 12"));
}

// A period that runs past the table's first day fills the sheet from the days the
// table has, and says which.
TEST_F(DumptoolReference, APeriodPastTheTablesStartTakesItsFirstDay)
{
    const QString file = out + QStringLiteral("/справка.xlsx");
    const ToolRun r = reference(QStringLiteral("20.02.21"), QStringLiteral("01.03.21"), file);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QStringLiteral("dumptool: архив хранит не весь период с 20.02.21 по 01.03.21; "
                                    "выведены дни с 27.02.21 по 01.03.21\n"));
    SheetSeen seen;
    ASSERT_TRUE(readSheet(file, seen));
    EXPECT_EQ(seen.cells.value(QStringLiteral("C2")), QStringLiteral("Показания на 27.02.2021"));
    EXPECT_EQ(seen.cells.value(QStringLiteral("E2")), QStringLiteral("01.03.2021"));
}

// The template is the installation's (--root) or the one named (--template); without
// either dumptool says where it looks, not at a folder of its own.
TEST_F(DumptoolReference, TheTemplateIsTheInstallationsOrTheOneNamed)
{
    const QString file = out + QStringLiteral("/справка.xlsx");
    const QString own = tmp.filePath(QStringLiteral("мой шаблон.xlsx"));
    Cells cells = referenceTemplate();
    cells[QStringLiteral("C1")] = QStringLiteral("Свой шаблон");
    ASSERT_TRUE(writeTemplate(own, cells));
    const QStringList period = {QStringLiteral("reference"), dump, QStringLiteral("--from"), QStringLiteral("01.03.21"),
                                QStringLiteral("--to"), QStringLiteral("03.03.21")};
    struct Case {
        const char *name;
        QStringList options;
        int exitCode;
        QString said;      // the stderr line, empty when the sheet is written
        QString firstC1;   // C1 of the sheet written
    };
    const QString missing = tmp.filePath(QStringLiteral("нет.xlsx"));
    const Case cases[] = {
        {"neither", {}, 3,
         QStringLiteral("dumptool: нет шаблона справки: укажите --root ПАПКА_ПРОГРАММЫ (шаблон Program/Spravka.xlsx в "
                        "ней) или --template ФАЙЛ\n"),
         {}},
        {"a template without an installation", {QStringLiteral("--template"), own}, 0, {}, QStringLiteral("Свой шаблон")},
        {"a template over the installation's", {QStringLiteral("--root"), root, QStringLiteral("--template"), own}, 0, {},
         QStringLiteral("Свой шаблон")},
        {"the installation's", {QStringLiteral("--root"), root}, 0, {}, QString()},
        {"a template that is not there", {QStringLiteral("--root"), root, QStringLiteral("--template"), missing}, 3,
         QStringLiteral("dumptool: нет шаблона справки %1 (книга Excel с подстановками в фигурных скобках, например "
                        "scripts/demo.d/Spravka.xlsx)\n")
             .arg(missing),
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        const ToolRun r = runDumptool(period + c.options + QStringList{file});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        if (!c.said.isEmpty()) {
            EXPECT_EQ(r.err, c.said);
            EXPECT_FALSE(QFileInfo::exists(file));
            continue;
        }
        SheetSeen seen;
        ASSERT_TRUE(readSheet(file, seen)) << r.err.toStdString();
        EXPECT_EQ(seen.cells.value(QStringLiteral("C1")), c.firstC1);
        EXPECT_EQ(seen.cells.value(QStringLiteral("B3")), QStringLiteral("ЦО")) << r.err.toStdString();
    }
}

TEST_F(DumptoolReference, RefusalsSayWhyExitNonZeroAndWriteNoFile)
{
    struct Case {
        const char *name;
        std::function<void()> prepare;
        const char *from, *to;
        int exitCode;
        const char *stderrPart;
    };
    const QString file = out + QStringLiteral("/справка.xlsx");
    const Case cases[] = {
        {"period outside the table", [] {}, "01.04.21", "02.04.21", 3, "Нет данных для отображения."},
        {"end before start", [] {}, "03.03.21", "28.02.21", 3, "Конечная дата должна превосходить начальную дату."},
        {"no template", [&] { QFile::remove(root + QStringLiteral("/Program/Spravka.xlsx")); }, "01.03.21",
         "03.03.21", 3, "нет шаблона справки "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const ToolRun r = reference(QString::fromLatin1(c.from), QString::fromLatin1(c.to), file);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("dumptool: ") + QString::fromUtf8(c.stderrPart))) << r.err.toStdString();
        EXPECT_TRUE(outFolder().isEmpty()) << outFolder().join(',').toStdString();
    }
    // The missing template is named.
    const ToolRun missing = reference(QStringLiteral("01.03.21"), QStringLiteral("03.03.21"), file);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("dumptool: нет шаблона справки ") + root
                                     + QStringLiteral("/Program/Spravka.xlsx (")))
        << missing.err.toStdString();
    // A folder that does not exist takes no file.
    ASSERT_TRUE(writeTemplate(root + QStringLiteral("/Program/Spravka.xlsx"), referenceTemplate()));
    const ToolRun r = reference(QStringLiteral("01.03.21"), QStringLiteral("03.03.21"), out + QStringLiteral("/нет/с.xlsx"));
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("dumptool: Не удалось записать книгу: Ошибка записи файла ") + out
                               + QStringLiteral("/нет/с.xlsx: папка не найдена\n")))
        << r.err.toStdString();
    EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // Usage.
    for (const QStringList &args : {QStringList{QStringLiteral("reference"), dump, QStringLiteral("--from"),
                                                QStringLiteral("01.03.21"), QStringLiteral("--to"),
                                                QStringLiteral("03.03.21")},
                                    QStringList{QStringLiteral("reference"), dump, QStringLiteral("--from"),
                                                QStringLiteral("1 марта"), QStringLiteral("--to"),
                                                QStringLiteral("03.03.21"), file}}) {
        const ToolRun u = runDumptool(args);
        EXPECT_EQ(u.exitCode, 2);
        EXPECT_TRUE(u.err.contains(QStringLiteral("Использование: dumptool reference"))) << u.err.toStdString();
    }
    EXPECT_TRUE(outFolder().isEmpty());
}

// ---- HTML protocol ----

QString el(const QString &tag, const QString &content)
{
    return QStringLiteral("<%1>%2</%1>").arg(tag, content);
}

// A record element of a parameter: its value and no marks.
QString par(const QString &tag, const QString &value)
{
    return el(tag, el(QStringLiteral("VALUE"), value) + el(QStringLiteral("ERRORS"), QString()));
}

// The RECORD line of day k of the dump (1 = 28.02.21): a day's amounts of the
// counters, V not metered (" ----", an empty value), t1 rising a degree a day.
QString dayRecord(int k)
{
    return QStringLiteral("        <RECORD>") + el(QStringLiteral("Time"), el(QStringLiteral("VALUE"), QDate(2021, 2, 27).addDays(k).toString(QStringLiteral("dd.MM.yyyy"))))
           + par("Q", "2,0000") + par("G1", "50,000") + par("G2", "40,000") + par("dGplus", "10,000")
           + par("dGminus", "0,000") + par("V1", "") + par("V2", "") + par("dVplus", "") + par("dVminus", "")
           + par("T1", QStringLiteral("%1,00").arg(70 + k)) + par("T2", "50,00") + par("P1", "6,0")
           + par("P2", "5,00") + par("Tnar", "24,00") + QStringLiteral("</RECORD>");
}

class DumptoolHtml : public DumptoolExports {
protected:
    QString html, fields;
    QByteArray fieldsBytes;

    void SetUp() override
    {
        DumptoolExports::SetUp();
        ASSERT_TRUE(dailyDump(24).writeTo(dump));   // М[2зв]: a ЦО protocol
        ASSERT_TRUE(writeBytes(root + QStringLiteral("/veltrano.INI"),
                               QByteArray("[Report]\r\nHtmlSalt=") + kSalt.toLatin1() + "\r\n"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Config/Html")));
        fields = root + QStringLiteral("/Config/Html/Дравел-ВК№12345.vlx");
        fieldsBytes = codepage::toCp1251(
            QStringLiteral("cfgHtml\r\nТепло & Свет <1>\r\nЦТП 5\r\n22-33-44\r\nул. Мира 5\r\nИванов\r\n"));
        ASSERT_TRUE(writeBytes(fields, fieldsBytes));
        html = out + QStringLiteral("/protocol.html");
    }

    ToolRun protocol(const QString &from, const QString &to)
    {
        return runDumptool({QStringLiteral("statement"), dump, QStringLiteral("--kind"), QStringLiteral("daily"),
                            QStringLiteral("--from"), from, QStringLiteral("--to"), to, QStringLiteral("--root"), root,
                            QStringLiteral("--html"), html});
    }
};

TEST_F(DumptoolHtml, ThreeDayProtocolWithTheStoredFieldsAndItsChecksum)
{
    const ToolRun r = protocol(QStringLiteral("28.02.21"), QStringLiteral("02.03.21"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(outFolder(), QStringList{QStringLiteral("protocol.html")});
    const QByteArray bytes = fileBytes(html);

    // Code page 1251 and CR LF throughout.
    EXPECT_TRUE(bytes.contains(codepage::toCp1251(QStringLiteral("<PROTOCOLTYPE>Месячная</PROTOCOLTYPE>"))));
    EXPECT_FALSE(bytes.contains(QStringLiteral("Месячная").toUtf8()));
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    EXPECT_EQ(bytes.count('\r'), bytes.count("\r\n"));
    EXPECT_TRUE(bytes.endsWith("</HTML>\r\n"));
    const QStringList lines = codepage::fromCp1251(bytes).split(QStringLiteral("\r\n"));

    // The header: the dump's meter and scheme, the period, the fields file's texts escaped.
    const int headerAt = int(lines.indexOf(QStringLiteral("    <AV_HEADER>")));
    ASSERT_GE(headerAt, 0);
    const QStringList header = {
        "      <TEMPLATENAME>ЦО</TEMPLATENAME>", "      <PROTOCOLMONTH>Февраль 2021</PROTOCOLMONTH>",
        "      <PROTOCOLTYPE>Месячная</PROTOCOLTYPE>", "      <DATAFROM>28.02.2021</DATAFROM>",
        "      <DATATO>02.03.2021</DATATO>", "      <SYSTEM>ТС1</SYSTEM>",
        "      <CONSUMER>Тепло &amp; Свет &lt;1&gt;</CONSUMER>", "      <ABONENT>ЦТП 5</ABONENT>",
        "      <ABONENT_ID></ABONENT_ID>", "      <ADDRESS>ул. Мира 5</ADDRESS>", "      <ADDRESS_ID></ADDRESS_ID>",
        "      <PHONE>22-33-44</PHONE>", "      <RESPONSIBLE>Иванов</RESPONSIBLE>", "      <TYPE>Дравел-ВК</TYPE>",
        "      <SERIAL>12345</SERIAL>", "      <PRIBOR_ID></PRIBOR_ID>", "      <VIRTUAL>1</VIRTUAL>",
        "      <VNAME>М[2зв]</VNAME>", "      <MODEL>Дравел-ВК</MODEL>", "      <SWVER>06.54</SWVER>",
        "      <QFORMULA>M1*(h1-h2)</QFORMULA>", "      <CHANNELS>"};
    EXPECT_EQ(lines.mid(headerAt + 1, header.size()).join('\n').toStdString(), header.join('\n').toStdString());

    // One record a day of the period, then the totals row's sum line.
    const int recordsAt = int(lines.indexOf(QStringLiteral("      <RECORDS>")));
    ASSERT_GE(recordsAt, 0);
    const QString sum = QStringLiteral(
        "<Q>6,0000</Q><G1>150,000</G1><G2>120,000</G2><dGplus>30,000</dGplus><dGminus>0,000</dGminus>"
        "<V1>0,000</V1><V2>0,000</V2><dVplus>0,000</dVplus><dVminus>0,000</dVminus><T1>72,00</T1><T2>50,00</T2>"
        "<P1>6,0</P1><P2>5,00</P2><Tnar>72,00</Tnar>");
    const QStringList records = {dayRecord(1), dayRecord(2), dayRecord(3), "      </RECORDS>", "      <RECORDS_SUM>",
                                 "        " + sum, "      </RECORDS_SUM>"};
    EXPECT_EQ(lines.mid(recordsAt + 1, records.size()).join('\n').toStdString(), records.join('\n').toStdString());
    EXPECT_EQ(lines.filter(QStringLiteral("<RECORD>")).size(), 3);

    // The checksum over the texts as written, with the installation's salt, which the
    // file never holds.
    const QString hashText = QStringLiteral("<DATAFROM>28.02.2021</DATAFROM><DATATO>02.03.2021</DATATO>"
                                            "<TYPE>Дравел-ВК</TYPE><SERIAL>12345</SERIAL><RECORDS_SUM>")
                             + sum + QStringLiteral("</RECORDS_SUM>") + kSalt;
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(codepage::toCp1251(hashText), QCryptographicHash::Md5).toHex());
    EXPECT_EQ(lines.filter(QStringLiteral("<HASH>")), QStringList{QStringLiteral("        <HASH>") + md5 + QStringLiteral("</HASH>")});
    EXPECT_FALSE(bytes.contains(kSalt.toLatin1()));
    EXPECT_TRUE(lines.contains(QStringLiteral("        <SALT></SALT>")));

    // The renderer draws the totals row "Итого:"; the fields file is read, not written.
    EXPECT_TRUE(bytes.contains(codepage::toCp1251(QStringLiteral("\"Итого:\""))));
    EXPECT_EQ(fileBytes(fields), fieldsBytes);
    keepForLooking(html, QStringLiteral("protocol.html"));
}

TEST_F(DumptoolHtml, ChromiumShowsTheProtocolsTitleDaysAndTotals)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    const ToolRun r = protocol(QStringLiteral("28.02.21"), QStringLiteral("02.03.21"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const testing_support::ViewerRun run =
        testing_support::chromiumDumpDom(chromium, tmp.filePath(QStringLiteral("chromium")), html);
    ASSERT_TRUE(run.finished) << "chromium did not finish";
    const QString dom = QString::fromUtf8(run.out);
    const QString body = dom.mid(dom.indexOf(QStringLiteral("<body")));
    EXPECT_TRUE(dom.contains(QStringLiteral(
        "<title>Месячная ведомость учёта тепловой энергии и теплоносителя за Февраль 2021 на ЦО</title>")))
        << dom.left(2000).toStdString();
    // 01.03 only in its record row; 28.02 also in the period line and the first
    // running total; 02.03 also in the period line, the last running total and the
    // signature line.
    EXPECT_EQ(body.count(QStringLiteral("01.03.2021")), 1);
    EXPECT_EQ(body.count(QStringLiteral("28.02.2021")), 3);
    EXPECT_EQ(body.count(QStringLiteral("02.03.2021")), 4);
    EXPECT_EQ(body.count(QStringLiteral("Итого:")), 2);
    EXPECT_TRUE(body.contains(QStringLiteral("Тепло &amp; Свет &lt;1&gt;")));
}

// The meter's subscriber and address come from the database's meter list; stored
// fields that name them win, stored fields left empty do not blank them.
TEST_F(DumptoolHtml, SubscriberAndAddressFromTheDatabaseUnlessStoredFieldsSetThem)
{
    execSql({QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", "
                            "\"Абонент\") VALUES ('Садовая', '12', 1, 12345, 'ЖЭУ-3')")});
    struct Case {
        const char *name;
        const char *stored;   // the fields file, none when null
        const char *abonent, *address, *consumer;
    };
    const Case cases[] = {
        {"no stored fields", nullptr, "ЖЭУ-3", "Садовая 12", ""},
        {"stored fields left empty", "cfgHtml\r\nУК Центр\r\n\r\n\r\n\r\n\r\n", "ЖЭУ-3", "Садовая 12", "УК Центр"},
        {"stored fields set", "cfgHtml\r\n\r\nЦТП 5\r\n\r\nул. Мира 5\r\n\r\n", "ЦТП 5", "ул. Мира 5", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(fields);
        if (c.stored) {
            ASSERT_TRUE(writeBytes(fields, codepage::toCp1251(QString::fromUtf8(c.stored))));
        }
        const ToolRun r = protocol(QStringLiteral("28.02.21"), QStringLiteral("02.03.21"));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString text = codepage::fromCp1251(fileBytes(html));
        EXPECT_TRUE(text.contains(el("ABONENT", QString::fromUtf8(c.abonent)))) << text.left(1500).toStdString();
        EXPECT_TRUE(text.contains(el("ADDRESS", QString::fromUtf8(c.address))));
        EXPECT_TRUE(text.contains(el("CONSUMER", QString::fromUtf8(c.consumer))));
        // The page written for readers without scripts names them too.
        EXPECT_TRUE(text.contains(QStringLiteral("Абонент:</td><td style=\"border-bottom:1px solid #000;font-style:italic;"
                                                 "width:35%;\">%1</td>").arg(QString::fromUtf8(c.abonent))));
    }
}

TEST_F(DumptoolHtml, ASchemeWithoutAProtocolCostsTheProtocolAloneAndSaysSo)
{
    execSql({kMoreSchemes});
    ASSERT_TRUE(dailyDump(18).writeTo(dump));   // С18: no protocol type
    struct Case {
        const char *name;
        QStringList extra;         // the other files asked for beside --html
        QStringList written;       // what the folder holds afterwards
    };
    const QString pdf = out + QStringLiteral("/statement.pdf"), xlsx = out + QStringLiteral("/statement.xlsx");
    const Case cases[] = {
        {"the protocol alone", {}, {}},
        {"with a PDF and a workbook",
         {QStringLiteral("--pdf"), pdf, QStringLiteral("--xlsx"), xlsx},
         {QStringLiteral("statement.pdf"), QStringLiteral("statement.xlsx")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(out).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(out));
        const ToolRun r = runDumptool(QStringList{QStringLiteral("statement"), dump, QStringLiteral("--kind"),
                                                  QStringLiteral("daily"), QStringLiteral("--from"),
                                                  QStringLiteral("28.02.21"), QStringLiteral("--to"),
                                                  QStringLiteral("02.03.21"), QStringLiteral("--root"), root,
                                                  QStringLiteral("--html"), html}
                                      + c.extra);
        EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
        // One line names the file that was not made.
        const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("--html: у схемы этой тепловой системы нет протокола HTML")));
        EXPECT_TRUE(lines[0].contains(html));
        EXPECT_EQ(outFolder(), c.written);
        EXPECT_EQ(fileBytes(fields), fieldsBytes);
    }
    EXPECT_TRUE(fileBytes(pdf).startsWith("%PDF"));
    EXPECT_TRUE(fileBytes(xlsx).startsWith("PK"));
}

} // namespace
