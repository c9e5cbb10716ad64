// The decoder's frame: header facts, model table, folders and names, the header
// block of every table, and the dumps it refuses.
#include "decodefixture.h"

#include <QDirIterator>
#include <map>

#include "workstation/archives/archivetablefile.h"

#include <QDirIterator>
#include <QFileInfo>
#include <map>

using namespace archives;
using archives::testing::TestDump;
using archives::testing::TestEvent;

namespace {

// The tests pass this through cp1251 and compare whole files byte for byte, so the doubled
// captions and the trailing semicolon before the line end count too.
const char kRecordColumns[] =
    "Дата;Время;Q;M1;M2;M3;M1'-M2';M2'-M1';V1;V2;V3;V1'-V2';V2'-V1';t1;t2;t3;t4;t1-t2;tатм;P1;P2;P3;Tp;НС;"
    "Tu;Te;Tdt;Tgd;Tgu;Tpt;Утечка;Подмес;Утечка;Подмес;Qрассчит.;M2;M2;\n";

// Pairs each path with its table index and drops the empty ones. Comparing the list therefore
// checks both that the expected tables exist and that no other index has a path.
QStringList writtenPaths(const ws::GlobalTables &t)
{
    QStringList out;
    for (int i = 0; i < ws::kArchiveTableCount; ++i)
        if (!t.ArchiveTablePaths[i].isEmpty())
            out << QString::number(i) + QLatin1Char(' ') + t.ArchiveTablePaths[i];
    return out;
}

} // namespace

// Each row gets its own fixture and decodes a dump that differs only in its magic, model letter,
// sub-type and listed meter type. The row then checks the model name, the flags, the table paths
// and the folder on disk.
TEST(DumpFrame, ModelTableRows)
{
    struct Case {
        const char *magic;
        char letter;
        uint8_t subType;
        const char *meterType;   // the meter list's type of meter 12345, "" none
        // Starts the folder and file names, while `model` is the name kept in the state. They
        // differ for KM-5 and where a slash has to become an underscore.
        const char *prefix;
        const char *model;
        // Filled by position: the rows rely on IsVisT being first, IsVerilon third and IsDravel
        // fourth, so reordering the struct's members would change what they mean.
        DumpTypeFlags flags;
        // When false, only the events and configuration tables (32 and 33) are expected.
        bool recordTables;
    } cases[] = {
        {"DRAVL ", 'B', 1, "", "Дравел", "Дравел", {false, false, false, true}, true},
        {"DRAVL ", 'B', 3, "КМ-5", "Дравел", "Дравел", {false, false, false, true}, true},
        {"DRAVL ", 'B', 4, "", "Верилон-ВК", "Верилон-ВК", {false, false, true, false}, true},
        {"DRAVL ", 'B', 0, "ТЭМ-106", "ТЭМ-106", "ТЭМ-106", {}, true},
        {"DRAVL ", 'B', 0, "", "Дравел", "Дравел", {}, true},
        {"DRAVL ", 'B', 0, "../Дом", ".._Дом", "../Дом", {}, true},   // one folder, never a path
        {"DRAVL ", 'B', 7, "", "Дравел", "Дравел", {}, true},          // an unnamed sub-type as 0
        {"DRAVL ", 'T', 0, "", "ВИС.Т", "ВИС.Т", {true, false, false, false}, true},
        {"KM-5  ", '1', 0, "", "КМ5М", "КМ-5", {}, true},
        {"KM-5  ", 'B', 0, "", "КМ5М", "КМ-5", {}, true},
        {"DRAVL ", 'A', 1, "", "UNDEF", "UNDEF", {}, false},
        {"DRAVL ", 'Z', 0, "", "UNDEF", "UNDEF", {}, true},
        {"XYZZY ", 'B', 1, "", "UNDEF", "UNDEF", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.magic) + c.letter + std::to_string(c.subType));
        DecodeFixture fx;
        fx.state.TypeFlags.IsSa94 = true;   // an SA-94 dump decoded before
        if (*c.meterType)
            fx.addMeter(12345, QString::fromUtf8(c.meterType), QStringLiteral("Садовая"), QStringLiteral("5"));
        TestDump dump;
        dump.magic(c.magic).model(c.letter, c.subType);
        // The offsets come to 457, 608 and 759, the same place in three blocks 151 bytes apart.
        if (c.letter == 'T')   // type bytes that keep the header's scheme codes
            dump.configByte(338 + 119, 255).configByte(338 + 151 + 119, 255).configByte(338 + 302 + 119, 255);
        const DecodeResult r = fx.decode(dump);
        // A failed ASSERT leaves the whole test function, so the rows after it do not run; the
        // trace above tells which row it was.
        ASSERT_EQ(r.code, DecodeOk) << r.reason.toStdString();
        const QString prefix = QString::fromUtf8(c.prefix);
        EXPECT_EQ(fx.state.ArchiveModelName, QString::fromUtf8(c.model));
        EXPECT_EQ(fx.state.TypeFlags.IsVisT, c.flags.IsVisT);
        // Expected false in every row although it was set before decoding: the decoder has to
        // clear flags left from an earlier dump, not just set new ones.
        EXPECT_FALSE(fx.state.TypeFlags.IsSa94);
        EXPECT_EQ(fx.state.TypeFlags.IsVerilon, c.flags.IsVerilon);
        EXPECT_EQ(fx.state.TypeFlags.IsDravel, c.flags.IsDravel);
        // Only the start is compared, because the base name goes on with the meter number, the
        // heat system and the kind of table.
        EXPECT_EQ(fx.state.TableBaseNames[0].left(prefix.size()), prefix);

        const QString folder = fx.outDir() + QLatin1Char('/') + prefix + QStringLiteral("12345");
        QStringList expected = {
            QStringLiteral("32 ") + folder + QLatin1Char('/') + prefix + QStringLiteral("12345События.txt"),
            QStringLiteral("33 ") + folder + QLatin1Char('/') + prefix + QStringLiteral("12345Конфигурация.txt"),
        };
        if (c.recordTables) {
            const char *kinds[] = {"Часовая", "Суточная", "Месячная", "Годовая"};
            // Runs backwards because each prepend goes to the front. The list ends up as 0, 8, 16,
            // 24, 32, 33, the ascending order writtenPaths gives. In "123451" the last digit is
            // heat system 1 after meter number 12345.
            for (int k = 3; k >= 0; --k)
                expected.prepend(QString::number(k * 8) + QLatin1Char(' ') + folder + QLatin1Char('/') + prefix
                                 + QStringLiteral("123451") + QString::fromUtf8(kinds[k]) + QStringLiteral(".txt"));
        }
        EXPECT_EQ(writtenPaths(fx.tables), expected);
        // Section 1 onwards is everything after the first space, so a path that itself contains
        // spaces stays whole.
        for (const QString &entry : expected)
            EXPECT_TRUE(QFileInfo(entry.section(QLatin1Char(' '), 1)).isFile()) << entry.toStdString();
        // Exactly one folder, hidden ones included: the listed type "../Дом" must yield
        // ".._Дом12345" here and not a nested folder.
        EXPECT_EQ(QDir(fx.outDir()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{prefix + "12345"});
    }
}

TEST(DumpFrame, HeaderBlockOfTheEventsAndRecordTables)
{
    DecodeFixture fx;
    fx.addMeter(12345, QStringLiteral("Дравел"), QStringLiteral("Садовая"), QStringLiteral("12а"));
    // One scheme code for each of heat systems 1 to 4. Only 23 and 16 lead to record tables, so
    // the first and the last heat system have files and the two between have none.
    ASSERT_TRUE(fx.decode(TestDump().model('B', 1).schemes(23, 63, 200, 16)).ok());
    // The lines above the scheme line are the same in every table compared here; only the scheme
    // line and the column line differ.
    const QByteArray head = DecodeFixture::cp1251(
        "* Счетчик: 12345 # Садовая 12а\n"
        "* Архив: DRAVL B\n"          // the sub-type byte 1 is a control byte: the line ends there
        "* Модель: B # 0\n"
        "* Версия ПО: 06.54 # 3.0.0g\n");
    // The second line feed makes the empty line that separates the header block from the column
    // captions.
    const QByteArray tail = DecodeFixture::cp1251("* Дата чтения: 05.03.21 14:07:00\n\n");
    // The events table is not tied to one heat system and shows the scheme of the first, 23.
    EXPECT_EQ(DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[EventsTableIndex]),
              head + DecodeFixture::cp1251("* Схема: М[3зв] # 23\n") + tail
                  + DecodeFixture::cp1251("Дата;Время;Код;Возникновение;Код события;Наименование;Тип;Объект;\n"));
    EXPECT_EQ(DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(1, 0)]),
              head + DecodeFixture::cp1251("* Схема: М[3зв] # 23\n") + tail + DecodeFixture::cp1251(kRecordColumns));
    // The arguments are the kind of table and the heat system, both from 0: (3, 3) is the yearly
    // table of heat system 4, which carries its own scheme 16.
    EXPECT_EQ(DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(3, 3)]),
              head + DecodeFixture::cp1251("* Схема: М[1з] # 16\n") + tail + DecodeFixture::cp1251(kRecordColumns));
    // Heat system 2 is absent (63); heat system 3's scheme 200 has no column set.
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(fx.tables.ArchiveTablePaths[recordTableIndex(k, 1)].isEmpty());
        EXPECT_TRUE(fx.tables.ArchiveTablePaths[recordTableIndex(k, 2)].isEmpty());
    }
    // The configuration table does not open with the common header block. Only its beginning is
    // compared.
    EXPECT_TRUE(DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[ConfigTableIndex])
                    .startsWith(DecodeFixture::cp1251("Нет данных\nКонфигурация тепловых систем:\n")));
    // The entry is indexed by heat system and holds the yearly name, without folder or extension:
    // prefix, 12345, heat system 4, kind.
    EXPECT_EQ(fx.state.TableBaseNames[3], QStringLiteral("Дравел123454Годовая"));
}

TEST(DumpFrame, SchemeCodesAboveOneHundredTwentySevenAreNegative)
{
    DecodeFixture fx;
    // With this set the model line ends in "# 1"; the header block test, which leaves it alone,
    // gets "# 0".
    fx.context.F_Seven = true;
    // The code is read as a signed byte: 200 - 256 = -56.
    ASSERT_TRUE(fx.decode(TestDump().schemes(200)).ok());
    const QByteArray events = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[EventsTableIndex]);
    // The line feeds on both sides tie the match to a complete line, so a longer number or a text
    // in mid-line would not pass.
    EXPECT_TRUE(events.contains(DecodeFixture::cp1251("\n* Схема: Нет # -56\n")));
    EXPECT_TRUE(events.contains(DecodeFixture::cp1251("\n* Модель: B # 1\n")));
}

TEST(DumpFrame, HeaderFacts)
{
    DecodeFixture fx;
    // The serial is BCD with the lowest pair first: 45 23 01 00 reads backwards as 00012345, and
    // the leading zeros are dropped. The reading time goes in as day, month, year, hour, minute,
    // second.
    ASSERT_TRUE(fx.decode(TestDump().meterBcd(0x45, 0x23, 0x01, 0x00).readAt(9, 11, 7, 0, 5, 59)).ok());
    EXPECT_EQ(fx.state.ArchiveMeterNumber, QStringLiteral("12345"));
    EXPECT_EQ(fx.state.ReadingTimeText, QStringLiteral("09.11.07 00:05:59"));
    EXPECT_EQ(fx.state.DumpVersionText, QByteArray("06.54"));
    // The same version text without its dot, as a number: "06.54" gives 654.
    EXPECT_EQ(fx.state.DumpFirmwareVersion, 654);

    // A shorter serial is not padded, neither in the state nor in the folder and file names.
    DecodeFixture small;
    ASSERT_TRUE(small.decode(TestDump().meterBcd(0x34, 0x12, 0x00, 0x00)).ok());
    EXPECT_EQ(small.state.ArchiveMeterNumber, QStringLiteral("1234"));
    EXPECT_TRUE(QFileInfo(small.outDir() + QStringLiteral("/Дравел1234/Дравел1234События.txt")).isFile());
}

TEST(DumpFrame, FirmwareDateOnlyFromVersion654)
{
    struct Case {
        const char *version;
        // The year is above the low nine bits, counted from 1999, and the low nine bits are the
        // day of the year from 0. So 20 and 59 give 2019 and day 59, after 31 + 28 days: 1 March.
        // In the leap year 2020 the same 59 is 29 February.
        uint16_t packed;
        // A null date where the version is below 06.54, the packed value is 0 or the day does not
        // exist. Day bits 0x1FF still give a date, the day before 1 January of the packed year.
        QDate date;
    } cases[] = {
        {"06.54", uint16_t((20 << 9) | 59), QDate(2019, 3, 1)},
        {"06.53", uint16_t((20 << 9) | 59), QDate()},
        {"06.54", 0, QDate()},
        {"07.10", uint16_t((21 << 9) | 59), QDate(2020, 2, 29)},
        {"06.54", uint16_t((21 << 9) | 0x1FF), QDate(2019, 12, 31)},
        {"06.54", uint16_t((18 << 9) | 400), QDate()},   // no such day
    };
    for (const Case &c : cases) {
        DecodeFixture fx;
        ASSERT_TRUE(fx.decode(TestDump().version(c.version).packedDate(c.packed)).ok());
        EXPECT_EQ(fx.state.DumpFirmwareDate, c.date) << c.version << " " << c.packed;
    }
}

// A dump no longer than its header and configuration has its section counts and offsets set to 0,
// whatever the header says. One byte more is enough to keep them.
TEST(DumpFrame, NoRecordsUpToTheDumpsOwnLength)
{
    struct Case {
        int length;       // header bytes 22-23
        int extraBytes;   // after the configuration
        bool kept;
    } cases[] = {
        {992, 0, false}, {992, 1, true}, {896, 0, false}, {896, 24, true},
        {0, 0, false}, {0, 1, true}, {2000, 0, false},   // a length out of range counts as 992
    };
    for (const Case &c : cases) {
        DecodeFixture fx;
        TestDump dump;
        // The data offset follows the length only for 896; the out-of-range lengths 0 and 2000 are
        // built as 992 because that is how they are read.
        dump.configLength(int16_t(c.length)).dataOffset(c.length == 896 ? 896 : 992);
        // Section 4 starts at 900 so that the 896 row can hold events: with 24 extra bytes the
        // file is 920 long, which leaves 20 bytes, or two whole events of 8, for a count of 3.
        dump.overrideSection(0, 992, 7).overrideSection(4, 900, 3);
        const QByteArray bytes = dump.build() + QByteArray(c.extraBytes, '\0');
        ASSERT_TRUE(fx.decodeBytes(bytes).ok());
        EXPECT_EQ(fx.state.DumpSectionCounts[0], c.kept ? 7 : 0) << c.length << "+" << c.extraBytes;
        // (the events table then lowers its count to the events the file holds)
        EXPECT_EQ(fx.state.DumpSectionCounts[4] > 0, c.kept) << c.length << "+" << c.extraBytes;
        EXPECT_EQ(fx.state.DumpSectionOffsets[4], c.kept ? 900 : 0) << c.length << "+" << c.extraBytes;
    }
}

// Sections 0, 1 and 4 have the mask bits 1, 2 and 4; sections 2 and 3 set none even when they run
// past the end.
TEST(DumpFrame, SectionsPastTheEndSetMaskBits)
{
    struct Case {
        int section;
        uint32_t count;
        uint8_t mask;
    } cases[] = {{0, 3, 1}, {1, 3, 2}, {2, 3, 0}, {3, 3, 0}, {4, 129, 4}, {0, 2, 0}, {4, 128, 0}};
    for (const Case &c : cases) {
        DecodeFixture fx;
        TestDump dump;
        dump.overrideSection(c.section, 992, c.count);
        // The sections start at 992, where the added 1024 bytes begin. Three records need 1536 and
        // 129 events need 1032, both too many, while two records or 128 events end exactly at the
        // file's end and set no bit.
        const QByteArray bytes = dump.build() + QByteArray(1024, '\0');   // two records, 128 events
        ASSERT_TRUE(fx.decodeBytes(bytes).ok());
        EXPECT_EQ(fx.state.ArchiveTruncatedMask, c.mask) << c.section << " " << c.count;
    }
    // A huge offset and count never overflow into a small product.
    DecodeFixture fx;
    // In signed 32-bit arithmetic both values would be -1, and -1 + -1 * 512 = -513 would seem to
    // fit in the file.
    ASSERT_TRUE(fx.decodeBytes(TestDump().overrideSection(0, 0xFFFFFFFF, 0xFFFFFFFF).build() + QByteArray(8, 0)).ok());
    EXPECT_EQ(fx.state.ArchiveTruncatedMask, 1);
    // The count stays as the header gives it, neither negative nor lowered to what the file holds;
    // only the mask tells that the section is cut short.
    EXPECT_EQ(fx.state.DumpSectionCounts[0], 0xFFFFFFFFLL);
}

TEST(DumpFrame, ATDumpTakesItsDailyPairFromTheHourlyPair)
{
    DecodeFixture fx;
    TestDump dump;
    // The daily pair in the header is deliberately impossible: nine records from 5000 would end at
    // 9608 in a file of 2016 bytes.
    dump.model('T').overrideSection(0, 992, 2).overrideSection(1, 5000, 9);
    ASSERT_TRUE(fx.decodeBytes(dump.build() + QByteArray(1024, '\0')).ok());
    EXPECT_EQ(fx.state.DumpSectionCounts[1], 2);
    EXPECT_EQ(fx.state.DumpSectionOffsets[1], 992);
    // No bit for section 1 shows that the pair is replaced before the sections are checked against
    // the file's length.
    EXPECT_EQ(fx.state.ArchiveTruncatedMask, 0);
}

TEST(DumpFrame, ConfigurationExtraFromTheFlowLimits)
{
    DecodeFixture fx;
    TestDump dump;
    // The first and the last of the 96 bytes copied to DumpConfigExtra, 896 to 991.
    dump.configByte(896, 0x11).configByte(991, 0x22);
    ASSERT_TRUE(fx.decode(dump).ok());
    EXPECT_EQ(fx.state.DumpConfigExtra[0], 0x11);
    EXPECT_EQ(fx.state.DumpConfigExtra[95], 0x22);

    DecodeFixture km5;
    TestDump shortConfig;
    shortConfig.configLength(896).dataOffset(896).configByte(300, 1);
    // Filled beforehand so that the comparison below proves the array is zeroed when the
    // configuration ends at 896, and does not keep an earlier dump's bytes.
    km5.state.DumpConfigExtra.fill(0x55);
    ASSERT_TRUE(km5.decode(shortConfig).ok());
    EXPECT_EQ(km5.state.DumpConfigExtra, (std::array<uint8_t, 96>{}));
}

// The cases fail at different points: opening, the 256-byte header (255 is one short), a serial
// with the digit A in 0x1A, and a reading time with day and month 0. After each, the state, the
// paths and the disk must be as before.
TEST(DumpFrame, RefusedDumpsChangeNothing)
{
    struct Case {
        const char *name;
        QByteArray bytes;   // empty: no file at all
        int code;
    } cases[] = {
        {"missing", QByteArray(), DecodeCannotOpen},
        {"100 bytes", QByteArray(100, 'D'), DecodeRefused},
        {"255 bytes", TestDump().build().left(255), DecodeRefused},
        {"non-BCD", TestDump().meterBcd(0x45, 0x1A, 0x00, 0x00).build(), DecodeRefused},
        {"SA-94 non-BCD", TestDump().model('A', 0).meterBcd(0x45, 0x1A, 0x00, 0x00).build(), DecodeRefused},
        {"SA-94 reading time", TestDump().model('A', 0).readAt(0, 0, 0, 0, 0, 0).build(), DecodeRefused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodeFixture fx;
        // Marks of an earlier decoding; a refusal has to leave both as they are.
        fx.state.ArchiveMeterNumber = QStringLiteral("777");
        fx.tables.ArchiveTablePaths[5] = QStringLiteral("earlier");
        DecodeResult r;
        if (c.bytes.isEmpty())
            r = ConvertArchiveDump(fx.state, fx.context, fx.dumpPath(), fx.outDir());
        else
            r = fx.decodeBytes(c.bytes);
        EXPECT_EQ(r.code, c.code);
        EXPECT_FALSE(r.reason.isEmpty());
        // The reason must be a single line of text.
        EXPECT_FALSE(r.reason.contains(QLatin1Char('\n')));
        EXPECT_EQ(fx.state.ArchiveMeterNumber, QStringLiteral("777"));
        EXPECT_EQ(fx.tables.ArchiveTablePaths[5], QStringLiteral("earlier"));
        // Not even the output folder is made, so the refusal comes before anything is created.
        EXPECT_FALSE(QFileInfo::exists(fx.outDir()));
    }
}

TEST(DumpFrame, PathsOfAnEarlierDecodingAreCleared)
{
    DecodeFixture fx;
    // Two heat systems, then one with the same fixture: the second heat system's path must not
    // survive from the first decoding.
    ASSERT_TRUE(fx.decode(TestDump().schemes(23, 23)).ok());
    EXPECT_FALSE(fx.tables.ArchiveTablePaths[recordTableIndex(0, 1)].isEmpty());
    ASSERT_TRUE(fx.decode(TestDump().schemes(23)).ok());
    EXPECT_TRUE(fx.tables.ArchiveTablePaths[recordTableIndex(0, 1)].isEmpty());
}

TEST(DumpFrame, FolderFailuresEndTheDecodingWithTheirText)
{
    DecodeFixture fx;
    {   // a file where the output folder should be
        QFile f(fx.outDir());
        // Opening for writing creates the empty file, and the block closes it again before the
        // decoder meets it and before it is removed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    DecodeResult r = fx.decode(TestDump());
    EXPECT_EQ(r.code, DecodeFailed);
    EXPECT_EQ(r.reason, QStringLiteral("Не удалось создать папку ") + fx.outDir());
    // Clears the first obstacle so that the second decoding gets as far as the meter's own folder.
    ASSERT_TRUE(QFile::remove(fx.outDir()));

    ASSERT_TRUE(QDir().mkpath(fx.outDir()));
    {   // a file where the meter's folder should be
        QFile f(fx.outDir() + QStringLiteral("/Дравел12345"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    r = fx.decode(TestDump());
    EXPECT_EQ(r.code, DecodeFailed);
    EXPECT_TRUE(r.reason.startsWith(QStringLiteral("Не удалось создать папку ") + fx.outDir() + QStringLiteral("/Дравел12345")))
        << qPrintable(r.reason);
}

TEST(DumpFrame, ATableThatCannotBeWrittenIsNamed)
{
    DecodeFixture fx;
    const QString events = fx.outDir() + QStringLiteral("/Дравел12345/Дравел12345События.txt");
    ASSERT_TRUE(QDir().mkpath(events));   // a folder in the table's place
    const DecodeResult r = fx.decode(TestDump());
    EXPECT_EQ(r.code, DecodeFailed);
    EXPECT_TRUE(r.reason.contains(events)) << r.reason.toStdString();
    // The configuration table before it is not put in place, and nothing is named.
    EXPECT_EQ(QDir(fx.outDir() + QStringLiteral("/Дравел12345")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Дравел12345События.txt")});
    for (const QString &path : fx.tables.ArchiveTablePaths)
        EXPECT_EQ(path, QString());
    // The flag has to be cleared on failure as well, otherwise every later decoding with this
    // state would be refused.
    EXPECT_FALSE(fx.state.DecodingRunning);
}

namespace {

// Every file and folder below `folder` with the bytes of each file.
std::map<QString, QByteArray> folderContents(const QString &folder)
{
    // Keyed by relative path and sorted, so two snapshots compare equal whatever order the
    // iterator lists the entries in.
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The marker keeps a folder distinct from an empty file, which matters where a folder
        // stands in a table's place.
        out[QDir(folder).relativeFilePath(path)] = it.fileInfo().isDir() ? QByteArray("<folder>") : DecodeFixture::fileBytes(path);
    }
    return out;
}

} // namespace

// A decoding that fails on its last table leaves the folder as the decoding before
// left it: the tables written before the failure are not put in place, and the files
// they were written into are gone.
TEST(DumpFrame, ADecodingThatFailsOnItsLastTableLeavesTheFolderAsItWas)
{
    DecodeFixture fx;
    // UTC has no clock changes, so adding 3600 seconds moves the hour by exactly one.
    const QDateTime start(QDate(2021, 3, 1), QTime(0, 0), Qt::UTC);
    TestDump first, second;
    for (int h = 1; h <= 30; ++h) {
        // Thirty hours run from 1 March 00:00 to 2 March 05:00, so the hour argument goes from 1
        // to 24 and starts again at 1.
        const QDateTime t = start.addSecs(3600LL * (h - 1));
        first.addRecord(0, archives::testing::growingRecord(t, t.time().hour() + 1, h));
        // The same times with doubled values: any table of the second dump that reached the folder
        // would differ from the first's.
        second.addRecord(0, archives::testing::growingRecord(t, t.time().hour() + 1, 2 * h));
    }
    first.addRecord(3, archives::testing::growingRecord(start, 24, 100));
    second.addRecord(3, archives::testing::growingRecord(start, 24, 200));
    ASSERT_TRUE(fx.decode(first).ok());
    const QString yearly = fx.tables.ArchiveTablePaths[recordTableIndex(3, 0)];
    ASSERT_TRUE(QFile::remove(yearly));
    ASSERT_TRUE(QDir().mkpath(yearly));   // the last table cannot be put in place
    const std::map<QString, QByteArray> before = folderContents(fx.outDir());
    ASSERT_EQ(before.size(), size_t(7));  // the meter's folder, five tables and the folder

    const DecodeResult r = fx.decode(second);
    EXPECT_EQ(r.code, DecodeFailed);
    EXPECT_EQ(r.reason, CannotWriteTableText(yearly));
    // Compares names and bytes, so it catches replaced tables as well as leftover files.
    EXPECT_TRUE(folderContents(fx.outDir()) == before);

    // Once the way is clear the same dump decodes whole.
    ASSERT_TRUE(QDir(yearly).removeRecursively());
    ASSERT_TRUE(fx.decode(second).ok());
    const std::map<QString, QByteArray> after = folderContents(fx.outDir());
    // The meter's folder and six tables, the yearly one now being a file again.
    EXPECT_EQ(after.size(), size_t(7));
    const QString hourly = QStringLiteral("Дравел12345/Дравел123451Часовая.txt");
    // Shows that the two dumps really give different hourly files; without this the unchanged
    // folder above would prove nothing.
    EXPECT_NE(after.at(hourly), before.at(hourly));
}

TEST(DumpFrame, ASecondDecodingIsRefusedWhileOneRuns)
{
    DecodeFixture fx;
    fx.state.DecodingRunning = true;
    const DecodeResult r = fx.decode(TestDump());
    EXPECT_EQ(r.code, DecodeRefused);
    EXPECT_FALSE(QFileInfo::exists(fx.outDir()));
}

TEST(DumpFrame, ColumnFormatsFollowTheDecimals)
{
    DecodeFixture fx;
    // The format is "0" with as many decimals as asked for: 5 gives "0.00000", while 0 and the
    // negative -1 both give a plain "0". T1 is left alone and shows the fixture's two decimals.
    fx.tables.ColumnDecimals[tablecolumn::Q] = 0;
    fx.tables.ColumnDecimals[tablecolumn::M1] = 5;
    fx.tables.ColumnDecimals[tablecolumn::Tp] = -1;
    ASSERT_TRUE(fx.decode(TestDump()).ok());
    EXPECT_EQ(fx.tables.ColumnFormats[tablecolumn::Q], QStringLiteral("0"));
    EXPECT_EQ(fx.tables.ColumnFormats[tablecolumn::M1], QStringLiteral("0.00000"));
    EXPECT_EQ(fx.tables.ColumnFormats[tablecolumn::Tp], QStringLiteral("0"));
    EXPECT_EQ(fx.tables.ColumnFormats[tablecolumn::T1], QStringLiteral("0.00"));
}

TEST(DumpFrame, ALineFeedInTheHeaderTextDoesNotShiftTheLines)
{
    DecodeFixture fx;
    // The line feed replaces the sixth byte of the magic and splits the version. Each text is cut
    // there, so the archive line loses its model letter and the version becomes "06".
    ASSERT_TRUE(fx.decode(TestDump().headerByte(5, '\n').version("06\n54")).ok());
    const QList<QByteArray> lines = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[EventsTableIndex]).split('\n');
    // Six header lines, the empty line and the captions make eight, so the indexes up to 7 below
    // are valid.
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[1], DecodeFixture::cp1251("* Архив: DRAVL"));
    EXPECT_EQ(lines[3], DecodeFixture::cp1251("* Версия ПО: 06 # 3.0.0g"));
    EXPECT_TRUE(lines[4].startsWith(DecodeFixture::cp1251("* Схема: ")));
    EXPECT_EQ(lines[7], DecodeFixture::cp1251("Дата;Время;Код;Возникновение;Код события;Наименование;Тип;Объект;"));
}
