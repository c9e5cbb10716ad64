// dumptool statement over the period asked for: monthly and yearly rows are dated at
// their month's or year's last day 24:00 (the next one's first instant) and are chosen
// by the month and year of the dates given; a period that runs past either end of the
// archive prints what the archive has and says so. The statements are read back with
// pdftotext.
#include "database/dispatcherdb.h"
#include "simulators/dravel.h"
#include "simulators/dravelarchive.h"

#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// -layout keeps the cells of a table row on one line, which readPeriod depends on, and "-" sends
// the text to stdout. If pdftotext can't be started or runs over 30 seconds the result is empty,
// and the title expectation then fails.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    return p.waitForFinished(30000) ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// "12,345" becomes 12.345. It expects a single cell without spaces; text that is no number gives
// 0.
double numberOf(QString text)
{
    return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

// The statement's title line, the first cell of each period row, the heat of each
// row and of the "Итого" row.
struct PrintedPeriod {
    QString title;
    // Runs parallel to heat: readPeriod appends to both for each row it accepts.
    QStringList rows;
    QList<double> heat;
    // Stays -1 when no "Итого" row is found, which can't equal a sum of heats that are zero or
    // more.
    double totalHeat = -1;
};

// Reads from the top in three steps: the first title line, then the period rows below it, then the
// first "Итого" row, where it stops. Of a text with several pages, each with its own title and
// total, only the first page is therefore read.
PrintedPeriod readPeriod(const QString &text)
{
    PrintedPeriod p;
    // A day (dd.mm.yy), a month (mm.yy) or a whole year (yyyy).
    static const QRegularExpression row(QStringLiteral("^\\s*(\\d{4}|\\d\\d(?:\\.\\d\\d){0,2})\\s+(\\S+)"));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.contains(QStringLiteral("ведомость учета")) && p.title.isEmpty())
            p.title = trimmed;
        if (trimmed.startsWith(QStringLiteral("Итого"))) {
            // Empty sections are skipped because -layout pads columns with runs of spaces: in
            // "Итого    12,345   6,7" section 1 is then "12,345" and not an empty string.
            p.totalHeat = numberOf(trimmed.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty));
            // Dated lines printed below the total would otherwise match the row pattern and be
            // taken for period rows.
            break;
        }
        const QRegularExpressionMatch m = row.match(line);
        // Lines before the title are ignored even if they begin with a date or a year.
        if (m.hasMatch() && !p.title.isEmpty()) {
            p.rows << m.captured(1);
            // A row without a value still adds a 0, which keeps heat in step with rows and leaves
            // the sum unchanged.
            p.heat << (m.captured(2) == QLatin1String("----") ? 0.0 : numberOf(m.captured(2)));
        }
    }
    return p;
}

// A heating season from 01.10.25 read on 20.01.26 10:30: days to 19.01.26, the months
// September (empty, before the season) to December 2025, the years 2024 (empty) and
// 2025.
class DumptoolPeriod : public ::testing::Test {
protected:
    // The installation, the dump and the PDF all lie under this folder, which is deleted with the
    // fixture, so each test starts from nothing.
    QTemporaryDir tmp;
    QString root, dump, pdf;

    // Builds an installation folder with its database, then writes the simulated meter's dump into
    // it. The ASSERTs end the setup at the first failure, and googletest then doesn't run the test
    // body.
    void SetUp() override
    {
        root = tmp.filePath(QStringLiteral("Veltrano"));
        for (const char *folder : {"/Arhiv", "/Temp", "/Program/DataBase"})
            ASSERT_TRUE(QDir().mkpath(root + QLatin1String(folder)));
        ASSERT_TRUE(dispatcherdb::create(root + QStringLiteral("/Program/DataBase/ZoveZuve.db")).ok);
        sim::DravelMeter meter(12345678);
        meter.setModel('B');
        for (int s = 0; s < 4; ++s) {
            // ts is a copy: the scheme code reaches the meter only through setHeatSystem.
            sim::DravelHeatSystem ts = meter.heatSystem(s);
            ts.schemeCode = s == 0 ? 23 : 63;
            meter.setHeatSystem(s, ts);
        }
        sim::DravelArchive archive;
        // The clock decides where the archive ends. At 10:30 on 20.01.26 that day isn't complete,
        // so daily rows end at 19.01.26 while hourly ones reach 20.01.26, and neither January nor
        // 2026 has a row of its own yet.
        archive.setClock(QDateTime(QDate(2026, 1, 20), QTime(10, 30, 0)));
        archive.setSeason(QDate(2025, 10, 1));
        dump = root + QStringLiteral("/Arhiv/12345678.drv");
        QFile f(dump);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sim::expectedDravelDump(meter, archive));
        f.close();
        pdf = tmp.filePath(QStringLiteral("statement.pdf"));
    }

    ToolRun statement(const QString &kind, const QString &from, const QString &to)
    {
        // The PDF path is shared by all runs of a test. Without the removal, a run that wrote
        // nothing would leave the previous case's statement to be read as its own.
        QFile::remove(pdf);
        return runDumptool({QStringLiteral("statement"), dump, QStringLiteral("--kind"), kind, QStringLiteral("--from"),
                            from, QStringLiteral("--to"), to, QStringLiteral("--root"), root, QStringLiteral("--pdf"),
                            pdf});
    }
};

// Compared with endsWith together with the period, so the words before it in the title, which
// depend on the kind of statement, are not checked.
const QString kTitle = QStringLiteral(" ведомость учета параметров теплопотребления за ");

} // namespace

// Each case checks one period three ways: the title's wording, the exact list of rows, and the
// printed total against the sum of those rows.
TEST_F(DumptoolPeriod, MonthlyAndYearlyPeriodsHoldTheMonthsAndYearsAsked)
{
    struct Case {
        const char *name, *kind, *from, *to;
        const char *title;   // after "… ведомость учета параметров теплопотребления за "
        QStringList rows;
        const char *note;    // stderr: empty, or the period printed when the archive has less
    };
    // The rows are the asked months or years that the archive also holds. Asking for 06.25 to
    // 06.26 of an archive with 09.25 to 12.25 gives those four months and a note. Asking for 2025
    // to 2027 gives 2025 alone: 2024 is in the archive but wasn't asked for.
    const Case cases[] = {
        {"one month", "monthly", "01.11.25", "30.11.25", "Ноябрь 2025г.", {"11.25"}, ""},
        {"one month by days within it", "monthly", "10.11.25", "20.11.25", "Ноябрь 2025г.", {"11.25"}, ""},
        {"a quarter", "monthly", "01.10.25", "31.12.25", "период с Октябрь 2025г. по Декабрь 2025г.",
         {"10.25", "11.25", "12.25"}, ""},
        {"two months from mid-month to mid-month", "monthly", "15.11.25", "15.12.25",
         "период с Ноябрь 2025г. по Декабрь 2025г.", {"11.25", "12.25"}, ""},
        {"a year", "yearly", "01.01.25", "31.12.25", "2025г.", {"2025"}, ""},
        {"months past both ends", "monthly", "01.06.25", "30.06.26", "период с Сентябрь 2025г. по Декабрь 2025г.",
         {"09.25", "10.25", "11.25", "12.25"},
         "dumptool: архив хранит не весь период с 01.06.25 по 30.06.26; выведены месяцы с 09.25 по 12.25\n"},
        {"years past the end", "yearly", "01.01.25", "31.12.27", "2025г.", {"2025"},
         "dumptool: архив хранит не весь период с 01.01.25 по 31.12.27; выведены годы с 2025 по 2025\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = statement(QString::fromLatin1(c.kind), QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The whole of stderr is compared, so a case with an empty note also proves that nothing
        // is said when the archive covers the period.
        EXPECT_EQ(r.err, QString::fromUtf8(c.note));
        const PrintedPeriod p = readPeriod(pdfText(pdf));
        EXPECT_TRUE(p.title.endsWith(kTitle + QString::fromUtf8(c.title))) << p.title.toStdString();
        EXPECT_EQ(p.rows, c.rows);
        double sum = 0;
        for (double q : p.heat)
            sum += q;
        // Rows and total are read as printed, each already rounded, so they are compared with a
        // small tolerance and not for equality.
        EXPECT_NEAR(p.totalHeat, sum, 0.00051);
    }
}

// Here the period printed is shorter than the one asked, and the same two days, first and last,
// must appear in the note on stderr and in the statement itself.
TEST_F(DumptoolPeriod, DaysPastEitherEndOfTheArchivePrintTheDaysItHas)
{
    struct Case {
        const char *name, *kind, *from, *to;
        const char *first, *last;   // the days printed
    };
    const Case cases[] = {
        {"daily past the end", "daily", "01.01.26", "31.01.26", "01.01.26", "19.01.26"},
        // The season's first record is dated 30.09.25 24:00.
        {"daily past the start", "daily", "15.09.25", "31.10.25", "30.09.25", "31.10.25"},
        {"hourly past the end", "hourly", "19.01.26", "25.01.26", "19.01.26", "20.01.26"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = statement(QString::fromLatin1(c.kind), QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The four dates go into one arg call, which fills all places in a single pass. The exit
        // code is still 0: a shortened period is a note, not an error.
        EXPECT_EQ(r.err, QStringLiteral("dumptool: архив хранит не весь период с %1 по %2; выведены дни с %3 по %4\n")
                             .arg(QString::fromLatin1(c.from), QString::fromLatin1(c.to), QString::fromLatin1(c.first),
                                  QString::fromLatin1(c.last)));
        const PrintedPeriod p = readPeriod(pdfText(pdf));
        if (QLatin1String(c.kind) == QLatin1String("hourly")) {   // a page a day, named by its day
            // readPeriod keeps the first title only, so this checks the page of the first day.
            EXPECT_TRUE(p.title.endsWith(kTitle + QString::fromLatin1(c.first))) << p.title.toStdString();
        } else {
            EXPECT_TRUE(p.title.endsWith(kTitle + QStringLiteral("период с %1 по %2").arg(c.first, c.last)))
                << p.title.toStdString();
            // value() gives an empty string for an index outside the list, so a table without rows
            // fails these two comparisons instead of stopping the program on a bad index.
            EXPECT_EQ(p.rows.value(0), QString::fromLatin1(c.first));
            EXPECT_EQ(p.rows.value(p.rows.size() - 1), QString::fromLatin1(c.last));
        }
    }
    // A period with no day in the archive is still refused, with the message alone.
    const ToolRun none = statement(QStringLiteral("daily"), QStringLiteral("01.03.26"), QStringLiteral("31.03.26"));
    // Code 3 tells an empty period from a bad argument, which exits with 2 in the test below.
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_EQ(none.err, QStringLiteral("dumptool: Нет данных для отображения\n"));
    // statement() removed the file before the run, so a PDF found here could only come from the
    // refused one.
    EXPECT_FALSE(QFile::exists(pdf));
}

// In each case one date is wrong and the other is valid, so the message must name the right
// argument: with --from 01.12.25 and --to 31.13.25 it is --to that is quoted, just as it was
// typed.
TEST_F(DumptoolPeriod, ABadDateNamesItsArgumentAndTheFormExpected)
{
    struct Case {
        const char *command, *from, *to, *line;
    };
    const Case cases[] = {
        {"statement", "32.12.25", "31.12.25", "dumptool: --from 32.12.25: это не дата, ожидается ДД.ММ.ГГ или ДД.ММ.ГГГГ"},
        {"statement", "01.12.25", "31.13.25", "dumptool: --to 31.13.25: это не дата, ожидается ДД.ММ.ГГ или ДД.ММ.ГГГГ"},
        {"reference", "1 декабря", "31.12.25",
         "dumptool: --from 1 декабря: это не дата, ожидается ДД.ММ.ГГ или ДД.ММ.ГГГГ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        QStringList args{QString::fromLatin1(c.command), dump, QStringLiteral("--from"), QString::fromUtf8(c.from),
                         QStringLiteral("--to"), QString::fromLatin1(c.to)};
        // Each command gets the rest of its own required arguments, so the date is the only thing
        // left to complain about.
        args << (args[0] == QLatin1String("statement")
                     ? QStringList{QStringLiteral("--kind"), QStringLiteral("daily"), QStringLiteral("--pdf"), pdf}
                     : QStringList{tmp.filePath(QStringLiteral("r.xlsx"))});
        const ToolRun r = runDumptool(args);
        EXPECT_EQ(r.exitCode, 2);
        const QStringList lines = r.err.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.value(0), QString::fromUtf8(c.line));
        // The usage shown must be that of the command that was run. value() again gives an empty
        // string if there is no second line.
        EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("Использование: dumptool ") + args[0]));
    }
}
