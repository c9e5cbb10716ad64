// The object editor's rules without widgets: grid clicks with scripted prompts, the
// row count that follows the device type, the link panels, the OK button's checks
// and the slot decisions.
#include "platform/prompter.h"
#include "workstation/views/objecteditor.h"

#include <gtest/gtest.h>

using namespace ws;

namespace {

// Row 0 of the heat grid is the heading, so the four heat systems sit in rows 1 to 4. Row 1 is
// filled as an existing system in use, row 2 as an unused one, and rows 3 and 4 keep what
// setHeatSystemCount gave them.
struct EditorRulesTest : ::testing::Test {
    ScriptedPrompter prompts;
    ObjectEditorData d;
    void SetUp() override
    {
        setPrompter(&prompts);
        setHeatSystemCount(d, 4);
        // FillHeatSystemRow has no type argument and takes the type text from RowSystemType, so it
        // is set before row 1 is filled and cleared before row 2. Otherwise row 2 would get "ЦО"
        // too.
        d.RowSystemType = QStringLiteral("ЦО");
        FillHeatSystemRow(d, 1, true, false, 1.5f, 20.0f, true, 100, 200, true);
        d.RowSystemType.clear();
        FillHeatSystemRow(d, 2, false, false, 1.5f, 20.0f, false, 100, 200, false);
    }
    // The installed prompter is a member of the fixture, so the global pointer is dropped before
    // that member is destroyed.
    void TearDown() override { setPrompter(nullptr); }

};

TEST_F(EditorRulesTest, FilledRowShowsItsFlagsAndNumbers)
{
    EXPECT_EQ(d.heat.cell(Cell{1, HeatCol::InUse}), "1");
    EXPECT_EQ(d.heat.cell(Cell{1, HeatCol::Number}), "1");
    EXPECT_EQ(d.heat.cell(Cell{1, HeatCol::Type}), "ЦО");
    // Limits are shown with one decimal and a decimal comma, so 20.0f becomes "20,0"; coordinates
    // are shown as whole numbers.
    EXPECT_EQ(d.heat.cell(Cell{1, HeatCol::Wmin}), "1,5");
    EXPECT_EQ(d.heat.cell(Cell{1, HeatCol::Wmax}), "20,0");
    EXPECT_EQ(d.heat.cell(Cell{1, HeatCol::X}), "100");
    EXPECT_EQ(d.heat.cell(Cell{1, HeatCol::Exists}), "1");
    EXPECT_EQ(d.heat.cell(Cell{2, HeatCol::InUse}), "0");
    EXPECT_EQ(d.heat.cell(Cell{2, HeatCol::Exists}), "0");
}

TEST_F(EditorRulesTest, RowCountFollowsTheDeviceTypeAndKeepsHiddenRows)
{
    // heatRowCount includes the heading, so one system gives 2 and six give 7. Row 3 is out of
    // range at the lower count, yet its comment is back when the count grows. Row 6 appears with
    // its number filled in and InUse blank, not "0".
    d.heat.setCell(Cell{3, HeatCol::Comment}, "третья");
    setHeatSystemCount(d, 1);
    EXPECT_EQ(d.heatRowCount, 2);
    setHeatSystemCount(d, 6);
    EXPECT_EQ(d.heatRowCount, 7);
    EXPECT_EQ(d.heat.cell(Cell{3, HeatCol::Comment}), "третья");
    EXPECT_EQ(d.heat.cell(Cell{6, HeatCol::Number}), "6");
    EXPECT_EQ(d.heat.cell(Cell{6, HeatCol::InUse}), "");
}

TEST_F(EditorRulesTest, HeadingClickWritesEveryRowAndRejectsBadNumbers)
{
    // The blank answer is asked again without a message, while "abc" first brings up the error
    // text. That makes four prompts for three answers: question, question, error, question. The
    // accepted "2,5" then goes into rows 1 to 4, because row 0 was clicked.
    prompts.inputs = {"  ", "abc", "2,5"};
    editHeatCell(d, Cell{0, HeatCol::Wmin});
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(d.heat.cell(Cell{r, HeatCol::Wmin}), "2,5") << r;
    EXPECT_EQ(prompts.askedTexts(),
              QStringList({"Укажите значение:", "Укажите значение:", "Некорректное значение Wmin", "Укажите значение:"}));
    EXPECT_EQ(prompts.asked[0].caption, "Изменить Wmin для всех систем");
}

TEST_F(EditorRulesTest, CancelAfterARejectedNumberChangesNothing)
{
    // Once the single scripted answer is used up, the next question counts as cancelled. The
    // rejected "12x" must not have reached the cell by then, so X is still "100".
    prompts.inputs = {"12x"};   // then cancelled
    editHeatCell(d, Cell{1, HeatCol::X});
    EXPECT_EQ(d.heat.cell(Cell{1, HeatCol::X}), "100");
}

TEST_F(EditorRulesTest, EmptyAnswerIsAcceptedOnlyForTheComment)
{
    prompts.inputs = {""};
    editHeatCell(d, Cell{1, HeatCol::Comment});
    EXPECT_EQ(d.heat.cell(Cell{1, HeatCol::Comment}), "");
    EXPECT_EQ(prompts.asked.size(), 1);
    // The comment of a pulse input does not take an empty answer, unlike the heat system's comment
    // above: the first answer is refused and the second one is stored.
    prompts.inputs = {"", "новый"};
    editPulseCell(d, Cell{1, PulseCol::Comment});
    EXPECT_EQ(d.pulses.cell(Cell{1, PulseCol::Comment}), "новый");
}

TEST_F(EditorRulesTest, ClicksByColumn)
{
    // The cases share one d and run in order, each on its own cell. InUse, Off and WControl flip
    // at a click; Number, Scheme and Exists stay as they are. Type and Picker leave the cell alone
    // and return the step that the caller has to carry out. A click on the Comment heading changes
    // nothing.
    const struct { int row, column; CellFollowUp result; const char *cellAfter; } cases[] = {
        {1, HeatCol::InUse, CellFollowUp::Done, "0"},
        {1, HeatCol::Off, CellFollowUp::Done, "1"},
        {1, HeatCol::WControl, CellFollowUp::Done, "0"},
        {1, HeatCol::Number, CellFollowUp::Done, "1"},
        {1, HeatCol::Scheme, CellFollowUp::Done, ""},
        {1, HeatCol::Exists, CellFollowUp::Done, "1"},
        {1, HeatCol::Type, CellFollowUp::ShowTypeList, "ЦО"},
        {1, HeatCol::Picker, CellFollowUp::PickPosition, ""},
        {0, HeatCol::Comment, CellFollowUp::Done, "Комментарий"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(editHeatCell(d, Cell{c.row, c.column}), c.result) << c.column;
        EXPECT_EQ(d.heat.cell(Cell{c.row, c.column}), QString::fromUtf8(c.cellAfter)) << c.column;
    }
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(EditorRulesTest, ValveOnlyWhileAHeatSystemIsOn)
{
    d.valves.setCell(Cell{1, ValveCol::Address}, "00001A2B");
    // Row 1 is the one heat system in use, so setting its Off flag leaves none on. The valve is
    // refused with a message and its cell stays blank, not "0".
    d.heat.setCell(Cell{1, HeatCol::Off}, "1");
    editValveCell(d, Cell{1, ValveCol::Controlled}, false);
    EXPECT_EQ(d.valves.cell(Cell{1, ValveCol::Controlled}), "");
    EXPECT_EQ(prompts.askedTexts(), QStringList({"Для управления РВ-Л необходимо включить тепловую систему."}));
    d.heat.setCell(Cell{1, HeatCol::Off}, "0");
    editValveCell(d, Cell{1, ValveCol::Controlled}, false);
    EXPECT_EQ(d.valves.cell(Cell{1, ValveCol::Controlled}), "1");
    d.heat.setCell(Cell{1, HeatCol::InUse}, "0");
    editValveCell(d, Cell{1, ValveCol::Controlled}, false);   // off is always allowed
    EXPECT_EQ(d.valves.cell(Cell{1, ValveCol::Controlled}), "0");
    // On the heading the last argument decides: with false the caller is told to request the valve
    // list, with true there is nothing left to do.
    EXPECT_EQ(editValveCell(d, Cell{0, ValveCol::Controlled}, false), CellFollowUp::RequestValveList);
    EXPECT_EQ(editValveCell(d, Cell{0, ValveCol::Controlled}, true), CellFollowUp::Done);
    EXPECT_EQ(editValveCell(d, Cell{1, ValveCol::Address}, false), CellFollowUp::Done);
}

TEST(LinkPanelsTest, ByLinkKind)
{
    EXPECT_FALSE(linkPanels(0).serial || linkPanels(0).network || linkPanels(0).archive);
    EXPECT_TRUE(linkPanels(1).network && linkPanels(1).archive && !linkPanels(1).serial);
    EXPECT_TRUE(linkPanels(2).serial && linkPanels(2).archive && !linkPanels(2).network);
    // With no link kind chosen (-1) the serial panel is shown, not the network one.
    EXPECT_TRUE(linkPanels(-1).serial && !linkPanels(-1).network);
}

TEST(LinkKindsTest, TheMetersOwnPortJoinsTheOfferedOnesInNumberOrder)
{
    const QStringList base = {"Без обмена", "ETHERNET"};
    // Ports are ordered by number, not as text: COM8 goes before COM9 and COM10, though as text
    // "COM10" would come first. Port 0 adds nothing, a port already offered is not doubled, and an
    // empty offer still yields the two base entries.
    const struct {
        QStringList offered;
        int comPort;
        QStringList links;
    } cases[] = {
        {base + QStringList{"COM1", "COM3"}, 7, base + QStringList{"COM1", "COM3", "COM7"}},
        {base + QStringList{"COM1", "COM3"}, 2, base + QStringList{"COM1", "COM2", "COM3"}},
        {base + QStringList{"COM1", "COM3"}, 3, base + QStringList{"COM1", "COM3"}},
        {base + QStringList{"COM1", "COM3"}, 0, base + QStringList{"COM1", "COM3"}},
        {base + QStringList{"COM9", "COM10"}, 8, base + QStringList{"COM8", "COM9", "COM10"}},
        {base + QStringList{"COM9", "COM10"}, 12, base + QStringList{"COM9", "COM10", "COM12"}},
        {base, 7, base + QStringList{"COM7"}},
        {{}, 7, base + QStringList{"COM7"}},
        {{}, 0, base},
    };
    for (const auto &c : cases)
        EXPECT_EQ(linkKindsWithPort(c.offered, c.comPort), c.links) << c.offered.join(',').toStdString() << c.comPort;

    const QStringList links = base + QStringList{"COM1", "COM7"};
    // A non-zero ComPort wins over whatever TcpPort holds, so {7, -25} is COM7 at index 3. Without
    // a port, TcpPort -25 means no exchange and the other values, 0 included, mean ETHERNET.
    const struct { int comPort, tcpPort, index; } stored[] = {{7, 0, 3}, {7, -25, 3}, {0, -25, 0}, {0, 0, 1}, {0, 4001, 1}};
    for (const auto &c : stored) {
        const ListChoice kind = storedLinkKind(links, c.comPort, c.tcpPort);
        EXPECT_EQ(kind.index, c.index) << c.comPort << " " << c.tcpPort;
        EXPECT_EQ(kind.text, links[c.index]);
    }
}

TEST_F(EditorRulesTest, ChecksInOrder)
{
    const QString p = "Для сохранения базы данных необходимо ";
    // Only the first failed check is reported: with group and street both empty the message names
    // the group. A missing protocol is reported as link parameters on a serial link, but has its
    // own message on ETHERNET, after address and ZUNET. Wmin "x" passes once WControl is "0".
    const struct { std::function<void(ObjectEditorData &)> change; QString message; } cases[] = {
        {[](ObjectEditorData &) {}, ""},
        {[](ObjectEditorData &e) { e.group.clear(); e.street.clear(); }, p + "указать название группы."},
        {[](ObjectEditorData &e) { e.house.clear(); }, p + "указать адрес счетчика."},
        {[](ObjectEditorData &e) { e.number.clear(); }, p + "указать номер счетчика."},
        {[](ObjectEditorData &e) { e.deviceType = {}; }, p + "указать тип счетчика."},
        {[](ObjectEditorData &e) { e.link = {}; }, p + "указать параметры связи."},
        {[](ObjectEditorData &e) { e.protocol = -1; }, p + "указать параметры связи."},
        {[](ObjectEditorData &e) { e.link = {1, "ETHERNET", 0}; e.tcpPort = "2001"; }, p + "указать параметры связи."},
        {[](ObjectEditorData &e) { e.link = {1, "ETHERNET", 0}; e.tcpPort = "2001"; e.ipAddress = "127.0.0.1"; },
         p + "указать номер ZUNET."},
        {[](ObjectEditorData &e) {
             // The ZUNET number "0" counts as given, so the check gets as far as the protocol.
             e.link = {1, "ETHERNET", 0}; e.tcpPort = "1"; e.ipAddress = "127.0.0.1"; e.zunet = "0"; e.protocol = -1;
         }, p + "указать протокол."},
        {[](ObjectEditorData &e) { e.heat.setCell(Cell{1, HeatCol::Type}, ""); }, p + "указать тип тепловой системы."},
        {[](ObjectEditorData &e) { e.heat.setCell(Cell{1, HeatCol::Wmin}, "x"); }, "Проверьте значения Wmin и Wmax."},
        {[](ObjectEditorData &e) { e.heat.setCell(Cell{1, HeatCol::Wmin}, "x"); e.heat.setCell(Cell{1, HeatCol::WControl}, "0"); }, ""},
        {[](ObjectEditorData &e) { e.heat.setCell(Cell{1, HeatCol::Wmin}, "30"); },
         "Проверьте значения Wmin и Wmax.\nWmin не может быть больше Wmax."},
        // An empty limit is no limit, with the check on too.
        {[](ObjectEditorData &e) { e.heat.setCell(Cell{1, HeatCol::Wmin}, ""); e.heat.setCell(Cell{1, HeatCol::Wmax}, " "); }, ""},
        {[](ObjectEditorData &e) { e.heat.setCell(Cell{1, HeatCol::Wmin}, "30"); e.heat.setCell(Cell{1, HeatCol::Wmax}, ""); }, ""},
        {[](ObjectEditorData &e) { e.heat.setCell(Cell{1, HeatCol::Y}, ""); }, p + "указать координаты счетчика."},
        {[](ObjectEditorData &e) { e.heat.setCell(Cell{1, HeatCol::InUse}, "0"); }, p + "включить тепловую систему."},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Each case starts from a fresh copy that passes all checks, so the message comes from its
        // own change alone. Row 1 is the one system in use, which is why the heat cases edit that
        // row.
        ObjectEditorData e = d;
        e.group = "Восток"; e.street = "Лесная"; e.house = "1"; e.number = "111";
        e.deviceType = {0, "Дравел", 1}; e.link = {2, "COM1", 0}; e.protocol = 0;
        c.change(e);
        EXPECT_EQ(checkForSave(e), c.message) << n++;
    }
}

TEST_F(EditorRulesTest, SlotDecisions)
{
    // Slots count from 1 and HeatSystemKeys from 0, so slot 6 reads key [5]. Within the four rows
    // the flags decide: slot 3 exists but is not in use, so it is deleted even though its key is
    // kNoRow. Past them the key decides: slot 5 has none, slot 6 has 15.
    d.HeatSystemKeys.fill(kNoRow);
    d.HeatSystemKeys[0] = 10;
    d.HeatSystemKeys[5] = 15;    // beyond the four rows of the device type: deleted
    d.heat.setCell(Cell{3, HeatCol::Exists}, "1");
    EXPECT_EQ(slotAction(d, 1), SlotAction::Save);
    EXPECT_EQ(slotAction(d, 2), SlotAction::Nothing);
    EXPECT_EQ(slotAction(d, 3), SlotAction::Delete);
    EXPECT_EQ(slotAction(d, 4), SlotAction::Nothing);
    EXPECT_EQ(slotAction(d, 5), SlotAction::Nothing);
    EXPECT_EQ(slotAction(d, 6), SlotAction::Delete);
}

TEST(Hex8Test, EightUpperCaseDigits)
{
    // 6699 is 0x1A2B, padded with zeros to eight digits.
    EXPECT_EQ(hex8(6699), "00001A2B");
    EXPECT_EQ(hex8(0x1F345678), "1F345678");
}

} // namespace
