// dumptool statement: a three-day dump decoded, opened and printed to PDF, read back
// with poppler's pdftotext and pdffonts; the report run's refusals leave no file.
#include "database/dispatcherdb.h"
#include "simulators/km5.h"

#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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
        {"period outside the table", "01.04.21", "02.04.21", 3, "2 Нет данных для отображения"},
        {"to before from", "05.03.21", "03.03.21", 3, "3 Конечная дата должна превосходить начальную дату"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = statement(QStringLiteral("hourly"), QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.stderrPart))) << r.err.toStdString();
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
        EXPECT_TRUE(r.err.contains(QStringLiteral("usage"))) << r.err.toStdString();
    }
    EXPECT_TRUE(outFolder().isEmpty());
}
