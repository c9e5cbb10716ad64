// Statements of tables read back from their files, with no decoding of this run behind
// them: a table edited after its decoding prints what its file says.
#include "workstation/reports/tests/damage/dumpstatements.h"

#include <QFileInfo>

namespace reports::testing {
namespace {

constexpr int kDailyTable = 8;   // heat system 1's daily table

class TablesOnDisk : public DumpStatements {
protected:
    // The tables of the last decoding read from now on from their files alone, as when
    // the workstation opens a folder it did not decode in this run.
    void forgetDecoding(ReportKind kind)
    {
        w.keepDecodedDump(tables_.ArchiveTablePaths, archives::DecodedRows());
        openKind(kind);
    }
    QString tablePath(int index) const { return tables_.ArchiveTablePaths[size_t(index)]; }
    // The statement's row of `date` (the table's "dd.MM.yy"), -1 when there is none.
    int rowOf(const QString &date) const
    {
        const ReportGrid &g = w.grid(GridId::Report);
        for (int r = w.period().begin; r >= 0 && r <= w.period().end; ++r)
            if (g.cell(Cell{r, col::Date}) == date)
                return r;
        return -1;
    }
    QString cellOf(const QString &date, int column) const
    {
        const int r = rowOf(date);
        return r < 0 ? QString() : w.grid(GridId::Report).cell(Cell{r, column});
    }
};

// One digit of a December row's Q amount changed in the written daily table (7 to 9, so
// the row's amount and the month's "Итого" grow by 2), the file's size and time kept: a
// statement made without the decoding prints the file's row and total, and the same
// statement made from the decoding still prints the decoder's.
TEST_F(TablesOnDisk, ATableEditedAfterItsDecodingPrintsItsFilesNumbers)
{
    decode(demoDravelDump(), QStringLiteral("demo.dmp"), ReportKind::Daily);
    ASSERT_EQ(statement(QStringLiteral("01.12.25"), QStringLiteral("31.12.25")), 0);
    const std::vector<double> decodedTotals = totalsNumbers(tableTotals());
    // The first December row whose Q amount has a leading 7 in its units.
    QString date, decodedQ;
    for (int r = w.period().begin; r <= w.period().end && date.isEmpty(); ++r) {
        const QString q = w.grid(GridId::Report).cell(Cell{r, col::Q});
        if (q.startsWith(QLatin1Char('7')) && q.indexOf(QLatin1Char(',')) == 1) {
            date = w.grid(GridId::Report).cell(Cell{r, col::Date});
            decodedQ = q;
        }
    }
    ASSERT_FALSE(date.isEmpty()) << "no December row of 7,xxxx Gcal in the demo";
    QString editedQ = decodedQ;
    editedQ[0] = QLatin1Char('9');

    // The edit, in place: the row's Q cell is its third, "Дата;Время;Q".
    const QString path = tablePath(kDailyTable);
    const QDateTime written = QFileInfo(path).lastModified();
    const qint64 size = QFileInfo(path).size();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray text = f.readAll();
        const QByteArray rowStart = '\n' + date.toLatin1() + ';';
        const qsizetype row = text.indexOf(rowStart);
        ASSERT_GE(row, 0) << date.toStdString();
        const qsizetype q = text.indexOf(';', text.indexOf(';', row + 1) + 1) + 1;
        ASSERT_EQ(text.mid(q, decodedQ.size()), decodedQ.toLatin1());
        ASSERT_TRUE(f.seek(q));
        ASSERT_EQ(f.write("9", 1), 1);
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(QFileInfo(path).size(), size);
    ASSERT_EQ(QFileInfo(path).lastModified(), written);

    forgetDecoding(ReportKind::Daily);
    ASSERT_EQ(statement(QStringLiteral("01.12.25"), QStringLiteral("31.12.25")), 0);
    EXPECT_EQ(cellOf(date, col::Q), editedQ) << date.toStdString();
    const std::vector<double> fileTotals = totalsNumbers(tableTotals());
    ASSERT_EQ(fileTotals.size(), decodedTotals.size());
    EXPECT_NEAR(fileTotals[0], decodedTotals[0] + 2.0, 5e-5) << tableTotals();

    w.keepDecodedDump(tables_.ArchiveTablePaths, decoded_.rows());
    openKind(ReportKind::Daily);
    ASSERT_EQ(statement(QStringLiteral("01.12.25"), QStringLiteral("31.12.25")), 0);
    EXPECT_EQ(cellOf(date, col::Q), decodedQ) << "the decoding's own rows";
    EXPECT_EQ(totalsNumbers(tableTotals()), decodedTotals);
}

} // namespace
} // namespace reports::testing
