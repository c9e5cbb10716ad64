// The record tables a decoding keeps as typed rows, as the reports take them: for every
// family (the demo's Dravels, KM-5, SA-94, a ВИС.Т, a generated year of 'B' and KM-5 over
// several write blocks, in both number settings, and damaged copies drawn from a fixed
// seed) each row's text is its file's line and each cell is what the one parser reads of
// the file, cell for cell. The rows a window holds stay as they are through the next
// decoding, and a decoding that fails leaves none.
#include "decodefixture.h"
#include "workstation/archives/cellvalue.h"
#include "workstation/archives/decodedtables.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/testsupport/dumpmutants.h"

#include <QBuffer>

#include <random>
#include <sstream>

namespace {

using archives::CellValue;
using archives::testing::DamageMutant;
using archives::testing::MutantCase;
using archives::testing::MutantDump;
using archives::testing::MutantKind;
using archives::testing::MutantKindName;
using archives::testing::MutantRecordTime;

constexpr int kRecordTables = 32;
constexpr int kFirstRow = 8;   // six header lines, an empty line, the column line

std::string describe(const CellValue &v)
{
    static const char *const kinds[] = {"Empty", "Number", "NoGrowth", "Text"};
    static const char *const decisions[] = {"good", "no growth", "restart", "no reading", "filler"};
    std::ostringstream out;
    out.precision(17);
    out << kinds[int(v.kind)] << " (" << decisions[int(v.decision)] << ")";
    if (v.kind == CellValue::Kind::Number)
        out << " " << v.amount;
    if (v.hasReading)
        out << " / " << v.reading << " (" << int(v.readingDecimals) << " decimals)";
    if (v.startsNewCount())
        out << " new count from " << v.newCount;
    return out.str();
}

// The ";"-ended fields of a line, as the report grid takes them.
QStringList fieldsOf(const QString &line)
{
    QStringList out;
    int from = 0;
    for (int end = int(line.indexOf(QLatin1Char(';'))); end >= 0; end = int(line.indexOf(QLatin1Char(';'), from))) {
        out << line.mid(from, end - from);
        from = end + 1;
    }
    return out;
}

// Every record table the decoding wrote comes as typed rows, and as the reports take them
// (TakeTypedTable) each row is its file's line and each cell what ReadTableCells reads of
// the file. Returns the tables compared.
int expectRowsAsTheFilesRead(const ws::GlobalTables &tables, const archives::DecodedRows &decoded)
{
    int compared = 0;
    for (int index = 0; index < kRecordTables; ++index) {
        const QString &path = tables.ArchiveTablePaths[size_t(index)];
        if (path.isEmpty())
            continue;
        SCOPED_TRACE(path.toStdString());
        const std::shared_ptr<const archives::TypedTable> typed = decoded.table(index);
        if (!typed) {
            ADD_FAILURE() << "no typed rows of a table the decoding wrote";
            continue;
        }
        ++compared;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = codepage::cp1251Lines(f.readAll()).mid(kFirstRow);
        std::vector<QStringList> fields;
        for (const QString &line : lines)
            fields.push_back(fieldsOf(line));
        const archives::TableCells read = archives::ReadTableCells(fields, archives::tablecolumn::Count);
        const archives::TakenTable taken = archives::TakeTypedTable(*typed);
        EXPECT_EQ(taken.lines, lines) << "the rows' text";
        EXPECT_EQ(taken.cells.rowCount(), read.rowCount());
        int mismatches = 0;
        for (int r = 0; r < read.rowCount(); ++r) {
            for (int c = 0; c < archives::tablecolumn::Count; ++c) {
                const CellValue &mine = taken.cells.at(r, c), &file = read.at(r, c);
                if (mine == file)
                    continue;
                if (++mismatches <= 5)
                    ADD_FAILURE() << "row " << r << ", column " << c << ", text \""
                                  << fields[size_t(r)].value(c).toStdString() << "\": the decoding's "
                                  << describe(mine) << ", the file's " << describe(file);
            }
        }
        EXPECT_EQ(mismatches, 0) << "cells that differ";
    }
    return compared;
}

struct TypedDecoding : DecodeFixture {
    archives::DecodedTables decoded;

    TypedDecoding() { context.decoded = &decoded; }

    // Decodes `dump` from memory into the fixture's folder.
    archives::DecodeResult decodeInMemory(const QByteArray &dump)
    {
        QBuffer buffer;
        buffer.setData(dump);
        buffer.open(QIODevice::ReadOnly);
        return archives::ConvertArchiveDump(state, context, buffer, outDir());
    }
};

// The demo's first Dravel read as a ВИС.Т: its records taken as the amounts of their
// intervals.
QByteArray asVisT(QByteArray dump)
{
    dump[6] = 'T';
    return dump;
}

// The dump with at most ten days of hours: the damaged cases stay quick.
MutantDump withTenDaysOfHours(const QByteArray &dump)
{
    MutantDump d = MutantDump::of(dump);
    auto &hourly = d.sections[0];
    if (hourly.size() > 240) {
        const bool oldestFirst = MutantRecordTime(hourly.front()) < MutantRecordTime(hourly.back());
        if (oldestFirst)
            hourly.erase(hourly.begin(), hourly.end() - 240);
        else
            hourly.erase(hourly.begin() + 240, hourly.end());
    }
    return d;
}

struct Family {
    const char *name;
    QByteArray dump;
};

std::vector<Family> demoFamilies()
{
    return {{"Dravel 11111111", archives::testing::DemoDravelDump()},
            {"Dravel 22222222", archives::testing::DemoDravelDump(22222222)},
            {"KM-5", archives::testing::DemoKm5Dump()},
            {"SA-94", archives::testing::Sa94YearDump()},
            {"ВИС.Т", asVisT(archives::testing::DemoDravelDump())}};
}

} // namespace

TEST(TypedTables, EveryRecordTableOfEveryFamilyIsWhatItsFileReads)
{
    std::vector<Family> families = demoFamilies();
    families.push_back({"a generated year, 'B'", archives::testing::generatedYear(false).build()});
    families.push_back({"a generated year, KM-5", archives::testing::generatedYear(true).build()});
    for (const bool seven : {false, true}) {
        for (const Family &family : families) {
            SCOPED_TRACE(std::string(family.name) + (seven ? ", seven digits" : ""));
            ASSERT_GT(family.dump.size(), 992);
            TypedDecoding fx;
            fx.context.F_Seven = seven;
            const archives::DecodeResult r = fx.decodeInMemory(family.dump);
            ASSERT_TRUE(r.ok()) << r.reason.toStdString();
            EXPECT_GT(expectRowsAsTheFilesRead(fx.tables, fx.decoded.rows()), 0);
        }
    }
}

TEST(TypedTables, DamagedCopiesAreWhatTheirFilesRead)
{
    std::mt19937 random(20261217);
    TypedDecoding fx;
    int cases = 0;
    for (const Family &family : demoFamilies()) {
        SCOPED_TRACE(family.name);
        const MutantDump healthy = withTenDaysOfHours(family.dump);
        std::vector<int> sections;
        for (int k = 0; k < 3; ++k)
            if (healthy.sections[size_t(k)].size() >= 4)
                sections.push_back(k);
        ASSERT_FALSE(sections.empty());
        for (int round = 0; round < 30; ++round) {
            MutantCase c;
            c.damaged = healthy;
            c.section = sections[random() % sections.size()];
            const size_t n = healthy.sections[size_t(c.section)].size();
            c.oldestFirst = MutantRecordTime(healthy.sections[size_t(c.section)].front())
                < MutantRecordTime(healthy.sections[size_t(c.section)].back());
            const int damaged = 1 + int(random() % 2);
            for (int d = 0; d < damaged; ++d) {
                const size_t at = random() % 4 == 0 ? (random() % 2 ? 0 : n - 1) : random() % n;
                const MutantKind kind = MutantKind(random() % int(MutantKind::Count));
                c.what += std::string(MutantKindName(kind)) + " at " + std::to_string(at) + "; ";
                DamageMutant(c, at, kind, random);
            }
            SCOPED_TRACE("section " + std::to_string(c.section) + ": " + c.what);
            ++cases;
            for (const bool seven : {false, true}) {
                fx.context.F_Seven = seven;
                const archives::DecodeResult r = fx.decodeInMemory(c.damaged.build());
                ASSERT_TRUE(r.ok()) << r.reason.toStdString();
                EXPECT_GT(expectRowsAsTheFilesRead(fx.tables, fx.decoded.rows()), 0);
            }
        }
    }
    EXPECT_EQ(cases, 150);
}

// An hourly day whose last records are missing takes its 24:00 row from the daily
// record (a Dravel's readings, a KM-5's day's amounts less its hours', an SA-94's
// readings and its day's own times less its hours'; no means): the rows read back from
// the file are the decoder's.
TEST(TypedTables, ADayEndMadeOfItsDailyRecordIsWhatItsFileReads)
{
    const Family families[] = {{"Dravel", archives::testing::DemoDravelDump()},
                               {"KM-5", archives::testing::DemoKm5Dump()},
                               {"SA-94", archives::testing::Sa94YearDump()}};
    for (const Family &family : families) {
        SCOPED_TRACE(family.name);
        MutantDump d = withTenDaysOfHours(family.dump);
        auto &hourly = d.sections[0];
        // Every third day's 24:00 record, and 22:00 and 23:00 of every ninth day.
        const auto missing = [](const archives::testing::MutantRecord &r) {
            const QDateTime t = QDateTime::fromMSecsSinceEpoch(MutantRecordTime(r), Qt::UTC);
            const int day = int(t.date().toJulianDay());
            return (t.time().hour() == 23 && day % 3 == 0) || (t.time().hour() >= 21 && day % 9 == 0);
        };
        const size_t before = hourly.size();
        hourly.erase(std::remove_if(hourly.begin(), hourly.end(), missing), hourly.end());
        ASSERT_GE(before - hourly.size(), 3u);
        for (const bool seven : {false, true}) {
            SCOPED_TRACE(seven ? "seven digits" : "as configured");
            TypedDecoding fx;
            fx.context.F_Seven = seven;
            const archives::DecodeResult r = fx.decodeInMemory(d.build());
            ASSERT_TRUE(r.ok()) << r.reason.toStdString();
            EXPECT_GT(expectRowsAsTheFilesRead(fx.tables, fx.decoded.rows()), 0);
            // The first heat system's hourly table has those rows: 24:00, a reading, no t1.
            QFile f(fx.tables.ArchiveTablePaths[0]);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            int dayEnds = 0;
            for (const QString &line : codepage::cp1251Lines(f.readAll()).mid(kFirstRow)) {
                const QStringList cells = fieldsOf(line);
                dayEnds += cells.value(archives::tablecolumn::Time) == QStringLiteral("24:00")
                    && !cells.value(archives::tablecolumn::Q).startsWith(QStringLiteral(" ----"))
                    && cells.value(archives::tablecolumn::T1) == QStringLiteral(" ----");
            }
            EXPECT_GE(dayEnds, 3);
        }
    }
}

// Q and M1 started again from 0,5 inside an hour, every section reading the new counts
// from that hour on: the daily row that holds the restart shows each new count's first
// reading after a second "/", and the rows the reports take are what the files read.
TEST(TypedTables, ACountStartedAgainInsideARowFromAboveZeroIsWhatItsFileReads)
{
    MutantDump d = withTenDaysOfHours(archives::testing::DemoDravelDump());
    const archives::testing::MutantRecord restart = d.sections[0][d.sections[0].size() / 2];
    const qint64 from = MutantRecordTime(restart);
    for (int column : {archives::tablecolumn::Q, archives::tablecolumn::M1}) {
        const int at = archives::fieldOffset(column, 0);
        const float base = archives::testing::MutantFloat(restart, at) - 0.5f;
        for (auto &section : d.sections)
            for (auto &record : section)
                if (MutantRecordTime(record) >= from)
                    archives::testing::SetMutantFloat(record, at, archives::testing::MutantFloat(record, at) - base);
    }
    TypedDecoding fx;
    const archives::DecodeResult r = fx.decodeInMemory(d.build());
    ASSERT_TRUE(r.ok()) << r.reason.toStdString();
    EXPECT_GT(expectRowsAsTheFilesRead(fx.tables, fx.decoded.rows()), 0);
    int newCounts = 0;
    for (const QString &path : fx.tables.ArchiveTablePaths) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QString &line : codepage::cp1251Lines(f.readAll()).mid(kFirstRow))
            for (int column : {archives::tablecolumn::Q, archives::tablecolumn::M1})
                newCounts += fieldsOf(line).value(column).count(QLatin1Char('/')) == 2 ? 1 : 0;
    }
    // Q and M1 of the day's row (the hours kept are January's, which has no monthly record).
    EXPECT_EQ(newCounts, 2);
}

// A window holds the rows of the decoding it shows while its decoder decodes the next
// dump: they stay as they were (the decoder makes new rows, and takes the room of rows no
// window holds any more). A decoding that fails leaves its decoder no rows.
TEST(TypedTables, TheRowsAWindowHoldsStayThroughTheNextDecoding)
{
    TypedDecoding fx;
    ASSERT_TRUE(fx.decodeInMemory(archives::testing::DemoKm5Dump()).ok());
    const archives::DecodedRows shown = fx.decoded.rows();
    ASSERT_TRUE(shown.table(0));
    const archives::TakenTable before = archives::TakeTypedTable(*shown.table(0));
    ASSERT_GT(before.lines.size(), 24);

    ASSERT_TRUE(fx.decodeInMemory(archives::testing::generatedYear(false).build()).ok());
    EXPECT_EQ(archives::TakeTypedTable(*shown.table(0)).lines, before.lines) << "the window's rows";
    ASSERT_TRUE(fx.decoded.rows().table(0));
    EXPECT_NE(fx.decoded.rows().table(0), shown.table(0)) << "the new decoding's own rows";

    // Nothing holds the second decoding's rows: the next decoding writes into their room.
    const archives::TypedTable *second = fx.decoded.rows().table(0).get();
    ASSERT_TRUE(fx.decodeInMemory(archives::testing::DemoDravelDump()).ok());
    EXPECT_EQ(fx.decoded.rows().table(0).get(), second) << "the room of rows no window holds";
    EXPECT_EQ(archives::TakeTypedTable(*shown.table(0)).lines, before.lines) << "the window's rows";

    // A decoding that fails (its output folder is a file) leaves no rows to show.
    TypedDecoding failing;
    QFile blocker(failing.outDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(failing.decodeInMemory(archives::testing::DemoKm5Dump()).ok() == false);
    for (int index = 0; index < kRecordTables; ++index)
        EXPECT_FALSE(failing.decoded.rows().table(index)) << index;
}
