// The record tables a decoding hands over as values: every cell of every record table
// is what the one parser reads from the same cell of the file (demo dumps of every
// family, a year of generated records in both number forms, damaged copies drawn from
// a fixed seed), and a table is handed over only while its file is as written and
// until the next decoding.
#include "decodefixture.h"
#include "workstation/archives/cellvalue.h"
#include "workstation/archives/handedovertables.h"
#include "workstation/archives/testsupport/dumpmutants.h"

#include <QBuffer>
#include <QFileInfo>

#include <random>
#include <sstream>

namespace {

using archives::CellValue;
using archives::HandedOverTable;
using archives::ReadCellValue;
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
    std::ostringstream out;
    out.precision(17);
    out << kinds[int(v.kind)];
    if (v.kind == CellValue::Kind::Number)
        out << " " << v.amount;
    if (v.hasReading)
        out << " / " << v.reading << " (" << v.readingDecimals << " decimals)";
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

// Every record table the decoding lists is handed over, with the file's rows, and
// each of its cells is what ReadCellValue reads from the file's cell. Returns the
// record tables compared.
int expectHandedOverAsTheFilesRead(const ws::GlobalTables &tables)
{
    int compared = 0;
    for (int index = 0; index < kRecordTables; ++index) {
        const QString &path = tables.ArchiveTablePaths[size_t(index)];
        if (path.isEmpty())
            continue;
        SCOPED_TRACE(path.toStdString());
        const std::shared_ptr<const archives::TypedTableRows> rows = HandedOverTable(path);
        if (!rows) {
            ADD_FAILURE() << "not handed over";
            continue;
        }
        ++compared;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = codepage::cp1251Lines(f.readAll());
        EXPECT_EQ(rows->firstLine, kFirstRow);
        EXPECT_EQ(rows->lineCount(), std::max(0, int(lines.size()) - kFirstRow));
        int mismatches = 0;
        for (int i = kFirstRow; i < lines.size(); ++i) {
            const QStringList fields = fieldsOf(lines[i]);
            const int columns = std::max(int(fields.size()), rows->columns);
            for (int col = 0; col < columns; ++col) {
                const QString text = fields.value(col);
                const CellValue read = ReadCellValue(text);
                const CellValue &handed = rows->at(i, col);
                if (handed == read)
                    continue;
                if (++mismatches <= 5)
                    ADD_FAILURE() << "line " << i << ", column " << col << ", text \"" << text.toStdString()
                                  << "\": handed over " << describe(handed) << ", read " << describe(read);
            }
        }
        EXPECT_EQ(mismatches, 0) << "cells that differ";
    }
    return compared;
}

struct TypedDecoding : DecodeFixture {
    TypedDecoding() { context.handOverTypedRows = true; }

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

TEST(HandedOverTables, EveryRecordTableOfEveryFamilyHandsOverWhatItsFileReads)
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
            EXPECT_GT(expectHandedOverAsTheFilesRead(fx.tables), 0);
        }
    }
}

TEST(HandedOverTables, DamagedCopiesHandOverWhatTheirFilesRead)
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
                EXPECT_GT(expectHandedOverAsTheFilesRead(fx.tables), 0);
            }
        }
    }
    EXPECT_EQ(cases, 150);
}

TEST(HandedOverTables, ATableChangedAfterItsDecodingIsNoLongerHandedOver)
{
    TypedDecoding fx;
    ASSERT_TRUE(fx.decodeInMemory(archives::testing::DemoKm5Dump()).ok());
    const QString hourly = fx.tables.ArchiveTablePaths[0], daily = fx.tables.ArchiveTablePaths[8];
    ASSERT_TRUE(HandedOverTable(hourly));
    ASSERT_TRUE(HandedOverTable(daily));
    {
        QFile f(hourly);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("01.01.26;1:00;\n");
    }
    EXPECT_FALSE(HandedOverTable(hourly)) << "a table grown since";
    ASSERT_TRUE(QFile::remove(daily));
    EXPECT_FALSE(HandedOverTable(daily)) << "a table removed since";
    EXPECT_TRUE(HandedOverTable(fx.tables.ArchiveTablePaths[16])) << "the monthly table, as written";

    // Bytes changed under the same size and time: the values no longer fall into the
    // cells, and none are made of them.
    const QString yearly = fx.tables.ArchiveTablePaths[24];
    ASSERT_FALSE(yearly.isEmpty());
    const QDateTime written = QFileInfo(yearly).lastModified();
    auto rewrite = [&](const QByteArray &bytes) {
        QFile f(yearly);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    };
    const QByteArray original = fx.fileBytes(yearly);
    rewrite(QByteArray(original).replace(';', ','));
    EXPECT_FALSE(HandedOverTable(yearly));
    rewrite(original);
    EXPECT_TRUE(HandedOverTable(yearly)) << "the bytes as written again";
}

TEST(HandedOverTables, ANewDecodingForgetsTheTablesOfTheOneBefore)
{
    TypedDecoding first;
    ASSERT_TRUE(first.decodeInMemory(archives::testing::DemoKm5Dump()).ok());
    const QString before = first.tables.ArchiveTablePaths[0];
    ASSERT_TRUE(HandedOverTable(before));

    // Another decoding, into another folder: only its own tables are handed over.
    TypedDecoding second;
    ASSERT_TRUE(second.decodeInMemory(archives::testing::Sa94YearDump()).ok());
    EXPECT_FALSE(HandedOverTable(before));
    EXPECT_TRUE(HandedOverTable(second.tables.ArchiveTablePaths[0]));

    // A decoding that fails (its output folder is a file) hands nothing over, and the
    // tables of the one before are forgotten all the same.
    TypedDecoding failing;
    QFile blocker(failing.outDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(failing.decodeInMemory(archives::testing::DemoKm5Dump()).ok());
    EXPECT_FALSE(HandedOverTable(second.tables.ArchiveTablePaths[0]));

    // Without the request (dumptool's decoding) nothing is handed over.
    TypedDecoding plain;
    plain.context.handOverTypedRows = false;
    ASSERT_TRUE(plain.decodeInMemory(archives::testing::DemoKm5Dump()).ok());
    EXPECT_FALSE(HandedOverTable(plain.tables.ArchiveTablePaths[0]));
}
