// The SQLite types and bytes saveRow stores: readers rely on integers as INTEGER,
// doubles as REAL, flags as INTEGER 0/1, texts as UTF-8 TEXT and cleared fields as NULL.
#include "dravelfixture.h"

#include <cstring>

namespace {

using namespace draveltest;

class DravelWriterTypesTest : public DravelWriterFixture {
protected:
    // `function`() (typeof, hex, quote) of `field` in the heat system's row of `table`.
    QString stored(const char *table, const char *key, const char *field, const char *function) const
    {
        return value(QStringLiteral("SELECT %1(\"%2\") FROM \"%3\" WHERE \"%4\" = ?")
                         .arg(QString::fromUtf8(function), QString::fromUtf8(field), QString::fromUtf8(table),
                              QString::fromUtf8(key)),
                     {code})
            .toString();
    }
    void pollWithEveryPart()
    {
        m.stateFlags = true;
        m.instantValues = true;
        m.formula = true;
        m.sources = true;
        m.addressBits = 0xFFFF;
        m.rvlList = true;
        d.StateFlagsWord = 0x80000001u;
        d.Instant[0] = 2.5f;
        d.SchemeIndex = 7;
        d.FlowCount = 1;        // flow 1 measured by a block, flows 2 and 3 not
        d.TemperatureCount = 0;
        d.ChannelSources[0] = 0x03;   // kind 0, index 3
        d.BlockAddress[0] = 4242;
        d.BlockDn[0] = 50;
        d.RvlCount = 1;
        d.RvlAddress[0] = 77;
        writer->saveRow(code, SavePollData);
    }
};

struct StoredField {
    const char *table;
    const char *key;
    const char *field;
    const char *type;
    const char *shown;  // hex() of a text, quote() of anything else
};

const char *const States = "Сост_сч";
const char *const StateKey = "код_сч";
const char *const Channels = "Счетчики";
const char *const ChannelKey = "код_счетчика";

TEST_F(DravelWriterTypesTest, EachValueKeepsItsSqliteTypeAndBytes)
{
    const StoredField expected[] = {
        {States, StateKey, "сбои_обмена", "integer", "-2147483647"},
        {States, StateKey, "W", "real", "2.5"},
        {States, StateKey, "ошибки", "integer", "0"},
        {Channels, ChannelKey, "индекс", "integer", "7"},
        {Channels, ChannelKey, "тип_G1", "text", "D18D"},   // "э" in UTF-8
        {Channels, ChannelKey, "тип_G2", "text", "20"},     // a blank for a flow not measured
        {Channels, ChannelKey, "I_ind1", "integer", "3"},
        {Channels, ChannelKey, "G1", "integer", "4242"},
        {Channels, ChannelKey, "Ду_G1", "integer", "50"},
        {Channels, ChannelKey, "G2", "null", ""},
        {Channels, ChannelKey, "канал_t1", "null", ""},
        {Channels, ChannelKey, "adr_RVL_1", "integer", "77"},
        {Channels, ChannelKey, "adr_RVL_2", "null", ""},
    };
    pollWithEveryPart();
    for (const StoredField &f : expected) {
        EXPECT_EQ(stored(f.table, f.key, f.field, "typeof"), QString::fromUtf8(f.type)) << f.field;
        const char *shown = std::strcmp(f.type, "text") == 0 ? "hex" : "quote";
        if (std::strcmp(f.type, "null") != 0) {
            EXPECT_EQ(stored(f.table, f.key, f.field, shown), QString::fromUtf8(f.shown)) << f.field;
        }
    }
}

TEST_F(DravelWriterTypesTest, TheFailureMarkIsTheIntegerOne)
{
    writer->saveRow(code, SavePollData);
    writer->saveRow(code, SaveNoAnswer);
    EXPECT_EQ(stored(States, StateKey, "ошибки", "typeof"), QStringLiteral("integer"));
    EXPECT_EQ(stored(States, StateKey, "ошибки", "quote"), QStringLiteral("1"));
}

TEST_F(DravelWriterTypesTest, WritesGoOnAfterTheConnectionIsClosedAndOpenedAgain)
{
    writer->saveRow(code, SaveNoAnswer);
    QSqlDatabase connection = ctx->database();
    connection.close();
    ASSERT_TRUE(connection.open());
    writer->saveRow(code, SavePollData);
    EXPECT_EQ(stored(States, StateKey, "ошибки", "quote"), QStringLiteral("0"));
}

} // namespace
