// The program's frame: settings file, log memo, trace file, a database that cannot
// be opened, the tree selection for archive reads, and the export tick's frame.
#include "enginefixture.h"

#include "platform/codepage.h"
#include "platform/inifile.h"
#include "platform/testing/filerights.h"

#include <QSignalSpy>
#include <QThread>

using namespace enginetest;

TEST(ExchangeSettingsFile, PathAndDefaults)
{
    EXPECT_EQ(ExchangeSettings::pathForExecutable("/opt/v/Program/divivororur"),
              QStringLiteral("/opt/v/Program/divivororur.INI"));
    EXPECT_EQ(ExchangeSettings::pathForExecutable("/opt/v/x.exe"), QStringLiteral("/opt/v/x.INI"));
    QTemporaryDir dir;
    const ExchangeSettings s = ExchangeSettings::read(dir.filePath("missing.INI"));
    EXPECT_EQ(s.Period, 60);
    EXPECT_EQ(s.AnswerCycles, 100);
    EXPECT_EQ(s.DebugBits, 0);
}

TEST(ExchangeSettingsFile, NonNumbersFallBackToDefaults)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("d.INI"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Obmen]\r\nPERIOD=abc\r\nANSWER=250\r\n");
    f.close();
    const ExchangeSettings s = ExchangeSettings::read(f.fileName());
    EXPECT_EQ(s.Period, 60);
    EXPECT_EQ(s.AnswerCycles, 250);
}

TEST(LogMemoRule, ATextOf16001CharactersLosesItsFirstLineAtTheNextChange)
{
    LogMemo memo;
    for (int i = 0; i < 8; ++i)
        memo.append(QString(1998, QLatin1Char('a' + i))); // 8 x 2000 = 16000
    EXPECT_EQ(memo.length(), 16000);
    EXPECT_TRUE(memo.append(QString())); // 16002 > 16000: the first line goes
    EXPECT_EQ(memo.lines().size(), 8);
    EXPECT_EQ(memo.lines().first().at(0), QLatin1Char('b'));
    EXPECT_EQ(memo.length(), 14002);
    // One line per change: a long line leaves the text above the limit for a while.
    EXPECT_TRUE(memo.append(QString(5000, QLatin1Char('z'))));
    EXPECT_GT(memo.length(), LogMemo::Limit);
}

TEST(TraceFileWriter, CutsLongTextsAndWrites1251AfterTheStartLine)
{
    QTemporaryDir dir;
    TraceFile trace;
    trace.write(QStringLiteral("dropped before the file exists"));
    ASSERT_TRUE(trace.open(dir.filePath("t.txt"), QDateTime(QDate(2025, 12, 20), QTime(7, 5, 9))));
    trace.write(QStringLiteral("Обмен\n"));
    trace.write(QString(600, QLatin1Char('x')));
    trace.close();
    QFile f(dir.filePath("t.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, codepage::toCp1251(QStringLiteral("==== Запуск программы обмена 20.12.25 07:05:09 ====\nОбмен\n"))
                         + QByteArray(511, 'x'));
}

// A program killed while tracing keeps DBG in its settings file; the one started after
// it traces too, below the trace of the run that ended badly.
TEST_F(EngineFixture, ARestartedProgramAppendsItsTraceToThePreviousRunsTrace)
{
    const QString tracePath = config(dbPath).traceFilePath;
    const auto traceTo = [&](const QString &text) {
        QDir(dir.path()).mkpath(QStringLiteral("Program"));
        IniFile ini(config(dbPath).iniPath);
        ini.writeInteger("Obmen", "DBG", 2);
        ASSERT_TRUE(ini.save());
        startEngine();
        engine->log().traceText(text);
        engine.reset();   // no close steps: as after a kill
    };
    traceTo(QStringLiteral("первый запуск"));
    traceTo(QStringLiteral("второй запуск"));
    QFile f(tracePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = codepage::fromCp1251(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("==== Запуск программы обмена ")));
    EXPECT_EQ(lines[1], QStringLiteral("первый запуск"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("==== Запуск программы обмена ")));
    EXPECT_EQ(lines[3], QStringLiteral("второй запуск"));
}

TEST_F(EngineFixture, DebugSettingLastsOneRun)
{
    QDir(dir.path()).mkpath(QStringLiteral("Program"));
    {
        IniFile ini(dir.filePath("Program/divivororur.INI"));
        ini.writeInteger("Obmen", "PERIOD", 30);
        ini.writeInteger("Obmen", "ANSWER", 150);
        ini.writeInteger("Obmen", "DBG", 3);
        ini.writeString("Other", "Kept", "yes");
        ASSERT_TRUE(ini.save());
    }
    startEngine();
    EXPECT_EQ(engine->settings().Period, 30);
    EXPECT_EQ(engine->link().answerTurns, 150);
    engine->log().trace(QStringLiteral("-> "), QByteArray("\x01\xAB", 2));
    EXPECT_TRUE(memo->lines().contains(QStringLiteral("-> 01 AB ")));
    engine->shutdown();

    QFile trace(dir.filePath("Program/trace.txt"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray traced = trace.readAll();
    EXPECT_TRUE(traced.startsWith(codepage::toCp1251(QStringLiteral("==== Запуск программы обмена ")))) << traced.data();
    EXPECT_TRUE(traced.endsWith(" ====\n-> 01 AB \n")) << traced.data();
    IniFile ini(dir.filePath("Program/divivororur.INI"));
    ini.reload();
    EXPECT_EQ(ini.readInteger("Obmen", "DBG", -1), 0);
    EXPECT_EQ(ini.readInteger("Obmen", "PERIOD", -1), 30);
    EXPECT_EQ(ini.readInteger("Obmen", "ANSWER", -1), 150);
    EXPECT_EQ(ini.readString("Other", "Kept"), QStringLiteral("yes"));
}

TEST_F(EngineFixture, DebugBoxMapsItsThreeStates)
{
    startEngine();
    engine->setDebugLevel(Qt::Checked);
    EXPECT_EQ(engine->log().DebugBits, 1);
    engine->setDebugLevel(Qt::PartiallyChecked);
    EXPECT_EQ(engine->log().DebugBits, 3);
    engine->setDebugLevel(Qt::Unchecked);
    EXPECT_EQ(engine->log().DebugBits, 0);
}

TEST_F(EngineFixture, MissingDatabaseIsReportedAndTheProgramRunsWithoutPolling)
{
    const QString missing = dir.filePath("nowhere/ZoveZuve.db");
    startEngine(missing, false);
    EXPECT_FALSE(engine->database().isOpen());
    EXPECT_TRUE(memo->text().contains(missing));
    EXPECT_TRUE(engine->statusText(1).contains(missing));
    const int lines = memo->lines().size();
    cycle();
    cycle();
    EXPECT_TRUE(polls.isEmpty());
    EXPECT_TRUE(wasPosted({protocol::WM_LINK_STATE, 0, 5}));
    EXPECT_EQ(memo->lines().size(), lines); // the same failure is not logged again
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(EngineFixture, FileThatIsNotADatabaseIsReportedAndKept)
{
    const QString junk = dir.filePath("junk.db");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a database file at all, just text.............");
    f.close();
    startEngine(junk, false);
    cycle();
    EXPECT_FALSE(engine->database().isOpen());
    EXPECT_TRUE(polls.isEmpty());
    EXPECT_TRUE(memo->text().contains(junk));
}

TEST_F(EngineFixture, DatabaseThatAppearsLaterIsUsedAtTheNextCycle)
{
    const QString later = dir.filePath("later.db");
    startEngine(later, false);
    ASSERT_TRUE(QFile::copy(dbPath, later));
    addRow(10, "0", 1); // into the original: the copy has no rows
    cycle();
    EXPECT_TRUE(engine->database().isOpen());
}

TEST_F(EngineFixture, TheEnginesConnectionCommitsWithoutWaitingForTheDisk)
{
    startEngine();
    QSqlQuery q(engine->database());
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA synchronous")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);   // NORMAL
    // Another connection to the same file keeps the default (FULL).
    QSqlQuery other(database.db());
    ASSERT_TRUE(other.exec(QStringLiteral("PRAGMA synchronous")) && other.next());
    EXPECT_EQ(other.value(0).toInt(), 2);
}

TEST_F(EngineFixture, RelativeDatabasePathResolvesAgainstTheArchiveFolder)
{
    startEngine(QStringLiteral("DataBase\\ZoveZuve.db"), false);
    // Not there: the error names the file where it was looked for.
    EXPECT_TRUE(engine->statusText(1).contains(QDir::cleanPath(dir.filePath("DataBase/ZoveZuve.db"))))
        << qPrintable(engine->statusText(1));
}

TEST_F(EngineFixture, TreeSelectionChoosesTheArchiveMeter)
{
    addRow(12345678, "0", 2);
    addRow(12345678, "1", 2);
    addRow(777, "0", 5);
    startEngine();
    engine->startOrStop();
    engine->setMode(ModeArchive);
    QSignalSpy meterBox(engine.get(), &ExchangeEngine::archiveMeterTextChanged); // Edit14
    const auto meterBoxText = [&] { return meterBox.isEmpty() ? QString() : meterBox.last().at(0).toString(); };

    engine->startOrStop(); // nothing selected
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Не выбран ни один счетчик."));

    // Tree: 777 (SA-94) with one heat system, then 12345678 (KM-5) with two.
    engine->selectArchiveMeter(4); // a heat system of the KM-5 meter
    EXPECT_EQ(meterBoxText(), QStringLiteral("12345678"));
    EXPECT_EQ(engine->flags().ArchiveRequest, 1);

    engine->selectArchiveMeter(0); // the SA-94 meter
    EXPECT_EQ(meterBoxText(), QStringLiteral("777"));
    EXPECT_EQ(engine->flags().ArchiveRequest, 3);
    engine->startOrStop();
    ASSERT_EQ(prompts.asked.size(), 2);
    EXPECT_EQ(prompts.asked[1].text, QStringLiteral("Неизвестный тип счетчика."));

    engine->selectArchiveMeter(2);
    engine->startOrStop(); // the operator's own read of the selected meter
    ASSERT_EQ(km5->reads.size(), 1);
    EXPECT_EQ(km5->reads[0].first, 12345678);
    EXPECT_EQ(shown->trayState, TrayStopped);
    EXPECT_FALSE(engine->flags().ExchangeRunning);
}

namespace {
class FakeExport : public RegionalExport {
public:
    explicit FakeExport(ExchangeEngine &e) : engine(e) {}
    void exportRows() override
    {
        ++ticks;
        enabledDuringTick = engine.pollingEnabled();
        intervalDuringTick = testsupport::pollTimerOf(engine).interval();
        if (during)
            during();
    }
    ExchangeEngine &engine;
    int ticks = 0;
    bool enabledDuringTick = false;
    int intervalDuringTick = 0;
    std::function<void()> during;
};
} // namespace

TEST_F(EngineFixture, ExportTickHoldsTimer1BackAndGivesItBack)
{
    addRow(10, "0", 1);
    startEngine();
    FakeExport exporter(*engine);
    engine->setRegionalExport(&exporter);
    EXPECT_TRUE(testsupport::exportTimerOf(*engine).isActive());
    EXPECT_EQ(testsupport::exportTimerOf(*engine).interval(), 60000);

    engine->startOrStop(); // polling off
    engine->setStatusText(2, QStringLiteral("Обмен отключен"));
    exporter.during = [this] { engine->setStatusText(2, QStringLiteral("Обмен включен")); };
    engine->runExportTick();
    EXPECT_EQ(exporter.ticks, 1);
    EXPECT_TRUE(exporter.enabledDuringTick);
    EXPECT_EQ(exporter.intervalDuringTick, 6000000);
    EXPECT_FALSE(pollTimer().isActive());
    EXPECT_EQ(engine->statusText(2), QStringLiteral("Обмен отключен"));
    EXPECT_FALSE(engine->flags().ExportRunning);
}

// Export ticks come every 60 s, as do the cycles of the default period: a tick that
// restarted the poll timer with its whole period would keep every later cycle from
// starting. After a tick the timer runs on with what it had left.
TEST_F(EngineFixture, ExportTickLeavesTheNextCycleWhereItWas)
{
    addRow(10, "0", 1);
    startEngine();
    // Times to the millisecond: a coarse timer may report up to 5 % more.
    pollTimer().setTimerType(Qt::PreciseTimer);
    cycle();   // the timer parked for an hour: a long way to the next cycle
    ASSERT_TRUE(pollTimer().isActive());
    const int period = pollTimer().interval();
    FakeExport exporter(*engine);
    engine->setRegionalExport(&exporter);
    // The tick takes its time; the cycle's due time does not move with it.
    exporter.during = [] { QThread::msleep(30); };
    const int before = pollTimer().remainingTime();
    engine->runExportTick();
    ASSERT_EQ(exporter.ticks, 1);
    EXPECT_TRUE(pollTimer().isActive());
    EXPECT_LE(pollTimer().remainingTime(), before - 30) << before;
    EXPECT_LE(pollTimer().interval(), period - 30);
}

TEST_F(EngineFixture, ArchiveRequestDuringAnExportTickRunsAfterIt)
{
    addRow(10, "0", 1);
    startEngine();
    FakeExport exporter(*engine);
    engine->setRegionalExport(&exporter);
    std::function<void()> request;
    exporter.during = [&] { request = take(protocol::WM_ARCHIVE_READ, protocol::FamilyDravel, 10); };
    engine->runExportTick();
    EXPECT_TRUE(dravel->reads.isEmpty());
    ASSERT_TRUE(request);
    request();
    EXPECT_EQ(dravel->reads.size(), 1);
    EXPECT_TRUE(wasPosted({protocol::WM_ARCHIVE_READ, 0, 0}));
    EXPECT_TRUE(engine->flags().ExchangeRunning); // polling was on, and is again
    EXPECT_EQ(shown->mode, ModeExchange);
}

TEST(ExchangeSettingsFile, AFullFileWrittenBackIsTheSameFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("divivororur.INI");
    const QByteArray full = "[Obmen]\r\nPERIOD=30\r\nANSWER=250\r\nDBG=3\r\nVisServer= 127.0.0.7:8080\r\n";
    for (const QByteArray &written : {full, full + "\r\n[ComPorts]\r\nCOM7=/dev/pts/5\r\n"}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(written);
        f.close();
        const ExchangeSettings s = ExchangeSettings::read(path);
        EXPECT_EQ(s.VisServer, QStringLiteral("127.0.0.7:8080"));
        ASSERT_TRUE(s.write(path));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray(written).replace("DBG=3", "DBG=0"));
    }
    // Into a new file: the keys it writes, in their order.
    const QString fresh = dir.filePath("new.INI");
    ASSERT_TRUE(ExchangeSettings::read(path).write(fresh));
    QFile f(fresh);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Obmen]\r\nPERIOD=30\r\nANSWER=250\r\nDBG=0\r\n"));
}

// A settings file that cannot be read at start leaves the program on its defaults, and
// it says so at once, in the memo and the trace file, as it does at close.
TEST_F(EngineFixture, AnUnreadableSettingsFileIsToldAtStart)
{
    mapComPort(7, QStringLiteral("/dev/pts/5"));
    const EngineConfig c = config(dbPath);
    filerights::UnreadableFile unreadable(c.iniPath);
    if (!unreadable.unreadable())
        GTEST_SKIP() << "permission bits do not count here";
    startEngine();
    const QStringList said = memo->lines().filter(QStringLiteral("Файл настроек ") + c.iniPath
                                                               + QStringLiteral(" не прочитан ("));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().endsWith(QStringLiteral("; он оставлен без изменений.")));
    QFile trace(c.traceFilePath);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(codepage::fromCp1251(trace.readAll()).contains(said.first()));
    EXPECT_EQ(engine->settings().Period, 60);
}

// A second [ComPorts] appended to the settings file is not read: the log says so at
// start, naming the file and the section; the first section's ports are used.
TEST_F(EngineFixture, ARepeatedSectionOfTheSettingsFileIsToldAtStart)
{
    mapComPort(7, QStringLiteral("/dev/pts/5"));
    const EngineConfig c = config(dbPath);
    {
        QFile f(c.iniPath);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("[ComPorts]\r\nCOM3=/dev/ttyUSB0\r\n");
    }
    startEngine();
    EXPECT_EQ(memo->lines().filter(QStringLiteral("В файле настроек ") + c.iniPath
                                   + QStringLiteral(" раздел [ComPorts] повторяется")).size(),
              1)
        << memo->lines().join('\n').toStdString();
    EXPECT_EQ(engine->link().comPortMap().devicePath(7), QStringLiteral("/dev/pts/5"));
    EXPECT_EQ(engine->link().comPortMap().devicePath(3), QStringLiteral("/dev/ttyS2"));
}

// A settings file the program cannot read at its close (its [ComPorts] map among what
// it holds) is left as it is, and the operator is told which file.
TEST_F(EngineFixture, AtCloseAnUnreadableSettingsFileIsLeftAsItIsAndNamed)
{
    mapComPort(7, QStringLiteral("/dev/pts/5"));
    const QString iniPath = config(dbPath).iniPath;
    startEngine();
    QFile f(iniPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    ASSERT_TRUE(before.contains("COM7=/dev/pts/5"));
    {
        filerights::UnreadableFile unreadable(iniPath);
        if (!unreadable.unreadable())
            GTEST_SKIP() << "permission bits do not count here";
        engine->shutdown();
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_TRUE(prompts.asked.first().text.startsWith(QStringLiteral("Файл настроек ") + iniPath + QStringLiteral(" не прочитан")))
        << prompts.asked.first().text.toStdString();
    EXPECT_TRUE(memo->lines().contains(prompts.asked.first().text));
}
