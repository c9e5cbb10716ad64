// saveRow against a real dispatcher database: which fields each answered part writes,
// what a missing part leaves alone, row creation, and all-or-nothing writes.
#include "dravelfixture.h"

namespace {

using namespace draveltest;

class DravelWriterTest : public DravelWriterFixture {
protected:
    void makeRows()
    {
        // The seeded values differ from the ones the tests save, so a kept field cannot be
        // mistaken for a rewritten one. The failure mark starts at 1 to show when a save clears
        // it.
        exec(QStringLiteral("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", \"W\", \"G1\", \"сбои_обмена\")"
                            " VALUES (?, 1, 5.5, 7.5, 99)"),
             {code});
        exec(QStringLiteral("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\", \"adr_RVL_3\", \"G3\","
                            " \"Ду_G3\") VALUES (?, 1, 7, 8, 9)"),
             {code});
    }
};

TEST_F(DravelWriterTest, NoAnswerMarksTheRowAndKeepsItsValues)
{
    makeRows();
    // With SaveNoAnswer only the mark is touched: the last good values stay in the row.
    writer->saveRow(code, SaveNoAnswer);
    EXPECT_EQ(state(code, QStringLiteral("ошибки")).toInt(), 1);
    EXPECT_DOUBLE_EQ(state(code, QStringLiteral("W")).toDouble(), 5.5);
    EXPECT_EQ(state(code, QStringLiteral("сбои_обмена")).toInt(), 99);
}

TEST_F(DravelWriterTest, FirstWriteOfANewHeatSystemCreatesItsRows)
{
    // makeRows is left out on purpose, so the save finds no row and has to insert exactly one.
    writer->saveRow(code, SaveNoAnswer);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM \"Сост_сч\" WHERE \"код_сч\" = ?"), {code}).toInt(), 1);
    EXPECT_EQ(state(code, QStringLiteral("ошибки")).toInt(), 1);

    const int second = addHeatSystem(12345678, 1);
    m.formula = true;
    d.SchemeIndex = 3;
    // The second heat system has only its formula answered; that is enough to create both of its
    // rows and to set the mark to 0.
    writer->saveRow(second, SavePollData);
    EXPECT_EQ(state(second, QStringLiteral("ошибки")).toInt(), 0);
    EXPECT_EQ(channel(second, QStringLiteral("индекс")).toInt(), 3);
}

// The workstation deleted the object while the cycle that listed it was under way:
// its last poll writes nothing, makes no rows of its own and is no failed write, so
// nothing says the database cannot be written.
TEST_F(DravelWriterTest, AnObjectDeletedDuringTheCycleGetsNoRowsAndNoFailure)
{
    QStringList heard;
    // Collects the written and not written reports alike, so the empty list checked at the end
    // means that neither was given.
    ctx->writes.setKeyListener([&](const QString &key, bool written) {
        heard << key + (written ? QStringLiteral(" written") : QStringLiteral(" not written"));
    });
    makeRows();
    exec(QStringLiteral("DELETE FROM \"Список_счетчиков\" WHERE \"Код_сч\" = ?"), {code});
    m.instantValues = true;
    d.Instant[0] = 42.0f;
    m.formula = true;
    d.SchemeIndex = 3;
    // Both kinds of save are tried, since a poll of the deleted object may end with answers or
    // without them.
    for (const int mode : {SavePollData, SaveNoAnswer}) {
        EXPECT_NO_THROW(writer->saveRow(code, mode)) << mode;
        for (const QString &table : {QStringLiteral("Сост_сч"), QStringLiteral("Счетчики")})
            EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).toInt(), 0) << mode;
    }
    EXPECT_FALSE(ctx->writes.failing());
    EXPECT_TRUE(heard.isEmpty()) << qPrintable(heard.join('|'));
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(DravelWriterTest, OnlyFormulaAndSourcesStillClearTheFailureMark)
{
    makeRows();
    m.formula = true;
    m.sources = true;
    d.SchemeIndex = 4;
    // No measured part is marked as answered, so W, G1 and the exchange failures keep their seeded
    // values while the mark goes to 0.
    writer->saveRow(code, SavePollData);
    EXPECT_EQ(state(code, QStringLiteral("ошибки")).toInt(), 0);
    EXPECT_DOUBLE_EQ(state(code, QStringLiteral("W")).toDouble(), 5.5);
    EXPECT_DOUBLE_EQ(state(code, QStringLiteral("G1")).toDouble(), 7.5);
    EXPECT_EQ(state(code, QStringLiteral("сбои_обмена")).toInt(), 99);
    EXPECT_EQ(channel(code, QStringLiteral("индекс")).toInt(), 4);
}

TEST_F(DravelWriterTest, SourcesWriteChannelsOfTheSchemeAndClearTheOthers)
{
    makeRows();
    m.sources = true;
    // The ten low bits mark the address answers of source indexes 0 to 9 as received, so none of
    // those fields is kept for lack of an answer.
    m.addressBits = 0x3FF;
    d.FlowCount = 2;
    d.TemperatureCount = 2;
    d.PressureCount = 1;
    // G1 kind 0 block 1, G2 kind 9 (past the kind table) block 3, t1 channel 2,
    // t2 channel 5, P1 channel 3.
    d.ChannelSources = {0x01, 0x93, 0x44, 0x22, 0x52, 0x66, 0x77, 0x34, 0x18, 0x19, 0x00};
    for (int i = 0; i < SourceIndexCount; ++i) {
        // Address and diameter carry their source index, which makes a mix-up visible: 103 in
        // "ист_t1" can only come from index 3, the first temperature.
        d.BlockAddress[size_t(i)] = 100 + i;
        d.BlockDn[size_t(i)] = quint8(200 + i);
    }
    writer->saveRow(code, SavePollData);

    // The "I_ind" fields take the whole source byte as a signed number: 0x93 is 147, less 256
    // gives -109. A "канал" field takes the high half, so 0x52 gives 5. Flow 3 is outside the
    // scheme: its type becomes a space, its "I_ind" 0 and its address null, although its source
    // byte is 0x44.
    const struct {
        const char *field;
        QVariant expected;  // null: cleared
    } cases[] = {
        {"тип_G1", QStringLiteral("э")}, {"тип_G2", QStringLiteral(" ")}, {"тип_G3", QStringLiteral(" ")},
        {"I_ind1", 1},                   {"I_ind2", -109},                {"I_ind3", 0},
        {"G1", 100},                     {"G2", 101},                     {"G3", QVariant()},
        {"Ду_G1", 200},                  {"Ду_G2", 201},                  {"Ду_G3", QVariant()},
        {"канал_t1", 2},                 {"канал_t2", 5},                 {"канал_t3", QVariant()},
        {"канал_t4", QVariant()},        {"ист_t1", 103},                 {"ист_t2", 104},
        {"ист_t3", QVariant()},          {"ист_t4", QVariant()},          {"P1", 107},
        {"канал_P1", 3},                 {"P2", QVariant()},              {"канал_P2", QVariant()},
        {"P3", QVariant()},              {"канал_P3", QVariant()},
    };
    for (const auto &c : cases) {
        const QVariant v = channel(code, QString::fromUtf8(c.field));
        // Null is checked on its own, because as text it would equal an empty string. The rest is
        // compared as text so that numbers and letters can share one table.
        if (c.expected.isNull())
            EXPECT_TRUE(v.isNull()) << c.field << " = " << v.toString().toStdString();
        else
            EXPECT_EQ(v.toString(), c.expected.toString()) << c.field;
    }
}

TEST_F(DravelWriterTest, AddressesWithoutTheirMarkKeepTheirFields)
{
    makeRows();
    m.sources = true;
    // G3 is outside a scheme of two flows and would be cleared, but its address answer is missing,
    // so 8 and 9 stay. Its type depends on the sources answer alone and is cleared all the same.
    m.addressBits = 0x001;  // only index 0 answered
    d.FlowCount = 2;
    writer->saveRow(code, SavePollData);
    EXPECT_EQ(channel(code, QStringLiteral("G3")).toInt(), 8);
    EXPECT_EQ(channel(code, QStringLiteral("Ду_G3")).toInt(), 9);
    EXPECT_EQ(channel(code, QStringLiteral("тип_G3")).toString(), QStringLiteral(" "));
}

TEST_F(DravelWriterTest, ValveListWritesItsAddressesAndClearsTheRest)
{
    makeRows();
    m.rvlList = true;
    d.RvlCount = 2;
    // Entries past the count hold values on purpose: 13 to 16 must not be written, and the seeded
    // 7 in the third field must go.
    d.RvlAddress = {11, 0xFFFFFFFEu, 13, 14, 15, 16};
    writer->saveRow(code, SavePollData);
    EXPECT_EQ(channel(code, QStringLiteral("adr_RVL_1")).toInt(), 11);
    EXPECT_EQ(channel(code, QStringLiteral("adr_RVL_2")).toInt(), -2);  // a Long field
    for (const char *f : {"adr_RVL_3", "adr_RVL_4", "adr_RVL_5", "adr_RVL_6"})
        EXPECT_TRUE(channel(code, QString::fromUtf8(f)).isNull()) << f;
}

TEST_F(DravelWriterTest, ValuesLimitsIntegratorsAndFlags)
{
    makeRows();
    m.stateFlags = true;
    m.instantValues = true;
    m.ibFlags = true;
    // Bit n stands for group n, so 0x4 is group 2, whose fields are numbered 3. In the integrator
    // marks 0x41 is bits 0 and 6.
    m.limitGroups = 0x4;      // group 2 only
    m.t4Limits = true;
    m.integrators = 0x41;  // Q and V3
    d.StateFlagsWord = 0xF5334411u;
    // With the scheme flag set, the three lowest bits are cleared before the write: 00090007
    // becomes 00090000. Bits 16 and 19 stay.
    d.IbErrorWord = 0x00090007u;
    d.SchemeFlag = true;
    for (int k = 0; k < InstantValueCount; ++k)
        d.Instant[size_t(k)] = 0.5f * float(k + 1);
    // The value -1 must reach the G3 field as it is, not turned into null.
    d.Instant[3] = -1.0f;
    // The flash date selects the tenths form of the pressure bytes: 0F is saved as 1.5 and F0 as
    // 24. With an earlier date they would be 15 and -16.
    d.FlashDate = protocol::PackedDate::fromDate(25, 5, 16);
    d.Limits[2] = {{1.5f, 20.0f, 2.0f, 18.0f}, {40, 150, 45, 140}, {0x0F, 0xFF, 0xF0, 0x00}};
    d.T4Min = -10;
    d.T4Dn = 3;
    // Entries 1 to 5 hold values but have no mark, so the empty M1 and V1 at the end prove that
    // the marks decide what is written.
    d.Integrators = {1000.25f, 1, 2, 3, 4, 5, 77.5f};
    writer->saveRow(code, SavePollData);

    EXPECT_EQ(state(code, QStringLiteral("сбои_обмена")).toLongLong(), qint32(0xF5334411u));
    EXPECT_EQ(state(code, QStringLiteral("ErrorIB")).toInt(), 0x00090000);  // flow bits cleared
    const char *instant[] = {"W", "G1", "G2", "G3", "t1", "t2", "t3", "t4", "P1", "P2", "P3", "Gm1", "Gm2", "Gm3",
                             "t4dv"};
    for (int k = 0; k < InstantValueCount; ++k) {
        const double expected = k == 3 ? -1.0 : 0.5 * (k + 1);
        EXPECT_DOUBLE_EQ(state(code, QString::fromUtf8(instant[k])).toDouble(), expected) << instant[k];
    }
    const struct {
        const char *field;
        double expected;
    } limits[] = {
        {"G3min", 1.5}, {"G3max", 20}, {"G3dn", 2},    {"G3dv", 18},   {"t3min", 40},
        {"t3max", 150}, {"t3dn", 45},  {"t3dv", 140},  {"P3min", 1.5}, {"P3max", -0.1},
        {"P3dn", 24},   {"P3dv", 0},   {"t4min", -10}, {"t4dn", 3},    {"Q", 1000.25},
        {"V3", 77.5},
    };
    for (const auto &l : limits)
        EXPECT_DOUBLE_EQ(state(code, QString::fromUtf8(l.field)).toDouble(), l.expected) << l.field;
    // Groups and integrators that did not arrive stay empty.
    for (const char *f : {"G1min", "P2dv", "M1", "V1"})
        EXPECT_TRUE(state(code, QString::fromUtf8(f)).isNull()) << f;
}

TEST_F(DravelWriterTest, ARefusedChannelWriteUndoesTheWholeHeatSystem)
{
    makeRows();
    // The trigger fires on updates only, so it needs the rows from makeRows: a save that had to
    // insert the channel row would pass it.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON \"Счетчики\""
                        " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    m.instantValues = true;
    d.Instant[0] = 42.0f;
    m.formula = true;
    d.SchemeIndex = 2;
    EXPECT_THROW(writer->saveRow(code, SavePollData), SaveAborted);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked.first().text, QStringLiteral("ADOTable3PostError"));
    // W would be 42 and the mark 0 if the state row had been kept. Both are back to their old
    // values, so the two tables are saved together or not at all.
    EXPECT_DOUBLE_EQ(state(code, QStringLiteral("W")).toDouble(), 5.5);
    EXPECT_EQ(state(code, QStringLiteral("ошибки")).toInt(), 1);
}

TEST_F(DravelWriterTest, ARefusedStateWriteAbortsWithoutAMessage)
{
    makeRows();
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON \"Сост_сч\""
                        " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The save fails with the same exception as for the channel table, but here the operator is
    // shown nothing.
    EXPECT_THROW(writer->saveRow(code, SaveNoAnswer), SaveAborted);
    EXPECT_TRUE(prompts.asked.isEmpty());
}

} // namespace
