// The SA-94 configuration record and what a model code means: expected names, modes,
// columns and texts written from the model and flow tables.
#include "workstation/archives/sa94modelscheme.h"
#include "workstation/core/sa94configuration.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace archives;

namespace {

// Collects the indexes of the set flags, so a test can compare a whole row with a written-out set:
// a column shown by mistake fails it just as a missing one does.
std::set<int> shownColumns(const ColumnFlagRow &row)
{
    std::set<int> out;
    for (int c = 0; c < ReportColumnCount; ++c)
        if (row[size_t(c)])
            out.insert(c);
    return out;
}

// SetModel, then the scheme, as the decoder runs them.
struct Decoded {
    Sa94Configuration cfg;
    Sa94SchemeResults results;
};

// Puts previousMode into the results before the scheme runs, so a test can tell a mode the scheme
// wrote from one it left alone.
Decoded scheme(const char *code, uint8_t systemCode, const QString &previousMode = QString())
{
    Decoded d;
    d.results.Sa94ModeText = previousMode;
    d.cfg.SetModel(code);
    // The configuration goes in twice because the call both reads it and renames it: for "M101-03"
    // SetModel leaves the name "SA-94/1", and after this call it is "SA94/1".
    Sa94ModelScheme(d.cfg, systemCode, d.results, d.cfg);
    return d;
}

// The columns shown for every code tried here. A code with no model entry, such as "X12", shows
// these alone.
const std::set<int> kDefaults = {0, 1, 2, 22, 23};

std::set<int> with(std::initializer_list<int> extra)
{
    std::set<int> s = kDefaults;
    s.insert(extra);
    return s;
}

} // namespace

// SetModel returns false for a code that starts with a capital M and true for the others, yet it
// stores the code either way. Only after that M does the next character choose the name, so "m101"
// and "201-R0" both get the plain "SA-94".
TEST(Sa94Config, SetModelNamesTheFamilyByTheCharacterAfterM)
{
    struct Case {
        const char *code;
        bool result;
        const char *name;
    } cases[] = {
        {"M101-03", false, "SA-94/1"}, {"M301-03", false, "SA-94/2M"}, {"M451-M3", false, "SA-94/3"},
        {"MT-01", false, "SA-94/2"},   {"M201-07", false, "SA-94"},    {"M", false, "SA-94"},
        {"201-R0", true, "SA-94"},     {"m101", true, "SA-94"},        {"", true, "SA-94"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        Sa94Configuration cfg;
        EXPECT_EQ(cfg.SetModel(c.code), c.result);
        EXPECT_EQ(cfg.GetModelName(), QString::fromUtf8(c.name));
        EXPECT_EQ(cfg.GetModelCode(), QString::fromUtf8(c.code));
    }
    // A null code also returns true but, unlike the empty string, changes nothing: the code and
    // name set before it stay.
    Sa94Configuration kept;
    kept.SetModel("M101-03");
    EXPECT_TRUE(kept.SetModel(nullptr));
    EXPECT_EQ(kept.GetModelCode(), QStringLiteral("M101-03"));
    EXPECT_EQ(kept.GetModelName(), QStringLiteral("SA-94/1"));
}

// Codes beginning with M4 take their mode from the system code; the other known models have a
// fixed one, so "M101-03" with system code 0 reads "Закрытая" and not that code's "Вода и ХВС".
// "M4" and "M47-00" have no model entry: they keep SetModel's dashed name and the default columns
// but still get a mode. The name expected for 301-03 and M301-04 ends in a Cyrillic М, the one for
// M401-01 in a Latin M, and the comparison tells them apart.
TEST(Sa94Config, ModelSchemeNamesModesAndColumns)
{
    struct Case {
        const char *code;
        uint8_t systemCode;
        const char *name;
        const char *mode;   // the previous mode is "прежний"
        std::set<int> columns;
    } cases[] = {
        {"M101-03", 0, "SA94/1", "Закрытая", with({3, 13, 14, 17, 19, 20})},
        {"M102-01", 0, "SA94/1", "Закрытая", with({3, 13, 14, 17})},
        {"101-03", 0, "SA94/1", "Закрытая", with({3, 13, 14, 17})},
        {"201-R0", 0, "SA94/2", "Открытая", with({3, 4, 6, 7, 13, 14, 17, 19, 20})},
        {"201-07", 0, "SA94/2", "Открытая", with({3, 4, 6, 7, 13, 14, 17, 19, 20})},
        {"M201-03", 0, "SA94/2", "Открытая", with({3, 4, 6, 7, 13, 14, 17})},
        {"MT-01", 0, "SA94/2", "Закрытая", with({3, 4, 6, 7, 13, 14, 17, 19, 20})},
        {"301-03", 0, "SA94/2М", "Закрытая", with({3, 4, 6, 7, 13, 14, 17, 19, 20})},
        {"M301-04", 0, "SA94/2М", "Закрытая", with({3, 4, 6, 7, 13, 14, 17})},
        {"M411-01", 2, "SA94/1", "Вода и ГВС", with({3, 13, 14, 17})},
        {"M401-01", 6, "SA94/2M", "Потребитель и ГВС", with({3, 4, 6, 7, 13, 14, 17})},
        {"M451-M3", 26, "SA94/3A", "Источник", with({3, 4, 6, 7, 13, 14, 17})},
        {"M452-01", 79, "SA94/3", "Подпитка", with({3, 4, 6, 7, 13, 14, 17})},
        {"M47-00", 36, "SA-94/3", "Источник", kDefaults},
        {"M4", 36, "SA-94/3", "Источник", kDefaults},
        {"M4", 5, "SA-94/3", "Открытая Потребитель", kDefaults},
        {"M4", 37, "SA-94/3", "Открытая Источник", kDefaults},
        {"M4", 32, "SA-94/3", "Закрытая Подпитка", kDefaults},
        {"M4", 8, "SA-94/3", "Закрытая Вода", kDefaults},
        {"X12", 36, "SA-94", "прежний", kDefaults},
        {"M", 36, "SA-94", "прежний", kDefaults},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " / " + std::to_string(c.systemCode));
        // The seeded mode comes back for "X12" and "M" even though system code 36 has a text of
        // its own.
        const Decoded d = scheme(c.code, c.systemCode, QStringLiteral("прежний"));
        EXPECT_EQ(d.cfg.GetModelName(), QString::fromUtf8(c.name));
        EXPECT_EQ(d.results.Sa94ModeText, QString::fromUtf8(c.mode));
        EXPECT_EQ(shownColumns(d.results.ColumnFlags), c.columns);
        EXPECT_EQ(d.cfg.GetModelCode(), QString::fromUtf8(c.code));
    }
}

TEST(Sa94Config, SystemCodesOfFourModels)
{
    // The first six rows are codes with their own text. The last four follow two bits: 4 set gives
    // "Открытая", clear "Закрытая"; 32 then picks the second word. So 164 (128 + 32 + 4) is
    // "Открытая Источник" and 224 (128 + 64 + 32) "Закрытая Подпитка". Code 36 has both bits set
    // but is listed, and the listed text wins.
    const std::pair<std::vector<int>, const char *> table[] = {
        {{0, 1, 10, 11}, "Вода и ХВС"},
        {{2, 3, 12, 13}, "Вода и ГВС"},
        {{4, 14}, "Потребитель и ХВС"},
        {{6, 16}, "Потребитель и ГВС"},
        {{26, 36}, "Источник"},
        {{28, 29, 38, 39, 68, 69, 78, 79}, "Подпитка"},
        {{5, 7, 15, 132}, "Открытая Потребитель"},
        {{37, 164, 255}, "Открытая Источник"},
        {{32, 33, 42, 224}, "Закрытая Подпитка"},
        {{8, 9, 17, 128}, "Закрытая Вода"},
    };
    for (const auto &[codes, mode] : table) {
        for (int s : codes) {
            SCOPED_TRACE(s);
            EXPECT_EQ(Sa94SystemModeText(uint8_t(s)), QString::fromUtf8(mode));
        }
    }
}

TEST(Sa94Config, DecodeConfigReadsBigEndianFieldsAndBothChannels)
{
    uint8_t block[256] = {};
    const uint8_t serial[4] = {0x00, 0x01, 0xE2, 0x40};   // 123456
    std::copy(serial, serial + 4, block);
    block[9] = 0xFF;
    block[10] = 0x9C;   // -100 hundredths
    block[13] = 0x04;
    block[14] = 0xD2;   // 1234 hundredths
    block[36] = 10;
    block[37] = 10;
    block[38] = 10;
    block[44] = 1;
    block[45] = 6;
    block[46] = 4;
    Sa94Configuration cfg;
    // False means the block was read; the null block at the end returns true and leaves the
    // earlier fields in place.
    EXPECT_FALSE(cfg.DecodeConfig(block));
    EXPECT_EQ(cfg.SerialNumber, 123456u);
    EXPECT_FLOAT_EQ(cfg.ConfigValue1, -1.0f);
    EXPECT_FLOAT_EQ(cfg.ConfigValue2, 12.34f);

    const Sa94Channel one = cfg.GetChannel(0);
    EXPECT_EQ(ChannelDu(one), 400);
    EXPECT_EQ(ChannelGmax(one), 4000.0f);
    // Gmin is a percentage of Gmax: 10 % of 4000 is 400. Channel 2 below gets 4 % of 2.5, shown as
    // 0,10.
    EXPECT_DOUBLE_EQ(double(ChannelGmin(one)), 400.0);

    const Sa94Channel two = cfg.GetChannel(5);   // any index above 1: channel 2
    EXPECT_EQ(two.DuIndex, 1);
    EXPECT_EQ(two.RangeIndex, 6);
    EXPECT_EQ(two.GminPercent, 4);
    EXPECT_EQ(Sa94FlowText(two), QStringLiteral("0,10..2,50 м3/ч   Ду 15 мм"));

    EXPECT_TRUE(cfg.DecodeConfig(nullptr));
    EXPECT_EQ(cfg.SerialNumber, 123456u);
}

TEST(Sa94Config, ChannelsBeyondTheFlowTableReadZero)
{
    // Both indexes run from 0 to 10, and one of them out of range zeroes everything: {0, 11, 50}
    // has a usable DuIndex, which gives 10 mm below, and still reads Du 0.
    const Sa94Channel cases[] = {{11, 0, 50}, {0, 11, 50}, {200, 255, 100}};
    for (const Sa94Channel &c : cases) {
        SCOPED_TRACE(int(c.DuIndex) * 1000 + c.RangeIndex);
        EXPECT_EQ(ChannelDu(c), 0);
        EXPECT_EQ(ChannelGmax(c), 0.0f);
        EXPECT_EQ(double(ChannelGmin(c)), 0.0);
        EXPECT_EQ(Sa94FlowText(c), QStringLiteral("0,00..0,00 м3/ч   Ду 0 мм"));
    }
    // The table's corners.
    EXPECT_EQ(ChannelDu({0, 0, 0}), 10);
    // Gmax needs both indexes, the diameter's and the range's: at DuIndex 0 the next range goes
    // from 0.25 to 0.32, while DuIndex 10 starts at 400.
    EXPECT_EQ(ChannelGmax({0, 0, 0}), 0.25f);
    EXPECT_EQ(ChannelGmax({0, 1, 0}), 0.32f);
    EXPECT_EQ(ChannelDu({10, 0, 0}), 400);
    EXPECT_EQ(ChannelGmax({10, 0, 0}), 400.0f);
    EXPECT_EQ(ChannelGmax({9, 10, 0}), 2500.0f);
}

TEST(Sa94Config, ByteRoutines)
{
    const uint8_t b[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(ReadU32BE(b), 0x12345678u);
    // The sign has to survive the widening: 0xFFFE is -2, not 65534. Taken in the other byte order
    // it would be -257.
    const uint8_t neg[2] = {0xFF, 0xFE};
    EXPECT_EQ(ReadI16BE(neg), -2);
    const uint8_t pos[2] = {0x7F, 0xFF};
    EXPECT_EQ(ReadI16BE(pos), 32767);
}

TEST(Sa94Config, EachSchemeReplacesTheRowAndBothFlowTexts)
{
    Decoded d = scheme("M101-03", 0);
    // Channels are set directly, without DecodeConfig, and the texts change only when the scheme
    // runs again. Index pair 1, 6 is 15 mm and 2.5, of which 4 % is 0.10.
    d.cfg.Channels[0] = {1, 6, 4};
    d.cfg.Channels[1] = {10, 10, 10};
    Sa94ModelScheme(d.cfg, 0, d.results, d.cfg);
    EXPECT_EQ(d.results.FlowChannelText[0], QStringLiteral("0,10..2,50 м3/ч   Ду 15 мм"));
    EXPECT_EQ(d.results.FlowChannelText[1], QStringLiteral("400,00..4000,00 м3/ч   Ду 400 мм"));
    // A code the table does not know: only the defaults stay shown.
    d.cfg.SetModel("X1");
    // The results still hold the row of "M101-03", so its extra columns, 3 and 13 among them, must
    // be cleared and not merged with the defaults. The mode is not reset: it stays the one
    // "M101-03" gave.
    Sa94ModelScheme(d.cfg, 0, d.results, d.cfg);
    EXPECT_EQ(shownColumns(d.results.ColumnFlags), kDefaults);
    EXPECT_EQ(d.results.Sa94ModeText, QStringLiteral("Закрытая"));
}
