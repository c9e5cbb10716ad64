// State records from the database: object-list order, the fill of one record,
// RebuildMeterStates and the control-mask file.
#include "dbfixture.h"
#include "workstation/core/controlmask.h"
#include "workstation/core/meterstate.h"
#include "workstation/core/meterstatereader.h"
#include "workstation/core/monitorpass.h"

#include <QFile>

using namespace ws;

namespace {

// The value of the тип_G columns that makes a flow an impulse channel. It is written as an escape
// so that it cannot be confused with a Latin letter that looks alike.
const QString kImpulse = QStringLiteral("\u0438");  // и

// Both readers use EXPECT, so a failed query is reported and the test goes on with whatever was
// read.
struct MeterStatesTest : DbFixture {
    std::vector<MeterSourceRow> readRows()
    {
        std::vector<MeterSourceRow> rows;
        QString error;
        EXPECT_TRUE(MeterStateReader(db).readRows(rows, &error)) << error.toStdString();
        return rows;
    }
    // Reads the keys alone. Their order must agree with that of the full rows, since records and
    // masks are matched to rows by position as well as by key.
    std::vector<int> readKeys()
    {
        std::vector<int> keys;
        EXPECT_TRUE(MeterStateReader(db).readObjectKeys(keys));
        return keys;
    }
};

} // namespace

// The heat systems are added out of order on purpose. Letter case does not count, so the two
// абрикосовая entries are separated by their type, 1 before 2. Houses compare as text, which puts
// 10 before 2. The two entries that agree in everything come out in the order they were added.
TEST_F(MeterStatesTest, RowsFollowStreetHouseTypeInRussianOrderRegardlessOfCase)
{
    const int yasnaya = addHeatSystem("Ясная", "1", 1, 100);
    const int berez10 = addHeatSystem("Березовая", "10", 1, 101);
    const int abrLowerType2 = addHeatSystem("абрикосовая", "2", 2, 102);
    const int abrType1 = addHeatSystem("Абрикосовая", "2", 1, 103);
    const int berez2 = addHeatSystem("Березовая", "2", 1, 104);
    const int berez10second = addHeatSystem("Березовая", "10", 1, 101);
    const std::vector<int> expected = {abrType1, abrLowerType2, berez10, berez10second, berez2, yasnaya};
    EXPECT_EQ(keysOf(readRows()), expected);
    EXPECT_EQ(readKeys(), expected);
}

// Nearly every column has a value of its own, so a field filled from a neighbouring column shows
// up as a wrong number. Columns left out check the default instead.
TEST_F(MeterStatesTest, FillTakesEveryFieldFromItsRow)
{
    // The system type is stored as a number; the update below sets it to 1, which must come back
    // as the text of this row.
    insert("КодыСистем", {{"Кодсистемы", "ГВС"}, {"Коммент", ""}});
    const int scheme = schemeIndex(QStringLiteral("\u041C[3\u0437\u0432]"));   // М[3зв]: 3/3/3, heat
    ASSERT_GT(scheme, 0);
    // The first list sets columns of the state row, the second those of the channel row, which
    // also carries the scheme index. The limits of G2 are deliberately at odds with its value, 2
    // against a minimum of 5, because an impulse channel must not use them.
    const int key = addHeatSystem(
        "Ленина", "5", 1, 4242,
        {{"сбои_обмена", 0}, {"W", 1.5}, {"Wmin", 1.0}, {"Wmax", 2.0}, {"t1", 70.0}, {"t1min", 60.0},
         {"t1max", 80.0}, {"t1dn", 61.0}, {"t1dv", 79.0}, {"t4dv", -12.5}, {"P2", 4.0}, {"P2max", 6.0},
         {"G1", 3.0}, {"G1min", 1.0}, {"G1max", 9.0}, {"G2", 2.0}, {"G2min", 5.0}, {"G2max", 6.0},
         {"G2dn", 1.0}, {"G2dv", 7.0}, {"G3", 1.0}, {"G3min", 0.5}, {"G3max", 2.0}, {"G4", 1.0}, {"G4dv", 3.0},
         {"Gm1", 3.1}, {"Q", 123.25}, {"M1", 10.0}, {"M3", 30.0}, {"V2", 20.0}, {"ErrorIB", 0x1000}},
        {{"индекс", scheme}, {"тип_G2", kImpulse}, {"G1", 11}, {"G3", 13},
         {"ист_t1", 21}, {"ист_t4", 24}, {"P1", 31}, {"P3", 33}, {"adr_RVL_1", 41}, {"adr_RVL_6", 46}});
    // Sets the columns of the meter list that the helper takes no arguments for.
    exec(QStringLiteral("UPDATE \"Список_счетчиков\" SET \"Группа\"='Север', \"Абонент\"='А-1', \"Комментарий\"='к',"
                        " \"Telephon\"='8123', \"Координата X\"=300, \"Координата Y\"=400, \"ТСистема\"=1,"
                        " \"ComPort\"=3, \"IPadr\"='10.0.0.1', \"TcpPort\"=4001, \"ZUNETadr\"=7, \"Modem\"=2,"
                        " \"Nk\"='1' WHERE \"Код_сч\"=?"),
         {key});
    const std::vector<MeterSourceRow> rows = readRows();
    ASSERT_EQ(rows.size(), 1u);
    std::vector<MeterState> set(1);
    const ControlMaskArray masks{{0, key}};
    FillMeterStates(set, rows, masks, AlarmSettings{}, true);
    const MeterState &m = set[0];
    EXPECT_EQ(m.RowIndex, 0);
    EXPECT_EQ(m.Group, "Север");
    EXPECT_EQ(m.Street, "Ленина");
    EXPECT_EQ(m.House, "5");
    EXPECT_EQ(m.Subscriber, "А-1");
    EXPECT_EQ(m.Number, 4242);
    EXPECT_EQ(m.DeviceTypeName, "Дравел");
    EXPECT_EQ(m.Nk, "1");
    EXPECT_EQ(m.SystemTypeName, "ГВС");
    EXPECT_EQ(m.SchemeCode, QStringLiteral("\u041C[3\u0437\u0432]"));
    EXPECT_EQ(m.Comment, "к");
    EXPECT_EQ(m.Telephone, "8123");
    EXPECT_EQ(m.MapX, 300);
    EXPECT_EQ(m.MapY, 400);
    EXPECT_EQ(m.MeterKey, key);
    // These counts and the heat flag come from the scheme and not from the number of values
    // present in the state row.
    EXPECT_EQ(m.TempCount, 3);
    EXPECT_EQ(m.PressCount, 3);
    EXPECT_EQ(m.FlowCount, 3);
    EXPECT_TRUE(m.HeatCounted);
    EXPECT_EQ(m.Formula, "Q=M1*(h1-h2), M2, Mп");
    EXPECT_FLOAT_EQ(m.W, 1.5f);
    EXPECT_FLOAT_EQ(m.t[0], 70.0f);
    EXPECT_FLOAT_EQ(m.tdn[0], 61.0f);
    EXPECT_FLOAT_EQ(m.tdv[3], -12.5f);
    EXPECT_FLOAT_EQ(m.Pmax[1], 6.0f);
    EXPECT_FLOAT_EQ(m.Q, 123.25f);
    EXPECT_FLOAT_EQ(m.M[0], 10.0f);
    EXPECT_FLOAT_EQ(m.M[2], 30.0f);
    EXPECT_FLOAT_EQ(m.V[1], 20.0f);
    EXPECT_FLOAT_EQ(m.Gm[0], 3.1f);
    // G2 is an impulse channel: minimum 0, maximum its dv limit, dn and dv -1.
    EXPECT_FLOAT_EQ(m.Gmin[1], 0.0f);
    // The row has G2min 5, G2max 6, G2dn 1 and G2dv 7; the record gets 0, 7, -1 and -1. The value
    // 2 then lies between 0 and 7, while against the stored minimum of 5 it would be too low.
    EXPECT_FLOAT_EQ(m.Gmax[1], 7.0f);
    EXPECT_FLOAT_EQ(m.Gdn[1], -1.0f);
    EXPECT_FLOAT_EQ(m.Gdv[1], -1.0f);
    // G1 is not marked as an impulse channel and keeps the minimum from its row.
    EXPECT_FLOAT_EQ(m.Gmin[0], 1.0f);
    // The fourth flow is never treated as an impulse channel.
    EXPECT_FLOAT_EQ(m.Gdv[3], 3.0f);
    // Sources that the channel row leaves out read as 0; here that is the middle one, which also
    // shows that G3 is not moved up into its place.
    EXPECT_EQ(m.FlowSource, (std::array<int, 3>{11, 0, 13}));
    EXPECT_EQ(m.TempSource, (std::array<int, 4>{21, 0, 0, 24}));
    EXPECT_EQ(m.PressSource, (std::array<int, 3>{31, 0, 33}));
    EXPECT_EQ(m.RvlAddress, (std::array<int, 6>{41, 0, 0, 0, 0, 46}));
    EXPECT_EQ(m.IpAddress, "10.0.0.1");
    EXPECT_EQ(m.TcpPort, 4001);
    EXPECT_EQ(m.ComPort, 3);
    EXPECT_EQ(m.ZunetAddress, 7);
    EXPECT_EQ(m.Modem, 2);
    EXPECT_EQ(m.IbErrors, 0x1000);
    EXPECT_FALSE(m.SwitchedOff);
    EXPECT_FALSE(m.NoAnswer);
    // t2, t3 are 0 and their limits 0: calm; P2 under 6: calm; G2 at 2 is between 0
    // and 7; G3 at 1 inside 0.5..2; W inside. Nothing is raised.
    EXPECT_EQ(m.AlarmMask, 0);
    EXPECT_EQ(m.StateText, "Норма");
    EXPECT_EQ(m.StateColour, 0x00FF00);
}

// Type 99 has no row and the channel row is not created, so both lookups come back empty. The
// record must then hold empty texts and zeros instead of failing.
TEST_F(MeterStatesTest, MissingDetailRowsGiveEmptyTextsAndZeros)
{
    const int key = addHeatSystem("Ленина", "5", 99, 1, {{"t1", 5.0}}, {}, /*withChannels=*/false);
    std::vector<MeterState> set(1);
    FillMeterStates(set, readRows(), {{1, key}}, AlarmSettings{}, true);
    const MeterState &m = set[0];
    EXPECT_TRUE(m.SchemeCode.isEmpty());
    EXPECT_TRUE(m.DeviceTypeName.isEmpty());   // no "Тип прибора" row 99
    EXPECT_TRUE(m.SystemTypeName.isEmpty());
    EXPECT_EQ(m.TempCount, 0);
    EXPECT_EQ(m.FlowCount, 0);
    EXPECT_EQ(m.FlowSource, (std::array<int, 3>{}));
    EXPECT_EQ(m.RvlAddress, (std::array<int, 6>{}));
    // The control mask is taken over from the array even though the record has no scheme to check
    // against.
    EXPECT_EQ(m.ControlMask, 1);
    EXPECT_EQ(m.AlarmMask, 0);   // no scheme: no limit checks
}

// A heat system whose values the exchange program never wrote (a meter polled only for
// an answer: its Сост_сч row holds the no-answer mark alone, or no row at all) says its
// link and nothing else: no "Норма", no values read, no alarm.
TEST_F(MeterStatesTest, AHeatSystemNeverReadSaysOnlyItsLink)
{
    const int answered = addHeatSystem("A", "1", 1, 1);                      // ошибки 0, rest NULL
    const int silent = addHeatSystem("A", "2", 1, 2, {{"ошибки", true}});   // no answer
    const int bare = addHeatSystem("A", "3", 1, 3);
    // Removes the state row completely, which must read the same as a row whose values are all
    // NULL.
    exec(QStringLiteral("DELETE FROM \"Сост_сч\" WHERE \"код_сч\" = ?"), {bare});
    // A stored 0 is a reading and NULL is not, so this one heat system gets the normal word.
    const int read = addHeatSystem("A", "4", 1, 4, {{"t1", 0.0}});           // a value, though 0
    const std::vector<MeterSourceRow> rows = readRows();
    ASSERT_EQ(keysOf(rows), (std::vector<int>{answered, silent, bare, read}));
    std::vector<MeterState> set(rows.size());
    // The return value is the number of heat systems in alarm. Only the one marked as not
    // answering counts; an empty state word does not.
    const int alarms = FillMeterStates(set, rows, masksForRows(keysOf(rows), {}), AlarmSettings{}, false);
    const struct { bool valuesRead; const char *word; } expected[] = {
        {false, ""}, {false, "Нет связи"}, {false, ""}, {true, "Норма"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(set[i].ValuesRead, expected[i].valuesRead);
        EXPECT_EQ(set[i].StateText, QString::fromUtf8(expected[i].word));
    }
    EXPECT_EQ(alarms, 1);   // the silent one
}

// One heat system for each state word. The switched-off one has the same low temperature as the
// first, 10 under a minimum of 20, so it also shows that being switched off takes precedence over
// a limit alarm.
TEST_F(MeterStatesTest, StateWordsFromTheDatabase)
{
    const int scheme = schemeIndex(QStringLiteral("\u041C[2\u0437\u0432]"));   // М[2зв]: 2/2/2
    const int low = addHeatSystem("A", "1", 1, 1, {{"t1", 10.0}, {"t1min", 20.0}, {"t1max", 90.0}}, {{"индекс", scheme}});
    const int off = addHeatSystem("A", "2", 1, 2, {{"t1", 10.0}, {"t1min", 20.0}}, {{"индекс", scheme}});
    exec(QStringLiteral("UPDATE \"Список_счетчиков\" SET \"отключен\" = 1 WHERE \"Код_сч\" = ?"), {off});
    const int mute = addHeatSystem("A", "3", 1, 3, {{"ошибки", true}}, {{"индекс", scheme}});
    // Bit 18 of the exchange faults is the source of the contract state; in the alarm mask it
    // appears as bit 30, 0x40000000.
    const int contract = addHeatSystem("A", "4", 1, 4, {{"сбои_обмена", 1 << 18}}, {{"индекс", scheme}});
    const std::vector<MeterSourceRow> rows = readRows();
    std::vector<MeterState> set(rows.size());
    const ControlMaskArray masks = masksForRows(keysOf(rows), {});
    FillMeterStates(set, rows, masks, AlarmSettings{}, true);
    // Checks the order first, because the lines below address the records by position.
    ASSERT_EQ(keysOf(rows), (std::vector<int>{low, off, mute, contract}));
    // Bit 0 stands for the first temperature, the one value out of its limits.
    EXPECT_EQ(set[0].AlarmMask, 1);
    EXPECT_EQ(set[0].StateText, "ОШИБКА");
    EXPECT_EQ(set[1].StateText, "Отключен");
    EXPECT_EQ(set[2].StateText, "Нет связи");
    EXPECT_EQ(set[3].AlarmMask, 0x40000000);
    EXPECT_EQ(set[3].StateText, "Договор");
    // In a monitoring pass "Нет связи" and "ОШИБКА" count as alarms, "Отключен" and
    // "Договор" do not.
    EXPECT_EQ(FillMeterStates(set, rows, masks, AlarmSettings{}, false), 2);
}

// The masks are carried over by key, not by position. Key 15 is inserted at index 1, so the 0x200
// of key 20 has to move from index 1 to index 2, and the newcomer gets the default mask 1.
TEST(RebuildMeterStates, MasksFollowTheirHeatSystemsAndNewOnesGetOne)
{
    MeterStateSets sets;
    sets.resize(3);
    sets.masks = {{0x100, 10}, {0x200, 20}, {0x300, 30}};
    // This record has no key set, so nothing ties its text to a heat system, and it must not
    // reappear at index 1 after the rebuild.
    sets.shown[1].StateText = "Норма";
    const quint64 before = sets.generation;
    RebuildMeterStates(sets, {10, 15, 20, 30});
    EXPECT_EQ(sets.meterCount(), 4);
    EXPECT_EQ(sets.work.size(), 4u);
    EXPECT_EQ(sets.controlMaskCount, 4);
    ASSERT_EQ(sets.masks.size(), 4u);
    EXPECT_EQ(sets.masks[0].mask, 0x100);
    EXPECT_EQ(sets.masks[1].mask, 1);
    EXPECT_EQ(sets.masks[1].key, 15);
    EXPECT_EQ(sets.masks[2].mask, 0x200);
    EXPECT_EQ(sets.masks[3].mask, 0x300);
    EXPECT_TRUE(sets.shown[1].StateText.isEmpty());   // new, empty records
    EXPECT_NE(sets.generation, before);               // kept indexes are stale now

    // Same count, another heat system in place of one: still a new generation.
    const quint64 second = sets.generation;
    RebuildMeterStates(sets, {10, 15, 20, 40});
    EXPECT_NE(sets.generation, second);
    // Key 40 takes the position of key 30 but not its mask 0x300.
    EXPECT_EQ(sets.masks[3].mask, 1);

    // An empty list is allowed: the sets shrink to nothing, and even index 0 is no longer valid.
    RebuildMeterStates(sets, {});
    EXPECT_EQ(sets.meterCount(), 0);
    EXPECT_TRUE(sets.masks.empty());
    EXPECT_FALSE(sets.validIndex(0));
}

// What the last pass knew of a heat system belongs to it (Код_сч): its state word, the
// word's colour, its values and an alarm answered "Нет" stay with it when another
// object is added or deleted and the rows move; a new heat system in another's former
// place starts empty and unanswered.
TEST(RebuildMeterStates, AnAnsweredAlarmStaysWithItsHeatSystem)
{
    // In all cases the start is 10, 20, 30 with 20 answered at index 1. The new lists put 20 at
    // index 2, 0, 1 or nowhere, and the answer has to be found there and in no other row.
    const struct Case {
        const char *name;
        std::vector<int> rows;
        std::vector<bool> answered;   // per new row
    } cases[] = {
        {"added before it", {5, 10, 20, 30}, {false, false, true, false}},
        {"deleted before it", {20, 30}, {true, false}},
        {"same count, another in front", {15, 20, 30}, {false, true, false}},
        {"it deleted", {10, 30}, {false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeterStateSets sets;
        sets.resize(3);
        sets.masks = {{1, 10}, {1, 20}, {1, 30}};
        for (int i = 0; i < 3; ++i)
            sets.shown[i].MeterKey = (i + 1) * 10;
        sets.shown[1].AlarmAcknowledged = true;   // 20 answered
        for (int i = 0; i < 3; ++i) {
            sets.shown[i].StateText = i == 1 ? QStringLiteral("УТЕЧКА") : QStringLiteral("Норма");
            sets.shown[i].StateColour = i == 1 ? 0x0000FF : 0x00FF00;
            // Gives the three records the flows 1, 2 and 3, which equal the key divided by ten;
            // the check below uses this to tell whose values arrived.
            sets.shown[i].G[0] = float(i + 1);
        }
        RebuildMeterStates(sets, c.rows);
        ASSERT_EQ(sets.meterCount(), int(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const int key = c.rows[i];
            const bool known = key == 10 || key == 20 || key == 30;
            EXPECT_EQ(sets.shown[i].MeterKey, key);
            // The row index is renewed to the new position, unlike the other fields, which travel
            // with the record.
            EXPECT_EQ(sets.shown[i].RowIndex, int(i));
            EXPECT_EQ(sets.shown[i].AlarmAcknowledged, c.answered[i]) << "row " << i;
            // A heat system not seen before has no word, colour 0 and flow 0, even when its row
            // was occupied by another one.
            EXPECT_EQ(sets.shown[i].StateText,
                      !known ? QString() : key == 20 ? QStringLiteral("УТЕЧКА") : QStringLiteral("Норма"))
                << "row " << i;
            EXPECT_EQ(sets.shown[i].StateColour, !known ? 0 : key == 20 ? 0x0000FF : 0x00FF00) << "row " << i;
            EXPECT_EQ(sets.shown[i].G[0], known ? float(key / 10) : 0.0f) << "row " << i;
            EXPECT_EQ(sets.shown[i].ControlMask, 1) << "row " << i;
        }
    }
}

// A pass that finds other rows than the sets have (the object list changed under
// it) keeps the answer of a heat system still in alarm, by key; a calm one drops it.
TEST(TakeOverPass, AnAnsweredAlarmFollowsItsKeyWhenThePassFoundOtherRows)
{
    MeterStateSets sets;
    sets.resize(2);
    sets.masks = {{1, 10}, {1, 20}};
    sets.shown[0].MeterKey = 10;
    sets.shown[1].MeterKey = 20;
    sets.shown[0].AlarmAcknowledged = true;
    sets.shown[1].AlarmAcknowledged = true;
    PassResult pass;
    pass.complete = true;
    pass.rowsChanged = true;
    // The pass carries the current generation of the sets, so the difference in rows comes from
    // the pass itself and not from a rebuild in between.
    pass.generation = sets.generation;
    pass.work.resize(3);
    const struct { int key; const char *word; } filled[] = {{5, "ОШИБКА"}, {10, "ОШИБКА"}, {20, "Норма"}};
    for (size_t i = 0; i < 3; ++i) {
        pass.work[i].MeterKey = filled[i].key;
        pass.work[i].StateText = QString::fromUtf8(filled[i].word);
    }
    ASSERT_EQ(TakeOverPass(sets, pass, nullptr), TakeOverOutcome::TakenOver);
    // The sets grow to the rows that the pass found.
    ASSERT_EQ(sets.meterCount(), 3);
    EXPECT_FALSE(sets.shown[0].AlarmAcknowledged);   // new heat system
    EXPECT_TRUE(sets.shown[1].AlarmAcknowledged);    // 10, still in alarm
    EXPECT_FALSE(sets.shown[2].AlarmAcknowledged);   // 20, calm now
}

TEST(RebuildMeterStates, IndexOfKeyFindsTheShownRecord)
{
    MeterStateSets sets;
    sets.resize(2);
    sets.shown[0].MeterKey = 7;
    sets.shown[1].MeterKey = 9;
    EXPECT_EQ(sets.indexOfKey(9), 1);
    // A key that is not shown gives -1, so the result has to be checked before it is used as an
    // index.
    EXPECT_EQ(sets.indexOfKey(8), -1);
}

namespace {

// Only the path is provided. The file does not exist until a test writes it, so each test starts
// without stored masks.
struct MaskFileTest : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return dir.filePath("ZoveZuve.cfg"); }
    // Gives 10, 20 and so on up to n times 10; keys(12) is therefore exactly the beginning of
    // keys(13).
    static std::vector<int> keys(int n)
    {
        std::vector<int> k;
        for (int i = 1; i <= n; ++i)
            k.push_back(i * 10);
        return k;
    }
};

} // namespace

TEST_F(MaskFileTest, PathIsTheDatabaseWithCfg)
{
    EXPECT_EQ(ControlMaskFile::pathForDatabase("/v/Program/DataBase/ZoveZuve.db"), "/v/Program/DataBase/ZoveZuve.cfg");
    EXPECT_EQ(ControlMaskFile::pathForDatabase("/v/Program/DataBase/ZoveZuve.mdb"), "/v/Program/DataBase/ZoveZuve.cfg");
    // A dot in a folder name is not an extension: the .cfg is appended to base, and a.b stays
    // whole.
    EXPECT_EQ(ControlMaskFile::pathForDatabase("/v/a.b/base"), "/v/a.b/base.cfg");
}

TEST_F(MaskFileTest, LayoutIsCountThenMaskAndKeyLittleEndian)
{
    // The write returns an error text, and an empty one means success.
    ASSERT_TRUE(ControlMaskFile::write(path(), {{0x01000001, 5}, {1, 0x0102}}).isEmpty());
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The count 2 is followed by two pairs, each number taking four bytes with the lowest first, 4
    // + 2 * 8 = 20 bytes in all. The key 0x0102 becomes 02010000; the mask 0x01000001 reads the
    // same in either byte order, so it is the key and the count that prove the order.
    EXPECT_EQ(f.readAll(), QByteArray::fromHex("02000000" "01000001" "05000000" "01000000" "02010000"));
}

// A file with another number of entries than there are rows is rejected as a whole, although its
// first twelve keys would still match.
TEST_F(MaskFileTest, WrittenForTwelveAndReadWithThirteenGivesOneToAll)
{
    ControlMaskArray twelve = masksForRows(keys(12), {});
    for (auto &e : twelve)
        e.mask = 0x0F000000;
    // The masks were changed from the default first, as otherwise a rejected file could not be
    // told from an accepted one.
    ASSERT_TRUE(ControlMaskFile::write(path(), twelve).isEmpty());

    const ControlMaskArray same = ControlMaskFile::read(path(), keys(12));
    for (const auto &e : same)
        EXPECT_EQ(e.mask, 0x0F000000);

    const ControlMaskArray thirteen = ControlMaskFile::read(path(), keys(13));
    ASSERT_EQ(thirteen.size(), 13u);
    for (size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(thirteen[i].mask, 1);
        EXPECT_EQ(thirteen[i].key, keys(13)[i]);
    }
}

// With the count unchanged the entries are judged one by one: key 25 now stands where the file has
// 20, so that entry falls back to 1, while its neighbours keep their masks.
TEST_F(MaskFileTest, AnEntryWhoseKeyMovedGetsOneAndTheOthersApply)
{
    ASSERT_TRUE(ControlMaskFile::write(path(), {{0x100, 10}, {0x200, 20}, {0x300, 30}}).isEmpty());
    const ControlMaskArray m = ControlMaskFile::read(path(), {10, 25, 30});
    EXPECT_EQ(m[0].mask, 0x100);
    EXPECT_EQ(m[1].mask, 1);
    EXPECT_EQ(m[1].key, 25);
    EXPECT_EQ(m[2].mask, 0x300);
}

TEST_F(MaskFileTest, MissingShortAndUnreadableFiles)
{
    EXPECT_EQ(ControlMaskFile::read(path(), {10})[0].mask, 1);
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The header promises two entries, the first is whole, with mask 0x100 and key 10, and of
        // the second just two bytes follow. The block around this closes the file, so the bytes
        // are on disk before the read below.
        f.write(QByteArray::fromHex("02000000" "00010000" "0a000000" "0002"));   // second entry cut off
    }
    const ControlMaskArray m = ControlMaskFile::read(path(), {10, 20});
    // The entry that was read completely still applies; the one cut off gets the default.
    EXPECT_EQ(m[0].mask, 0x100);
    EXPECT_EQ(m[1].mask, 1);

    QFile::remove(path());
    // A folder under the file's name cannot be opened as a file, which gives an error on reading
    // and on writing without depending on access rights.
    ASSERT_TRUE(QDir(dir.path()).mkdir("ZoveZuve.cfg"));
    const ControlMaskFile::Contents c = ControlMaskFile::load(path());
    EXPECT_FALSE(c.error.isEmpty());
    // Contents that failed to load can still be turned into masks: every row asked for gets 1, so
    // the caller needs no separate path for the error.
    EXPECT_EQ(ControlMaskFile::masksFor(c, {10})[0].mask, 1);
    EXPECT_FALSE(ControlMaskFile::write(path(), {{0, 10}}).isEmpty());
}
