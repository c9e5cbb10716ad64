// dumptool statement: a three-day dump decoded, opened and printed to PDF, read back
// with poppler's pdftotext and pdffonts; the report run's refusals leave no file.
#include "database/dispatcherdb.h"
#include "simulators/km5.h"
#include "workstation/archives/testsupport/testdump.h"
#include "workstation/reports/tests/officereader.h"

#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString runPoppler(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000))
        return QStringLiteral("<%1 did not finish>").arg(tool);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class DumptoolStatement : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString root, dump, pdf;

    void SetUp() override
    {
        root = tmp.filePath(QStringLiteral("Veltrano"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Arhiv")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Temp")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Program/DataBase")));
        ASSERT_TRUE(dispatcherdb::create(root + QStringLiteral("/Program/DataBase/ZoveZuve.db")).ok);
        // Three whole days of hours, 03.03.21 0:00 to 05.03.21 23:00.
        sim::Km5Meter meter(123);
        QString error;
        ASSERT_TRUE(meter.configure({{"clock", "05.03.21 23:07:00"}, {"hourly", "72/100"},
                                     {"story", "0.25,2,1.5,2,70,50,6,5,-5"}, {"totals", "100,1000,800,0,500,0,0"}},
                                    &error))
            << error.toStdString();
        dump = root + QStringLiteral("/Arhiv/123.km5");
        QFile f(dump);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(meter.expectedDump({}));
        f.close();
        pdf = tmp.filePath(QStringLiteral("out/statement.pdf"));
        QDir().mkpath(tmp.filePath(QStringLiteral("out")));
    }

    ToolRun statement(const QString &kind, const QString &from, const QString &to, const QStringList &more = {})
    {
        return runDumptool(QStringList{QStringLiteral("statement"), dump, QStringLiteral("--kind"), kind,
                                       QStringLiteral("--from"), from, QStringLiteral("--to"), to,
                                       QStringLiteral("--root"), root, QStringLiteral("--pdf"), pdf}
                           + more);
    }
    QStringList outFolder() const
    {
        return QDir(tmp.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
    }
};

} // namespace

TEST_F(DumptoolStatement, HourlyStatementOfThreeDaysPrintsAPageADayWithEmbeddedFonts)
{
    const ToolRun r = statement(QStringLiteral("hourly"), QStringLiteral("03.03.21"), QStringLiteral("05.03.21"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString text = runPoppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 3) << text.toStdString();
    const QString title = QStringLiteral("Почасовая ведомость учета параметров теплопотребления за ");
    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE(d);
        const QString &page = pages[d];
        EXPECT_TRUE(page.contains(title + QStringLiteral("0%1.03.21").arg(3 + d))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("Итого")));
        EXPECT_TRUE(page.contains(QStringLiteral("23:00")));
        EXPECT_TRUE(page.contains(QStringLiteral("Показания интеграторов:")));
        EXPECT_TRUE(page.contains(QStringLiteral("Стр. %1").arg(d + 1)));
    }
    const QString fonts = runPoppler(QStringLiteral("pdffonts"), {pdf});
    EXPECT_TRUE(fonts.contains(QStringLiteral("Liberation"))) << fonts.toStdString();
    for (const QString &line : fonts.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("Liberation"))) {
            EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << line.toStdString();
        }
    }
    EXPECT_EQ(outFolder(), QStringList{QStringLiteral("statement.pdf")});
    const QString shots = qEnvironmentVariable("VELTRANO_SCREENSHOTS");
    if (!shots.isEmpty() && QDir().mkpath(shots)) {
        QFile::remove(shots + QStringLiteral("/statement.pdf"));
        QFile::copy(pdf, shots + QStringLiteral("/statement.pdf"));
    }
}

TEST_F(DumptoolStatement, RefusalsExitWithTheirCodesAndLeaveNoFile)
{
    struct Case {
        const char *name;
        const char *from, *to;
        int exitCode;
        const char *stderrPart;
    };
    const Case cases[] = {
        {"period outside the table", "01.04.21", "02.04.21", 3, "dumptool: Нет данных для отображения\n"},
        {"to before from", "05.03.21", "03.03.21", 3, "dumptool: Конечная дата должна превосходить начальную дату\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = statement(QStringLiteral("hourly"), QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        // The message alone, without the run's internal result number.
        EXPECT_EQ(r.err, QString::fromUtf8(c.stderrPart));
        EXPECT_TRUE(outFolder().isEmpty());
    }
    // A heat system the meter does not have is said as such, not as a period without data.
    for (const char *system : {"2", "3", "8"}) {
        SCOPED_TRACE(system);
        const ToolRun r = statement(QStringLiteral("hourly"), QStringLiteral("03.03.21"), QStringLiteral("05.03.21"),
                                    {QStringLiteral("--system"), QString::fromLatin1(system)});
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_EQ(r.err, QStringLiteral("dumptool: у счетчика нет тепловой системы %1 (в архиве тепловые системы: 1)\n")
                             .arg(QString::fromLatin1(system)));
        EXPECT_TRUE(outFolder().isEmpty());
    }
    // An unreadable dump is refused.
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a dump at all");
    f.close();
    const ToolRun r = statement(QStringLiteral("hourly"), QStringLiteral("03.03.21"), QStringLiteral("05.03.21"));
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(outFolder().isEmpty());
    // Usage.
    EXPECT_EQ(runDumptool({QStringLiteral("statement"), dump, QStringLiteral("--kind"), QStringLiteral("weekly")}).exitCode, 2);
}

TEST_F(DumptoolStatement, StatementGoesToWorkbookAndDocument)
{
    const QString xlsx = tmp.filePath(QStringLiteral("out/rep")), docx = tmp.filePath(QStringLiteral("out/rep.DOCX"));
    const ToolRun r = runDumptool({QStringLiteral("statement"), dump, QStringLiteral("--kind"), QStringLiteral("hourly"),
                                   QStringLiteral("--from"), QStringLiteral("03.03.21"), QStringLiteral("--to"),
                                   QStringLiteral("05.03.21"), QStringLiteral("--root"), root, QStringLiteral("--xlsx"),
                                   xlsx, QStringLiteral("--docx"), docx});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(outFolder(), (QStringList{QStringLiteral("rep.DOCX"), QStringLiteral("rep.xlsx")}));
    QFile f(tmp.filePath(QStringLiteral("out/rep.xlsx")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(2) == "PK");
}

// Each document that cannot be written is said in one line of our own, its file and
// the reason: libxlsxwriter's own "[ERROR] ..." line does not come before the workbook's.
TEST_F(DumptoolStatement, ADocumentThatCannotBeWrittenIsSaidInOneLineWithItsReason)
{
    const QString missing = tmp.filePath(QStringLiteral("missing/rep"));
    const ToolRun r = runDumptool({QStringLiteral("statement"), dump, QStringLiteral("--kind"), QStringLiteral("hourly"),
                                   QStringLiteral("--from"), QStringLiteral("03.03.21"), QStringLiteral("--to"),
                                   QStringLiteral("05.03.21"), QStringLiteral("--root"), root, QStringLiteral("--pdf"),
                                   missing + QStringLiteral(".pdf"), QStringLiteral("--xlsx"), missing + QStringLiteral(".xlsx"),
                                   QStringLiteral("--docx"), missing + QStringLiteral(".docx")});
    EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
    QString expected;
    for (const auto &[what, extension] : {std::pair<const char *, const char *>{"ведомость PDF", ".pdf"},
                                          {"книгу", ".xlsx"},
                                          {"документ", ".docx"}})
        expected += QStringLiteral("dumptool: Не удалось записать %1: Ошибка записи файла %2%3: папка не найдена\n")
                        .arg(QString::fromUtf8(what), missing, QLatin1String(extension));
    EXPECT_EQ(r.err, expected);
}

// A killed run left its documents' working files beside them; the next run that writes
// those documents removes them, and leaves the working file of another name alone.
TEST_F(DumptoolStatement, TheWorkingFilesOfAKilledRunAreRemovedAtTheNextStart)
{
    const QString out = tmp.filePath(QStringLiteral("out/"));
    for (const char *name : {"rep.pdf.1a.tmp", "rep.xlsx.2b3.tmp", "rep.docx.c4d5e6.tmp", "другая.pdf.7f.tmp"}) {
        QFile f(out + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left by a killed run");
    }
    const ToolRun r = runDumptool({QStringLiteral("statement"), dump, QStringLiteral("--kind"), QStringLiteral("hourly"),
                                   QStringLiteral("--from"), QStringLiteral("03.03.21"), QStringLiteral("--to"),
                                   QStringLiteral("03.03.21"), QStringLiteral("--root"), root, QStringLiteral("--pdf"),
                                   out + QStringLiteral("rep.pdf"), QStringLiteral("--xlsx"), out + QStringLiteral("rep"),
                                   QStringLiteral("--docx"), out + QStringLiteral("rep.docx")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList expected = {QStringLiteral("другая.pdf.7f.tmp"), QStringLiteral("rep.docx"), QStringLiteral("rep.pdf"),
                            QStringLiteral("rep.xlsx")};
    QStringList left = outFolder();
    std::sort(expected.begin(), expected.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, expected);
}

TEST_F(DumptoolStatement, WorksInAFolderOfItsOwnAndLeavesTheInstallationsTempAlone)
{
    // A file where the installation's Temp would take the meter's folder: a run that
    // decoded there would fail (no folder can be made). Nothing else is there.
    QFile blocker(root + QStringLiteral("/Temp/КМ5М123"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString scratch = tmp.filePath(QStringLiteral("scratch"));
    ASSERT_TRUE(QDir().mkpath(scratch));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), scratch);
    const ToolRun r = runDumptool({QStringLiteral("statement"), dump, QStringLiteral("--kind"), QStringLiteral("hourly"),
                                   QStringLiteral("--from"), QStringLiteral("03.03.21"), QStringLiteral("--to"),
                                   QStringLiteral("05.03.21"), QStringLiteral("--root"), root, QStringLiteral("--pdf"), pdf},
                                  env);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    EXPECT_TRUE(QFileInfo(pdf).isFile());
    EXPECT_EQ(QDir(root + QStringLiteral("/Temp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("КМ5М123")});
    // Its own folder is gone at exit.
    EXPECT_EQ(QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(DumptoolStatement, HtmlOnlyForADailyStandardStatement)
{
    const QString html = tmp.filePath(QStringLiteral("out/rep.html"));
    for (const QStringList &more : {QStringList{QStringLiteral("--kind"), QStringLiteral("hourly")},
                                    QStringList{QStringLiteral("--kind"), QStringLiteral("daily"),
                                                QStringLiteral("--layout"), QStringLiteral("supplier")}}) {
        const ToolRun r = runDumptool(QStringList{QStringLiteral("statement"), dump, QStringLiteral("--from"),
                                                  QStringLiteral("03.03.21"), QStringLiteral("--to"),
                                                  QStringLiteral("05.03.21"), QStringLiteral("--root"), root,
                                                  QStringLiteral("--html"), html}
                                      + more);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        const QStringList lines = r.err.split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], QStringLiteral("dumptool: --html: протокол HTML составляется только из стандартной "
                                           "суточной ведомости (--kind daily, --layout standard)"));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Использование: dumptool statement"))) << r.err.toStdString();
    }
    EXPECT_TRUE(outFolder().isEmpty());
}

// ---- without an installation, and the office files of a daily statement ----

namespace {

using archives::testing::TestDump;
using archives::testing::TestRecord;

// Record fields of heat system 1 (counters, as the meter keeps them).
enum Field { kQ = 57, kM1 = 36, kM2 = 40, kT1 = 97, kT2 = 101, kP1 = 109, kP2 = 113, kTp = 65 };

// Daily records of 25.02.21 to 05.03.21 (day k = 0..8), scheme М[2зв]. The heat
// counter grows by 1,25 k: the days take 1,25, 2,5, 3,75 ... Gcal, unequal on purpose.
TestDump nineDays()
{
    TestDump d;
    d.schemes(24).readAt(6, 3, 21, 9, 0, 0);
    for (int k = 0; k < 9; ++k) {
        const QDate date = QDate(2021, 2, 25).addDays(k);
        TestRecord r(date.day(), date.month(), date.year() - 2000, 24);
        for (int i = 6; i < 512; ++i)
            r.bytes[size_t(i)] = 0xFF;
        for (int s = 0; s < 2; ++s)
            for (int at : {24, 69, 73, 77, 81})
                r.setSystemFloat(s, at, 0.0f);
        r.setFloat(kQ, 100.0f + 1.25f * float(k * (k + 1) / 2)).setFloat(kM1, 1000.0f + 50 * k);
        r.setFloat(kM2, 800.0f + 40 * k).setFloat(kT1, 70.0f + k).setFloat(kT2, 50.0f);
        r.setFloat(kP1, 6.0f).setFloat(kP2, 5.0f).setFloat(kTp, 24.0f * (k + 1));
        d.addRecord(1, r);
    }
    return d;
}

QString fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A daily statement of a dump lying on its own, made without --root and --db: the
// settings are those of a workstation without its settings file.
class DumptoolWithoutInstallation : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString dump, out;

    void SetUp() override
    {
        dump = tmp.filePath(QStringLiteral("12345.dvz"));
        out = tmp.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(out));
        ASSERT_TRUE(nineDays().writeTo(dump));
    }
    ToolRun daily(const QString &option, const QString &file)
    {
        return runDumptool({QStringLiteral("statement"), dump, QStringLiteral("--kind"), QStringLiteral("daily"),
                            QStringLiteral("--from"), QStringLiteral("26.02.21"), QStringLiteral("--to"),
                            QStringLiteral("05.03.21"), option, file});
    }
    // What the statement shows to someone looking at it, kept when asked for.
    void keep(const QString &file, const QString &name = QString())
    {
        const QString shots = qEnvironmentVariable("VELTRANO_SCREENSHOTS");
        if (!shots.isEmpty() && QDir().mkpath(shots)) {
            const QString to = shots + QLatin1Char('/') + (name.isEmpty() ? QFileInfo(file).fileName() : name);
            QFile::remove(to);
            QFile::copy(file, to);
        }
    }
};

} // namespace

TEST_F(DumptoolWithoutInstallation, TheStatementIsHeadedByTheColumnsOfTheDefaultSettings)
{
    const QString pdf = out + QStringLiteral("/daily.pdf");
    const ToolRun r = daily(QStringLiteral("--pdf"), pdf);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    keep(pdf);
    keep(dump);
    const QString text = runPoppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // The built-in column order: the date once, then the values, Q before M1 before t1.
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QRegularExpression heads(QStringLiteral("^\\s*Дата\\s+Q\\s+M1\\s+M2\\s.*\\bt1\\s+t2\\b"));
    int headLines = 0;
    for (const QString &line : lines)
        if (heads.match(line).hasMatch()) {
            ++headLines;
            EXPECT_EQ(line.count(QStringLiteral("Дата")), 1) << line.toStdString();
        }
    EXPECT_EQ(headLines, 1) << text.toStdString();
    // Each day's row begins with its date.
    for (const char *day : {"26.02.21", "28.02.21", "01.03.21", "05.03.21"})
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\n\\s*%1\\s+\\d").arg(QLatin1String(day)))))
            << day << "\n" << text.toStdString();
}

namespace {

// "A" .. "Z", "AA" ...: the column of a sheet cell, from 1.
QString columnLetters(int column)
{
    QString letters;
    for (; column > 0; column = (column - 1) / 26)
        letters.prepend(QChar(u'A' + (column - 1) % 26));
    return letters;
}

// Export: text cells quoted, numbers as stored. Import: quoted fields stay text.
const QString kCsvOut = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,true,true,false,false,false,-1");
const QString kCsvIn = QStringLiteral("CSV:44,34,76,1,,1033,true,false");

} // namespace

TEST_F(DumptoolWithoutInstallation, LibreOfficeSumsTheWorkbooksQColumnToTheStatementsTotal)
{
    using reports::testing::csvFields;
    if (reports::testing::officeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString xlsx = out + QStringLiteral("/daily.xlsx");
    const ToolRun r = daily(QStringLiteral("--xlsx"), xlsx);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    keep(xlsx);
    QString log;
    const QString profile = tmp.filePath(QStringLiteral("profile"));
    ASSERT_TRUE(reports::testing::officeConvert(profile, xlsx, kCsvOut, out + QStringLiteral("/csv"), &log))
        << log.toStdString();
    QStringList lines = fileText(out + QStringLiteral("/csv/daily-Стр. 1.csv")).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    // The column headed "Q", the day rows under the headings and the "Итого" row.
    int heading = -1, q = -1, totals = -1;
    for (int i = 0; i < lines.size() && totals < 0; ++i) {
        const QStringList fields = csvFields(lines[i]);
        if (heading < 0 && fields.contains(QStringLiteral("Q"))) {
            heading = i;
            q = int(fields.indexOf(QStringLiteral("Q")));
        } else if (heading >= 0 && fields.contains(QStringLiteral("Итого"))) {
            totals = i;
        }
    }
    ASSERT_GE(heading, 0) << lines.join('\n').toStdString();
    ASSERT_GT(totals, heading + 1) << lines.join('\n').toStdString();
    // Dates are date cells: not quoted by the export, which writes them in its language's
    // (1033, English) form.
    EXPECT_TRUE(lines[heading + 1].startsWith(QStringLiteral("02/26/2021,"))) << lines[heading + 1].toStdString();
    const double total = csvFields(lines[totals]).value(q).toDouble();
    EXPECT_GT(total, 0);

    // A SUM over the days' Q cells, worked out by LibreOffice reading the sheet back.
    const QString days = QStringLiteral("%1%2:%1%3").arg(columnLetters(q + 1)).arg(heading + 2).arg(totals);
    QStringList formulaRow(q + 1);
    formulaRow[q] = QStringLiteral("=SUM(") + days + QLatin1Char(')');
    lines.insert(totals + 1, formulaRow.join(QLatin1Char(',')));
    const QString sheet = out + QStringLiteral("/sum.csv");
    {
        QFile f(sheet);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join(QLatin1Char('\n')).toUtf8());
    }
    ASSERT_TRUE(reports::testing::officeConvertFiltered(profile, sheet, kCsvIn, kCsvOut, out + QStringLiteral("/summed"),
                                                        &log))
        << log.toStdString();
    const QStringList summed = fileText(out + QStringLiteral("/summed/sum-sum.csv")).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    ASSERT_GT(summed.size(), totals + 1);
    bool read = false;
    const double sum = csvFields(summed[totals + 1]).value(q).toDouble(&read);
    ASSERT_TRUE(read) << summed[totals + 1].toStdString();
    // 1,25 + 2,5 + ... over the eight days from 26.02 to 05.03, and the statement agrees.
    EXPECT_DOUBLE_EQ(sum, 1.25 * (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8));
    EXPECT_DOUBLE_EQ(sum, total);
}

TEST_F(DumptoolWithoutInstallation, LibreOfficePrintsTheDocumentWithEveryDateOnOneLine)
{
    if (reports::testing::officeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString docx = out + QStringLiteral("/daily.docx");
    const ToolRun r = daily(QStringLiteral("--docx"), docx);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    keep(docx);
    QString log;
    ASSERT_TRUE(reports::testing::officeConvert(tmp.filePath(QStringLiteral("profile")), docx, QStringLiteral("pdf"),
                                                out + QStringLiteral("/pdf"), &log))
        << log.toStdString();
    keep(out + QStringLiteral("/pdf/daily.pdf"), QStringLiteral("daily-document.pdf"));
    const QString text =
        runPoppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), out + QStringLiteral("/pdf/daily.pdf"), QStringLiteral("-")});
    // Every day's row starts with its whole date and goes on with its numbers.
    for (QDate d(2021, 2, 26); d <= QDate(2021, 3, 5); d = d.addDays(1)) {
        const QString date = d.toString(QStringLiteral("dd.MM.yy"));
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("(^|\\n)\\s*%1\\s+\\d").arg(QRegularExpression::escape(date)))))
            << date.toStdString() << "\n" << text.toStdString();
    }
    // No line ends in the middle of a date or a number.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d?\\s*\\n"))))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\d,\\s*\\n")))) << text.toStdString();
}

// The workbook read by LibreOffice as the statement prints: the passport's date is a
// date cell right of its caption, the maximum flow line's two figures are numbers each
// in a cell of its own after its caption, the readings block's dates are dates, and the
// lines to sign on are drawn (a bottom edge, no text of blanks).
TEST_F(DumptoolWithoutInstallation, LibreOfficeReadsTheFiguresAndDatesOfTheWorkbookAsThePagePrintsThem)
{
    if (reports::testing::officeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString xlsx = out + QStringLiteral("/daily.xlsx");
    const ToolRun r = daily(QStringLiteral("--xlsx"), xlsx);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    keep(xlsx);
    QString log;
    ASSERT_TRUE(reports::testing::officeConvert(tmp.filePath(QStringLiteral("profile")), xlsx, kCsvOut,
                                                out + QStringLiteral("/csv"), &log))
        << log.toStdString();
    const QString csv = fileText(out + QStringLiteral("/csv/daily-Стр. 1.csv")).remove(QLatin1Char('\r'));
    // Text quoted, a number or a date as stored (a date in the export's English form).
    const auto has = [&csv](const QString &pattern) {
        return csv.contains(QRegularExpression(pattern, QRegularExpression::MultilineOption));
    };
    EXPECT_TRUE(has(QStringLiteral("\"Дата:\",+\\d\\d/\\d\\d/20\\d\\d,"))) << csv.toStdString();
    EXPECT_TRUE(has(QStringLiteral("^\"Максимальный часовой расход \\(т/ч\\):\",+[\\d.]+,+\"\\(м3/ч\\):\",+[\\d.]+,")))
        << csv.toStdString();
    // The readings block: the period's end and start, each a date and a time.
    EXPECT_TRUE(has(QStringLiteral("^03/05/2021,\"24:00\",[\\d.]+,"))) << csv.toStdString();
    EXPECT_TRUE(has(QStringLiteral("^02/26/2021,\"0:00\",[\\d.]+,"))) << csv.toStdString();
    EXPECT_FALSE(has(QStringLiteral("\"\\s+\""))) << csv.toStdString();
    const QString sheet = reports::testing::packagePart(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString styles = reports::testing::packagePart(xlsx, QStringLiteral("xl/styles.xml"));
    // Both signing lines of the row of "Представитель абонента:" merged over their
    // columns, their bottom edge drawn; the passport's empty values are lines too.
    const QStringList rows = csv.split(QLatin1Char('\n'));
    int signing = 0;
    while (signing < rows.size() && !rows[signing].startsWith(QStringLiteral("\"Представитель абонента:\"")))
        ++signing;
    ASSERT_LT(signing, rows.size()) << csv.toStdString();
    const auto section = [](const QString &xml, const QString &list) {
        return QRegularExpression(QStringLiteral("<%1[^>]*>(.*)</%1>").arg(list),
                                  QRegularExpression::DotMatchesEverythingOption)
            .match(xml)
            .captured(1);
    };
    const QStringList formats = section(styles, QStringLiteral("cellXfs")).split(QStringLiteral("<xf "));
    const QStringList borders = section(styles, QStringLiteral("borders")).split(QStringLiteral("<border"));
    int lines = 0;
    static const QRegularExpression merge(QStringLiteral("<mergeCell ref=\"([A-Z]+)(\\d+):[A-Z]+\\d+\"/>"));
    for (auto it = merge.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(2).toInt() != signing + 1)
            continue;
        const QRegularExpressionMatch cell =
            QRegularExpression(QStringLiteral("<c r=\"%1\" s=\"(\\d+)\"/>").arg(m.captured(1) + m.captured(2))).match(sheet);
        ASSERT_TRUE(cell.hasMatch()) << m.captured(0).toStdString();   // no text in it
        const QString xf = formats.value(cell.captured(1).toInt() + 1);
        const QString edges =
            borders.value(QRegularExpression(QStringLiteral("borderId=\"(\\d+)\"")).match(xf).captured(1).toInt() + 1);
        EXPECT_TRUE(edges.contains(QStringLiteral("<bottom style=\"thin\""))) << edges.toStdString();
        EXPECT_FALSE(edges.contains(QStringLiteral("<top style"))) << edges.toStdString();
        ++lines;
    }
    EXPECT_EQ(lines, 2) << sheet.toStdString();
}
