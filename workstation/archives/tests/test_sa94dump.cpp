// SA-94 dumps: built dumps of model letter "A", and the tables expected from them
// written by hand from the rules (heat system 1 only, stored order, fixed formats,
// rows ending after Tpt, day totals in the hourly table).
#include "decodefixture.h"

#include "protocol/dumpbytes.h"
#include "workstation/archives/archivetablefile.h"

#include <QFileInfo>
#include <algorithm>
#include <vector>

using namespace archives;
using archives::testing::TestDump;
using archives::testing::TestRecord;

namespace {

const char kColumns[] =
    "Дата;Время;Q;M1;M2;M3;M1'-M2';M2'-M1';V1;V2;V3;V1'-V2';V2'-V1';t1;t2;t3;t4;t1-t2;tатм;P1;P2;P3;Tp;НС;"
    "Tu;Te;Tdt;Tgd;Tgu;Tpt;Утечка;Подмес;Утечка;Подмес;Qрассчит.;M2;M2;\n";

const char kHeader[] =
    "* Счетчик: 12345 # Садовая 5\n"
    "* Архив: DRAVL A\n"
    "* Модель: A # 0\n"
    "* Версия ПО: 06.54 # 3.0.0g\n"
    "* Схема: М[1з] # 16\n"
    "* Дата чтения: 05.03.2021 14:07:00\n"
    "\n";

enum Field {
    Tatm = 6, Tu = 24, M1 = 36, M2 = 40, M3 = 44, V1 = 48, V2 = 52, Q = 57, V3 = 61, Tp = 65, Tdt = 73, Tgu = 77,
    Tgd = 81, T1 = 97, T2 = 101, T3 = 105, P1 = 109, P2 = 113, P3 = 117, T4 = 121
};

// An SA-94 record: every field 0 but the ones given.
TestRecord rec(int day, int month, int year, int hour, std::initializer_list<std::pair<int, float>> fields,
               int minute = 0)
{
    TestRecord r(day, month, year, hour, minute);
    for (const auto &f : fields)
        r.setFloat(f.first, f.second);
    return r;
}

// The section holds the records in the order given (the builder stores its list
// newest first).
void store(TestDump &dump, int section, const std::vector<TestRecord> &records)
{
    for (auto it = std::rbegin(records); it != std::rend(records); ++it)
        dump.addRecord(section, *it);
}

// Meter 12345, scheme 16 (one flow), system code 2, model "M101-03" with channel 1
// (Ду 15, 2.5 m³/h, 4 %) and channel 2 (Ду 400, 4000 m³/h, 10 %).
TestDump sa94(bool withConfig = true)
{
    TestDump d;
    d.model('A', 0).schemes(16).headerByte(30, 2).headerByte(31, withConfig ? 1 : 0);
    const char code[] = "M101-03";
    for (int i = 0; code[i]; ++i)
        d.headerByte(240 + i, uint8_t(code[i]));
    d.configByte(256 + 36, 1).configByte(256 + 37, 6).configByte(256 + 38, 4);
    d.configByte(256 + 44, 10).configByte(256 + 45, 10).configByte(256 + 46, 10);
    return d;
}

struct Sa94Fixture : DecodeFixture {
    Sa94Fixture() { addMeter(12345, QStringLiteral("SA-94"), QStringLiteral("Садовая"), QStringLiteral("5")); }
    QByteArray table(int index) const { return fileBytes(tables.ArchiveTablePaths[index]); }
    QString tablePath(int index) const { return tables.ArchiveTablePaths[index]; }
};

QStringList cells(const QByteArray &table, int row)
{
    return codepage::fromCp1251(tableDataLines(table).value(row)).split(QLatin1Char(';'));
}

QString cellRange(const QByteArray &table, int row, int from, int to)
{
    return cells(table, row).mid(from, to - from + 1).join(QLatin1Char(';'));
}

QStringList hoursOf(int day, int month, int last)
{
    QStringList keys;
    for (int h = 1; h <= last; ++h)
        keys << QStringLiteral("%1.%2.21;%3:00").arg(day, 2, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')).arg(h);
    return keys;
}

} // namespace

TEST(Sa94Dump, HourlyGoldenWithADayClosedAtHour24AndTheLastDayClosedAtTheEnd)
{
    Sa94Fixture fx;
    TestDump dump = sa94();
    const std::initializer_list<std::pair<int, float>> common = {{Tatm, -5.0f}, {P1, 6.0f}, {P2, 5.0f}};
    TestRecord r1 = rec(5, 3, 21, 23, {{Q, 100.0f}, {M1, 50.0f}, {M2, 40.0f}, {V1, 51.0f}, {V2, 41.0f},
                                       {T1, 70.0f}, {T2, 50.0f}, {Tp, 1.0f}});
    TestRecord r2 = rec(5, 3, 21, 24, {{Q, 100.5f}, {M1, 52.0f}, {M2, 41.0f}, {V1, 53.0f}, {V2, 42.0f},
                                       {T1, 80.0f}, {T2, 60.0f}, {Tp, 1.0f}});
    TestRecord r3 = rec(6, 3, 21, 1, {{Q, 101.0f}, {M1, 53.0f}, {M2, 41.5f}, {V1, 54.0f}, {V2, 42.5f},
                                      {T1, 75.0f}, {T2, 55.0f}, {Tp, 0.5f}, {Tu, 0.5f}});
    for (TestRecord *r : {&r1, &r2, &r3}) {
        for (const auto &f : common)
            r->setFloat(f.first, f.second);
    }
    store(dump, 0, {r1, r2, r3});
    ASSERT_TRUE(fx.decode(dump).ok());

    const QByteArray expected = DecodeFixture::cp1251(
        "05.03.21;23:00;100,00000/100,00000;50,0000/50,0000;40,0000/40,0000;0,0000/0,0000;10,0000;0,0000;"
        "51,0000/51,0000;41,0000/41,0000;0,0000/0,0000;10,0000;0,0000;70,00;50,00;0,00;0,00;20,00;-5,00;"
        "6,00;5,00;0,00;1,00/1,00;;0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;\n"
        "05.03.21;24:00;0,50000/100,50000;2,0000/52,0000;1,0000/41,0000;0,0000/0,0000;1,0000;0,0000;"
        "2,0000/53,0000;1,0000/42,0000;0,0000/0,0000;1,0000;0,0000;80,00;60,00;0,00;0,00;20,00;-5,00;"
        "6,00;5,00;0,00;1,00/2,00;;0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;\n"
        "05.03.21;Итого;100,50000;52,0000;41,0000;0,0000;11,0000;0,0000;53,0000;42,0000;0,0000;11,0000;0,0000;"
        "70,38;50,38;0,00;0,00;20,00;-5,00;6,0;5,00;0,00;2,00;0,00;"
        "0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;\n"
        "06.03.21;1:00;0,50000/101,00000;1,0000/53,0000;0,5000/41,5000;0,0000/0,0000;0,5000;0,0000;"
        "1,0000/54,0000;0,5000/42,5000;0,0000/0,0000;0,5000;0,0000;75,00;55,00;0,00;0,00;20,00;-5,00;"
        "6,00;5,00;0,00;0,50/0,50;П;0,5000;0,0000;0,0000;0,0000;0,0000;0,0000;\n"
        "06.03.21;Итого;0,50000;1,0000;0,5000;0,0000;0,5000;0,0000;1,0000;0,5000;0,0000;0,5000;0,0000;"
        "75,00;55,00;0,00;0,00;20,00;-5,00;6,0;5,00;0,00;0,50;0,50;"
        "0,50;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;\n");
    EXPECT_EQ(fx.table(recordTableIndex(0, 0)), DecodeFixture::cp1251(kHeader) + DecodeFixture::cp1251(kColumns) + expected);
    EXPECT_EQ(fx.state.DumpSectionCounts[0], 3);
}

// An hour without operating time enters none of the day's means: 2:00 stood with
// tатм -8, P1 9, P2 8; the day's means are those of 1:00 and 3:00 (-5,00, 6,0, 5,00,
// where all three hours gave -6,00, 7,0, 6,00). t1 keeps its M1 weights: 2:00 had no flow.
TEST(Sa94Dump, AnHourWithoutOperatingTimeEntersNoDayMean)
{
    Sa94Fixture fx;
    TestDump dump = sa94();
    store(dump, 0,
          {rec(5, 3, 21, 1, {{M1, 50.0f}, {T1, 70.0f}, {Tatm, -5.0f}, {P1, 6.0f}, {P2, 5.0f}, {Tp, 1.0f}}),
           rec(5, 3, 21, 2, {{M1, 50.0f}, {T1, 40.0f}, {Tatm, -8.0f}, {P1, 9.0f}, {P2, 8.0f}, {Tp, 0.0f}}),
           rec(5, 3, 21, 3, {{M1, 52.0f}, {T1, 80.0f}, {Tatm, -5.0f}, {P1, 6.0f}, {P2, 5.0f}, {Tp, 1.0f}})});
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray table = fx.table(recordTableIndex(0, 0));
    ASSERT_EQ(cells(table, 3).value(1), QStringLiteral("Итого"));
    // t1 = (50 × 70 + 2 × 80) / 52; tатм, P1, P2 of the two hours that worked; Tp 2.
    EXPECT_EQ(cellRange(table, 3, 13, 13), QStringLiteral("70,38"));
    EXPECT_EQ(cellRange(table, 3, 18, 20), QStringLiteral("-5,00;6,0;5,00"));
    EXPECT_EQ(cellRange(table, 3, 22, 22), QStringLiteral("2,00"));
}

// An SA-94's hourly record holds its own hour's operating time: 30 hours in one hour
// is no operating time at all (a spoiled value, however few times the others it is),
// so the day counts the other three hours.
TEST(Sa94Dump, AnHoursOperatingTimeBeyondItsHourIsDamaged)
{
    Sa94Fixture fx;
    TestDump dump = sa94();
    store(dump, 0,
          {rec(5, 3, 21, 1, {{M1, 50.0f}, {Tp, 1.0f}}), rec(5, 3, 21, 2, {{M1, 52.0f}, {Tp, 1.0f}}),
           rec(5, 3, 21, 3, {{M1, 54.0f}, {Tp, 30.0f}}), rec(5, 3, 21, 4, {{M1, 56.0f}, {Tp, 1.0f}})});
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray table = fx.table(recordTableIndex(0, 0));
    EXPECT_TRUE(cellRange(table, 2, 22, 22).startsWith(QStringLiteral(" ----/"))) << cellRange(table, 2, 0, 22).toStdString();
    ASSERT_EQ(cells(table, 4).value(1), QStringLiteral("Итого"));
    EXPECT_EQ(cellRange(table, 4, 22, 22), QStringLiteral("3,00"));
}

TEST(Sa94Dump, FramePathsStateAndConfigurationTable)
{
    Sa94Fixture fx;
    fx.tables.ArchiveTablePaths[1] = QStringLiteral("an earlier dump's table");
    fx.state.TypeFlags.IsDravel = true;
    fx.state.TypeFlags.IsVerilon = true;
    fx.state.TypeFlags.IsVisT = true;
    TestDump dump = sa94();
    dump.addRecord(0, rec(5, 3, 21, 1, {{Q, 1.0f}}));
    ASSERT_TRUE(fx.decode(dump).ok());

    const QString folder = fx.outDir() + QStringLiteral("/SA-9412345/");
    EXPECT_EQ(fx.tablePath(ConfigTableIndex), folder + QStringLiteral("SA-9412345Конфигурация.txt"));
    EXPECT_EQ(fx.tablePath(EventsTableIndex), folder + QStringLiteral("SA-9412345События.txt"));
    const char *kinds[] = {"Часовая", "Суточная", "Месячная", "Годовая"};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(fx.tablePath(8 * k), folder + QStringLiteral("SA-94123451") + QString::fromUtf8(kinds[k]) + ".txt");
    EXPECT_EQ(fx.tablePath(1), QStringLiteral("an earlier dump's table"));

    EXPECT_EQ(fx.table(ConfigTableIndex), DecodeFixture::cp1251("Модель: SA94/1\n"
                                                                "Версия: M101-03\n"
                                                                "Ду1: 15 Gmin: 0,1 Gmax: 2,5\n"
                                                                "Ду2: 400 Gmin: 400 Gmax: 4000\n"));
    EXPECT_EQ(fx.table(EventsTableIndex),
              DecodeFixture::cp1251(kHeader)
                  + DecodeFixture::cp1251("Дата;Время;Код;Возникновение;Код события;Наименование;Тип;Объект;\n"));
    // Daily, monthly and yearly tables: header and column line only.
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(fx.table(8 * k), DecodeFixture::cp1251(kHeader) + DecodeFixture::cp1251(kColumns));

    const uint8_t *extra = fx.state.DumpConfigExtra.data();
    EXPECT_EQ(protocol::le::getFloat(extra), 0.1f);
    EXPECT_EQ(protocol::le::getFloat(extra + 4), 2.5f);
    EXPECT_EQ(protocol::le::getFloat(extra + 8), 400.0f);
    EXPECT_EQ(protocol::le::getFloat(extra + 12), 4000.0f);
    for (int i = 16; i < DumpConfigExtraSize; ++i)
        EXPECT_EQ(extra[i], 0);

    const DumpTypeFlags flags = fx.state.TypeFlags;
    EXPECT_TRUE(flags.IsSa94);
    EXPECT_FALSE(flags.IsDravel || flags.IsVerilon || flags.IsVisT);
    EXPECT_EQ(fx.state.ArchiveModelName, QStringLiteral("SA-94"));
    EXPECT_EQ(fx.state.ArchiveMeterNumber, QStringLiteral("12345"));
    EXPECT_EQ(fx.state.Sa94SystemCode, 2);
    EXPECT_EQ(fx.tables.Sa94Config.GetModelName(), QStringLiteral("SA94/1"));
    EXPECT_EQ(fx.tables.Sa94Config.GetModelCode(), QStringLiteral("M101-03"));
    EXPECT_EQ(fx.state.Sa94.Sa94ModeText, QStringLiteral("Закрытая"));
    EXPECT_EQ(fx.state.FlowChannelText[0][0], QStringLiteral("0,10..2,50 м3/ч   Ду 15 мм"));
    EXPECT_EQ(fx.state.FlowChannelText[0][1], QStringLiteral("400,00..4000,00 м3/ч   Ду 400 мм"));
    EXPECT_EQ(fx.state.DumpSectionCounts[4], 0);
}

TEST(Sa94Dump, TwoWholeDaysAndALastDayStoppingAtFifteen)
{
    struct Case {
        int lastHourOfDay2;
    } cases[] = {{24}, {15}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lastHourOfDay2);
        Sa94Fixture fx;
        TestDump dump = sa94();
        dump.readAt(1, 5, 21, 12, 0, 0);   // after its records: none lies after the reading
        float q = 0.0f;
        std::vector<TestRecord> records;
        for (int day = 5; day <= 6; ++day) {
            for (int h = 1; h <= (day == 5 ? 24 : c.lastHourOfDay2); ++h) {
                q += 0.25f;
                records.push_back(rec(day, 3, 21, h, {{Q, q}, {Tp, 1.0f}}));
            }
        }
        store(dump, 0, records);
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray table = fx.table(0);
        const QStringList expected = hoursOf(5, 3, 24) + QStringList{"05.03.21;Итого"} + hoursOf(6, 3, c.lastHourOfDay2)
            + QStringList{"06.03.21;Итого"};
        EXPECT_EQ(tableRowKeys(table), expected);
        // Each day's total: its increments and its operating hours.
        EXPECT_EQ(cellRange(table, 24, 2, 2), QStringLiteral("6,00000"));                 // 24 × 0.25
        EXPECT_EQ(cellRange(table, 24, 22, 22), QStringLiteral("24,00"));
        const QString q2 = c.lastHourOfDay2 == 24 ? QStringLiteral("6,00000") : QStringLiteral("3,75000");
        EXPECT_EQ(cellRange(table, expected.size() - 1, 2, 2), q2);
        // The last hourly row carries the day's operating hours so far.
        EXPECT_EQ(cellRange(table, expected.size() - 2, 22, 22),
                  QStringLiteral("1,00/%1,00").arg(c.lastHourOfDay2));
    }
}

TEST(Sa94Dump, FirstRowShowsTheWholeReadingAsItsIncrement)
{
    Sa94Fixture fx;
    TestDump dump = sa94();
    for (int k = 0; k < 4; ++k)
        dump.addRecord(k, rec(5, 3, 21, 24, {{Q, 1234.5f}, {M1, 2.5f}, {V1, 3.25f}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cellRange(fx.table(8 * k), 0, 2, 3), QStringLiteral("1234,50000/1234,50000;2,5000/2,5000"));
        EXPECT_EQ(cellRange(fx.table(8 * k), 0, 8, 8), QStringLiteral("3,2500/3,2500"));
    }
}

// A record without a time or on a date that does not exist makes no row; the first
// row after them shows its whole reading as its increment, as the section's first does.
TEST(Sa94Dump, EmptyTimelessAndImpossibleRecordsAreSkippedAndLeaveTheCount)
{
    Sa94Fixture fx;
    TestDump dump = sa94();
    store(dump, 0, {rec(5, 3, 21, 0, {{Q, 9.0f}}),   // empty
                    rec(5, 3, 21, 1, {{Q, 1.0f}}), rec(5, 3, 21, 2, {{Q, 2.0f}})});
    store(dump, 1, {rec(31, 6, 21, 7, {{Q, 4.0f}}, 5),    // no such date
                    rec(5, 3, 21, 3, {{Q, 5.0f}}, 60),    // minute 60: no time
                    rec(5, 3, 21, 25, {{Q, 6.0f}}),       // hour 25: no time
                    rec(6, 3, 21, 24, {{Q, 7.0f}})});
    ASSERT_TRUE(fx.decode(dump).ok());
    EXPECT_EQ(tableRowKeys(fx.table(0)), (QStringList{"05.03.21;1:00", "05.03.21;2:00", "05.03.21;Итого"}));
    EXPECT_EQ(fx.state.DumpSectionCounts[0], 2);
    EXPECT_EQ(tableRowKeys(fx.table(8)), (QStringList{"06.03.21;24:00"}));
    EXPECT_EQ(fx.state.DumpSectionCounts[1], 1);
    // The increment of a row is taken from the row before it.
    EXPECT_EQ(cellRange(fx.table(0), 1, 2, 2), QStringLiteral("1,00000/2,00000"));
    EXPECT_EQ(cellRange(fx.table(8), 0, 2, 2), QStringLiteral("7,00000/7,00000"));
}

TEST(Sa94Dump, MonthlyAndYearlyRowsHaveNoMassBalances)
{
    Sa94Fixture fx;
    TestDump dump = sa94();
    dump.readAt(1, 5, 21, 12, 0, 0);   // after its records: none lies after the reading
    for (int k = 1; k < 4; ++k) {
        store(dump, k, {rec(1, 3, 21, 24, {{M1, 10.0f}, {M2, 4.0f}, {V1, 11.0f}, {V2, 5.0f}, {Tp, 100.0f}}),
                        rec(1, 4, 21, 24, {{M1, 12.0f}, {M2, 7.0f}, {V1, 13.0f}, {V2, 8.0f}, {Tp, 110.0f}})});
    }
    ASSERT_TRUE(fx.decode(dump).ok());
    // Daily: 2 - 3 < 0 gives M1'-M2' 0 and M2'-M1' 1.
    EXPECT_EQ(cellRange(fx.table(8), 1, 6, 12),
              QStringLiteral("0,0000;1,0000;2,0000/13,0000;3,0000/8,0000;0,0000/0,0000;0,0000;1,0000"));
    for (int k : {2, 3}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cellRange(fx.table(8 * k), 1, 6, 12),
                  QStringLiteral(" ----; ----;2,0000/13,0000;3,0000/8,0000;0,0000/0,0000;0,0000;1,0000"));
        // Tp of a row: the increment, with the sum so far; the hours the row stands for
        // less 10 are Ф: the 24 of 1 April (a month's row since the month's first day), the
        // 744 since the yearly row before it.
        EXPECT_EQ(cellRange(fx.table(8 * k), 1, 22, 25),
                  k == 2 ? QStringLiteral("10,00/110,00;Ф;0,0000;14,0000") : QStringLiteral("10,00/110,00;Ф;0,0000;734,0000"));
    }
}

TEST(Sa94Dump, FaultTimesAndTheirLetters)
{
    struct Case {
        std::initializer_list<std::pair<int, float>> fields;
        const char *cells;   // columns 23..29
    } cases[] = {
        {{{Tu, 0.5f}, {Tgu, 0.1f}, {Tp, 0.3f}}, "ПР;0,5000;0,0000;0,0000;0,0000;0,2000;0,0000"},
        {{{Tp, 1.0f}}, ";0,0000;0,0000;0,0000;0,0000;0,0000;0,0000"},
        {{{Tp, 0.5f}, {Tdt, 0.25f}}, "ФТ;0,0000;0,2500;0,2500;0,0000;0,0000;0,0000"},
        {{{Tp, 0.5f}, {Tgd, 0.25f}}, "Р;0,0000;0,0000;0,0000;0,5000;0,0000;0,0000"},
        {{{Tp, 0.996f}, {Tu, 0.004f}}, ";0,0000;0,0000;0,0000;0,0000;0,0000;0,0000"},
        {{}, "Ф;0,0000;1,0000;0,0000;0,0000;0,0000;0,0000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cells);
        Sa94Fixture fx;
        TestDump dump = sa94();
        dump.addRecord(0, rec(5, 3, 21, 7, c.fields));
        ASSERT_TRUE(fx.decode(dump).ok());
        EXPECT_EQ(cellRange(fx.table(0), 0, 23, 29), QString::fromUtf8(c.cells));
    }
}

TEST(Sa94Dump, InvalidReadingsShowTheLastOneAndAddNoIncrement)
{
    Sa94Fixture fx;
    TestDump dump = sa94();
    const std::initializer_list<uint8_t> nan = {0x00, 0x00, 0xC0, 0xFF};
    TestRecord bad = rec(5, 3, 21, 2, {{T2, 50.0f}});
    bad.setBytes(Q, nan).setBytes(M1, nan).setBytes(V3, nan).setBytes(T1, nan);
    store(dump, 0, {rec(5, 3, 21, 1, {{Q, 10.0f}, {M1, 5.0f}, {V3, 2.0f}, {T1, 70.0f}, {T2, 50.0f}}), bad,
                    rec(5, 3, 21, 3, {{Q, 12.0f}, {M1, 6.0f}, {V3, 2.5f}, {T1, 72.0f}, {T2, 52.0f}})});
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray table = fx.table(0);
    EXPECT_EQ(cellRange(table, 1, 2, 3), QStringLiteral(" ----/10,00000; ----/5,0000"));
    EXPECT_EQ(cellRange(table, 1, 10, 10), QStringLiteral(" ----/2,0000"));
    EXPECT_EQ(cellRange(table, 1, 13, 17), QStringLiteral(" ----;50,00;0,00;0,00; ----"));
    EXPECT_EQ(cellRange(table, 2, 2, 3), QStringLiteral("2,00000/12,00000;1,0000/6,0000"));
    EXPECT_EQ(cellRange(table, 2, 10, 10), QStringLiteral("0,5000/2,5000"));
    // The day's sums hold the valid increments only; t1-t2 of two rows of three.
    EXPECT_EQ(cellRange(table, 3, 2, 3), QStringLiteral("12,00000;6,0000"));
    EXPECT_EQ(cellRange(table, 3, 10, 10), QStringLiteral("2,5000"));
}

TEST(Sa94Dump, WithoutConfigurationHeatIsDividedAndMassesAreTheVolumes)
{
    Sa94Fixture fx;
    TestDump first = sa94(true);
    ASSERT_TRUE(fx.decode(first).ok());
    const Sa94SchemeResults before = fx.state.Sa94;

    TestDump dump = sa94(false);
    dump.headerByte(240, 'X').configByte(256 + 36, 0).headerByte(30, 36);
    dump.addRecord(0, rec(5, 3, 21, 1, {{Q, 2.326f}, {M1, 99.0f}, {M2, 98.0f}, {M3, 97.0f},
                                        {V1, 30.0f}, {V2, 20.0f}, {V3, 10.0f}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    EXPECT_EQ(cellRange(fx.table(0), 0, 2, 10),
              QStringLiteral("2,00000/2,00000;30,0000/30,0000;20,0000/20,0000;10,0000/10,0000;10,0000;0,0000;"
                             "30,0000/30,0000;20,0000/20,0000;10,0000/10,0000"));
    EXPECT_EQ(fx.table(ConfigTableIndex), QByteArray());
    for (uint8_t b : fx.state.DumpConfigExtra)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(fx.tables.Sa94Config.GetModelName(), QStringLiteral("SA94/1"));
    EXPECT_EQ(fx.tables.Sa94Config.GetModelCode(), QStringLiteral("M101-03"));
    EXPECT_EQ(fx.state.Sa94.Sa94ModeText, before.Sa94ModeText);
    EXPECT_EQ(fx.state.Sa94.ColumnFlags, before.ColumnFlags);
    EXPECT_EQ(fx.state.Sa94.FlowChannelText, before.FlowChannelText);
    EXPECT_EQ(fx.state.FlowChannelText[0][0], QStringLiteral("0,10..2,50 м3/ч   Ду 15 мм"));
    EXPECT_EQ(fx.state.Sa94SystemCode, 36);
}

TEST(Sa94Dump, SchemeCode63WritesConfigurationAndEventsOnly)
{
    Sa94Fixture fx;
    for (int k = 0; k < 4; ++k)
        fx.tables.ArchiveTablePaths[8 * k] = QStringLiteral("old %1").arg(k);
    TestDump dump = sa94();
    dump.schemes(63).addRecord(0, rec(5, 3, 21, 1, {{Q, 1.0f}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(fx.tablePath(8 * k), QStringLiteral("old %1").arg(k));
    const QString folder = fx.outDir() + QStringLiteral("/SA-9412345");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{"SA-9412345Конфигурация.txt", "SA-9412345События.txt"}));
    EXPECT_TRUE(fx.table(EventsTableIndex).contains(DecodeFixture::cp1251("* Схема: Нет # 63\n")));
}

TEST(Sa94Dump, ASerialThatIsNotBcdOrAReadingTimeThatIsNoDateRefusesTheDump)
{
    struct Case {
        const char *name;
        TestDump dump;
    } cases[] = {
        {"serial", sa94().meterBcd(0x45, 0x2A, 0x01, 0x00)},
        {"date", sa94().readAt(31, 4, 21, 10, 0, 0)},
        {"time", sa94().readAt(5, 3, 21, 24, 0, 0)},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sa94Fixture fx;
        c.dump.addRecord(0, rec(5, 3, 21, 1, {{Q, 1.0f}}));
        const DecodeResult r = fx.decode(c.dump);
        EXPECT_EQ(r.code, DecodeRefused);
        EXPECT_FALSE(r.reason.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(fx.outDir()));
        EXPECT_TRUE(fx.tables.ArchiveTablePaths[ConfigTableIndex].isEmpty());
        EXPECT_FALSE(fx.state.TypeFlags.IsSa94);
    }
}

TEST(Sa94Dump, SmallFilesAndSectionsPastTheEnd)
{
    {
        Sa94Fixture fx;
        TestDump dump = sa94();
        dump.overrideSection(0, 992, 5);   // a file of 992 bytes: no records at all
        ASSERT_TRUE(fx.decode(dump).ok());
        EXPECT_EQ(fx.table(0), DecodeFixture::cp1251(kHeader) + DecodeFixture::cp1251(kColumns));
        EXPECT_EQ(fx.state.ArchiveTruncatedMask, 1);
        EXPECT_EQ(fx.state.DumpSectionCounts[0], 0);
    }
    {
        Sa94Fixture fx;
        TestDump dump = sa94();
        store(dump, 0, {rec(5, 3, 21, 1, {{Q, 1.0f}}), rec(5, 3, 21, 2, {{Q, 2.0f}})});
        dump.overrideSection(0, 992, 4);   // two records stored, four named
        dump.overrideSection(1, 992 + 5 * 512, 1);   // beyond the end
        ASSERT_TRUE(fx.decode(dump).ok());
        EXPECT_EQ(tableRowKeys(fx.table(0)), (QStringList{"05.03.21;1:00", "05.03.21;2:00", "05.03.21;Итого"}));
        EXPECT_EQ(fx.state.ArchiveTruncatedMask, 3);
        EXPECT_EQ(fx.state.DumpSectionCounts[0], 2);
        EXPECT_EQ(fx.state.DumpSectionCounts[1], 0);
    }
}

TEST(Sa94Dump, ADumpDecodedAfterAnSa94DumpHasTheFlagCleared)
{
    Sa94Fixture fx;
    ASSERT_TRUE(fx.decode(sa94()).ok());
    ASSERT_TRUE(fx.state.TypeFlags.IsSa94);
    ASSERT_TRUE(fx.decode(TestDump().model('B', 1)).ok());
    EXPECT_FALSE(fx.state.TypeFlags.IsSa94);
    EXPECT_TRUE(fx.state.TypeFlags.IsDravel);
}

// A spiked reading shows the last good one and adds nothing: the next row counts from
// it. Where the meter restarted (M1 from 104 down to 1, growing on) the row shows the
// new reading without an increment and the next rows count from it. An hour whose
// operating time is far above the other hours' counts none.
TEST(Sa94Dump, DamagedReadingsAndRestartsCountOnlyTheMetersGrowth)
{
    Sa94Fixture fx;
    TestDump dump = sa94();
    dump.readAt(1, 5, 21, 12, 0, 0);   // after its records: none lies after the reading
    const float q[8] = {10, 11, 12, 5000, 14, 15, 16, 17}, m1[8] = {100, 101, 102, 103, 104, 1, 2, 3};
    std::vector<TestRecord> days;
    for (int i = 0; i < 8; ++i)
        days.push_back(rec(1 + i, 3, 21, 24, {{Q, q[i]}, {M1, m1[i]}}));
    store(dump, 1, days);
    store(dump, 0, {rec(5, 3, 21, 1, {{Tp, 1.0f}}), rec(5, 3, 21, 2, {{Tp, 1000.0f}}), rec(5, 3, 21, 3, {{Tp, 1.0f}})});
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray daily = fx.table(8);
    const char *expected[8] = {"10,00000/10,00000;100,0000/100,0000", "1,00000/11,00000;1,0000/101,0000",
                               "1,00000/12,00000;1,0000/102,0000",    " ----/12,00000;1,0000/103,0000",
                               "2,00000/14,00000;1,0000/104,0000",    "1,00000/15,00000; ----/1,0000",
                               "1,00000/16,00000;1,0000/2,0000",      "1,00000/17,00000;1,0000/3,0000"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cellRange(daily, i, 2, 3), QString::fromUtf8(expected[i])) << i;
    const QByteArray hourly = fx.table(0);
    EXPECT_EQ(cellRange(hourly, 1, 22, 22), QStringLiteral(" ----/1,00"));
    EXPECT_EQ(cellRange(hourly, 2, 22, 22), QStringLiteral("1,00/2,00"));
    EXPECT_EQ(cellRange(hourly, 3, 22, 22), QStringLiteral("2,00"));
}

// A day whose hour 24 is missing or dated in another year still gets its total row
// before the next day's rows: the next day's total holds only its own hours. Q grows
// 0.25 an hour, the operating time is 1 h an hour.
TEST(Sa94Dump, ADayWithoutItsHour24IsClosedBeforeTheNextDay)
{
    struct Case {
        const char *name;
        bool stored;   // hour 24 stored with the year 2001
    } cases[] = {{"missing", false}, {"dated 2001", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sa94Fixture fx;
        TestDump dump = sa94();
        dump.readAt(1, 5, 21, 12, 0, 0);
        std::vector<TestRecord> records;
        for (int i = 1; i <= 27; ++i) {
            const int day = i <= 24 ? 5 : 6, hour = i <= 24 ? i : i - 24;
            if (hour == 24 && !c.stored)
                continue;
            records.push_back(rec(day, 3, hour == 24 ? 1 : 21, hour, {{Q, 0.25f * float(i)}, {Tp, 1.0f}}));
        }
        store(dump, 0, records);
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray table = fx.table(0);
        EXPECT_EQ(tableRowKeys(table),
                  hoursOf(5, 3, 23) + QStringList{"05.03.21;Итого"} + hoursOf(6, 3, 3) + QStringList{"06.03.21;Итого"});
        // Day 5: hour 1 counts the whole first reading (0.25), 22 more hours 0.25 each.
        EXPECT_EQ(cellRange(table, 23, 2, 2), QStringLiteral("5,75000"));
        EXPECT_EQ(cellRange(table, 23, 22, 22), QStringLiteral("23,00"));
        // Day 6: its hour 1 counts from 23:00 of day 5 (0.5), hours 2 and 3 0.25 each.
        EXPECT_EQ(cellRange(table, 27, 2, 2), QStringLiteral("1,00000"));
        EXPECT_EQ(cellRange(table, 27, 22, 22), QStringLiteral("3,00"));
    }
}

// The dump was read on 04.03.21 at 10:00: a newest record dated later than a day after
// that is damaged and makes no row; one dated within the day (a clock a little fast, or
// the day's record written at its end) stays.
TEST(Sa94Dump, RecordsDatedAfterTheDumpWasReadMakeNoRow)
{
    struct Case {
        const char *name;
        int day, year;   // the newest record's, in March
        QStringList rows;
    } cases[] = {
        {"six years ahead", 4, 27, {"01.03.21;24:00", "02.03.21;24:00", "03.03.21;24:00"}},
        {"the reading's own day", 4, 21, {"01.03.21;24:00", "02.03.21;24:00", "03.03.21;24:00", "04.03.21;24:00"}},
        {"two days after the reading", 6, 21, {"01.03.21;24:00", "02.03.21;24:00", "03.03.21;24:00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sa94Fixture fx;
        TestDump dump = sa94();
        dump.readAt(4, 3, 21, 10, 0, 0);
        store(dump, 1, {rec(1, 3, 21, 24, {{Q, 1.0f}}), rec(2, 3, 21, 24, {{Q, 2.0f}}), rec(3, 3, 21, 24, {{Q, 3.0f}}),
                        rec(c.day, 3, c.year, 24, {{Q, 4.0f}})});
        ASSERT_TRUE(fx.decode(dump).ok());
        EXPECT_EQ(tableRowKeys(fx.table(8)), c.rows);
    }
}

namespace {

// Day 5.03.21's hours 1 to `hour` whole, then the clock set back to minute `minute`: the
// hours `hour` to 24 again, ending at that minute, and day 6's first `nextDay` hours.
// Each holds an hour's operating time and Q counts the records.
std::vector<TestRecord> clockSetBackAfter(int hour, int minute, int nextDay)
{
    std::vector<TestRecord> records;
    for (int h = 1; h <= hour; ++h)
        records.push_back(rec(5, 3, 21, h, {{Q, float(h)}, {Tp, 1.0f}}));
    for (int h = hour; h <= 24; ++h)
        records.push_back(rec(5, 3, 21, h, {{Q, float(h + 1)}, {Tp, 1.0f}}, minute));
    for (int h = 1; h <= nextDay; ++h)
        records.push_back(rec(6, 3, 21, h, {{Q, float(25 + h)}, {Tp, 1.0f}}, minute));
    return records;
}

} // namespace

// The meter's clock set back by minutes after 5.03.21 3:00: the hour after it ends
// `minutes` before 4:00, and every record after it ends as much before its hour. Day 5
// holds 25 records, each with an hour's own operating time `hours`. The record that
// overlaps the one before counts at most the part of its hour after 3:00, and the day's
// rows stop at 24 hours: its last record (hour 24, ending after midnight) counts what the
// day has left. What the overlapping hour's own time leaves of its part is its Te.
TEST(Sa94Dump, AClockSetBackByMinutesCountsTheRepeatedPartOfAnHourOnce)
{
    struct Case {
        const char *name;
        int minutes;              // the clock set back by
        float overlapping;        // the operating time of the hour after the change
        const char *firstTp;      // the overlapping row's Tp cell
        const char *firstFaults;  // its НС..Te cells
        const char *lastTp;       // hour 24's Tp cell
        const char *dayTp;        // the day's total Tp
    } cases[] = {
        // 0,5 h of the hour after 3:00; the day 3 + 0,5 + 20 leaves hour 24 0,5.
        {"half an hour, an hour's operating time", 30, 1.0f, "0,50/3,50", ";0,0000;0,0000", "0,50/24,00", "24,00"},
        // Its own quarter hour; the other quarter of its part is Te.
        {"half an hour, a quarter hour's", 30, 0.25f, "0,25/3,25", "Ф;0,0000;0,2500", "0,50/23,75", "23,75"},
        // 50 minutes of the hour after 3:00 (0,8333 h); hour 24 gets 10 minutes.
        {"ten minutes", 10, 1.0f, "0,83/3,83", ";0,0000;0,0000", "0,17/24,00", "24,00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sa94Fixture fx;
        TestDump dump = sa94();
        dump.readAt(7, 3, 21, 12, 0, 0);
        // Hour byte h at minute m ends at h:m: 3:50 (or 3:30) is the hour after 3:00.
        std::vector<TestRecord> records = clockSetBackAfter(3, 60 - c.minutes, 2);
        records[3].setFloat(Tp, c.overlapping);
        store(dump, 0, records);
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray table = fx.table(0);
        // Rows 0..2 the whole hours, 3 the overlapping one, 4..23 whole hours, 24 hour 24,
        // 25 the day's total, 26 and 27 day 6's hours 1 and 2, each whole.
        ASSERT_EQ(tableDataLines(table).size(), 29);
        EXPECT_EQ(cellRange(table, 2, 22, 22), QStringLiteral("1,00/3,00"));
        EXPECT_EQ(cellRange(table, 3, 22, 22), QString::fromUtf8(c.firstTp));
        EXPECT_EQ(cellRange(table, 3, 23, 25), QString::fromUtf8(c.firstFaults));
        EXPECT_EQ(cellRange(table, 4, 22, 22).section(QLatin1Char('/'), 0, 0), QStringLiteral("1,00"));
        EXPECT_EQ(cellRange(table, 24, 22, 22), QString::fromUtf8(c.lastTp));
        EXPECT_EQ(cellRange(table, 24, 23, 25), QStringLiteral(";0,0000;0,0000"));
        ASSERT_EQ(cells(table, 25).value(1), QStringLiteral("Итого"));
        EXPECT_EQ(cellRange(table, 25, 22, 22), QString::fromUtf8(c.dayTp));
        EXPECT_EQ(cellRange(table, 26, 22, 22), QStringLiteral("1,00/1,00"));
        EXPECT_EQ(cellRange(table, 27, 22, 22), QStringLiteral("1,00/2,00"));
        // The readings count as the meter wrote them: day 5 from 0 to 25.
        EXPECT_EQ(cellRange(table, 25, 2, 2), QStringLiteral("25,00000"));
    }
}

// The clock set back half an hour at 5.03.21 5:00 and the record after the overlapping
// one spoilt (dated five years on): the row after the gap stands for its whole hours,
// its own hour's operating time and an hour "Ф", so the day's 24 hours leave hour 24
// (ending half an hour past midnight) the half hour before midnight: 23,00 h of
// operating time and 1,00 h "Ф", not 23,50 h.
TEST(Sa94Dump, AClockSetBackBesideASpoiltRecordLeavesTheDaysLastHourWhatIsLeft)
{
    Sa94Fixture fx;
    TestDump dump = sa94();
    dump.readAt(7, 3, 21, 12, 0, 0);
    std::vector<TestRecord> records = clockSetBackAfter(5, 30, 1);
    records[6].bytes[2] = 26;   // 6:30
    store(dump, 0, records);
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray table = fx.table(0);
    const auto row = [&table](const QString &key) {
        for (int r = 0; r < tableDataLines(table).size(); ++r)
            if (cellRange(table, r, 0, 1) == key)
                return cellRange(table, r, 22, 25);
        return QStringLiteral("<no row ") + key + QLatin1Char('>');
    };
    // Tp, НС, Tu, Te.
    EXPECT_EQ(row(QStringLiteral("05.03.21;5:30")), QStringLiteral("0,50/5,50;;0,0000;0,0000"));
    EXPECT_EQ(row(QStringLiteral("05.03.21;7:30")), QStringLiteral("1,00/6,50;Ф;0,0000;1,0000"));
    EXPECT_EQ(row(QStringLiteral("05.03.21;24:30")), QStringLiteral("0,50/23,00;;0,0000;0,0000"));
    EXPECT_EQ(row(QStringLiteral("05.03.21;Итого")), QStringLiteral("23,00;1,00;0,00;1,00"));
    EXPECT_EQ(row(QStringLiteral("06.03.21;1:30")).section(QLatin1Char(';'), 0, 0), QStringLiteral("1,00/1,00"));
}

// Day 5 holds its 24 whole hours, then the clock is set back by `minutes` at midnight:
// the next record ends `60 - minutes` past midnight, dated day 5, hour byte 24 (it began
// at 23:xx), and day 6's records end as much past their hours. That record's hour
// overlaps hour 24 but for what lies past midnight, and its day has no hours left: it
// counts none. Day 5's rows stay together under one total row, which follows its last
// record by date.
TEST(Sa94Dump, AClockSetBackAtMidnightLeavesItsDayOneTotalRow)
{
    for (const int minutes : {30, 10}) {
        SCOPED_TRACE(minutes);
        const int minute = 60 - minutes;
        const QString late = QStringLiteral("24:%1").arg(minute);
        Sa94Fixture fx;
        TestDump dump = sa94();
        dump.readAt(7, 3, 21, 12, 0, 0);
        std::vector<TestRecord> records;
        for (int hour = 1; hour <= 24; ++hour)
            records.push_back(rec(5, 3, 21, hour, {{Q, float(hour)}, {Tp, 1.0f}}));
        records.push_back(rec(5, 3, 21, 24, {{Q, 24.5f}, {Tp, 1.0f}}, minute));
        for (int hour = 1; hour <= 2; ++hour)
            records.push_back(rec(6, 3, 21, hour, {{Q, 24.5f + float(hour)}, {Tp, 1.0f}}, minute));
        store(dump, 0, records);
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray table = fx.table(0);
        // Rows 0..23 day 5's hours, 24 the record after the clock was set back, 25 day 5's
        // total, 26 and 27 day 6's hours, 28 day 6's total.
        ASSERT_EQ(tableDataLines(table).size(), 29);
        struct Row {
            int row;
            QString dateTime;
            const char *tp;
        };
        const Row rows[] = {
            {23, QStringLiteral("05.03.21;24:00"), "1,00/24,00"},
            {24, QStringLiteral("05.03.21;") + late, "0,00/24,00"},
            {25, QStringLiteral("05.03.21;Итого"), "24,00"},
            {26, QStringLiteral("06.03.21;1:%1").arg(minute), "1,00/1,00"},
            {27, QStringLiteral("06.03.21;2:%1").arg(minute), "1,00/2,00"},
            {28, QStringLiteral("06.03.21;Итого"), "2,00"},
        };
        for (const Row &r : rows) {
            SCOPED_TRACE(r.row);
            EXPECT_EQ(cellRange(table, r.row, 0, 1), r.dateTime);
            EXPECT_EQ(cellRange(table, r.row, 22, 22), QString::fromUtf8(r.tp));
        }
        // No hour left of its day: no fault time either.
        EXPECT_EQ(cellRange(table, 24, 23, 25), QStringLiteral(";0,0000;0,0000"));
        // Day 5's readings grew from 0 to 24,5, the last half of it in the late record's row.
        EXPECT_EQ(cellRange(table, 25, 2, 2), QStringLiteral("24,50000"));
    }
}

// An SA-94 hourly record holds its hour's own operating time: a value above 1,1 h (a
// running count, a spike) is no hour's and counts none, a value past the hour counts
// the hour, and a day never counts more than 24 h.
TEST(Sa94Dump, AnHoursOperatingTimeCountsAtMostItsHour)
{
    struct Case {
        const char *name;
        std::vector<float> tp;   // hours 1..24 of 05.03.21
        const char *hour5;       // the Tp cell of 5:00
        const char *dayTp;       // the day's total
    } cases[] = {
        {"a spike of 5 h at 5:00", {}, " ----/4,00", "23,00"},
        {"1,05 h at 5:00 (within the bound) counts the hour", {}, "1,00/5,00", "24,00"},
        {"a running count from 145 h", {}, " ----/0,00", "0,00"},
    };
    for (int h = 1; h <= 24; ++h) {
        cases[0].tp.push_back(h == 5 ? 5.0f : 1.0f);
        cases[1].tp.push_back(h == 5 ? 1.05f : 1.0f);
        cases[2].tp.push_back(144.0f + float(h));
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sa94Fixture fx;
        TestDump dump = sa94();
        dump.readAt(7, 3, 21, 12, 0, 0);
        std::vector<TestRecord> records;
        for (int h = 1; h <= 24; ++h)
            records.push_back(rec(5, 3, 21, h, {{Q, float(h)}, {Tp, c.tp[size_t(h - 1)]}}));
        store(dump, 0, records);
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray table = fx.table(0);
        ASSERT_EQ(cells(table, 24).value(1), QStringLiteral("Итого"));
        EXPECT_EQ(cellRange(table, 4, 22, 22), QString::fromUtf8(c.hour5));
        EXPECT_EQ(cellRange(table, 24, 22, 22), QString::fromUtf8(c.dayTp));
    }
}

// A daily operating time reading grows by at most 24 h a day: 26 h in a day (within
// 1,1 h an hour) is no day's, its row shows the last good reading and the next row
// counts from it; 48 h over two days, a day's record missing, are the meter's.
TEST(Sa94Dump, ADailyOperatingTimeGrowsAtMost24HoursADay)
{
    struct Case {
        const char *name;
        std::vector<int> days;    // of March 2021
        std::vector<float> tp;
        std::vector<const char *> rows;   // the Tp cells
    } cases[] = {
        {"26 h on the 6th",
         {1, 2, 3, 4, 5, 6, 7},
         {24, 48, 72, 96, 120, 146, 168},
         {"24,00/24,00", "24,00/48,00", "24,00/72,00", "24,00/96,00", "24,00/120,00", " ----/120,00",
          "48,00/168,00"}},
        {"48 h over the 3rd and 4th",
         {1, 2, 4, 5, 6, 7, 8},
         {24, 48, 96, 120, 144, 168, 192},
         {"24,00/24,00", "24,00/48,00", "48,00/96,00", "24,00/120,00", "24,00/144,00", "24,00/168,00",
          "24,00/192,00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sa94Fixture fx;
        TestDump dump = sa94();
        dump.readAt(1, 5, 21, 12, 0, 0);
        std::vector<TestRecord> days;
        for (size_t i = 0; i < c.days.size(); ++i)
            days.push_back(rec(c.days[i], 3, 21, 24, {{Q, float(i + 1)}, {Tp, c.tp[i]}}));
        store(dump, 1, days);
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray daily = fx.table(8);
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(cellRange(daily, int(i), 22, 22), QString::fromUtf8(c.rows[i])) << i;
    }
}

// A monthly row stands for its month's hours: the hours its operating time and fault
// times leave are Ф, so a period's balance fills its hours. 28 days of February 2021
// (672 h) with Tp 600 leave 72; a row of a month not over (10 March, 240 h) with 230, 10.
TEST(Sa94Dump, AMonthlyRowIsBalancedAgainstItsMonthsHours)
{
    Sa94Fixture fx;
    TestDump dump = sa94();
    dump.readAt(11, 3, 21, 12, 0, 0);
    store(dump, 2, {rec(31, 1, 21, 24, {{Tp, 1000.0f}}), rec(28, 2, 21, 24, {{Tp, 1600.0f}}),
                    rec(10, 3, 21, 24, {{Tp, 1830.0f}})});
    ASSERT_TRUE(fx.decode(dump).ok());
    EXPECT_EQ(cellRange(fx.table(16), 1, 22, 25), QStringLiteral("600,00/1600,00;Ф;0,0000;72,0000"));
    EXPECT_EQ(cellRange(fx.table(16), 2, 22, 25), QStringLiteral("230,00/1830,00;Ф;0,0000;10,0000"));
}

// Day 5's 24:00 record is missing: its 24:00 row is made of the day's daily record, its
// readings the meter's at the day's end and its own times the day's less its hours' (an
// operating time above 1,1 h, a daily count the hours do not fit, is none), no means.
// Day 6's 1:00 row counts one hour from there.
TEST(Sa94Dump, ADayWithoutItsHour24EndsWithItsDailyRecord)
{
    struct Case {
        const char *name;
        float hour23Tp;       // 23:00's own operating time
        float dayTp, dayTu;   // the daily record of day 5: its Tp count, its own Tu
        const char *row;      // the 24:00 row: Tp, НС, Tu, Te
        const char *dayTotal; // day 5's Tp total
    } cases[] = {
        {"a whole day's work", 1.0f, 124.0f, 0.0f, "1,00/24,00;;0,0000;0,0000", "24,00"},
        {"half an hour without power", 1.0f, 123.5f, 0.5f, "0,50/23,50;П;0,5000;0,0000", "23,50"},
        {"two hours left, more than the hour holds", 0.0f, 124.0f, 0.0f, " ----/22,00;;0,0000;0,0000", "22,00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sa94Fixture fx;
        TestDump dump = sa94();
        dump.readAt(7, 3, 21, 12, 0, 0);
        std::vector<TestRecord> hours;
        for (int h = 1; h <= 23; ++h)
            hours.push_back(rec(5, 3, 21, h, {{Q, 0.25f * float(h)}, {Tp, h == 23 ? c.hour23Tp : 1.0f}, {T1, 70.0f}}));
        for (int h = 1; h <= 3; ++h)
            hours.push_back(rec(6, 3, 21, h, {{Q, 6.0f + 0.25f * float(h)}, {Tp, 1.0f}, {T1, 70.0f}}));
        store(dump, 0, hours);
        store(dump, 1, {rec(4, 3, 21, 24, {{Q, 0.0f}, {Tp, 100.0f}, {T1, 70.0f}}),
                        rec(5, 3, 21, 24, {{Q, 6.0f}, {Tp, c.dayTp}, {Tu, c.dayTu}, {T1, 70.0f}})});
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray table = fx.table(0);
        EXPECT_EQ(tableRowKeys(table),
                  hoursOf(5, 3, 24) + QStringList{"05.03.21;Итого"} + hoursOf(6, 3, 3) + QStringList{"06.03.21;Итого"});
        EXPECT_EQ(cellRange(table, 23, 2, 2), QStringLiteral("0,25000/6,00000"));
        EXPECT_EQ(cellRange(table, 23, 13, 13), QStringLiteral(" ----"));
        EXPECT_EQ(cellRange(table, 23, 22, 25), QString::fromUtf8(c.row));
        EXPECT_EQ(cellRange(table, 24, 2, 2), QStringLiteral("6,00000"));
        EXPECT_EQ(cellRange(table, 24, 13, 13), QStringLiteral("70,00"));
        EXPECT_EQ(cellRange(table, 24, 22, 22), QString::fromUtf8(c.dayTotal));
        EXPECT_EQ(cellRange(table, 25, 2, 2), QStringLiteral("0,25000/6,25000"));
    }
}
