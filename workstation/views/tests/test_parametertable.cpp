// The parameter table of the current object: the rows of a block by parameter kind,
// limits and states, the header's state word, the layout key, and the clicks that
// switch single checks off and on.
#include "workstation/core/controlmask.h"
#include "workstation/core/meterstate.h"
#include "workstation/views/parametertable.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

ws::MeterState heatSystem(int key)
{
    ws::MeterState r;
    r.MeterKey = key;
    r.SystemTypeName = "ЦО";
    r.SchemeCode = "М[3зв]";
    r.HeatCounted = true;
    r.FlowCount = 2;
    r.TempCount = 4;
    r.PressCount = 2;
    // A minimum of -1 is a real limit and must be shown, whereas -1 in a deviation limit, as in
    // Gdn below, leaves its cell empty.
    r.W = 1.5f, r.Wmin = -1, r.Wmax = 10;
    r.Q = 123.456f;
    for (size_t k = 0; k < 4; ++k) {
        r.G[k] = 10, r.Gm[k] = 9.5f, r.Gmin[k] = 1, r.Gmax[k] = 20, r.Gdn[k] = -1, r.Gdv[k] = 30;
        r.t[k] = 50, r.tmin[k] = 40, r.tmax[k] = 90, r.tdn[k] = 35, r.tdv[k] = 95;
        r.P[k] = 5, r.Pmin[k] = 2, r.Pmax[k] = 8, r.Pdn[k] = 1, r.Pdv[k] = 9;
        r.M[k] = 100, r.V[k] = 200;
    }
    // Gives dT = 50 - 45 = 5, above its minimum of 3 set below. A t2 of 48 would bring it down to
    // 2 and into error.
    r.t[1] = 45;
    // Lies inside t3's limits of 10 to 30, so t4 is normal. t3 itself stays at 50 and is in error
    // from the start, which the expected rows rely on.
    r.t[3] = 20;
    r.tmin[2] = 10, r.tmax[2] = 30, r.tdn[2] = 5, r.tdv[2] = 35;   // t3's limits judge t4
    r.tmin[3] = 3;     // dT minimum
    r.tdn[3] = -1;     // dT deviation limit: shown empty
    r.tdv[3] = -7;     // Ta
    return r;
}

using Row = std::array<const char *, 9>;

QStringList texts(const ws::TextGrid &g, int row)
{
    QStringList out;
    for (int c = 0; c < ws::kParameterTableColumns; ++c)
        out << g.cell(Cell{row, c});
    return out;
}

// Converts through UTF-8 because the labels and state words are Cyrillic.
QStringList expected(const Row &row)
{
    QStringList out;
    for (const char *t : row)
        out << QString::fromUtf8(t);
    return out;
}

struct ParameterTableTest : ::testing::Test {
    // showBlocks takes positions in this vector, while blocks and check masks go by MeterKey:
    // position 0 is key 7 and position 1 is key 8.
    std::vector<ws::MeterState> records{heatSystem(7), heatSystem(8)};
    ws::ParameterTable table;
};

} // namespace

TEST_F(ParameterTableTest, TemperatureKindRows)
{
    table.kind = ws::TemperatureKind;
    table.showBlocks(records, {0}, 2);
    const Row rows[] = {
        {"ЦО", "", "", "", "", "", "", "", ""},
        {"     Ta (°C)", "-7,00", "", "", "", "", "", "", ""},
        {"     dT (°C)", "5,00", "3", "", "", "", "", "", "норма"},
        {"     t1   (°C)", "50,00", "40", "90", "35", "95", "", "", "норма"},
        {"     t2   (°C)", "45,00", "40", "90", "35", "95", "", "", "норма"},
        {"     t3   (°C)", "50,00", "10", "30", "5", "35", "", "", "ОШИБКА"},
        {"     t4   (°C)", "20,00", "10", "30", "5", "35", "", "", "норма"},
    };
    // Seven rows of the block, its header included, plus row 0 above it. The assertion stops the
    // test before the loop could read rows that are not there.
    ASSERT_EQ(table.grid.rowCount(), 8);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(texts(table.grid, i + 1), expected(rows[i])) << i;
    ASSERT_EQ(table.ParameterTableBlocks.size(), 1u);
    EXPECT_EQ(table.ParameterTableBlocks[0].key, 7);
    EXPECT_EQ(table.ParameterTableBlocks[0].headerRow, 1);
}

TEST_F(ParameterTableTest, HeatKindAndOtherRows)
{
    table.kind = ws::HeatKind;
    table.showBlocks(records, {0, 1}, 2);
    // Two blocks of a header and one value row each, plus row 0, so the second header stands in
    // row 3.
    ASSERT_EQ(table.grid.rowCount(), 5);
    EXPECT_EQ(texts(table.grid, 2), expected({"     Q  (Гкал)", "123,46", "", "", "", "", "", "", "интегратор"}));
    EXPECT_EQ(table.grid.cell(Cell{3, ws::parametercolumn::Name}), "ЦО");
    EXPECT_EQ(table.ParameterTableBlocks[1].headerRow, 3);

    table.kind = ws::PowerKind;
    table.showBlocks(records, {0}, 2);
    // A Wmin of -1 is shown; only the deviation columns hide -1.
    EXPECT_EQ(texts(table.grid, 2), expected({"     W  (Гкал/ч)", "1,50000", "-1", "10", "", "", "", "", "норма"}));
}

TEST_F(ParameterTableTest, FlowRowsInBothUnitViews)
{
    table.kind = ws::FlowKind;
    table.showBlocks(records, {0}, 2);
    EXPECT_EQ(texts(table.grid, 2), expected({"     G1 (м3/ч)", "10,00000", "1", "20", "", "30", "", "", "норма"}));
    // The limits are scaled by 9.5 / 10 = 0.95: the minimum 1 becomes 0,95, the maximum 20 becomes
    // 19 and the upper deviation limit 30 becomes 28,5.
    table.massFlow = true;
    table.showBlocks(records, {0}, 2);
    // Limits follow the mass view by Gm / G; the state still judges the volume.
    EXPECT_EQ(texts(table.grid, 2), expected({"     G1 (т/ч)", "9,50000", "0,95", "19", "", "28,5", "", "", "норма"}));
    // With a volume of zero there is no ratio to scale by, so the limits appear unscaled. The mass
    // 3 would fit between 1 and 20, but the state is an error because the volume 0 is below 1.
    records[0].G[0] = 0;
    records[0].Gm[0] = 3;
    table.showBlocks(records, {0}, 2);
    EXPECT_EQ(texts(table.grid, 2), expected({"     G1 (т/ч)", "3,00000", "1", "20", "", "30", "", "", "ОШИБКА"}));

    table.kind = ws::IntegratorKind;
    table.showBlocks(records, {0}, 2);
    EXPECT_EQ(table.grid.cell(Cell{2, ws::parametercolumn::Name}), "     M1 (т)");
    // massFlow is still on here, yet the row turns to V2 in м3: flows and integrators choose their
    // unit separately.
    table.massIntegrators = false;
    table.showBlocks(records, {0}, 2);
    EXPECT_EQ(texts(table.grid, 3), expected({"     V2 (м3)", "200,00", "", "", "", "", "", "", "интегратор"}));
}

// Values never read (a meter polled only for an answer): each row stands with its
// label, but no value, no limit and no state that would judge them; the header says
// no word unless the link is lost.
TEST_F(ParameterTableTest, ValuesNeverReadShowNoValueLimitOrState)
{
    records[0].ValuesRead = false;
    table.kind = ws::AllKinds;
    table.showBlocks(records, {0}, 2);
    // Makes sure the loop below has rows to check; with an empty table it would pass without
    // testing anything.
    ASSERT_GT(table.grid.rowCount(), 3);
    EXPECT_EQ(texts(table.grid, 1), expected({"ЦО", "", "", "", "", "", "", "", ""}));
    for (int row = 2; row < table.grid.rowCount(); ++row) {
        const QStringList cells = texts(table.grid, row);
        SCOPED_TRACE(cells.join('|').toStdString());
        EXPECT_FALSE(cells[0].isEmpty());
        // Columns 1 to 5 hold the value, the two limits and the two deviation limits.
        for (int c = 1; c <= 5; ++c)
            EXPECT_EQ(cells[c], QString());
        // A row without a verdict may hold a blank or nothing, hence the trimming. Integrator rows
        // keep their fixed word, since it judges no value.
        EXPECT_TRUE(cells[8].trimmed().isEmpty() || cells[8] == "интегратор");
    }
    records[0].NoAnswer = true;
    table.showBlocks(records, {0}, 2);
    EXPECT_EQ(table.grid.cell(Cell{1, ws::parametercolumn::State}), "нет связи");
}

TEST_F(ParameterTableTest, StateWordsOfTheRows)
{
    struct Case {
        const char *what;
        int kind;
        // The row is counted within the kind's own layout: t2 is row 5 in the temperature kind,
        // where Ta and dT come before t1, but G2 is row 3 in the flow kind.
        int row;
        std::function<void(ws::MeterState &)> change;
        const char *state;
        const char *value;
    };
    // Bit 28 of IbErrors marks one temperature as programmed. With four temperatures that is t4 in
    // row 7, and t3 keeps its error; with the scheme M[3р] it is t2. Bit 30 likewise marks the
    // last pressure, here P2. A programmed value gets a trailing д. A limit error wins over a
    // contract flag: P1 = 9 over the maximum of 8 reads as an error despite bit 11.
    const Case cases[] = {
        {"summer 2, flow below", ws::FlowKind, 2, [](ws::MeterState &r) { r.G[0] = 0.5f; r.IbErrors = 2 << 12; }, "норма", "0,50000"},
        {"flow below", ws::FlowKind, 2, [](ws::MeterState &r) { r.G[0] = 0.5f; }, "ОШИБКА", "0,50000"},
        {"flow contract", ws::FlowKind, 3, [](ws::MeterState &r) { r.ExchangeFlags = 1 << 22; }, "договор", "10,00000"},
        {"flow head", ws::FlowKind, 2, [](ws::MeterState &r) { r.IbErrors = 1; }, "НЕТ ОБМЕНА С ИБ", "10,00000"},
        {"flow unchecked", ws::FlowKind, 2, [](ws::MeterState &r) { r.ControlMask = 1 << 8; }, "не контролируется", "10,00000"},
        {"switched off", ws::FlowKind, 2, [](ws::MeterState &r) { r.SwitchedOff = true; }, " ", "10,00000"},
        {"dT contract", ws::TemperatureKind, 3, [](ws::MeterState &r) { r.ExchangeFlags = 1 << 18; }, "договор", "5,00"},
        {"dT below", ws::TemperatureKind, 3, [](ws::MeterState &r) { r.t[1] = 48; }, "ОШИБКА", "2,00"},
        {"dT below in summer", ws::TemperatureKind, 3, [](ws::MeterState &r) { r.t[1] = 48; r.IbErrors = 1 << 12; }, "норма", "2,00"},
        {"dT head", ws::TemperatureKind, 3, [](ws::MeterState &r) { r.IbErrors = 1 << 4; }, "НЕТ ОБМЕНА С ИБ", "5,00"},
        {"dT unchecked", ws::TemperatureKind, 3, [](ws::MeterState &r) { r.ControlMask = 1 << 28; }, "не контролируется", "5,00"},
        {"t2 contract by 18", ws::TemperatureKind, 5, [](ws::MeterState &r) { r.ExchangeFlags = 1 << 18; }, "договор", "45,00"},
        {"t4 programmed (one)", ws::TemperatureKind, 7, [](ws::MeterState &r) { r.IbErrors = 1 << 28; }, "програм.", "20,00д"},
        {"t3 not programmed with one", ws::TemperatureKind, 6, [](ws::MeterState &r) { r.IbErrors = 1 << 28; }, "ОШИБКА", "50,00"},
        {"t2 programmed (M[3р])", ws::TemperatureKind, 5,
         [](ws::MeterState &r) { r.IbErrors = 1 << 28; r.SchemeCode = "M[3р]"; }, "програм.", "45,00д"},
        {"P2 programmed last", ws::PressureKind, 4, [](ws::MeterState &r) { r.IbErrors = 1 << 30; }, "програм.", "4,00д"},
        {"P1 not last", ws::PressureKind, 3, [](ws::MeterState &r) { r.IbErrors = 1 << 30; }, "норма", "5,00"},
        {"P1 above before contract", ws::PressureKind, 3,
         [](ws::MeterState &r) { r.P[0] = 9; r.ExchangeFlags = 1 << 11; }, "ОШИБКА", "9,00"},
        {"P1 contract", ws::PressureKind, 3, [](ws::MeterState &r) { r.ExchangeFlags = 1 << 14; }, "договор", "5,00"},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh record, or the flags of the case before would leak into
        // it.
        records[0] = heatSystem(7);
        // Sets P2 apart from P1, so a value taken from the wrong row is noticed.
        records[0].P[1] = 4;
        c.change(records[0]);
        table.kind = c.kind;
        table.showBlocks(records, {0}, 2);
        EXPECT_EQ(table.grid.cell(Cell{c.row, ws::parametercolumn::State}), QString::fromUtf8(c.state)) << c.what;
        EXPECT_EQ(table.grid.cell(Cell{c.row, ws::parametercolumn::Value}), QString::fromUtf8(c.value)) << c.what;
    }
}

TEST_F(ParameterTableTest, HeaderStateWords)
{
    struct Case {
        std::function<void(ws::MeterState &)> change;
        const char *word;
    };
    // Several cases set two conditions at once to fix which word wins: switched off over no
    // answer, equipment failure over a stopped count and summer mode, summer mode over a flow
    // flag, and G1 over G2.
    const Case cases[] = {
        {[](ws::MeterState &) {}, ""},
        {[](ws::MeterState &r) { r.SwitchedOff = true; r.NoAnswer = true; }, "отключен"},
        {[](ws::MeterState &r) { r.NoAnswer = true; }, "нет связи"},
        {[](ws::MeterState &r) { r.ExchangeFlags = 0x80 | 0x04; }, "счет выключен"},
        {[](ws::MeterState &r) { r.ExchangeFlags = 0x10; }, "останов счета"},
        {[](ws::MeterState &r) { r.ExchangeFlags = 0x10 | 0x02; r.IbErrors = 2 << 12; }, "отказ оборудования"},
        {[](ws::MeterState &r) { r.IbErrors = 2 << 12; }, "лето2"},
        {[](ws::MeterState &r) { r.IbErrors = 3 << 12; r.ExchangeFlags = 1 << 19; }, "лето3"},
        {[](ws::MeterState &r) { r.ExchangeFlags = 1 << 21; }, "G2 < min"},
        {[](ws::MeterState &r) { r.ExchangeFlags = 1 << 20 | 1 << 22; }, "G1 > max"},
    };
    for (const Case &c : cases) {
        ws::MeterState r = heatSystem(1);
        c.change(r);
        EXPECT_EQ(ws::heatSystemStateWord(r), QString::fromUtf8(c.word)) << c.word;
    }
}

TEST_F(ParameterTableTest, RowsAreLaidOutAnewOnlyWhenTheBlocksChange)
{
    EXPECT_TRUE(table.showBlocks(records, {0, 1}, 0));
    const int rows = table.grid.rowCount();
    // Unchanged blocks must report false, which tells that the rows were kept.
    EXPECT_FALSE(table.showBlocks(records, {0, 1}, 0));
    EXPECT_EQ(table.grid.rowCount(), rows);
    // The system name is part of what is compared, so renaming it forces a new layout although the
    // same positions are passed.
    records[1].SystemTypeName = "ГВС";
    EXPECT_TRUE(table.showBlocks(records, {0, 1}, 0));
    EXPECT_TRUE(table.showBlocks(records, {0, 1}, 2));
    table.forceLayout();
    EXPECT_TRUE(table.showBlocks(records, {0, 1}, 0));
    // The next call repeats the previous arguments and would return false if the stored key had
    // not been reset.
    table.zeroKey();
    EXPECT_TRUE(table.showBlocks(records, {0, 1}, 0));
    table.ClearParameterTable();
    // A cleared table keeps row 0 and one empty row instead of shrinking to nothing.
    EXPECT_EQ(table.grid.rowCount(), 2);
    EXPECT_EQ(table.grid.cell(Cell{1, ws::parametercolumn::Name}), "");
}

TEST_F(ParameterTableTest, ClickingAStateCellSwitchesItsCheck)
{
    ws::MeterStateSets sets;
    // Each entry is a mask followed by its key. Key 5 belongs to no shown record and sits first,
    // so an entry's position differs from the record's: key 8 is entry 2 but record 1.
    sets.masks = {{1, 5}, {1, 7}, {0, 8}};
    table.kind = ws::TemperatureKind;
    table.showBlocks(records, {0, 1}, 2);
    // Block 1 (key 7) rows 1-7, block 2 (key 8) rows 8-14; t2 of block 2 is row 12.
    ASSERT_EQ(table.grid.cell(Cell{12, ws::parametercolumn::Name}), "     t2   (°C)");
    EXPECT_TRUE(table.toggleCheck(12, sets));
    EXPECT_EQ(sets.masks[2].mask, 1 << 25);
    EXPECT_EQ(table.grid.cell(Cell{12, ws::parametercolumn::State}), ws::kNotChecked);
    EXPECT_TRUE(table.toggleCheck(12, sets));
    EXPECT_EQ(sets.masks[2].mask, 0);
    // Clearing the bit leaves a blank in the cell, not a fresh verdict; a word such as норма comes
    // when the blocks are shown again.
    EXPECT_EQ(table.grid.cell(Cell{12, ws::parametercolumn::State}), " ");
    // dT of block 1 is bit 28 of key 7's mask; Ta, header rows and row 1 change nothing.
    EXPECT_TRUE(table.toggleCheck(3, sets));
    // Bit 0 was set beforehand and must survive: a click changes its own bit and leaves the rest
    // of the mask alone.
    EXPECT_EQ(sets.masks[1].mask, 1 | 1 << 28);
    for (int row : {1, 2, 8, 9, 0, 99})
        EXPECT_FALSE(table.toggleCheck(row, sets)) << row;
    // W and flows in the full layout.
    table.kind = ws::AllKinds;
    table.showBlocks(records, {0}, 2);
    // The rows are searched by label, as their numbers in the full layout depend on the kinds that
    // come before. A row not found stays -1 and the click on it then fails the test.
    int wRow = -1, g2Row = -1;
    for (int r = 1; r < table.grid.rowCount(); ++r) {
        if (table.grid.cell(Cell{r, ws::parametercolumn::Name}).startsWith("     W"))
            wRow = r;
        if (table.grid.cell(Cell{r, ws::parametercolumn::Name}).startsWith("     G2"))
            g2Row = r;
    }
    EXPECT_TRUE(table.toggleCheck(wRow, sets));
    EXPECT_TRUE(table.toggleCheck(g2Row, sets));
    // The cell decides: W's cell read "норма", so its bit is set (it already was).
    EXPECT_EQ(sets.masks[1].mask, 1 | 1 << 28 | 1 << 9);
    // A heat system without a mask entry changes nothing.
    records[0].MeterKey = 99;
    // The layout has the same rows as before, so wRow still points at W; what is missing is a mask
    // for key 99.
    table.showBlocks(records, {0}, 2);
    EXPECT_FALSE(table.toggleCheck(wRow, sets));

    // Checks back on: the shown blocks, or every heat system.
    table.showBlocks(records, {1}, 2);
    sets.masks = {{3, 5}, {3, 7}, {3, 8}};
    table.enableChecks(sets, false);
    // Record 1, key 8, is the one block on the table, so entry 2 is cleared while key 5 keeps its
    // mask of 3.
    EXPECT_EQ(sets.masks[2].mask, 0);
    EXPECT_EQ(sets.masks[0].mask, 3);
    table.enableChecks(sets, true);
    // With true the masks are cleared without regard to the table: key 5 has no block at all.
    EXPECT_EQ(sets.masks[0].mask, 0);
}
