// Opening a meter's archive: which dump is found and decoded, which facts of the dump
// the processing window is handed, and that monitoring stands still meanwhile.
#include "platform/codepage.h"
#include "platform/prompter.h"
#include "workstation/archives/archiveopening.h"
#include "workstation/archives/tests/fakearchiveform.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/views.h"
#include "workstation/archives/testsupport/testdump.h"
#include "workstation/core/workstationstate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ws;

namespace {

// Records the dumps it is asked to decode and returns a preset result without opening them, so
// empty files are enough for these tests. A nonzero result means failure and makes the reason text
// available. Tests change the result and the facts between openings.
struct FakeDecoder : ArchiveDecoderSeam {
    QStringList decoded;
    QString outDir;
    int result = 0;
    QString replaceNumber;
    ArchiveDumpFacts facts;
    int ConvertArchiveDump(const QString &dump, const QString &out, QString &number, QString &) override
    {
        decoded << dump;
        outDir = out;
        if (!replaceNumber.isEmpty())
            number = replaceNumber;
        return result;
    }
    ArchiveDumpFacts lastDumpFacts() const override { return facts; }
    QString lastReason() const override { return result == 0 ? QString() : QStringLiteral("not a dump"); }
};

// Builds its texts from the arguments, so an expected caption shows what the opening passed:
// number 42, system 1 and type Дравел give "42/1/Дравел".
struct FakeSchemes : ArchiveSchemeNames {
    QList<bool> collectorFlags;
    QString SchemeCodeText(int code) override
    {
        if (code == 3)
            return QStringLiteral("М[2oк]");
        // Code 3 has been answered above. With the header codes of dravelFacts, 1 gives S1, while
        // 63 and 0xFF both give "Нет".
        return code >= 63 || code < 0 ? QStringLiteral("Нет") : QStringLiteral("S%1").arg(code);
    }
    QString HeatSystemTypeName(int number, int s, const QString &type, bool collector) override
    {
        collectorFlags << collector;
        return QStringLiteral("%1/%2/%3").arg(number).arg(s).arg(type);
    }
};

// The host adds "form" to this same list when it creates a window, so one comparison checks the
// order of pausing, creating and resuming. Pausing does not change the running flag; a test sets
// that itself.
struct FakeMonitoring : NoMonitoring {
    bool running = true;
    QStringList calls;
    bool isRunning() const override { return running; }
    void PauseMonitoring() override { calls << "pause"; }
    void resumeTimers() override { calls << "resume"; }
};

struct FakeViews : NoViews {
    QString number, type;
    QString objectListCell(Cell at) const override
    {
        // Row 2 is the one SetUp selects. Other rows read as empty, so an opening that used the
        // wrong row would find neither a number nor a type.
        if (at.row != 2)
            return QString();
        return at.column == 6 ? number : at.column == 7 ? type : QString();
    }
};

struct FakeOpeningHost : ArchiveOpeningHost {
    QString chosen;
    QString askedFolder;
    // The windows as they were when destroyed, the last one first at hand.
    std::vector<std::unique_ptr<FakeArchiveForm>> closed;
    // Null until a first window has been destroyed. It points at an object owned through a
    // unique_ptr, so it stays valid when the vector of closed windows grows.
    const FakeArchiveForm *last = nullptr;
    int forms = 0;
    FakeMonitoring *monitoring = nullptr;
    QString chooseArchiveFile(const QString &folder) override
    {
        askedFolder = folder;
        return chosen;
    }
    QString chooseDumpToRepair(const QString &folder) override { return chooseArchiveFile(folder); }
    WorkProgress *repairProgress() override { return nullptr; }
    // Called with each window made, before it is filled.
    std::function<void(FakeArchiveForm &)> onCreate;
    std::unique_ptr<ArchiveFormSeam> createArchiveForm() override
    {
        ++forms;
        auto form = std::make_unique<FakeArchiveForm>();
        if (onCreate)
            onCreate(*form);
        // The opening owns the window and destroys it before a test can look at it, so the state
        // is copied at that moment. The destructor's body makes this call, when the window's
        // members are still alive. It is set after onCreate, so a test's hook can't replace it.
        form->onClose = [this](const FakeArchiveForm &f) {
            auto copy = std::make_unique<FakeArchiveForm>(f);
            // The copy took over this callback too. Left in place, it would run when the copy is
            // destroyed and push another copy into the vector that is being torn down.
            copy->onClose = nullptr;
            last = copy.get();
            closed.push_back(std::move(copy));
        };
        monitoring->calls << "form";
        return form;
    }
};

// A dump's header facts: Dravel 'B', the given counts at bytes 36..68.
ArchiveDumpFacts dravelFacts()
{
    ArchiveDumpFacts f;
    f.header[6] = 'B';
    // Four scheme codes: a plain one, the specially named one, and two that read as no scheme.
    f.header[12] = 1;
    f.header[13] = 3;
    f.header[14] = 63;
    f.header[15] = 0xFF;
    // Day, month and two-digit year of the reading, shown as 05.03.24.
    f.header[24] = 5;
    f.header[25] = 3;
    f.header[26] = 24;
    // Stores a count with its lowest byte first: 4800 is 0x12C0, so bytes 36 to 39 become C0 12 00
    // 00.
    const auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            f.header[size_t(at + i)] = uint8_t(v >> (8 * i));
    };
    // In order, the counts of hourly, daily, monthly and yearly records, then of events. They all
    // differ, so a mixed-up offset shows in the test of the window's facts.
    put(36, 4800);
    put(44, 150);
    put(52, 7);
    put(60, 1);
    put(68, 20000);
    f.versionText = "06.55";
    f.firmwareVersion = 655;
    return f;
}

// The opening is constructed from the members declared above it, so it has to stay the last one.
struct ArchiveOpeningTest : ::testing::Test {
    QTemporaryDir root;
    ScriptedPrompter prompts;
    WorkstationState state{root.path(), root.filePath("veltrano.INI")};
    FakeOpeningHost host;
    FakeDecoder decoder;
    FakeSchemes schemes;
    FakeMonitoring monitoring;
    FakeViews views;
    ArchiveOpening opening{state, host, decoder, schemes, monitoring, views};

    void SetUp() override
    {
        // The prompter is set globally while the scripted one lives in this fixture, so TearDown
        // takes it away before the fixture is destroyed.
        setPrompter(&prompts);
        host.monitoring = &monitoring;
        decoder.facts = dravelFacts();
        state.settings.table.SlctRow = 2;
        ASSERT_TRUE(QDir(root.path()).mkpath("Arhiv/Sklavor"));
    }
    void TearDown() override { setPrompter(nullptr); }

    // Creates an empty file together with its parent folders and returns the full path, the form
    // in which the decoder is expected to receive it.
    QString touch(const QString &relative)
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }
};

} // namespace

TEST_F(ArchiveOpeningTest, TheSelectedObjectsDumpIsFoundByNumberThenByPaddedNumber)
{
    views.number = "42";
    views.type = "Дравел";
    const QString padded = touch("Arhiv/000042.dvz");
    opening.openArchiveProcessing();
    EXPECT_EQ(decoder.decoded, QStringList{padded});
    EXPECT_EQ(decoder.outDir, root.filePath("Temp"));
    // The padded file is still there, so this opening shows that the plain name wins when both
    // exist.
    const QString plain = touch("Arhiv/42.dvz");
    opening.openArchiveProcessing();
    EXPECT_EQ(decoder.decoded.last(), plain);
    EXPECT_EQ(host.forms, 2);
    // Covers the first opening alone; the second one has added its own entries after these three.
    EXPECT_EQ(monitoring.calls.mid(0, 3), (QStringList{"pause", "form", "resume"}));

    // The device types the workstation adds open as Dravel dumps.
    for (const char *type : {"SA-94", "SA94", "Верилон-ВК", "ВИС.Т"}) {
        views.type = QString::fromUtf8(type);
        opening.openArchiveProcessing();
        EXPECT_EQ(decoder.decoded.last(), plain) << type;
    }
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(ArchiveOpeningTest, UnknownTypesAndMissingDumpsAreRefusedAndMonitoringGoesOn)
{
    // Three refusals: a type that is not known, a known type without a dump file, and a message
    // whose kind is -1.
    views.number = "42";
    views.type = "Другой";
    opening.openArchiveProcessing();
    views.type = "КМ-5";
    opening.openArchiveProcessing();
    opening.OnArchiveFileMessage(-1, -1);
    EXPECT_EQ(prompts.askedTexts(), (QStringList{"Неизвестный тип счетчика", "Архив по данному счетчику не найден",
                                                 "Неизвестный тип счетчика"}));
    EXPECT_TRUE(decoder.decoded.isEmpty());
    // One pause and one resume for each refusal, with no "form" between them, so an early return
    // must still resume monitoring.
    EXPECT_EQ(monitoring.calls, (QStringList{"pause", "resume", "pause", "resume", "pause", "resume"}));

    // Monitoring off: nothing is paused or resumed; a failed decoding shows no window.
    monitoring.running = false;
    monitoring.calls.clear();
    // The type is still КМ-5, so the file is found this time and the failure comes from the
    // decoder's result.
    touch("Arhiv/42.km5");
    decoder.result = 5;
    opening.openArchiveProcessing();
    EXPECT_EQ(host.forms, 0);
    EXPECT_TRUE(monitoring.calls.isEmpty());
}

TEST_F(ArchiveOpeningTest, ACollectorsMeterIsLookedForInTheCollectorFolderAndItsSubfolder)
{
    // The dump lies in a subfolder named after the meter. Kind 1 looks for a .km5 file; kind 0,
    // used below, for a .dvz one.
    const QString nested = touch("Arhiv/Sklavor/1234567/1234567.km5");
    opening.OnArchiveFileMessage(1, 1234567);
    EXPECT_EQ(decoder.decoded, QStringList{nested});
    ASSERT_NE(host.last, nullptr);
    ASSERT_TRUE(host.last->facts);
    EXPECT_EQ(host.last->facts->meterNumber, QStringLiteral("1234567"));
    EXPECT_EQ(host.last->facts->modelName, QStringLiteral("КМ-5"));
    EXPECT_TRUE(schemes.collectorFlags.first());

    // Here the subfolder's name is padded to six digits while the file's name is not, so the two
    // are padded independently.
    const QString padded = touch("Arhiv/Sklavor/000077/77.dvz");
    opening.OpenMeterArchive(77, 0);
    EXPECT_EQ(decoder.decoded.last(), padded);
}

// One window at a time: a collector read while the window is open loads into it, after
// the window has stored its settings; a dump that cannot be decoded is named with the
// decoder's reason and leaves the window on its own dump.
TEST_F(ArchiveOpeningTest, AnOpeningWhileTheWindowIsOpenLoadsIntoIt)
{
    const QString first = touch("Arhiv/Sklavor/33333333.dvz");
    const QString second = touch("Arhiv/Sklavor/11111111.km5");
    const QString broken = touch("Arhiv/Sklavor/22222222.dvz");
    // Snapshots taken while the window is open, because its call list is cleared between the two
    // nested openings.
    struct Seen {
        QStringList calls;
        QString meterNumber;
        QString modelName;
    } afterSecond, afterBroken;
    FakeArchiveForm *shown = nullptr;
    // Runs inside showModal of the outer opening, so both calls below re-enter the same object
    // while its window is alive. The pointer to the window must not be used after that.
    const auto whileShown = [&] {
        shown->calls.clear();
        opening.OnArchiveFileMessage(1, 11111111);
        afterSecond = {shown->calls, shown->facts->meterNumber, shown->facts->modelName};
        shown->calls.clear();
        // Set after the second dump has loaded, so the third is the one that fails.
        decoder.result = 6;
        opening.OpenMeterArchive(22222222, 0);
        afterBroken = {shown->calls, shown->facts->meterNumber, shown->facts->modelName};
    };
    host.onCreate = [&](FakeArchiveForm &f) {
        shown = &f;
        f.whileShown = whileShown;
    };
    opening.OnArchiveFileMessage(0, 33333333);
    // Three dumps were decoded, yet one window was made: the nested openings reused it.
    EXPECT_EQ(host.forms, 1);
    EXPECT_EQ(decoder.decoded, (QStringList{first, second, broken}));
    ASSERT_FALSE(afterSecond.calls.isEmpty());
    EXPECT_EQ(afterSecond.calls.first(), "prepareForAnotherDump");
    EXPECT_EQ(afterSecond.calls.last(), "anotherDumpDone 1");
    EXPECT_TRUE(afterSecond.calls.contains("showDump"));
    EXPECT_FALSE(afterSecond.calls.contains("showModal"));
    EXPECT_EQ(afterSecond.meterNumber, QStringLiteral("11111111"));
    EXPECT_EQ(afterSecond.modelName, QStringLiteral("КМ-5"));
    // No showDump between the two calls: the failed dump's facts are not handed over, so the
    // window keeps the second dump's number.
    EXPECT_EQ(afterBroken.calls, (QStringList{"prepareForAnotherDump", "anotherDumpDone 0"}));
    EXPECT_EQ(afterBroken.meterNumber, afterSecond.meterNumber);
    EXPECT_EQ(prompts.askedTexts(),
              QStringList{QStringLiteral("Архив %1 не загружен:\nnot a dump").arg(QDir::toNativeSeparators(broken))});
}

TEST_F(ArchiveOpeningTest, AChosenFileTakesItsKindFromItsExtensionInAnyCase)
{
    host.chosen = touch("Arhiv/Sklavor/17.KM5");
    opening.openArchiveDump();
    // The dialog is given the archive folder with a slash at its end.
    EXPECT_EQ(host.askedFolder, root.filePath("Arhiv") + "/");
    ASSERT_EQ(decoder.decoded, QStringList{host.chosen});
    EXPECT_EQ(host.last->facts->modelName, QStringLiteral("КМ-5"));
    EXPECT_EQ(host.last->facts->meterNumber, QStringLiteral("17"));
    EXPECT_TRUE(schemes.collectorFlags.first());   // the folder names Sklavor

    host.chosen = touch("Arhiv/17.txt");
    opening.openArchiveDump();
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Неизвестный тип счетчика"});
    // An empty path stands for a cancelled dialog. Neither it nor the .txt file reaches the
    // decoder, so the count stays at one.
    host.chosen.clear();
    opening.openArchiveDump();
    EXPECT_EQ(decoder.decoded.size(), 1);
}

TEST_F(ArchiveOpeningTest, TheWindowIsHandedTheDumpsFacts)
{
    views.number = "42";
    views.type = "Дравел";
    touch("Arhiv/42.dvz");
    // Bit 0 marks the hourly table as cut and bit 2 the events. The daily table's bit 1 stays
    // clear, so its flag must be false.
    decoder.facts.truncatedMask = 1 | 4;
    // Below the header's 20000 events, so the limit is what the window shows.
    state.settings.arhiv.MaxCntErr = 16384;
    const QString config = root.filePath("config.txt");
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written in code page 1251, as the opening is expected to read it. The line feed at the
        // end must not add a third line to the configuration.
        f.write(codepage::toCp1251(QStringLiteral("Конфигурация тепловых систем\n1 G1=1 G2=2\n")));
    }
    state.tables.ArchiveTablePaths[33] = config;
    MeterState named;
    named.Number = 42;
    // Nk "1" ties the comment to heat system 1, so the name appears at index 1 and index 0 stays
    // empty.
    named.Nk = "1";
    named.DeviceTypeName = "Дравел";
    named.Comment = "ГВС";
    state.meters.shown = {named};
    opening.openArchiveProcessing();
    ASSERT_TRUE(host.last->facts);
    const ArchiveWindowFacts &f = *host.last->facts;
    EXPECT_EQ(f.meterNumber, QStringLiteral("42"));
    EXPECT_EQ(f.modelName, QStringLiteral("Дравел"));
    EXPECT_EQ(f.meterType, QStringLiteral("Дравел"));
    EXPECT_EQ(f.softwareVersion, QStringLiteral("06.55"));
    EXPECT_EQ(f.readDate, QStringLiteral("05.03.24"));
    EXPECT_EQ(QStringList(f.schemes.begin(), f.schemes.end()),
              (QStringList{"S1", "М[2oк]", "Нет", "Нет", "Нет", "Нет", "Нет", "Нет"}));
    EXPECT_TRUE(f.hourlyCut);
    EXPECT_FALSE(f.dailyCut);
    EXPECT_TRUE(f.eventsCut);
    EXPECT_EQ(f.heatSystemCaptions[1], QStringLiteral("42/1/Дравел"));
    EXPECT_EQ(f.heatSystemNames[1], QStringLiteral("ГВС"));
    EXPECT_EQ(f.heatSystemNames[0], QString());
    EXPECT_EQ(f.hourlyRecords, 4800u);
    EXPECT_EQ(f.dailyRecords, 150u);
    EXPECT_EQ(f.eventRecords, 16384u);   // 20000 events, MaxCntErr shown
    EXPECT_EQ(f.monthlyRecords, 7u);
    EXPECT_EQ(f.yearlyRecords, 1u);
    EXPECT_EQ(f.configuration, (QStringList{"Конфигурация тепловых систем", "1 G1=1 G2=2"}));
    EXPECT_EQ(f.tables[33], config);
    EXPECT_FALSE(f.monthsShown);
    EXPECT_FALSE(f.firstHeatSystemMode);
    EXPECT_FALSE(f.batch);
    EXPECT_EQ(host.last->calls, (QStringList{"showDump", "showModal"}));
}

TEST_F(ArchiveOpeningTest, VersionTextsWithAndWithoutTheFirmwareDate)
{
    views.number = "42";
    views.type = "Дравел";
    touch("Arhiv/42.dvz");
    const struct {
        const char *version;
        int number;
        QDate date;
        const char *shown;
    } cases[] = {{"06.53", 653, QDate(2019, 3, 5), "06.53"},
                 {"06.54", 654, QDate(), "06.54"},
                 {"06.54", 654, QDate(2019, 3, 5), "06.54 (05.03.19)"}};
    for (const auto &c : cases) {
        decoder.facts.versionText = c.version;
        decoder.facts.firmwareVersion = c.number;
        decoder.facts.firmwareDate = c.date;
        opening.openArchiveProcessing();
        EXPECT_EQ(host.last->facts->softwareVersion, QString::fromLatin1(c.shown));
    }
}

TEST_F(ArchiveOpeningTest, ModelLettersNameTheMeter)
{
    views.number = "42";
    views.type = "ВИС.Т";
    touch("Arhiv/42.dvz");
    // With this letter the daily count is derived from the hourly one, 4800 / 24 = 200, and the
    // 150 stored in the header is not used.
    decoder.facts.header[6] = 'T';
    decoder.facts.header[12] = 3;   // М[2oк]
    state.settings.form.OtchetMY = true;
    opening.openArchiveProcessing();
    // The reference stays valid through the next opening, because the host keeps a copy of every
    // closed window.
    const ArchiveWindowFacts &f = *host.last->facts;
    EXPECT_EQ(f.meterType, QStringLiteral("ВИС.Т"));
    EXPECT_EQ(f.dailyRecords, 200u);   // 4800 hourly records / 24
    EXPECT_EQ(f.schemes[0], QStringLiteral("М[2oк]"));
    EXPECT_TRUE(f.monthsShown);

    decoder.facts.header[6] = 'A';
    // For this kind of dump the type, the version and the mode come from the decoder's texts, and
    // the first scheme is ТС whatever code the header holds.
    decoder.facts.isSa94 = true;
    decoder.facts.sa94TypeText = "SA-94/2";
    decoder.facts.sa94ModelCodeText = "M101-03";
    decoder.facts.sa94ModeText = "Закрытая";
    opening.openArchiveProcessing();
    const ArchiveWindowFacts &a = *host.last->facts;
    EXPECT_EQ(a.meterType, QStringLiteral("SA-94/2"));
    EXPECT_EQ(a.softwareVersion, QStringLiteral("M101-03"));
    EXPECT_EQ(a.schemes[0], QStringLiteral("ТС"));
    EXPECT_EQ(a.firstHeatSystemMode, QStringLiteral("Закрытая"));
}

TEST_F(ArchiveOpeningTest, TheBatchVariantPrintsWithoutShowingAndKeepsTheHeaderTexts)
{
    // The batch variant takes the type from the first two header letters and the model from byte
    // 6. The SA-94 texts set below must not appear: the version stays 06.55 and the scheme S1.
    decoder.facts.header[0] = 'D';
    decoder.facts.header[1] = 'R';
    decoder.facts.header[6] = 'A';
    decoder.facts.isSa94 = true;
    decoder.facts.sa94ModelCodeText = "M101-03";
    decoder.facts.sa94ModeText = "Закрытая";
    EXPECT_EQ(opening.ShowArchiveFormBatch(false), 0);
    ASSERT_NE(host.last, nullptr);
    ASSERT_TRUE(host.last->facts);
    const ArchiveWindowFacts &f = *host.last->facts;
    EXPECT_EQ(f.meterType, QStringLiteral("DR"));
    EXPECT_EQ(f.model, QStringLiteral("A"));
    EXPECT_EQ(f.softwareVersion, QStringLiteral("06.55"));
    EXPECT_EQ(f.schemes[0], QStringLiteral("S1"));
    // No meter was selected or named, so the caption is built from number 0, system 0 and an empty
    // type.
    EXPECT_EQ(f.heatSystemCaptions[0], QStringLiteral("0/0/"));
    EXPECT_FALSE(f.firstHeatSystemMode);
    EXPECT_TRUE(f.batch);
    EXPECT_EQ(host.last->calls, (QStringList{"showDump", "RunBatchReports"}));
}

TEST_F(ArchiveOpeningTest, RecoverArhWritesTheRepairedCopyBesideTheChosenDump)
{
    // A dump of meter 42 whose hourly count reaches past the file's end.
    archives::testing::TestDump dump;
    // The header claims three hourly records from byte 992, though one was added. The repair reads
    // real bytes, so an empty file would not do here.
    dump.meterNumber(42).addRecord(0, archives::testing::TestRecord(5, 3, 24, 1)).overrideSection(0, 992, 3);
    host.chosen = root.filePath("Arhiv/000042.km5");
    ASSERT_TRUE(dump.writeTo(host.chosen));
    opening.recoverArchiveDump();
    EXPECT_EQ(host.askedFolder, root.filePath("Arhiv") + "/");
    // The copy's name follows neither the padding nor the extension of the chosen file: 000042.km5
    // becomes 42_recover.dvz.
    const QString copy = root.filePath("Arhiv/42_recover.dvz");
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Архив " + host.chosen + " восстановлен\nСохранен в файл " + copy
                                                + "\nИсправлено ошибок: 1"});
    // The repaired copy ends 512 bytes after the start of the hourly section, at 1504 bytes.
    EXPECT_EQ(QFileInfo(copy).size(), 992 + 512);
    // Monitoring is paused for a repair as well, but no window is made, so "form" is absent.
    EXPECT_EQ(monitoring.calls, (QStringList{"pause", "resume"}));

    // Another extension: refused before anything is read.
    prompts.asked.clear();
    host.chosen = touch("Arhiv/42.txt");
    opening.recoverArchiveDump();
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Неизвестный тип счетчика"});
    EXPECT_FALSE(QFileInfo::exists(root.filePath("Arhiv/42_recover.txt")));
    // Cancelled dialog: nothing.
    prompts.asked.clear();
    host.chosen.clear();
    opening.recoverArchiveDump();
    EXPECT_TRUE(prompts.asked.isEmpty());
}
