// GetStructDat over a year of hourly rows (8760 rows of 37 fields) into the report
// grid, and in the same run a plain read of the same file split into the same
// texts. Prints both medians (ms) and their ratio.
#include "bench/support/benchsupport.h"
#include "platform/codepage.h"
#include "workstation/app/reports/archiveprocessingwindow.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/core/workstationstate.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr int kFields = 37;

// Writes seven heading lines and one of captions, then the rows; plainSplit relies on this count
// when it skips eight lines.
QByteArray yearOfHours()
{
    QString text = QStringLiteral("* Счетчик: 1234 Садовая 1\n* Архив: Часовой\n* Модель: Дравел # 0\n"
                                  "* Версия ПО: 06.55 # 3.0\n* Схема: М[3зв] # 12\n* Дата чтения: 01.01.25 00:10:00\n\n");
    for (int c = 0; c < kFields; ++c)
        text += QStringLiteral("К%1;").arg(c);
    text += QLatin1Char('\n');
    QDate day(2024, 1, 1);
    // 8760 is 365 x 24, and 2024 is a leap year, so the last row falls on 30 December.
    for (int h = 0; h < 8760; ++h) {
        // The date moves on at h = 24, 48 and so on; h > 0 keeps the first row on 1 January.
        if (h > 0 && h % 24 == 0)
            day = day.addDays(1);
        text += day.toString(QStringLiteral("dd.MM.yy")) + QStringLiteral(";%1:00;").arg(h % 24, 2, 10, QLatin1Char('0'));
        // For h = 1234 and column 2 the text is "48,234/1236": 14 + 34, the last three digits of
        // h, and h + 2.
        for (int c = 2; c < kFields; ++c)
            text += QStringLiteral("%1,%2/%3;").arg(c * 7 + h % 100).arg(h % 1000, 3, 10, QLatin1Char('0')).arg(h + c);
        text += QLatin1Char('\n');
    }
    return codepage::toCp1251(text);
}

// The same file read and split into the same texts, kept like the grid keeps them.
qint64 plainSplit(const QString &path, size_t &cells)
{
    QElapsedTimer t;
    t.start();
    QStringList lines;
    ws::loadTableLines(path, lines);
    std::vector<QStringList> rows;
    rows.reserve(size_t(lines.size()));
    // Index 8 is the first data row. As each field ends in a semicolon, a row splits into 38
    // texts, the last one empty.
    for (int i = 8; i < lines.size(); ++i)
        rows.push_back(lines[i].split(QLatin1Char(';')));
    // Counting the cells is part of the timed work and uses the split rows; the total is printed
    // at the end.
    cells = 0;
    for (const QStringList &r : rows)
        cells += size_t(r.size());
    return t.nsecsElapsed();
}

} // namespace

// No scheme catalogue: the load reads none.
struct NoSchemes : reports::ReportSchemes {
    QString SchemeCodeText(int) override { return QStringLiteral("Нет"); }
    int LastSchemeFlowCount() const override { return 0; }
    int SchemeFlowCount(int) const override { return 0; }
    QString SchemeFormula(const QString &) const override { return QString(); }
    int SchemeColumnSet(int) const override { return 255; }
};

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hourly.txt"));
    {
        // The block ends the file's life, so all rows are on disk before the first load.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(yearOfHours());
    }
    ws::WorkstationState state(dir.path(), dir.filePath(QStringLiteral("veltrano.INI")));
    state.tables.ArchiveTablePaths[0] = path;
    ws::ArchiveTableReadBack readBack(state);
    NoSchemes schemes;
    ArchiveProcessingWindow form(state, schemes);

    std::vector<qint64> load, split;
    size_t cells = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        // Every run loads into the same form, so from the second on the grid has already been
        // filled once. The plain split follows in the same run, so both series meet similar
        // machine conditions.
        readBack.GetStructDat(form, form.tableIndex(), form.progress());
        load.push_back(t.nsecsElapsed());
        split.push_back(plainSplit(path, cells));
    }
    const double loadMs = bench::median(load) / 1e6;
    const double splitMs = bench::median(split) / 1e6;
    // The rows above kFirstDataRow are taken off, leaving the data rows alone.
    std::printf("rows in grid: %d, cells split: %zu\n", form.reportGrid().rowCount() - reports::kFirstDataRow, cells);
    std::printf("GetStructDat into the grid: %.1f ms (median of %d)\n", loadMs, kRuns);
    std::printf("read and split:             %.1f ms (median of %d)\n", splitMs, kRuns);
    std::printf("ratio: %.2f (goal at most 3)\n", loadMs / splitMs);
    return 0;
}
