// A row's t1-t2 is the difference of the temperatures the row prints, in every table of
// every family: no printed difference contradicts the row's own t1 and t2.
#include "workstation/reports/tests/damage/dumpstatements.h"

namespace reports::testing {
namespace {

class RowDifferences : public DumpStatements {};

// Every row with the three numbers (record rows, a day's total row, a daily row made
// of hours): the demo's Dravel, KM-5 (whose rows hold amounts and means of their own
// interval, where 75,537 - 47,215 is 28,32 and its printed 75,54 - 47,21 is 28,33) and
// SA-94.
TEST_F(RowDifferences, EveryRowsT1MinusT2IsItsPrintedT1LessItsPrintedT2)
{
    struct Dump {
        const char *name;
        QByteArray bytes;
    };
    const Dump dumps[] = {{"11111111.dvz", demoDravelDump()}, {"33333333.km5", demoKm5Dump()}, {"24680135.dvz", sa94YearDump()}};
    for (const Dump &dump : dumps) {
        for (const ReportKind kind : {ReportKind::Hourly, ReportKind::Daily, ReportKind::Monthly, ReportKind::Yearly}) {
            SCOPED_TRACE(std::string(dump.name) + " kind " + std::to_string(int(kind)));
            decode(dump.bytes, QString::fromLatin1(dump.name), kind);
            const ReportGrid &g = w.grid(GridId::Report);
            int rows = 0;
            for (int r = 0; r < g.rowCount(); ++r) {
                double t1 = 0, t2 = 0, d = 0;
                const QString difference = g.cell(Cell{r, col::T1MinusT2});
                if (!numfmt::parseFloat(g.cell(Cell{r, col::T1}), t1) || !numfmt::parseFloat(g.cell(Cell{r, col::T2}), t2)
                    || !numfmt::parseFloat(difference, d))
                    continue;
                ++rows;
                // The three print alike: their difference is whole units of the last digit.
                EXPECT_NEAR(t1 - t2, d, 1e-6) << g.cell(Cell{r, col::Date}).toStdString() << ' '
                                              << g.cell(Cell{r, col::Time}).toStdString() << ": "
                                              << g.cell(Cell{r, col::T1}).toStdString() << " - "
                                              << g.cell(Cell{r, col::T2}).toStdString() << " = "
                                              << difference.toStdString();
            }
            EXPECT_GE(rows, 2);
        }
    }
}

} // namespace
} // namespace reports::testing
