/*
 * Pins the binary layout of dump files and the way they are written, suspended, resumed, copied
 * and read. Layout tests compare the code's output with bytes written out by hand, and read those
 * same bytes back, so an error made alike in both directions still shows. File tests work in
 * temporary folders and mostly judge by what a folder holds afterwards. The writer tests follow
 * one order: create, append, write the header, then commit, suspend or abort, and a suspended
 * reading can be taken up by a second writer.
 */
#include "protocol/dumpbackup.h"
#include "protocol/dumpfile.h"
#include "protocol/dumpnames.h"
#include "protocol/dumprecords.h"
#include "protocol/requestframe.h"

#include "bytehelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <vector>

using namespace protocol;

namespace {

// Replaces as many bytes as it puts in, so the buffer keeps its length and later offsets stay
// right, provided the part fits inside the target.
void put(QByteArray &target, int offset, const QByteArray &part)
{
    target.replace(offset, part.size(), part);
}

// Distinct, non-trivial bytes for byte-level round trips.
QByteArray pattern(int size, int seed)
{
    QByteArray out(size, '\0');
    // 37 is odd, so any 128 neighbouring bytes differ from one another and a field read from a
    // shifted offset shows up. Seed 5 gives 5, 42, 79, 116, 25 and so on.
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 37 + seed) & 0x7F);   // bit 7 clear: no float NaN patterns
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // The marker text keeps a file that cannot be opened apart from an empty one, so a comparison
    // with expected content fails visibly.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed ASSERT leaves this helper but not the test that called it; the test goes on with the
// failure recorded. The same holds for the other helpers that assert.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(content), content.size());
}

// Call it after the content is written, since writing sets a new modification time. ReadWrite
// opens the file without emptying it, and setFileTime needs an open file.
void setLastWrite(const QString &path, const QDateTime &when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Hidden entries and folders are listed too, so a leftover temporary file or an unwanted folder
// breaks an exact comparison. Sorting by name makes the order predictable.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

// --- Packed date ----------------------------------------------------------------

TEST(PackedDate, ValuesWorkedOutByHand)
{
    struct Case {
        int day, month, year;
        int dayOfYear;
        int packed;
    };
    // packed = ((yy + 1) mod 100) * 512 + day of year - 1; 16 -> 17 * 512 = 8704,
    // 15 -> 8192, 99 -> 0, 0 -> 512. Leap years (yy mod 4 = 0) add a day from March on.
    const std::vector<Case> cases = {
        {1, 1, 16, 1, 8704},
        {25, 5, 16, 146, 8849},     // 31 + 29 + 31 + 30 + 25
        {29, 2, 16, 60, 8763},
        {1, 3, 15, 60, 8251},
        {1, 3, 16, 61, 8764},
        {31, 12, 16, 366, 9069},
        {31, 12, 15, 365, 8556},
        {28, 2, 15, 59, 8250},
        {1, 1, 99, 1, 0},           // year part wraps to 0
        {31, 12, 99, 365, 364},
        {1, 3, 0, 61, 572},         // 2000 is a leap year
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1.%2.%3").arg(c.day).arg(c.month).arg(c.year).toStdString());
        EXPECT_EQ(dayOfYear(c.day, c.month, c.year), c.dayOfYear);
        const PackedDate d = PackedDate::fromDate(c.day, c.month, c.year);
        EXPECT_EQ(d.value, c.packed);
        // The year comes from the bits above the lowest nine: 8704 / 512 = 17 gives 1999 + 17 =
        // 2016. Year 99 is stored as 0 there and so reads as 1999, not 2099.
        EXPECT_EQ(d.year(), c.year == 99 ? 1999 : 2000 + c.year);
    }
}

TEST(PackedDate, NonsenseDatesKeepTheYearBits)
{
    // A garbled Flash date must not change the year read back from the upper bits.
    EXPECT_EQ(PackedDate::fromDate(0, 0, 16).value, 8704);
    // Day 255 of December would be day 335 + 255 = 590 of the year, and 589 does not fit in nine
    // bits. Added as it is, it would carry into the year and give 2017, so the low part stops at
    // 511.
    EXPECT_EQ(PackedDate::fromDate(255, 12, 16).value, 8704 + 511);
    // For months that do not exist the year alone is pinned; the test leaves open which day comes
    // out.
    EXPECT_EQ(PackedDate::fromDate(1, 13, 16).year(), 2016);
    EXPECT_EQ(PackedDate::fromDate(31, 255, 16).year(), 2016);
}

// --- Resume state ---------------------------------------------------------------

TEST(ResumeState, SeventeenPackedBytes)
{
    struct Case {
        const char *name;
        ResumeState state;
        QByteArray expected;
    };
    // The expected bytes are little endian: count, nextIndex and skippedEvents take four bytes
    // each, section one, newestIndex and lastIndex two each, and 4 + 4 + 4 + 1 + 2 + 2 = 17.
    ResumeState daily;
    daily.count = 1000;       // E8 03
    daily.nextIndex = 7;
    daily.skippedEvents = 0;
    daily.section = DailySection;
    daily.newestIndex = 5;
    daily.lastIndex = 999;    // E7 03
    // Values that need their upper bytes reveal a field stored too narrow or in the wrong byte
    // order. The top bit of nextIndex is set, so it must stay unsigned.
    ResumeState wide;
    wide.count = 0x01020304;
    wide.nextIndex = 0xA0B0C0D0;
    wide.skippedEvents = 0x100;
    wide.section = EventSection;
    wide.newestIndex = 0x1234;
    wide.lastIndex = 0xABCD;
    const std::vector<Case> cases = {
        {"all zero", ResumeState{}, QByteArray(17, '\0')},
        {"daily section", daily,
         bytes({0xE8, 0x03, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 1, 5, 0, 0xE7, 0x03})},
        {"every field wide", wide,
         bytes({0x04, 0x03, 0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0, 0x00, 0x01, 0, 0, 4, 0x34,
                0x12, 0xCD, 0xAB})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(c.state.toBytes()), hex(c.expected));
        // Reads the bytes written by hand, not the output of toBytes, so the two directions are
        // checked independently.
        const std::optional<ResumeState> back = ResumeState::fromBytes(c.expected);
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(*back == c.state);
    }
}

// The length must match exactly. A .dat file may carry origin bytes behind the state, as a resume
// test below writes it, so its whole content is not always a valid argument for fromBytes.
TEST(ResumeState, OnlyExactlySeventeenBytesAreAState)
{
    EXPECT_FALSE(ResumeState::fromBytes(QByteArray(16, '\0')).has_value());
    EXPECT_FALSE(ResumeState::fromBytes(QByteArray(18, '\0')).has_value());
    EXPECT_FALSE(ResumeState::fromBytes(QByteArray()).has_value());
}

// --- Header, record, event ------------------------------------------------------

namespace {

// Must agree field by field with sampleDravelHeaderBytes below; change both together. The writer
// tests also start from this header and adjust its sections.
DumpHeader sampleDravelHeader()
{
    DumpHeader h;
    h.setMagic(DravelMagic);
    h.model = 'B';
    encodeBcdNumber(1234567, h.numberBcd.data());
    h.schemeCodes = {12, 40, 63, 70};
    h.setVersionText("06.54 ");
    h.configLength = DravelDataOffset;
    h.clock = DumpStamp{25, 5, 16, 13, 45, 7};
    h.flashDate = PackedDate::fromDate(25, 5, 16);
    // Sections follow one another: hourly starts at 992 and holds 2 records of 512 bytes, so daily
    // starts at 2016, and its single record puts monthly at 2528. An empty section has the same
    // start as the next, as monthly and yearly show.
    h.sections[HourlySection] = {992, 2};
    h.sections[DailySection] = {2016, 1};
    h.sections[MonthlySection] = {2528, 0};
    h.sections[YearlySection] = {2528, 0};
    // This entry does not continue the chain of offsets. Its values need more than 16 bits each,
    // so a field cut to two bytes would be noticed.
    h.sections[EventSection] = {0x12345678, 70000};
    h.totals[0][0] = 1.0f;
    h.totals[1][10] = -2.5f;
    h.totals[3][10] = 100.5f;
    return h;
}

// The same header, byte by byte from the layout.
QByteArray sampleDravelHeaderBytes()
{
    // Bytes that no put touches stay zero, so the comparison also covers the second byte after the
    // model, the gap from 72 to 79 and the totals left unset.
    QByteArray b(256, '\0');
    put(b, 0, "DRAVL ");
    put(b, 6, bytes({'B', 0}));
    put(b, 8, bytes({0x67, 0x45, 0x23, 0x01}));           // 1234567, low pair first
    put(b, 12, bytes({12, 40, 63, 70}));
    put(b, 16, "06.54 ");
    put(b, 22, bytes({0xE0, 0x03}));                       // 992
    put(b, 24, bytes({25, 5, 16, 13, 45, 7}));             // plain numbers, not BCD
    put(b, 30, bytes({0x91, 0x22}));                       // 8849 = 0x2291
    put(b, 32, bytes({0xE0, 0x03, 0, 0, 2, 0, 0, 0}));     // hourly 992, 2
    put(b, 40, bytes({0xE0, 0x07, 0, 0, 1, 0, 0, 0}));     // daily 2016, 1
    put(b, 48, bytes({0xE0, 0x09, 0, 0, 0, 0, 0, 0}));     // monthly 2528, 0
    put(b, 56, bytes({0xE0, 0x09, 0, 0, 0, 0, 0, 0}));     // yearly 2528, 0
    put(b, 64, bytes({0x78, 0x56, 0x34, 0x12, 0x70, 0x11, 0x01, 0x00}));   // 70000 = 0x11170
    put(b, 80, bytes({0x00, 0x00, 0x80, 0x3F}));           // 1.0f = 0x3F800000
    // Totals start at 80 with 11 floats, 44 bytes, per heat system. System 1, value 10 is at 80 +
    // 44 + 40 = 164, and system 3, value 10 at 252 fills the last four bytes of the 256.
    put(b, 80 + 44 + 40, bytes({0x00, 0x00, 0x20, 0xC0})); // -2.5f = 0xC0200000
    put(b, 80 + 132 + 40, bytes({0x00, 0x00, 0xC9, 0x42}));// 100.5f = 0x42C90000
    return b;
}

} // namespace

TEST(DumpHeader, DravelHeaderMatchesTheLayout)
{
    const DumpHeader h = sampleDravelHeader();
    // Both sides are turned into hex text so that a mismatch prints readable bytes.
    EXPECT_EQ(hex(h.toBytes()), hex(sampleDravelHeaderBytes()));
    EXPECT_TRUE(h.hasDravelMagic());
    EXPECT_TRUE(h.hasMagic(DravelMagic));
    EXPECT_FALSE(h.hasMagic(Km5Magic));
    EXPECT_EQ(h.meterNumber(), 1234567u);
    // The sample's scheme codes are 12, 40, 63 and 70. The first two count as a heat system that
    // is present; 63 and also the higher 70 count as absent.
    EXPECT_TRUE(h.heatSystemPresent(0));
    EXPECT_TRUE(h.heatSystemPresent(1));
    EXPECT_FALSE(h.heatSystemPresent(2));
    EXPECT_FALSE(h.heatSystemPresent(3));
}

TEST(DumpHeader, ReadsEveryFieldBack)
{
    // Starts from the bytes written by hand, so a swapped pair of fields cannot cancel out between
    // writing and reading.
    const std::optional<DumpHeader> h = DumpHeader::fromBytes(sampleDravelHeaderBytes());
    ASSERT_TRUE(h.has_value());
    const DumpHeader expected = sampleDravelHeader();
    EXPECT_EQ(h->magic, expected.magic);
    EXPECT_EQ(h->model, 'B');
    EXPECT_EQ(h->subType, 0);
    EXPECT_EQ(h->meterNumber(), 1234567u);
    EXPECT_EQ(h->schemeCodes, expected.schemeCodes);
    EXPECT_EQ(h->version, expected.version);
    EXPECT_EQ(h->configLength, 992);
    EXPECT_TRUE(h->clock == expected.clock);
    EXPECT_EQ(h->flashDate.value, 8849);
    for (int s = 0; s < DumpSectionCount; ++s)
        EXPECT_TRUE(h->sections[s] == expected.sections[s]) << "section " << s;
    EXPECT_EQ(h->totals, expected.totals);
}

TEST(DumpHeader, Km5Header)
{
    DumpHeader h;
    h.setMagic(Km5Magic);
    h.model = '3';
    encodeBcdNumber(17, h.numberBcd.data());
    // Code 63 marks the three heat systems that this meter does not have.
    h.schemeCodes = {5, 63, 63, 63};
    h.configLength = Km5DataOffset;

    QByteArray expected(256, '\0');
    // The first 16 bytes in one go: six of magic padded with spaces, model, sub type, four of
    // number and four scheme codes. Number 17 is BCD, so its first byte is 0x17 and not 0x11.
    put(expected, 0, bytes({'K', 'M', '-', '5', ' ', ' ', '3', 0, 0x17, 0, 0, 0, 5, 63, 63, 63}));
    put(expected, 22, bytes({0x80, 0x03}));   // 896
    EXPECT_EQ(hex(h.toBytes()), hex(expected));

    const std::optional<DumpHeader> back = DumpHeader::fromBytes(expected);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->hasMagic(Km5Magic));
    EXPECT_FALSE(back->hasDravelMagic());
    EXPECT_EQ(back->configLength, 896);
    EXPECT_EQ(back->meterNumber(), 17u);
}

TEST(DumpHeader, MagicTestLooksAtFiveLetters)
{
    struct Case {
        const char *magic;
        bool dravel;
    };
    // The sixth character is free, as "DRAVLX" shows, but the five letters must match in full and
    // in upper case.
    const std::vector<Case> cases = {
        {"DRAVL ", true}, {"DRAVLX", true}, {"DRAV  ", false}, {"dravl ", false},
        {"KM-5  ", false}, {"\0\0\0\0\0\0", false},
    };
    for (const Case &c : cases) {
        DumpHeader h;
        h.setMagic(c.magic);
        EXPECT_EQ(h.hasDravelMagic(), c.dravel) << c.magic;
    }
}

TEST(DumpHeader, ByteLevelRoundTrip)
{
    // The pattern also fills bytes that the sample header leaves at zero, such as 72 to 79. The
    // header must carry them through unchanged for the round trip to match.
    QByteArray raw = pattern(256, 11);
    put(raw, 22, bytes({0xFF, 0xFF}));   // the length is signed
    const std::optional<DumpHeader> h = DumpHeader::fromBytes(raw);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->configLength, -1);
    EXPECT_EQ(hex(h->toBytes()), hex(raw));

    // Read from the middle of a larger buffer; too few bytes give nothing.
    const QByteArray framed = QByteArray(3, 'x') + raw;
    // The buffer has 259 bytes: offset 3 leaves exactly 256, offset 4 leaves 255 and is refused.
    ASSERT_TRUE(DumpHeader::fromBytes(framed, 3).has_value());
    EXPECT_EQ(hex(DumpHeader::fromBytes(framed, 3)->toBytes()), hex(raw));
    EXPECT_FALSE(DumpHeader::fromBytes(raw.left(255)).has_value());
    EXPECT_FALSE(DumpHeader::fromBytes(framed, 4).has_value());
}

TEST(DumpRecord, SystemBlocksSitAt36Plus119PerSystem)
{
    DumpRecord r;
    r.setStamp(DumpStamp{31, 12, 24, 23, 0, 0});
    // Marks the last byte of the common part, so an overlap with the first system block at 36
    // would be seen.
    r.common[35] = 0xC1;
    // The first and last byte of both blocks get a mark that also names the system, so a block
    // that is shifted, too short or swapped with another system's is caught at its edges.
    for (int s = 0; s < HeatSystemCount; ++s) {
        r.systems[s].integrators.front() = uint8_t(0x10 + s);
        r.systems[s].integrators.back() = uint8_t(0x20 + s);
        r.systems[s].averages.front() = uint8_t(0x30 + s);
        r.systems[s].averages.back() = uint8_t(0x40 + s);
    }
    const QByteArray b = r.toBytes();
    ASSERT_EQ(b.size(), 512);
    EXPECT_EQ(hex(b.left(6)), hex(bytes({31, 12, 24, 23, 0, 0})));
    EXPECT_EQ(uint8_t(b[35]), 0xC1);
    // System s: integrators 36 + 119 s .. 96 + 119 s, averages 97 + 119 s .. 154 + 119 s.
    const int integratorStart[] = {36, 155, 274, 393};
    // A system takes 61 bytes of integrators and 58 of averages, together 119. The last one
    // therefore ends at 36 + 4 * 119 = 512, the end of the record.
    for (int s = 0; s < HeatSystemCount; ++s) {
        SCOPED_TRACE(s);
        const int base = integratorStart[s];
        EXPECT_EQ(uint8_t(b[base]), 0x10 + s);
        EXPECT_EQ(uint8_t(b[base + 60]), 0x20 + s);
        EXPECT_EQ(uint8_t(b[base + 61]), 0x30 + s);
        EXPECT_EQ(uint8_t(b[base + 118]), 0x40 + s);
    }
    EXPECT_EQ(uint8_t(b[511]), 0x43);
}

TEST(DumpRecord, ByteLevelRoundTrip)
{
    const QByteArray raw = pattern(512, 5);
    const std::optional<DumpRecord> r = DumpRecord::fromBytes(raw);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(hex(r->toBytes()), hex(raw));
    // The pattern starts with day 5, month 42, which is no calendar date. The stamp has to come
    // back as stored, without being checked or corrected.
    EXPECT_TRUE(r->stamp() == DumpStamp::read(reinterpret_cast<const uint8_t *>(raw.constData())));
    EXPECT_FALSE(DumpRecord::fromBytes(raw.left(511)).has_value());
}

TEST(EventRecord, EightBytesAsTheMeterSentThem)
{
    EventRecord e;
    e.stamp = DumpStamp{25, 5, 16, 13, 45, 7};
    e.channel = 3;
    // A code with the top bit set shows that the byte is kept as it is and not changed by a sign.
    e.code = 0x85;
    EXPECT_EQ(hex(e.toBytes()), hex(bytes({25, 5, 16, 13, 45, 7, 3, 0x85})));

    const QByteArray raw = bytes({1, 2, 3, 4, 5, 6, 7, 0x7F});
    const std::optional<EventRecord> back = EventRecord::fromBytes(raw);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(hex(back->toBytes()), hex(raw));
    // From offset 1 just seven bytes are left, one fewer than an event needs.
    EXPECT_FALSE(EventRecord::fromBytes(raw, 1).has_value());
}

// --- Names ----------------------------------------------------------------------

TEST(DumpNames, FileNames)
{
    struct Case {
        QString actual;
        QString expected;
    };
    const DumpDate from{5, 3, 24};
    const DumpDate to{10, 4, 2024};   // a four-digit year keeps its last two digits
    const QDateTime written(QDate(2024, 3, 5), QTime(10, 0));
    // The backup name replaces the extension, so both kinds of dump of one meter share "17.bak".
    // The part and resume names are added behind the full name and so stay separate for each kind.
    const std::vector<Case> cases = {
        {dumpFileName(1234567, DumpKind::Dravel), "1234567.dvz"},
        {dumpFileName(17, DumpKind::Km5), "17.km5"},
        {dumpFileName(0, DumpKind::Dravel), "0.dvz"},
        {DateRangeText(from), "050324"},
        {DateRangeText(DumpDate{1, 1, 0}), "010100"},
        {dateRangeDumpFileName(17, from, to), "17_050324_100424.dvz"},
        {backupFileName("17.dvz"), "17.bak"},
        {backupFileName("17.km5"), "17.bak"},
        {partFileName("17.dvz"), "17.dvz.part"},
        {resumeStateFileName("17.dvz"), "17.dvz.dat"},
        {usedResumeStateFileName("17.dvz"), "17.dvz.~dat"},
        {partFileName("17_050324_100424.dvz"), "17_050324_100424.dvz.part"},
        {datedCopyFileName("17.dvz", written), "17_050324.dvz"},
        {datedCopyFileName("1234567.km5", QDateTime(QDate(2009, 12, 31), QTime(23, 59))),
         "1234567_311209.km5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(DumpNames, PathsUseForwardSlashes)
{
    // Folder and name are joined by exactly one slash, whether or not the folder ends in a
    // separator. An empty folder gives the bare name, with no leading slash that would point at
    // the root.
    EXPECT_EQ(dumpPath("Arhiv\\Sklavor\\", "17.dvz"), "Arhiv/Sklavor/17.dvz");
    EXPECT_EQ(dumpPath("Arhiv\\Sklavor\\000017", "17.dvz"), "Arhiv/Sklavor/000017/17.dvz");
    EXPECT_EQ(dumpPath("/opt/Veltrano/Arhiv", "17.dvz"), "/opt/Veltrano/Arhiv/17.dvz");
    EXPECT_EQ(dumpPath("/opt/Veltrano/Arhiv/", "17.dvz"), "/opt/Veltrano/Arhiv/17.dvz");
    EXPECT_EQ(dumpPath("", "17.dvz"), "17.dvz");
}

// --- Dated copies ---------------------------------------------------------------

TEST(DatedCopy, OnlyTheHoursOfTheAgeCount)
{
    struct Case {
        int hours, minutes;
        bool due;
    };
    // The age in whole hours counts without its full days, and a copy is due when that is not 0:
    // 25 h leaves 1 and is due, while 24 h 30 min and 48 h 59 min leave 0 and are not.
    const std::vector<Case> cases = {
        {0, 0, false},   {0, 30, false}, {0, 59, false}, {1, 0, true},  {1, 5, true},
        {23, 59, true},  {24, 0, false}, {24, 30, false}, {25, 0, true}, {48, 59, false},
        {49, 0, true},
    };
    // Starting at 22:40, half an hour later is 23:10. The hour on the clock has changed, yet no
    // copy is due, so elapsed time decides and not the clock reading.
    const QDateTime written(QDate(2024, 3, 5), QTime(22, 40));
    for (const Case &c : cases) {
        const QDateTime now = written.addSecs(c.hours * 3600 + c.minutes * 60);
        EXPECT_EQ(datedCopyDue(written, now), c.due) << c.hours << " h " << c.minutes << " min";
    }
}

TEST(DatedCopy, CopiesIntoBdBakUnderTheDateOfTheLastWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dump = dir.filePath("17.dvz");
    writeFile(dump, "dump content");
    const QDateTime written(QDate(2024, 3, 5), QTime(10, 0));
    setLastWrite(dump, written);

    // The folder is given as stored in settings, with '\'.
    QString storedFolder = dir.path();
    storedFolder.replace('/', '\\');
    // 3900 seconds are 1 h 5 min, an age at which a copy is due.
    const DatedCopyOutcome out = makeDatedCopy(storedFolder, "17.dvz", written.addSecs(3900));
    EXPECT_EQ(out.result, DatedCopyResult::Copied);
    EXPECT_EQ(out.copyPath, dir.path() + "/bd_bak/17_050324.dvz");
    EXPECT_EQ(readFile(out.copyPath), "dump content");
    // The copy takes over the modification time of the dump instead of the time of copying.
    EXPECT_EQ(QFileInfo(out.copyPath).lastModified(), written);
    EXPECT_EQ(entries(dir.filePath("bd_bak")), QStringList{"17_050324.dvz"});
    EXPECT_EQ(readFile(dump), "dump content");

    // A later copy of the same day replaces the earlier one.
    writeFile(dump, "second content");
    // Rewriting the dump changed its modification time, so it is set again, to 10:10 of the same
    // day. That keeps the copy's name the same, and 7200 seconds later the age is two hours.
    setLastWrite(dump, written.addSecs(600));
    EXPECT_EQ(makeDatedCopy(dir.path(), "17.dvz", written.addSecs(600 + 7200)).result,
              DatedCopyResult::Copied);
    EXPECT_EQ(readFile(out.copyPath), "second content");
    EXPECT_EQ(entries(dir.filePath("bd_bak")), QStringList{"17_050324.dvz"});
}

TEST(DatedCopy, NothingWhenNoFileOrNotDue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A missing dump is an outcome of its own, apart from a copy that is not due.
    EXPECT_EQ(makeDatedCopy(dir.path(), "17.dvz", QDateTime::currentDateTime()).result,
              DatedCopyResult::NoFile);

    const QDateTime written(QDate(2024, 3, 5), QTime(10, 0));
    writeFile(dir.filePath("17.km5"), "km5");
    setLastWrite(dir.filePath("17.km5"), written);
    // At 24 h 30 min the hours left after the full day are 0, so nothing is copied although the
    // file is more than a day old.
    const DatedCopyOutcome out =
        makeDatedCopy(dir.path(), "17.km5", written.addSecs(24 * 3600 + 30 * 60));
    EXPECT_EQ(out.result, DatedCopyResult::NotDue);
    EXPECT_EQ(entries(dir.path()), QStringList{"17.km5"});   // no bd_bak made
}

TEST(DatedCopy, FolderThatCannotBeCreatedEndsWithItsMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file with the folder's name keeps the folder from being created, without any need to
    // change access rights.
    writeFile(dir.filePath("bd_bak"), "a file in the way");
    writeFile(dir.filePath("17.dvz"), "dump");
    const QDateTime written(QDate(2024, 3, 5), QTime(10, 0));
    setLastWrite(dir.filePath("17.dvz"), written);

    const DatedCopyOutcome out = makeDatedCopy(dir.path(), "17.dvz", written.addSecs(7200));
    EXPECT_EQ(out.result, DatedCopyResult::FolderFailed);
    // The message names the full path of the folder, and the dump itself must remain as it was.
    EXPECT_EQ(out.errorText, "Не удалось создать папку " + dir.filePath("bd_bak"));
    EXPECT_EQ(readFile(dir.filePath("17.dvz")), "dump");
}

// --- Writer: temp then replace --------------------------------------------------

namespace {

// googletest builds a new fixture for each test, so every test starts in an empty folder of its
// own, which is removed together with the fixture. If SetUp fails, the test body is not run.
struct WriterFixture : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList files() const { return entries(dir.path()); }

    // Header + configuration (992 bytes) and `records` hourly records.
    void writeDump(DumpWriter &w, int records, char fill = 'R')
    {
        ASSERT_TRUE(w.create());
        // create has already set aside the 256 bytes of the header, so this filler of 992 - 256 =
        // 736 bytes runs up to the first record.
        ASSERT_TRUE(w.append(QByteArray(DravelDataOffset - DumpHeaderSize, 'C')));
        for (int i = 0; i < records; ++i)
            ASSERT_TRUE(w.append(QByteArray(DumpRecord::Size, fill)));
        DumpHeader h = sampleDravelHeader();
        // The header is written last, when the number of records is known. Just the hourly entry
        // is fitted to the file; the others keep the sample's offsets, so a test that reads other
        // sections must set them itself.
        h.sections[HourlySection] = {uint32_t(DravelDataOffset), uint32_t(records)};
        ASSERT_TRUE(w.writeHeader(h));
    }

    QTemporaryDir dir;
};

// The interrupted-reading test spells out these values as seventeen bytes; a change here has to be
// made there too.
ResumeState dailyState()
{
    ResumeState s;
    s.count = 31;
    s.nextIndex = 4;
    s.section = DailySection;
    s.newestIndex = 30;
    s.lastIndex = 63;
    return s;
}

} // namespace

TEST_F(WriterFixture, NewDumpAppearsOnlyOnCommit)
{
    DumpWriter w(dir.path(), "17.dvz");
    writeDump(w, 2);
    // Even with the header written, nothing may exist under the final name yet: a file of that
    // name has to be a complete dump.
    EXPECT_FALSE(QFileInfo::exists(path("17.dvz")));
    EXPECT_EQ(w.size(), DravelDataOffset + 2 * DumpRecord::Size);
    ASSERT_TRUE(w.commit());

    const QByteArray content = readFile(path("17.dvz"));
    ASSERT_EQ(content.size(), DravelDataOffset + 2 * DumpRecord::Size);
    DumpHeader expected = sampleDravelHeader();
    expected.sections[HourlySection] = {992, 2};
    EXPECT_EQ(hex(content.left(256)), hex(expected.toBytes()));
    EXPECT_EQ(content.mid(256, 736), QByteArray(736, 'C'));
    EXPECT_EQ(content.mid(992), QByteArray(1024, 'R'));
    // The listing is compared whole, which shows that the temporary file is gone as well.
    EXPECT_EQ(files(), QStringList{"17.dvz"});
}

TEST_F(WriterFixture, ReplacedDumpStaysUntilTheNewOneIsComplete)
{
    writeFile(path("17.dvz"), "OLD DUMP");
    DumpWriter w(dir.path(), "17.dvz");
    EXPECT_TRUE(w.targetExists());
    writeDump(w, 3);
    // Records and header of the new dump are already written here, but until commit a reader of
    // this name still gets the old content.
    EXPECT_EQ(readFile(path("17.dvz")), "OLD DUMP");   // mid-reading
    ASSERT_TRUE(w.commit());
    EXPECT_EQ(readFile(path("17.dvz")).size(), DravelDataOffset + 3 * DumpRecord::Size);
    EXPECT_EQ(files(), QStringList{"17.dvz"});
}

TEST_F(WriterFixture, AbortedOrAbandonedReadingLeavesTheOldDump)
{
    writeFile(path("17.dvz"), "OLD DUMP");
    {
        DumpWriter w(dir.path(), "17.dvz");
        writeDump(w, 3);
        // Gives up explicitly: the writer closes and its temporary file disappears, as the listing
        // after this block shows.
        w.abort();
        EXPECT_FALSE(w.isOpen());
    }
    EXPECT_EQ(files(), QStringList{"17.dvz"});
    {
        // Leaving the block without commit, suspend or abort must have the same effect as abort,
        // so an early return in a caller cannot leave a half-written file behind.
        DumpWriter w(dir.path(), "17.dvz");
        writeDump(w, 3);
    }   // destroyed without commit
    EXPECT_EQ(files(), QStringList{"17.dvz"});
    EXPECT_EQ(readFile(path("17.dvz")), "OLD DUMP");
}

TEST_F(WriterFixture, FailedCommitLeavesTheOldDumpAndCanStillBeSuspended)
{
    // A folder in the target's place makes the final rename fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir("17.dvz"));
    // The content serves as a witness that neither the failed commit nor the later suspend touches
    // what stands in the target's place.
    writeFile(path("17.dvz/inside"), "kept");
    DumpWriter w(dir.path(), "17.dvz");
    writeDump(w, 2);
    EXPECT_FALSE(w.commit());
    EXPECT_FALSE(w.errorString().isEmpty());
    // The writer must stay open after a failed commit; closing it would lose the records already
    // read, which suspend saves just below.
    EXPECT_TRUE(w.isOpen());
    EXPECT_EQ(readFile(path("17.dvz/inside")), "kept");

    EXPECT_EQ(w.suspend(dailyState()), DumpWriter::SuspendOutcome::Suspended);
    EXPECT_EQ(readFile(path("17.dvz.part")).size(), DravelDataOffset + 2 * DumpRecord::Size);
    EXPECT_EQ(readFile(path("17.dvz/inside")), "kept");
}

TEST_F(WriterFixture, CreateFailsCleanlyWithoutAFolder)
{
    DumpWriter w(path("missing"), "17.dvz");
    // After a failed create the writer is simply not open, and append and commit report failure
    // instead of needing a check by the caller. The missing folder is not created on the way.
    EXPECT_FALSE(w.create());
    EXPECT_FALSE(w.isOpen());
    EXPECT_FALSE(w.append(QByteArray(8, 'E')));
    EXPECT_FALSE(w.commit());
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(WriterFixture, AppendingCommitKeepsThePreviousDumpAsBak)
{
    writeFile(path("17.dvz"), "PREVIOUS");
    // Just one earlier dump is kept: the previous dump takes the place of this older backup.
    writeFile(path("17.bak"), "OLDER BAK");
    DumpWriter w(dir.path(), "17.dvz");
    writeDump(w, 1);
    ASSERT_TRUE(w.commit(DumpWriter::CommitMode::KeepPreviousAsBackup));
    EXPECT_EQ(readFile(path("17.bak")), "PREVIOUS");
    EXPECT_EQ(readFile(path("17.dvz")).size(), DravelDataOffset + DumpRecord::Size);
    EXPECT_EQ(files(), (QStringList{"17.bak", "17.dvz"}));
}

TEST_F(WriterFixture, AppendingCommitWithoutAPreviousDumpMakesNoBak)
{
    DumpWriter w(dir.path(), "17.km5");
    writeDump(w, 1);
    // Having nothing to back up is not a failure, so the first dump of a meter can be committed in
    // the same mode.
    ASSERT_TRUE(w.commit(DumpWriter::CommitMode::KeepPreviousAsBackup));
    EXPECT_EQ(files(), QStringList{"17.km5"});
}

TEST_F(WriterFixture, InterruptedReadingKeepsOnlyFilesWithRecords)
{
    struct Case {
        const char *name;
        int extraBytes;   // beyond header and configuration
        DumpWriter::SuspendOutcome outcome;
    };
    // Whether anything is kept depends on the size: a file of 992 bytes holds no record and is
    // removed, one of 993 is kept. In the first case -736 cancels the configuration, so nothing is
    // appended and the file is the 256 bytes of the header.
    const std::vector<Case> cases = {
        {"header only", -(DravelDataOffset - DumpHeaderSize), DumpWriter::SuspendOutcome::Removed},
        {"configuration complete, 992 bytes", 0, DumpWriter::SuspendOutcome::Removed},
        {"one byte more", 1, DumpWriter::SuspendOutcome::Suspended},
        {"two records", 2 * DumpRecord::Size, DumpWriter::SuspendOutcome::Suspended},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps the files of one case out of the listing of the next.
        QTemporaryDir local;
        ASSERT_TRUE(local.isValid());
        DumpWriter w(local.path(), "17.dvz");
        ASSERT_TRUE(w.create());
        ASSERT_TRUE(w.append(QByteArray(DravelDataOffset - DumpHeaderSize + c.extraBytes, 'x')));
        ASSERT_TRUE(w.writeHeader(sampleDravelHeader()));
        EXPECT_EQ(w.suspend(dailyState()), c.outcome);
        EXPECT_FALSE(w.isOpen());
        if (c.outcome == DumpWriter::SuspendOutcome::Removed) {
            EXPECT_TRUE(entries(local.path()).isEmpty());   // neither 17.dvz nor a .part
        } else {
            EXPECT_EQ(entries(local.path()), (QStringList{"17.dvz.dat", "17.dvz.part"}));
            EXPECT_EQ(readFile(local.filePath("17.dvz.part")).size(),
                      DravelDataOffset + c.extraBytes);
            // The bytes of dailyState: count 31, nextIndex 4, no skipped events, section 1,
            // newestIndex 30 and lastIndex 63, low bytes first.
            EXPECT_EQ(hex(readFile(local.filePath("17.dvz.dat"))),
                      hex(bytes({31, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 30, 0, 63, 0})));
        }
    }
}

TEST_F(WriterFixture, SuspendKeepsTheOldDumpAndReplacesStaleResumeFiles)
{
    writeFile(path("17.dvz"), "OLD DUMP");
    // Leftovers of an earlier interruption must not block the new one. Both are replaced together,
    // because a new part with an old state would continue at the wrong place.
    writeFile(path("17.dvz.part"), "stale part");
    writeFile(path("17.dvz.dat"), "stale");
    DumpWriter w(dir.path(), "17.dvz");
    writeDump(w, 2);
    ASSERT_EQ(w.suspend(dailyState()), DumpWriter::SuspendOutcome::Suspended);
    EXPECT_EQ(readFile(path("17.dvz")), "OLD DUMP");
    EXPECT_EQ(readFile(path("17.dvz.part")).size(), DravelDataOffset + 2 * DumpRecord::Size);
    EXPECT_EQ(ResumeState::fromBytes(readFile(path("17.dvz.dat"))).value(), dailyState());
    EXPECT_EQ(files(), (QStringList{"17.dvz", "17.dvz.dat", "17.dvz.part"}));
}

TEST_F(WriterFixture, ResumeNeedsBothFilesAndAValidState)
{
    struct Case {
        const char *name;
        bool part;
        QByteArray dat;   // empty: no .dat
        DumpWriter::ResumeOutcome outcome;
    };
    const QByteArray validState = dailyState().toBytes();
    // One file without the other counts as no resume files at all. A .dat that is there but one
    // byte short is reported separately as an invalid state.
    const std::vector<Case> cases = {
        {"neither", false, {}, DumpWriter::ResumeOutcome::NoResumeFiles},
        {"part only", true, {}, DumpWriter::ResumeOutcome::NoResumeFiles},
        {"dat only", false, validState, DumpWriter::ResumeOutcome::NoResumeFiles},
        {"short dat", true, validState.left(16), DumpWriter::ResumeOutcome::InvalidState},
        {"both", true, validState, DumpWriter::ResumeOutcome::Resumed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir local;
        ASSERT_TRUE(local.isValid());
        if (c.part)
            writeFile(local.filePath("17.dvz.part"), QByteArray(1200, 'p'));
        if (!c.dat.isEmpty())
            writeFile(local.filePath("17.dvz.dat"), c.dat);
        // Remembers the folder as it was, to show that a refused resume neither renames nor
        // removes anything.
        const QStringList before = entries(local.path());

        DumpWriter w(local.path(), "17.dvz");
        ResumeState state;
        EXPECT_EQ(w.resume(&state), c.outcome);
        if (c.outcome == DumpWriter::ResumeOutcome::Resumed) {
            EXPECT_TRUE(w.isOpen());
            EXPECT_EQ(state, dailyState());
            // 1200 bytes are 208 beyond the configuration, not a whole record. In this form resume
            // takes the part at its full length and does not cut it to a record boundary.
            EXPECT_EQ(w.size(), 1200);
            // The state is used up, and goes with the reading: this test then discards
            // the taken-over file.
            EXPECT_EQ(entries(local.path()).filter(QStringLiteral(".~dat")), QStringList{"17.dvz.~dat"});
            // abort on a resumed reading removes the part it took over as well as the used state,
            // so the reading can no longer be resumed afterwards.
            w.abort();
            EXPECT_TRUE(entries(local.path()).isEmpty());
        } else {
            EXPECT_FALSE(w.isOpen());
            EXPECT_EQ(entries(local.path()), before);
        }
    }
}

TEST_F(WriterFixture, ResumeTakesUpOnlyTheReadingThePartBelongsTo)
{
    ResumeOrigin own;
    own.number = 17;
    own.sections = 0x1F;
    own.start = ResumeOrigin::NewFile;
    // Each copy differs from the original in a single field, which proves that any one of the
    // three is enough to refuse the part.
    ResumeOrigin otherNumber = own, otherSections = own, otherStart = own;
    otherNumber.number = 18;
    otherSections.sections = 0x0F;   // hourly, daily, monthly, yearly: no events
    otherStart.start = ResumeOrigin::AppendingToEarlierDump;
    struct Case {
        const char *name;
        std::optional<ResumeOrigin> recorded;
        DumpWriter::ResumeOutcome outcome;
    };
    const Case cases[] = {
        {"its own", own, DumpWriter::ResumeOutcome::Resumed},
        {"another meter", otherNumber, DumpWriter::ResumeOutcome::NotOurs},
        {"other sections", otherSections, DumpWriter::ResumeOutcome::NotOurs},
        {"another start", otherStart, DumpWriter::ResumeOutcome::NotOurs},
        {"no origin recorded", std::nullopt, DumpWriter::ResumeOutcome::NotOurs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir local;
        ASSERT_TRUE(local.isValid());
        const QByteArray part(1200, 'p');
        writeFile(local.filePath("17.dvz.part"), part);
        // The origin follows directly behind the seventeen state bytes. Without it the file is a
        // plain state, which resume accepts when no origin is asked for but refuses as not ours
        // when one is given.
        writeFile(local.filePath("17.dvz.dat"),
                  dailyState().toBytes() + (c.recorded ? c.recorded->toBytes() : QByteArray()));
        DumpWriter w(local.path(), "17.dvz");
        ResumeState state;
        QString aside;
        ASSERT_EQ(w.resume(&state, own, &aside), c.outcome);
        if (c.outcome == DumpWriter::ResumeOutcome::Resumed) {
            EXPECT_EQ(state, dailyState());
            w.abort();
            continue;
        }
        // Both files kept under names no reading takes up; nothing is open.
        EXPECT_FALSE(w.isOpen());
        const QStringList left = entries(local.path());
        ASSERT_EQ(left.size(), 2);
        EXPECT_TRUE(left.contains(aside));
        EXPECT_TRUE(aside.startsWith(QStringLiteral("17.dvz.part.")));
        EXPECT_EQ(readFile(local.filePath(aside)), part);
        // "17.dvz.part." has 12 characters, so mid(12) is the ending that was added. Both files
        // must get the same one, so that the pair can still be matched up later.
        EXPECT_TRUE(left.contains(QStringLiteral("17.dvz.dat.") + aside.mid(12)));
    }
}

TEST_F(WriterFixture, ResumedReadingContinuesAtTheEndAndCommits)
{
    writeFile(path("17.dvz"), "OLD DUMP");
    {
        // The block ends the first writer before the second begins. Its destructor must leave the
        // suspended files in place, unlike those of an abandoned reading.
        DumpWriter first(dir.path(), "17.dvz");
        writeDump(first, 2, 'A');
        ASSERT_EQ(first.suspend(dailyState()), DumpWriter::SuspendOutcome::Suspended);
    }
    // A used state left from an earlier resume must be overwritten, not stop the new one.
    writeFile(path("17.dvz.~dat"), "older used state");

    DumpWriter w(dir.path(), "17.dvz");
    ResumeState state;
    ASSERT_EQ(w.resume(&state), DumpWriter::ResumeOutcome::Resumed);
    EXPECT_EQ(state, dailyState());
    EXPECT_EQ(readFile(path("17.dvz")), "OLD DUMP");   // still the old dump while resuming
    EXPECT_EQ(readFile(path("17.dvz.~dat")), dailyState().toBytes());
    EXPECT_FALSE(QFileInfo::exists(path("17.dvz.part")));
    EXPECT_FALSE(QFileInfo::exists(path("17.dvz.dat")));

    // The header comes back from the part that was taken over, so the caller can learn how many
    // records are already there before it goes on.
    const std::optional<DumpHeader> header = w.readHeader();
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->sections[HourlySection].count, 2u);

    EventRecord e;
    e.stamp = DumpStamp{1, 2, 24, 3, 4, 5};
    e.code = 0x81;
    // New data must go to the end, at 992 + 1024 = 2016, although the header at the start of the
    // file has just been read.
    ASSERT_TRUE(w.append(QByteArray(DumpRecord::Size, 'B')));
    ASSERT_TRUE(w.append(e));
    EXPECT_EQ(hex(w.readAt(w.size() - EventRecord::Size, EventRecord::Size)), hex(e.toBytes()));
    // Four of the eight bytes exist, but the result is empty and not a shorter piece, so a caller
    // need not check for partial data.
    EXPECT_TRUE(w.readAt(w.size() - 4, 8).isEmpty());   // past the end
    ASSERT_TRUE(w.commit());

    const QByteArray content = readFile(path("17.dvz"));
    // 992 + 3 * 512 + 8 = 2536 bytes: two records from the first writer, then one record and one
    // event from the second.
    ASSERT_EQ(content.size(), DravelDataOffset + 3 * DumpRecord::Size + EventRecord::Size);
    EXPECT_EQ(content.mid(992, 1024), QByteArray(1024, 'A'));
    EXPECT_EQ(content.mid(2016, 512), QByteArray(512, 'B'));
    EXPECT_EQ(hex(content.right(8)), hex(e.toBytes()));
    EXPECT_EQ(files(), QStringList{"17.dvz"});   // the used state went with the reading
}

TEST_F(WriterFixture, StopDuringAResumedReadingSavesTheNewPosition)
{
    {
        DumpWriter first(dir.path(), "17.dvz");
        writeDump(first, 2);
        ASSERT_EQ(first.suspend(dailyState()), DumpWriter::SuspendOutcome::Suspended);
    }
    DumpWriter w(dir.path(), "17.dvz");
    ResumeState state;
    ASSERT_EQ(w.resume(&state), DumpWriter::ResumeOutcome::Resumed);
    ASSERT_TRUE(w.append(QByteArray(DumpRecord::Size, 'D')));
    // The caller moves the position on; the state passed to suspend is what gets saved, not the
    // one that resume read.
    state.nextIndex = 5;
    ASSERT_EQ(w.suspend(state), DumpWriter::SuspendOutcome::Suspended);

    EXPECT_EQ(readFile(path("17.dvz.part")).size(), DravelDataOffset + 3 * DumpRecord::Size);
    const std::optional<ResumeState> saved = ResumeState::fromBytes(readFile(path("17.dvz.dat")));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->section, DailySection);
    EXPECT_EQ(saved->nextIndex, 5u);
    // The used state from the resume is gone again, so after a second interruption the folder
    // looks the same as after the first.
    EXPECT_EQ(files(), (QStringList{"17.dvz.dat", "17.dvz.part"}));
}

// --- Reader of a finished dump --------------------------------------------------

TEST_F(WriterFixture, ReaderFindsRecordsAndEventsByTheHeader)
{
    DumpWriter w(dir.path(), "17.dvz");
    ASSERT_TRUE(w.create());
    ASSERT_TRUE(w.append(QByteArray(DravelDataOffset - DumpHeaderSize, 'C')));
    DumpRecord newest;
    newest.setStamp(DumpStamp{2, 1, 24, 10, 0, 0});
    DumpRecord older;
    older.setStamp(DumpStamp{2, 1, 24, 9, 0, 0});
    ASSERT_TRUE(w.append(newest));
    ASSERT_TRUE(w.append(older));
    // Events start right behind the two hourly records, at 992 + 2 * 512 = 2016.
    const int eventsAt = DravelDataOffset + 2 * DumpRecord::Size;
    EventRecord e1;
    e1.stamp = DumpStamp{2, 1, 24, 9, 30, 0};
    e1.code = 0x82;
    // The two events differ in the top bit of the code alone, so a reader that dropped this bit or
    // mixed up the order would be caught.
    EventRecord e2 = e1;
    e2.code = 0x02;
    ASSERT_TRUE(w.append(e1));
    ASSERT_TRUE(w.append(e2));
    DumpHeader h = sampleDravelHeader();
    // Clears the sample's offsets, which do not belong to this file. Empty sections are then given
    // the place where they would begin, with count 0.
    h.sections = {};
    h.sections[HourlySection] = {uint32_t(DravelDataOffset), 2};
    h.sections[DailySection] = {uint32_t(eventsAt), 0};
    h.sections[MonthlySection] = {uint32_t(eventsAt), 0};
    h.sections[YearlySection] = {uint32_t(eventsAt), 0};
    h.sections[EventSection] = {uint32_t(eventsAt), 3};   // one more than the file holds
    ASSERT_TRUE(w.writeHeader(h));
    ASSERT_TRUE(w.commit());

    DumpReader r;
    ASSERT_TRUE(r.open(path("17.dvz")));
    EXPECT_EQ(hex(r.header().toBytes()), hex(h.toBytes()));
    // Asserted first because the next line dereferences the result, which would be undefined on an
    // empty optional.
    ASSERT_TRUE(r.record(HourlySection, 0).has_value());
    EXPECT_EQ(r.record(HourlySection, 0)->stamp(), newest.stamp());
    EXPECT_EQ(r.record(HourlySection, 1)->stamp(), older.stamp());
    // An event area follows here, so bytes are there to be read; the count in the header has to
    // stop the reader before it takes them for a record.
    EXPECT_FALSE(r.record(HourlySection, 2).has_value());   // past the count
    EXPECT_FALSE(r.record(DailySection, 0).has_value());
    EXPECT_FALSE(r.record(EventSection, 0).has_value());    // events are not records
    EXPECT_EQ(r.event(0), e1);
    EXPECT_EQ(r.event(1), e2);
    EXPECT_FALSE(r.event(2).has_value());                   // past the file's end
}

TEST_F(WriterFixture, ReaderRefusesAFileWithoutAWholeHeader)
{
    // 255 bytes are one fewer than a header needs. open must fail and leave the reader closed,
    // just as it fails for a file that does not exist.
    writeFile(path("short.dvz"), QByteArray(255, 'D'));
    DumpReader r;
    EXPECT_FALSE(r.open(path("short.dvz")));
    EXPECT_FALSE(r.isOpen());
    EXPECT_FALSE(r.open(path("missing.dvz")));
}

// Areas reserved at the end and filled from their end back, as the collector reader does.
TEST(DumpWriter, ReservedAreasAreFilledByPositionedWrites)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DumpWriter writer(dir.path(), "5.dvz");
    ASSERT_TRUE(writer.create());
    // Adds 16 bytes behind the 256 kept for the header, so positions 256 to 271 may now be written
    // in any order.
    ASSERT_TRUE(writer.reserve(16));
    EXPECT_EQ(writer.size(), 256 + 16);
    // The rear half is written first and the front half after it; neither changes the size.
    EXPECT_TRUE(writer.writeAt(256 + 8, "BBBBBBBB"));
    EXPECT_TRUE(writer.writeAt(256, "AAAAAAAA"));
    EXPECT_EQ(writer.size(), 256 + 16);
    // Never past the end: the area must have been reserved first.
    EXPECT_FALSE(writer.writeAt(256 + 12, "CCCCCCCC"));
    EXPECT_FALSE(writer.writeAt(-1, "D"));
    // append goes behind the reserved area, at 272, no matter where the last positioned write
    // ended.
    EXPECT_TRUE(writer.append("E"));
    EXPECT_EQ(writer.readAt(256, 17), QByteArray("AAAAAAAABBBBBBBBE"));
    ASSERT_TRUE(writer.commit());
    // No header is written in this test, so the comparison starts behind its 256 bytes.
    EXPECT_EQ(readFile(dir.filePath("5.dvz")).mid(256), "AAAAAAAABBBBBBBBE");
}
