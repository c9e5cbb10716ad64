// Merging dumps of one meter. The dumps are built here byte by byte: a 256-byte
// header (serial in BCD at 8..11, header plus configuration length at 22, section
// offsets and counts at 32..71), a configuration block and records whose first six
// bytes are the time; byte 6 of every record names the dump it came from.
#include "workstation/archives/dumpmerge.h"
#include "workstation/archives/tests/printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ws;

namespace {

struct Rec {
    int day, hour;   // month 3, year 24, minute and second 0; day 0 makes it empty
};

constexpr int kConfig = 736;   // length 992 at bytes 22..23

QByteArray record(const Rec &r, char source, int size)
{
    QByteArray b(size, '\0');
    b[0] = char(r.day);
    b[1] = 3;
    b[2] = 24;
    b[3] = char(r.hour);
    b[6] = source;
    return b;
}

// A dump with hourly records `hours` and events `events`, stored in the order given
// (newest first; an SA-94 dump, `sa94`, oldest first).
QByteArray dump(quint32 serialBcd, char source, const QList<Rec> &hours, const QList<Rec> &events = {},
                int extraHourCount = 0, bool sa94 = false)
{
    QByteArray h(256, '\0');
    h.replace(0, 6, "DRAVL ");
    if (sa94)
        h[6] = 'A';
    for (int i = 0; i < 4; ++i)
        h[8 + i] = char(serialBcd >> (8 * i));
    h[22] = char(992 & 0xFF);
    h[23] = char(992 >> 8);
    QByteArray body(kConfig, 'c');
    const auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = char(v >> (8 * i));
    };
    quint32 offset = 256 + kConfig;
    put(32, offset);
    put(36, quint32(hours.size() + extraHourCount));
    for (const Rec &r : hours)
        body += record(r, source, 512);
    offset += quint32(hours.size()) * 512;
    for (int s = 1; s < 4; ++s) {
        put(32 + 8 * s, offset);
        put(36 + 8 * s, 0);
    }
    put(64, offset);
    put(68, quint32(events.size()));
    for (const Rec &r : events)
        body += record(r, source, 8);
    return h + body;
}

struct MergeTest : ::testing::Test {
    QTemporaryDir dir;
    QStringList said;

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QByteArray read(const QString &name)
    {
        QFile f(QDir::isAbsolutePath(name) ? name : dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    MergeOutcome merge(const QStringList &files)
    {
        return MergeArchiveDumps(sortedForMerge(files), true, [this](const QString &t) { said << t; });
    }
    static quint32 u32(const QByteArray &b, int at)
    {
        return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16
             | quint32(uchar(b[at + 3])) << 24;
    }
    // (source, day, hour) of the merged section's records.
    static QStringList records(const QByteArray &merged, int section, int size)
    {
        QStringList out;
        const quint32 offset = u32(merged, 32 + 8 * section), count = u32(merged, 36 + 8 * section);
        for (quint32 i = 0; i < count; ++i) {
            const QByteArray r = merged.mid(int(offset + i * size), size);
            out << QStringLiteral("%1%2/%3").arg(QChar(r[6])).arg(int(uchar(r[0]))).arg(int(uchar(r[3])));
        }
        return out;
    }
};

} // namespace

TEST_F(MergeTest, OneFileIsCopiedWithoutItsEmptyRecords)
{
    const QByteArray source = dump(0x00000123, 'A', {{14, 10}, {0, 9}, {14, 8}}, {{14, 7}});
    merge({write("123.dvz", source)});
    EXPECT_EQ(said, QStringList{"Файлы (1) объединены в архив ~123.dvz"});
    const QByteArray merged = read("~123.dvz");
    EXPECT_EQ(merged.left(32), source.left(32));
    EXPECT_EQ(merged.mid(256, kConfig), QByteArray(kConfig, 'c'));
    EXPECT_EQ(u32(merged, 32), 992u);
    EXPECT_EQ(records(merged, 0, 512), (QStringList{"A14/10", "A14/8"}));
    EXPECT_EQ(u32(merged, 40), 992u + 2 * 512);   // the sections follow without gaps
    EXPECT_EQ(u32(merged, 64), 992u + 2 * 512);
    EXPECT_EQ(records(merged, 4, 8), QStringList{"A14/7"});
    EXPECT_EQ(merged.size(), 992 + 2 * 512 + 8);
    EXPECT_EQ(read("123.dvz"), source);   // the source is untouched
}

TEST_F(MergeTest, RecordsAreTakenByTimeAndADumpOfAnotherMeterIsLeftOutWithAMessage)
{
    const QString older = write("a.dvz", dump(0x12345678, 'A', {{10, 5}, {9, 5}, {8, 5}, {7, 5}}, {{9, 1}, {8, 1}}));
    const QString other = write("b.dvz", dump(0x00000777, 'C', {{6, 5}}));
    const QString newer = write("c.dvz", dump(0x12345678, 'B', {{12, 5}, {11, 5}, {9, 5}}, {{12, 1}, {9, 1}}));
    const MergeOutcome out = merge({newer, other, older});
    ASSERT_TRUE(out.written);
    const QByteArray merged = read("~12345678.dvz");
    // The union by time: A's 10/5, which B lacks, goes in; A's 9/5 replaces B's oldest,
    // then A's older records follow.
    EXPECT_EQ(records(merged, 0, 512), (QStringList{"B12/5", "B11/5", "A10/5", "A9/5", "A8/5", "A7/5"}));
    EXPECT_EQ(records(merged, 4, 8), (QStringList{"B12/1", "A9/1", "A8/1"}));
    EXPECT_EQ(said, (QStringList{"Невозможно объединить файлы с разных счетчиков.\nФайл " + other
                                     + " (счетчик № 777)\nне соответствует архиву счетчика № 12345678",
                                 "Файлы (2) объединены в архив ~12345678.dvz"}));
}

TEST_F(MergeTest, AnEarlierMergeAmongTheInputsIsReadBeforeItIsReplaced)
{
    const QString plain = write("123.dvz", dump(0x123, 'A', {{8, 5}, {7, 5}}));
    const QString earlier = write("~123.dvz", dump(0x123, 'M', {{9, 5}, {8, 5}}));
    merge({earlier, plain});   // "~123.dvz" sorts last: it is the base
    EXPECT_EQ(records(read("~123.dvz"), 0, 512), (QStringList{"M9/5", "A8/5", "A7/5"}));
}

TEST_F(MergeTest, CountsPastTheEndAndSerialsThatAreNoNumbersAreHandled)
{
    // A count of 5 hourly records of which 2 are in the file.
    const QString shortDump = write("a.dvz", dump(0x123, 'A', {{8, 5}, {7, 5}}, {}, 3));
    const QString badSerial = write("b.dvz", dump(0x12AB, 'X', {{6, 5}}));
    const QString base = write("c.dvz", dump(0x123, 'B', {{9, 5}}));
    const MergeOutcome out = merge({shortDump, badSerial, base});
    ASSERT_TRUE(out.written);
    EXPECT_EQ(records(read("~123.dvz"), 0, 512), (QStringList{"B9/5", "A8/5", "A7/5"}));
    EXPECT_EQ(out.mergedCount, 2);
    EXPECT_EQ(said.first(), "Невозможно объединить файлы.\nФайл " + badSerial + "\nне содержит номера счетчика.");

    // The base itself without a number: nothing is written.
    said.clear();
    const QString badBase = write("z.dvz", dump(0x12AB, 'X', {{6, 5}}));
    EXPECT_FALSE(merge({base, badBase}).written);
    EXPECT_EQ(said.size(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("~12AB.dvz")));
}

TEST_F(MergeTest, AGivenOutputPathTakesTheMergedDumpInsteadOfTheNameBesideTheBase)
{
    const QString base = write("123.dvz", dump(0x123, 'A', {{8, 5}}));
    QTemporaryDir elsewhere;
    const QString out = elsewhere.filePath("merged.dvz");
    const MergeOutcome result = MergeArchiveDumps({base}, false, [this](const QString &t) { said << t; }, out);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.mergedPath, out);
    EXPECT_EQ(records(read(out), 0, 512), QStringList{"A8/5"});
    EXPECT_FALSE(QFile::exists(dir.filePath("~123.dvz")));
    EXPECT_TRUE(said.isEmpty());   // no closing line without report
}

// Only the files that went into the merge are counted: one that cannot be read and
// dumps of another family or model than the base are left out, each with a message.
TEST_F(MergeTest, FilesThatCannotBeReadOrAreOfAnotherModelAreLeftOutAndNotCounted)
{
    const QString base = write("d.dvz", dump(0x123, 'B', {{9, 5}}));
    QByteArray km5 = dump(0x123, 'K', {{8, 5}});
    km5.replace(0, 7, "KM-5  1");
    const QString otherFamily = write("b.dvz", km5);
    QByteArray visT = dump(0x123, 'T', {{7, 5}});
    visT[6] = 'T';
    const QString otherModel = write("c.dvz", visT);
    const QString missing = dir.filePath("a.dvz");
    const MergeOutcome out = merge({base, otherFamily, otherModel, missing});
    ASSERT_TRUE(out.written);
    EXPECT_EQ(out.mergedCount, 1);
    EXPECT_EQ(records(read("~123.dvz"), 0, 512), QStringList{"B9/5"});
    EXPECT_EQ(said, (QStringList{"Невозможно объединить архивы разных приборов.\nФайл " + otherModel
                                     + " (DRAVL T)\nне соответствует архиву DRAVL",
                                 "Невозможно объединить архивы разных приборов.\nФайл " + otherFamily
                                     + " (KM-5  1)\nне соответствует архиву DRAVL",
                                 "Невозможно открыть файл " + missing,
                                 "Файлы (1) объединены в архив ~123.dvz"}));

    // The same dumps with one of the base's model merge as ever.
    said.clear();
    const QString same = write("a.dvz", dump(0x123, 'A', {{8, 5}, {7, 5}}));
    EXPECT_EQ(merge({base, same}).mergedCount, 2);
    EXPECT_EQ(records(read("~123.dvz"), 0, 512), (QStringList{"B9/5", "A8/5", "A7/5"}));
}

TEST_F(MergeTest, Sa94ReadsThatOverlapHoldEveryRecordOnceOldestFirst)
{
    // An earlier read of days 7 to 10 and a later one of days 9 to 12, each oldest first.
    const QString earlier = write("a.dvz", dump(0x12345678, 'A', {{7, 5}, {8, 5}, {9, 5}, {10, 5}}, {}, 0, true));
    const QString later = write("b.dvz", dump(0x12345678, 'B', {{9, 5}, {10, 5}, {11, 5}, {12, 5}}, {}, 0, true));
    ASSERT_TRUE(merge({later, earlier}).written);
    // The later read is the base; the earlier one's 10/5 is newer than the base's
    // oldest and left out, its 9/5 takes the place of the base's, the older follow.
    EXPECT_EQ(records(read("~12345678.dvz"), 0, 512),
              (QStringList{"A7/5", "A8/5", "A9/5", "B10/5", "B11/5", "B12/5"}));
}

TEST_F(MergeTest, ADumpMergedWithACopyOfItselfGainsNothing)
{
    for (const bool sa94 : {false, true}) {
        SCOPED_TRACE(sa94 ? "SA-94, oldest first" : "newest first");
        const QList<Rec> hours = sa94 ? QList<Rec>{{7, 5}, {8, 5}, {9, 5}} : QList<Rec>{{9, 5}, {8, 5}, {7, 5}};
        const QByteArray source = dump(0x12345678, 'A', hours, {}, 0, sa94);
        ASSERT_TRUE(merge({write("a.dvz", source), write("b.dvz", source)}).written);
        EXPECT_EQ(read("~12345678.dvz"), source);
    }
}

// A read that holds a day's records twice (the same bytes stored again, as a read
// resumed over what it had) holds those times once: the merge keeps each of them, the
// base's first, beside the other read's older records.
TEST_F(MergeTest, ATimeOneReadHoldsTwiceIsOneRecord)
{
    const QString later = write("b.dvz", dump(0x12345678, 'B', {{10, 2}, {10, 1}, {9, 2}, {9, 1}, {9, 2}, {9, 1},
                                                              {8, 2}, {8, 1}}));
    const QString earlier = write("a.dvz", dump(0x12345678, 'A', {{9, 2}, {9, 1}, {8, 2}, {8, 1}, {7, 2}}));
    for (const QStringList &files : {QStringList{later, earlier}, QStringList{later}}) {
        SCOPED_TRACE(files.size());
        ASSERT_TRUE(merge(files).written);
        // The base's oldest record gives way to the other read's of its time.
        QStringList expected{"B10/2", "B10/1", "B9/2", "B9/1", "B8/2", files.size() == 2 ? "A8/1" : "B8/1"};
        if (files.size() == 2)
            expected << "A7/2";
        EXPECT_EQ(records(read("~12345678.dvz"), 0, 512), expected);
    }
}
