// The KM-5 archive reading against a simulated meter: the .km5 it writes must be the
// image the simulator builds from its own rings, byte for byte.
#include "exchange/km5/tests/familytestsupport.h"
#include "exchange/testsupport/outofplaceanswers.h"

#include "exchange/km5/km5archivereader.h"
#include "exchange/link/modem.h"
#include "platform/testing/fulldisk.h"
#include "platform/testing/samebytes.h"
#include "protocol/dumprecords.h"
#include "protocol/messages.h"
#include "simulators/hayesmodem.h"
#include "simulators/km5.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

using namespace exchange;
using namespace familytest;

namespace {

constexpr quint32 MeterNumber = 12345678;
constexpr int Replace = 1;        // KM-5 family code alone
constexpr int Append = 1 | 4;     // with the append bit

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Section {
    quint32 offset, count;
};

Section sectionOf(const QByteArray &dump, int h)
{
    auto u32 = [&](int at) {
        return quint32(quint8(dump.at(at))) | quint32(quint8(dump.at(at + 1))) << 8
            | quint32(quint8(dump.at(at + 2))) << 16 | quint32(quint8(dump.at(at + 3))) << 24;
    };
    return {u32(32 + 8 * h), u32(36 + 8 * h)};
}

// The entries of one section, as bytes.
QByteArray sectionBytes(const QByteArray &dump, int h)
{
    const Section s = sectionOf(dump, h);
    return dump.mid(int(s.offset), int(s.count) * (h == 4 ? 8 : 512));
}

struct Km5Archive : FamilyTest {
    void SetUp() override
    {
        FamilyTest::SetUp();
        meter = std::make_shared<sim::Km5Meter>(MeterNumber);
        plugIn(meter);
        dumpPath = dir.filePath(QStringLiteral("12345678.km5"));
        // Dump files get the real time as their last write: the clock agrees, so no
        // dated copy falls due unless a test moves the clock on.
        clock.setNow(QDateTime::currentDateTime());
    }
    // One reading; `fromWorkstation` as for a WM_ARCHIVE_READ request (no questions).
    int read(int request, bool fromWorkstation = true)
    {
        ctx.flags_.ArchivePending = fromWorkstation;
        km5::Km5ArchiveReader reader(ctx);
        reader.readArchive(qint32(MeterNumber), request);
        EXPECT_FALSE(ctx.flags_.StopRequested);
        return ctx.flags_.ArchiveResult;
    }
    QByteArray dump() const { return fileBytes(dumpPath); }
    // A reading (replacing the dump) with the case's answers out of their place from the
    // request the log shows as `place` on.
    int readWithAnswerOutOfPlace(const testsupport::LoggedRequest &place, const testsupport::OutOfPlaceAnswer &c)
    {
        QFile::remove(dumpPath);
        testsupport::NthText request{QString::fromUtf8(place.logged), place.occurrence};
        ctx.memo().onLine = [&](const QString &text) {
            if (request(text))
                testsupport::queueOutOfPlace(*meter, c);
        };
        const int result = read(Replace);
        ctx.memo().onLine = {};
        meter->clearFaults();
        EXPECT_TRUE(request.reached);
        return result;
    }
    QList<int> heardCommands() const
    {
        QList<int> out;
        for (const QByteArray &r : meter->requests())
            out.append(quint8(r.at(4)));
        return out;
    }
    // Ring indexes of the record requests of one section, in order.
    QList<int> recordIndexes(int section) const
    {
        QList<int> out;
        for (const QByteArray &r : meter->requests()) {
            if (quint8(r.at(4)) == 65 && r.at(5) == section)
                out.append(quint8(r.at(6)) | quint8(r.at(7)) << 8);
        }
        return out;
    }
    // Files in the archive folder other than the dump, its .bak and bd_bak.
    QStringList strayFiles() const
    {
        QStringList out = QDir(dir.path()).entryList(QDir::Files);
        out.removeAll(QStringLiteral("12345678.km5"));
        out.removeAll(QStringLiteral("12345678.bak"));
        out.removeAll(QStringLiteral("ZoveZuve.db"));
        out.removeAll(QStringLiteral("ZoveZuve.db-wal"));
        out.removeAll(QStringLiteral("ZoveZuve.db-shm"));
        return out;
    }
    void stopWhen(int section, int percent)
    {
        ctx.onPost = [this, section, percent](const Posted &p) {
            if (p.msg == protocol::WM_ARCHIVE_READ && p.l == section && p.w >= percent)
                ctx.flags_.StopRequested.stopRunning();
        };
    }
    static sim::Faults silence()
    {
        sim::Faults f;
        f.silence = true;
        return f;
    }

    std::shared_ptr<sim::Km5Meter> meter;
    QString dumpPath;
    std::optional<fulldisk::SimulatedFullDisk> full;

    // The meter moved behind a Hayes modem on COM7, the modem set up; read() calls the
    // meter, reads as the workstation asks and hangs up, as the exchange program does.
    struct ModemCall {
        explicit ModemCall(Km5Archive &t) : test(t)
        {
            test.front.reset();
            test.ctx.link_.closeAllPorts();
            modem.addDevice(test.meter);
            QString error;
            ready = modem.start(&error);
            EXPECT_TRUE(ready) << error.toStdString();
            test.ctx.link_.comPortMap().set(ComPort, modem.slavePath());
            test.ctx.link_.settings.modemType = 1;
            ready = ready && test.ctx.link_.openComPort(9600) == 0;
            EXPECT_TRUE(ready);
        }
        ~ModemCall()
        {
            test.ctx.link_.closeAllPorts();
            test.ctx.link_.settings.modemType = 0;
            modem.stop();
        }
        int read(int request)
        {
            ModemDialogue &dialogue = test.ctx.link_.modem();
            dialogue.callState = dialogue.dial(QStringLiteral("5551234")) ? 1 : 0;
            EXPECT_EQ(dialogue.callState, 1);
            const int result = test.read(request);
            dialogue.hangUp();
            return result;
        }

        Km5Archive &test;
        sim::HayesModemFront modem{9600};
        bool ready = false;
    };
};

TEST_F(Km5Archive, ReadsEveryRingNewestFirstIntoTheMetersImage)
{
    struct Case {
        const char *version;
        int scheme;
        int rings[5][2];
        int clockCommand;   // 95, or 44 with item 0
    };
    const Case cases[] = {
        // Wrapped hourly and event rings: newest at 29 and 19.
        {"02.10", 0, {{130, 100}, {10, 100}, {3, 48}, {1, 10}, {120, 100}}, 95},
        // An older meter, a scheme outside the map, an empty yearly ring.
        {"02.09", 9, {{5, 1000}, {40, 40}, {13, 12}, {0, 10}, {3, 100}}, 44},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        QFile::remove(dumpPath);
        meter->clearLog();
        ctx.posted.clear();
        meter->setVersion(c.version);
        meter->setScheme(quint8(c.scheme));
        for (int h = 0; h < 5; ++h)
            meter->setRing(h, c.rings[h][0], c.rings[h][1]);

        EXPECT_EQ(read(Replace), protocol::ArchiveRead);
        const QByteArray written = dump();
        EXPECT_TRUE(sameBytes(written, meter->expectedDump({})));
        EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(QLatin1Char(' ')).toStdString();

        const QList<int> commands = heardCommands();
        EXPECT_EQ(commands.at(0), 9);
        EXPECT_EQ(commands.at(1), c.clockCommand);
        EXPECT_EQ(meter->requests().at(1).at(5), 0);
        EXPECT_EQ(commands.count(95), c.clockCommand == 95 ? 1 : 0);
        EXPECT_EQ(ctx.status[2], QStringLiteral("Архив прочитан"));
        EXPECT_EQ(ctx.status[1], QStringLiteral(" "));
    }

    // The second case's empty yearly section still has its place: where the monthly ended.
    const QByteArray written = dump();
    EXPECT_EQ(sectionOf(written, 3).count, 0u);
    EXPECT_EQ(sectionOf(written, 3).offset, sectionOf(written, 2).offset + 12 * 512);
    EXPECT_EQ(written.at(12), char(63));
}

// One answer of a reading out of its place on the KM-5's serial line, plain or over a
// telephone call through a Hayes modem: just past its wait, past the window after its
// try, seconds late, under another meter's number, or sent twice (right behind, into the
// next request's wait, or taken for the next request's whose own answer comes after
// that wait). Taken for another record's, it would put that record's bytes in the wrong
// place. The dump is the meter's image, or the reading ends with its reason; never
// "Архив прочитан" over a dump that differs. On the manual clock: nothing races.
TEST_F(Km5Archive, AnAnswerOutOfItsPlaceNeverGivesAnotherRecordsBytes)
{
    const auto cases = testsupport::outOfPlaceAnswers({{"just past the wait", 700}, {"past the drop window", 3500}, {"seconds late", 7000}});
    meter->setRing(0, 40, 100);
    meter->setRing(1, 10, 50);
    clock.stepMs = 5;
    for (const bool overModem : {false, true}) {
        std::optional<ModemCall> call;
        if (overModem) {
            call.emplace(*this);
            ASSERT_TRUE(call->ready);
        }
        for (const testsupport::OutOfPlaceAnswer &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (overModem ? ", modem" : ", RS-232"));
            QFile::remove(dumpPath);
            bool faulted = false;
            ctx.onStatus = [&](int, const QString &text) {
                if (!faulted && text.contains(QStringLiteral("Чтение часового архива 30/"))) {
                    testsupport::queueOutOfPlace(*meter, c);
                    faulted = true;
                }
            };
            const int result = call ? call->read(Replace) : read(Replace);
            ctx.onStatus = {};
            ASSERT_TRUE(faulted);
            testsupport::expectCleanDumpOrReason(result, ctx.status[2], dump(), meter->expectedDump({}));
        }
    }
}

// The same answers out of their place beside the records' middle: a block of the
// configuration that goes into the dump, a section's header, the hourly section's last
// record (followed by the daily header, which alone can find the line out of step), an
// event, the event before the last and the last one, the reading's last item (which no
// request follows: only the watch of the line after it can find it out of step). The
// item is asked again, with the one kept before it; the dump is the meter's image, or
// the reading ends with its reason.
TEST_F(Km5Archive, AnAnswerOutOfItsPlaceInTheConfigurationAHeaderALastRecordOrAnEventNeverGivesAnotherItemsBytes)
{
    const auto cases = testsupport::outOfPlaceAnswers({{"past the drop window", 3500}, {"seconds late", 7000}});
    meter->setRing(0, 40, 100);
    meter->setRing(1, 10, 50);
    meter->setRing(4, 10, 100);
    clock.stepMs = 5;
    const testsupport::LoggedRequest places[] = {
        {"an EEPROM block", "Чтение EEPROM:", 5},
        {"the daily section's header", "Запрос заголовка архива:", 2},
        {"the hourly section's last record", "Запрос записи архива (общие):", 40},
        {"an event", "Запрос записи архива событий:", 3},
        {"the event before the last", "Запрос записи архива событий:", 9},
        {"the last event", "Запрос записи архива событий:", 10},
    };
    for (const auto &place : places) {
        for (const testsupport::OutOfPlaceAnswer &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + place.what);
            const int result = readWithAnswerOutOfPlace(place, c);
            testsupport::expectCleanDumpOrReason(result, ctx.status[2], dump(), meter->expectedDump({}));
        }
    }
}

// The same answers out of their place at a section's header that follows another header
// (the hourly section left out): taken from the copy of the hourly header's answer, the
// daily header would give the daily records another section's ring, its own answer
// coming only in the first record's wait. A header counts only once the line stayed in
// step through it and the item after it: asked again there, it must give the same ring.
// The dump is the meter's image, or the reading ends with the reason (the ring it was
// read by was another answer's); never "Архив прочитан" over a dump that differs.
TEST_F(Km5Archive, AnAnswerOutOfItsPlaceAtAHeaderAfterAHeaderNeverGivesTheRecordsAnotherRing)
{
    const auto cases = testsupport::outOfPlaceAnswers({{"past the drop window", 3500}, {"seconds late", 7000}});
    meter->setRing(0, 40, 100);
    meter->setRing(1, 45, 50);   // the hourly ring's indexes are the daily's too
    meter->setRing(4, 10, 100);
    clock.stepMs = 5;
    ctx.flags_.ArchiveOptions.hourly = false;
    const QByteArray clean = meter->expectedDump({false, true, {}});
    const testsupport::LoggedRequest places[] = {
        {"the hourly header, the daily one after it", "Запрос заголовка архива:", 1},
        {"the daily header", "Запрос заголовка архива:", 2},
    };
    for (const auto &place : places) {
        for (const testsupport::OutOfPlaceAnswer &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + place.what);
            ctx.memo().memo.clear();
            const int result = readWithAnswerOutOfPlace(place, c);
            if (result == protocol::ArchiveRead) {
                EXPECT_TRUE(sameBytes(dump(), clean));
            } else {
                EXPECT_EQ(result, protocol::ArchiveReadError);
                EXPECT_TRUE(ctx.memo().memo.contains(QString::fromUtf8(OutOfStepText)));
            }
        }
    }
}

// The carrier lost in place of a record's answer: the number is called again and the
// read goes on; the dump is the meter's image.
TEST_F(Km5Archive, ACarrierLostInPlaceOfAnAnswerIsCalledAgainAndTheDumpIsTheMetersImage)
{
    meter->setRing(0, 40, 100);
    meter->setRing(1, 10, 50);
    clock.stepMs = 5;
    ModemCall call(*this);
    ASSERT_TRUE(call.ready);
    bool dropped = false;
    ctx.onStatus = [&](int, const QString &text) {
        if (!dropped && text.contains(QStringLiteral("Чтение часового архива 30/"))) {
            call.modem.dropCarrierOnNextRequest();
            dropped = true;
        }
    };
    EXPECT_EQ(call.read(Replace), protocol::ArchiveRead);
    ctx.onStatus = {};
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(call.modem.log().contains(QStringLiteral("ATDL")));
    EXPECT_TRUE(sameBytes(dump(), meter->expectedDump({})));
}

// The carrier lost at every tenth request: each loss costs the redial (AT, the modem's
// settling pause, ATDL) and no answer time on top, and the dump is the meter's image.
TEST_F(Km5Archive, ACarrierLostAtEveryTenthRequestCostsOnlyTheRedialsAndTheDumpIsTheMetersImage)
{
    meter->setRing(0, 40, 100);
    meter->setRing(1, 10, 50);
    clock.stepMs = 5;
    ModemCall call(*this);
    ASSERT_TRUE(call.ready);
    qint64 start = clock.tickMs();
    ASSERT_EQ(call.read(Replace), protocol::ArchiveRead);
    const qint64 cleanMs = clock.tickMs() - start;
    ASSERT_TRUE(sameBytes(dump(), meter->expectedDump({})));

    QFile::remove(dumpPath);
    call.modem.clearLog();
    call.modem.dropCarrierEvery(10);
    start = clock.tickMs();
    EXPECT_EQ(call.read(Replace), protocol::ArchiveRead);
    const qint64 droppingMs = clock.tickMs() - start;
    const QStringList log = call.modem.log();
    const qint64 drops = log.count(QStringLiteral("NO CARRIER"));
    EXPECT_GE(drops, 5);
    EXPECT_EQ(log.count(QStringLiteral("ATDL")), drops);
    EXPECT_TRUE(sameBytes(dump(), meter->expectedDump({})));
    // A redial's settling pause is 3 s; half a second more per loss is room for the
    // modem's replies, never for a whole answer time.
    EXPECT_LE(droppingMs - cleanMs, drops * 3500) << droppingMs << " ms against " << cleanMs << " ms clean";
}

TEST_F(Km5Archive, WrappedRingGoesFromTheNewestDownAndRoundPastTheTop)
{
    meter->setRing(0, 106, 100);   // newest at index 5
    EXPECT_EQ(read(Replace), protocol::ArchiveRead);
    QList<int> expected;
    for (int k = 5; k >= 0; --k)
        expected << k;
    for (int k = 99; k >= 6; --k)
        expected << k;
    EXPECT_EQ(recordIndexes(0), expected);
    // Percent steps go out once each; the last of a section is 100.
    EXPECT_TRUE(ctx.posted.contains({protocol::WM_ARCHIVE_READ, 100, 1}));
    EXPECT_TRUE(ctx.posted.contains({protocol::WM_ARCHIVE_READ, 100, 5}));
    EXPECT_EQ(ctx.posted.count({protocol::WM_ARCHIVE_READ, 50, 1}), 1);
}

TEST_F(Km5Archive, AppendTakesOnlyTheNewerRecordsAndKeepsTheOldDumpAsBak)
{
    meter->setRing(0, 130, 100);
    meter->setRing(4, 10, 10);
    ASSERT_EQ(read(Replace), protocol::ArchiveRead);
    const QByteArray first = dump();

    meter->addRecords(0, 5);
    meter->addRecords(1, 2);
    meter->addRecords(4, 9);   // the ring now starts with the old newest event
    meter->clearLog();
    // An hour and five minutes after the first dump was written: a dated copy is due.
    const QDateTime written = QFileInfo(dumpPath).lastModified();
    clock.setNow(written.addSecs(3900));

    EXPECT_EQ(read(Append), protocol::ArchiveRead);
    const QByteArray second = dump();
    EXPECT_TRUE(sameBytes(second, meter->expectedDump({true, true, first})));
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("12345678.bak"))), first);
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("bd_bak/12345678_%1.km5")
                                         .arg(written.toString(QStringLiteral("ddMMyy"))))),
              first);
    // Hourly: 5 new + the 100 before; events: the 10 of the ring, then the 9 older ones
    // (the old newest event is not written twice).
    EXPECT_EQ(sectionOf(second, 0).count, 105u);
    EXPECT_EQ(sectionOf(second, 1).count, 12u);
    EXPECT_EQ(sectionOf(second, 4).count, 19u);
    EXPECT_EQ(heardCommands().count(52), 4);   // a search in every section with records

    // Nothing newer on the meter: the search ends at the newest record, nothing new is read.
    meter->clearLog();
    EXPECT_EQ(read(Append), protocol::ArchiveRead);
    const QByteArray third = dump();
    EXPECT_TRUE(sameBytes(third, meter->expectedDump({true, true, second})));
    for (int h = 0; h < 5; ++h)
        EXPECT_EQ(sectionBytes(third, h), sectionBytes(second, h)) << h;
    EXPECT_EQ(heardCommands().count(65), 0);
}

TEST_F(Km5Archive, AppendWithHourlyAndEventsOffCopiesTheirOldRecords)
{
    ASSERT_EQ(read(Replace), protocol::ArchiveRead);
    const QByteArray first = dump();
    meter->addRecords(0, 3);
    meter->addRecords(2, 1);
    meter->addRecords(4, 2);
    ctx.flags_.ArchiveOptions.hourly = false;
    ctx.flags_.ArchiveOptions.events = false;

    EXPECT_EQ(read(Append), protocol::ArchiveRead);
    const QByteArray second = dump();
    EXPECT_TRUE(sameBytes(second, meter->expectedDump({false, false, first})));
    EXPECT_EQ(sectionBytes(second, 0), sectionBytes(first, 0));
    EXPECT_EQ(sectionBytes(second, 4), sectionBytes(first, 4));
    EXPECT_EQ(sectionOf(second, 2).count, sectionOf(first, 2).count + 1);
}

TEST_F(Km5Archive, OperatorChoosesReplaceAppendOrCancel)
{
    ASSERT_EQ(read(Replace), protocol::ArchiveRead);
    const QByteArray first = dump();
    meter->addRecords(1, 1);

    prompts.answers = {Prompter::Cancel};
    EXPECT_EQ(read(Replace, false), protocol::ArchiveStoppedByUser);
    EXPECT_EQ(dump(), first);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked.at(0).caption, QStringLiteral("Чтение архива"));
    EXPECT_EQ(prompts.asked.at(0).text,
              QStringLiteral("Файл уже существует. Заменить?\n   Да - заменить, Нет - дописать."));
    EXPECT_EQ(prompts.asked.at(0).buttons, Prompter::YesNoCancel);
    EXPECT_EQ(ctx.windowShown, 1);

    prompts.answers = {Prompter::No};
    EXPECT_EQ(read(Replace, false), protocol::ArchiveRead);
    const QByteArray appended = dump();
    EXPECT_TRUE(sameBytes(appended, meter->expectedDump({true, true, first})));

    prompts.answers = {Prompter::Yes};
    EXPECT_EQ(read(Append, false), protocol::ArchiveRead);
    EXPECT_TRUE(sameBytes(dump(), meter->expectedDump({})));
}

TEST_F(Km5Archive, SilentMeterLeavesNoFileAndTouchesNone)
{
    meter->setFaults(silence());
    clock.stepMs = 50;
    EXPECT_EQ(read(Replace), protocol::ArchiveNoLink);
    EXPECT_EQ(heardCommands(), QList<int>(10, 9));
    EXPECT_FALSE(QFileInfo::exists(dumpPath));
    EXPECT_TRUE(strayFiles().isEmpty());
    EXPECT_EQ(ctx.status[2], QStringLiteral("Нет связи"));

    meter->clearFaults();
    ASSERT_EQ(read(Replace), protocol::ArchiveRead);
    const QByteArray first = dump();
    meter->setFaults(silence());
    EXPECT_EQ(read(Append), protocol::ArchiveNoLink);
    EXPECT_EQ(dump(), first);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("12345678.bak"))));
}

TEST_F(Km5Archive, StopDuringTheDailySectionKeepsWhatWasReadWithMatchingCounts)
{
    meter->setRing(1, 10, 100);
    const QByteArray full = meter->expectedDump({});
    stopWhen(2, 50);   // at the daily record whose percent reaches 50: i = 5 of 0..9

    EXPECT_EQ(read(Replace), protocol::ArchiveStoppedByUser);
    const QByteArray written = dump();
    EXPECT_EQ(written.left(32), full.left(32));
    EXPECT_EQ(written.mid(80), full.mid(80, 896 - 80 + sectionOf(full, 0).count * 512 + 5 * 512));
    EXPECT_EQ(sectionOf(written, 0).count, sectionOf(full, 0).count);
    EXPECT_EQ(sectionOf(written, 1).offset, sectionOf(full, 1).offset);
    EXPECT_EQ(sectionOf(written, 1).count, 5u);
    for (int h = 2; h < 5; ++h) {
        EXPECT_EQ(sectionOf(written, h).offset, 0u) << h;
        EXPECT_EQ(sectionOf(written, h).count, 0u) << h;
    }
    EXPECT_EQ(written.size(), 896 + int(sectionOf(full, 0).count + 5) * 512);
    EXPECT_EQ(ctx.status[2], QStringLiteral("Прервано пользователем"));
}

TEST_F(Km5Archive, StoppedAppendKeepsTheOldSectionsWithTheirCounts)
{
    ASSERT_EQ(read(Replace), protocol::ArchiveRead);
    const QByteArray first = dump();
    meter->addRecords(0, 4);
    meter->addRecords(1, 3);
    meter->addRecords(4, 2);
    const QByteArray complete = meter->expectedDump({true, true, first});
    stopWhen(2, 50);   // the second of the three new daily records

    EXPECT_EQ(read(Append), protocol::ArchiveStoppedByUser);
    const QByteArray written = dump();
    // The hourly section was completed: new records, then the old ones.
    EXPECT_EQ(sectionBytes(written, 0), sectionBytes(complete, 0));
    EXPECT_EQ(sectionOf(written, 0).count, sectionOf(first, 0).count + 4);
    // The daily section and the ones never reached hold the old dump's records only.
    for (int h = 1; h < 5; ++h) {
        EXPECT_EQ(sectionOf(written, h).count, sectionOf(first, h).count) << h;
        EXPECT_EQ(sectionBytes(written, h), sectionBytes(first, h)) << h;
    }
    const Section events = sectionOf(written, 4);
    EXPECT_EQ(written.size(), int(events.offset + events.count * 8));
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("12345678.bak"))), first);

    // The next append reads on from the old newest daily record.
    ctx.onPost = nullptr;
    EXPECT_EQ(read(Append), protocol::ArchiveRead);
    EXPECT_EQ(sectionOf(dump(), 1).count, sectionOf(first, 1).count + 3);
}

// A first reading stopped part-way keeps the newest records of the section it was in;
// an append to that dump would read only records newer than those and leave the older
// ones out for good. The next reading, whether it would append or replace, gives the
// dump an uninterrupted reading gives.
TEST_F(Km5Archive, AReadingAfterAStoppedFirstReadingHasEveryRecord)
{
    const struct {
        int stopSection;   // 1 hourly … 5 events, as the percent messages name them
        int request;
    } cases[] = {{1, Append}, {1, Replace}, {3, Append}, {5, Append}};
    meter->setRing(0, 130, 100);
    meter->setRing(1, 10, 100);
    meter->setRing(2, 12, 48);
    meter->setRing(4, 30, 100);
    const QByteArray full = meter->expectedDump({});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stopSection);
        QFile::remove(dumpPath);
        stopWhen(c.stopSection, 50);
        ASSERT_EQ(read(Replace), protocol::ArchiveStoppedByUser);
        ASSERT_LT(dump().size(), full.size());
        ctx.onPost = nullptr;
        ctx.memo().clear();

        EXPECT_EQ(read(c.request), protocol::ArchiveRead);
        const QByteArray written = dump();
        for (int h = 0; h < 5; ++h)
            EXPECT_EQ(sectionOf(written, h).count, sectionOf(full, h).count) << h;
        EXPECT_TRUE(sameBytes(written, full));
        // Only an append to a dump with sections never reached says why it replaces.
        EXPECT_EQ(ctx.memo().memoContains(QStringLiteral("Архив в файле прочитан не полностью")),
                  c.request == Append && c.stopSection < 5);
    }
}

TEST_F(Km5Archive, FailedReadingKeepsTheOldDump)
{
    ASSERT_EQ(read(Replace), protocol::ArchiveRead);
    const QByteArray first = dump();
    meter->addRecords(0, 2);
    clock.stepMs = 50;

    // A replacing reading that loses the meter in the daily section.
    ctx.onPost = [this](const Posted &p) {
        if (p.msg == protocol::WM_ARCHIVE_READ && p.l == 2)
            meter->setFaults(silence());
    };
    EXPECT_EQ(read(Replace), protocol::ArchiveReadError);
    EXPECT_EQ(dump(), first);
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(QLatin1Char(' ')).toStdString();

    // An appending reading that loses it in the configuration memory.
    ctx.onPost = nullptr;
    meter->clearFaults();
    for (int k = 0; k < 1 + 1 + 6 + 3; ++k)
        meter->queueFaults(sim::Faults());
    meter->setFaults(silence());
    EXPECT_EQ(read(Append), protocol::ArchiveReadError);
    EXPECT_EQ(dump(), first);
    EXPECT_TRUE(strayFiles().isEmpty());
}

// The disk fills in the daily section, of a replacing and of an appending reading (and
// of a first reading, with no earlier dump): the reading ends with the write error in
// the log and as its result, asks no message box, and leaves the earlier dump byte for
// byte, no .bak and no working file.
TEST_F(Km5Archive, AFullDiskEndsTheReadingAndKeepsTheEarlierDump)
{
    ctx.onPost = [this](const Posted &p) {
        if (p.msg == protocol::WM_ARCHIVE_READ && p.l == 2)
            full.emplace(600);
    };
    EXPECT_EQ(read(Replace), protocol::ArchiveWriteError);
    full.reset();
    EXPECT_FALSE(QFileInfo::exists(dumpPath));
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(QLatin1Char(' ')).toStdString();

    ctx.onPost = nullptr;
    ASSERT_EQ(read(Replace), protocol::ArchiveRead);
    const QByteArray first = dump();
    meter->addRecords(1, 2);
    clock.stepMs = 50;
    ctx.onPost = [this](const Posted &p) {
        if (p.msg == protocol::WM_ARCHIVE_READ && p.l == 2 && !full)
            full.emplace(600);
    };
    for (int request : {Replace, Append}) {
        ctx.memo().clear();
        EXPECT_EQ(read(request), protocol::ArchiveWriteError) << request;
        full.reset();
        EXPECT_EQ(dump(), first) << request;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("12345678.bak")))) << request;
        EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(ctx.memo().memoContains(QStringLiteral("Ошибка записи файла 12345678.km5: нет места на диске")))
            << request;
        EXPECT_EQ(ctx.status[2], QStringLiteral("Ошибка записи")) << request;
    }
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.askedTexts().join(QLatin1Char('|')).toStdString();
}

// A reading killed half-way leaves its working file "<dump>.<random>.tmp" (and that of
// the .bak) beside the earlier dump: the next reading of the meter removes them and
// ends as usual, with the dated copy of the earlier dump. Another meter's are left.
TEST_F(Km5Archive, NextReadingRemovesWhatAKilledReadingLeft)
{
    ASSERT_EQ(read(Replace), protocol::ArchiveRead);
    const QByteArray first = dump();
    const QDateTime written = QFileInfo(dumpPath).lastModified();
    clock.setNow(written.addSecs(3900));
    for (const char *name : {"12345678.km5.5e0a1.tmp", "12345678.bak.c4.tmp", "87654321.km5.abc.tmp"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(256, '\0') + QByteArray(512, '\x5a'));
    }

    EXPECT_EQ(read(Replace), protocol::ArchiveRead);
    EXPECT_TRUE(sameBytes(dump(), meter->expectedDump({})));
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("bd_bak/12345678_%1.km5")
                                         .arg(written.toString(QStringLiteral("ddMMyy"))))),
              first);
    EXPECT_EQ(strayFiles(), QStringList{QStringLiteral("87654321.km5.abc.tmp")});
}

} // namespace

TEST_F(Km5Archive, AStoryMetersRecordsReachTheDumpAsTheMeterStoresThem)
{
    meter->setStory({0.25f, 2.0f, 1.5f, 2.0f, 70.0f, 50.0f, 6.0f, 5.0f, -5.0f});
    meter->setRing(0, 30, 100);
    meter->setRing(1, 2, 40);
    EXPECT_EQ(read(Replace), protocol::ArchiveRead);
    const QByteArray written = dump();
    EXPECT_TRUE(sameBytes(written, meter->expectedDump({})));
    // The newest hourly record: Q 0,25 at record offset 57, Tp 1 at 65.
    const int hourly = int(uchar(written[32]) | uchar(written[33]) << 8);
    float q = 0, tp = 0;
    std::memcpy(&q, written.constData() + hourly + 57, 4);
    std::memcpy(&tp, written.constData() + hourly + 65, 4);
    EXPECT_EQ(q, 0.25f);
    EXPECT_EQ(tp, 1.0f);
}
