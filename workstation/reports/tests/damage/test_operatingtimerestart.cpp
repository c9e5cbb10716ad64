// A Dravel whose operating time count starts again at 0 (a meter reset in mid-season):
// from the restart's record on, every record's Tp reads the hours since it. The
// restart's own interval counts no hours, every later row its own, and the statement's
// readings block runs from the period's start to its end by the table's total, whether
// the statement takes the decoding's rows or reads the written file alone.
#include "workstation/reports/tests/damage/documentagreement.h"
#include "workstation/reports/tests/damage/dumpstatements.h"

namespace reports::testing {
namespace {

const QString kDravelName = QStringLiteral("11111111.dvz");

// The record's time as one number that grows with it: year, month, day, hour.
int stampOf(const QByteArray &bytes, int at)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData() + at);
    return ((p[2] * 100 + p[1]) * 100 + p[0]) * 100 + p[3];
}

// The demo's dump with heat system 1's operating time started again at `drop` hours
// at the record of section `section` found at (day, month, year, hour): every record of
// the hourly, daily, monthly and yearly sections from that time on reads that much
// less, so the restart's record reads `drop`.
QByteArray restartedOperatingTime(int section, int day, int month, int year, int hour, float drop)
{
    DumpEditor d{demoDravelDump()};
    const int tp = DumpEditor::field(col::Tp);
    const int at = d.find(section, day, month, year, hour);
    if (at < 0)
        return {};
    const int from = stampOf(d.bytes, at);
    const float base = d.floatAt(at + tp) - drop;
    for (int s = 0; s < 4; ++s)
        for (int r = 0; r < d.count(s); ++r) {
            const int x = d.recordAt(s, r);
            if (stampOf(d.bytes, x) >= from)
                d.setFloat(x + tp, d.floatAt(x + tp) - base);
        }
    return d.bytes;
}

class OperatingTimeRestart : public DumpStatements {
protected:
    // The tables of the last decoding read from now on from their files alone.
    void forgetDecoding(ReportKind kind)
    {
        w.keepDecodedDump(tables_.ArchiveTablePaths, archives::DecodedRows());
        openKind(kind);
    }
    // The statement's Tp: its table's total (an hourly day's: the sum of its rows), the
    // readings block's start and end, its "Итого", and the period's rows whose Tp shows
    // no number.
    struct OperatingTime {
        double table = -1, start = -1, end = -1, block = -1, growth = -1;
        QStringList unknown;
    };
    OperatingTime operatingTime(ReportKind kind, const QString &from, const QString &to)
    {
        OperatingTime t;
        if (statement(from, to) != 0)
            return t;
        const std::vector<double> table = totalsNumbers(kind == ReportKind::Hourly ? rowSums() : tableTotals());
        t.table = table.back();
        const QStringList rows = readingsRows();
        auto tpOf = [](const QString &row) {
            double v = -1;
            numfmt::parseFloat(row.split(QStringLiteral(" | ")).value(7), v);
            return v;
        };
        // Top down: the end, each new count's start and the old count's end before it,
        // the start.
        if (rows.size() >= 3 && rows.size() % 2 == 1) {
            t.end = tpOf(rows.first());
            t.start = tpOf(rows[rows.size() - 2]);
            t.block = tpOf(rows.last());
            t.growth = 0;
            for (int i = 0; i + 1 < rows.size(); i += 2)
                t.growth += tpOf(rows[i]) - tpOf(rows[i + 1]);
        }
        const ReportGrid &g = w.grid(GridId::Report);
        for (int r = w.period().begin; r >= 0 && r <= w.period().end; ++r)
            if (g.cell(Cell{r, col::Tp}).contains(QStringLiteral("----")))
                t.unknown << g.cell(Cell{r, col::Date}) + QLatin1Char(' ') + g.cell(Cell{r, col::Time});
        return t;
    }
};

// Each case by hand from the demo (December's days and 10.01.26's hours run in full,
// 24 h; 01.01.26-19.01.26 totals 443 h; the months to 31.12.25 run 739, 714, 744 h): the
// restart's own interval loses its hours, a restart at 5 h counts them as its own.
TEST_F(OperatingTimeRestart, ARestartToZeroGivesAReadingsBlockWhoseEndLessStartIsTheTablesTotal)
{
    struct Case {
        const char *name;
        ReportKind kind;
        int section, day, month, year, hour;
        float drop;
        const char *from, *to;
        double total;
    };
    const Case cases[] = {
        {"daily, mid-December", ReportKind::Daily, 1, 10, 12, 25, 24, 0, "01.12.25", "31.12.25", 744 - 24},
        {"daily, to 5 h", ReportKind::Daily, 1, 10, 12, 25, 24, 5, "01.12.25", "31.12.25", 744 - 24 + 5},
        {"daily, mid-January", ReportKind::Daily, 1, 6, 1, 26, 24, 0, "01.01.26", "19.01.26", 443 - 24},
        {"daily, on 1 January", ReportKind::Daily, 1, 1, 1, 26, 24, 0, "01.01.26", "19.01.26", 443 - 24},
        {"daily, the period's first day", ReportKind::Daily, 1, 1, 12, 25, 24, 0, "01.12.25", "31.12.25", 744 - 24},
        {"hourly, mid-day", ReportKind::Hourly, 0, 10, 1, 26, 10, 0, "10.01.26", "10.01.26", 24 - 1},
        {"monthly, November", ReportKind::Monthly, 2, 30, 11, 25, 24, 0, "31.10.25", "31.12.25", 739 + 744},
        // On the newest record only the finer section's records after it tell a restart
        // from a spoiled reading: the days after 10.12.25 (504 h to 31.12.25), the hours
        // after 19.01.26 24:00.
        {"monthly, the newest month", ReportKind::Monthly, 1, 10, 12, 25, 24, 0, "31.10.25", "31.12.25", 739 + 714 + 504},
        {"daily, the newest day", ReportKind::Daily, 1, 19, 1, 26, 24, 0, "01.01.26", "19.01.26", 443 - 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray dump = restartedOperatingTime(c.section, c.day, c.month, c.year, c.hour, c.drop);
        ASSERT_FALSE(dump.isEmpty());
        decode(dump, kDravelName, c.kind);
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "read from the written file" : "the decoding's rows");
            if (fromFile)
                forgetDecoding(c.kind);
            const OperatingTime t = operatingTime(c.kind, QString::fromLatin1(c.from), QString::fromLatin1(c.to));
            EXPECT_EQ(t.table, c.total);
            EXPECT_TRUE(t.unknown.isEmpty()) << t.unknown.join(QStringLiteral(", ")).toStdString();
            if (c.kind != ReportKind::Monthly) {   // a monthly statement prints no readings block
                EXPECT_EQ(t.block, c.total);
                EXPECT_EQ(t.growth, c.total) << "start " << t.start << " end " << t.end;
            }
            // The documents print the statement's figures; a daily one's HTML protocol and
            // reference workbook too.
            const DocumentChecks checks = ExpectDocumentsAgree(w, service, c.kind);
            EXPECT_GT(checks.sums, 0);
            if (c.kind == ReportKind::Daily) {
                EXPECT_GT(checks.protocol, 0);
                EXPECT_GT(checks.workbook, 0);
            }
        }
    }
}

} // namespace
} // namespace reports::testing
