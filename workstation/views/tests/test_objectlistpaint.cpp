// How the object list paints its cells: value marks as colours, group rows, the
// caption row, the row pointer, switched-off records and merged runs of one meter's
// heat systems; and the width fitting of the value columns.
#include "records.h"
#include "workstation/core/gridcaptions.h"
#include "workstation/core/workstationsettings.h"
#include "workstation/views/objectlist.h"
#include "workstation/views/objectlistpaint.h"

#include <gtest/gtest.h>

namespace C = ws::WinColour;

namespace {

struct PaintTest : ::testing::Test {
    std::vector<ws::MeterState> records = makeRecords({
        {"Восток", "Лесная", "1", "", 111, "0", "Дравел", "Норма"},
        {"Восток", "Лесная", "1", "", 111, "1", "Дравел", "ОШИБКА"},
        {"Восток", "Лесная", "2", "", 222, "0", "КМ-5", "Отключен", true},
    });
    ws::TableSection table;
    ws::ObjectList list{records, table};
    ws::ListPaintContext context;

    void SetUp() override
    {
        list.setCaptions(ws::objectListHeaders(false, true));
        list.setColumnCount(31);
        list.FillFilterCombos(false, {}, {});
        table.SlctCol = 6;
        list.BuildObjectList(1, false);   // rows 1, 2: meter 111; row 3: meter 222
        context.tableView = true;
        context.selectedRow = 1;
        context.selectedColumn = 8;
    }
    ws::CellPaint at(Cell cell) const
    {
        return ws::decideObjectListCell(list, records, cell, context);
    }
};

} // namespace

TEST_F(PaintTest, ValueMarksBecomeColours)
{
    const std::tuple<const char *, int, int, const char *> cases[] = {
        {"О12,50", C::LightGrey, C::Red, "12,50"},
        {"д3,00", C::Grey, C::Yellow, "3,00"},
        {"н7,00", C::White, C::Black, "7,00"},
    };
    for (const auto &[cell, background, colour, shown] : cases) {
        list.grid.setCell(Cell{1, ws::objectcolumn::T1}, QString::fromUtf8(cell));
        const ws::CellPaint p = at(Cell{1, ws::objectcolumn::T1});
        EXPECT_TRUE(p.custom) << cell;
        EXPECT_EQ(p.background, background) << cell;
        EXPECT_EQ(p.textColour, colour) << cell;
        EXPECT_EQ(p.text, QString::fromUtf8(shown)) << cell;
    }
    // Outside the table view the texts stay as the grid paints them.
    context.tableView = false;
    EXPECT_FALSE(at(Cell{1, ws::objectcolumn::T1}).custom);
    list.grid.setCell(Cell{1, ws::objectcolumn::T1}, QString());
    context.tableView = true;
    EXPECT_FALSE(at(Cell{1, ws::objectcolumn::T1}).custom);
}

TEST_F(PaintTest, MergedRunsOfOneMeter)
{
    // Row 2 continues row 1's meter: its identity cells hide their text and reach up.
    const ws::CellPaint below = at(Cell{2, ws::objectcolumn::Street});
    EXPECT_TRUE(below.custom);
    EXPECT_TRUE(below.extendUp);
    EXPECT_EQ(below.textColour, below.background);
    const ws::CellPaint above = at(Cell{1, ws::objectcolumn::Street});
    EXPECT_TRUE(above.extendDown);
    EXPECT_FALSE(above.extendUp);
    EXPECT_EQ(above.textColour, C::Black);
    EXPECT_EQ(above.text, "Лесная");
    // From column 8 on every heat system has its own cell.
    EXPECT_FALSE(at(Cell{2, ws::objectcolumn::Channel}).custom);
    // Equal group names join in column 2 only.
    EXPECT_TRUE(at(Cell{3, ws::objectcolumn::Group}).extendUp);
    // The selected cell of a run is highlighted.
    context.selectedColumn = 3;
    EXPECT_EQ(at(Cell{1, ws::objectcolumn::Street}).background, C::ActiveCaption);
    EXPECT_EQ(at(Cell{1, ws::objectcolumn::Street}).textColour, C::White);
}

TEST_F(PaintTest, SwitchedOffRowsAreGrey)
{
    const ws::CellPaint p = at(Cell{3, ws::objectcolumn::Channel});
    EXPECT_TRUE(p.custom);
    EXPECT_EQ(p.background, C::LightGrey);
    EXPECT_EQ(p.textColour, C::Gray);
    EXPECT_EQ(p.text, "0");
}

TEST_F(PaintTest, PointerAndCaptions)
{
    const ws::CellPaint pointer = at(Cell{1, ws::objectcolumn::Mark});
    EXPECT_EQ(pointer.icon, ws::ListIcon::RowPointer);
    EXPECT_EQ(pointer.iconDx, 1);
    EXPECT_EQ(pointer.textColour, pointer.background);
    EXPECT_FALSE(at(Cell{2, ws::objectcolumn::Mark}).custom);

    const ws::CellPaint ordering = at(Cell{0, ws::objectcolumn::MeterNumber});
    EXPECT_EQ(ordering.background, C::LightGrey);
    EXPECT_EQ(ordering.icon, ws::ListIcon::OrderingMark);
    EXPECT_EQ(ordering.textDx, 22);
    EXPECT_EQ(ordering.textColour, C::Blue);
    EXPECT_EQ(at(Cell{0, ws::objectcolumn::House}).textColour, C::Black);
    EXPECT_EQ(at(Cell{0, ws::objectcolumn::House}).background, C::BtnFace);
    EXPECT_EQ(at(Cell{0, ws::objectcolumn::Street}).textColour, C::Blue);
    list.filters[ws::StreetBox].index = 1;
    EXPECT_EQ(at(Cell{0, ws::objectcolumn::Street}).textColour, C::Fuchsia);
    // With groups shown no column carries the ordering mark and "Группа" is plain.
    list.GrpShow = true;
    EXPECT_EQ(at(Cell{0, ws::objectcolumn::Group}).textColour, C::Black);
    EXPECT_EQ(at(Cell{0, ws::objectcolumn::Group}).background, C::BtnFace);
    EXPECT_EQ(at(Cell{0, ws::objectcolumn::Group}).icon, -1);
}

TEST_F(PaintTest, GroupRows)
{
    list.GrpShow = true;
    list.BuildObjectList(1, false);   // one closed group, marked for its member in error
    ASSERT_EQ(list.grid.cell(Cell{1, ws::objectcolumn::GroupMark}), "Error");
    context.groupColours = {0x11, 0x22, 0x33};
    EXPECT_EQ(at(Cell{1, ws::objectcolumn::Subscriber}).background, 0x22);
    EXPECT_EQ(at(Cell{1, ws::objectcolumn::GroupMark}).textColour, 0x22); // the mark stays invisible
    EXPECT_EQ(at(Cell{1, ws::objectcolumn::Group}).icon, ws::ListIcon::ClosedGroup);
    EXPECT_EQ(at(Cell{1, ws::objectcolumn::Group}).textDx, 22);
    EXPECT_EQ(at(Cell{1, ws::objectcolumn::Group}).text, "Восток");
    list.grid.setCell(Cell{1, ws::objectcolumn::GroupMark}, "Dogvr");
    EXPECT_EQ(at(Cell{1, ws::objectcolumn::House}).background, 0x33);
    list.ToggleGroup(1);
    EXPECT_EQ(at(Cell{1, ws::objectcolumn::Group}).icon, ws::ListIcon::OpenGroup);
    list.grid.setCell(Cell{1, ws::objectcolumn::GroupMark}, "");
    EXPECT_EQ(at(Cell{1, ws::objectcolumn::House}).background, 0x11);
    // No member judged yet: neutral grey, not the colour of a group in order.
    list.grid.setCell(Cell{1, ws::objectcolumn::GroupMark}, "Unread");
    EXPECT_EQ(at(Cell{1, ws::objectcolumn::House}).background, C::LightGrey);
    EXPECT_EQ(at(Cell{1, ws::objectcolumn::GroupMark}).textColour, C::LightGrey);
}
