// An hourly statement of 31 days (775 rows, every column shown) built and written to
// PDF, and in the same run the same captions drawn with QPainter into a QPdfWriter at
// plain grid positions, without the statement's layout rules. Prints both medians
// (ms) and their ratio.
#include "bench/support/benchsupport.h"
#include "platform/codepage.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/core/globaltables.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/reportworkspace.h"
#include "workstation/reports/statementpainter.h"
#include "workstation/reports/statementservice.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

// Five is odd, so the median is the time of one real run and not the mean of two.
constexpr int kRuns = 5;
constexpr int kFields = 37;

// Builds the archive table as the read-back expects it on disk: six "*" lines, an empty one, the
// column captions, then the rows, with every field closed by a semicolon. Each day gives 24 hourly
// rows and one total, so 31 days make 31 x 25 = 775 rows. The text is returned in code page 1251.
QByteArray monthOfHours()
{
    QString text = QStringLiteral("* Счетчик: 1234 Садовая 1\n* Архив: Часовой\n* Модель: Дравел # 0\n"
                                  "* Версия ПО: 06.55 # 3.0\n* Схема: М[2зв] # 24\n* Дата чтения: 01.04.24 00:10:00\n\n");
    for (int c = 0; c < kFields; ++c)
        text += QStringLiteral("К%1;").arg(c);
    text += QLatin1Char('\n');
    for (int d = 1; d <= 31; ++d) {
        const QString date = QDate(2024, 3, d).toString(QStringLiteral("dd.MM.yy"));
        for (int h = 0; h < 24; ++h) {
            text += date + QStringLiteral(";%1:00;").arg(h);
            // Starts at 2 because the date and the hour are already fields 0 and 1. On day 1, hour
            // 0, column 2 this gives "14,01/26": 2 x 7 + 0, the day in two digits, and 24 + 0 + 2.
            // The texts differ from cell to cell.
            for (int c = 2; c < kFields; ++c)
                text += QStringLiteral("%1,%2/%3;").arg(c * 7 + h).arg(d, 2, 10, QLatin1Char('0')).arg(d * 24 + h + c);
            text += QLatin1Char('\n');
        }
        // The day's total row carries the caption in place of the hour and keeps the same 37
        // fields; column 2 reads "48,00".
        text += date + QStringLiteral(";Итого;");
        for (int c = 2; c < kFields; ++c)
            text += QStringLiteral("%1,00;").arg(c * 24);
        text += QLatin1Char('\n');
    }
    return codepage::toCp1251(text);
}

// Fixed answers in place of a scheme catalogue: every code is the one scheme named in the table's
// heading, with two flows.
struct NoSchemes : reports::ReportSchemes {
    QString SchemeCodeText(int) override { return QStringLiteral("М[2зв]"); }
    int LastSchemeFlowCount() const override { return 2; }
    int SchemeFlowCount(int) const override { return 2; }
    QString SchemeFormula(const QString &) const override { return QString(); }
    int SchemeColumnSet(int) const override { return 255; }
};

// The captions at plain grid positions: 24 to a line, 60 lines to a page.
void plainPdf(const QStringList &captions, const QString &path)
{
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&writer);
    // From here coordinates are in 1/96 inch while the writer works at 600 dots per inch. The last
    // caption of a line starts at 38 + 23 x 30 = 728 and the last line lies at 60 + 59 x 16 =
    // 1004, both inside an A4 page.
    p.scale(600.0 / 96, 600.0 / 96);
    QFont font(QStringLiteral("Arial"));
    // The painter's scale enlarges the font as well, by 600 / 96 = 6.25, so the size is divided by
    // it first: 1.28 points here come out as 8 on paper.
    font.setPointSizeF(8 * 96.0 / 600);
    p.setFont(font);
    for (int i = 0; i < captions.size(); ++i) {
        const int line = i / 24;
        if (line > 0 && i % 24 == 0 && line % 60 == 0)
            writer.newPage();
        p.drawText(QPointF(38 + (i % 24) * 30, 60 + (line % 60) * 16), captions[i]);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object is made, as Qt picks its platform plugin there;
    // with it the benchmark needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Temp"));
    const QString table = dir.filePath(QStringLiteral("Temp/hourly.txt"));
    {
        // The inner block closes the file, and so flushes it, before the table is read back.
        QFile f(table);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(monthOfHours());
    }
    ws::GlobalTables tables;
    ws::InitMainTables(tables);
    ws::WorkstationState state(dir.path(), dir.filePath(QStringLiteral("veltrano.INI")), tables);
    tables.ArchiveTablePaths[0] = table;
    NoSchemes schemes;
    reports::ReportWorkspace w(state, schemes);
    reports::StatementService service;
    w.setStatements(&service);
    w.setReportIdentity(QStringLiteral("Дравел1234.vlx"), QStringLiteral("Дравел"), QStringLiteral("1234"));
    // Only heat system 0 has a scheme; the loop below marks the other seven as absent.
    w.setControlText(reports::control::heatSystemScheme(0), QStringLiteral("М[2зв]"));
    for (int row = 1; row <= 7; ++row)
        w.setControlText(reports::control::heatSystemScheme(row), QStringLiteral("Нет"));
    w.ShowHeatSystems(false);
    w.LoadConfig();
    w.SelectReportDataSet();
    w.ReadConfig();
    w.ReadConfigSpr();
    ws::ArchiveTableReadBack(state).GetStructDat(w, w.tableIndex(), w.progress());
    w.setKind(reports::ReportKind::Hourly);
    w.loadReportKind();
    for (int k = 0; k < 24; ++k)
        w.grid(reports::GridId::Report).setCell(Cell{2, k}, QStringLiteral("1"));
    // The period spans exactly the days monthOfHours wrote, the first to the last of March 2024.
    w.selectPeriodDate(reports::BoxId::PeriodFrom, -1, QDate(2024, 3, 1));
    w.selectPeriodDate(reports::BoxId::PeriodTo, 1, QDate(2024, 3, 31));

    std::vector<qint64> laidOut, plain;
    int rows = 0, pages = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        // The timed part covers both building the statement and writing its PDF. Exit codes 2 and
        // 3 tell which of the two failed.
        if (w.runReport() != 0)
            return 2;
        if (!reports::writeStatementPdf(service.form.doc, dir.filePath(QStringLiteral("statement.pdf"))))
            return 3;
        laidOut.push_back(t.nsecsElapsed());
        rows = service.form.records.StatementRows.size();
        pages = service.form.doc.BandCount();
        // The captions are gathered between the two timings, so neither side pays for the copying.
        // They come from the statement just built, which gives both sides the same texts.
        QStringList captions;
        for (const reports::StatementLabel &l : service.form.doc.LabelSlots)
            captions << l.Caption;
        t.restart();
        plainPdf(captions, dir.filePath(QStringLiteral("plain.pdf")));
        plain.push_back(t.nsecsElapsed());
        // Comes last in the run because the counts and captions above are read from the service's
        // form.
        service.ReleaseStatement();
    }
    const double laidMs = bench::median(laidOut) / 1e6, plainMs = bench::median(plain) / 1e6;
    std::printf("rows: %d, pages: %d\n", rows, pages);
    std::printf("statement laid out and written to PDF: %.1f ms (median of %d)\n", laidMs, kRuns);
    std::printf("same captions at plain positions:      %.1f ms (median of %d)\n", plainMs, kRuns);
    std::printf("ratio: %.2f (goal at most 2)\n", laidMs / plainMs);
    return 0;
}
