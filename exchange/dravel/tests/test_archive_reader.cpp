// readArchive against a simulated Dravel meter behind a network adapter on UDP
// loopback: the whole dump against the image the simulator builds on its own, the
// ring cases, replace and append, stop and resume, the date search and the retry rule.
#include "exchange/dravel/tests/test_archive_support.h"
#include "exchange/testsupport/outofplaceanswers.h"

#include "protocol/dumpfile.h"
#include "protocol/dumpnames.h"
#include "simulators/ptyfront.h"
#include "simulators/scenario.h"

#include "platform/clock.h"
#include "platform/testing/fulldisk.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

using namespace archivetest;
using namespace protocol;

namespace {

const QString DumpName = QStringLiteral("12345678.dvz");

TEST_F(ArchiveTest, CompleteReadingWritesTheExpectedImageAndReportsProgress)
{
    readFromWorkstation();

    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    const QByteArray got = fileBytes(path(DumpName));
    const QByteArray want = expected();
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);

    // Hand-checked header fields: magic, model, number, length, section offsets.
    const DumpHeader h = *DumpHeader::fromBytes(got);
    EXPECT_TRUE(h.hasMagic(DravelMagic));
    EXPECT_EQ(h.model, 'B');
    EXPECT_EQ(h.meterNumber(), MeterNumber);
    EXPECT_EQ(h.configLength, 992);
    EXPECT_EQ(h.flashDate.value, 8849);   // 25.05.16
    EXPECT_EQ(h.sections[0].offset, 992u);
    EXPECT_EQ(h.sections[0].count, 30u);
    EXPECT_EQ(h.sections[1].count, 39u);   // full ring: L records
    EXPECT_EQ(h.sections[1].offset, 992u + 30 * 512);
    EXPECT_EQ(h.sections[3].count, 1u);
    EXPECT_EQ(h.totals[2][0], 0.0f);       // absent heat systems
    EXPECT_EQ(h.totals[3][10], 0.0f);
    EXPECT_EQ(h.totals[1][6], 106.75f + 2.5f);

    // Progress: each section from its first change to 100, then the final message
    // is the caller's. The single yearly record posts 0 after the monthly 100.
    QList<int> sections;
    for (const Posted &p : ctx.posted) {
        EXPECT_EQ(p.msg, WM_ARCHIVE_READ);
        if (!sections.contains(int(p.l)))
            sections << int(p.l);
    }
    EXPECT_EQ(sections, (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(ctx.posted.contains(Posted{WM_ARCHIVE_READ, 100, 1}));
    EXPECT_TRUE(ctx.posted.contains(Posted{WM_ARCHIVE_READ, 0, 4}));
    EXPECT_EQ(ctx.statusText(2), QStringLiteral("Архив прочитан"));
    EXPECT_FALSE(ctx.flags_.StopRequested);
    // Over a network adapter: exchange mode on, then off again.
    EXPECT_EQ(adapter->mode(), 0);
}

TEST_F(ArchiveTest, RingsAreReadNewestFirstAcrossTheWrap)
{
    archive->setRing(HourlySection, 6, 999);    // N = 5, bit 7 clear: 5 .. 0
    archive->setRing(DailySection, 14, 9);      // full, L = 9, N = 3: 3 .. 0, 9 .. 5
    archive->setRing(EventSection, 16, 99);     // N = 15, C = 16: two blocks
    archive->setRing(MonthlySection, 11, 99);   // events case N = 10 taken below
    readFromWorkstation();
    ASSERT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);

    EXPECT_EQ(recordRequests(HourlySection).join(','), QStringLiteral("5,4,3,2,1,0"));
    EXPECT_EQ(recordRequests(DailySection).join(','), QStringLiteral("3,2,1,0,9,8,7,6,5"));
    EXPECT_EQ(recordRequests(EventSection).join(','), QStringLiteral("b8,b0"));
    EXPECT_TRUE(fileBytes(path(DumpName)) == expected());

    meter->clearRequestLog();
    archive->setRing(EventSection, 11, 99);     // N = 10, C = 11: 10, 9, 8, block at 0
    readFromWorkstation();
    EXPECT_EQ(recordRequests(EventSection).join(','), QStringLiteral("10,9,8,b0"));
    EXPECT_TRUE(fileBytes(path(DumpName)) == expected());
}

TEST_F(ArchiveTest, AbsentHeatSystemsAreNotAskedAndWrittenAsZeros)
{
    readFromWorkstation();
    for (const QString &name : meter->requestLog()) {
        if (!name.startsWith(QLatin1String("cmd/15/")) || name.startsWith(QLatin1String("cmd/15/4/")))
            continue;
        const int selector = name.split(QLatin1Char('/')).at(5).toInt();
        EXPECT_TRUE(selector == 0 || (selector & 3) < 2) << name.toStdString();
    }
    DumpReader dump;
    ASSERT_TRUE(dump.open(path(DumpName)));
    const DumpRecord first = *dump.record(HourlySection, 0);
    EXPECT_TRUE(first.systems[2].integrators == DumpSystemBlock().integrators);
    EXPECT_TRUE(first.systems[3].averages == DumpSystemBlock().averages);
    EXPECT_FALSE(first.systems[1].averages == DumpSystemBlock().averages);
}

TEST_F(ArchiveTest, OptionsLeaveOutHourlyAndEvents)
{
    ctx.flags_.ArchiveOptions.hourly = false;
    ctx.flags_.ArchiveOptions.events = false;
    readFromWorkstation();
    sim::ExpectedDumpOptions o;
    o.hourly = false;
    o.events = false;
    EXPECT_TRUE(fileBytes(path(DumpName)) == expected(o));
    EXPECT_TRUE(recordRequests(HourlySection).isEmpty());
}

TEST_F(ArchiveTest, MissingRecordsAreSkipped)
{
    archive->setMissing(MonthlySection, 2);
    readFromWorkstation();
    const DumpHeader h = *DumpHeader::fromBytes(fileBytes(path(DumpName)));
    EXPECT_EQ(h.sections[MonthlySection].count, 4u);
    EXPECT_TRUE(fileBytes(path(DumpName)) == expected());
}

// An appending reading on the same day: only records newer by (year, month, day,
// hour) are read, then the earlier dump's records follow; the earlier dump stays as .bak.
TEST_F(ArchiveTest, SameDayAppendReadsOnlyNewerRecords)
{
    archive->setInvalidEventEvery(0);   // see AppendMergesOlderEventsAfterTheNewOnes
    archive->setRing(HourlySection, 30, 31);   // 32 slots: 5 more make it wrap
    readFromWorkstation();
    ASSERT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    const QByteArray first = fileBytes(path(DumpName));

    archive->addRecords(HourlySection, 5);
    archive->setClock(archive->clock().addSecs(5 * 3600));
    meter->clearRequestLog();
    readFromWorkstation(int(ArchiveRequestBits::Append));
    ASSERT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);

    // Five new hourly records and the one that ends the section; the same-day daily
    // record is not newer, so only it is asked.
    EXPECT_EQ(recordRequests(HourlySection).size(), 6);
    EXPECT_EQ(recordRequests(DailySection).size(), 1);
    EXPECT_TRUE(fileBytes(path(QStringLiteral("12345678.bak"))) == first);

    DumpReader dump;
    ASSERT_TRUE(dump.open(path(DumpName)));
    EXPECT_EQ(dump.header().sections[HourlySection].count, 35u);
    for (uint32_t k = 0; k < 35; ++k) {
        DumpRecord want = archive->record(HourlySection, 34 - k);
        want.systems[2] = want.systems[3] = DumpSystemBlock();
        EXPECT_TRUE(dump.record(HourlySection, k)->toBytes() == want.toBytes()) << k;
    }
    DumpReader old;
    ASSERT_TRUE(old.open(path(QStringLiteral("12345678.bak"))));
    EXPECT_EQ(dump.header().sections[DailySection].count, old.header().sections[DailySection].count);
    EXPECT_TRUE(dump.record(DailySection, 0)->toBytes() == old.record(DailySection, 0)->toBytes());
    // Every event of the ring was read again; the old ones are all among them.
    EXPECT_EQ(dump.header().sections[EventSection].count, old.header().sections[EventSection].count);
}

// (Every event valid here: a block is kept or skipped by its newest event, so an
// invalid event inside a kept block would count as "older" in the merge.)
TEST_F(ArchiveTest, AppendMergesOlderEventsAfterTheNewOnes)
{
    archive->setInvalidEventEvery(0);
    archive->setRing(EventSection, 40, 39);   // full ring of 40 slots: 39 events
    readFromWorkstation();
    DumpReader before;
    ASSERT_TRUE(before.open(path(DumpName)));
    const uint32_t oldEvents = before.header().sections[EventSection].count;
    before.close();

    archive->addRecords(EventSection, 16);    // 16 newer; the 16 oldest drop out of the ring
    readFromWorkstation(int(ArchiveRequestBits::Append));
    ASSERT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    DumpReader dump;
    ASSERT_TRUE(dump.open(path(DumpName)));
    const uint32_t count = dump.header().sections[EventSection].count;
    // Newest first, no duplicates, nothing lost: the old events the ring no longer
    // holds come after the last new one.
    QList<QByteArray> seen;
    for (uint32_t i = 0; i < count; ++i) {
        const QByteArray e = dump.event(i)->toBytes();
        EXPECT_FALSE(seen.contains(e)) << i;
        seen << e;
        if (i > 0) {
            EXPECT_TRUE(exchange::isOlderEvent(reinterpret_cast<const uint8_t *>(e.constData()),
                                             reinterpret_cast<const uint8_t *>(seen.at(int(i) - 1).constData())))
                << i;
        }
    }
    DumpReader old;
    ASSERT_TRUE(old.open(path(QStringLiteral("12345678.bak"))));
    for (uint32_t i = 0; i < oldEvents; ++i)
        EXPECT_TRUE(seen.contains(old.event(i)->toBytes())) << i;
    EXPECT_EQ(dump.event(0)->toBytes(), archive->event(55).toBytes());
}

TEST_F(ArchiveTest, AppendToAForeignFileReplacesIt)
{
    writeFile(path(DumpName), QByteArray(2000, 'x'));
    readFromWorkstation(int(ArchiveRequestBits::Append));
    EXPECT_TRUE(fileBytes(path(DumpName)) == expected());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("12345678.bak"))));
}

// Stopping in the daily section leaves <name>.part and <name>.dat pointing at the
// daily section and the next record; the resumed reading ends with the same dump.
TEST_F(ArchiveTest, StopInDailySectionThenResumeEndsIdentical)
{
    ctx.onStatus = [&](int, const QString &text) {
        if (text.contains(QStringLiteral("Чтение суточного архива 33/")))
            ctx.flags_.StopRequested.stopRunning();
    };
    readFromWorkstation();
    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveStoppedByUser);
    EXPECT_FALSE(ctx.flags_.StopRequested);
    EXPECT_FALSE(QFileInfo::exists(path(DumpName)));
    ASSERT_TRUE(QFileInfo::exists(path(QStringLiteral("12345678.dvz.part"))));
    const std::optional<ResumeState> state =
        ResumeState::fromBytes(fileBytes(path(QStringLiteral("12345678.dvz.dat"))).left(ResumeState::Size));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->section, DailySection);
    // Daily ring: N = 49 mod 40 = 9, so index 33 is the k = 16th newest.
    EXPECT_EQ(state->nextIndex, 16u);
    EXPECT_EQ(state->count, 39u);
    EXPECT_EQ(state->newestIndex, 9u);
    EXPECT_EQ(state->lastIndex, 39u);

    ctx.onStatus = nullptr;
    meter->clearRequestLog();
    readFromWorkstation();
    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    EXPECT_TRUE(fileBytes(path(DumpName)) == expected());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("12345678.dvz.part"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("12345678.dvz.~dat"))));   // went with the reading
    // The resumed reading asked no configuration and started at the saved record.
    EXPECT_FALSE(meter->requestLog().contains(QStringLiteral("formula/0")));
    EXPECT_EQ(recordRequests(DailySection).value(0), QStringLiteral("33"));
    EXPECT_TRUE(recordRequests(HourlySection).isEmpty());
}

// "Стоп!" while a record's request waits for an answer that does not come ends that
// wait in the slice where the stop comes, not at the wait's time-out (1 s): the record
// in flight was the last asked and the read ends stopped; the request that switches the
// adapter's exchange mode off still goes out after it. The stop comes at a moment of the
// manual clock: nothing races.
TEST_F(ArchiveTest, AStopDuringAWaitEndsItAtOnceAndTheClosingRequestStillRuns)
{
    ManualClock clock;
    setClock(&clock);
    qint64 stopAt = -1;
    ctx.link_.stopRequested = [&] {
        if (stopAt >= 0 && clock.tickMs() >= stopAt)
            ctx.flags_.StopRequested.stopRunning();   // the operator's click, at that moment
        return bool(ctx.flags_.StopRequested);
    };
    ctx.onStatus = [&](int, const QString &text) {
        if (stopAt < 0 && text.contains(QStringLiteral("Чтение суточного архива 33/"))) {
            meter->setFaults([] { sim::Faults f; f.silence = true; return f; }());
            stopAt = clock.tickMs() + 300;
        }
    };
    readFromWorkstation();
    const qint64 ended = clock.tickMs();
    setClock(nullptr);

    ASSERT_GE(stopAt, 0);
    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveStoppedByUser);
    EXPECT_FALSE(ctx.flags_.StopRequested);
    EXPECT_GE(ended, stopAt);
    EXPECT_LT(ended, stopAt + 200);   // the wait's time-out would have ended it 700 ms later
    const QStringList daily = recordRequests(DailySection);
    ASSERT_FALSE(daily.isEmpty());
    EXPECT_EQ(daily.last(), QStringLiteral("33"));
    EXPECT_EQ(daily.count(QStringLiteral("33")), 1);
    EXPECT_EQ(adapter->mode(), 0);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("12345678.dvz.part"))));
}

// One answer of a reading out of its place on a datagram line, whose record answers
// repeat no record: held past the window after its try (the wait 1 s, the window 2 s,
// held 3.5 s), seconds late, from another meter, sent twice (right behind, or into the
// next request's wait), or sent twice with the copy taken for the next request's whose
// own answer comes only after that wait (the line is then found out of step at the
// request after it: the record kept before is read again). Taken for the next record's,
// it would shift every record after it. The dump is the clean reading's, or the reading ends with its reason; never
// "Архив прочитан" over a dump that differs. On the manual clock: nothing races.
TEST_F(ArchiveTest, AnAnswerOutOfItsPlaceNeverGivesAnotherRecordsBytes)
{
    const auto cases = testsupport::outOfPlaceAnswers({{"held 3.5 s", 3500}, {"seconds late", 7000}});
    const QByteArray clean = expected();
    // One clock for every case: the simulator's late answers keep their time. A clock of
    // each case's own would start again at 0 under a meter still busy until the last
    // case's late answer, and between the cases the real clock's time would decide
    // whether that answer goes out.
    ManualClock clock;
    setClock(&clock);
    for (const testsupport::OutOfPlaceAnswer &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path(DumpName));
        bool faulted = false;
        ctx.onStatus = [&](int, const QString &text) {
            if (!faulted && text.contains(QStringLiteral("Чтение часового архива"))) {
                meter->queueFaults(c.fault);
                if (c.next)
                    meter->queueFaults(*c.next);
                faulted = true;
            }
        };
        readFromWorkstation();
        ctx.onStatus = {};
        EXPECT_TRUE(faulted);
        if (ctx.flags_.ArchiveResult == ArchiveRead) {
            EXPECT_TRUE(fileBytes(path(DumpName)) == clean);
            EXPECT_EQ(ctx.statusText(2), QStringLiteral("Архив прочитан"));
        } else {
            EXPECT_NE(ctx.statusText(2), QStringLiteral("Архив прочитан"));
        }
        EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveRead) << "a single answer out of place is retried";
        ctx.flags_.ArchiveResult = -1;
    }
    setClock(nullptr);
}

TEST_F(ArchiveTest, StopDuringResumedReadingKeepsResumeFiles)
{
    int stops = 0;
    ctx.onStatus = [&](int, const QString &text) {
        if ((stops == 0 && text.contains(QStringLiteral("Чтение часового архива 20/")))
            || (stops == 1 && text.contains(QStringLiteral("Чтение суточного архива 30/")))) {
            ++stops;
            ctx.flags_.StopRequested.stopRunning();
        }
    };
    readFromWorkstation();
    readFromWorkstation();
    ASSERT_EQ(stops, 2);
    const std::optional<ResumeState> state =
        ResumeState::fromBytes(fileBytes(path(QStringLiteral("12345678.dvz.dat"))).left(ResumeState::Size));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->section, DailySection);
    EXPECT_EQ(state->nextIndex, 19u);
    ctx.onStatus = nullptr;
    readFromWorkstation();
    EXPECT_TRUE(fileBytes(path(DumpName)) == expected());
}

// A replacing reading that fails leaves the earlier dump untouched.
TEST_F(ArchiveTest, FailedReplaceKeepsTheEarlierDump)
{
    const QByteArray earlier = QByteArray("DRAVL ") + QByteArray(1500, '\x11');
    writeFile(path(DumpName), earlier);
    ctx.onStatus = [&](int, const QString &text) {
        if (text.contains(QStringLiteral("Чтение месячного архива"))) {
            sim::Faults f;
            f.badCheck = true;
            meter->setFaults(f);
        }
    };
    readFromWorkstation();
    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveReadError);
    EXPECT_TRUE(fileBytes(path(DumpName)) == earlier);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("12345678.dvz.part"))));
    EXPECT_TRUE(ctx.log_.memoContains(QStringLiteral("Ошибка чтения")));
}

// The disk fills during the monthly section: the reading ends at once with the write
// error in the log and as its result, the earlier dump stays under its name (no .bak),
// no working file is left, and what was read waits as <name>.part for the next reading,
// which ends with the whole dump.
TEST_F(ArchiveTest, AFullDiskEndsTheReadingKeepsTheEarlierDumpAndStaysResumable)
{
    // Room for one record and a little more: the resume state still fits and the reading
    // can be taken up. Room for one record only: the state finds none either, and no
    // .part is left without the .dat that would take it up.
    struct Case { const char *name; qint64 room; bool resumable; };
    for (const Case &c : {Case{"the state fits", DumpRecord::Size + 100, true},
                          Case{"no room for the state", DumpRecord::Size, false}}) {
        SCOPED_TRACE(c.name);
        const QByteArray earlier = QByteArray("DRAVL ") + QByteArray(1500, '\x11');
        writeFile(path(DumpName), earlier);
        std::optional<fulldisk::SimulatedFullDisk> full;
        ctx.onStatus = [&](int, const QString &text) {
            if (!full && text.contains(QStringLiteral("Чтение месячного архива")))
                full.emplace(c.room);
        };
        readFromWorkstation();
        full.reset();

        EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveWriteError);
        EXPECT_TRUE(ctx.log_.memoContains(QStringLiteral("Ошибка записи файла 12345678.dvz: нет места на диске")));
        EXPECT_TRUE(fileBytes(path(DumpName)) == earlier);
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("12345678.bak"))));
        EXPECT_EQ(fulldisk::tempsIn(ctx.folder), QStringList());
        if (c.resumable) {
            const std::optional<ResumeState> state =
                ResumeState::fromBytes(fileBytes(path(QStringLiteral("12345678.dvz.dat"))).left(ResumeState::Size));
            ASSERT_TRUE(state);
            EXPECT_EQ(state->section, MonthlySection);
            EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("12345678.dvz.part"))));
        } else {
            EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("12345678.dvz.part"))));
            EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("12345678.dvz.dat"))));
        }

        ctx.onStatus = nullptr;
        readFromWorkstation();
        EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
        EXPECT_TRUE(fileBytes(path(DumpName)) == expected());
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("12345678.dvz.*")}, QDir::Files), QStringList());
    }
}

// A stopped appending reading leaves the earlier dump as it was; resumed, it ends
// with the same file as an appending reading that was never stopped.
TEST_F(ArchiveTest, StoppedAppendKeepsTheEarlierDumpAndResumes)
{
    archive->setInvalidEventEvery(0);
    readFromWorkstation();
    const QByteArray first = fileBytes(path(DumpName));
    QTemporaryDir other;
    writeFile(other.filePath(DumpName), first);
    archive->addRecords(HourlySection, 5);
    archive->setClock(archive->clock().addSecs(5 * 3600));

    ctx.onStatus = [&](int, const QString &text) {
        if (text.contains(QStringLiteral("Чтение суточного архива")))
            ctx.flags_.StopRequested.stopRunning();
    };
    readFromWorkstation(int(ArchiveRequestBits::Append));
    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveStoppedByUser);
    EXPECT_TRUE(fileBytes(path(DumpName)) == first);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("12345678.dvz.part"))));
    ctx.onStatus = nullptr;
    readFromWorkstation(int(ArchiveRequestBits::Append));
    ASSERT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    EXPECT_TRUE(fileBytes(path(QStringLiteral("12345678.bak"))) == first);

    ctx.folder = other.path() + QLatin1Char('/');
    readFromWorkstation(int(ArchiveRequestBits::Append));
    ASSERT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    EXPECT_TRUE(fileBytes(path(DumpName)) == fileBytes(other.filePath(DumpName)));
}

// A new reading stopped, then a complete dump put in place (restored, copied from a
// collector) before the next reading, which appends: the new reading goes on where it
// stopped and its records are joined with the dump's, each once, never appended as
// bytes; the dump ends as an appending reading that was never stopped leaves it.
TEST_F(ArchiveTest, ResumeBesideADumpThatAppearedJoinsThemByRecords)
{
    archive->setInvalidEventEvery(0);
    // Records stamped with the hour they end (1 ... 24), as the meter stamps them: a
    // record without a time is a damaged one, which no join keeps.
    archive->setStory(QDate(2020, 1, 1));
    // The earlier dump, read elsewhere; since then the meter has recorded five more hours.
    const QString here = ctx.folder;
    QTemporaryDir elsewhere, unbroken;
    ctx.folder = elsewhere.path() + QLatin1Char('/');
    readFromWorkstation();
    ASSERT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    const QByteArray earlier = fileBytes(elsewhere.filePath(DumpName));
    archive->addRecords(HourlySection, 5);
    archive->setClock(archive->clock().addSecs(5 * 3600));

    // A new reading here, stopped in the daily section; then the earlier dump is put
    // here, and where the same reading runs unbroken.
    ctx.folder = here;
    ctx.onStatus = [&](int, const QString &text) {
        if (text.contains(QStringLiteral("Чтение суточного архива")))
            ctx.flags_.StopRequested.stopRunning();
    };
    readFromWorkstation();
    ASSERT_EQ(ctx.flags_.ArchiveResult, ArchiveStoppedByUser);
    ASSERT_TRUE(QFileInfo::exists(path(QStringLiteral("12345678.dvz.part"))));
    ctx.onStatus = nullptr;
    writeFile(path(DumpName), earlier);
    writeFile(unbroken.filePath(DumpName), earlier);

    meter->clearRequestLog();
    readFromWorkstation(int(ArchiveRequestBits::Append));
    ASSERT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    EXPECT_TRUE(recordRequests(HourlySection).isEmpty());   // it went on in the daily section
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("12345678.dvz.part"))));
    EXPECT_TRUE(fileBytes(path(QStringLiteral("12345678.bak"))) == earlier);

    ctx.folder = unbroken.path() + QLatin1Char('/');
    readFromWorkstation(int(ArchiveRequestBits::Append));
    ASSERT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    const QByteArray joined = fileBytes(path(DumpName));
    const QByteArray wanted = fileBytes(unbroken.filePath(DumpName));
    EXPECT_EQ(joined.size(), wanted.size());
    EXPECT_TRUE(joined == wanted);
    // Each hour once: the five new ones ahead of the earlier dump's thirty.
    EXPECT_EQ(DumpHeader::fromBytes(joined)->sections[HourlySection].count, 35u);
}

// A part of a reading of other sections (the events left out) is not continued by a
// reading that takes them: it is set aside with a log line, and the reading starts anew.
TEST_F(ArchiveTest, APartOfAnotherReadingIsSetAsideNeverSpliced)
{
    ctx.flags_.ArchiveOptions.events = false;
    ctx.onStatus = [&](int, const QString &text) {
        if (text.contains(QStringLiteral("Чтение суточного архива")))
            ctx.flags_.StopRequested.stopRunning();
    };
    readFromWorkstation();
    ASSERT_EQ(ctx.flags_.ArchiveResult, ArchiveStoppedByUser);
    const QByteArray part = fileBytes(path(QStringLiteral("12345678.dvz.part")));
    ASSERT_FALSE(part.isEmpty());
    ctx.onStatus = nullptr;

    ctx.flags_.ArchiveOptions.events = true;
    ctx.log_.clear();
    readFromWorkstation();
    ASSERT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    EXPECT_TRUE(fileBytes(path(DumpName)) == expected());
    const QStringList aside = QDir(ctx.folder).entryList({QStringLiteral("12345678.dvz.part.*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(fileBytes(path(aside.first())) == part);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("12345678.dvz.part"))));
    EXPECT_TRUE(ctx.log_.memoContains(QStringLiteral("Файл 12345678.dvz.part не относится к этому чтению: он отложен как ")
                                      + aside.first()));
}

// A reading that ends before any record leaves no dump and no resume files.
TEST_F(ArchiveTest, ReadingThatEndsInTheConfigurationLeavesNothing)
{
    ManualClock clock;
    setClock(&clock);
    meter->setUnanswered({QStringLiteral("limits/3/2")});
    readFromWorkstation();
    setClock(nullptr);
    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveReadError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(ArchiveTest, RefusedSpeedSwitchGivesNoLinkAndNoFile)
{
    front->stop();
    sim::PtyFront line(0);
    line.addDevice(meter);
    QString error;
    ASSERT_TRUE(line.start(&error)) << error.toStdString();
    ManualClock clock;
    setClock(&clock);
    meter->setUnanswered({QStringLiteral("speed/2")});
    ctx.link_.answerTurns = 5;   // ten unanswered tries: keep each one short
    LinkSettings &l = ctx.link_.settings;
    l.comPort = 7;
    l.serialProtocol = 1;
    l.archiveSpeedIndex = 2;
    ctx.link_.comPortMap().set(7, line.slavePath());
    ASSERT_EQ(ctx.link_.openComPort(9600), 0);
    writeFile(path(DumpName), QByteArray("earlier"));
    ctx.flags_.ArchivePending = true;
    reader->readArchive(qint32(MeterNumber), 0);
    setClock(nullptr);
    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveNoLink);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{DumpName});
    EXPECT_EQ(fileBytes(path(DumpName)), QByteArray("earlier"));
    ctx.link_.closeAllPorts();
    line.stop();
}

TEST_F(ArchiveTest, ElevenFailedTriesEndTheReading)
{
    ctx.onStatus = [&](int, const QString &text) {
        if (text.contains(QStringLiteral("Чтение годового архива"))) {
            sim::Faults f;
            f.badCheck = true;
            meter->setFaults(f);
            meter->clearRequestLog();
        }
    };
    readFromWorkstation();
    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveReadError);
    EXPECT_EQ(recordRequests(YearlySection).size(), 11);
}

TEST_F(ArchiveTest, DateSearchFaultGivesArchiveFault)
{
    ctx.flags_.ArchivePeriod = ArchivePeriod::fromDates(QDate(2024, 3, 5), QDate(2024, 4, 10));
    archive->setSearchFault(true);
    readFromWorkstation(int(ArchiveRequestBits::DateRange));
    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveDamaged);
    EXPECT_EQ(archiveReadResultText(ctx.flags_.ArchiveResult), QStringLiteral("Сбой в архиве"));
    const QString name = QStringLiteral("12345678_050324_100424.dvz");
    const QByteArray kept = fileBytes(path(name));
    ASSERT_EQ(kept.size(), 992);   // header and configuration, no section completed
    EXPECT_FALSE(QFileInfo::exists(path(name + QStringLiteral(".part"))));
    EXPECT_FALSE(QFileInfo::exists(path(name + QStringLiteral(".dat"))));
}

TEST_F(ArchiveTest, DateRangeReadsFromTheFoundIndexes)
{
    // Daily records are dated 15.03.24 back to 06.02.24 (39 in a full ring); the
    // search finds the newest record on or before each date.
    ctx.flags_.ArchivePeriod = ArchivePeriod::fromDates(QDate(2024, 3, 1), QDate(2024, 3, 10));
    readFromWorkstation(int(ArchiveRequestBits::DateRange));
    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    DumpReader dump;
    ASSERT_TRUE(dump.open(path(QStringLiteral("12345678_010324_100324.dvz"))));
    EXPECT_EQ(dump.header().sections[DailySection].count, 10u);
    const DumpStamp newest = dump.record(DailySection, 0)->stamp();
    const DumpStamp oldest = dump.record(DailySection, 9)->stamp();
    EXPECT_EQ(newest.day, 10);
    EXPECT_EQ(oldest.day, 1);
}

TEST_F(ArchiveTest, OperatorIsAskedWhenTheFileExists)
{
    readFromWorkstation();
    const QByteArray first = fileBytes(path(DumpName));

    prompts.answers = {Prompter::Cancel};
    readAsOperator();
    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveStoppedByUser);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked.at(0).caption, QStringLiteral("Чтение архива"));
    EXPECT_EQ(prompts.asked.at(0).text,
              QStringLiteral("Файл уже существует. Заменить?\n   Да - заменить, Нет - дописать."));
    EXPECT_EQ(prompts.asked.at(0).buttons, Prompter::YesNoCancel);
    EXPECT_EQ(ctx.windowShown, 1);
    EXPECT_TRUE(fileBytes(path(DumpName)) == first);

    prompts.answers = {Prompter::No};   // append
    readAsOperator();
    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveRead);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("12345678.bak"))));
}

TEST_F(ArchiveTest, SilentMeterGivesNoLinkAndNoFile)
{
    ManualClock clock;   // the answer waits pass on it, not in real time
    setClock(&clock);
    meter->setUnanswered({QStringLiteral("version")});
    readFromWorkstation();
    setClock(nullptr);
    EXPECT_EQ(ctx.flags_.ArchiveResult, ArchiveNoLink);
    EXPECT_FALSE(QFileInfo::exists(path(DumpName)));
    EXPECT_EQ(meter->requestLog().count(QStringLiteral("version")), 5);   // 4 + 1 tries
}

TEST_F(ArchiveTest, AnUnansweredAdapterIsNoLinkNeverAStopOfTheUser)
{
    // A reading runs with polling off (the fixture's context says so): the adapter's
    // mode request that goes unanswered is tried again, and a silent adapter ends the
    // reading with "Нет связи"; only the user stops it.
    ManualClock clock;   // the answer waits pass on it, not in real time
    setClock(&clock);
    struct Case {
        const char *name;
        int unansweredModeRequests;
        int result;
    };
    auto modeRequests = [&] {
        int n = 0;
        for (const QByteArray &r : adapter->requests())
            n += sim::DravelMeter::requestName(r) == QStringLiteral("mode/1");
        return n;
    };
    for (const Case &c : {Case{"the first mode request unanswered", 1, ArchiveRead},
                          Case{"the adapter silent", 10, ArchiveNoLink}}) {
        SCOPED_TRACE(c.name);
        const int before = modeRequests();
        for (int k = 0; k < c.unansweredModeRequests; ++k)
            adapter->queueFaults([] { sim::Faults f; f.silence = true; return f; }());
        readFromWorkstation();
        EXPECT_EQ(ctx.flags_.ArchiveResult, c.result);
        EXPECT_EQ(modeRequests() - before, c.unansweredModeRequests + (c.result == ArchiveRead ? 1 : 0));
        EXPECT_FALSE(ctx.memo().memoContains(QStringLiteral("Прервано пользователем")));
        ctx.memo().clear();
    }
    setClock(nullptr);
}

} // namespace

namespace {

TEST(ArchiveScenario, KeysBuildTheMetersArchives)
{
    const QString text = QStringLiteral(
        "[device]\nkind = dravel\nnumber = 17\ntransport = udp\n"
        "archive.events = 20/16\narchive.eventstep = 5\narchive.hourly = 3/10\n"
        "archive.clock = 01.02.24 10:15:00\narchive.badevents = 4\n");
    QList<sim::DeviceSpec> specs;
    QString error;
    ASSERT_TRUE(sim::parseScenario(text, specs, &error)) << error.toStdString();
    const std::shared_ptr<sim::SimulatedDevice> device = sim::makeDevice(specs.at(0), &error);
    ASSERT_TRUE(device) << error.toStdString();
    const auto archive = static_cast<sim::DravelMeter &>(*device).archive();
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->ring(HourlySection).count(), 3u);
    EXPECT_EQ(archive->ring(EventSection).count(), 15u);   // full: L = 15
    const DumpStamp newestHour = archive->record(HourlySection, 2).stamp();
    EXPECT_EQ(newestHour.day, 1);
    EXPECT_EQ(newestHour.hour, 10);
    EXPECT_EQ(archive->event(3).stamp.day, 0);   // every fourth event invalid
    // Events 5 minutes apart (and a few seconds of drift).
    EXPECT_EQ(archive->event(19).stamp.minute, (archive->event(18).stamp.minute + 5) % 60);

    specs.clear();
    ASSERT_TRUE(sim::parseScenario(QStringLiteral("[device]\nkind = dravel\ntransport = udp\narchive.hourly = 5\n"),
                                   specs, &error));
    EXPECT_FALSE(sim::makeDevice(specs.at(0), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("archive.hourly"))) << error.toStdString();
}

} // namespace
