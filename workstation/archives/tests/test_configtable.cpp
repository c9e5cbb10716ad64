// The configuration table, written by hand from the block layout.
#include "decodefixture.h"

#include "protocol/dumpbytes.h"
#include "workstation/archives/archivetablefile.h"

using namespace archives;
using archives::testing::TestDump;

namespace {

QString configText(const DecodeFixture &fx)
{
    return codepage::fromCp1251(DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[ConfigTableIndex]));
}

TestDump &u16(TestDump &d, int at, uint16_t v)
{
    return d.configByte(at, uint8_t(v)).configByte(at + 1, uint8_t(v >> 8));
}

TestDump &u32(TestDump &d, int at, uint32_t v)
{
    return u16(u16(d, at, uint16_t(v)), at + 2, uint16_t(v >> 16));
}

} // namespace

TEST(ConfigurationTable, HeadsAndHeatSystems)
{
    DecodeFixture fx;
    TestDump dump;
    dump.configByte(272, 3).configByte(273, 5);   // slots 0 and 2 used
    u32(dump, 288, 0x00A1B2C3);
    u32(dump, 292, 0x11111111);
    u32(dump, 296, 0x0000BEEF);
    u16(dump, 320, 1 | 2 << 3 | 0 << 6 | 1 << 9 | 3 << 11);
    dump.configFloat(384, 10.0f).configFloat(392, 2.5f);
    // Heat system 1, scheme 16 (one flow): G1 a pulse channel of head 2; G2's bits are
    // there but the scheme has one flow.
    dump.configByte(416, 16);
    u16(dump, 417, 10 | 256);
    u16(dump, 419, 8 | 2 << 4);
    u32(dump, 421, 8 | 2 << 5 | 3 << 8);
    dump.configFloat(720, 0.5f).configFloat(672, 30.0f);
    // Heat system 2: an 8-character scheme text; G1 names a head beyond the list.
    dump.configByte(425, 1);
    u16(dump, 426, 7 | 2 << 5);
    // Heat systems 3 and 4: no scheme.
    dump.configByte(434, 63).configByte(443, 200);
    ASSERT_TRUE(fx.decode(dump).ok());
    EXPECT_EQ(configText(fx),
              QStringLiteral("0:00A1B2C3 Тип:t123=120 P12=13 Ки=10,0(л/имп)\n"
                             "2:0000BEEF Тип:t123=000 P12=00 Ки=2,5(л/имп)\n"
                             "Конфигурация тепловых систем:\n"
                             "1: М[1з]   G1и=0000BEEF P1=00A1B2C3к2 P2=0000BEEFк1 t1=00A1B2C3к2 t2=0000BEEFк4 \n"
                             "2: M1234567G1э=00000000 G2э=0000BEEF P1=00A1B2C3к1 P2=00A1B2C3к1 t1=00A1B2C3к1 "
                             "t2=00A1B2C3к1 \n"));
    EXPECT_EQ(fx.state.ImpulseHeadList, (QStringList{"00A1B2C3", "00000000", "0000BEEF"}));
    EXPECT_EQ(fx.state.FlowChannelKinds[0], (std::array<int, 3>{0, -1, -1}));
    EXPECT_EQ(fx.state.FlowChannelKinds[1], (std::array<int, 3>{1, 1, -1}));
    EXPECT_EQ(fx.state.FlowChannelScales[0][0], std::make_pair(0.5f, 30.0f));
    EXPECT_EQ(fx.state.FlowChannelScales[1][0], std::make_pair(0.0f, 0.0f));
    // The heads in use that feed G1 and G2: heat system 1's G1 on slot 2 (one flow);
    // heat system 2's G1 names slot 7, which the list does not hold, its G2 slot 2.
    EXPECT_EQ(fx.state.FlowChannelHeads[0], (std::array<int, 2>{2, -1}));
    EXPECT_EQ(fx.state.FlowChannelHeads[1], (std::array<int, 2>{-1, 2}));
    EXPECT_EQ(fx.state.FlowChannelHeads[2], (std::array<int, 2>{-1, -1}));
}

TEST(ConfigurationTable, NoData)
{
    struct Case {
        const char *name;
        TestDump dump;
        const char *text;
    } cases[] = {
        {"length 255", TestDump().configLength(255), "Нет данных\n"},
        {"KM-5 memory", TestDump().magic("KM-5  ").model('1').configLength(896).dataOffset(896), "Нет данных\n"},
        {"ВИС.Т", TestDump().model('T'), "Нет данных\n"},
        {"no slots", TestDump().configByte(416, 16).configByte(425, 63).configByte(434, 63).configByte(443, 63),
         "Нет данных\nКонфигурация тепловых систем:\n"
                                                      "1: М[1з]   G1э=00000000 P1=00000000к1 P2=00000000к1 "
                                                      "t1=00000000к1 t2=00000000к1 \n"},
    };
    for (const Case &c : cases) {
        DecodeFixture fx;
        ASSERT_TRUE(fx.decode(c.dump).ok()) << c.name;
        EXPECT_EQ(configText(fx), QString::fromUtf8(c.text)) << c.name;
    }
}

TEST(ConfigurationTable, VisTBlock)
{
    DecodeFixture fx;
    TestDump dump;
    dump.model('T').schemes(40, 40, 40, 63);
    auto be16 = [&dump](int at, uint16_t v) { dump.configByte(at, uint8_t(v >> 8)).configByte(at + 1, uint8_t(v)); };
    auto be32 = [&](int at, uint32_t v) {
        be16(at, uint16_t(v >> 16));
        be16(at + 2, uint16_t(v));
    };
    be16(260 + 12, 50);
    be16(260 + 14, 32);
    be16(260 + 26 + 16, 80);
    // Heat system 1: channel 1 a range 12.5 m3/h over divisor 50, channel 2 a rotor of
    // 2.5 l/pulse, channel 3 divisor 0; type 0 with bits 16..23 clear: scheme 18.
    const int b1 = 338;
    be16(b1 + 17 + 2, 50);
    be32(b1 + 17 + 4, 1250);
    dump.configByte(b1 + 17 + 8, 2);
    be16(b1 + 50, 1);
    be32(b1 + 50 + 4, 25);
    dump.configByte(b1 + 50 + 8, 1);
    be32(b1 + 83 + 4, 7);
    dump.configByte(b1 + 119, 0);
    // Heat system 2: type 0 with a bit of 16..23 set: 22. Heat system 3: type 7 keeps 40.
    be32(b1 + 151 + 12, 0x00010000);
    dump.configByte(b1 + 151 + 119, 0);
    dump.configByte(b1 + 302 + 119, 7);
    fx.schemes.rows[22] = {QStringLiteral("М[22]"), 2, 2, 2};
    ASSERT_TRUE(fx.decode(dump).ok());
    EXPECT_EQ(configText(fx), QStringLiteral("Нет данных\n"));
    EXPECT_EQ(fx.state.FlowChannelDiameter[0], (std::array<float, 3>{50.0f, 32.0f, 0.0f}));
    EXPECT_EQ(fx.state.FlowChannelDiameter[1][2], 80.0f);
    EXPECT_EQ(fx.state.FlowChannelText[0][0], QStringLiteral("0,2500..12,50 м3/ч"));
    EXPECT_EQ(fx.state.FlowChannelText[0][1], QStringLiteral("ротор 2,5 л/имп"));
    EXPECT_EQ(fx.state.FlowChannelText[0][2], QStringLiteral("0,0000..7,00 м3/ч"));
    EXPECT_EQ(ReadFloatAt(QByteArray(reinterpret_cast<const char *>(fx.state.DumpConfigExtra.data()), 96), 0), 0.25f);
    EXPECT_EQ(ReadFloatAt(QByteArray(reinterpret_cast<const char *>(fx.state.DumpConfigExtra.data()), 96), 4), 12.5f);
    EXPECT_EQ(fx.tables.FlowLimits[0], std::make_pair(0.25f, 12.5f));
    EXPECT_EQ(fx.state.DumpHeader[12], 18);
    EXPECT_EQ(fx.state.DumpHeader[13], 22);
    EXPECT_EQ(fx.state.DumpHeader[14], 40);
    // The record tables take the rewritten codes: heat system 3 (40) has no column set.
    EXPECT_FALSE(fx.tables.ArchiveTablePaths[0].isEmpty());
    EXPECT_FALSE(fx.tables.ArchiveTablePaths[1].isEmpty());
    EXPECT_TRUE(fx.tables.ArchiveTablePaths[2].isEmpty());
}
