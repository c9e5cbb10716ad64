// Record tables of 'B' dumps: built dumps, and the rows expected from them written by
// hand from the rules (default decimals: Q 4, masses 3, temperatures 2, P1 1, Tp 2).
#include "decodefixture.h"

#include "workstation/archives/archivetablefile.h"
#include "workstation/archives/recordlayout.h"

#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <tuple>
#include <vector>

using namespace archives;
using archives::testing::TestDump;
using archives::testing::TestEvent;
using archives::testing::TestRecord;

namespace {

const char kRecordColumns[] =
    "Дата;Время;Q;M1;M2;M3;M1'-M2';M2'-M1';V1;V2;V3;V1'-V2';V2'-V1';t1;t2;t3;t4;t1-t2;tатм;P1;P2;P3;Tp;НС;"
    "Tu;Te;Tdt;Tgd;Tgu;Tpt;Утечка;Подмес;Утечка;Подмес;Qрассчит.;M2;M2;\n";

enum Field { Q = 57, M1 = 36, M2 = 40, M3 = 44, T1 = 97, T2 = 101, T3 = 105, T4 = 121, P1 = 109, P2 = 113, Tp = 65 };

// A record of heat system 1 with every value absent but the time counters (0) and
// the fields given.
TestRecord rec(int day, int month, int year, int hour, std::initializer_list<std::pair<int, float>> fields)
{
    TestRecord r(day, month, year, hour);
    for (int i = 6; i < 512; ++i)
        r.bytes[size_t(i)] = 0xFF;
    for (int at : {24, 69, 73, 77, 81})
        r.setFloat(at, 0.0f);
    for (const auto &f : fields)
        r.setFloat(f.first, f.second);
    return r;
}

QString cell(const QByteArray &table, const QString &key, int column)
{
    for (const QByteArray &line : tableDataLines(table)) {
        const QString text = codepage::fromCp1251(line);
        if (text.startsWith(key + QLatin1Char(';')))
            return text.split(QLatin1Char(';')).value(column);
    }
    return QStringLiteral("<no row>");
}

const char kFiller[] =
    " ----/0,00; ----/0,00; ----/0,00; ----/0,00; ----; ----; ----/0,00; ----/0,00; ----/0,00; ----; ----; ----; ----;"
    " ----; ----; ----; ----; ----; ----; ----; ----/0,00;П;1,00;0,00;0,00;0,00;0,00;0,00; ----; ----; ----; ----;"
    " ----; ----; ----;\n";

} // namespace

TEST(MainBranch, HoursThreeAndSevenGolden)
{
    DecodeFixture fx;
    TestDump dump;
    dump.addRecord(0, rec(5, 3, 21, 3, {{Q, 10.0f}, {M1, 100.0f}, {M2, 90.0f}, {T1, 70.0f}, {T2, 50.0f},
                                        {P1, 6.0f}, {P2, 5.0f}, {Tp, 1.0f}}));
    dump.addRecord(0, rec(5, 3, 21, 7, {{Q, 10.5f}, {M1, 104.0f}, {M2, 93.0f}, {T1, 80.0f}, {T2, 60.0f},
                                        {P1, 6.0f}, {P2, 5.0f}, {Tp, 5.0f}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray table = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(0, 0)]);
    const QByteArray expected = DecodeFixture::cp1251(
        "* Счетчик: 12345 # \n* Архив: DRAVL B\n* Модель: B # 0\n* Версия ПО: 06.54 # 3.0.0g\n"
        "* Схема: М[3зв] # 23\n* Дата чтения: 05.03.21 14:07:00\n\n")
        + DecodeFixture::cp1251(kRecordColumns)
        // Hours 1 and 2 before the first record: its Tp is 1 h, so the readings show 0.
        + DecodeFixture::cp1251("05.03.21;1:00;") + DecodeFixture::cp1251(kFiller)
        + DecodeFixture::cp1251("05.03.21;2:00;") + DecodeFixture::cp1251(kFiller)
        // The first record: no reading before it, so no increments, leak, mixing, heat
        // or M2 of its hour; only its readings.
        + DecodeFixture::cp1251(
            "05.03.21;3:00; ----/10,0000; ----/100,000; ----/90,000; ----/0,00; ----; ----; ----/0,00;"
            " ----/0,00; ----/0,00; ----; ----;70,00;50,00; ----; ----;20,00; ----;6,0;5,00; ----;1,00/1,00;;"
            "0,0000;0,0000;0,0000;0,0000;0,0000;0,0000; ----; ----; ----; ----;0,0000; ----; ----;\n")
        // Hours 4 to 6: the next record's readings after " ----/", the Tp total so far.
        + DecodeFixture::cp1251(
            "05.03.21;4:00; ----/10,50; ----/104,00; ----/93,00; ----/0,00; ----; ----; ----/0,00; ----/0,00;"
            " ----/0,00; ----; ----; ----; ----; ----; ----; ----; ----; ----; ----; ----; ----/1,00;П;1,00;0,00;"
            "0,00;0,00;0,00;0,00; ----; ----; ----; ----; ----; ----; ----;\n"
            "05.03.21;5:00; ----/10,50; ----/104,00; ----/93,00; ----/0,00; ----; ----; ----/0,00; ----/0,00;"
            " ----/0,00; ----; ----; ----; ----; ----; ----; ----; ----; ----; ----; ----; ----/1,00;П;1,00;0,00;"
            "0,00;0,00;0,00;0,00; ----; ----; ----; ----; ----; ----; ----;\n"
            "05.03.21;6:00; ----/10,50; ----/104,00; ----/93,00; ----/0,00; ----; ----; ----/0,00; ----/0,00;"
            " ----/0,00; ----; ----; ----; ----; ----; ----; ----; ----; ----; ----; ----; ----/1,00;П;1,00;0,00;"
            "0,00;0,00;0,00;0,00; ----; ----; ----; ----; ----; ----; ----;\n")
        // Tp grew by 4 h: an hourly row counts 1.
        + DecodeFixture::cp1251(
            "05.03.21;7:00;0,5000/10,5000;4,000/104,000;3,000/93,000; ----/0,00; ----; ----; ----/0,00;"
            " ----/0,00; ----/0,00; ----; ----;80,00;60,00; ----; ----;20,00; ----;6,0;5,00; ----;1,00/2,00;;"
            "0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;1,000;0,000;1,000;0,000;0,5000;3,000;3,000;\n")
        // The table ends at 7:00: the day's totals follow the walk, the growth of 7:00
        // alone. t1 = 80 * 4 / 4, t2 = 60 * 3 / 3 (weighted by M2: the scheme has three
        // flows); leak 4 - 3 at both thresholds; heat 0,5; M2 3.
        + DecodeFixture::cp1251(
            "05.03.21;Итого;0,50000;4,0000;3,0000;0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;"
            "80,00;60,00;0,00;0,00;20,00;0,00;6,0;5,00;0,00;2,00;5,00;5,00;0,00;0,00;0,00;0,00;0,00;1,00;0,00;"
            "1,00;0,00;0,50;3,00;3,00;\n");
    EXPECT_EQ(QString::fromUtf8(codepage::fromCp1251(table).toUtf8()).toStdString(),
              QString::fromUtf8(codepage::fromCp1251(expected).toUtf8()).toStdString());
    // The daily table of a dump without daily records: header and column line.
    const QList<QByteArray> daily =
        DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(1, 0)]).split('\n');
    EXPECT_EQ(daily.size(), 9);
}

TEST(MainBranch, RowShapes)
{
    struct Case {
        const char *name;
        std::vector<TestRecord> records;
        QStringList keys;
    };
    auto plain = [](int d, int m, int y, int h) {
        return rec(d, m, y, h, {{Q, 1.0f}, {M1, 10.0f}, {M2, 9.0f}, {Tp, 100.0f}});
    };
    const Case cases[] = {
        {"22:00, then 2:00 of the next day",
         {plain(5, 3, 21, 22), plain(6, 3, 21, 2)},
         {"05.03.21;22:00", "05.03.21;23:00", "05.03.21;24:00", "05.03.21;Итого", "06.03.21;1:00",
          "06.03.21;2:00", "06.03.21;Итого"}},
        {"a record at 24:00 closes its day",
         {plain(5, 3, 21, 23), plain(5, 3, 21, 24), plain(6, 3, 21, 1)},
         {"05.03.21;23:00", "05.03.21;24:00", "05.03.21;Итого", "06.03.21;1:00", "06.03.21;Итого"}},
        {"a repeated hour is skipped",
         {plain(5, 3, 21, 1), plain(5, 3, 21, 2), plain(5, 3, 21, 2), plain(5, 3, 21, 3)},
         {"05.03.21;1:00", "05.03.21;2:00", "05.03.21;3:00", "05.03.21;Итого"}},
        {"the hour going back fills the day and drops the rest of it",
         {plain(5, 3, 21, 15), plain(5, 3, 21, 13), plain(5, 3, 21, 14), plain(6, 3, 21, 3)},
         {"05.03.21;15:00", "05.03.21;16:00", "05.03.21;17:00", "05.03.21;18:00", "05.03.21;19:00",
          "05.03.21;20:00", "05.03.21;21:00", "05.03.21;22:00", "05.03.21;23:00", "05.03.21;24:00",
          "05.03.21;Итого", "06.03.21;1:00", "06.03.21;2:00", "06.03.21;3:00", "06.03.21;Итого"}},
        {"hour byte 0 and 25 are skipped",
         {plain(5, 3, 21, 1), plain(5, 3, 21, 0), plain(5, 3, 21, 25), plain(5, 3, 21, 2)},
         {"05.03.21;1:00", "05.03.21;2:00", "05.03.21;Итого"}},
        {"a year change",
         {plain(31, 12, 20, 24), plain(1, 1, 21, 1)},
         {"31.12.20;24:00", "31.12.20;Итого", "01.01.21;1:00", "01.01.21;Итого"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        TestDump dump;
        for (const TestRecord &r : c.records)
            dump.addRecord(0, r);
        ASSERT_TRUE(fx.decode(dump).ok());
        QStringList keys = tableRowKeys(DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]));
        QStringList expected = c.keys;
        // Leading filler hours are not the point here.
        while (!keys.isEmpty() && !expected.isEmpty() && keys.first() != expected.first())
            keys.removeFirst();
        EXPECT_EQ(keys, expected);
    }
}

TEST(MainBranch, TheRowAfterASkippedRecordCountsTheGrowthSinceTheLastGoodRow)
{
    DecodeFixture fx;
    TestDump dump;
    auto r = [](int h, float m1, float tp) { return rec(5, 3, 21, h, {{M1, m1}, {M2, 0.0f}, {Tp, tp}}); };
    dump.addRecord(0, r(1, 100.0f, 1.0f)).addRecord(0, r(2, 103.0f, 2.0f)).addRecord(0, r(2, 106.0f, 3.0f));
    dump.addRecord(0, r(3, 109.0f, 4.0f)).addRecord(0, r(4, 112.0f, 5.0f));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
    EXPECT_EQ(tableRowKeys(t), (QStringList{"05.03.21;1:00", "05.03.21;2:00", "05.03.21;3:00", "05.03.21;4:00",
                                        "05.03.21;Итого"}));
    EXPECT_EQ(cell(t, "05.03.21;2:00", 3), QStringLiteral("3,000/103,000"));
    // The record after the repeated hour shows the growth since the kept 2:00, once
    // (109 - 103), and its operating time at most the one hour since 2:00; it worked
    // its hour, so no mark.
    EXPECT_EQ(cell(t, "05.03.21;3:00", 3), QStringLiteral("6,000/109,000"));
    EXPECT_EQ(cell(t, "05.03.21;3:00", 22), QStringLiteral("1,00/3,00"));
    EXPECT_EQ(cell(t, "05.03.21;3:00", 23), QString());
    EXPECT_EQ(cell(t, "05.03.21;4:00", 3), QStringLiteral("3,000/112,000"));
    EXPECT_EQ(cell(t, "05.03.21;4:00", 22), QStringLiteral("1,00/4,00"));
    EXPECT_EQ(cell(t, "05.03.21;Итого", 3), QStringLiteral("12,0000"));
}

// A row without operating time enters none of the day's means: the hour of 2:00
// stood (Tp did not grow) with t1 40, t2 30, P1 9, P2 8; the day's means are those of
// 1:00 and 3:00. t1 weighted by M1 (only 3:00 has an increment): 80; t2 without M2 per
// row: (50 + 60) / 2 = 55; t1-t2 25; P1 (6 + 6) / 2, P2 (5 + 5) / 2. Before, 2:00 entered:
// t2 46,67, P1 7,0, P2 6,00.
TEST(MainBranch, AnHourWithoutOperatingTimeEntersNoDayMean)
{
    DecodeFixture fx;
    TestDump dump;
    dump.addRecord(0, rec(5, 3, 21, 1, {{M1, 100.0f}, {T1, 70.0f}, {T2, 50.0f}, {P1, 6.0f}, {P2, 5.0f}, {Tp, 1.0f}}));
    dump.addRecord(0, rec(5, 3, 21, 2, {{M1, 100.0f}, {T1, 40.0f}, {T2, 30.0f}, {P1, 9.0f}, {P2, 8.0f}, {Tp, 1.0f}}));
    dump.addRecord(0, rec(5, 3, 21, 3, {{M1, 104.0f}, {T1, 80.0f}, {T2, 60.0f}, {P1, 6.0f}, {P2, 5.0f}, {Tp, 2.0f}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
    EXPECT_EQ(cell(t, "05.03.21;2:00", 22), QStringLiteral("0,00/1,00"));
    QStringList means;
    for (int column : {13, 14, 17, 19, 20, 22})
        means << cell(t, QStringLiteral("05.03.21;Итого"), column);
    EXPECT_EQ(means, QStringList({"80,00", "55,00", "25,00", "6,0", "5,00", "2,00"}));
}

// Hours whose means repeat the hour before show the same cells (an absent value too)
// and still count in the day's means: P1 (6, 6, 9, 9) and t3 (8, 8, 10, 10) average
// over the four hours that worked.
TEST(MainBranch, RepeatedMeansShowTheSameCellsAndCountEveryHour)
{
    DecodeFixture fx;
    TestDump dump;
    dump.addRecord(0, rec(5, 3, 21, 1, {{M1, 100.0f}, {T1, 70.0f}, {T2, 50.0f}, {T3, 8.0f}, {P1, 6.0f}, {Tp, 1.0f}}));
    dump.addRecord(0, rec(5, 3, 21, 2, {{M1, 102.0f}, {T1, 70.0f}, {T2, 50.0f}, {T3, 8.0f}, {P1, 6.0f}, {Tp, 2.0f}}));
    dump.addRecord(0, rec(5, 3, 21, 3, {{M1, 104.0f}, {T1, 70.0f}, {T3, 10.0f}, {P1, 9.0f}, {Tp, 3.0f}}));
    dump.addRecord(0, rec(5, 3, 21, 4, {{M1, 106.0f}, {T1, 70.0f}, {T3, 10.0f}, {P1, 9.0f}, {Tp, 4.0f}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
    auto means = [&](const char *key) {
        QStringList cells;
        for (int column = 13; column <= 21; ++column)
            cells << cell(t, QString::fromLatin1(key), column);
        return cells.join(QLatin1Char(';'));
    };
    EXPECT_EQ(means("05.03.21;1:00"), QStringLiteral("70,00;50,00;8,00; ----;20,00; ----;6,0; ----; ----"));
    EXPECT_EQ(means("05.03.21;2:00"), means("05.03.21;1:00"));
    EXPECT_EQ(means("05.03.21;3:00"), QStringLiteral("70,00; ----;10,00; ----; ----; ----;9,0; ----; ----"));
    EXPECT_EQ(means("05.03.21;4:00"), means("05.03.21;3:00"));
    EXPECT_EQ(cell(t, QStringLiteral("05.03.21;Итого"), 15), QStringLiteral("9,00"));
    EXPECT_EQ(cell(t, QStringLiteral("05.03.21;Итого"), 19), QStringLiteral("7,5"));
}


TEST(MainBranch, ASteppedBackIntegratorBreaksOnlyItsOwnColumn)
{
    DecodeFixture fx;
    TestDump dump;
    dump.addRecord(0, rec(5, 3, 21, 1, {{M1, 100.0f}, {M2, 500.0f}, {T1, 70.0f}, {T2, 50.0f}, {Tp, 1.0f}}));
    dump.addRecord(0, rec(5, 3, 21, 2, {{M1, 101.0f}, {M2, 499.0f}, {T1, 70.0f}, {T2, 50.0f}, {Tp, 2.0f}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
    EXPECT_EQ(cell(t, "05.03.21;2:00", 3), QStringLiteral("1,000/101,000"));
    EXPECT_EQ(cell(t, "05.03.21;2:00", 4), QStringLiteral(" ----/500,000"));
    // The other columns of the row keep their values; the differences of M2 have none.
    EXPECT_EQ(cell(t, "05.03.21;2:00", 6), QStringLiteral(" ----"));
    EXPECT_EQ(cell(t, "05.03.21;2:00", 13), QStringLiteral("70,00"));
    EXPECT_EQ(cell(t, "05.03.21;2:00", 17), QStringLiteral("20,00"));
    EXPECT_EQ(cell(t, "05.03.21;2:00", 22), QStringLiteral("1,00/2,00"));

    // Scheme 59 steps back as a negative increment.
    DecodeFixture fx59;
    fx59.schemes.rows[59] = {QStringLiteral("Р59"), 2, 2, 2};
    TestDump d59;
    d59.schemes(59);
    d59.addRecord(0, rec(5, 3, 21, 1, {{M2, 500.0f}, {Tp, 1.0f}}));
    d59.addRecord(0, rec(5, 3, 21, 2, {{M2, 499.0f}, {Tp, 2.0f}}));
    ASSERT_TRUE(fx59.decode(d59).ok());
    EXPECT_EQ(cell(DecodeFixture::fileBytes(fx59.tables.ArchiveTablePaths[0]), "05.03.21;2:00", 4),
              QStringLiteral("-1,000/499,000"));
}

// A reading the record does not hold (NaN, INF, the 0xFFFFFFFF of an erased cell) shows
// no growth and the last good reading, on a middle record and on the newest alike; a
// column with no good reading before it shows none. The next good reading counts from the
// last good one: 3 March grows 4 - 2 after a damaged 2 March.
TEST(MainBranch, AReadingTheRecordDoesNotHoldShowsTheLastGoodOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    float erased;
    const uint32_t ones = 0xFFFFFFFFu;
    std::memcpy(&erased, &ones, sizeof erased);
    struct Case {
        const char *name;
        float day1, day2, day3;
        const char *key;
        const char *q;
    } cases[] = {
        {"NaN in the middle", 1.0f, nan, 4.0f, "02.03.21;24:00", " ----/1,0000"},
        {"after it", 1.0f, nan, 4.0f, "03.03.21;24:00", "3,0000/4,0000"},
        {"NaN on the newest", 1.0f, 2.5f, nan, "03.03.21;24:00", " ----/2,5000"},
        {"+INF on the newest", 1.0f, 2.5f, inf, "03.03.21;24:00", " ----/2,5000"},
        {"erased on the newest", 1.0f, 2.5f, erased, "03.03.21;24:00", " ----/2,5000"},
        {"no good reading before it", nan, 2.5f, 4.0f, "01.03.21;24:00", " ----/0,00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        TestDump dump;
        dump.addRecord(1, rec(1, 3, 21, 24, {{Q, c.day1}, {Tp, 24.0f}}));
        dump.addRecord(1, rec(2, 3, 21, 24, {{Q, c.day2}, {Tp, 48.0f}}));
        dump.addRecord(1, rec(3, 3, 21, 24, {{Q, c.day3}, {Tp, 72.0f}}));
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(1, 0)]);
        EXPECT_EQ(cell(t, c.key, 2), QString::fromUtf8(c.q));
    }
}

TEST(MainBranch, TimeBalanceCases)
{
    struct Case {
        const char *name;
        float tp;                       // Tp growth in the hour
        std::array<float, 5> counters;  // growth of Tu, Te, Tdt, Tgd, Tgu
        const char *marks;
        std::array<const char *, 5> cells;
    } cases[] = {
        {"full hour", 1.0f, {0, 0, 0, 0, 0}, "", {"0,0000", "0,0000", "0,0000", "0,0000", "0,0000"}},
        {"power off half", 0.5f, {0.5f, 0, 0, 0, 0}, "П", {"0,5000", "0,0000", "0,0000", "0,0000", "0,0000"}},
        {"missing time to Tu", 0.75f, {0, 0, 0, 0, 0}, "П", {"0,2500", "0,0000", "0,0000", "0,0000", "0,0000"}},
        {"excess from Te", 0.5f, {0, 0.375f, 0.25f, 0, 0}, "ФТ", {"0,0000", "0,2500", "0,2500", "0,0000", "0,0000"}},
        {"one Р for both limits", 0.5f, {0, 0, 0, 0.25f, 0.25f}, "Р", {"0,0000", "0,0000", "0,0000", "0,2500", "0,2500"}},
        // A counter whose growth equals the excess gives way too: the hour holds one hour.
        {"Te and Tgd one hour each", 0.0f, {0, 1.0f, 0, 1.0f, 0}, "ФР", {"0,0000", "0,0000", "0,0000", "1,0000", "0,0000"}},
        {"Tu equal to the excess", 0.5f, {0.5f, 0.5f, 0, 0, 0}, "ПФ", {"0,0000", "0,5000", "0,0000", "0,0000", "0,0000"}},
        // Te above the hour is halved first; then Tgu equals what is left over.
        {"halved, then equal", 0.0f, {0, 2.0f, 0, 0, 2.0f}, "ФР", {"0,0000", "1,0000", "0,0000", "0,0000", "0,0000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        TestDump dump;
        TestRecord first = rec(5, 3, 21, 1, {{Tp, 1.0f}});
        TestRecord second = rec(5, 3, 21, 2, {{Tp, 1.0f + c.tp}});
        for (int i = 0; i < 5; ++i) {
            first.setFloat(counterOffset(i, 0), 10.0f);
            second.setFloat(counterOffset(i, 0), 10.0f + c.counters[size_t(i)]);
        }
        dump.addRecord(0, first).addRecord(0, second);
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
        EXPECT_EQ(cell(t, "05.03.21;2:00", 23), QString::fromUtf8(c.marks));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(cell(t, "05.03.21;2:00", 24 + i), QString::fromUtf8(c.cells[size_t(i)])) << i;
    }
}

TEST(MainBranch, LeakMixingAndM2AtTheTwoThresholds)
{
    DecodeFixture fx;
    TestDump dump;
    dump.addRecord(0, rec(5, 3, 21, 1, {{M1, 1000.0f}, {M2, 1000.0f}, {Tp, 1.0f}}));
    dump.addRecord(0, rec(5, 3, 21, 2, {{M1, 1100.0f}, {M2, 1098.5f}, {Tp, 2.0f}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
    const QString key = QStringLiteral("05.03.21;2:00");
    EXPECT_EQ(cell(t, key, 30), QStringLiteral("1,500"));   // leak at 1 %
    EXPECT_EQ(cell(t, key, 31), QStringLiteral("0,000"));
    EXPECT_EQ(cell(t, key, 32), QStringLiteral("0,000"));   // not at 2 %
    EXPECT_EQ(cell(t, key, 33), QStringLiteral("0,000"));
    EXPECT_EQ(cell(t, key, 35), QStringLiteral("98,500"));  // M2 at 1 %
    EXPECT_EQ(cell(t, key, 36), QStringLiteral("100,000")); // M2 taken as M1 at 2 %
}

TEST(MainBranch, SchemesWithoutTablesAndACutSection)
{
    DecodeFixture fx;
    TestDump dump;
    dump.schemes(23, 63, 12, 24);   // 12 has no column set
    for (int h = 1; h <= 3; ++h)
        dump.addRecord(0, rec(5, 3, 21, h, {{M1, float(h)}, {Tp, float(h)}}));
    QByteArray bytes = dump.build();
    bytes.chop(100);                 // the oldest record is cut
    ASSERT_TRUE(fx.decodeBytes(bytes).ok());
    EXPECT_FALSE(fx.tables.ArchiveTablePaths[0].isEmpty());
    EXPECT_TRUE(fx.tables.ArchiveTablePaths[1].isEmpty());
    EXPECT_TRUE(fx.tables.ArchiveTablePaths[2].isEmpty());
    EXPECT_FALSE(fx.tables.ArchiveTablePaths[3].isEmpty());
    EXPECT_EQ(fx.state.ArchiveTruncatedMask & 1, 1);
    const QStringList keys = tableRowKeys(DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]));
    EXPECT_EQ(keys, (QStringList{"05.03.21;1:00", "05.03.21;2:00", "05.03.21;3:00", "05.03.21;Итого"}));
    // Only records 3 and 2 are whole: the table starts at 2:00 after one filler hour.
    EXPECT_EQ(cell(DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]), "05.03.21;1:00", 23), QStringLiteral("П"));
}

TEST(MainBranch, JanuaryFirstOfTheDailyTable)
{
    // From the hourly table's day means.
    DecodeFixture fx;
    TestDump dump;
    // The readings before 23:00 (no temperatures, no operating time): the first
    // record of a table has no growth of its own.
    dump.addRecord(0, rec(1, 1, 21, 22, {{M1, 0.0f}, {M2, 0.0f}}));
    dump.addRecord(0, rec(1, 1, 21, 23, {{M1, 10.0f}, {M2, 10.0f}, {T1, 60.0f}, {T2, 40.0f}, {T3, 5.0f}, {Tp, 1.0f}}));
    dump.addRecord(0, rec(1, 1, 21, 24, {{M1, 11.0f}, {M2, 11.0f}, {T1, 70.0f}, {T2, 50.0f}, {T3, 7.0f}, {Tp, 2.0f}}));
    dump.addRecord(1, rec(1, 1, 21, 24, {{T1, 99.0f}, {T2, 99.0f}, {T3, 99.0f}, {T4, 99.0f}, {Tp, 24.0f}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray daily = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(1, 0)]);
    // Hourly means: t1 = (60*10 + 70*1) / 11, t2 = (40*10 + 50*1) / 11, t3 = 12 / 2.
    EXPECT_EQ(cell(daily, "01.01.21;24:00", 13), QStringLiteral("60,91"));
    EXPECT_EQ(cell(daily, "01.01.21;24:00", 14), QStringLiteral("40,91"));
    EXPECT_EQ(cell(daily, "01.01.21;24:00", 15), QStringLiteral("6,00"));
    EXPECT_EQ(cell(daily, "01.01.21;24:00", 17), QStringLiteral("20,00"));

    // From the neighbouring days when the hourly table did not cover it.
    DecodeFixture nb;
    TestDump d2;
    d2.addRecord(1, rec(31, 12, 20, 24, {{T1, 70.0f}, {T2, 50.0f}, {T3, 4.0f}, {T4, 8.0f}, {Tp, 24.0f}}));
    d2.addRecord(1, rec(1, 1, 21, 24, {{T1, 99.0f}, {T2, 99.0f}, {T3, 99.0f}, {T4, 99.0f}, {Tp, 48.0f}}));
    d2.addRecord(1, rec(2, 1, 21, 24, {{T1, 80.0f}, {T2, 60.0f}, {T3, 6.0f}, {T4, 10.0f}, {Tp, 72.0f}}));
    ASSERT_TRUE(nb.decode(d2).ok());
    const QByteArray t = DecodeFixture::fileBytes(nb.tables.ArchiveTablePaths[recordTableIndex(1, 0)]);
    EXPECT_EQ(cell(t, "01.01.21;24:00", 13), QStringLiteral("75,00"));
    EXPECT_EQ(cell(t, "01.01.21;24:00", 14), QStringLiteral("55,00"));
    EXPECT_EQ(cell(t, "01.01.21;24:00", 15), QStringLiteral("5,00"));
    EXPECT_EQ(cell(t, "01.01.21;24:00", 16), QStringLiteral("9,00"));

    // The first record of the section has one neighbour: its values.
    DecodeFixture one;
    TestDump d3;
    d3.addRecord(1, rec(1, 1, 21, 24, {{T1, 99.0f}, {T2, 99.0f}, {T3, 99.0f}, {T4, 99.0f}, {Tp, 24.0f}}));
    d3.addRecord(1, rec(2, 1, 21, 24, {{T1, 80.0f}, {T2, 60.0f}, {T3, 6.0f}, {T4, 10.0f}, {Tp, 48.0f}}));
    ASSERT_TRUE(one.decode(d3).ok());
    const QByteArray t3 = DecodeFixture::fileBytes(one.tables.ArchiveTablePaths[recordTableIndex(1, 0)]);
    EXPECT_EQ(cell(t3, "01.01.21;24:00", 13), QStringLiteral("80,00"));
    EXPECT_EQ(cell(t3, "01.01.21;24:00", 16), QStringLiteral("10,00"));
}

TEST(MainBranch, DailyGapsGetOneFillerRowPerDay)
{
    DecodeFixture fx;
    TestDump dump;
    dump.addRecord(1, rec(1, 3, 21, 24, {{M1, 1.0f}, {Tp, 24.0f}}));
    dump.addRecord(1, rec(5, 3, 21, 24, {{M1, 2.0f}, {Tp, 48.0f}}));
    dump.addRecord(1, rec(5, 3, 23, 24, {{M1, 3.0f}, {Tp, 72.0f}}));   // two years on: no rows between
    dump.readAt(6, 3, 23, 10, 0, 0);   // read after its newest record
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(1, 0)]);
    EXPECT_EQ(tableRowKeys(t), (QStringList{"01.03.21;24:00", "02.03.21;24:00", "03.03.21;24:00", "04.03.21;24:00",
                                        "05.03.21;24:00", "05.03.23;24:00"}));
    EXPECT_EQ(cell(t, "03.03.21;24:00", 24), QStringLiteral("24,00"));
    EXPECT_EQ(cell(t, "03.03.21;24:00", 23), QStringLiteral("П"));
}

// Empty-pipe events name the head of the flow meter: the configuration block puts G1
// of heat system 1 on head slot 1 (slots 0 and 1 listed; `mask` says which are in
// use), and the pipe ran empty from 1:30 to 2:45. The hour to 2:00 (the meter counted
// it as half failure) holds 0,5 h of it, the hour to 3:00 0,75 h: both are marked
// "О" and count Tpt. Events of a head the flows do not use, or of a head not in use,
// mark nothing.
TEST(MainBranch, EmptyPipeHoursOfTheFlowsHead)
{
    struct Case {
        const char *name;
        uint8_t mask;
        int channel;
        std::array<const char *, 4> cells;   // marks and Tpt of 2:00, marks and Tpt of 3:00
    } cases[] = {
        {"the flow's head", 3, 1, {"ФО", "0,5000", "О", "0,7500"}},
        {"a head not in use", 1, 1, {"Ф", "0,0000", "", "0,0000"}},
        {"another head", 3, 2, {"Ф", "0,0000", "", "0,0000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        fx.context.F_EmptyPipe = true;
        TestDump dump;
        dump.configByte(272, 2).configByte(273, c.mask);
        for (int i = 0; i < 4; ++i)
            dump.configByte(288 + 4 + i, uint8_t(0x00A1B2C3u >> (8 * i)));
        dump.configByte(416, 23).configByte(417, 1);   // G1 on head 1, G2 and G3 on head 0
        dump.addRecord(0, rec(5, 3, 21, 1, {{Tp, 1.0f}}))
            .addRecord(0, rec(5, 3, 21, 2, {{Tp, 1.5f}, {69, 0.5f}}))
            .addRecord(0, rec(5, 3, 21, 3, {{Tp, 2.5f}, {69, 0.5f}}));
        dump.addEvent(TestEvent(5, 3, 21, 1, 30, 0, c.channel, 0x90)).addEvent(TestEvent(5, 3, 21, 2, 45, 0, c.channel, 0x10));
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
        EXPECT_EQ(cell(t, "05.03.21;2:00", 23), QString::fromUtf8(c.cells[0]));
        EXPECT_EQ(cell(t, "05.03.21;2:00", 25), QStringLiteral("0,5000"));
        EXPECT_EQ(cell(t, "05.03.21;2:00", 29), QString::fromUtf8(c.cells[1]));
        EXPECT_EQ(cell(t, "05.03.21;3:00", 23), QString::fromUtf8(c.cells[2]));
        EXPECT_EQ(cell(t, "05.03.21;3:00", 29), QString::fromUtf8(c.cells[3]));
    }
}

// A monthly row spans a month: its abnormal times are the counters' own growth, not
// fitted into a day. Tu grew from 12 to 41 over February: 29 hours, marked "П".
TEST(MainBranch, AMonthlyRowKeepsItsCountersOwnGrowth)
{
    DecodeFixture fx;
    TestDump dump;
    TestRecord january = rec(31, 1, 21, 24, {{Tp, 20.0f}, {24, 12.0f}});
    TestRecord february = rec(28, 2, 21, 24, {{Tp, 663.0f}, {24, 41.0f}});
    dump.addRecord(2, january).addRecord(2, february);
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(2, 0)]);
    EXPECT_EQ(cell(t, "28.02.21;24:00", 22), QStringLiteral("643,00/663,00"));
    EXPECT_EQ(cell(t, "28.02.21;24:00", 23), QStringLiteral("П"));
    EXPECT_EQ(cell(t, "28.02.21;24:00", 24), QStringLiteral("29,0000"));
    for (int c = 25; c <= 29; ++c)
        EXPECT_EQ(cell(t, "28.02.21;24:00", c), QStringLiteral("0,0000")) << c;
}

// A record whose day or month does not exist is skipped like one without an hour:
// no row dated 01.01.00 and no filler rows back to it; the row after it counts the
// growth since the last good row.
TEST(MainBranch, ARecordOnADayThatDoesNotExistIsSkipped)
{
    for (const auto &[day, month] : {std::pair{32, 3}, std::pair{5, 13}, std::pair{31, 4}, std::pair{0, 3}}) {
        SCOPED_TRACE(QStringLiteral("%1.%2").arg(day).arg(month).toStdString());
        DecodeFixture fx;
        TestDump dump;
        dump.addRecord(0, rec(5, 3, 21, 1, {{Tp, 1.0f}, {M1, 10.0f}}))
            .addRecord(0, rec(day, month, 21, 2, {{Tp, 2.0f}, {M1, 11.0f}}))
            .addRecord(0, rec(5, 3, 21, 2, {{Tp, 2.0f}, {M1, 12.0f}}))
            .addRecord(0, rec(5, 3, 21, 3, {{Tp, 3.0f}, {M1, 13.0f}}));
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
        EXPECT_EQ(tableRowKeys(t), (QStringList{"05.03.21;1:00", "05.03.21;2:00", "05.03.21;3:00", "05.03.21;Итого"}));
        // The growth since the last row with values (12 - 10), counted once.
        EXPECT_EQ(cell(t, "05.03.21;2:00", 3), QStringLiteral("2,000/12,000"));
        EXPECT_EQ(cell(t, "05.03.21;3:00", 3), QStringLiteral("1,000/13,000"));
    }
}

// One spoiled record in a heat system with two pipes (V3 absent, as in М[2зв]) spoils
// only its own row: the row after it shows the growth since the last row with values,
// counted once, and every later row the growth between consecutive records again. Eight records whose
// readings grow each interval by Q 1, M1 3, M2 2 and V1 4; the fourth one is spoiled.
TEST(MainBranch, OneSpoiledRecordSpoilsOnlyTheRowsAfterIt)
{
    struct Case {
        const char *name;
        int kind;
        std::function<void(TestRecord &)> spoil;
    };
    const Case cases[] = {
        {"hourly, hour byte 0", 0, [](TestRecord &r) { r.bytes[3] = 0; }},
        {"hourly, hour byte 25", 0, [](TestRecord &r) { r.bytes[3] = 25; }},
        {"hourly, the hour before again", 0, [](TestRecord &r) { r.bytes[3] = 3; }},
        {"hourly, 31 April", 0, [](TestRecord &r) { r.bytes[0] = 31, r.bytes[1] = 4; }},
        {"daily, hour byte 0", 1, [](TestRecord &r) { r.bytes[3] = 0; }},
        {"daily, hour byte 25", 1, [](TestRecord &r) { r.bytes[3] = 25; }},
        {"daily, 31 November", 1, [](TestRecord &r) { r.bytes[0] = 31; }},
    };
    // Per record: Q, M1, M2, V1; the fourth record's row is a filler row and not looked at.
    const std::array<std::array<const char *, 4>, 8> expected = {{
        {" ----/10,0000", " ----/100,000", " ----/50,000", " ----/200,000"},
        {"1,0000/11,0000", "3,000/103,000", "2,000/52,000", "4,000/204,000"},
        {"1,0000/12,0000", "3,000/106,000", "2,000/54,000", "4,000/208,000"},
        {nullptr, nullptr, nullptr, nullptr},
        {"2,0000/14,0000", "6,000/112,000", "4,000/58,000", "8,000/216,000"},
        {"1,0000/15,0000", "3,000/115,000", "2,000/60,000", "4,000/220,000"},
        {"1,0000/16,0000", "3,000/118,000", "2,000/62,000", "4,000/224,000"},
        {"1,0000/17,0000", "3,000/121,000", "2,000/64,000", "4,000/228,000"},
    }};
    const int V1 = 48;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        TestDump dump;
        dump.schemes(24);
        QStringList keys;
        for (int i = 0; i < 8; ++i) {
            const bool hourly = c.kind == 0;
            TestRecord r = hourly ? rec(5, 3, 21, i + 1, {}) : rec(20 + i, 11, 25, 24, {});
            const std::pair<int, int> readings[] = {
                {Q, 10 + i}, {M1, 100 + 3 * i}, {M2, 50 + 2 * i}, {V1, 200 + 4 * i}, {Tp, (i + 1) * (hourly ? 1 : 24)}};
            for (const auto &[at, v] : readings)
                r.setFloat(at, float(v));
            keys << (hourly ? QStringLiteral("05.03.21;%1:00").arg(i + 1)
                            : QStringLiteral("%1.11.25;24:00").arg(20 + i));
            if (i == 3)
                c.spoil(r);
            dump.addRecord(c.kind, r);
        }
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(c.kind, 0)]);
        for (int i = 0; i < 8; ++i) {
            if (!expected[size_t(i)][0])
                continue;
            const int columns[4] = {2, 3, 4, 8};
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(cell(t, keys[i], columns[k]), QString::fromUtf8(expected[size_t(i)][size_t(k)]))
                    << keys[i].toStdString() << " column " << columns[k];
        }
        // The day's totals of the hourly table: the growth of all seven intervals, and
        // the eight hours of operating time.
        if (c.kind == 0) {
            EXPECT_EQ(cell(t, "05.03.21;Итого", 2), QStringLiteral("7,00000"));
            EXPECT_EQ(cell(t, "05.03.21;Итого", 3), QStringLiteral("21,0000"));
            EXPECT_EQ(cell(t, "05.03.21;Итого", 8), QStringLiteral("28,0000"));
            EXPECT_EQ(cell(t, "05.03.21;Итого", 22), QStringLiteral("8,00"));
        }
    }
}

// A meter that restarts its integrators with the new year, with the record of 31
// December skipped: the first row after it counts from zero (its reading is the new
// year's growth), and the rows after it the growth between records again.
TEST(MainBranch, AYearRestartAfterASkippedRecordCountsFromZero)
{
    DecodeFixture fx;
    TestDump dump;
    dump.addRecord(1, rec(30, 12, 25, 24, {{M1, 100.0f}, {Tp, 24.0f}}))
        .addRecord(1, rec(31, 12, 25, 0, {{M1, 103.0f}, {Tp, 48.0f}}))
        .addRecord(1, rec(1, 1, 26, 24, {{M1, 2.0f}, {Tp, 24.0f}}))
        .addRecord(1, rec(2, 1, 26, 24, {{M1, 5.0f}, {Tp, 48.0f}}))
        .addRecord(1, rec(3, 1, 26, 24, {{M1, 8.0f}, {Tp, 72.0f}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(1, 0)]);
    EXPECT_EQ(cell(t, "01.01.26;24:00", 3), QStringLiteral("2,000/2,000"));
    EXPECT_EQ(cell(t, "02.01.26;24:00", 3), QStringLiteral("3,000/5,000"));
    EXPECT_EQ(cell(t, "03.01.26;24:00", 3), QStringLiteral("3,000/8,000"));
}

// A record written with zero readings (the meter lost power) breaks its row. The meter's
// own M1'-M2' and M2'-M1' registers then keep their last good reading, as the
// integrators do: the next row shows the growth since it, not the whole register, and
// the day's total stays the registers' growth.
TEST(MainBranch, AZeroRecordDoesNotRestartTheMetersDifferenceRegisters)
{
    const int M1M2 = 85, M2M1 = 89;
    DecodeFixture fx;
    TestDump dump;
    auto r = [&](int h, float m1, float m2, float d12, float d21) {
        return rec(5, 3, 21, h, {{M1, m1}, {M2, m2}, {M1M2, d12}, {M2M1, d21}, {Tp, float(h)}});
    };
    dump.addRecord(0, r(1, 100.0f, 50.0f, 50.0f, 7.0f))
        .addRecord(0, r(2, 103.0f, 52.0f, 51.0f, 7.5f))
        .addRecord(0, r(3, 0.0f, 0.0f, 0.0f, 0.0f))
        .addRecord(0, r(4, 109.0f, 56.0f, 53.0f, 8.0f))
        .addRecord(0, r(5, 112.0f, 58.0f, 54.0f, 8.25f));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
    EXPECT_EQ(cell(t, "05.03.21;2:00", 6), QStringLiteral("1,000"));
    EXPECT_EQ(cell(t, "05.03.21;3:00", 3), QStringLiteral(" ----/103,000"));
    EXPECT_EQ(cell(t, "05.03.21;3:00", 6), QStringLiteral(" ----"));
    EXPECT_EQ(cell(t, "05.03.21;4:00", 6), QStringLiteral("2,000"));
    EXPECT_EQ(cell(t, "05.03.21;4:00", 7), QStringLiteral("0,500"));
    EXPECT_EQ(cell(t, "05.03.21;5:00", 6), QStringLiteral("1,000"));
    EXPECT_EQ(cell(t, "05.03.21;Итого", 6), QStringLiteral("4,0000"));
    EXPECT_EQ(cell(t, "05.03.21;Итого", 7), QStringLiteral("1,2500"));
    // M1 and M2 both count two hours in the row after: their leak and M2 columns agree.
    EXPECT_EQ(cell(t, "05.03.21;4:00", 30), QStringLiteral("2,000"));
    EXPECT_EQ(cell(t, "05.03.21;Итого", 30), QStringLiteral("4,00"));
    EXPECT_EQ(cell(t, "05.03.21;Итого", 35), QStringLiteral("8,00"));
}

// The meter restarts its M1 count at 4:00 and counts on from there to the section's
// end: the hour of the restart adds nothing, the hours after it count from its reading.
TEST(MainBranch, AfterARestartTheGrowthCountsFromItsFirstReading)
{
    DecodeFixture fx;
    TestDump dump;
    const float m1[] = {100, 101, 102, 0.5f, 1.5f, 2.5f, 3.5f};
    for (int h = 1; h <= 7; ++h)
        dump.addRecord(0, rec(5, 3, 21, h, {{M1, m1[h - 1]}, {Tp, float(h)}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
    EXPECT_EQ(cell(t, "05.03.21;3:00", 3), QStringLiteral("1,000/102,000"));
    EXPECT_EQ(cell(t, "05.03.21;4:00", 3), QStringLiteral(" ----/0,500"));
    EXPECT_EQ(cell(t, "05.03.21;5:00", 3), QStringLiteral("1,000/1,500"));
    EXPECT_EQ(cell(t, "05.03.21;7:00", 3), QStringLiteral("1,000/3,500"));
    EXPECT_EQ(cell(t, "05.03.21;Итого", 3), QStringLiteral("5,0000"));
}

// The clock set back by half an hour after 3:00: a record "3:30" follows the 3:00 one in
// the same hour, and the meter restarts its Q count at the next record. The hour's later
// record makes its row, so the growth up to the restart counts: 1 + 1,5 before it, 1 + 1
// after it, the restart's own hour nothing.
TEST(MainBranch, TheLaterRecordOfAnHourMakesItsRowAndARestartAfterItLosesNoGrowth)
{
    DecodeFixture fx;
    TestDump dump;
    const std::pair<int, int> times[] = {{1, 0}, {2, 0}, {3, 0}, {3, 30}, {4, 30}, {5, 30}, {6, 30}};
    const float q[] = {10, 11, 12, 12.5f, 0.1f, 1.1f, 2.1f};
    for (size_t i = 0; i < std::size(q); ++i) {
        TestRecord r = rec(5, 3, 21, times[i].first, {{Q, q[i]}});
        r.bytes[4] = uint8_t(times[i].second);
        dump.addRecord(0, r);
    }
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
    EXPECT_EQ(cell(t, "05.03.21;3:00", 2), QStringLiteral("<no row>"));
    EXPECT_EQ(cell(t, "05.03.21;3:30", 2), QStringLiteral("1,5000/12,5000"));
    EXPECT_EQ(cell(t, "05.03.21;4:30", 2), QStringLiteral(" ----/0,1000"));
    EXPECT_EQ(cell(t, "05.03.21;5:30", 2), QStringLiteral("1,0000/1,1000"));
    EXPECT_EQ(cell(t, "05.03.21;Итого", 2), QStringLiteral("4,50000"));
}

// Records missing across the year's end (one with a damaged date, the others not
// written): the first row of the new year counts the operating time the meter went on
// counting, not its whole reading up to the hours since the last good row.
TEST(MainBranch, AfterRecordsMissingAcrossTheYearsEndTheOperatingTimeCountsItsGrowth)
{
    struct Case {
        const char *name;
        int kind;
        std::vector<TestRecord> records;   // oldest first
        const char *key;
        const char *tp;
    };
    const Case cases[] = {
        // 22:00 and 23:00 of 31.12 good, 24:00 dated on day 32, then 3:00 of 1 January:
        // 103 - 101 over four hours.
        {"hourly", 0,
         {rec(31, 12, 25, 22, {{Tp, 100.0f}}), rec(31, 12, 25, 23, {{Tp, 101.0f}}), rec(32, 12, 25, 24, {{Tp, 102.0f}}),
          rec(1, 1, 26, 3, {{Tp, 103.0f}})},
         "01.01.26;3:00", "2,00/2,00"},
        // 29.12 and 30.12 good, 31.12 dated 2001, then 1 January: 130 - 100 over two days.
        // 31.12, which the meter counted on through, takes its 24 hours; the new year's
        // sum starts with the other 6.
        {"daily", 1,
         {rec(29, 12, 25, 24, {{Tp, 76.0f}}), rec(30, 12, 25, 24, {{Tp, 100.0f}}), rec(31, 12, 1, 24, {{Tp, 124.0f}}),
          rec(1, 1, 26, 24, {{Tp, 130.0f}}), rec(2, 1, 26, 24, {{Tp, 154.0f}})},
         "01.01.26;24:00", "30,00/6,00"},
        {"daily, the day after", 1,
         {rec(29, 12, 25, 24, {{Tp, 76.0f}}), rec(30, 12, 25, 24, {{Tp, 100.0f}}), rec(31, 12, 1, 24, {{Tp, 124.0f}}),
          rec(1, 1, 26, 24, {{Tp, 130.0f}}), rec(2, 1, 26, 24, {{Tp, 154.0f}})},
         "02.01.26;24:00", "24,00/30,00"},
        // Every hour worked: the row holds both days' 48 hours, the new year's sum 24.
        {"daily, both days worked", 1,
         {rec(30, 12, 25, 24, {{Tp, 100.0f}}), rec(31, 12, 1, 24, {{Tp, 124.0f}}), rec(1, 1, 26, 24, {{Tp, 148.0f}}),
          rec(2, 1, 26, 24, {{Tp, 172.0f}})},
         "01.01.26;24:00", "48,00/24,00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        TestDump dump;
        for (const TestRecord &r : c.records)
            dump.addRecord(c.kind, r);
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(c.kind, 0)]);
        EXPECT_EQ(cell(t, QString::fromUtf8(c.key), 22), QString::fromUtf8(c.tp));
    }
}

// A table that starts in the middle of a day, as a collector's dump does: its first
// record has no reading before it, so its hour adds no growth, heat or weight to the
// day; the day's totals are those of the hours after it. Scheme М[2зв]: t2 weighs by M2.
TEST(MainBranch, TheFirstRecordAddsNoWholeReadingToItsDay)
{
    DecodeFixture fx;
    TestDump dump;
    dump.schemes(24);
    dump.addRecord(0, rec(30, 12, 25, 12, {{Q, 600.0f}, {M1, 17000.0f}, {M2, 16990.0f}, {T1, 70.0f}, {T2, 50.0f},
                                           {Tp, 5000.0f}}));
    dump.addRecord(0, rec(30, 12, 25, 13, {{Q, 600.5f}, {M1, 17004.0f}, {M2, 16993.0f}, {T1, 80.0f}, {T2, 60.0f},
                                           {Tp, 5001.0f}}));
    dump.addRecord(0, rec(30, 12, 25, 14, {{Q, 601.25f}, {M1, 17010.0f}, {M2, 16999.0f}, {T1, 90.0f}, {T2, 60.0f},
                                           {Tp, 5002.0f}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
    // The first row's operating time exceeds the hour: broken, readings in general notation.
    EXPECT_EQ(cell(t, "30.12.25;12:00", 2), QStringLiteral(" ----/600"));
    EXPECT_EQ(cell(t, "30.12.25;12:00", 3), QStringLiteral(" ----/17000"));
    EXPECT_EQ(cell(t, "30.12.25;12:00", 34), QStringLiteral("0,0000"));
    EXPECT_EQ(cell(t, "30.12.25;13:00", 2), QStringLiteral("0,5000/600,5000"));
    EXPECT_EQ(cell(t, "30.12.25;13:00", 34), QStringLiteral("0,5000"));
    // Q 0,5 + 0,75; M1 4 + 6; M2 3 + 6; t1 (80 * 4 + 90 * 6) / 10; t2 (60 * 3 + 60 * 6) / 9.
    const QString total = QStringLiteral("30.12.25;Итого");
    EXPECT_EQ(cell(t, total, 2), QStringLiteral("1,25000"));
    EXPECT_EQ(cell(t, total, 3), QStringLiteral("10,0000"));
    EXPECT_EQ(cell(t, total, 4), QStringLiteral("9,0000"));
    EXPECT_EQ(cell(t, total, 13), QStringLiteral("86,00"));
    EXPECT_EQ(cell(t, total, 14), QStringLiteral("60,00"));
    EXPECT_EQ(cell(t, total, 34), QStringLiteral("1,25"));
}

// A record whose date is damaged (no hour, or its place taken by its neighbour) makes
// no row of its own; the filler row at its day gives no hours, and the next good row
// counts the growth and the operating time since the last good one. The M1 readings
// grow 3 a day, the operating time 24 hours a day: the table ends at 19 and 96 h with
// no hour of power failure anywhere.
TEST(MainBranch, TheDaysOfADamagedDailyRecordGiveNoHoursAndTheNextRowCountsThem)
{
    struct Case {
        const char *name;
        std::function<void(std::vector<TestRecord> &)> damage;   // records oldest first
    };
    const Case cases[] = {
        {"02.03 without an hour", [](std::vector<TestRecord> &r) { r[1].bytes[3] = 0; }},
        {"02.03 and 03.03 stored swapped", [](std::vector<TestRecord> &r) { std::swap(r[1], r[2]); }},
        {"02.03 dated as 03.03", [](std::vector<TestRecord> &r) { r[1].bytes[0] = 3; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TestRecord> records;
        for (int day = 1; day <= 4; ++day)
            records.push_back(rec(day, 3, 21, 24, {{M1, float(7 + 3 * day)}, {Tp, float(24 * day)}}));
        c.damage(records);
        DecodeFixture fx;
        TestDump dump;
        for (const TestRecord &r : records)
            dump.addRecord(1, r);
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(1, 0)]);
        EXPECT_EQ(tableRowKeys(t),
                  (QStringList{"01.03.21;24:00", "02.03.21;24:00", "03.03.21;24:00", "04.03.21;24:00"}));
        EXPECT_EQ(cell(t, "04.03.21;24:00", 3).section(QLatin1Char('/'), 1), QStringLiteral("19,000"));
        EXPECT_EQ(cell(t, "04.03.21;24:00", 22).section(QLatin1Char('/'), 1), QStringLiteral("96,00"));
        for (const QString &key : tableRowKeys(t))
            EXPECT_EQ(cell(t, key, 24).toDouble(), 0.0) << key.toStdString() << " " << cell(t, key, 24).toStdString();
    }
    // The first case row by row: 03.03 counts two days, in full operating time.
    DecodeFixture fx;
    TestDump dump;
    dump.addRecord(1, rec(1, 3, 21, 24, {{M1, 10.0f}, {Tp, 24.0f}}))
        .addRecord(1, rec(2, 3, 21, 0, {{M1, 13.0f}, {Tp, 48.0f}}))
        .addRecord(1, rec(3, 3, 21, 24, {{M1, 16.0f}, {Tp, 72.0f}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(1, 0)]);
    EXPECT_EQ(cell(t, "02.03.21;24:00", 22), QStringLiteral(" ----/24,00"));
    EXPECT_EQ(cell(t, "02.03.21;24:00", 24), QStringLiteral("0,00"));
    EXPECT_EQ(cell(t, "03.03.21;24:00", 3), QStringLiteral("6,000/16,000"));
    EXPECT_EQ(cell(t, "03.03.21;24:00", 22), QStringLiteral("48,00/72,00"));
    EXPECT_EQ(cell(t, "03.03.21;24:00", 23), QString());
}

// A record without a time, and after it a record dated a day early (the readings of
// 04.03 dated 03.03): the early one stays on the chain (the place of a record without a
// time tells nothing), and its row holds one day's hours of its two. The other day's
// hours go to the next good row, which spans the filler day at 04.03: the table ends at
// 120 h, five days, with no hour lost. M1 grows 3 a day, the operating time 24 hours.
TEST(MainBranch, HoursADailyRowCannotHoldGoToTheNextGoodRow)
{
    std::vector<TestRecord> records;
    for (int day = 1; day <= 5; ++day)
        records.push_back(rec(day, 3, 21, 24, {{M1, float(7 + 3 * day)}, {Tp, float(24 * day)}}));
    records[2].bytes[3] = 0;
    records[3].bytes[0] = 3;
    DecodeFixture fx;
    TestDump dump;
    for (const TestRecord &r : records)
        dump.addRecord(1, r);
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(1, 0)]);
    EXPECT_EQ(tableRowKeys(t), (QStringList{"01.03.21;24:00", "02.03.21;24:00", "03.03.21;24:00", "04.03.21;24:00",
                                            "05.03.21;24:00"}));
    // 03.03: M1 19 - 13, Tp 96 - 48 = 48 over one day: 24, and 24 carried on.
    EXPECT_EQ(cell(t, "03.03.21;24:00", 3), QStringLiteral("6,000/19,000"));
    EXPECT_EQ(cell(t, "03.03.21;24:00", 22), QStringLiteral("24,00/72,00"));
    EXPECT_EQ(cell(t, "04.03.21;24:00", 24), QStringLiteral("0,00"));
    // 05.03: Tp 120 - 72 over the two days since 03.03.
    EXPECT_EQ(cell(t, "05.03.21;24:00", 3), QStringLiteral("3,000/22,000"));
    EXPECT_EQ(cell(t, "05.03.21;24:00", 22), QStringLiteral("48,00/120,00"));
    for (const QString &key : tableRowKeys(t))
        EXPECT_EQ(cell(t, key, 24).toDouble(), 0.0) << key.toStdString() << " " << cell(t, key, 24).toStdString();

    // The new year's first row counts the operating time anew: its one day's hours of
    // a whole reading are no hours of a later day. 02.01 has no time and the meter ran
    // 6 hours on 03.01: that row counts those 6 over its two days.
    DecodeFixture year;
    TestDump change;
    change.addRecord(1, rec(31, 12, 20, 24, {{M1, 10.0f}, {Tp, 100.0f}}))
        .addRecord(1, rec(1, 1, 21, 24, {{M1, 13.0f}, {Tp, 124.0f}}))
        .addRecord(1, rec(2, 1, 21, 0, {{M1, 13.0f}, {Tp, 124.0f}}))
        .addRecord(1, rec(3, 1, 21, 24, {{M1, 14.0f}, {Tp, 130.0f}}));
    ASSERT_TRUE(year.decode(change).ok());
    const QByteArray y = DecodeFixture::fileBytes(year.tables.ArchiveTablePaths[recordTableIndex(1, 0)]);
    EXPECT_EQ(cell(y, "01.01.21;24:00", 22), QStringLiteral("24,00/24,00"));
    EXPECT_EQ(cell(y, "03.01.21;24:00", 22), QStringLiteral("6,00/30,00"));
}

// A daily record whose hour byte is damaged but whose day is right keeps its row; the
// next row after a skipped day spans the two days, not the hours between the two
// records' clocks (which would leave a third of a day to the power-off counter).
TEST(MainBranch, ADailyRowSpansDaysWhateverItsRecordsHour)
{
    DecodeFixture fx;
    TestDump dump;
    dump.addRecord(1, rec(1, 3, 21, 24, {{M1, 10.0f}, {Tp, 24.0f}}))
        .addRecord(1, rec(2, 3, 21, 7, {{M1, 13.0f}, {Tp, 48.0f}}))
        .addRecord(1, rec(3, 3, 21, 0, {{M1, 16.0f}, {Tp, 72.0f}}))
        .addRecord(1, rec(4, 3, 21, 24, {{M1, 19.0f}, {Tp, 96.0f}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(1, 0)]);
    EXPECT_EQ(cell(t, "02.03.21;7:00", 22), QStringLiteral("24,00/48,00"));
    EXPECT_EQ(cell(t, "04.03.21;24:00", 3), QStringLiteral("6,000/19,000"));
    EXPECT_EQ(cell(t, "04.03.21;24:00", 22), QStringLiteral("48,00/96,00"));
    EXPECT_EQ(cell(t, "04.03.21;24:00", 23), QString());
    EXPECT_EQ(cell(t, "04.03.21;24:00", 24), QStringLiteral("0,0000"));
}

// The record of 24:00 damaged: its day closes without that hour, and the first row of
// the next day counts only its own hour of operating time (a day holds 24 hours); the
// growth of the readings over both hours stays in that row. The 24:00 filler row, whose
// hour no later row can hold, is an hour without power: "П", Tu 1,00, so the day's
// balance holds its 24 h (it showed no mark and 0,00: 23 h, the hour in neither day).
TEST(MainBranch, AnHourDamagedAtMidnightLeavesBothDaysWithinTheirHours)
{
    for (const auto &[name, spoil] : {std::pair<const char *, int>{"no hour", 0}, std::pair{"a day byte off", 1}}) {
        SCOPED_TRACE(name);
        DecodeFixture fx;
        TestDump dump;
        TestRecord midnight = rec(5, 3, 21, 24, {{M1, 102.0f}, {Tp, 24.0f}});
        if (spoil == 0)
            midnight.bytes[3] = 0;
        else
            midnight.bytes[0] = 9;
        dump.addRecord(0, rec(5, 3, 21, 22, {{M1, 100.0f}, {Tp, 22.0f}}))
            .addRecord(0, rec(5, 3, 21, 23, {{M1, 101.0f}, {Tp, 23.0f}}))
            .addRecord(0, midnight)
            .addRecord(0, rec(6, 3, 21, 1, {{M1, 103.0f}, {Tp, 25.0f}}))
            .addRecord(0, rec(6, 3, 21, 2, {{M1, 104.0f}, {Tp, 26.0f}}));
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
        // 22:00 is the table's first record and counts no hours; 23:00 one.
        EXPECT_EQ(cell(t, "05.03.21;Итого", 22), QStringLiteral("1,00"));
        EXPECT_EQ(cell(t, "05.03.21;24:00", 23), QStringLiteral("П"));
        EXPECT_EQ(cell(t, "05.03.21;24:00", 24), QStringLiteral("1,00"));
        // With the hours up to the table's first record's end: 1 h + 23 h without power.
        EXPECT_EQ(cell(t, "05.03.21;Итого", 24), QStringLiteral("23,00"));
        EXPECT_EQ(cell(t, "06.03.21;1:00", 3), QStringLiteral("2,000/103,000"));
        EXPECT_EQ(cell(t, "06.03.21;1:00", 22), QStringLiteral("1,00/1,00"));
        EXPECT_EQ(cell(t, "06.03.21;2:00", 22), QStringLiteral("1,00/2,00"));
        EXPECT_EQ(cell(t, "06.03.21;Итого", 22), QStringLiteral("2,00"));
    }
}

// The section's decision at the table's start: a damaged first reading starts no
// count (the first good one does), a first record whose date repeats its neighbour's
// makes no row, and a monthly table whose first operating time is damaged counts its
// hours from the first good one.
TEST(MainBranch, DamageAtTheTablesStartCountsFromTheFirstGoodRecord)
{
    {
        DecodeFixture fx;
        TestDump dump;
        dump.addRecord(1, rec(1, 3, 21, 24, {{M1, 5000.0f}, {Tp, 24.0f}}));
        for (int day = 2; day <= 5; ++day)
            dump.addRecord(1, rec(day, 3, 21, 24, {{M1, float(94 + 3 * day)}, {Tp, float(24 * day)}}));
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(1, 0)]);
        EXPECT_EQ(cell(t, "01.03.21;24:00", 3), QStringLiteral(" ----/0,00"));
        EXPECT_EQ(cell(t, "02.03.21;24:00", 3), QStringLiteral(" ----/100,000"));
        EXPECT_EQ(cell(t, "03.03.21;24:00", 3), QStringLiteral("3,000/103,000"));
    }
    {
        DecodeFixture fx;
        TestDump dump;
        dump.addRecord(2, rec(31, 10, 20, 24, {{M1, 0.0f}, {Tp, 0.0f}}))   // 30.09's record, its date damaged
            .addRecord(2, rec(31, 10, 20, 24, {{M1, 10.0f}, {Tp, 739.0f}}))
            .addRecord(2, rec(30, 11, 20, 24, {{M1, 20.0f}, {Tp, 1453.0f}}))
            .addRecord(2, rec(31, 12, 20, 24, {{M1, 30.0f}, {Tp, 2197.0f}}));
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(2, 0)]);
        EXPECT_EQ(tableRowKeys(t), (QStringList{"31.10.20;24:00", "30.11.20;24:00", "31.12.20;24:00"}));
        // The table's first row, its operating time above a day: broken, as any first row.
        EXPECT_EQ(cell(t, "31.10.20;24:00", 3), QStringLiteral(" ----/10"));
        EXPECT_EQ(cell(t, "31.10.20;24:00", 22), QStringLiteral(" ----/0"));
        EXPECT_EQ(cell(t, "30.11.20;24:00", 22), QStringLiteral("714,00/714,00"));
    }
    {
        DecodeFixture fx;
        TestDump dump;
        dump.addRecord(2, rec(30, 9, 20, 24, {{M1, 0.0f}}))   // its operating time not a number
            .addRecord(2, rec(31, 10, 20, 24, {{M1, 10.0f}, {Tp, 739.0f}}))
            .addRecord(2, rec(30, 11, 20, 24, {{M1, 20.0f}, {Tp, 1453.0f}}));
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(2, 0)]);
        EXPECT_EQ(cell(t, "31.10.20;24:00", 22), QStringLiteral("0,00/0,00"));
        EXPECT_EQ(cell(t, "30.11.20;24:00", 22), QStringLiteral("714,00/714,00"));
    }
}

// A record dated after the dump was read (its year byte damaged) makes no row, unless
// most records lie after the reading time: then the dump's clock tells nothing.
TEST(MainBranch, ARecordDatedAfterTheDumpWasReadMakesNoRow)
{
    DecodeFixture fx;
    TestDump dump;   // read on 05.03.21
    for (int day = 1; day <= 3; ++day)
        dump.addRecord(1, rec(day, 3, 21, 24, {{M1, float(10 * day)}, {Tp, float(24 * day)}}));
    dump.addRecord(1, rec(4, 3, 64, 24, {{M1, 40.0f}, {Tp, 96.0f}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(1, 0)]);
    EXPECT_EQ(tableRowKeys(t), (QStringList{"01.03.21;24:00", "02.03.21;24:00", "03.03.21;24:00"}));

    DecodeFixture late;
    TestDump later;
    later.readAt(1, 1, 21, 10, 0, 0);
    for (int day = 1; day <= 3; ++day)
        later.addRecord(1, rec(day, 3, 21, 24, {{M1, float(10 * day)}, {Tp, float(24 * day)}}));
    ASSERT_TRUE(late.decode(later).ok());
    EXPECT_EQ(tableRowKeys(DecodeFixture::fileBytes(late.tables.ArchiveTablePaths[recordTableIndex(1, 0)])),
              (QStringList{"01.03.21;24:00", "02.03.21;24:00", "03.03.21;24:00"}));
}

// A day without a record after a day whose operating time is not a number: the next
// row with a good operating time spans both days and fills what it did not work with
// power-off time, so the day without a record gives none of its own (its hours would
// count twice).
TEST(MainBranch, ADayWithoutARecordAfterADamagedOperatingTimeCountsItsHoursOnce)
{
    DecodeFixture fx;
    TestDump dump;
    dump.addRecord(1, rec(1, 3, 21, 24, {{M1, 10.0f}, {Tp, 24.0f}}))
        .addRecord(1, rec(2, 3, 21, 24, {{M1, 13.0f}}))
        .addRecord(1, rec(4, 3, 21, 24, {{M1, 19.0f}, {Tp, 72.0f}}));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(1, 0)]);
    EXPECT_EQ(tableRowKeys(t),
              (QStringList{"01.03.21;24:00", "02.03.21;24:00", "03.03.21;24:00", "04.03.21;24:00"}));
    EXPECT_EQ(cell(t, "03.03.21;24:00", 24), QStringLiteral("0,00"));
    // 48 hours worked in the three days since 01.03: 24 hours without power.
    EXPECT_EQ(cell(t, "04.03.21;24:00", 22), QStringLiteral("48,00/72,00"));
    EXPECT_EQ(cell(t, "04.03.21;24:00", 23), QStringLiteral("П"));
    EXPECT_EQ(cell(t, "04.03.21;24:00", 24), QStringLiteral("24,0000"));
}

// The clock set back by half an hour at midnight: a record "24:30" (hour byte 24 of day
// 5) follows the 24:00 one in the same hour and makes that hour's row, with the growth
// of both; day 5 keeps one total row after it, before day 6's rows, which end half an
// hour past their hours.
TEST(MainBranch, AClockSetBackAtMidnightLeavesEachDayOneTotalRow)
{
    DecodeFixture fx;
    TestDump dump;
    const std::tuple<int, int, int> times[] = {{5, 22, 0}, {5, 23, 0}, {5, 24, 0}, {5, 24, 30}, {6, 1, 30}, {6, 2, 30}};
    float m1 = 100.0f;
    for (const auto &[day, hour, minute] : times) {
        TestRecord r = rec(day, 3, 21, hour, {{M1, m1}, {Tp, m1 - 78.0f}});
        r.bytes[4] = uint8_t(minute);
        dump.addRecord(0, r);
        m1 += 1.0f;
    }
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
    QStringList keys;
    for (const QByteArray &line : tableDataLines(t))
        keys << codepage::fromCp1251(line).section(QLatin1Char(';'), 0, 1);
    EXPECT_EQ(keys.mid(21), QStringList({QStringLiteral("05.03.21;22:00"), QStringLiteral("05.03.21;23:00"),
                                         QStringLiteral("05.03.21;24:30"), QStringLiteral("05.03.21;Итого"),
                                         QStringLiteral("06.03.21;1:30"), QStringLiteral("06.03.21;2:30"),
                                         QStringLiteral("06.03.21;Итого")}));
    // 22:00 is the table's first record; 23:00 counts 1, 24:30 the 2 since 23:00.
    EXPECT_EQ(cell(t, "05.03.21;24:30", 3), QStringLiteral("2,000/103,000"));
    EXPECT_EQ(cell(t, "05.03.21;Итого", 3), QStringLiteral("3,0000"));
    // The 22 hours before 23:00 are without power: the day's 24 leave its operating
    // time 2 of the 3 hours its readings grew.
    EXPECT_EQ(cell(t, "05.03.21;Итого", 22), QStringLiteral("2,00"));
    EXPECT_EQ(cell(t, "05.03.21;Итого", 24), QStringLiteral("22,00"));
    EXPECT_EQ(cell(t, "06.03.21;1:30", 3), QStringLiteral("1,000/104,000"));
    EXPECT_EQ(cell(t, "06.03.21;Итого", 3), QStringLiteral("2,0000"));
    EXPECT_EQ(cell(t, "06.03.21;Итого", 22), QStringLiteral("2,00"));
}

// A day holds 24 hours with its hours without operating time: day 5 has 8 hours
// without power (Tu 1 h each), 16 hours of operating time, then the clock set back
// by half an hour at midnight ("24:30", 1 h more). Its 24:30 row's hour is no day 5's:
// the day totals 16 h of operating time and 8 h without power.
TEST(MainBranch, AClockSetBackLeavesADayWithPowerCutsNoMoreThan24Hours)
{
    DecodeFixture fx;
    TestDump dump;
    float tp = 0.0f, tu = 0.0f;
    const auto add = [&](int day, int hour, int minute) {
        TestRecord r = rec(day, 3, 21, hour, {{M1, 100.0f + tp + tu}, {Tp, tp}});
        r.setFloat(24, tu);
        r.bytes[4] = uint8_t(minute);
        dump.addRecord(0, r);
    };
    add(4, 24, 0);
    for (int hour = 1; hour <= 24; ++hour) {
        (hour <= 8 ? tu : tp) += 1.0f;
        add(5, hour, 0);
    }
    tp += 1.0f;
    add(5, 24, 30);
    tp += 1.0f;
    add(6, 1, 30);
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
    EXPECT_EQ(cell(t, "05.03.21;Итого", 22), QStringLiteral("16,00"));
    EXPECT_EQ(cell(t, "05.03.21;Итого", 24), QStringLiteral("8,00"));
}

// A row never holds more hours than its interval: 0,9 h of operating time with 0,5 h
// without power and 0,5 h stopped by t1 - t2, neither alone above the 0,4 h too many,
// give them up in their order (power first).
TEST(MainBranch, TimeCountersThatTogetherPassTheirHourGiveUpTheExcess)
{
    DecodeFixture fx;
    TestDump dump;
    TestRecord first = rec(5, 3, 21, 1, {{M1, 100.0f}, {Tp, 1.0f}});
    TestRecord second = rec(5, 3, 21, 2, {{M1, 101.0f}, {Tp, 1.9f}});
    second.setFloat(24, 0.5f);
    second.setFloat(73, 0.5f);
    dump.addRecord(0, first).addRecord(0, second);
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
    EXPECT_EQ(cell(t, "05.03.21;2:00", 22), QStringLiteral("0,90/1,90"));
    EXPECT_EQ(cell(t, "05.03.21;2:00", 24), QStringLiteral("0,0000"));
    EXPECT_EQ(cell(t, "05.03.21;2:00", 26), QStringLiteral("0,1000"));
}

// Of two swapped hours the one now stored first is spoiled (no time): the hour left
// empty is a damaged record's, not a power cut. Its filler row gives no hours, and the
// row after it counts both hours (Tp 3 -> 5).
TEST(MainBranch, TheHourOfASpoiledSwappedRecordIsNoPowerCut)
{
    DecodeFixture fx;
    TestDump dump;
    auto r = [](int h, float tp) { return rec(5, 3, 21, h, {{M1, 100.0f + tp}, {Tp, tp}}); };
    TestRecord spoiled = r(4, 4.0f);
    spoiled.bytes.fill(0xFF);
    dump.addRecord(0, r(1, 1.0f)).addRecord(0, r(2, 2.0f)).addRecord(0, spoiled).addRecord(0, r(3, 3.0f));
    dump.addRecord(0, r(5, 5.0f)).addRecord(0, r(6, 6.0f));
    ASSERT_TRUE(fx.decode(dump).ok());
    const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
    EXPECT_EQ(cell(t, "05.03.21;4:00", 24), QStringLiteral("0,00")) << "Tu of the empty hour";
    EXPECT_EQ(cell(t, "05.03.21;5:00", 22), QStringLiteral("2,00/5,00"));
}

// No good operating time before a row: its reading starts the count, as the table's
// first record's does, whatever came before it in the section (an oldest record
// without a time, a first operating time that is no number). Only a count within its
// row's interval (a meter set going in it) is that row's hours.
TEST(MainBranch, TheFirstGoodOperatingTimeStartsTheCountWhateverLiesBeforeIt)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    enum Oldest { AsWritten, OffTheChain, WithoutTime };
    struct Case {
        const char *name;
        int section;   // 0 hourly, 1 daily
        std::vector<float> tp;
        Oldest oldest;
        std::vector<QString> cells;   // Tp of each record's row
    };
    const QString start = QStringLiteral(" ----/0"), none = QStringLiteral("<no row>");
    const Case cases[] = {
        {"daily, the oldest record as the meter wrote it", 1, {1000, 1024, 1048, 1072}, AsWritten,
         {start, QStringLiteral("24,00/24,00"), QStringLiteral("24,00/48,00"), QStringLiteral("24,00/72,00")}},
        {"daily, the oldest record's year off", 1, {1000, 1024, 1048, 1072}, OffTheChain,
         {none, start, QStringLiteral("24,00/24,00"), QStringLiteral("24,00/48,00")}},
        {"daily, the oldest record without a time", 1, {1000, 1024, 1048, 1072}, WithoutTime,
         {none, start, QStringLiteral("24,00/24,00"), QStringLiteral("24,00/48,00")}},
        // Set going on the oldest day: that day's count is its hours; without it, the
        // second day's 48 h start the count.
        {"daily, a meter set going on the oldest day", 1, {24, 48, 72, 96}, AsWritten,
         {QStringLiteral("24,00/24,00"), QStringLiteral("24,00/48,00"), QStringLiteral("24,00/72,00"),
          QStringLiteral("24,00/96,00")}},
        {"daily, a meter set going on the oldest day, its year off", 1, {24, 48, 72, 96}, OffTheChain,
         {none, start, QStringLiteral("24,00/24,00"), QStringLiteral("24,00/48,00")}},
        {"daily, a meter set going on the second day", 1, {0, 5, 29, 53}, OffTheChain,
         {none, QStringLiteral("5,00/5,00"), QStringLiteral("24,00/29,00"), QStringLiteral("24,00/53,00")}},
        {"hourly, the oldest operating time no number", 0, {nan, 1001, 1002, 1003}, AsWritten,
         {QStringLiteral(" ----/0,00"), start, QStringLiteral("1,00/1,00"), QStringLiteral("1,00/2,00")}},
        // Its hour is a filler row's.
        {"hourly, the oldest record's year off", 0, {1000, 1001, 1002, 1003}, OffTheChain,
         {QStringLiteral(" ----/0,00"), start, QStringLiteral("1,00/1,00"), QStringLiteral("1,00/2,00")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        TestDump dump;
        std::vector<QString> keys;
        for (size_t i = 0; i < c.tp.size(); ++i) {
            const int day = c.section == 1 ? 1 + int(i) : 5, hour = c.section == 1 ? 24 : 1 + int(i);
            TestRecord r = rec(day, 3, 21, hour, {{M1, 100.0f + float(i)}, {Tp, c.tp[i]}});
            if (i == 0 && c.oldest == OffTheChain)
                r.bytes[2] = 1;
            if (i == 0 && c.oldest == WithoutTime)
                r.bytes[0] = r.bytes[1] = r.bytes[2] = r.bytes[3] = 0xFF;
            dump.addRecord(c.section, r);
            keys.push_back(QStringLiteral("%1.03.21;%2:00").arg(day, 2, 10, QLatin1Char('0')).arg(hour));
        }
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(c.section, 0)]);
        for (size_t i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ(cell(t, keys[i], 22), c.cells[i]) << keys[i].toStdString();
    }
}

// A section of two records (a 'B' meter's years) has one link, and one damaged date
// turns it: the records are walked in the order their dates give only where their
// readings grow that way too (the two stored the other way round); where the readings
// fall along it (the newest record's year byte off), the meter's order stands and the
// record off it makes no row.
TEST(MainBranch, TwoRecordsStoredOutOfOrderAreWalkedAsTheirDatesAndReadingsTell)
{
    struct Case {
        const char *name;
        int newestYear, oldestYear;   // the dates of the newest and the oldest stored place
        float newestQ, oldestQ;
        QStringList rows;
        const char *q;   // the last row's Q cell
    };
    const Case cases[] = {
        {"stored oldest first", 24, 25, 100.0f, 300.0f, {"31.12.24;24:00", "31.12.25;24:00"}, "200,0000/300,0000"},
        {"the newest record's year off", 23, 24, 300.0f, 100.0f, {"31.12.24;24:00"}, " ----/100,0000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        TestDump dump;
        dump.readAt(20, 1, 26, 10, 0, 0);
        // Added oldest first, stored newest first: the record added last lies in the
        // newest stored place.
        dump.addRecord(3, rec(31, 12, c.oldestYear, 24, {{Q, c.oldestQ}, {M1, 10.0f * c.oldestQ}}))
            .addRecord(3, rec(31, 12, c.newestYear, 24, {{Q, c.newestQ}, {M1, 10.0f * c.newestQ}}));
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(3, 0)]);
        EXPECT_EQ(tableRowKeys(t), c.rows);
        EXPECT_EQ(cell(t, c.rows.last(), 2), QString::fromUtf8(c.q));
    }
}

// A record dated its neighbour's day beside that neighbour spoilt (no time) links to the
// record before them over one place more than its time: its date still fits where its
// operating time grew no more hours than the link lasts, not where it grew two days'
// (the newest record's own day lost: its row would hold both days, 24 h of them
// nowhere).
TEST(MainBranch, ADateBesideASpoiltRecordIsOffWhereItsOperatingTimeOutlastsTheLink)
{
    struct Case {
        const char *name;
        float newestTp;
        QStringList rows;
    };
    const Case cases[] = {
        {"two days' hours in a day", 120.0f, {"01.03.21;24:00", "02.03.21;24:00", "03.03.21;24:00"}},
        {"a day's hours", 96.0f, {"01.03.21;24:00", "02.03.21;24:00", "03.03.21;24:00", "04.03.21;24:00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        TestDump dump;
        dump.readAt(6, 3, 21, 10, 0, 0);
        for (int day = 1; day <= 3; ++day)
            dump.addRecord(1, rec(day, 3, 21, 24, {{M1, float(10 * day)}, {Tp, float(24 * day)}}));
        TestRecord spoilt = rec(4, 3, 21, 24, {{M1, 40.0f}, {Tp, 96.0f}});
        spoilt.bytes.fill(0);
        dump.addRecord(1, spoilt).addRecord(1, rec(4, 3, 21, 24, {{M1, 50.0f}, {Tp, c.newestTp}}));
        ASSERT_TRUE(fx.decode(dump).ok());
        const QByteArray t = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(1, 0)]);
        EXPECT_EQ(tableRowKeys(t), c.rows);
    }
}
