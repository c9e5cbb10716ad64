// What the exports take from a statement: the HTML protocol's start and end readings are
// the ones the statement's readings block prints, also where the period starts just
// after a damaged record (a row counting hours from before the period).
#include "workstation/reports/tests/statements/statementfixture.h"

using namespace reports;
using namespace reports::testing;

namespace {

class StatementExports : public StatementFixture {
protected:
    // The captions of the table cells on the line of `anchor`, left to right.
    QStringList lineOf(const StatementLabel *anchor) const
    {
        std::vector<const StatementLabel *> line;
        if (anchor)
            for (const StatementLabel &l : doc().LabelSlots)
                if (l.Band == anchor->Band && l.Top == anchor->Top && !l.BesideTable)
                    line.push_back(&l);
        std::sort(line.begin(), line.end(), [](const StatementLabel *a, const StatementLabel *b) { return a->Left < b->Left; });
        QStringList out;
        for (const StatementLabel *l : line)
            out << l->Caption;
        return out;
    }
    // The readings block's line whose first cell is `first`.
    QStringList readingsLine(const QString &first) const
    {
        const StatementLabel *heading = label(QStringLiteral("Показания интеграторов:"));
        if (!heading)
            return {};
        for (const StatementLabel &l : doc().LabelSlots)
            if (l.Band == heading->Band && l.Top > heading->Top && l.Caption == first)
                return lineOf(&l);
        return {};
    }
};

} // namespace

TEST_F(StatementExports, TheProtocolsReadingsAreTheStatementsAfterADamagedRecordBeforeThePeriod)
{
    // 01.03 is a damaged record: no growth and no reading. 02.03 counts the heat since
    // 29.02 and 48 hours, of which 24 lie inside the period.
    writeTable(kDaily0, 24,
               {tableRow(day(29, 2, 24), "", {{2, "1,0/10,0"}, {22, "24,00/100,00"}}),
                tableRow(day(1, 3, 24), "", {{2, " ----/0,00"}, {22, " ----/0,00"}}),
                tableRow(day(2, 3, 24), "", {{2, "2,0/12,0"}, {22, "48,00/148,00"}}),
                tableRow(day(3, 3, 24), "", {{2, "1,0/13,0"}, {22, "24,00/172,00"}})});
    openKind(ReportKind::Daily);
    showColumns({0, 2, 22});
    ASSERT_EQ(run("02.03.24", "03.03.24"), 0);

    // The statement: Q from the last good reading 10,0 to 13,0, named by the instant it
    // was taken at, 01.03 0:00 (29.02's end); Тр from 172 less the 48 hours of the period.
    EXPECT_EQ(readingsLine(QStringLiteral("01.03.24")), QStringList({"01.03.24", "0:00", "10,0", "124,00"}));
    EXPECT_EQ(readingsLine(QStringLiteral("Итого")), QStringList({"Итого", "3,0", "48,00"})) << readingsLine(QStringLiteral("Итого")).join('|').toStdString();

    // The protocol's totals are its end readings less its start ones: the same.
    const StatementRecords &records = service.form.records;
    struct Column {
        int key;   // into TotalsColumns
        const char *start, *end;
    };
    EXPECT_EQ(records.TotalsStart.value(0), QStringLiteral("01.03.2024"));
    for (const Column &c : {Column{1, "10,0", "13,0"}, Column{8, "124,00", "172,00"}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(records.TotalsStart.value(c.key), QString::fromUtf8(c.start));
        EXPECT_EQ(records.TotalsEnd.value(c.key), QString::fromUtf8(c.end));
    }
    // The protocol's rows show the first row's hours inside the period, as the table's.
    ASSERT_FALSE(records.StatementRows.isEmpty());
    EXPECT_EQ(records.StatementRows.first().value(tablecolumn::Tp), "24,00");
}
