// dumptool decode on a temporary installation: the simulators' dump images land in
// their folders, and refused dumps leave nothing behind.
#include "database/dispatcherdb.h"
#include "platform/codepage.h"
#include "platform/testing/filerights.h"
#include "simulators/dravel.h"
#include "simulators/dravelarchive.h"
#include "simulators/km5.h"
#include "workstation/archives/testsupport/testdump.h"
#include "workstation/core/programversion.h"

#include "km5story.h"
#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Puts "decode" in front, so the argument lists in the tests start at the dump's path. Tests that
// need a hook run in the child process call runDumptool themselves and spell the command out.
ToolRun dumptool(const QStringList &args)
{
    return runDumptool(QStringList{QStringLiteral("decode")} + args);
}

QByteArray cp1251(const QString &text) { return codepage::toCp1251(text); }

// A file that cannot be opened gives the text "<missing>" and not an empty array, so a table that
// was never written shows up as such in a failed comparison and differs from one that is empty.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

const QString kEventColumns = QStringLiteral("Дата;Время;Код;Возникновение;Код события;Наименование;Тип;Объект;\n");

// Gives every test its own installation under a temporary folder that goes away with the fixture,
// so a test may drop tables, change permissions or replace Temp without touching the others. A
// decoding run reads the dump a test wrote into Arhiv; the checks then look at the exit code, the
// two output streams and the folder.
class DumptoolDecode : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString root;

    void SetUp() override
    {
        root = tmp.filePath(QStringLiteral("Veltrano"));
        // A fatal failure here keeps the test body from running, so no test starts on a half-made
        // installation.
        ASSERT_TRUE(makeToolInstallation(root));
    }

    QString dbPath() const { return root + QStringLiteral("/Program/DataBase/ZoveZuve.db"); }
    QString temp() const { return root + QStringLiteral("/Temp"); }

    // A meter of device type `type` (code in "Тип прибора") at Садовая 5.
    void addMeter(int number, int type)
    {
        ASSERT_TRUE(dispatcherdb::open(dbPath(), QStringLiteral("setup")).ok);
        {
            // The inner block ends the lives of the handle and the query before the connection is
            // closed; Qt wants no live object on a connection that is being removed. The false
            // argument only looks the connection up, as it was opened just above.
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("setup"), false);
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\") "
                                     "VALUES (?, ?, ?, ?)"));
            // The values bind by position, in the order of the column list: street, house, type,
            // number. That is the reverse of this method's own parameters, so addMeter(12345678,
            // 4) binds 4 third and 12345678 last.
            q.addBindValue(QStringLiteral("Садовая"));
            q.addBindValue(QStringLiteral("5"));
            q.addBindValue(type);
            q.addBindValue(number);
            ASSERT_TRUE(q.exec());
        }
        dispatcherdb::close(QStringLiteral("setup"));
    }

    // True only when every byte was taken. WriteOnly empties an existing file first, so a dump can
    // be written again under the same name, and the file is closed on return, before the tool
    // reads it. The folder has to exist already.
    bool write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    // Hidden entries count too, so a leftover working file whose name starts with a dot would also
    // break the checks for an empty Temp.
    QStringList tempEntries() const
    {
        return QDir(temp()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Builds the dump most tests decode: model 'B', serial 12345678, read on 05.03.21 at 14:07:00.
    // The serial names the folder, the clock gives the "Дата чтения" line, and the five records of
    // ring 4 are the five event lines the first test counts. Changing any of these means changing
    // the expected texts as well.
    static QByteArray dravelImage()
    {
        sim::DravelMeter meter(12345678);
        meter.setModel('B');
        DravelHeatSystemsOnlyFirst(meter);
        sim::DravelArchive archive;
        archive.setClock(QDateTime(QDate(2021, 3, 5), QTime(14, 7, 0)));
        archive.setRing(0, 30, 100);
        archive.setRing(1, 3, 40);
        archive.setRing(4, 5, 50);
        return sim::expectedDravelDump(meter, archive);
    }

    // Gives heat system 0 scheme code 23, which the event header shows as "М[3зв] # 23", and code
    // 63 to systems 1 to 3. The tests then expect hourly to yearly tables of one system only.
    static void DravelHeatSystemsOnlyFirst(sim::DravelMeter &meter)
    {
        for (int s = 0; s < 4; ++s) {
            // This is a copy, so the new code reaches the meter only through setHeatSystem below.
            sim::DravelHeatSystem ts = meter.heatSystem(s);
            ts.schemeCode = s == 0 ? 23 : 63;
            meter.setHeatSystem(s, ts);
        }
    }
};

} // namespace

TEST_F(DumptoolDecode, DravelDumpOfAnInstallationLandsInTheMetersFolder)
{
    // The entry in the meter list decides the folder's name: with type 4 it is
    // "Верилон-ВК12345678", while the tests that add no meter find the same dump under
    // "Дравел12345678".
    addMeter(12345678, 4);   // Верилон-ВК, seeded as device type 4
    const QString dump = root + QStringLiteral("/Arhiv/12345678.dvz");
    ASSERT_TRUE(write(dump, dravelImage()));

    const ToolRun r = dumptool({dump, temp(), QStringLiteral("--root"), root});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    // Not a folder alone but the folder and the start of each file name in it. Adding
    // "1Часовая.txt" gives ".../Верилон-ВК12345678/Верилон-ВК123456781Часовая.txt", where the 1
    // belongs to the table and not to the serial.
    const QString folder = temp() + QStringLiteral("/Верилон-ВК12345678/Верилон-ВК12345678");
    // Each output line is a table's index, a space and its path. Comparing the whole text fixes
    // the order of the lines too, and shows that no other table is reported.
    EXPECT_EQ(r.out, QStringLiteral("0 ") + folder + QStringLiteral("1Часовая.txt\n")
                         + QStringLiteral("8 ") + folder + QStringLiteral("1Суточная.txt\n")
                         + QStringLiteral("16 ") + folder + QStringLiteral("1Месячная.txt\n")
                         + QStringLiteral("24 ") + folder + QStringLiteral("1Годовая.txt\n")
                         + QStringLiteral("32 ") + folder + QStringLiteral("События.txt\n")
                         + QStringLiteral("33 ") + folder + QStringLiteral("Конфигурация.txt\n"));
    EXPECT_EQ(tempEntries(), QStringList{QStringLiteral("Верилон-ВК12345678")});
    const QByteArray events = fileBytes(folder + QStringLiteral("События.txt"));
    // The header is compared as code page 1251 bytes. The program's version is taken from
    // ProgramVersionText and not written out, so a new version does not break the test.
    EXPECT_TRUE(events.startsWith(cp1251(QStringLiteral("* Счетчик: 12345678 # Садовая 5\n"
                                                        "* Архив: DRAVL B\n"
                                                        "* Модель: B # 0\n"
                                                        "* Версия ПО: 06.54 # ")
                                         + ws::ProgramVersionText()
                                         + QStringLiteral("\n* Схема: М[3зв] # 23\n"
                                                          "* Дата чтения: 05.03.21 14:07:00\n\n"))))
        << events.toStdString();
    const QList<QByteArray> lines = events.split('\n');
    // Six header lines, an empty line and the column line make 8; the five events follow;
    // splitting after the last line feed leaves one empty piece, 14 in all. The check is fatal
    // because lines[7] is read next.
    ASSERT_EQ(lines.size(), 8 + 5 + 1);   // header block, column line, the five events, the last line feed
    EXPECT_EQ(lines[7] + '\n', cp1251(kEventColumns));
}

// A decoding that was killed left its tables beside their names: written whole and not
// yet put in place (".part"), or half written (a working file no one holds). The next
// decoding of the meter removes them; a file of the operator's in the folder stays.
TEST_F(DumptoolDecode, TheLeftoversOfAKilledDecodingAreRemovedAtTheNextOne)
{
    const QString dump = root + QStringLiteral("/Arhiv/12345678.dvz");
    ASSERT_TRUE(write(dump, dravelImage()));
    ASSERT_EQ(dumptool({dump, temp(), QStringLiteral("--root"), root}).exitCode, 0);
    // No meter was added to the database here, so the folder takes the name "Дравел".
    const QString folder = temp() + QStringLiteral("/Дравел12345678");
    const QStringList tables = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(tables.size(), 6) << tables.join(' ').toStdString();
    for (const QString &name : {QStringLiteral("Дравел123456781Часовая.txt.part"),
                                QStringLiteral("Дравел123456781Суточная.txt.part.3fa.tmp"),
                                QStringLiteral("Дравел12345678Конфигурация.txt.1c.tmp"),
                                QStringLiteral("заметки.txt")})
        ASSERT_TRUE(write(folder + QLatin1Char('/') + name, "left"));

    const ToolRun r = dumptool({dump, temp(), QStringLiteral("--root"), root});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The lists are compared in order. QDir sorts by name and "заметки.txt" comes after the names
    // that start with "Дравел", so it is right to append it at the end. Hidden files are asked for
    // so that no leftover is missed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList(tables) << QStringLiteral("заметки.txt"));
}

TEST_F(DumptoolDecode, Km5DumpGetsTheKm5Folder)
{
    sim::Km5Meter meter(123);
    meter.setClock(QDateTime(QDate(2021, 3, 5), QTime(14, 7, 0)));
    meter.setRing(0, 30, 100);
    meter.setRing(4, 5, 50);
    const QString dump = root + QStringLiteral("/Arhiv/123.km5");
    ASSERT_TRUE(write(dump, meter.expectedDump({})));

    const ToolRun r = dumptool({dump, temp(), QStringLiteral("--root"), root});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString folder = temp() + QStringLiteral("/КМ5М123/КМ5М123");
    // Scheme 0 of a KM-5 is code 32; with no firmware date it reads as the one-flow "M[1]".
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("0 ") + folder + QStringLiteral("1Часовая.txt\n"))) << r.out.toStdString();
    // Only the first line and the last two are fixed here; the tables between them are left open.
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("32 ") + folder + QStringLiteral("События.txt\n33 ") + folder
                               + QStringLiteral("Конфигурация.txt\n")));
    const QByteArray hourly = fileBytes(folder + QStringLiteral("1Часовая.txt"));
    const QList<QByteArray> lines = hourly.split('\n');
    // Fatal, because the lines up to index 5 are read below and a shorter table would be read past
    // its end.
    ASSERT_GE(lines.size(), 8);
    // The text after "#" is the address. This meter is not in the list, so the line ends with the
    // space.
    EXPECT_EQ(lines[0], cp1251(QStringLiteral("* Счетчик: 123 # ")));
    EXPECT_EQ(lines[4], cp1251(QStringLiteral("* Схема: M[1] # 32")));
    EXPECT_EQ(lines[5], cp1251(QStringLiteral("* Дата чтения: 05.03.21 14:07:00")));
    EXPECT_EQ(tempEntries(), QStringList{QStringLiteral("КМ5М123")});
}

TEST_F(DumptoolDecode, WithoutADatabaseTheSeededCatalogueNamesTheSchemes)
{
    const QString dump = root + QStringLiteral("/Arhiv/12345678.dvz");
    ASSERT_TRUE(write(dump, dravelImage()));
    // The folder is not made beforehand, so the run also shows that decode creates its output
    // folder.
    const QString out = tmp.filePath(QStringLiteral("out"));
    const ToolRun r = dumptool({dump, out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray events = fileBytes(out + QStringLiteral("/Дравел12345678/Дравел12345678События.txt"));
    EXPECT_TRUE(events.contains(cp1251(QStringLiteral("\n* Схема: М[3зв] # 23\n"))));
    EXPECT_TRUE(events.startsWith(cp1251(QStringLiteral("* Счетчик: 12345678 # \n"))));

    // --db names the database instead: its meter list types the dump.
    addMeter(12345678, 4);
    // The same dump in the same output folder now gets the folder name of device type 4, so the
    // name follows the database given and not the dump alone.
    const ToolRun withDb = dumptool({dump, out, QStringLiteral("--db"), dbPath()});
    ASSERT_EQ(withDb.exitCode, 0) << withDb.err.toStdString();
    EXPECT_TRUE(withDb.out.contains(QStringLiteral("/Верилон-ВК12345678/")));
}

TEST_F(DumptoolDecode, RefusedDumpsExitOneWithOneLineAndWriteNothing)
{
    const QString arhiv = root + QStringLiteral("/Arhiv/");
    // 100 bytes end inside the header: in a built dump the first record starts only at byte 992.
    ASSERT_TRUE(write(arhiv + QStringLiteral("short.dvz"), QByteArray(100, 'D')));
    // The low half of 0x3F is 15, which is no decimal digit, so the serial cannot be read as BCD.
    ASSERT_TRUE(write(arhiv + QStringLiteral("bcd.dvz"),
                      archives::testing::TestDump().meterBcd(0x12, 0x3F, 0, 0).build()));
    // SA-94 dumps whose serial is not BCD or whose reading time is no date.
    ASSERT_TRUE(write(arhiv + QStringLiteral("sa94bcd.dvz"),
                      archives::testing::TestDump().model('A').meterBcd(0x12, 0x3F, 0, 0).build()));
    // The arguments run day, month, year: 30 February 2021.
    ASSERT_TRUE(write(arhiv + QStringLiteral("sa94time.dvz"),
                      archives::testing::TestDump().model('A').readAt(30, 2, 21, 12, 0, 0).build()));
    // "missing.dvz" is never written, so a file that is not there is held to the same rules as a
    // damaged one.
    for (const QString &name : {QStringLiteral("missing.dvz"), QStringLiteral("short.dvz"), QStringLiteral("bcd.dvz"),
                                QStringLiteral("sa94bcd.dvz"), QStringLiteral("sa94time.dvz")}) {
        SCOPED_TRACE(name.toStdString());
        const ToolRun r = dumptool({arhiv + name, temp(), QStringLiteral("--root"), root});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, QString());
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("dumptool: ") + arhiv + name + QStringLiteral(": ")));
        // One line feed in the text, together with a line feed at its end, means exactly one line.
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1);
        EXPECT_TRUE(r.err.endsWith(QLatin1Char('\n')));
        // Checked after each dump, not once at the end, so the trace names the dump that left
        // something. Not even an empty meter folder may remain.
        EXPECT_EQ(tempEntries(), QStringList());
    }
}

TEST_F(DumptoolDecode, AnOutputFolderThatCannotBeMadeExitsTwo)
{
    const QString dump = root + QStringLiteral("/Arhiv/12345678.dvz");
    ASSERT_TRUE(write(dump, dravelImage()));
    // A plain file in the place of Temp stops the folder from being made for any user, root
    // included, so this test needs no change of rights, unlike the read-only one.
    ASSERT_TRUE(QDir(temp()).removeRecursively());
    ASSERT_TRUE(write(temp(), QByteArray("not a folder")));
    const ToolRun r = dumptool({dump, temp(), QStringLiteral("--root"), root});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, QStringLiteral("dumptool: ") + dump + QStringLiteral(": Не удалось создать папку ") + temp() + QStringLiteral("\n"));
    EXPECT_EQ(r.out, QString());
}

TEST_F(DumptoolDecode, AReadOnlyProgramFolderExitsNonZeroAndAddsNothing)
{
    // Root passes over permission bits, so the test means something only if the child process can
    // give that power up.
    if (!filerights::canGiveUpInChild())
        GTEST_SKIP() << "root without CAP_SETPCAP: permission bits cannot be made to count";
    const QString dump = root + QStringLiteral("/Arhiv/12345678.dvz");
    ASSERT_TRUE(write(dump, dravelImage()));
    // Read and execute without write: the folder can be listed and entered, but nothing can be
    // created in it.
    ASSERT_TRUE(QFile::setPermissions(temp(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const ToolRun r = runDumptool({QStringLiteral("decode"), dump, temp(), QStringLiteral("--root"), root},
                                  filerights::giveUpOverrideInChild);
    // Write permission comes back before the checks, so whatever the run left can be removed with
    // the temporary folder.
    QFile::setPermissions(temp(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(tempEntries(), QStringList());
}

TEST_F(DumptoolDecode, UsageSettingsAndDatabaseErrorsExitTwo)
{
    const QString dump = root + QStringLiteral("/Arhiv/12345678.dvz");
    ASSERT_TRUE(write(dump, dravelImage()));
    // The arguments follow "decode", and errStart tells two kinds of refusal apart: a command line
    // that cannot be understood gives the usage text, while a well-formed one that names a folder
    // or database that is not there gives a "dumptool: " message. Both exit with 2.
    struct Case {
        QStringList args;
        const char *errStart;
    } cases[] = {
        {{}, "Использование: "},
        {{dump}, "Использование: "},                                   // no OUTDIR
        {{dump, QStringLiteral("--root"), root}, "Использование: "},   // none by default, not even Temp
        {{dump, temp(), QStringLiteral("--root")}, "Использование: "},
        {{dump, temp(), QStringLiteral("--bogus"), root}, "Использование: "},
        {{dump, temp(), QStringLiteral("--root"), tmp.filePath(QStringLiteral("nowhere"))}, "dumptool: "},
        {{dump, temp(), QStringLiteral("--db"), tmp.filePath(QStringLiteral("none.db"))}, "dumptool: "},
    };
    for (const Case &c : cases) {
        const ToolRun r = dumptool(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.errStart))) << r.err.toStdString();
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    }
    // A file that is no database.
    ASSERT_TRUE(write(tmp.filePath(QStringLiteral("junk.db")), QByteArray(4096, 'x')));
    // Unlike "none.db" this file exists. SQLite does not look at the content when it opens a file,
    // only at the first access, so this reaches a later point of failure than a missing file does.
    const ToolRun junk = dumptool({dump, temp(), QStringLiteral("--db"), tmp.filePath(QStringLiteral("junk.db"))});
    EXPECT_EQ(junk.exitCode, 2);
    EXPECT_EQ(tempEntries(), QStringList());
    // A database without the event names: said in Russian, SQLite's own words only in
    // parentheses after it.
    ASSERT_TRUE(dispatcherdb::open(dbPath(), QStringLiteral("setup")).ok);
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("setup"), false));
        // Done last, because the installation's database cannot serve a decoding of this dump
        // afterwards.
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE \"Message_Dravel\"")));
    }
    dispatcherdb::close(QStringLiteral("setup"));
    const ToolRun noEvents = dumptool({dump, temp(), QStringLiteral("--root"), root});
    // Only the start and the end of the line are compared, as the words between them depend on the
    // language.
    EXPECT_EQ(noEvents.exitCode, 2);
    // (Qt's own part of the text is in the language of its translations.)
    EXPECT_TRUE(noEvents.err.startsWith(QStringLiteral("dumptool: названия событий: в базе данных нет таблицы "
                                                       "\"Message_Dravel\" (no such table: Message_Dravel ")))
        << noEvents.err.toStdString();
    EXPECT_TRUE(noEvents.err.endsWith(QStringLiteral(")\n"))) << noEvents.err.toStdString();
    EXPECT_EQ(noEvents.err.count(QLatin1Char('\n')), 1) << noEvents.err.toStdString();
}

TEST_F(DumptoolDecode, Km5StoryGivesTheAmountsAndRunningValuesOfItsRecords)
{
    sim::Km5Meter meter(123);
    QString error;
    // The settings must be taken before the dump is made from the meter; the error text tells
    // which of them was refused.
    ASSERT_TRUE(meter.configure(Km5StorySettings(), &error)) << error.toStdString();
    const QString dump = root + QStringLiteral("/Arhiv/123.km5");
    ASSERT_TRUE(write(dump, meter.expectedDump({})));
    const ToolRun r = dumptool({dump, temp(), QStringLiteral("--root"), root});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ExpectKm5StoryHourlyTable(temp() + QStringLiteral("/КМ5М123/КМ5М1231Часовая.txt"));
}

// Records whose operating time and abnormal times are far apart in size (a corrupt
// record: Tp -3e16, Tgd 3e16, Tgu 40): a counter that subtracting the excess cannot
// change is passed over, so the decoding ends (each run has a bound: a decoder that
// hangs fails the run). Hourly rows fit the hour from Tgu; the monthly row of a 'B'
// dump keeps the counters' own growth.
TEST_F(DumptoolDecode, RecordsThatCannotBeBalancedStillDecode)
{
    using archives::testing::TestDump;
    using archives::testing::TestRecord;
    // Bytes 65, 81 and 77 hold Tp, Tgd and Tgu. Near 3e16 neighbouring floats are 2^31 apart and
    // even doubles 4 apart, so taking one hour off such a counter rounds back to the same value. A
    // loop that waits for it to shrink would never end.
    auto corrupt = [](int day, int month, int hour) {
        TestRecord r(day, month, 21, hour);
        r.setFloat(65, -3e16f).setFloat(81, 3e16f).setFloat(77, 40.0f);
        return r;
    };
    TestDump km5;
    km5.magic("KM-5  ").model('1').configLength(896).dataOffset(896).schemes(23);
    km5.addRecord(0, corrupt(5, 3, 7));
    TestDump visT;
    visT.model('T').schemes(40, 63, 63, 63);
    // Sets the same byte in the three 151-byte steps after the first one: 338 + 151 + 119 = 608,
    // then 759 and 910.
    for (int k = 1; k < 4; ++k)
        visT.configByte(338 + 151 * k + 119, 7);
    visT.addRecord(0, corrupt(5, 3, 7));
    TestDump dravel;
    dravel.addRecord(2, corrupt(28, 2, 24));
    // Expected cells follow from the length of the row: 40 hours cannot fit in an hourly row, so
    // its Tgu reads 1,0000, while the monthly row keeps 40,0000.
    struct Case {
        const char *name;
        TestDump dump;
        int table;            // ArchiveTableIndex of the row
        const char *row;      // its date and time
        const char *tgu;      // its Tgu cell
    } cases[] = {
        {"KM-5", km5, 0, "05.03.21;7:00", "1,0000"},
        {"ВИС.Т", visT, 0, "05.03.21;7:00", "1,0000"},
        {"B", dravel, 16, "28.02.21;24:00", "40,0000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dump = root + QStringLiteral("/Arhiv/corrupt.dvz");
        ASSERT_TRUE(write(dump, c.dump.build()));
        const ToolRun r = dumptool({dump, temp(), QStringLiteral("--root"), root});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QString table;
        // Finds the table's path by its index in the output. The space after the number keeps an
        // index from matching a longer one that begins with the same digits, and section from 1 on
        // keeps the whole path even when it holds spaces.
        for (const QString &line : r.out.split(QLatin1Char('\n')))
            if (line.startsWith(QString::number(c.table) + QLatin1Char(' ')))
                table = line.section(QLatin1Char(' '), 1);
        // If the table or the row is not found, this stays empty and the comparison below fails.
        QString row;
        for (const QByteArray &line : fileBytes(table).split('\n'))
            if (line.startsWith(c.row))
                row = codepage::fromCp1251(line);
        // Cells count from 0, so 28 is the 29th cell of the row.
        EXPECT_EQ(row.section(QLatin1Char(';'), 28, 28), QString::fromUtf8(c.tgu)) << row.toStdString();
    }
}

// A table the operator made read-only is not replaced: the decoding fails on it (the
// last table of the dump) and the folder keeps, byte for byte, the tables it had.
TEST_F(DumptoolDecode, ADecodingThatFailsOnItsLastTableLeavesTheFolderAsItWas)
{
    if (!filerights::canGiveUpInChild())
        GTEST_SKIP() << "root without CAP_SETPCAP: permission bits cannot be made to count";
    const QString dump = root + QStringLiteral("/Arhiv/12345678.dvz");
    ASSERT_TRUE(write(dump, dravelImage()));
    ASSERT_EQ(dumptool({dump, temp(), QStringLiteral("--root"), root}).exitCode, 0);
    const QString folder = temp() + QStringLiteral("/Дравел12345678");
    const QString yearly = folder + QStringLiteral("/Дравел123456781Годовая.txt");
    // The folder itself stays writable, and a rename over the file would need no more than that,
    // so the refusal rests on the permission of the table itself.
    ASSERT_TRUE(QFile::setPermissions(yearly, QFileDevice::ReadOwner));
    // Lists each entry as its name and its bytes in hex, so one comparison finds tables that were
    // added, removed or changed. Hidden entries are included to catch working files.
    auto contents = [&folder] {
        QStringList out;
        for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            out << name + QLatin1Char(' ') + QString::fromLatin1(fileBytes(folder + QLatin1Char('/') + name).toHex());
        return out;
    };
    const QStringList before = contents();
    ASSERT_EQ(before.size(), 6);

    // Another reading of the same meter, with other records.
    sim::DravelMeter meter(12345678);
    meter.setModel('B');
    DravelHeatSystemsOnlyFirst(meter);
    sim::DravelArchive archive;
    // The reading time differs from the first dump's, and it stands in the table headers, so a
    // table that had been replaced would show in the comparison even if its rows were alike.
    archive.setClock(QDateTime(QDate(2021, 3, 6), QTime(10, 0, 0)));
    archive.setRing(0, 40, 100);
    archive.setRing(1, 4, 40);
    archive.setRing(4, 6, 50);
    ASSERT_TRUE(write(dump, sim::expectedDravelDump(meter, archive)));
    const ToolRun r = runDumptool({QStringLiteral("decode"), dump, temp(), QStringLiteral("--root"), root},
                                  filerights::giveUpOverrideInChild);
    QFile::setPermissions(yearly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, QStringLiteral("dumptool: ") + dump + QStringLiteral(": Не удалось записать файл таблицы ") + yearly
                         + QStringLiteral(".\n"));
    // No table is reported when one of them fails, so the output never names a file that still
    // holds the earlier reading.
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(contents(), before);
}

// A dump cut short still decodes (exit 0); one line on stderr names each section that
// holds fewer records than its header gives.
TEST_F(DumptoolDecode, ACutDumpNamesItsShortSectionsOnOneLine)
{
    using archives::testing::TestDump;
    using archives::testing::TestEvent;
    using archives::testing::TestRecord;
    TestDump d;
    for (int h = 1; h <= 10; ++h)
        d.addRecord(0, TestRecord(5, 3, 21, h));
    for (int day = 1; day <= 3; ++day)
        d.addRecord(1, TestRecord(day, 3, 21, 24));
    for (int e = 0; e < 5; ++e)
        d.addEvent(TestEvent(5, 3, 21, e, 0, 0, 1, 0x10));
    // Sections in order: 10 hourly, 3 daily, none monthly or yearly, 5 events.
    const QByteArray whole = d.build();
    // 13 records of 512 bytes and 5 events of 8 after a 992-byte header, 7688 bytes in all. The
    // cut below relies on these sizes.
    ASSERT_EQ(whole.size(), 992 + 13 * 512 + 5 * 8);
    const QString dump = root + QStringLiteral("/Arhiv/12345.dvz");
    // 4676 bytes: the header, seven whole hourly records and 100 bytes of the eighth. The partial
    // record does not count, so the message says 7 of 10, and the daily and event sections have
    // nothing left. Monthly and yearly are not named, as their header counts are zero.
    ASSERT_TRUE(write(dump, whole.left(992 + 7 * 512 + 100)));
    const ToolRun r = dumptool({dump, temp(), QStringLiteral("--root"), root});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, QStringLiteral("dumptool: ") + dump
                         + QStringLiteral(": архив обрезан, записей в файле из указанных в заголовке: часовых 7 из 10, "
                                          "суточных 0 из 3, событий 0 из 5\n"));
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("0 ")));

    // The whole dump: nothing on stderr.
    ASSERT_TRUE(write(dump, whole));
    // The same dump in full under the same name, which shows that the message came from the cut
    // and not from the records.
    const ToolRun full = dumptool({dump, temp(), QStringLiteral("--root"), root});
    EXPECT_EQ(full.exitCode, 0);
    EXPECT_EQ(full.err, QString());
}
