// The object actions' decisions and writes over a real database: the Dravel meter of
// the editor fixture (heat systems 0 and 2 of number 12345678 at Лесная 1) and
// another meter beside it that no action on the first may touch.
#include "editorfixture.h"
#include "workstation/views/objectactions.h"

#include <gtest/gtest.h>

using namespace ws;

namespace {

// Runs the object actions against a real database and compares the stored rows before and after,
// while the plain rules on resuming, free slots and new objects are tested without one. The
// fixture adds a second meter on the same street, so an action that reaches too far shows up in
// its row. Rows are read back in key order, which gives each heat system a fixed place in the
// expected strings. Several tests install a trigger that refuses one row and then check that the
// whole action was undone.
struct ObjectActionsTest : EditorDbFixture {
    // The selected row is heat system 2, not the meter's first row, so a lookup of the exact row
    // and a lookup of the meter give different keys.
    ActionRow meter{"0", "Лесная", "1", "12345678", "Дравел", "2", "ГВС"};
    int otherKey = 0;

    void SetUp() override
    {
        EditorDbFixture::SetUp();
        insert("Список_счетчиков", {{"Улица", "Лесная"}, {"Дом", "3"}, {"Type", 1}, {"Number", 777}, {"Nk", "0"},
                                    {"Telephon", "111"}, {"отключен", false}});
        // The row just added has the highest key, so the other meter comes last in lists ordered
        // by key.
        otherKey = scalar("SELECT max(\"Код_сч\") FROM \"Список_счетчиков\"").toInt();
        // The other meter gets its rows in both detail tables too; otherwise a delete that wrongly
        // reached them would go unnoticed.
        insert("Сост_сч", {{"код_сч", otherKey}});
        insert("Счетчики", {{"код_счетчика", otherKey}});
    }

    int count(const char *table) { return scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QString::fromUtf8(table))).toInt(); }
    // The places are heat system 0, heat system 2 and the other meter: "1,0,0" means that only
    // heat system 0 is switched off.
    QString offStates() { return scalarList("SELECT \"отключен\" FROM \"Список_счетчиков\" ORDER BY \"Код_сч\""); }
    QString scalarList(const QString &sql)
    {
        QStringList out;
        QSqlQuery q(db);
        q.exec(sql);
        // NULL is written out as a word, so it cannot be mistaken for an empty text in the joined
        // result.
        while (q.next())
            out << (q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString());
        return out.join(',');
    }
};

MeterState record(int number, const char *type, const char *nk)
{
    // Sets just the number, device type and Nk, the values by which the slot search tells heat
    // systems and meters apart.
    MeterState r;
    r.Number = number;
    r.DeviceTypeName = QString::fromUtf8(type);
    r.Nk = QString::fromUtf8(nk);
    return r;
}

} // namespace

TEST(ObjectActionsRules, ResumePlanPerAction)
{
    struct Case { ObjectAction action; bool refilter, rebuild, buildWhenHidden; };
    // Adding or deleting rows needs a new filter and a new list, the actions on all meters need
    // only the filter, and switching a single object builds the list only when switched-off
    // objects are hidden.
    const Case cases[] = {
        {ObjectAction::AddSch, true, true, false},    {ObjectAction::AddTs, true, true, false},
        {ObjectAction::DelTs, true, true, false},     {ObjectAction::OffOnAll, true, false, false},
        {ObjectAction::AddTelAll, true, false, false}, {ObjectAction::OffSch, false, false, true},
        {ObjectAction::OffOnSch, false, false, true},
    };
    for (const Case &c : cases) {
        const ResumePlan p = resumePlan(c.action);
        EXPECT_EQ(p.refilterBefore, c.refilter) << int(c.action);
        EXPECT_EQ(p.rebuildListAfter, c.rebuild) << int(c.action);
        EXPECT_EQ(p.buildListWhenOffHidden, c.buildWhenHidden) << int(c.action);
    }
}

TEST(ObjectActionsRules, FreeHeatSystemSlot)
{
    struct Case { std::vector<MeterState> records; int expected; };
    // The result is the lowest free number from 0 to 3: with 0, 1 and 3 taken it is 2, and with
    // all four taken it is -1.
    const Case cases[] = {
        {{record(5, "Дравел", "0"), record(5, "Дравел", "1"), record(5, "Дравел", "3")}, 2},
        {{record(5, "Дравел", "0"), record(5, "Дравел", "1"), record(5, "Дравел", "2"), record(5, "Дравел", "3")}, -1},
        // Heat systems 4..7 are not counted.
        {{record(5, "Дравел", "4"), record(5, "Дравел", "5"), record(5, "Дравел", "6"), record(5, "Дравел", "7")}, 0},
        // Another number or device type is another meter.
        {{record(6, "Дравел", "0"), record(5, "КМ-5", "0"), record(5, "Дравел", "1")}, 0},
        {{}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FreeHeatSystemSlot(c.records, "5", "Дравел"), c.expected);
}

TEST(ObjectActionsRules, NewObjectMapPointDividesFirst)
{
    // 32767 div 4 is 8191, and 8191 * 100 = 819100. Multiplying first would give 3276700 div 4 =
    // 819175, a different point. A zoom value of 0 gives (0, 0) instead of a division by zero.
    EXPECT_EQ(newObjectMapPoint(4, {100, 50}), QPoint(819100, 409550));
    EXPECT_EQ(newObjectMapPoint(8191, {100, 50}), QPoint(400, 200));   // 32767 div 8191 = 4
    EXPECT_EQ(newObjectMapPoint(3, {1, 2}), QPoint(10922, 21844));
    EXPECT_EQ(newObjectMapPoint(0, {1, 2}), QPoint(0, 0));
}

TEST(ObjectActionsRules, NewObjectDefaults)
{
    const QList<ListChoice> devices = {{0, "Дравел", 1}, {1, "КМ-5", 2}};
    ObjectEditorData d;
    // COM1 is chosen at index 3 although COM3 stands before it. The second object below has no COM
    // port in its list and falls back to index 0.
    prepareNewObject(d, {"Без обмена", "ETHERNET", "COM3", "COM1"}, devices, {819100, 409550});
    EXPECT_EQ(d.link.index, 3);
    EXPECT_EQ(d.link.text, "COM1");
    EXPECT_EQ(d.protocol, 0);
    EXPECT_EQ(d.archiveRate, 2);
    EXPECT_EQ(d.modem, 0);
    EXPECT_EQ(d.ipAddress, "127.0.0.1");
    EXPECT_EQ(d.tcpPort, "2001");
    EXPECT_EQ(d.deviceType.text, "Дравел");
    EXPECT_EQ(d.heatRowCount, 5);
    for (int key : d.HeatSystemKeys)
        EXPECT_EQ(key, kNoRow);
    // Row 0 is left out: the five rows are that one plus four heat systems. Only the first system
    // starts in use, and none exists in the database yet, which matches the kNoRow keys.
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(d.heat.cell(Cell{r, HeatCol::InUse}), r == 1 ? "1" : "0") << r;
        EXPECT_EQ(d.heat.cell(Cell{r, HeatCol::Wmin}), "0,0");   // "0.0" with the decimal comma
        EXPECT_EQ(d.heat.cell(Cell{r, HeatCol::Wmax}), "0,0");
        EXPECT_EQ(d.heat.cell(Cell{r, HeatCol::X}), "819100");
        EXPECT_EQ(d.heat.cell(Cell{r, HeatCol::Y}), "409550");
        EXPECT_EQ(d.heat.cell(Cell{r, HeatCol::Exists}), "0");
        EXPECT_EQ(d.heat.cell(Cell{r, HeatCol::Type}), "");
    }
    ObjectEditorData none;
    prepareNewObject(none, {"Без обмена", "ETHERNET"}, {{0, "КМ-5", 2}}, {});
    EXPECT_EQ(none.link.index, 0);
    EXPECT_EQ(none.heatRowCount, 2);
}

TEST_F(ObjectActionsTest, RowKeysAreExactTexts)
{
    // With true the heat system must match as well, so a row with Nk 1, which this meter lacks, is
    // not found; with false the Nk is ignored.
    EXPECT_EQ(locateSelectedRow(sql(), meter, true), key2);
    EXPECT_EQ(locateSelectedRow(sql(), meter, false), key0);   // the meter's first row
    ActionRow other = meter;
    other.street = "лесная";
    EXPECT_FALSE(locateSelectedRow(sql(), other, false));
    other = meter;
    other.nk = "1";
    EXPECT_FALSE(locateSelectedRow(sql(), other, true));
    // Each pair holds the heat system number and its row key, in rising order of the number.
    const auto rows = locateMeterRows(sql(), meter);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::make_pair(0, key0));
    EXPECT_EQ(rows[1], std::make_pair(2, key2));
    EXPECT_EQ(deleteQuestion(meter), "Удалить объект: \"Лесная 1\" (счетчик № 12345678) ?");
}

TEST_F(ObjectActionsTest, DeleteMeterTakesItsRowsAndTheirDetails)
{
    const int key1 = addMeterRow(1, 1, 0, 0, 0, 0);
    const int key3 = addMeterRow(3, 1, 0, 0, 0, 0);
    // A heat system without its Счетчики row is deleted with what it has.
    exec("DELETE FROM \"Счетчики\" WHERE \"код_счетчика\" = ?", {key3});
    // Counted after the detail row is removed: four heat systems in three tables make 12 rows,
    // less that one gives the 11 expected below. The return value counts heat systems, hence 4.
    const int before = count("Список_счетчиков") + count("Сост_сч") + count("Счетчики");
    EXPECT_EQ(deleteMeter(sql(), meter), 4);
    EXPECT_EQ(before - (count("Список_счетчиков") + count("Сост_сч") + count("Счетчики")), 11);
    for (int key : {key0, key1, key2, key3})
        EXPECT_EQ(scalar("SELECT count(*) FROM \"Сост_сч\" WHERE \"код_сч\" = ?", {key}).toInt(), 0);
    EXPECT_EQ(scalarList("SELECT \"Код_сч\" FROM \"Список_счетчиков\""), QString::number(otherKey));
    EXPECT_EQ(count("Список_РВЛ"), 2);   // the meter's controllers stay
    EXPECT_EQ(count("Список_ИБ"), 1);
    EXPECT_EQ(deleteMeter(sql(), meter), 0);
}

TEST_F(ObjectActionsTest, DeleteMeterFailingDeletesNothing)
{
    // Only heat system 2 is refused, so heat system 0 can already be deleted when the error comes.
    // An unchanged dump shows that this was rolled back.
    exec("CREATE TRIGGER keep BEFORE DELETE ON \"Список_счетчиков\" WHEN old.\"Nk\" = '2'"
         " BEGIN SELECT RAISE(ABORT, 'kept'); END");
    const QString before = dumpAll();
    EXPECT_THROW(deleteMeter(sql(), meter), EditorDbError);
    EXPECT_EQ(dumpAll(), before);
}

TEST_F(ObjectActionsTest, ToggleTellsWhenTheMeterIsAllOff)
{
    // The result is true only once no heat system of the meter is left on: switching off 0 leaves
    // 2 on, switching off 2 completes it, and switching 0 back on ends it.
    EXPECT_FALSE(toggleHeatSystem(sql(), key0, meter));
    EXPECT_EQ(offStates(), "1,0,0");
    EXPECT_TRUE(toggleHeatSystem(sql(), key2, meter));
    EXPECT_EQ(offStates(), "1,1,0");
    EXPECT_FALSE(toggleHeatSystem(sql(), key0, meter));
    EXPECT_EQ(offStates(), "0,1,0");
}

TEST_F(ObjectActionsTest, SwitchMeterFollowsHeatSystemZero)
{
    // The new state is the opposite of heat system 0's and is written to both rows of the meter,
    // so written is 2.
    MeterSwitch s = switchMeter(sql(), meter);
    EXPECT_TRUE(s.off);
    EXPECT_EQ(s.written, 2);
    EXPECT_EQ(offStates(), "1,1,0");
    s = switchMeter(sql(), meter);
    EXPECT_FALSE(s.off);
    EXPECT_EQ(offStates(), "0,0,0");
    // Without heat system 0 the meter is always switched on.
    exec("UPDATE \"Список_счетчиков\" SET \"отключен\" = 1");
    // With the first row gone two places remain: heat system 2 is switched on, and the other meter
    // keeps the 1 set just before.
    exec("DELETE FROM \"Список_счетчиков\" WHERE \"Код_сч\" = ?", {key0});
    s = switchMeter(sql(), meter);
    EXPECT_FALSE(s.off);
    EXPECT_EQ(offStates(), "0,1");
}

TEST_F(ObjectActionsTest, SwitchAllIsAllOrNothing)
{
    // True means switch everything off, and it is proposed as long as one row is still on. With no
    // rows at all there is no target, as the last check shows.
    EXPECT_EQ(switchAllTarget(sql()), std::optional<bool>(true));
    switchAll(sql(), true);
    EXPECT_EQ(offStates(), "1,1,1");
    EXPECT_EQ(switchAllTarget(sql()), std::optional<bool>(false));
    exec("UPDATE \"Список_счетчиков\" SET \"отключен\" = 0 WHERE \"Код_сч\" = ?", {key2});
    EXPECT_EQ(switchAllTarget(sql()), std::optional<bool>(true));   // one row on is enough

    // The refused row has a key between the other two, so a row may have been changed before the
    // failure; "1,0,1" shows that no such change remains.
    exec("CREATE TRIGGER fail BEFORE UPDATE ON \"Список_счетчиков\" WHEN old.\"Код_сч\" = " + QString::number(key2)
         + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(switchAll(sql(), false), EditorDbError);
    EXPECT_EQ(offStates(), "1,0,1");

    exec("DROP TRIGGER fail");
    exec("DELETE FROM \"Список_счетчиков\"");
    EXPECT_FALSE(switchAllTarget(sql()));
}

TEST_F(ObjectActionsTest, TelephoneProposalAndWrite)
{
    // Gives heat system 2 a number of its own, so the proposal for the exact row (222) differs
    // from the one for the meter's first row (555).
    exec("UPDATE \"Список_счетчиков\" SET \"Telephon\" = '222' WHERE \"Код_сч\" = ?", {key2});
    EXPECT_EQ(telephoneProposal(sql(), meter, true), "222");
    EXPECT_EQ(telephoneProposal(sql(), meter, false), "555");
    ActionRow wrongSystem = meter;
    wrongSystem.systemType = "ЦО";   // heat system 2 is ГВС
    EXPECT_EQ(telephoneProposal(sql(), wrongSystem, true), "");
    // Unlike the other actions on telephones, this write covers the other meter too, whose number
    // was 111.
    setAllTelephones(sql(), "8-800");
    EXPECT_EQ(scalarList("SELECT \"Telephon\" FROM \"Список_счетчиков\""), "8-800,8-800,8-800");
    // The refusal hits the other meter's row, so the check fails if the first meter's rows keep
    // the new number.
    exec("CREATE TRIGGER fail BEFORE UPDATE ON \"Список_счетчиков\" WHEN old.\"Код_сч\" = " + QString::number(otherKey)
         + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(setAllTelephones(sql(), "1"), EditorDbError);
    EXPECT_EQ(scalarList("SELECT \"Telephon\" FROM \"Список_счетчиков\""), "8-800,8-800,8-800");
}
