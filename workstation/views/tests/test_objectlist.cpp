// The object list's rules on hand-written records: ordering passes, meter and
// heat-system views, groups with their marks, filters and their caption, the
// switched-off rule, selection bookkeeping and the group refresh.
#include "records.h"
#include "workstation/core/gridcaptions.h"
#include "workstation/core/workstationsettings.h"
#include "workstation/views/objectlist.h"

#include <gtest/gtest.h>

using ws::ObjectList;

namespace {

struct Host : ws::ObjectListHost {
    std::vector<Cell> selected;
    std::vector<std::array<int, 3>> shown;
    int emptied = 0;
    void selectCell(Cell at) override { selected.push_back(at); }
    void ShowCurrentObject(int mode, int row, int kind) override { shown.push_back({mode, row, kind}); }
    void objectListEmptied() override { ++emptied; }
};

// Records in the monitoring order (street, house, type, key).
std::vector<ws::MeterState> fixture()
{
    return makeRecords({
        {"Восток", "Лесная", "1", "7", 111, "0", "Дравел", "Норма"},
        {"Восток", "Лесная", "1", "7", 111, "1", "Дравел", "ОШИБКА"},
        {"Запад", "Лесная", "2", "5", 222, "0", "Дравел", "Договор"},
        {"Восток", "Лесная", "2", "", 333, "0", "КМ-5", "Норма"},
        {"Запад", "Лесная", "2", "5", 222, "1", "Дравел", "Норма"},
        {"Запад", "Садовая", "11", "1", 11111111, "0", "Дравел", "Отключен", true},
        {"", "Садовая", "12", "", 444, "0", "КМ-5", "Нет связи"},
        {"Север", "Садовая", "13", "2", 555, "0", "КМ-5", "ОШИБКА"},
    });
}

struct ObjectListTest : ::testing::Test {
    std::vector<ws::MeterState> records = fixture();
    ws::TableSection table;
    Host host;
    ObjectList list{records, table};

    void SetUp() override
    {
        list.setCaptions(ws::objectListHeaders(false, true));
        list.setColumnCount(12);
        list.setHost(&host);
        ws::FilterSources sources;
        sources.deviceTypes = {"Дравел", "КМ-5", "ТЭМ-106"};
        sources.systemTypes = {"ЦО", "ГВС"};
        list.FillFilterCombos(false, sources, {});
    }

    // Column 1 of rows 1.. (record indexes; "" for group rows), with the group mark.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (int r = 1; r < list.grid.rowCount(); ++r) {
            const QString index = list.grid.cell(Cell{r, ws::objectcolumn::RecordIndex});
            out.push_back(index.isEmpty() ? ("[" + list.grid.cell(Cell{r, ws::objectcolumn::Group}) + "|"
                                             + list.grid.cell(Cell{r, ws::objectcolumn::GroupMark}) + "]")
                                                .toStdString()
                                          : index.toStdString());
        }
        return out;
    }
    void build(int column, bool heatSystems, bool groups = false)
    {
        table.SlctCol = column;
        list.TSist = heatSystems;
        list.GrpShow = groups;
        list.BuildObjectList(1, false);
    }
    using Rows = std::vector<std::string>;
};

} // namespace

TEST_F(ObjectListTest, FilterListsAreFilledAndSorted)
{
    EXPECT_EQ(list.filters[ws::NumberBox].items,
              (QStringList{" Все", "111", "222", "333", "444", "555", "11111111"}));
    EXPECT_EQ(list.filters[ws::GroupBox].items, (QStringList{" Все", "Восток", "Запад", "Север"}));
    EXPECT_EQ(list.filters[ws::SubscriberBox].items, (QStringList{" Все", "1", "2", "5", "7"}));
    EXPECT_EQ(list.filters[ws::StreetBox].items, (QStringList{" Все", "Лесная", "Садовая"}));
    EXPECT_EQ(list.filters[ws::DeviceTypeBox].items, (QStringList{" Все", "Дравел", "КМ-5", "ТЭМ-106"}));
    EXPECT_EQ(list.filters[ws::SystemTypeBox].items, (QStringList{" Все", "ГВС", "ЦО"}));
    EXPECT_EQ(list.GroupOpenFlags, (std::vector<signed char>{0, 0, 0, 0}));
}

TEST_F(ObjectListTest, OrderingPassesInBothViews)
{
    struct Case {
        int column;
        bool heatSystems;
        Rows expected;
    };
    const Case cases[] = {
        // By meter number: one meter's heat systems together, 222 split by 333 joined again.
        {6, true, {"0", "1", "2", "4", "3", "6", "7", "5"}},
        {6, false, {"0", "2", "3", "6", "7", "5"}},
        // By subscriber: the empty ones first, then the list's order.
        {5, true, {"3", "6", "5", "7", "2", "4", "0", "1"}},
        {5, false, {"3", "6", "5", "7", "2", "0"}},
        // Record order; the meter split by another gives two rows in the meter view.
        {3, true, {"0", "1", "2", "3", "4", "5", "6", "7"}},
        {3, false, {"0", "2", "3", "4", "5", "6", "7"}},
        // By group without group rows: the record with no group follows in a last pass.
        {2, true, {"0", "1", "3", "2", "4", "5", "7", "6"}},
    };
    for (const Case &c : cases) {
        build(c.column, c.heatSystems);
        EXPECT_EQ(rows(), c.expected) << c.column << " " << c.heatSystems;
        EXPECT_FALSE(list.ObjectListEmpty);
    }
}

TEST_F(ObjectListTest, ObjectRowsCarryTheRecordsIdentity)
{
    build(6, true);
    // Row 8 is meter 11111111.
    const QStringList expected{">", "5", "Запад", "Садовая", "11", "1", "11111111", "Дравел", "", "0", "ТС0", ""};
    QStringList row;
    for (int c = 0; c < 12; ++c)
        row << list.grid.cell(Cell{8, c});
    row[0] = list.grid.cell(Cell{1, ws::objectcolumn::Mark}); // the pointer stands in row 1 after a build
    EXPECT_EQ(row, expected);
    EXPECT_EQ(list.grid.cell(Cell{0, ws::objectcolumn::Street}), "Улица");
    // The meter view writes no heat-system columns.
    build(6, false);
    EXPECT_EQ(list.grid.cell(Cell{1, ws::objectcolumn::Channel}), "");
}

TEST_F(ObjectListTest, ClosedGroupsShowTheirRowAndMark)
{
    build(2, true, true);
    EXPECT_EQ(rows(), (Rows{"[Восток|Error]", "[Запад|Dogvr]", "[Север|Error]", "6"}));
    EXPECT_EQ(list.GroupOpenFlags, (std::vector<signed char>{0, 0, 0, 0}));

    list.ToggleGroup(1);   // Восток opens
    EXPECT_EQ(list.IsGroupOpen(1), 1);
    list.BuildObjectList(1, false);
    EXPECT_EQ(rows(), (Rows{"[Восток|Error]", "0", "1", "3", "[Запад|Dogvr]", "[Север|Error]", "6"}));
    EXPECT_EQ(list.GroupOpenFlags, (std::vector<signed char>{0, 1, 0, 0}));

    // A name is matched without regard to letter case; another name toggles nothing.
    list.grid.setCell(Cell{5, ws::objectcolumn::Group}, "ЗАПАД");
    list.ToggleGroup(5);
    list.grid.setCell(Cell{6, ws::objectcolumn::Group}, "Юг");
    list.ToggleGroup(6);
    EXPECT_EQ(list.GroupOpenFlags, (std::vector<signed char>{0, 1, 1, 0}));
    EXPECT_EQ(list.IsGroupOpen(6), 0);
}

TEST_F(ObjectListTest, GroupsWhoseMembersAllDropOutShowNoRow)
{
    list.OTKL = false;
    list.filters[ws::StreetBox].index = 2;   // Садовая
    build(2, true, true);
    // Восток has no member on Садовая; Запад's only one is switched off; Север stays.
    EXPECT_EQ(rows(), (Rows{"[Север|Error]", "6"}));
    EXPECT_EQ(list.groupBoxCaption(), "Список объектов (Садовая)");
}

TEST_F(ObjectListTest, FiltersAndTheirCaption)
{
    build(6, true);
    EXPECT_EQ(list.groupBoxCaption(), "Список объектов (Все)");
    list.filters[ws::NumberBox].index = 6;   // 11111111
    list.filters[ws::StreetBox].index = 2;   // Садовая
    list.BuildObjectList(1, false);
    EXPECT_EQ(list.groupBoxCaption(), "Список объектов (Садовая,11111111)");
    EXPECT_EQ(rows(), (Rows{"5"}));
    // Show all ignores the filters.
    list.BuildObjectList(1, true);
    EXPECT_EQ(list.groupBoxCaption(), "Список объектов (Все)");
    EXPECT_EQ(rows().size(), 8u);
    // Switched-off meters hidden: nothing passes, the list is empty.
    list.OTKL = false;
    list.BuildObjectList(1, false);
    EXPECT_TRUE(list.ObjectListEmpty);
    EXPECT_EQ(list.grid.rowCount(), 2);
    EXPECT_EQ(list.grid.cell(Cell{1, ws::objectcolumn::RecordIndex}), "");
    EXPECT_EQ(list.grid.cell(Cell{1, ws::objectcolumn::Mark}), ">");
    EXPECT_EQ(host.emptied, 1);
}

TEST_F(ObjectListTest, RefillKeepsEachListsIndexAndClosesGroups)
{
    list.filters[ws::GroupBox].index = 2;
    list.filters[ws::NumberBox].index = 3;
    list.GroupOpenFlags[1] = 1;
    list.FillFilterCombos(true, {}, {});
    EXPECT_EQ(list.filters[ws::GroupBox].index, 2);
    EXPECT_EQ(list.filters[ws::NumberBox].index, 3);
    EXPECT_EQ(list.GroupOpenFlags, (std::vector<signed char>{0, 0, 0, 0}));
    // Saved indexes beyond the lists fall back to " Все".
    list.FillFilterCombos(false, {}, {99, -1, 1, 2, 0, 3});
    EXPECT_EQ(list.filters[ws::NumberBox].index, 0);
    EXPECT_EQ(list.filters[ws::SystemTypeBox].index, 0);
    EXPECT_EQ(list.filters[ws::StreetBox].index, 2);
    EXPECT_EQ(list.filters[ws::GroupBox].index, 3);
}

TEST_F(ObjectListTest, ARefillAfterAnEditFindsTheObjectByItsKeyWithItsGroupsOpen)
{
    build(2, true, true);
    list.ToggleGroup(1);   // Восток
    list.ToggleGroup(2);   // Запад
    list.BuildObjectList(1, false);
    const auto rowOfRecord = [&](int index) {
        for (int r = 1; r < list.grid.rowCount(); ++r)
            if (list.grid.cell(Cell{r, ws::objectcolumn::RecordIndex}) == QString::number(index))
                return r;
        return -1;
    };
    table.SlctRow = rowOfRecord(4);   // Запад, Лесная 2, heat system 1
    ASSERT_GT(table.SlctRow, 0);
    const ObjectList::Place place = list.currentPlace();
    EXPECT_EQ(place.meterKey, 104);
    EXPECT_EQ(place.openGroups, (QStringList{"Восток", "Запад"}));

    // The edit adds a heat system ahead of it: every record index moves on by one.
    ws::MeterState added = makeRecord({"Восток", "Березовая", "1", "", 777, "0", "КМ-5", "Норма"}, 0);
    added.MeterKey = 200;
    records.insert(records.begin(), added);
    list.restorePlaceAtNextRefill(place);
    host.selected.clear();
    list.FillFilterCombos(true, {}, {});
    ASSERT_FALSE(host.selected.empty());
    EXPECT_EQ(list.grid.cell(Cell{host.selected.back().row, ws::objectcolumn::RecordIndex}), "5");
    EXPECT_EQ(list.GroupOpenFlags, (std::vector<signed char>{0, 1, 1, 0}));

    // Only the refill after the edit: the next one closes the groups again.
    list.FillFilterCombos(true, {}, {});
    EXPECT_EQ(list.GroupOpenFlags, (std::vector<signed char>{0, 0, 0, 0}));
}

TEST_F(ObjectListTest, SelectionAfterABuild)
{
    build(6, true);
    host.selected.clear();
    // A row beyond the list falls back to row 1.
    list.BuildObjectList(20, false);
    EXPECT_EQ(table.SlctRow, 1);
    ASSERT_EQ(host.selected.size(), 1u);
    EXPECT_EQ(host.selected[0].row, 1);
    // Row 0 asks for a fresh layout of the current object instead.
    host.selected.clear();
    list.BuildObjectList(0, false);
    EXPECT_TRUE(host.selected.empty());
    EXPECT_EQ(host.shown.back(), (std::array<int, 3>{1, 1, 2}));
    // In the map view row 1 is reached through row 2.
    host.selected.clear();
    list.mapView = true;
    list.BuildObjectList(1, false);
    EXPECT_EQ(host.selected, (std::vector<Cell>{Cell{2, ws::objectcolumn::Group}, Cell{1, ws::objectcolumn::Group}}));
}

TEST_F(ObjectListTest, ReorderingKeepsTheSelectedRecord)
{
    build(6, true);
    list.ReselectIndex = 7;
    list.ReselectPending = true;
    table.SlctCol = 5;
    host.selected.clear();
    list.BuildObjectList(3, false);
    // By subscriber record 7 stands in row 4.
    EXPECT_EQ(host.selected.back().row, 4);
    EXPECT_FALSE(list.ReselectPending);
    // SelectObjectByNumber: the row of record 4, through column 2 when column 3 is current.
    host.selected.clear();
    list.currentColumn = 3;
    list.SelectObjectByNumber(4);
    EXPECT_EQ(host.selected, (std::vector<Cell>{Cell{6, ws::objectcolumn::Street}, Cell{6, ws::objectcolumn::Group},
                                                Cell{6, ws::objectcolumn::Street}}));
    host.selected.clear();
    list.SelectObjectByNumber(-1);
    EXPECT_TRUE(host.selected.empty());
}

TEST_F(ObjectListTest, RefreshesRewriteTextsAndValuesInPlace)
{
    build(6, true);
    records[2].Street = "Новая";
    records[2].StateText = "Норма";
    list.RefreshObjectListTexts();
    EXPECT_EQ(list.grid.cell(Cell{3, ws::objectcolumn::Street}), "Новая");
    list.setColumnCount(31);
    list.RefreshObjectListValues(false, true);
    EXPECT_EQ(list.grid.cell(Cell{3, ws::objectcolumn::State}), "Норма");
    EXPECT_EQ(list.grid.cell(Cell{8, ws::objectcolumn::State}), "Отключен");
    EXPECT_EQ(list.grid.cell(Cell{8, ws::objectcolumn::Ta}), ""); // switched off: no values
}

TEST_F(ObjectListTest, GroupRefreshMarksAndListsErrors)
{
    build(2, true, true);
    list.ToggleGroup(1);
    list.BuildObjectList(1, false);   // Восток open: rows 2-4 its members
    // Север's member recovers, Запад's contract member fails.
    records[7].StateText = "Норма";
    records[2].StateText = "УТЕЧКА";
    table.SlctRow = 2;
    ws::GroupRefreshResult all = list.RefreshGroupsAndErrors(false);
    EXPECT_TRUE(all.ran);
    EXPECT_EQ(all.errorRecords, (std::vector<int>{1, 2, 6}));
    EXPECT_EQ(rows(), (Rows{"[Восток|Error]", "0", "1", "3", "[Запад|Error]", "[Север|]", "6"}));
    // Only the current row's group.
    ws::GroupRefreshResult current = list.RefreshGroupsAndErrors(true);
    EXPECT_EQ(current.errorRecords, (std::vector<int>{1}));
    EXPECT_EQ(list.GroupOpenFlags, (std::vector<signed char>{0, 1, 0, 0}));
    // Север's only member has no word yet (never read, or new to the records): the group
    // is not shown as in order; a word of the next pass marks it again.
    records[7].StateText.clear();
    list.RefreshGroupsAndErrors(false);
    EXPECT_EQ(rows(), (Rows{"[Восток|Error]", "0", "1", "3", "[Запад|Error]", "[Север|Unread]", "6"}));
    records[7].StateText = "Норма";
    list.RefreshGroupsAndErrors(false);
    EXPECT_EQ(rows(), (Rows{"[Восток|Error]", "0", "1", "3", "[Запад|Error]", "[Север|]", "6"}));
    // Nothing while a build runs.
    list.ListRebuilding = true;
    EXPECT_FALSE(list.RefreshGroupsAndErrors(false).ran);
}
