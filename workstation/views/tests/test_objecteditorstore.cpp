// The object editor against a real database: the opener's edge cases, the save of
// one transaction (device type change, kept device codes, a number that does not
// convert, a failing write), the pulse-input rows and the valve-controller rows.
#include "editorfixture.h"
#include "platform/prompter.h"
#include "workstation/views/objecteditorstore.h"
#include "workstation/views/pulseinputs.h"
#include "workstation/views/valvecontrollers.h"

#include <QPoint>
#include <QRegularExpression>
#include <QSqlRecord>

using namespace ws;

namespace {

// The tests compare positions in this list: 0 is no exchange, 1 the network, 2 COM1 and 3 COM3. A
// stored port that is missing here shifts the entries after it.
const QStringList kLinks = {"Без обмена", "ETHERNET", "COM1", "COM3"};

// One meter spread over two heat systems, key0 in slot 0 and key2 in slot 2, with slots 1 and 3
// free. The meter is looked up by street, house, number and device type, so a test that changes
// one of these in the database must keep `meter` in step before it opens or saves.
struct ObjectEditorStoreTest : EditorDbFixture {
    ScriptedPrompter prompts;
    ObjectEditorData d;
    SelectedMeter meter{"Лесная", "1", "12345678", "Дравел"};
    ControlMaskArray masks;

    void SetUp() override
    {
        EditorDbFixture::SetUp();
        setPrompter(&prompts);
        // An entry is a mask and the key of its heat system. Bit 0 set means W control is off, so
        // key0 opens with "0" in that column and key2 with "1".
        masks = {{1, key0}, {0, key2}};
    }
    void TearDown() override
    {
        setPrompter(nullptr);
        EditorDbFixture::TearDown();
    }
    // The device types are read from the database on every call, so a test can change that table
    // first and see the change in the editor.
    bool open(std::optional<QPoint> moved = std::nullopt)
    {
        return openObjectForEditing(sql(), meter, kLinks, deviceTypeChoices(sql()), masks, moved, d);
    }
    // The meter on a network adapter at `ip`, port 2001.
    static MeterLinkValues ethernetLink(const QString &ip, int zunet)
    {
        // The fields not set here keep their defaults; the valve rows written from this link, for
        // example, get ComPort 0.
        MeterLinkValues link;
        link.number = kNumber;
        link.linkKind = 1;
        link.ipAddress = ip;
        link.tcpPort = 2001;
        link.zunet = zunet;
        link.street = "Лесная";
        return link;
    }
    int count(const char *table)
    {
        // A table name cannot be bound as a query parameter, so it is put into the text, in double
        // quotes because some of the names contain spaces.
        return scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QString::fromUtf8(table))).toInt();
    }
};

TEST_F(ObjectEditorStoreTest, OpensHeatSystemsZeroAndTwo)
{
    ASSERT_TRUE(open());
    // Four slots plus the heading. The keys land at the slot numbers, so the gap at slot 1 stays
    // kNoRow instead of being closed up.
    EXPECT_EQ(d.heatRowCount, 5);
    EXPECT_EQ(d.HeatSystemKeys[0], key0);
    EXPECT_EQ(d.HeatSystemKeys[1], kNoRow);
    EXPECT_EQ(d.HeatSystemKeys[2], key2);
    EXPECT_EQ(d.HeatSystemKeys[3], kNoRow);
    const QStringList row1 = {"1", "1", "ЦО", "система 0", "М[2зв]", "0", "1,5", "20,0", "0", "100", "200", "", "1"};
    // A slot without a database row still opens with limits and a position, the same as those of
    // row 1 here. Type, comment and scheme stay blank, and InUse and Exists are "0".
    const QStringList row2 = {"0", "2", "", "", "", "0", "1,5", "20,0", "0", "100", "200", "", "0"};
    const QStringList row3 = {"1", "3", "ГВС", "система 2", "М[2зв]", "0", "2,5", "30,0", "1", "300", "400", "", "1"};
    for (int c = 0; c < HeatCol::Count; ++c) {
        EXPECT_EQ(d.heat.cell(Cell{1, c}), row1[c]) << c;
        EXPECT_EQ(d.heat.cell(Cell{2, c}), row2[c]) << c;
        EXPECT_EQ(d.heat.cell(Cell{3, c}), row3[c]) << c;
    }
    EXPECT_EQ(d.link.index, 3);   // COM3
    EXPECT_EQ(d.deviceType.text, "Дравел");
    EXPECT_EQ(d.deviceType.code, 1);
    EXPECT_EQ(d.protocol, 1);
    EXPECT_EQ(d.modem, 2);
    EXPECT_EQ(d.archiveRate, 1);
    // Pulse inputs: the head named by both heat systems once, then the meter's own head.
    ASSERT_EQ(d.pulses.rowCount(), 4);
    // The meter's own head fills two grid rows from one record, whose texts are joined by a
    // semicolon; the head named by the heat systems fills one. That head has no record yet, so its
    // texts and its Watched cell are blank.
    const QStringList heads = {"00A1B2C3", "1F345678", "1F345678"};
    const QStringList indexes = {"2", "1", "2"};
    const QStringList watched = {"", "0", "1"};
    const QStringList comments = {"", "a", "b"};
    const QStringList state1 = {"", "вкл", "вкл"};
    const QStringList state0 = {"", "выкл", "авария"};
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(d.pulses.cell(Cell{r, PulseCol::Head}), heads[r - 1]);
        EXPECT_EQ(d.pulses.cell(Cell{r, PulseCol::Index}), indexes[r - 1]);
        EXPECT_EQ(d.pulses.cell(Cell{r, PulseCol::Watched}), watched[r - 1]);
        EXPECT_EQ(d.pulses.cell(Cell{r, PulseCol::Comment}), comments[r - 1]);
        EXPECT_EQ(d.pulses.cell(Cell{r, PulseCol::State1}), state1[r - 1]);
        EXPECT_EQ(d.pulses.cell(Cell{r, PulseCol::State0}), state0[r - 1]);
    }
    // Heading plus two controllers. Addresses are stored as numbers and shown as eight hex digits:
    // 6699 is 00001A2B and 8192 is 00002000.
    ASSERT_EQ(d.valves.rowCount(), 3);
    EXPECT_EQ(d.valves.cell(Cell{1, ValveCol::Address}), "00001A2B");
    EXPECT_EQ(d.valves.cell(Cell{1, ValveCol::Controlled}), "1");
    EXPECT_EQ(d.valves.cell(Cell{1, ValveCol::State}), "40");
    EXPECT_EQ(d.valves.cell(Cell{2, ValveCol::Address}), "00002000");
    EXPECT_EQ(d.valves.cell(Cell{2, ValveCol::Controlled}), "0");
    EXPECT_EQ(d.valves.cell(Cell{2, ValveCol::Slot}), "2");
}

TEST_F(ObjectEditorStoreTest, MovedMeterShowsThePickedPoint)
{
    // The picked point replaces the position in all four rows, both in those with stored
    // coordinates and in the free slots.
    ASSERT_TRUE(open(QPoint(7, 9)));
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(d.heat.cell(Cell{r, HeatCol::X}), "7") << r;
        EXPECT_EQ(d.heat.cell(Cell{r, HeatCol::Y}), "9") << r;
    }
}

TEST_F(ObjectEditorStoreTest, LinkKindFromPortFields)
{
    // COM7 is not offered (held by the exchange program, or not in [ComPorts]): it is
    // shown as stored, after COM3.
    const struct { int comPort, tcpPort, kind; const char *text; } cases[] = {
        {3, 0, 3, "COM3"}, {7, 0, 4, "COM7"}, {2, 0, 3, "COM2"}, {0, -25, 0, "Без обмена"}, {0, 2001, 1, "ETHERNET"}};
    for (const auto &c : cases) {
        // The update has no WHERE, so both heat-system rows get the same port fields, as rows of
        // one meter should.
        exec("UPDATE \"Список_счетчиков\" SET \"ComPort\" = ?, \"TcpPort\" = ?", {c.comPort, c.tcpPort});
        // Fresh data for each case, so that a port added to linkKinds by the previous one cannot
        // be mistaken for this one's.
        d = ObjectEditorData();
        ASSERT_TRUE(open());
        EXPECT_EQ(d.link.index, c.kind) << c.comPort << " " << c.tcpPort;
        EXPECT_EQ(d.link.text, c.text);
        EXPECT_EQ(d.linkKinds.value(c.kind), c.text);
        // COM2 takes index 3, between COM1 and COM3, and the list grows by one. For a port that is
        // offered, and for the two kinds without a port, the size stays that of kLinks.
        EXPECT_EQ(d.linkKinds.size(), kLinks.size() + (kLinks.contains(c.text) ? 0 : 1));
    }
}

TEST_F(ObjectEditorStoreTest, ASaveThatLeavesTheLinkKeepsAPortNotOffered)
{
    // The link is serial, but the network fields are filled as well. A save that rebuilt the link
    // from what the editor shows could blank them, so all eight columns are compared before and
    // after.
    exec("UPDATE \"Список_счетчиков\" SET \"ComPort\" = 7, \"IPadr\" = '10.0.0.5', \"TcpPort\" = 4001,"
         " \"ZUNETadr\" = 9000001, \"IpProtocol\" = 1");
    const auto linkFields = [&] {
        QStringList rows;
        QSqlQuery q(db);
        q.exec("SELECT \"ComPort\", \"Protocol\", \"Modem\", \"IPadr\", \"TcpPort\", \"ZUNETadr\", \"IpProtocol\","
               " \"ArhivRate\" FROM \"Список_счетчиков\" ORDER BY rowid");
        while (q.next()) {
            QStringList f;
            for (int i = 0; i < 8; ++i)
                f << q.value(i).toString();
            rows << f.join('|');
        }
        return rows;
    };
    const QStringList before = linkFields();
    // Meter fields are repeated in each heat system's row, hence two equal lines. Checking them
    // here shows that the setup took effect before the save is judged.
    ASSERT_EQ(before, QStringList({"7|1|2|10.0.0.5|4001|9000001|1|1", "7|1|2|10.0.0.5|4001|9000001|1|1"}));
    ASSERT_TRUE(open());
    d.telephone = "8-800";
    ASSERT_EQ(saveEditedObject(sql(), d, meter).result, SaveOutcome::Saved);
    EXPECT_EQ(linkFields(), before);
    // The new telephone number in both rows proves that the save did write, so the unchanged link
    // fields are not the result of a save that did nothing.
    EXPECT_EQ(scalar("SELECT count(*) FROM \"Список_счетчиков\" WHERE \"Telephon\" = '8-800'").toInt(), 2);
}

TEST_F(ObjectEditorStoreTest, HeatPowerLimitsAreWrittenOnlyWhereTheOperatorChangedThem)
{
    // Heat system 0: no limits set; heat system 2: a max the one-decimal text rounds.
    exec("UPDATE \"Сост_сч\" SET \"Wmin\" = NULL, \"Wmax\" = NULL WHERE \"код_сч\" = ?", {key0});
    exec("UPDATE \"Сост_сч\" SET \"Wmax\" = 0.53 WHERE \"код_сч\" = ?", {key2});
    exec("UPDATE \"Список_счетчиков\" SET \"Абонент\" = NULL, \"ArhivRate\" = NULL");   // the meter's, never set
    const auto limits = [&] {
        QStringList rows;
        QSqlQuery q(db);
        q.exec("SELECT \"Wmin\", \"Wmax\" FROM \"Сост_сч\" ORDER BY \"код_сч\"");
        while (q.next())
            rows << (q.value(0).isNull() ? "NULL" : q.value(0).toString()) + '|'
                        + (q.value(1).isNull() ? "NULL" : q.value(1).toString());
        return rows;
    };
    ASSERT_TRUE(open());
    EXPECT_EQ(d.heat.cell(Cell{1, HeatCol::Wmin}), "");
    EXPECT_EQ(d.heat.cell(Cell{1, HeatCol::Wmax}), "");
    EXPECT_EQ(d.heat.cell(Cell{3, HeatCol::Wmax}), "0,5");

    // OK with nothing changed: every object row as it was, NULLs included (the heads
    // and valves are written anew by every save).
    const auto objectRows = [&] {
        const QStringList rows = dumpAll().split('\n');
        return rows.filter(QRegularExpression("^(Список_счетчиков|Сост_сч|Счетчики):")).join('\n').toStdString();
    };
    const std::string before = objectRows();
    ASSERT_EQ(saveEditedObject(sql(), d, meter).result, SaveOutcome::Saved);
    EXPECT_EQ(objectRows(), before);
    EXPECT_EQ(limits(), QStringList({"NULL|NULL", "2.5|0.53"}));

    // Changed cells are written as shown; an emptied one becomes NULL.
    d.heat.setCell(Cell{1, HeatCol::Wmin}, "0,2");
    d.heat.setCell(Cell{3, HeatCol::Wmax}, "");
    // A second save from the same d, so the comparison with the stored values must still work
    // after the first. Wmin of system 0 becomes 0.2 and its untouched Wmax stays NULL; system 2
    // loses its 0.53 and keeps Wmin 2.5.
    ASSERT_EQ(saveEditedObject(sql(), d, meter).result, SaveOutcome::Saved);
    EXPECT_EQ(limits(), QStringList({"0.2|NULL", "2.5|NULL"}));
}

TEST_F(ObjectEditorStoreTest, NoRowForAnySlot)
{
    meter.number = "999";
    EXPECT_FALSE(open());
}

TEST_F(ObjectEditorStoreTest, DravelToKm5DeletesHeatSystemsOneToThreeWithTheirRows)
{
    // This row takes slot 3, so the change to one heat system has two slots to remove: slot 2 with
    // its detail rows and slot 3 without.
    exec("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\") VALUES ('Лесная', '1', 1, ?, '3')",
         {kNumber});   // no detail rows: deleted without waiting for them
    ASSERT_TRUE(open());
    d.deviceType = choiceWithCode(deviceTypeChoices(sql()), 2);
    ASSERT_EQ(d.deviceType.text, "КМ-5");
    // Assigning the device type does not change the row count, so it is set here as well. Slots
    // beyond the count that hold a key are deleted by the save; with the old count they would be
    // kept.
    setHeatSystemCount(d, 1);
    const SaveOutcome out = saveEditedObject(sql(), d, meter);
    ASSERT_EQ(out.result, SaveOutcome::Saved) << out.error.toStdString();
    EXPECT_TRUE(out.rowsChanged);
    EXPECT_EQ(count("Список_счетчиков"), 1);
    EXPECT_EQ(count("Сост_сч"), 1);
    EXPECT_EQ(count("Счетчики"), 1);
    EXPECT_EQ(scalar("SELECT \"Type\" FROM \"Список_счетчиков\"").toInt(), 2);
}

TEST_F(ObjectEditorStoreTest, ChosenDeviceTypeKeepsItsCode)
{
    // Codes 1, 4, 5, 6: the third entry ("SA-94" here) is code 5, not position 3.
    exec("DELETE FROM \"Тип прибора\" WHERE \"Код\" IN (2, 3)");
    ASSERT_TRUE(open());
    const QList<ListChoice> types = deviceTypeChoices(sql());
    ASSERT_EQ(types.size(), 4);
    d.deviceType = types[2];
    EXPECT_EQ(d.deviceType.code, 5);
    ASSERT_EQ(saveEditedObject(sql(), d, meter).result, SaveOutcome::Saved);
    EXPECT_EQ(scalar("SELECT \"Type\" FROM \"Список_счетчиков\" WHERE \"Код_сч\" = ?", {key0}).toInt(), 5);
}

TEST_F(ObjectEditorStoreTest, NothingIsWrittenWhenANumberDoesNotConvert)
{
    // The dump is taken before open(), so the comparison also covers opening, which must not
    // write.
    const QString before = dumpAll();
    // A value can reach the save without having been checked: with WControl "0" checkForSave lets
    // Wmin "x" through, and the ZUNET number "z" stands beside a link without exchange. The save
    // therefore has to convert each number itself and give up on the first that fails.
    const std::function<void(ObjectEditorData &)> faults[] = {
        [](ObjectEditorData &e) { e.number = "12a"; },
        [](ObjectEditorData &e) { e.heat.setCell(Cell{3, HeatCol::Wmin}, "x"); e.heat.setCell(Cell{3, HeatCol::WControl}, "0"); },
        [](ObjectEditorData &e) { e.link = {1, "ETHERNET", 0}; e.tcpPort = "20o1"; },
        [](ObjectEditorData &e) { e.link = {0, "Без обмена", 0}; e.zunet = "z"; },
    };
    ASSERT_TRUE(open());
    for (const auto &fault : faults) {
        ObjectEditorData e = d;
        fault(e);
        // The new system makes the failed save one that would also have inserted rows. Its key
        // must still be kNoRow afterwards, or the editor would take it for a stored row and later
        // try to update something that does not exist.
        e.heat.setCell(Cell{2, HeatCol::InUse}, "1");   // a new heat system too
        e.heat.setCell(Cell{2, HeatCol::Type}, "ЦО");
        EXPECT_EQ(saveEditedObject(sql(), e, meter).result, SaveOutcome::Failed);
        EXPECT_EQ(e.HeatSystemKeys[1], kNoRow);
        EXPECT_EQ(dumpAll(), before);
    }
}

TEST_F(ObjectEditorStoreTest, AFailingValveWriteRollsEverythingBack)
{
    // The trigger aborts an UPDATE of the valve table, so the failure comes from the database in
    // the middle of the save and not from a value that could be refused beforehand.
    exec("CREATE TRIGGER fail_rvl BEFORE UPDATE ON \"Список_РВЛ\" BEGIN SELECT RAISE(ABORT, 'test'); END");
    const QString before = dumpAll();
    ASSERT_TRUE(open());
    // The edits call for an update (street), an insert (row 2) and a delete (row 3), so the
    // rollback has to undo all three kinds of write, and the key given to the new row as well.
    d.street = "Новая";
    d.heat.setCell(Cell{2, HeatCol::InUse}, "1");
    d.heat.setCell(Cell{2, HeatCol::Type}, "ЦО");
    d.heat.setCell(Cell{3, HeatCol::InUse}, "0");
    const SaveOutcome out = saveEditedObject(sql(), d, meter);
    EXPECT_EQ(out.result, SaveOutcome::Failed);
    EXPECT_FALSE(out.anySaved);
    EXPECT_EQ(d.HeatSystemKeys[1], kNoRow);
    EXPECT_EQ(dumpAll(), before);
}

TEST_F(ObjectEditorStoreTest, NoExchangeLinkAndNewHeatSystem)
{
    ASSERT_TRUE(open());
    d.link = {0, "Без обмена", 0};
    d.zunet.clear();
    d.subscriber.clear();
    d.heat.setCell(Cell{2, HeatCol::InUse}, "1");
    d.heat.setCell(Cell{2, HeatCol::Type}, "ГВС");
    d.heat.setCell(Cell{2, HeatCol::Wmin}, "0,5");
    const SaveOutcome out = saveEditedObject(sql(), d, meter);
    ASSERT_EQ(out.result, SaveOutcome::Saved) << out.error.toStdString();
    // Row 2 is slot 1, so its new key is found at [1] once the save has filled it in.
    const int added = d.HeatSystemKeys[1];
    EXPECT_GT(added, key2);
    EXPECT_EQ(scalar("SELECT \"ошибки\" FROM \"Сост_сч\" WHERE \"код_сч\" = ?", {added}).toInt(), 1);
    EXPECT_DOUBLE_EQ(scalar("SELECT \"Wmin\" FROM \"Сост_сч\" WHERE \"код_сч\" = ?", {added}).toDouble(), 0.5);
    EXPECT_EQ(scalar("SELECT \"индекс\" FROM \"Счетчики\" WHERE \"код_счетчика\" = ?", {added}).toInt(), 1);
    // Slot 1, type code 2 for "ГВС", and TcpPort -25 with ComPort 0, the pair that opens again as
    // no exchange. quote() tells '' from NULL: the cleared subscriber is stored as an empty
    // string. A bare NULL would also have made the whole joined text NULL.
    EXPECT_EQ(scalar("SELECT \"Nk\" || '/' || \"ТСистема\" || '/' || \"TcpPort\" || '/' || \"ComPort\" || '/' ||"
                     " quote(\"IPadr\") || '/' || quote(\"Абонент\") FROM \"Список_счетчиков\" WHERE \"Код_сч\" = ?",
                     {added}).toString(),
              "1/2/-25/0/''/''");
    // One entry for each saved heat system, the new one included, so the caller can pass the list
    // on to applyWControl.
    EXPECT_EQ(out.wControl.size(), 3u);
}

TEST_F(ObjectEditorStoreTest, WControlSetsAndClearsBitZeroOnly)
{
    ControlMaskArray m = {{0x100, 5}, {0x101, 6}, {0x0, 5}};
    // The bit is inverted: control off for key 5 sets bit 0, making 0x100 into 0x101, and control
    // on for key 6 clears it, making 0x101 into 0x100. The higher bits stay as they were.
    applyWControl(m, {{5, false}, {6, true}});
    EXPECT_EQ(m[0].mask, 0x101);
    EXPECT_EQ(m[1].mask, 0x100);
    EXPECT_EQ(m[2].mask, 0x0);   // only the first entry of a key
}

// ---- pulse inputs ----

TEST_F(ObjectEditorStoreTest, VuTextsSplitAtTheFirstSemicolon)
{
    // A text without a semicolon serves both inputs, so "a" gives "a" twice. After the first
    // semicolon the rest is kept whole, "b;c" included.
    const struct { const char *joined, *first, *second; } cases[] = {
        {"a;b", "a", "b"}, {"a", "a", "a"}, {"a;b;c", "a", "b;c"}, {"", "", ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(vuPart(QString::fromUtf8(c.joined), 1), QString::fromUtf8(c.first));
        EXPECT_EQ(vuPart(QString::fromUtf8(c.joined), 2), QString::fromUtf8(c.second));
    }
    // The meter's own head has 1F in its top byte, followed by the last six digits of the number
    // read as hex: 345678.
    EXPECT_EQ(meterOwnHead("12345678"), 0x1F345678);
}

TEST_F(ObjectEditorStoreTest, SavingEmptyHeadsWritesDefaultTextsAndNewKeys)
{
    exec("DELETE FROM \"Список_ИБ\"");
    TextGrid g = ObjectEditorData().pulses;
    // Index 0 adds both inputs of the head and index 3 adds that single one. Loading the same head
    // and index again adds nothing, so there are three rows and the heading.
    LoadPulseInputs(sql(), g, kOwnHead, 0);
    LoadPulseInputs(sql(), g, kHead, 3);
    LoadPulseInputs(sql(), g, kHead, 3);   // once
    ASSERT_EQ(g.rowCount(), 4);
    g.setCell(Cell{2, PulseCol::Watched}, "1");
    g.setCell(Cell{3, PulseCol::Watched}, "1");
    SavePulseInputs(sql(), g, ethernetLink("127.0.0.1", 4));
    QSqlQuery q(db);
    q.exec("SELECT \"Код\", \"Номер_головы\", \"Контроль\", \"Состояние1\", \"Состояние0\", \"Индекс\", \"Значение\","
           " \"Ду\", \"TcpPort\" FROM \"Список_ИБ\" ORDER BY \"Код\"");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toLongLong(), kOwnHead);
    // The watched flags of a head are packed into one number, the first input as 1 and the second
    // as 2. The own head has only its second input watched, giving 2; the single input of kHead
    // gives 1.
    EXPECT_EQ(q.value(2).toInt(), 2);
    // Blank state texts are saved as the defaults, twice with a semicolon for a head with two
    // inputs and once for a single input.
    EXPECT_EQ(q.value(3).toString(), "норма;норма");
    EXPECT_EQ(q.value(4).toString(), "НЕНОРМА;НЕНОРМА");
    EXPECT_EQ(q.value(5).toInt(), 2);
    EXPECT_EQ(q.value(6).toInt(), -1);
    EXPECT_EQ(q.value(7).toInt(), 4);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    EXPECT_EQ(q.value(1).toLongLong(), kHead);
    EXPECT_EQ(q.value(2).toInt(), 1);
    EXPECT_EQ(q.value(3).toString(), "норма");
    EXPECT_EQ(q.value(5).toInt(), 3);
    // Three grid rows make two records, since the two inputs of the own head share one.
    EXPECT_FALSE(q.next());
}

TEST_F(ObjectEditorStoreTest, HeadsNoHeatSystemNamesAreDeleted)
{
    insert("Список_ИБ", {{"Код", 7}, {"Номер_головы", kHead}, {"Number", kNumber}});
    insert("Список_ИБ", {{"Код", 8}, {"Номер_головы", 0x55}, {"Number", kNumber}});
    insert("Список_ИБ", {{"Код", 9}, {"Номер_головы", kHead}, {"Number", 42}});   // another meter: not named there
    // Both heat systems name kHead at the start. Removing one of the two shows that a single
    // remaining reference is enough to keep the record.
    exec("UPDATE \"Счетчики\" SET \"G1\" = NULL WHERE \"код_счетчика\" = ?", {key0});
    DeletePulseInputs(sql());
    // 3 (own head) stays, 7 stays (heat system 2 still names it), 8 and 9 go.
    EXPECT_EQ(scalar("SELECT group_concat(\"Код\") FROM (SELECT \"Код\" FROM \"Список_ИБ\" ORDER BY \"Код\")").toString(),
              "3,7");
}

// ---- valve controllers ----

TEST(RvlTextsTest, ModeAndStateFromSost)
{
    // Bit 0x80 selects manual mode and the lower bits give the state, so 0x81 is manual and open.
    // With 0x80 alone there is no state to name and the text is empty.
    const struct { int sost; const char *mode, *state; } cases[] = {
        {0x81, "РУЧНОЙ", "ОТКРЫТА"}, {0x06, "АВТОМАТ", "ЗАКРЫТА"}, {0x40, "АВТОМАТ", "АВАРИЯ"}, {0x80, "РУЧНОЙ", ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(rvlModeText(c.sost), QString::fromUtf8(c.mode));
        EXPECT_EQ(rvlStateText(c.sost), QString::fromUtf8(c.state));
    }
}

struct ValveTabTest : ObjectEditorStoreTest {
    // Starts as the heading and one empty row, the same shape the table goes back to when there is
    // nothing to show.
    TextGrid tab{RvlTabCol::Count, 2};
    QStringList row(int r)
    {
        QStringList out;
        for (int c = 0; c < RvlTabCol::Count; ++c)
            out << tab.cell(Cell{r, c});
        return out;
    }
};

TEST_F(ValveTabTest, FillShowsTheControlledRows)
{
    exec("UPDATE \"Список_РВЛ\" SET \"Cmd\" = 1, \"Sost\" = 129, \"Улица\" = 'Лесная', \"Дом\" = '1' WHERE \"Код\" = 1");
    insert("Список_РВЛ", {{"Код", 3}, {"Number", 77}, {"Индекс", 4}, {"Cmd", 2}, {"Adr", 1}, {"Sost", 6}, {"Proc", 5}});
    // This row has no Sost or Proc, so percentage, mode and state all show kNoData. The fixture's
    // second valve has Cmd 0 and is left out of the table.
    insert("Список_РВЛ", {{"Код", 4}, {"Number", 78}, {"Индекс", 1}, {"Cmd", 1}, {"Adr", 2}});
    tab.setRowCount(4);
    // Marks left from an earlier fill: after the refill row 1 still has its "2", while the "3" in
    // row 2 is gone.
    tab.setCell(Cell{1, RvlTabCol::Pending}, "2");
    tab.setCell(Cell{2, RvlTabCol::Pending}, "3");
    EXPECT_TRUE(FillRvlTable(sql(), tab));
    ASSERT_EQ(tab.rowCount(), 4);
    EXPECT_EQ(row(1), QStringList({"", "Лесная", "1", "12345678", "00001A2B", "40", "РУЧНОЙ", "ОТКРЫТА", "2", "1"}));
    EXPECT_EQ(row(2), QStringList({"", "", "", "77", "00000001", "5", "АВТОМАТ", "ЗАКРЫТА", "", "4"}));
    EXPECT_EQ(row(3), QStringList({"", "", "", "78", "00000002", kNoData, kNoData, kNoData, "", "1"}));
    // With no controlled row left the fill returns false and shrinks the table to the heading and
    // one empty row, so nothing of the old rows stays visible.
    exec("UPDATE \"Список_РВЛ\" SET \"Cmd\" = 0");
    EXPECT_FALSE(FillRvlTable(sql(), tab));
    EXPECT_EQ(tab.rowCount(), 2);
    EXPECT_TRUE(tab.isEmptyRow(1, 0, RvlTabCol::Count - 1));
}

TEST_F(ValveTabTest, ManualModeAsksOnceThenClearing)
{
    exec("UPDATE \"Список_РВЛ\" SET \"Sost\" = 129");
    exec("UPDATE \"Список_РВЛ\" SET \"Cmd\" = 1");
    insert("Список_РВЛ", {{"Код", 3}, {"Number", 77}, {"Индекс", 1}, {"Cmd", 1}, {"Adr", 5}, {"Sost", 129}});
    ASSERT_TRUE(FillRvlTable(sql(), tab));
    // Sost 129 is 0x81, manual mode, so the first command to a valve needs the operator's consent.
    // Just one answer is scripted: Open stores Cmd 2 after it, and Close on the same row stores 3
    // without asking again.
    prompts.answers = {Prompter::Yes};
    SendRvlCommand(sql(), tab, 1, RvlCommand::Open, "Открыть задвижку РВ-Л");
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].text, "Управление РВ-Л № 00001A2B у оператора.\nОткрыть задвижку РВ-Л?");
    EXPECT_EQ(prompts.asked[0].caption, "Вельтрано");
    EXPECT_EQ(scalar("SELECT \"Cmd\" FROM \"Список_РВЛ\" WHERE \"Код\" = 1").toInt(), 2);
    SendRvlCommand(sql(), tab, 1, RvlCommand::Close, "Закрыть задвижку РВ-Л");
    EXPECT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(scalar("SELECT \"Cmd\" FROM \"Список_РВЛ\" WHERE \"Код\" = 1").toInt(), 3);
    // The consent belongs to the row, not to the session: row 3 asks anew, and No leaves its Cmd
    // at 1 and its Pending cell blank.
    prompts.answers = {Prompter::No};
    SendRvlCommand(sql(), tab, 3, RvlCommand::Open, "Открыть задвижку РВ-Л");
    EXPECT_EQ(scalar("SELECT \"Cmd\" FROM \"Список_РВЛ\" WHERE \"Код\" = 3").toInt(), 1);
    EXPECT_EQ(tab.cell(Cell{3, RvlTabCol::Pending}), "");

    int selected = 3;
    // Given a meter number, only that meter's commands are cleared, so the valve of meter 77 keeps
    // its 1. The selection is passed by reference and moves from 3 to 2, and the mark is set on
    // the row it now names.
    ClearRvlCommands(sql(), tab, selected, kNumber);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(tab.cell(Cell{2, RvlTabCol::Mark}), ">");
    EXPECT_EQ(scalar("SELECT group_concat(\"Cmd\") FROM (SELECT \"Cmd\" FROM \"Список_РВЛ\" ORDER BY \"Код\")").toString(),
              "0,0,1");
    // Meter number 0 stands for all meters, so the remaining command is cleared too.
    ClearRvlCommands(sql(), tab, selected, 0);
    EXPECT_EQ(scalar("SELECT sum(\"Cmd\") FROM \"Список_РВЛ\"").toInt(), 0);
}

TEST_F(ObjectEditorStoreTest, EditorValveRows)
{
    TextGrid g = ObjectEditorData().valves;
    // Address 0 means no controller, and the grid keeps its one empty row.
    AddRvlEditorRow(sql(), g, 0, 1, kNumber);
    EXPECT_EQ(g.rowCount(), 2);
    AddRvlEditorRow(sql(), g, 6699, 1, kNumber);
    AddRvlEditorRow(sql(), g, 6699, 3, kNumber);
    EXPECT_EQ(g.rowCount(), 2);   // the first fills the empty row; the same address is not added again
    AddRvlEditorRow(sql(), g, 17, 3, kNumber);
    ASSERT_EQ(g.rowCount(), 3);
    // The new row's Controlled cell is blank rather than "0"; the save below writes that as Cmd 0.
    EXPECT_EQ(g.cell(Cell{2, ValveCol::Controlled}), "");

    // With the table empty the save has to insert, so keys start from 1 and Sost stays NULL until
    // there is a state to store.
    exec("DELETE FROM \"Список_РВЛ\"");
    g.setCell(Cell{1, ValveCol::Controlled}, "1");
    const MeterLinkValues link = ethernetLink("127.0.0.5", 3);
    SaveRvlRows(sql(), g, link, "12345678");
    EXPECT_EQ(scalar("SELECT group_concat(x) FROM (SELECT \"Код\" || ':' || \"Adr\" || ':' || \"Cmd\" || ':' ||"
                     " \"ComPort\" || ':' || \"IPadr\" || ':' || \"TcpPort\" || ':' || \"ZUNETadr\" || ':' ||"
                     " quote(\"Sost\") AS x FROM \"Список_РВЛ\" ORDER BY \"Код\")").toString(),
              "1:6699:1:0:127.0.0.5:2001:3:NULL,2:17:0:0:127.0.0.5:2001:3:NULL");
    // Saving the same grid again finds the rows it has just written, so there are still two and
    // not four.
    SaveRvlRows(sql(), g, link, "12345678");
    EXPECT_EQ(scalar("SELECT count(*) FROM \"Список_РВЛ\"").toInt(), 2);
}

TEST_F(ObjectEditorStoreTest, ValveRowsNoMeterCarriesAreDeleted)
{
    exec("DELETE FROM \"Список_РВЛ\"");
    insert("Список_РВЛ", {{"Код", 1}, {"Number", kNumber}, {"Индекс", 1}, {"Adr", 6699}});   // still there
    insert("Список_РВЛ", {{"Код", 2}, {"Number", kNumber}, {"Индекс", 2}, {"Adr", 1}});      // slot holds 8192
    insert("Список_РВЛ", {{"Код", 3}, {"Number", 55}, {"Индекс", 1}, {"Adr", 6699}});        // no such meter
    // A valve row is kept when its meter exists and holds the same address in the slot given by
    // the row's index. Row 2 fails on the address and row 3 on the meter number.
    DeleteRvlRows(sql());
    EXPECT_EQ(scalar("SELECT group_concat(\"Код\") FROM \"Список_РВЛ\"").toString(), "1");
}

} // namespace
