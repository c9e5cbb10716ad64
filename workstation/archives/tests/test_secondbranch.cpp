// Record tables of ВИС.Т dumps: every record holds its hour's amounts; the rows
// expected here are worked out by hand from the header integrators and the amounts
// (default decimals: Q 4, masses 3, temperatures 2, P1 1, P2 2, Tp 2).
#include "decodefixture.h"

#include "workstation/archives/archivetablefile.h"
#include "workstation/archives/cellvalue.h"
#include "workstation/archives/tablewriters.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using namespace archives;
using archives::testing::TestDump;
using archives::testing::TestRecord;

namespace {

enum Field { Q = 57, M1 = 36, M2 = 40, V1 = 48, V2 = 52, T1 = 97, T2 = 101, P1 = 109, P2 = 113, Tp = 65, Tu = 24 };

// An empty KM-5 dump of one heat system, as the exchange program writes it.
TestDump km5Dump()
{
    TestDump d;
    d.magic("KM-5  ").model('1').schemes(32).configLength(896).dataOffset(896);
    return d;
}

// The same whose header holds Q 100, M1 1000 and Tp 500.
TestDump km5DumpWithTotals()
{
    TestDump d = km5Dump();
    d.headerFloat(80, 100.0f).headerFloat(84, 1000.0f).headerFloat(108, 500.0f);
    return d;
}

// An hour of heat system 1: Q 0,25, M1 2, M2 1,5, V1 2, V2 1,5, t1 70, t2 50, P1 6,
// P2 5, Tp 1 h, time counters 0; everything else invalid.
TestRecord hour(int day, int h, std::initializer_list<std::pair<int, float>> changes = {})
{
    TestRecord r(day, 2, 24, h);
    for (int i = 6; i < 512; ++i)
        r.bytes[size_t(i)] = 0xFF;
    for (int at : {24, 69, 73, 77, 81})
        r.setFloat(at, 0.0f);
    for (const auto &f : {std::pair<int, float>{Q, 0.25f}, {M1, 2.0f}, {M2, 1.5f}, {V1, 2.0f}, {V2, 1.5f},
                          {T1, 70.0f}, {T2, 50.0f}, {P1, 6.0f}, {P2, 5.0f}, {Tp, 1.0f}})
        r.setFloat(f.first, f.second);
    for (const auto &f : changes) {
        if (f.second != f.second)
            r.setBytes(f.first, {0xFF, 0xFF, 0xFF, 0xFF});
        else
            r.setFloat(f.first, f.second);
    }
    return r;
}

const float kInvalid = std::numeric_limits<float>::quiet_NaN();

// A ВИС.Т dump of meter 12345: heat system 1 of type 0 (scheme 18 "М[1]"), the
// others of type 7 (no scheme); header integrators Q 100, M1 1000, M2 800, V1 1000,
// V2 800, Tp 500.
TestDump visT()
{
    TestDump d;
    d.model('T').schemes(40, 63, 63, 63);
    for (int k = 1; k < 4; ++k)
        d.configByte(338 + 151 * k + 119, 7);
    const float integrators[8] = {100.0f, 1000.0f, 800.0f, 0.0f, 1000.0f, 800.0f, 0.0f, 500.0f};
    for (int slot = 0; slot < 8; ++slot)
        d.headerFloat(80 + 4 * slot, integrators[slot]);
    return d;
}

// Days 1 to `days` of February 2024, hours 1 to 24 (the last day to `lastHour`).
TestDump days(int count, int lastHour = 24)
{
    TestDump d = visT();
    for (int day = 1; day <= count; ++day)
        for (int h = 1; h <= (day == count ? lastHour : 24); ++h)
            d.addRecord(0, hour(day, h));
    return d;
}

QList<QByteArray> dataLines(const QByteArray &table)
{
    QList<QByteArray> lines = table.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.mid(8);
}

QStringList rows(const DecodeFixture &fx, int kind)
{
    QStringList out;
    for (const QByteArray &l : dataLines(DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(kind, 0)])))
        out << codepage::fromCp1251(l);
    return out;
}

QString rowOf(const QStringList &rows, const QString &key)
{
    for (const QString &r : rows)
        if (r.startsWith(key + QLatin1Char(';')))
            return r;
    return QStringLiteral("<no row ") + key + QLatin1Char('>');
}

int countStarting(const QStringList &rows, const QString &prefix, const QString &second = QString())
{
    int n = 0;
    for (const QString &r : rows)
        if (r.startsWith(prefix) && (second.isEmpty() || r.section(QLatin1Char(';'), 1, 1) == second))
            ++n;
    return n;
}

const char kFirstHour[] =
    "01.02.24;1:00;0,2500/82,2500;2,0000/858,0000;1,5000/693,5000; ----/0,00;0,5000;0,0000;2,0000/858,0000;"
    "1,5000/693,5000; ----/0,00;0,500;0,000;70,00;50,00; ----; ----;20,00; ----;6,0;5,00; ----;1,00/429,00;;"
    "0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;0,500;0,000;0,500;0,000;0,2500;1,500;1,500;";

// 24 hours of 0,25 / 2 / 1,5; t1 and t2 weighted by M1 (one flow).
const char kDayTotal[] =
    ";Итого;6,0000;48,0000;36,0000;0,0000;12,0000;0,0000;48,0000;36,0000;0,0000;12,0000;0,0000;70,0;50,0;"
    "0,00;0,00;20,0;0,00;6,0;5,00;0,00;24,00;0,00;0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;12,0000;0,0000;"
    "12,0000;0,0000;6,0000;36,0000;36,0000;";

} // namespace

TEST(SecondBranch, ThreeWholeDays)
{
    DecodeFixture fx;
    ASSERT_TRUE(fx.decode(days(3)).ok());
    EXPECT_EQ(fx.state.ArchiveModelName, QStringLiteral("ВИС.Т"));
    EXPECT_TRUE(fx.tables.ArchiveTablePaths[0].contains(QStringLiteral("/ВИС.Т12345/")));
    const QStringList hourly = rows(fx, 0);
    ASSERT_EQ(hourly.size(), 75);
    EXPECT_EQ(countStarting(hourly, QString(), QStringLiteral("Итого")), 3);
    EXPECT_EQ(hourly[0], QString::fromUtf8(kFirstHour));
    EXPECT_EQ(hourly[24], QStringLiteral("01.02.24") + QString::fromUtf8(kDayTotal));
    EXPECT_EQ(hourly[74], QStringLiteral("03.02.24") + QString::fromUtf8(kDayTotal));
    // The newest row ends at the header's integrators.
    EXPECT_TRUE(hourly[73].startsWith(QStringLiteral("03.02.24;24:00;0,2500/100,0000;2,0000/1000,0000;1,5000/800,0000;")))
        << hourly[73].toStdString();
    EXPECT_TRUE(hourly[73].contains(QStringLiteral(";1,00/500,00;"))) << hourly[73].toStdString();

    // One daily row per day, P1 and P2 the means of its hours; its own pass starts
    // from the header again.
    const QStringList daily = rows(fx, 1);
    ASSERT_EQ(daily.size(), 3);
    EXPECT_EQ(daily[0], QStringLiteral(
        "01.02.24;24:00;6,0000/88,0000;48,0000/904,0000;36,0000/728,0000;0,0000/0,0000;12,0000;0,0000;"
        "48,0000/904,0000;36,0000/728,0000;0,0000/0,0000;12,0000;0,0000;70,0;50,0;0,0;0,0;20,0;0,0;6,0;5,0;0,0;"
        "24,00/452,00;;0,0;0,0;0,0;0,0;0,0;0,0;12,0;0,0;12,0;0,0;6,0;36,0;36,0;"));
    EXPECT_TRUE(daily[2].startsWith(QStringLiteral("03.02.24;24:00;6,0000/100,0000;48,0000/1000,0000;")));
    // Monthly and yearly sections without records: header and column line only.
    EXPECT_TRUE(rows(fx, 2).isEmpty());
    EXPECT_TRUE(rows(fx, 3).isEmpty());
}

// An hour that stood (Tp 0) with t1 40, t2 30, P1 9, P2 8 enters no mean of its day,
// neither the hourly table's total row nor the daily row: the 23 hours that worked give
// t1 70, t2 50, t1-t2 20, P1 6, P2 5. With it they were 68,75, 49,17, 6,125 and 5,125.
TEST(SecondBranch, AnHourWithoutOperatingTimeEntersNoDayMean)
{
    DecodeFixture fx;
    TestDump dump = visT();
    for (int h = 1; h <= 24; ++h) {
        if (h == 5)
            dump.addRecord(0, hour(1, h, {{Tp, 0.0f}, {T1, 40.0f}, {T2, 30.0f}, {P1, 9.0f}, {P2, 8.0f}}));
        else
            dump.addRecord(0, hour(1, h));
    }
    ASSERT_TRUE(fx.decode(dump).ok());
    const QStringList total = rowOf(rows(fx, 0), QStringLiteral("01.02.24;Итого")).split(QLatin1Char(';'));
    EXPECT_EQ(QStringList({total.value(13), total.value(14), total.value(17), total.value(19), total.value(20),
                           total.value(22)}),
              QStringList({"70,0", "50,0", "20,0", "6,0", "5,00", "23,00"}));
    const QStringList day = rowOf(rows(fx, 1), QStringLiteral("01.02.24;24:00")).split(QLatin1Char(';'));
    EXPECT_EQ(QStringList({day.value(13), day.value(14), day.value(17), day.value(19), day.value(20)}),
              QStringList({"70,0", "50,0", "20,0", "6,0", "5,0"}));
}

// A KM-5 dump as the exchange program and the collector reader write it: the header
// holds Q, M1, M2 in places 0-2, the meter's volume total (its totals item 4) in place
// 6 and Tp in place 7; the records of its configuration 0 carry the volume as V1 and
// zero bytes as V2 and V3. V1 runs up to the header's volume; V3 stays 0.
TEST(SecondBranch, AKm5VolumeRunsUpToTheHeadersVolumeTotal)
{
    DecodeFixture fx;
    TestDump d = km5Dump();
    const std::pair<int, float> totals[] = {{80, 100.0f}, {84, 1000.0f}, {88, 800.0f}, {104, 1000.0f}, {108, 500.0f}};
    for (const auto &t : totals)
        d.headerFloat(t.first, t.second);
    d.addRecord(0, hour(1, 1, {{V2, 0.0f}, {61, 0.0f}})).addRecord(0, hour(1, 2, {{V2, 0.0f}, {61, 0.0f}}));
    ASSERT_TRUE(fx.decode(d).ok());
    const QStringList hourly = rows(fx, 0);
    const QString first = rowOf(hourly, QStringLiteral("01.02.24;1:00"));
    const QString second = rowOf(hourly, QStringLiteral("01.02.24;2:00"));
    EXPECT_EQ(first.section(QLatin1Char(';'), 8, 10), QStringLiteral("2,0000/998,0000;0,0000/0,0000;0,0000/0,0000"));
    EXPECT_EQ(second.section(QLatin1Char(';'), 8, 10), QStringLiteral("2,0000/1000,0000;0,0000/0,0000;0,0000/0,0000"));
    EXPECT_EQ(second.section(QLatin1Char(';'), 2, 4), QStringLiteral("0,2500/100,0000;2,0000/1000,0000;1,5000/800,0000"));
}

// Monthly and yearly records get a row each, like hourly ones: the record's amounts
// beside the readings at its end, worked out back from the header's (Q 100, M1 1000).
TEST(SecondBranch, MonthlyAndYearlyRecordsGetARowEach)
{
    DecodeFixture fx;
    TestDump d = visT();
    d.addRecord(2, hour(28, 24, {{Q, 4.0f}, {M1, 30.0f}})).addRecord(2, hour(29, 24, {{Q, 6.0f}, {M1, 40.0f}}));
    d.addRecord(3, hour(29, 24, {{Q, 10.0f}, {M1, 70.0f}}));
    ASSERT_TRUE(fx.decode(d).ok());
    const QStringList monthly = rows(fx, 2), yearly = rows(fx, 3);
    ASSERT_EQ(monthly.size(), 2);
    EXPECT_TRUE(monthly[0].startsWith(QStringLiteral("28.02.24;24:00;4,0000/94,0000;30,0000/960,0000;")))
        << monthly[0].toStdString();
    EXPECT_TRUE(monthly[1].startsWith(QStringLiteral("29.02.24;24:00;6,0000/100,0000;40,0000/1000,0000;")))
        << monthly[1].toStdString();
    ASSERT_EQ(yearly.size(), 1);
    EXPECT_TRUE(yearly[0].startsWith(QStringLiteral("29.02.24;24:00;10,0000/100,0000;70,0000/1000,0000;")))
        << yearly[0].toStdString();
}

// The collector reader's KM-5 header takes Q and M1 from the sector bytes that hold the
// collector's date, configuration and time: tiny numbers, far below what the records
// add up to, so no readings. Those columns' readings are unknown, never counted from 0;
// M2, whose header total holds the records' amounts, runs up to it.
TEST(SecondBranch, HeaderTotalsBelowTheRecordsAmountsLeaveTheReadingsUnknown)
{
    DecodeFixture fx;
    TestDump d = km5Dump();
    for (const auto &[at, byte] : {std::pair{80, 0x00}, {81, 0x20}, {82, 0x01}, {83, 0x26}, {84, 0x00}, {85, 0x10},
                                   {86, 0x30}, {87, 0x15}})
        d.headerByte(at, uint8_t(byte));
    d.headerFloat(88, 800.0f).headerFloat(104, 1000.0f).headerFloat(108, 500.0f);
    d.addRecord(0, hour(1, 1, {{V2, 0.0f}, {61, 0.0f}})).addRecord(0, hour(1, 2, {{V2, 0.0f}, {61, 0.0f}}));
    ASSERT_TRUE(fx.decode(d).ok());
    const QStringList hourly = rows(fx, 0);
    EXPECT_EQ(rowOf(hourly, QStringLiteral("01.02.24;1:00")).section(QLatin1Char(';'), 2, 4),
              QStringLiteral("0,2500/ ----;2,0000/ ----;1,5000/798,5000"));
    EXPECT_EQ(rowOf(hourly, QStringLiteral("01.02.24;2:00")).section(QLatin1Char(';'), 2, 4),
              QStringLiteral("0,2500/ ----;2,0000/ ----;1,5000/800,0000"));
}

TEST(SecondBranch, TheLastDayEndingAt17)
{
    DecodeFixture fx;
    ASSERT_TRUE(fx.decode(days(3, 17)).ok());
    const QStringList hourly = rows(fx, 0);
    ASSERT_EQ(hourly.size(), 24 + 1 + 24 + 1 + 17 + 1);
    // The last day's total row holds its 17 hours, in the table's own day-total form: Q
    // with its rows' four decimals (it printed 4,25000).
    EXPECT_TRUE(hourly.last().startsWith(QStringLiteral("03.02.24;Итого;4,2500;34,0000;25,5000;0,0000;8,5000;")))
        << hourly.last().toStdString();
    EXPECT_TRUE(rowOf(hourly, QStringLiteral("03.02.24;17:00")).startsWith(
        QStringLiteral("03.02.24;17:00;0,2500/100,0000;")));
    const QStringList daily = rows(fx, 1);
    ASSERT_EQ(daily.size(), 2);
    EXPECT_TRUE(daily[1].startsWith(QStringLiteral("02.02.24;24:00;6,0000/95,7500;")));
}

// An hour stored twice, byte for byte, is the same record read twice: one row, and its
// amounts counted once, hourly and daily alike.
TEST(SecondBranch, ARecordReadTwiceIsCountedOnce)
{
    DecodeFixture fx;
    TestDump d = visT();
    for (int day = 1; day <= 3; ++day)
        for (int h = 1; h <= 24; ++h) {
            d.addRecord(0, hour(day, h));
            if (day == 1 && h == 5)
                d.addRecord(0, hour(day, h));
        }
    ASSERT_TRUE(fx.decode(d).ok());
    const QStringList hourly = rows(fx, 0);
    ASSERT_EQ(hourly.size(), 75);
    EXPECT_EQ(countStarting(hourly, QStringLiteral("01.02.24;5:00;")), 1);
    // 72 amounts taken back from the header's Q 100 and added again.
    EXPECT_TRUE(hourly[73].startsWith(QStringLiteral("03.02.24;24:00;0,2500/100,0000;"))) << hourly[73].toStdString();
    const QStringList daily = rows(fx, 1);
    ASSERT_EQ(daily.size(), 3);
    EXPECT_TRUE(daily[0].startsWith(QStringLiteral("01.02.24;24:00;6,0000/88,0000;"))) << daily[0].toStdString();
    // The daily table starts from the header, not from where the hourly walk ended.
    EXPECT_TRUE(daily[2].startsWith(QStringLiteral("03.02.24;24:00;6,0000/100,0000;")));
}

// Hours 10 to 14 of the 2nd stored again after hour 14: the same records read twice,
// off the section's chain of dates. The day keeps its 24 hours, each counted once.
TEST(SecondBranch, HoursStoredAgainAfterTheirDayGoOnAreCountedOnce)
{
    DecodeFixture fx;
    TestDump d = visT();
    for (int h = 1; h <= 24; ++h)
        d.addRecord(0, hour(1, h));
    for (int h = 1; h <= 14; ++h)
        d.addRecord(0, hour(2, h));
    for (int h = 10; h <= 24; ++h)
        d.addRecord(0, hour(2, h));
    for (int h = 1; h <= 24; ++h)
        d.addRecord(0, hour(3, h));
    ASSERT_TRUE(fx.decode(d).ok());
    const QStringList hourly = rows(fx, 0);
    ASSERT_EQ(hourly.size(), 75);
    for (int h = 1; h <= 24; ++h)
        EXPECT_EQ(countStarting(hourly, QStringLiteral("02.02.24;%1:00;0,2500/").arg(h)), 1) << h;
    EXPECT_EQ(hourly[49], QStringLiteral("02.02.24") + QString::fromUtf8(kDayTotal));
    EXPECT_EQ(hourly[74], QStringLiteral("03.02.24") + QString::fromUtf8(kDayTotal));
    EXPECT_TRUE(hourly[73].startsWith(QStringLiteral("03.02.24;24:00;0,2500/100,0000;"))) << hourly[73].toStdString();
}

TEST(SecondBranch, CellCases)
{
    struct Case {
        const char *name;
        TestRecord record;
        int column;
        const char *cell;
    } cases[] = {
        // Q invalid: no amount, the running value does not move: it stays at the header's
        // 100, which the newest record ends with.
        {"Q invalid", hour(1, 2, {{Q, kInvalid}}), 2, " ----/100,0000"},
        {"Q after an invalid one", hour(1, 3), 2, "0,2500/100,0000"},
        {"M1 invalid: no differences", hour(1, 2, {{M1, kInvalid}}), 6, " ----"},
        {"t2 invalid: no t1-t2", hour(1, 2, {{T2, kInvalid}}), 17, " ----"},
        {"Tp 0,75: power off for the rest", hour(1, 2, {{Tp, 0.75f}}), 23, "П"},
        {"Tp 0,75: Tu", hour(1, 2, {{Tp, 0.75f}}), 24, "0,2500"},
        {"Tu -1 (invalid) counts nothing", hour(1, 2, {{Tu, kInvalid}}), 24, "0,0000"},
        {"M1 10, M2 9,95: no leak", hour(1, 2, {{M1, 10.0f}, {M2, 9.95f}}), 30, "0,000"},
        {"M1 10, M2 9,95: M2 shows M1", hour(1, 2, {{M1, 10.0f}, {M2, 9.95f}}), 35, "10,000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        TestDump d = visT();
        d.addRecord(0, hour(1, 1)).addRecord(0, c.record);
        if (QByteArray(c.name).startsWith("Q after"))
            d = visT().addRecord(0, hour(1, 1)).addRecord(0, hour(1, 2, {{Q, kInvalid}})).addRecord(0, c.record);
        ASSERT_TRUE(fx.decode(d).ok());
        const QStringList hourly = rows(fx, 0);
        const QString key = QStringLiteral("01.02.24;%1:00").arg(c.record.bytes[3]);
        EXPECT_EQ(rowOf(hourly, key).split(QLatin1Char(';')).value(c.column), QString::fromUtf8(c.cell));
    }
}

TEST(SecondBranch, TheFirstRowCoveringMoreThanAnHourIsBroken)
{
    DecodeFixture fx;
    ASSERT_TRUE(fx.decode(visT().addRecord(0, hour(1, 1, {{Tp, 3.0f}})).addRecord(0, hour(1, 2))).ok());
    const QStringList cells = rows(fx, 0).value(0).split(QLatin1Char(';'));
    ASSERT_EQ(cells.size(), 38);
    // Q before: 100 - 0,5 = 99,5; the amounts show as usual, the rest is hidden.
    EXPECT_EQ(cells[2], QStringLiteral("0,2500/99,7500"));
    EXPECT_EQ(cells[22], QStringLiteral(" ----/3"));
    for (int c : {11, 12, 13, 14, 17, 19, 20, 30, 31, 32, 33, 35, 36})
        EXPECT_EQ(cells[c], QStringLiteral(" ----")) << c;
    // Tp 3 was taken back but not added again: the next row shows 500 - 3.
    EXPECT_EQ(rows(fx, 0).value(1).split(QLatin1Char(';')).value(22), QStringLiteral("1,00/497,00"));
}

TEST(SecondBranch, CacheRuleKeepsCurrentHourlyTables)
{
    DecodeFixture fx;
    const TestDump dump = days(3);
    ASSERT_TRUE(fx.decode(dump).ok());
    const QDateTime old(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
    auto age = [&](int index) {
        QFile f(fx.tables.ArchiveTablePaths[index]);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    };
    auto modified = [&](int index) {
        return QFileInfo(fx.tables.ArchiveTablePaths[index]).lastModified().toUTC() != old;
    };
    for (int index : {0, 8, 16, 24, EventsTableIndex, ConfigTableIndex})
        age(index);
    const QByteArray hourly = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]);
    fx.tables.ArchiveTablePaths = {};
    ASSERT_TRUE(fx.decode(dump).ok());
    EXPECT_FALSE(modified(0));
    EXPECT_EQ(DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]), hourly);
    // Daily (3 rows for 72 records) and the head's two tables are written again;
    // monthly and yearly hold no rows for no records, so they are kept too.
    for (int index : {8, EventsTableIndex, ConfigTableIndex})
        EXPECT_TRUE(modified(index)) << index;
    EXPECT_FALSE(modified(16));
    EXPECT_FALSE(modified(24));

    // Seven digits on line 2, or another program version on line 3: written again.
    for (const auto &edit : {std::pair<int, QByteArray>{2, "* Модель: T # 1"}, {3, "* Версия ПО: 06.54 # 2.9"}}) {
        QList<QByteArray> lines = hourly.split('\n');
        lines[edit.first] = codepage::toCp1251(QString::fromUtf8(edit.second));
        QFile f(fx.tables.ArchiveTablePaths[0]);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines.join('\n'));
        f.close();
        ASSERT_TRUE(fx.decode(dump).ok());
        EXPECT_EQ(DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[0]), hourly) << edit.first;
    }
}

// A record whose day does not exist (30 February, day 32) is skipped like one without
// an hour: no row dated 01.01.00 and no filler rows back to it.
TEST(SecondBranch, ARecordOnADayThatDoesNotExistIsSkipped)
{
    DecodeFixture fx;
    TestDump d = visT();
    for (int h = 1; h <= 24; ++h) {
        d.addRecord(0, hour(1, h));
        if (h == 5)
            d.addRecord(0, hour(30, 6)).addRecord(0, hour(32, 6));
    }
    ASSERT_TRUE(fx.decode(d).ok());
    const QStringList hourly = rows(fx, 0);
    ASSERT_EQ(hourly.size(), 25);
    EXPECT_EQ(countStarting(hourly, QStringLiteral("01.02.24;")), 25);
    EXPECT_EQ(rows(fx, 1).size(), 1);
}

// The ±1e38 floats some meters store where they hold no value print as absent values:
// no table holds "INF", "NAN" or an exponent. Hours 5 and 6 of the day hold Q 3e38 and
// a power-off time of 1e38: no amount the day's other hours let the meter count, so
// they are none, and the readings run from the header's Q 100 less the 22 hours' 5,5.
TEST(SecondBranch, ValuesNoCellHoldsPrintAsAbsent)
{
    DecodeFixture fx;
    TestDump dump = visT();
    for (int h = 1; h <= 24; ++h) {
        const float huge = h == 5 || h == 6 ? 3e38f : 0.25f;
        dump.addRecord(0, hour(1, h, {{Q, huge}, {Tu, h == 5 || h == 6 ? 1e38f : 0.0f}}));
    }
    ASSERT_TRUE(fx.decode(dump).ok());
    const QStringList hourly = rows(fx, 0), daily = rows(fx, 1);
    for (const QStringList *table : {&hourly, &daily})
        for (const QString &row : *table) {
            EXPECT_FALSE(row.contains(QStringLiteral("INF"))) << row.toStdString();
            EXPECT_FALSE(row.contains(QStringLiteral("NAN"))) << row.toStdString();
            EXPECT_FALSE(row.contains(QLatin1Char('E'))) << row.toStdString();
        }
    // No amount: the reading stays at 100 less the 18 later hours' 4,5.
    EXPECT_EQ(rowOf(hourly, QStringLiteral("01.02.24;5:00")).section(QLatin1Char(';'), 2, 2), QStringLiteral(" ----/95,5000"));
    EXPECT_EQ(rowOf(hourly, QStringLiteral("01.02.24;6:00")).section(QLatin1Char(';'), 2, 2), QStringLiteral(" ----/95,5000"));
    EXPECT_EQ(rowOf(hourly, QStringLiteral("01.02.24;7:00")).section(QLatin1Char(';'), 2, 2), QStringLiteral("0,2500/95,7500"));
    EXPECT_TRUE(rowOf(hourly, QStringLiteral("01.02.24;24:00")).startsWith(QStringLiteral("01.02.24;24:00;0,2500/100,0000;")));
    // M1 keeps its numbers.
    EXPECT_EQ(rowOf(hourly, QStringLiteral("01.02.24;5:00")).section(QLatin1Char(';'), 3, 3).left(7), QStringLiteral("2,0000/"));
}

// A KM-5 daily section of 1 to 3 February (each day Q 0,25, M1 2, Tp 24 h; header Q
// 100, M1 1000, Tp 500) with the second day spoiled. A day without a date is a row
// without values at the readings of the day before; its amounts and its operating
// time go into the next row, so the newest row still ends at the header's readings. A
// day without a valid Tp keeps its amounts and shows the Tp reading it had; its Tp
// enters no reading. A day without a valid amount of a column shows none (not a
// measured 0) at the reading of the day before, which that amount never entered; its
// M1'-M2' needs both masses.
TEST(SecondBranch, ASpoiledKm5DayCostsItsOwnRowAndNoReading)
{
    const struct {
        const char *name;
        TestRecord second;
        const char *firstRow;    // Q, M1 and Tp cells of 01.02.24
        const char *secondRow;   // the same of 02.02.24
        const char *thirdRow;    // the same of 03.02.24
        const char *secondLeak;  // M1'-M2' of 02.02.24, where the case asks
    } cases[] = {
        {"hour byte 0", hour(2, 0, {{Tp, 24.0f}}), "0,2500/99,5000;2,0000/996,0000;24,00/452,00",
         " ----/99,5000; ----/996,0000; ----/452,00", "0,5000/100,0000;4,0000/1000,0000;48,00/500,00", nullptr},
        {"Tp invalid", hour(2, 24, {{Tp, kInvalid}}), "0,2500/99,5000;2,0000/996,0000;24,00/476,00",
         "0,2500/99,7500;2,0000/998,0000; ----/476,00", "0,2500/100,0000;2,0000/1000,0000;24,00/500,00",
         "0,5000"},
        {"Q invalid", hour(2, 24, {{Tp, 24.0f}, {Q, kInvalid}}), "0,2500/99,7500;2,0000/996,0000;24,00/452,00",
         " ----/99,7500;2,0000/998,0000;24,00/476,00", "0,2500/100,0000;2,0000/1000,0000;24,00/500,00", "0,5000"},
        {"M1 invalid", hour(2, 24, {{Tp, 24.0f}, {M1, kInvalid}}), "0,2500/99,5000;2,0000/998,0000;24,00/452,00",
         "0,2500/99,7500; ----/998,0000;24,00/476,00", "0,2500/100,0000;2,0000/1000,0000;24,00/500,00", " ----"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        TestDump d = km5DumpWithTotals();
        d.addRecord(1, hour(1, 24, {{Tp, 24.0f}})).addRecord(1, c.second).addRecord(1, hour(3, 24, {{Tp, 24.0f}}));
        ASSERT_TRUE(fx.decode(d).ok());
        const QStringList daily = rows(fx, 1);
        ASSERT_EQ(daily.size(), 3);
        const auto cells = [](const QString &row) {
            return row.section(QLatin1Char(';'), 2, 3) + QLatin1Char(';') + row.section(QLatin1Char(';'), 22, 22);
        };
        EXPECT_EQ(cells(daily[0]), QString::fromUtf8(c.firstRow));
        EXPECT_TRUE(daily[1].startsWith(QStringLiteral("02.02.24;24:00;"))) << daily[1].toStdString();
        EXPECT_EQ(cells(daily[1]), QString::fromUtf8(c.secondRow));
        EXPECT_EQ(cells(daily[2]), QString::fromUtf8(c.thirdRow));
        if (c.secondLeak) {
            EXPECT_EQ(daily[1].section(QLatin1Char(';'), 6, 6), QString::fromUtf8(c.secondLeak));
        }
    }
}

// KM-5 hourly and monthly records (each Q 0,25; header Q 100) with the middle one's Q
// invalid: that row shows no amount at the reading the row before left, 100 less the
// newest row's 0,25, which its amount never entered.
TEST(SecondBranch, AKm5RecordWithoutAnAmountShowsTheReadingBeforeIt)
{
    const auto month = [](int day, int m, std::initializer_list<std::pair<int, float>> changes = {}) {
        TestRecord r = hour(day, 24, changes);
        r.bytes[1] = uint8_t(m);
        return r;
    };
    const struct {
        const char *name;
        int kind;
        TestRecord oldest, middle, newest;
        const char *key;
    } cases[] = {
        {"hourly", 0, hour(1, 1), hour(1, 2, {{Q, kInvalid}}), hour(1, 3), "01.02.24;2:00"},
        {"monthly", 2, month(31, 1), month(29, 2, {{Q, kInvalid}}), month(31, 3), "29.02.24;24:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        TestDump d = km5DumpWithTotals();
        d.addRecord(c.kind, c.oldest).addRecord(c.kind, c.middle).addRecord(c.kind, c.newest);
        ASSERT_TRUE(fx.decode(d).ok());
        const QString row = rowOf(rows(fx, c.kind), QString::fromUtf8(c.key));
        EXPECT_EQ(row.section(QLatin1Char(';'), 2, 2), QStringLiteral(" ----/99,7500")) << row.toStdString();
    }
}

// A KM-5 dump read from the meter carries the meter's configuration memory; a copy
// from a collector carries a block of zeros, which says it holds none.
TEST(SecondBranch, AKm5DumpSaysWhetherItHoldsTheMetersConfiguration)
{
    for (const bool read : {true, false}) {
        SCOPED_TRACE(read);
        DecodeFixture fx;
        TestDump d = km5Dump();
        if (read)
            d.configByte(895, 0x2A);   // the block's last byte
        d.addRecord(0, hour(1, 1));
        ASSERT_TRUE(fx.decode(d).ok());
        EXPECT_EQ(fx.state.DumpHoldsConfiguration, read);
    }
}

namespace {

// The clock set back by half an hour after 10:00 of the 1st: a record "10:30" (hour
// byte 10) follows the 10:00 one, and its hour has its row. Its amounts go into the
// 11:00 row, so the day counts every record's heat once and the readings end at the
// header's; the 11:00 row still counts no more than its one hour.
TEST(SecondBranch, AnHourStoredAgainByAClockSetBackGivesItsAmountsToTheNextRow)
{
    DecodeFixture fx;
    TestDump d = visT();
    for (int h = 1; h <= 24; ++h) {
        d.addRecord(0, hour(1, h));
        if (h == 10) {
            TestRecord again = hour(1, 10);
            again.bytes[4] = 30;
            d.addRecord(0, again);
        }
    }
    ASSERT_TRUE(fx.decode(d).ok());
    const QStringList hourly = rows(fx, 0);
    ASSERT_EQ(hourly.size(), 25);
    EXPECT_EQ(countStarting(hourly, QStringLiteral("01.02.24;10:00;")), 1);
    const QString eleven = rowOf(hourly, QStringLiteral("01.02.24;11:00"));
    EXPECT_EQ(eleven.section(QLatin1Char(';'), 2, 3), QStringLiteral("0,5000/96,7500;4,0000/974,0000")) << eleven.toStdString();
    // 24 rows of an hour each from the header's 500 h back: 476 h before the day.
    EXPECT_EQ(eleven.section(QLatin1Char(';'), 22, 22), QStringLiteral("1,00/487,00")) << eleven.toStdString();
    // 25 records of 0,25 Gcal and 2 t: the day's total, and the header's 100 at its end.
    EXPECT_TRUE(hourly[23].startsWith(QStringLiteral("01.02.24;24:00;0,2500/100,0000;2,0000/1000,0000;")))
        << hourly[23].toStdString();
    EXPECT_TRUE(hourly[24].startsWith(QStringLiteral("01.02.24;Итого;6,2500;50,0000;"))) << hourly[24].toStdString();
}

} // namespace

namespace {

// The clock set back by half an hour at midnight: a record "24:30" (hour byte 24 of the
// 1st) follows the 24:00 one, whose hour has its row and its day's total. Its amounts go
// into the next row, the 2nd's 1:30, and the 1st keeps its one total row.
TEST(SecondBranch, AClockSetBackAtMidnightLeavesEachDayOneTotalRow)
{
    DecodeFixture fx;
    TestDump d = visT();
    for (int h = 1; h <= 24; ++h)
        d.addRecord(0, hour(1, h));
    for (const auto &[day, h] : {std::pair{1, 24}, {2, 1}, {2, 2}}) {
        TestRecord late = hour(day, h);
        late.bytes[4] = 30;
        d.addRecord(0, late);
    }
    ASSERT_TRUE(fx.decode(d).ok());
    const QStringList hourly = rows(fx, 0);
    ASSERT_EQ(hourly.size(), 28);
    EXPECT_EQ(countStarting(hourly, QStringLiteral("01.02.24;"), QStringLiteral("Итого")), 1);
    EXPECT_EQ(countStarting(hourly, QStringLiteral("02.02.24;"), QStringLiteral("Итого")), 1);
    EXPECT_EQ(countStarting(hourly, QStringLiteral("01.02.24;24:30;")), 0);
    // 24 records of 0,25 Gcal: the 1st's total; the 2nd's 1:30 row holds its own and the
    // 24:30 record's, and 2:30 ends at the header's 100.
    EXPECT_TRUE(hourly[24].startsWith(QStringLiteral("01.02.24;Итого;6,0000;48,0000;"))) << hourly[24].toStdString();
    EXPECT_TRUE(hourly[25].startsWith(QStringLiteral("02.02.24;1:30;0,5000/99,7500;4,0000/998,0000;")))
        << hourly[25].toStdString();
    EXPECT_TRUE(hourly[26].startsWith(QStringLiteral("02.02.24;2:30;0,2500/100,0000;"))) << hourly[26].toStdString();
    // The table's end closes the 2nd in its own day-total form (Q of four decimals).
    EXPECT_TRUE(hourly[27].startsWith(QStringLiteral("02.02.24;Итого;0,7500;6,0000;"))) << hourly[27].toStdString();
}

} // namespace

// An operating time of 0 or the 7FFF mark in a record of amounts (ВИС.Т hourly, KM-5
// daily) is a damaged value, never a power cut: its row shows no operating time at the
// reading the row before left, counts no hours and marks no "П"; the row after it
// counts its own.
TEST(SecondBranch, AnOperatingTimeOfZeroOrTheMarkIsDamagedNotAPowerCut)
{
    const struct {
        const char *name;
        bool km5;
        bool mark;   // the middle record's operating time: the 7FFF mark, else 0
    } cases[] = {
        {"ВИС.Т hourly, 0", false, false},
        {"ВИС.Т hourly, 7FFF", false, true},
        {"KM-5 daily, 0", true, false},
        {"KM-5 daily, 7FFF", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        TestDump d = c.km5 ? km5DumpWithTotals() : visT();
        const int kind = c.km5 ? 1 : 0;
        const float full = c.km5 ? 24.0f : 1.0f;
        TestRecord middle = c.km5 ? hour(2, 24) : hour(1, 2);
        if (c.mark)
            middle.setBytes(Tp, {0x00, 0x00, 0x7F, 0xFF});
        else
            middle.setFloat(Tp, 0.0f);
        if (c.km5)
            d.addRecord(1, hour(1, 24, {{Tp, full}})).addRecord(1, middle).addRecord(1, hour(3, 24, {{Tp, full}}));
        else
            d.addRecord(0, hour(1, 1)).addRecord(0, middle).addRecord(0, hour(1, 3));
        ASSERT_TRUE(fx.decode(d).ok());
        const QStringList table = rows(fx, kind);
        const QString key = c.km5 ? QStringLiteral("02.02.24;24:00;") : QStringLiteral("01.02.24;2:00;");
        const QString row = rowOf(table, key.chopped(1));
        ASSERT_FALSE(row.isEmpty());
        // Tp 500 at the newest record's end; the newest counts its own hours.
        const QString before = c.km5 ? QStringLiteral("476,00") : QStringLiteral("499,00");
        EXPECT_EQ(row.section(QLatin1Char(';'), 22, 22), QStringLiteral(" ----/") + before);
        EXPECT_FALSE(row.section(QLatin1Char(';'), 23, 23).contains(QStringLiteral("П")));
        // No hours with the power off (Tu).
        EXPECT_EQ(row.section(QLatin1Char(';'), 24, 24).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), 0.0);
        const QString after = rowOf(table, c.km5 ? QStringLiteral("03.02.24;24:00") : QStringLiteral("01.02.24;3:00"));
        EXPECT_EQ(after.section(QLatin1Char(';'), 22, 22),
                  (c.km5 ? QStringLiteral("24,00/") : QStringLiteral("1,00/")) + QStringLiteral("500,00"));
    }
}

// A KM-5 daily or monthly record holds its whole day's or month's operating time: the
// hours it lacks with no fault counted are hours without power, "П" and Tu, as a Dravel
// row shows them, so that a period's time balance fills its hours. An hourly record of
// a ВИС.Т daily table is balanced against its own hour.
TEST(SecondBranch, ADayOrMonthOfAmountsShortOfItsHoursShowsThemWithoutPower)
{
    const auto monthly = [](int day, int month, float tp) {
        TestRecord r = hour(day, 24, {{Tp, tp}});
        r.bytes[1] = uint8_t(month);
        return r;
    };
    const struct {
        const char *name;
        int kind;
        std::vector<TestRecord> records;
        const char *rowKey;
        const char *marks;
        double tu;
    } cases[] = {
        {"daily, 19 h of 24", 1, {hour(1, 24, {{Tp, 24.0f}}), hour(2, 24, {{Tp, 19.0f}}), hour(3, 24, {{Tp, 24.0f}})},
         "02.02.24;24:00", "П", 5.0},
        {"daily, 24 h", 1, {hour(1, 24, {{Tp, 24.0f}}), hour(2, 24, {{Tp, 24.0f}})}, "02.02.24;24:00", "", 0.0},
        {"monthly, January 739 h of 744", 2, {monthly(31, 1, 739.0f), monthly(29, 2, 696.0f)}, "31.01.24;24:00",
         "П", 5.0},
        {"monthly, February 696 h of 696", 2, {monthly(31, 1, 739.0f), monthly(29, 2, 696.0f)}, "29.02.24;24:00", "",
         0.0},
        {"monthly, a month not over: 10 days", 2, {monthly(31, 1, 744.0f), monthly(10, 2, 230.0f)}, "10.02.24;24:00",
         "П", 10.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        TestDump d = km5DumpWithTotals();
        for (const TestRecord &r : c.records)
            d.addRecord(c.kind, r);
        ASSERT_TRUE(fx.decode(d).ok());
        const QString row = rowOf(rows(fx, c.kind), QString::fromUtf8(c.rowKey));
        EXPECT_EQ(row.section(QLatin1Char(';'), 23, 23), QString::fromUtf8(c.marks)) << row.toStdString();
        EXPECT_DOUBLE_EQ(row.section(QLatin1Char(';'), 24, 24).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(),
                         c.tu)
            << row.toStdString();
    }
}

// A ВИС.Т daily row sums the day's hourly records: the hours with no record (its
// hourly table's "П" filler rows, also before the ring's oldest record) are hours
// without power in the day's row too, so a daily period's time balance fills its hours
// as the hourly statement of that day does; an hour whose operating time is unknown is
// no power cut.
TEST(SecondBranch, ADayOfHourlyRecordsShowsTheHoursWithoutARecordWithoutPower)
{
    const struct {
        const char *name;
        std::vector<int> missing;   // hours of 2 February with no record
        float tpAt5;                // the 5:00 record's Tp (0: damaged), 1 as usual
        bool fromHour7;             // the ring begins at 1 February 7:00
        const char *day, *marks, *tp, *tu;
    } cases[] = {
        {"24:00 missing", {24}, 1.0f, false, "02.02.24;24:00", "П", "23,00", "1,0"},
        {"three hours missing", {3, 4, 12}, 1.0f, false, "02.02.24;24:00", "П", "21,00", "3,0"},
        {"every hour", {}, 1.0f, false, "02.02.24;24:00", "", "24,00", "0,0"},
        {"an hour of unknown operating time", {}, 0.0f, false, "02.02.24;24:00", "", "23,00", "0,0"},
        {"the ring's first day from 7:00", {}, 1.0f, true, "01.02.24;24:00", "П", "18,00", "6,0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestDump d = visT();
        for (int day = 1; day <= 3; ++day)
            for (int h = day == 1 && c.fromHour7 ? 7 : 1; h <= 24; ++h) {
                if (day == 2 && std::find(c.missing.begin(), c.missing.end(), h) != c.missing.end())
                    continue;
                d.addRecord(0, day == 2 && h == 5 ? hour(day, h, {{Tp, c.tpAt5}}) : hour(day, h));
            }
        DecodeFixture fx;
        ASSERT_TRUE(fx.decode(d).ok());
        const QStringList row = rowOf(rows(fx, 1), QString::fromUtf8(c.day)).split(QLatin1Char(';'));
        EXPECT_EQ(QStringList({row.value(22).section(QLatin1Char('/'), 0, 0), row.value(23), row.value(24)}),
                  QStringList({c.tp, c.marks, c.tu}))
            << row.join(QLatin1Char(';')).toStdString();
    }
}

// The section's oldest record covering more than its interval (the hours since the
// meter was set going) counts none of them in its day: the hourly day's total and
// the daily row hold the hours of the records after it only.
TEST(SecondBranch, TheFirstRowCoveringMoreThanItsIntervalCountsNoHoursInItsDay)
{
    {
        DecodeFixture fx;
        TestDump d = visT();
        d.addRecord(0, hour(1, 1, {{Tp, 3.0f}}));
        for (int h = 2; h <= 24; ++h)
            d.addRecord(0, hour(1, h));
        ASSERT_TRUE(fx.decode(d).ok());
        EXPECT_EQ(rowOf(rows(fx, 0), QStringLiteral("01.02.24;Итого")).split(QLatin1Char(';')).value(22),
                  QStringLiteral("23,00"));
        // The daily table of those hourly records alike (its first hour's 3 h taken
        // back from the header's 500 h, as every first broken row's).
        EXPECT_EQ(rows(fx, 1).value(0).split(QLatin1Char(';')).value(22), QStringLiteral("23,00/497,00"));
    }
    {
        DecodeFixture fx;
        // A KM-5's daily records, its header's operating time 5000 h; the broken row's
        // 1000 h are taken back from it, not added again.
        TestDump d = km5Dump();
        d.headerFloat(108, 5000.0f);
        d.addRecord(1, hour(1, 24, {{Tp, 1000.0f}})).addRecord(1, hour(2, 24, {{Tp, 24.0f}}));
        ASSERT_TRUE(fx.decode(d).ok());
        const QStringList daily = rows(fx, 1);
        EXPECT_EQ(rowOf(daily, QStringLiteral("01.02.24;24:00")).split(QLatin1Char(';')).value(22),
                  QStringLiteral("0,00/3976,00"));
        EXPECT_EQ(rowOf(daily, QStringLiteral("02.02.24;24:00")).split(QLatin1Char(';')).value(22),
                  QStringLiteral("24,00/4000,00"));
    }
}

// A table's oldest record that gives its row no hours of its own (covering more than
// its interval, the hours since the meter was set going; or 0, the meter not counting
// yet): its whole interval is without power, "П" and Tu, as a Dravel's first row, so a
// period that begins there balances its hours; a day's row keeps its amounts. A ВИС.Т
// daily row of hourly records holds such an hour likewise.
TEST(SecondBranch, TheFirstRowWithoutHoursOfItsOwnIsWithoutPower)
{
    const auto dated = [](int day, int month, int year, float tp) {
        TestRecord r = hour(day, 24, {{Tp, tp}});
        r.bytes[1] = uint8_t(month);
        r.bytes[2] = uint8_t(year);
        return r;
    };
    const struct {
        const char *name;
        bool visT;
        int kind;
        std::vector<TestRecord> records;
        const char *rowKey;
        const char *tp;      // the Tp cell before "/"
        const char *tu;
    } cases[] = {
        {"hourly", false, 0, {hour(1, 1, {{Tp, 3.0f}}), hour(1, 2)}, "01.02.24;1:00", " ----", "1,0000"},
        {"daily", false, 1, {hour(1, 24, {{Tp, 1000.0f}}), hour(2, 24, {{Tp, 24.0f}})}, "01.02.24;24:00", "0,00",
         "24,0"},
        {"monthly", false, 2, {dated(31, 1, 24, 5000.0f), dated(29, 2, 24, 696.0f)}, "31.01.24;24:00", " ----",
         "744,0000"},
        {"yearly", false, 3, {dated(31, 12, 22, 20000.0f), dated(31, 12, 23, 8000.0f)}, "31.12.22;24:00", " ----",
         "8760,0000"},
        {"ВИС.Т daily of hourly records", true, 1, {}, "01.02.24;24:00", "23,00", "1,0"},
        // The record before the meter counted: no operating time at all.
        {"daily, not counting yet", false, 1, {hour(1, 24, {{Tp, 0.0f}}), hour(2, 24, {{Tp, 24.0f}})},
         "01.02.24;24:00", "0,00", "24,0"},
        {"monthly, not counting yet", false, 2, {dated(31, 1, 24, 0.0f), dated(29, 2, 24, 696.0f)}, "31.01.24;24:00",
         "0,00", "744,0000"},
        {"yearly, not counting yet", false, 3, {dated(31, 12, 22, 0.0f), dated(31, 12, 23, 8000.0f)},
         "31.12.22;24:00", "0,00", "8760,0000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        // A KM-5's header counts the broken rows' hours, which its readings take back.
        TestDump d = c.visT ? visT() : km5Dump().headerFloat(108, 50000.0f);
        for (const TestRecord &r : c.records)
            d.addRecord(c.kind, r);
        if (c.visT) {
            d.addRecord(0, hour(1, 1, {{Tp, 3.0f}}));
            for (int h = 2; h <= 24; ++h)
                d.addRecord(0, hour(1, h));
        }
        ASSERT_TRUE(fx.decode(d).ok());
        const QStringList row = rowOf(rows(fx, c.kind), QString::fromUtf8(c.rowKey)).split(QLatin1Char(';'));
        EXPECT_EQ(QStringList({row.value(22).section(QLatin1Char('/'), 0, 0), row.value(23), row.value(24)}),
                  QStringList({QString::fromUtf8(c.tp), QStringLiteral("П"), QString::fromUtf8(c.tu)}))
            << row.join(QLatin1Char(';')).toStdString();
    }
}

// A ВИС.Т's daily table sums the hourly records its hourly table shows: an hour's
// amount judged damaged there (some tens of the hour's usual amount, its operating time
// an hour) is no amount of its day's row either, an hour's operating time counts at most
// its hour in both, and the day's row totals what the hourly day's "Итого" does.
TEST(SecondBranch, ADailyRowOfHourlyRecordsJudgesTheirAmountsAsTheHourlyTableDoes)
{
    const struct {
        const char *name;
        int field, column;
        float spiked;
        const char *dayTotal;   // the hourly day's "Итого" of the column: 23 hours'
    } cases[] = {{"Q thirty times an hour's", Q, 2, 7.5f, "5,7500"},
                 {"M1 thirty times an hour's", M1, 3, 60.0f, "46,0000"},
                 // An hour's operating time counts at most the hour, also in its day's row.
                 {"Tp of five hours", Tp, 22, 5.0f, "24,00"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestDump d = visT();
        for (int day = 1; day <= 3; ++day)
            for (int h = 1; h <= 24; ++h)
                d.addRecord(0, day == 2 && h == 12 ? hour(day, h, {{c.field, c.spiked}}) : hour(day, h));
        DecodeFixture fx;
        ASSERT_TRUE(fx.decode(d).ok());
        const QStringList hourly = rowOf(rows(fx, 0), QStringLiteral("02.02.24;Итого")).split(QLatin1Char(';'));
        const QStringList daily = rowOf(rows(fx, 1), QStringLiteral("02.02.24;24:00")).split(QLatin1Char(';'));
        EXPECT_EQ(hourly.value(c.column), QString::fromUtf8(c.dayTotal));
        for (int col : {2, 3, 4, 22})
            EXPECT_EQ(daily.value(col).section(QLatin1Char('/'), 0, 0), hourly.value(col)) << "column " << col;
    }
}

namespace {

// A ВИС.Т dump of days 1 to `days` of February 2024, hours 1 to 24, each record as
// `edit` leaves it.
TestDump daysOfHours(int days, const std::function<void(TestRecord &, int day, int hour)> &edit)
{
    TestDump d = visT();
    for (int day = 1; day <= days; ++day)
        for (int h = 1; h <= 24; ++h) {
            TestRecord r = hour(day, h);
            edit(r, day, h);
            d.addRecord(0, r);
        }
    return d;
}

// Three days of ВИС.Т hours whose 2 February hours `spoilt` have a spoilt date (day 32).
TestDump secondDayDatesSpoilt(const std::vector<int> &spoilt)
{
    return daysOfHours(3, [&spoilt](TestRecord &r, int day, int h) {
        if (day == 2 && std::find(spoilt.begin(), spoilt.end(), h) != spoilt.end())
            r.bytes[0] = 32;
    });
}

// The operating time (before "/"), "НС" and Tu of the daily row of `day`.
QStringList dayHours(const QStringList &daily, const QString &day)
{
    const QStringList row = rowOf(daily, day + QStringLiteral(";24:00")).split(QLatin1Char(';'));
    return {row.value(22).section(QLatin1Char('/'), 0, 0), row.value(23), row.value(24)};
}

} // namespace

// A ВИС.Т's daily table places its hourly records as its hourly table does: the clock
// set back half an hour at a day's end (at its 24:00 record, or at the next day's 1:00
// one) leaves each day one row of its 24 hours, no hour counted twice and none "П",
// and the record of an hour that has its row gives its amounts to the next row, so each
// day's row totals what its hourly day's "Итого" does.
TEST(SecondBranch, AClockSetBackLeavesEachDayOfHoursOneRowOfItsHours)
{
    const struct {
        const char *name;
        int fromDay, fromHour;   // the first record whose clock is set back
    } cases[] = {{"at the 2nd's 24:00 record", 2, 24}, {"at the 3rd's 1:00 record", 3, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TestDump d = daysOfHours(4, [&c](TestRecord &r, int day, int h) {
            if (day * 100 + h < c.fromDay * 100 + c.fromHour)
                return;
            // Half an hour earlier: hour byte 1 of a day is 24:30 of the day before.
            r.bytes[0] = uint8_t(h == 1 ? day - 1 : day);
            r.bytes[3] = uint8_t(h == 1 ? 24 : h - 1);
            r.bytes[4] = 30;
        });
        DecodeFixture fx;
        ASSERT_TRUE(fx.decode(d).ok());
        const QStringList daily = rows(fx, 1), hourly = rows(fx, 0);
        for (const QString &day : {QStringLiteral("02.02.24"), QStringLiteral("03.02.24")}) {
            SCOPED_TRACE(day.toStdString());
            EXPECT_EQ(countStarting(daily, day + QLatin1Char(';')), 1);
            EXPECT_EQ(dayHours(daily, day), QStringList({QStringLiteral("24,00"), QString(), QStringLiteral("0,0")}));
            const QString total = rowOf(hourly, day + QStringLiteral(";Итого")).section(QLatin1Char(';'), 2, 2);
            EXPECT_EQ(rowOf(daily, day + QStringLiteral(";24:00")).section(QLatin1Char(';'), 2, 2).section(QLatin1Char('/'), 0, 0),
                      total);
        }
    }
}

// Hours carried by hourly records whose dates are spoilt count within the hour of the
// row they go to, in a ВИС.Т's daily table as in its hourly one: a day whose last hours'
// dates are spoilt shows them without power, and the next day's first hour counts one
// hour, not the spoilt ones' too (the next day's row would hold 25 h).
TEST(SecondBranch, HoursCarriedOverADaysEndCountWithinTheNextDaysHours)
{
    const struct {
        const char *name;
        std::vector<int> spoilt;   // hours of 2 February whose date is spoilt (day 32)
        const char *day2Tp, *day2Marks, *day2Tu;
    } cases[] = {
        {"24:00", {24}, "23,00", "П", "1,0"},
        {"23:00 and 24:00", {23, 24}, "22,00", "П", "2,0"},
        // Within the day the next hour counts the spoilt one's: no hour without power.
        {"12:00", {12}, "24,00", "", "0,0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TestDump d = secondDayDatesSpoilt(c.spoilt);
        DecodeFixture fx;
        ASSERT_TRUE(fx.decode(d).ok());
        const QStringList daily = rows(fx, 1);
        EXPECT_EQ(dayHours(daily, QStringLiteral("02.02.24")), QStringList({c.day2Tp, c.day2Marks, c.day2Tu}));
        EXPECT_EQ(dayHours(daily, QStringLiteral("03.02.24")),
                  QStringList({QStringLiteral("24,00"), QString(), QStringLiteral("0,0")}));
    }
}


// However an hourly day of amounts closes (at its 24:00 record, at a filler row in place
// of a 24:00 record whose date is spoilt, at the table's end before 24:00), its "Итого"
// row prints each column with the decimals of a whole day's: Q with its rows' four, the
// means with one, the hours' counters with four (the filler's and the end's printed Q
// 6,00000 and 4,25000, t1 70,00, Tu 1,00, as the Dravel's hourly tables).
TEST(SecondBranch, EveryDayTotalOfAnHourlyTableOfAmountsShowsItsColumnsDecimals)
{
    const auto decimalsOf = [](const QString &row) {
        QList<int> out;
        for (const QString &cell : row.split(QLatin1Char(';')).mid(2))
            out << archives::ShownDecimals(cell.trimmed());
        return out;
    };
    const QList<int> wholeDay = decimalsOf(QStringLiteral("01.02.24") + QString::fromUtf8(kDayTotal));
    const struct {
        const char *name;
        TestDump dump;
        const char *day;   // the day whose total row is looked at
    } cases[] = {
        {"24:00 record", days(3), "02.02.24"},
        {"24:00's date spoilt: a filler row", secondDayDatesSpoilt({24}), "02.02.24"},
        {"23:00 and 24:00 spoilt", secondDayDatesSpoilt({23, 24}), "02.02.24"},
        {"the table ends at 17:00", days(3, 17), "03.02.24"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        ASSERT_TRUE(fx.decode(c.dump).ok());
        const QString total = rowOf(rows(fx, 0), QString::fromUtf8(c.day) + QStringLiteral(";Итого"));
        EXPECT_EQ(decimalsOf(total), wholeDay) << total.toStdString();
    }
}

// A ВИС.Т's hourly table balances a day whose last hours' dates are spoilt as its daily
// table does: the next day's first hour cannot take their hours, so their filler rows
// are hours without power ("П", 1,00 each) and the day holds its 24 h (it printed 23 h,
// 23,00 of operating time and no hour without power, against the daily row's 23 + 1).
// Within the day the next hour counts the spoilt one's, as before, and the spoilt row
// is not marked.
TEST(SecondBranch, AnHourlyDayWhoseLastHoursDatesAreSpoiltShowsThemWithoutPower)
{
    const struct {
        const char *name;
        std::vector<int> spoilt;   // hours of 2 February whose date is spoilt (day 32)
        double withoutPower;       // the hours of the day's rows without power
        const char *dayTp;         // the day's operating time ("Итого")
    } cases[] = {
        {"24:00", {24}, 1.0, "23,00"},
        {"23:00 and 24:00", {23, 24}, 2.0, "22,00"},
        {"12:00", {12}, 0.0, "24,00"},
    };
    const auto number = [](const QString &text) { return text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TestDump d = secondDayDatesSpoilt(c.spoilt);
        DecodeFixture fx;
        ASSERT_TRUE(fx.decode(d).ok());
        const QStringList hourly = rows(fx, 0), daily = rows(fx, 1);
        double withoutPower = 0.0;
        for (const QString &row : hourly) {
            const QStringList cells = row.split(QLatin1Char(';'));
            if (cells.value(0) != QStringLiteral("02.02.24") || cells.value(1) == QStringLiteral("Итого"))
                continue;
            withoutPower += number(cells.value(24));
            const bool spoilt = std::find(c.spoilt.begin(), c.spoilt.end(), cells.value(1).section(QLatin1Char(':'), 0, 0).toInt())
                != c.spoilt.end();
            // A spoilt row is marked when it holds hours without power itself (the
            // 12:00 one's hour is the next row's).
            if (spoilt) {
                EXPECT_EQ(cells.value(23), number(cells.value(24)) > 0 ? QStringLiteral("П") : QString())
                    << row.toStdString();
            }
        }
        EXPECT_DOUBLE_EQ(withoutPower, c.withoutPower);
        const QStringList total = rowOf(hourly, QStringLiteral("02.02.24;Итого")).split(QLatin1Char(';'));
        EXPECT_EQ(total.value(22), QString::fromUtf8(c.dayTp)) << total.join(QLatin1Char(';')).toStdString();
        // The hourly day's hours are its daily row's, and the next day keeps its 24.
        const QStringList day = dayHours(daily, QStringLiteral("02.02.24"));
        EXPECT_EQ(day.value(0), total.value(22));
        EXPECT_DOUBLE_EQ(number(day.value(2)), withoutPower);
        EXPECT_EQ(rowOf(hourly, QStringLiteral("03.02.24;Итого")).section(QLatin1Char(';'), 22, 22), QStringLiteral("24,00"));
    }
}

// A section of two records (a KM-5's or ВИС.Т's years) stored the other way round: its
// one link says so, and the rows go as the dates tell, the newest ending at the header's
// integrators (Q 100, M1 1000). Amounts tell no order, so the dates alone decide (it
// listed 31.12.25 before 31.12.24, each with the other's readings).
TEST(SecondBranch, TwoRecordsStoredTheOtherWayRoundAreWalkedAsTheirDatesTell)
{
    const auto year = [](int year2, float q, float m1) {
        return hour(31, 24, {{Q, q}, {M1, m1}, {Tp, 8000.0f}}).setBytes(1, {12, uint8_t(year2)});
    };
    const struct {
        const char *name;
        TestDump dump;
        bool otherWayRound;
    } cases[] = {
        {"KM-5, as stored", km5DumpWithTotals(), false},
        {"KM-5, the other way round", km5DumpWithTotals(), true},
        {"ВИС.Т, the other way round", visT(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestDump d = c.dump;
        d.readAt(20, 1, 26, 10, 0, 0);
        // Added oldest first, stored newest first: the record added last lies in the
        // newest stored place.
        if (c.otherWayRound)
            d.addRecord(3, year(25, 6.0f, 40.0f)).addRecord(3, year(24, 10.0f, 70.0f));
        else
            d.addRecord(3, year(24, 10.0f, 70.0f)).addRecord(3, year(25, 6.0f, 40.0f));
        DecodeFixture fx;
        ASSERT_TRUE(fx.decode(d).ok());
        const QStringList yearly = rows(fx, 3);
        ASSERT_EQ(yearly.size(), 2);
        EXPECT_EQ(yearly[0].section(QLatin1Char(';'), 0, 3),
                  QStringLiteral("31.12.24;24:00;10,0000/94,0000;70,0000/960,0000"));
        EXPECT_EQ(yearly[1].section(QLatin1Char(';'), 0, 3),
                  QStringLiteral("31.12.25;24:00;6,0000/100,0000;40,0000/1000,0000"));
    }
}

// A KM-5 clock set back half an hour at 01.02.24 24:00, that record's date spoilt: the
// next hour, 24:30, is the day's last row, with the spoilt one's amounts (the day its
// 24 h); no 24:00 row is made of the daily record (it was, and 24:30 went to 02.02.24's
// 1:30: 0,7500 in one hour's row).
TEST(SecondBranch, AnHourlyDaysEndAClockSetBackLabels2430IsItsLastRow)
{
    TestDump d = km5DumpWithTotals();
    d.readAt(5, 2, 24, 10, 0, 0);
    for (int h = 1; h <= 23; ++h)
        d.addRecord(0, hour(1, h));
    d.addRecord(0, hour(1, 23).setBytes(0, {32}).setBytes(4, {30}))
        .addRecord(0, hour(1, 24).setBytes(4, {30}))
        .addRecord(0, hour(2, 1).setBytes(4, {30}))
        .addRecord(0, hour(2, 2).setBytes(4, {30}));
    d.addRecord(1, hour(1, 24, {{Q, 6.0f}, {M1, 48.0f}, {Tp, 24.0f}}));
    DecodeFixture fx;
    ASSERT_TRUE(fx.decode(d).ok());
    const QStringList hourly = rows(fx, 0);
    const auto cells = [](const QString &row) {
        return row.section(QLatin1Char(';'), 0, 2).section(QLatin1Char('/'), 0, 0) + QLatin1Char(';')
            + row.section(QLatin1Char(';'), 22, 22).section(QLatin1Char('/'), 0, 0);
    };
    EXPECT_EQ(cells(rowOf(hourly, QStringLiteral("01.02.24;24:30"))), QStringLiteral("01.02.24;24:30;0,5000;1,00"));
    EXPECT_EQ(rowOf(hourly, QStringLiteral("01.02.24;Итого")).section(QLatin1Char(';'), 2, 2), QStringLiteral("6,2500"));
    EXPECT_EQ(rowOf(hourly, QStringLiteral("01.02.24;Итого")).section(QLatin1Char(';'), 22, 22), QStringLiteral("24,00"));
    EXPECT_EQ(cells(rowOf(hourly, QStringLiteral("02.02.24;1:30"))), QStringLiteral("02.02.24;1:30;0,2500;1,00"));
}
