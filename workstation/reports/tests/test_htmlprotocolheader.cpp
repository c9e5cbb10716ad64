// The protocol header and flow channels that a daily report run leaves for the export.
#include "workstation/reports/htmlprotocolheader.h"
#include "workstation/reports/tests/reportfixture.h"

using namespace reports;
using namespace reports::testing;

namespace {

// Checks what a daily report run leaves in the workspace's results for the export: the header map,
// the flow ranges and the protocol type. The archive table, dump facts, formula, period and header
// grid are all set before runReport, which works from them.
class ProtocolHeader : public ReportFixture {};

TEST_F(ProtocolHeader, DailyRunFillsTheHeaderAndTheCheckedSystemsFlows)
{
    writeTable(9, 16, {tableRow("01.03.15", "", {{22, "24"}}), tableRow("02.03.15", "", {{22, "24"}}),
                       tableRow("03.03.15", "", {{22, "24"}})});
    ReportWorkspace w(state, schemes);
    w.setDumpFacts([] {
        ReportDumpFacts f;
        // Three channels of heat system 1, which come out under keys 0 to 2: the third as 0.5 to
        // 500.
        f.gmin[1] = {0.025F, 0.011F, 0.5F};
        f.gmax[1] = {25, 11, 500};
        return f;
    });
    open(w);
    w.selectHeatSystem(1);
    // Key 20 of the header holds this formula without its "Q=".
    w.setFormulaText(1, QStringLiteral("Q=M1*(h1-hx)"));
    period(w, "01.03.15", "03.03.15");
    ReportGrid &g = w.grid(GridId::Header);
    g.setCell(Cell{1, settingcolumn::Value}, "Орг");
    g.setCell(Cell{2, settingcolumn::Value}, "Абонент 7");
    g.setCell(Cell{4, settingcolumn::Value}, "ул. Мира 5");
    g.setCell(Cell{5, settingcolumn::Name}, "Дравел");
    g.setCell(Cell{6, settingcolumn::Value}, "06.55");
    g.setCell(Cell{7, settingcolumn::Value}, "ГВС");
    ASSERT_EQ(w.runReport(), 0);

    const QMap<int, QString> &h = w.results().ReportHeaderMap;
    const QStringList expected = {"Март 2015", "Месячная", "01.03.2015", "03.03.2015", "ГВС", "Орг", "Абонент 7",
                                  "", "ул. Мира 5", "", "", "", "Дравел-ВК", "500", "", "2", "М[1з]", "Дравел-ВК",
                                  "06.55", "M1*(h1-hx)"};
    // The size is checked first, because value() gives an empty string for a missing key, which
    // would pass for the empty entries such as key 8.
    ASSERT_EQ(h.size(), 20);
    // Keys count from 1 and the list from 0, so key 9 is compared with expected[8], the address.
    for (int k = 1; k <= 20; ++k)
        EXPECT_EQ(h.value(k), expected[k - 1]) << "key " << k;
    const QMap<int, FlowRange> &flows = w.results().FlowRangeMap;
    ASSERT_EQ(flows.size(), 3);
    EXPECT_EQ(flows[0].Gmin, 0.025F);
    EXPECT_EQ(flows[0].Gmax, 25.0F);
    EXPECT_EQ(flows[2].Gmax, 500.0F);
    EXPECT_EQ(w.results().ProtocolType, 0);   // М[1з] is a closed heating scheme
}

TEST(ProtocolMonth, FixedMonthNames)
{
    EXPECT_EQ(protocolMonthText(QDate(2015, 3, 1)), "Март 2015");
    EXPECT_EQ(protocolMonthText(QDate(2021, 12, 31)), "Декабрь 2021");
    // An invalid date gives an empty text, with no month or year.
    EXPECT_EQ(protocolMonthText(QDate()), "");
}

} // namespace
