// The demo's archives, read as a dispatcher reads them: scripts/demo builds its
// installation in a temporary folder, the meters of scripts/demo.d/meters.scn run as
// simulators, the real exchange program reads each meter's archive when asked as the
// workstation asks it, the collector reader reads both archives of the simulated
// collector, and dumptool makes a daily statement of every dump and decodes its events.
// Every statement has rows and an "Итого" row whose heat is the sum of its rows; every
// dump names at least three events; every Dravel dump tells one story (days of 24 hours,
// three power cuts, months that are the sum of their days), and the collector's copy
// tells the meter's.
// DEMO_PICTURES_DIR=FOLDER (scripts/docs-pictures) saves pictures for docs/ there: the
// collector reader while it reads (sklavor-gauge.png) and after (sklavor.png), and, when
// the test runs on a display, the exchange program's window at the screen's top left
// while it reads 11111111's hours (divivororur.png).
#include "collector_reader/app/sklavorwindow.h"
#include "platform/codepage.h"
#include "platform/messagebus.h"
#include "platform/prompter.h"
#include "platform/testing/programrun.h"
#include "platform/testing/readmeblocks.h"
#include "platform/testing/pumpuntil.h"
#include "protocol/messages.h"
#include "simulators/scenario.h"
#include "workstation/archives/tablecolumns.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const QString kSourceDir = QStringLiteral(VELTRANO_SOURCE_DIR);

QString binDir()
{
    return qEnvironmentVariable("VELTRANO_BIN_DIR");
}

ProgramRun run(const QString &program, const QStringList &args,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    return runProgram(program, args, 120000, env);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// "1 234,567" -> 1234.567
double numberOf(QString text)
{
    text.remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.'));
    return text.toDouble();
}

// A daily statement as pdftotext lays it out: the rows of its days (the date, then the
// numbers) and its "Итого" row.
struct StatementText {
    QStringList columns;       // the column line's captions, "Дата" first
    QList<QStringList> days;   // the numbers of each day's row
    QStringList total;         // the numbers of the "Итого" row
};

StatementText readStatement(const QString &pdf)
{
    const ProgramRun r = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    StatementText s;
    static const QRegularExpression dayRow(QStringLiteral("^\\s*(\\d\\d\\.\\d\\d\\.\\d\\d)\\s+(.*)$"));
    static const QRegularExpression number(QStringLiteral("-?\\d+(?:[.,]\\d+)?"));
    const auto numbers = [](const QString &text) {
        QStringList found;
        for (auto it = number.globalMatch(text); it.hasNext();)
            found << it.next().captured(0);
        return found;
    };
    // The day rows end at the first "Итого"; the integrator readings below it are dated too.
    for (const QString &line : r.out.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QStringLiteral("Итого"))) {
            s.total = numbers(line.trimmed().mid(5));
            break;
        }
        if (line.trimmed().startsWith(QStringLiteral("Дата ")) && s.columns.isEmpty())
            s.columns = line.simplified().split(QLatin1Char(' '));
        const QRegularExpressionMatch m = dayRow.match(line);
        if (m.hasMatch())
            s.days << numbers(m.captured(2));
    }
    return s;
}

// Rows of a decoded events table (after the header lines and the column line).
QStringList eventRows(const QString &folder)
{
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (!path.contains(QStringLiteral("События")))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines = codepage::fromCp1251(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const int columns = int(lines.indexOf(QStringLiteral("Дата;Время;Код;Возникновение;Код события;Наименование;Тип;Объект;")));
        return columns < 0 ? QStringList() : lines.mid(columns + 1);
    }
    return {};
}

class DemoArchives : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString root, program, busDir;
    sim::Simulation simulation;
    std::unique_ptr<winmsg::Endpoint> workstation;
    QList<winmsg::Message> received;
    QProcess exchange;
    ScriptedPrompter prompts;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        busDir = tmp.filePath(QStringLiteral("bus"));
        qputenv("VELTRANO_BUS_DIR", busDir.toUtf8());
        setPrompter(&prompts);
    }

    void TearDown() override
    {
        if (exchange.state() != QProcess::NotRunning) {
            exchange.kill();
            exchange.waitForFinished(5000);
        }
        simulation.stop();
        workstation.reset();
        setPrompter(nullptr);
        qunsetenv("VELTRANO_BUS_DIR");
    }

    // scripts/demo FOLDER, without building and without starting anything.
    void makeInstallation()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DEMO_START"), QStringLiteral("0"));
        env.insert(QStringLiteral("DEMO_BUILD"), QStringLiteral("0"));
        env.insert(QStringLiteral("BUILD_DIR"), QDir::cleanPath(binDir() + QStringLiteral("/..")));
        const ProgramRun r = run(kSourceDir + QStringLiteral("/scripts/demo"), {tmp.filePath(QStringLiteral("demo"))}, env);
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        root = tmp.filePath(QStringLiteral("demo/Veltrano"));
        program = root + QStringLiteral("/Program");
    }

    // The demo's meters, and the programs' port maps and polling period as the demo
    // writes them (docs/divivororur.png shows this exchange program).
    void startMeters()
    {
        QFile scenario(kSourceDir + QStringLiteral("/scripts/demo.d/meters.scn"));
        ASSERT_TRUE(scenario.open(QIODevice::ReadOnly));
        QList<sim::DeviceSpec> specs;
        QString error;
        ASSERT_TRUE(sim::parseScenario(QString::fromUtf8(scenario.readAll()), specs, &error)) << error.toStdString();
        // The lines' links go where the demo puts them: beside its copy of the scenario.
        const QString demoFolder = tmp.filePath(QStringLiteral("demo"));
        ASSERT_TRUE(QDir().mkpath(demoFolder + QStringLiteral("/lines")));
        sim::resolveLinks(specs, demoFolder);
        ASSERT_NO_FATAL_FAILURE(startOnAFreeNetworkAddress(specs));
        ASSERT_TRUE(writeFile(program + QStringLiteral("/divivororur.INI"),
                              QStringLiteral("[Obmen]\r\nPERIOD=5\r\nANSWER=300\r\n[ComPorts]\r\nCOM7=%1\r\nCOM8=%2\r\nCOM9=%3\r\n")
                                  .arg(ptyOf(11111111), ptyOf(33333333), ptyOf(106))
                                  .toLocal8Bit()));
        ASSERT_TRUE(writeFile(program + QStringLiteral("/sklavor.INI"),
                              QStringLiteral("[ComPorts]\r\nCOM3=%1\r\n").arg(ptyOf(1122)).toLocal8Bit()));
    }

    // The installation, its meters and the exchange program.
    void startDemo()
    {
        makeInstallation();
        if (HasFatalFailure())
            return;
        startMeters();
        if (HasFatalFailure())
            return;
        startExchange();
    }

    // The network meter takes 127.0.0.2, or the next address no other simulator holds,
    // as scripts/demo gives it, so a demo running on this machine leaves the test alone.
    void startOnAFreeNetworkAddress(const QList<sim::DeviceSpec> &specs)
    {
        const QString demoAddress = QStringLiteral("127.0.0.2");
        QString error;
        for (int host = 2; host < 255; ++host) {
            const QString address = QStringLiteral("127.0.0.%1").arg(host);
            QList<sim::DeviceSpec> placed = specs;
            for (sim::DeviceSpec &spec : placed)
                if (spec.address == demoAddress)
                    spec.address = address;
            if (simulation.start(placed, &error)) {
                const ProgramRun r = run(QStringLiteral("sqlite3"),
                                         {program + QStringLiteral("/DataBase/ZoveZuve.db"),
                                          QStringLiteral("UPDATE \"Список_счетчиков\" SET \"IPadr\" = '%1'"
                                                         " WHERE \"IPadr\" = '%2'").arg(address, demoAddress)});
                ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
                return;
            }
            ASSERT_TRUE(error.contains(QStringLiteral("already in use"))) << error.toStdString();
        }
        FAIL() << "every loopback address is taken on the network meter's port";
    }

    QString ptyOf(uint32_t number) const
    {
        for (const QString &line : simulation.startedLines()) {
            const QStringList p = line.split(QLatin1Char(' '));
            if (p.size() == 3 && p[0] == QLatin1String("pty") && p[1].toUInt() == number)
                return p[2];
        }
        return {};
    }

    // The exchange program as the workstation starts it, and the workstation's window
    // that hears its messages.
    void startExchange()
    {
        workstation = std::make_unique<winmsg::Endpoint>(QString::fromUtf8(protocol::MainWindowClass),
                                                         QString::fromUtf8(protocol::WorkstationCaption));
        workstation->setHandler([this](const winmsg::Message &m) {
            received.append(m);
            return qint64(0);
        });
        ASSERT_TRUE(workstation->open());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), picturedOnScreen() ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELTRANO_BUS_DIR"), busDir);
        exchange.setProcessEnvironment(env);
        exchange.setWorkingDirectory(program);
        exchange.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        exchange.start(program + QStringLiteral("/divivororur"), {program + QStringLiteral("/DataBase/ZoveZuve.db")});
        ASSERT_TRUE(exchange.waitForStarted(10000));
        ASSERT_TRUE(pumpUntil(
            [] {
                return winmsg::findWindow(QString::fromUtf8(protocol::MainWindowClass),
                                          QString::fromUtf8(protocol::ExchangeWindowCaption));
            },
            30000));
    }

    // Asks the exchange program for a meter's archive as the workstation does ("Архив",
    // "Текущего счетчика", with events and without the hourly records, unless the
    // installation is kept for a look by hand) and awaits its result. A busy machine
    // may make an answer late: a Dravel's request is repeated until it is answered (the
    // workstation's own option), a KM-5's up to ten times.
    void readArchive(uint32_t number, int family)
    {
        const int before = int(received.size());
        const bool hourly = !qEnvironmentVariable("DEMO_ARCHIVES_KEEP").isEmpty();
        const uint32_t request = protocol::makeArchiveRequest(family, false, false, true, true, hourly, false);
        ASSERT_EQ(winmsg::postMessage(QString::fromUtf8(protocol::MainWindowClass),
                                      QString::fromUtf8(protocol::ExchangeWindowCaption), protocol::WM_ARCHIVE_READ,
                                      request, number),
                  winmsg::Delivery::Delivered);
        qint64 result = -1;
        bool pictured = !picturedOnScreen() || number != 11111111 || !hourly;
        ASSERT_TRUE(pumpUntil(
            [&] {
                for (int i = before; i < received.size(); ++i) {
                    const winmsg::Message &m = received[i];
                    if (!pictured && m.msg == protocol::WM_ARCHIVE_READ && m.lParam == protocol::SectionHourly
                        && m.wParam >= 60)
                        pictured = pictureTheExchangeWindow();
                    if (m.msg == protocol::WM_ARCHIVE_READ && m.lParam == protocol::SectionFinal) {
                        result = m.wParam;
                        return true;
                    }
                }
                return false;
            },
            120000))
            << "no result for " << number;
        ASSERT_EQ(result, protocol::ArchiveRead) << number;
    }

    static QString picturesDir() { return qEnvironmentVariable("DEMO_PICTURES_DIR"); }

    // The exchange program shows its window only where pictures of it are asked for.
    static bool picturedOnScreen()
    {
        return !picturesDir().isEmpty() && !qEnvironmentVariable("DISPLAY").isEmpty();
    }

    // The exchange program's window: Xvfb has no window manager, so it lies at the top
    // left at its own size.
    static bool pictureTheExchangeWindow()
    {
        const ProgramRun r = run(QStringLiteral("import"),
                                 {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                  QStringLiteral("760x520+0+0"), QStringLiteral("+repage"),
                                  picturesDir() + QStringLiteral("/divivororur.png")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return true;
    }

    // "Чтение архива с УС": the collector reader connects and reads every archive.
    void readCollector()
    {
        collector::SklavorWindow reader(program);
        reader.start();
        reader.resize(760, 420);
        ASSERT_TRUE(pumpUntil([&] { return reader.session().connected() && !reader.busy(); }, 60000));
        reader.actions().read->trigger();
        if (!picturesDir().isEmpty()) {
            // Half-way through the first archive.
            auto *gauge = reader.findChild<QProgressBar *>(QStringLiteral("CGauge1"));
            ASSERT_NE(gauge, nullptr);
            ASSERT_TRUE(pumpUntil([&] { return !reader.busy() || gauge->value() * 2 >= gauge->maximum(); }, 120000));
            EXPECT_TRUE(reader.busy()) << "the reading ended before its picture";
            EXPECT_TRUE(reader.grab().save(picturesDir() + QStringLiteral("/sklavor-gauge.png")));
        }
        ASSERT_TRUE(pumpUntil([&] { return !reader.busy(); }, 120000));
        if (!picturesDir().isEmpty()) {
            EXPECT_TRUE(reader.grab().save(picturesDir() + QStringLiteral("/sklavor.png")));
        }
        prompts.answers = {Prompter::Yes};
        reader.close();
    }

    // One line of sqlite3's answer on the demo database, fields split at '|'.
    QStringList databaseRow(const QString &sql)
    {
        const ProgramRun r = run(QStringLiteral("sqlite3"),
                                 {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"),
                                  program + QStringLiteral("/DataBase/ZoveZuve.db"), sql});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out.trimmed().split(QLatin1Char('|'));
    }

    void quitExchange()
    {
        winmsg::postMessage(QString::fromUtf8(protocol::MainWindowClass),
                            QString::fromUtf8(protocol::ExchangeWindowCaption), protocol::WM_ARCHIVE_READ,
                            protocol::ArchiveCmdControl, protocol::ArchiveControlQuit);
        exchange.waitForFinished(20000);
    }

    // dumptool decode of a dump into its own folder; the data rows of one table, by the
    // end of its file name ("1Суточная").
    QList<QStringList> decodedRows(const QString &dump, const QString &tableEnd)
    {
        const QString out = tmp.filePath(QFileInfo(dump).fileName() + QStringLiteral(".rows"));
        const ProgramRun r = run(binDir() + QStringLiteral("/dumptool"),
                                 {QStringLiteral("decode"), dump, out, QStringLiteral("--root"), root});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        for (QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            if (!path.endsWith(tableEnd + QStringLiteral(".txt")))
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return {};
            const QStringList lines = codepage::fromCp1251(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QList<QStringList> rows;
            for (int i = 7; i < lines.size(); ++i)
                rows << lines[i].split(QLatin1Char(';'));
            return rows;
        }
        ADD_FAILURE() << "no table " << tableEnd.toStdString() << " of " << dump.toStdString();
        return {};
    }

    // A KM-5 dump's daily rows show readings of `known` that never fall below 0 and
    // only grow, and none of `unknown` (" ----" after each amount: a header integrator
    // that cannot anchor them); its monthly and yearly tables have rows.
    void checkKm5Readings(const QString &dump, const std::vector<int> &known, const std::vector<int> &unknown)
    {
        SCOPED_TRACE(dump.toStdString());
        const QList<QStringList> daily = decodedRows(dump, QStringLiteral("1Суточная"));
        ASSERT_GT(daily.size(), 100);
        for (int column : known) {
            double last = 0;
            for (const QStringList &row : daily) {
                const QString cell = row.value(column);
                if (!cell.contains(QLatin1Char('/')) || cell.startsWith(QStringLiteral(" ----")))
                    continue;
                const double reading = numberOf(cell.section(QLatin1Char('/'), 1));
                ASSERT_GE(reading, last) << column << " " << row.join(';').toStdString();
                last = reading;
            }
            EXPECT_GT(last, 0.0) << column;
        }
        for (int column : unknown) {
            for (const QStringList &row : daily) {
                if (row.value(column).contains(QLatin1Char('/'))) {
                    ASSERT_EQ(row.value(column).section(QLatin1Char('/'), 1), QStringLiteral(" ----"))
                        << column << " " << row.join(';').toStdString();
                }
            }
        }
        EXPECT_FALSE(decodedRows(dump, QStringLiteral("1Месячная")).isEmpty());
        EXPECT_FALSE(decodedRows(dump, QStringLiteral("1Годовая")).isEmpty());
    }

    // The Dravel's six hours of an empty pipe on the head of heat system 1's flow: one
    // daily row of heat system 1 marked "О" with them as its time without water; heat
    // system 2, on other heads, none.
    void checkEmptyPipeDay(const QString &dump)
    {
        SCOPED_TRACE(dump.toStdString());
        int marked = 0;
        for (const QStringList &row : decodedRows(dump, QStringLiteral("1Суточная"))) {
            if (!row.value(23).contains(QStringLiteral("О")))
                continue;
            ++marked;
            EXPECT_NEAR(numberOf(row.value(29)), 5.75, 0.25) << row.join(';').toStdString();
        }
        EXPECT_EQ(marked, 1);
        for (const QStringList &row : decodedRows(dump, QStringLiteral("2Суточная")))
            EXPECT_FALSE(row.value(23).contains(QStringLiteral("О"))) << row.join(';').toStdString();
    }

    // One story in every table of a Dravel dump: every day of the season is 24 hours of
    // operating time Tp and the counters Tu, Te, Tdt, Tgd and Tgu; a day marked "П" (a
    // power cut) has Tu, so the only such days are the three power cuts; a month's Tp is
    // the sum of its days' and its marks are marks of its days.
    void checkOneStory(const QString &dump)
    {
        SCOPED_TRACE(dump.toStdString());
        const auto before = [](const QString &cell) { return numberOf(cell.section(QLatin1Char('/'), 0, 0)); };
        QMap<QString, double> monthTp;        // "10.25" -> Tp of its days
        QMap<QString, QString> monthMarks;    // "10.25" -> the letters of its days
        int powerCuts = 0;
        for (const QStringList &row : decodedRows(dump, QStringLiteral("1Суточная"))) {
            if (row.value(0) == QLatin1String("30.09.25"))
                continue;   // the day before the season: the meter was not counting yet
            double hours = before(row.value(22));
            for (int column = 24; column <= 28; ++column)
                hours += numberOf(row.value(column));
            EXPECT_NEAR(hours, 24.0, 1e-3) << row.join(';').toStdString();
            if (row.value(23).contains(QStringLiteral("П"))) {
                ++powerCuts;
                EXPECT_GT(numberOf(row.value(24)), 0.0) << row.join(';').toStdString();
            }
            const QString month = row.value(0).mid(3);
            monthTp[month] += before(row.value(22));
            monthMarks[month] += row.value(23);
        }
        EXPECT_EQ(powerCuts, 3);
        int months = 0;
        for (const QStringList &row : decodedRows(dump, QStringLiteral("1Месячная"))) {
            const QString month = row.value(0).mid(3);
            if (!monthTp.contains(month))
                continue;
            ++months;
            EXPECT_NEAR(before(row.value(22)), monthTp.value(month), 1e-3) << row.join(';').toStdString();
            for (const QChar mark : row.value(23))
                EXPECT_TRUE(monthMarks.value(month).contains(mark)) << row.join(';').toStdString();
        }
        EXPECT_EQ(months, 3);   // October, November, December
    }

    // The collector's copy of a Dravel tells what the meter's own dump tells: the same
    // version, and the same daily amounts, readings, operating time and time counters.
    // (The empty-pipe mark "О" and the flow limits need the meter's configuration, which
    // a copy written from collector sectors does not carry.)
    void checkCollectorCopy(const QString &meterDump, const QString &collectorDump)
    {
        const QString meterDir = tmp.filePath(QStringLiteral("meter.version"));
        const QString copyDir = tmp.filePath(QStringLiteral("copy.version"));
        for (const auto &[dump, dir] : {std::pair{meterDump, meterDir}, std::pair{collectorDump, copyDir}}) {
            const ProgramRun r = run(binDir() + QStringLiteral("/dumptool"),
                                     {QStringLiteral("decode"), dump, dir, QStringLiteral("--root"), root});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
        const auto versionLine = [](const QString &dir) {
            for (QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
                const QString path = it.next();
                if (!path.endsWith(QStringLiteral("1Суточная.txt")))
                    continue;
                QFile f(path);
                if (f.open(QIODevice::ReadOnly))
                    for (const QString &line : codepage::fromCp1251(f.readAll()).split(QLatin1Char('\n')))
                        if (line.startsWith(QStringLiteral("* Версия ПО:")))
                            return line;
            }
            return QString();
        };
        EXPECT_EQ(versionLine(copyDir), versionLine(meterDir));
        EXPECT_TRUE(versionLine(meterDir).startsWith(QStringLiteral("* Версия ПО: 06.54"))) << versionLine(meterDir).toStdString();
        QMap<QString, QStringList> meterDays;
        for (const QStringList &row : decodedRows(meterDump, QStringLiteral("1Суточная")))
            meterDays.insert(row.value(0), row);
        int compared = 0;
        for (const QStringList &row : decodedRows(collectorDump, QStringLiteral("1Суточная"))) {
            if (!meterDays.contains(row.value(0)) || row.value(0) == QLatin1String("30.09.25"))
                continue;
            const QStringList meterRow = meterDays.value(row.value(0));
            for (int column : {2, 3, 4, 6, 7, 8, 9, 11, 12, 22, 24, 25, 26, 27, 28})
                EXPECT_EQ(row.value(column), meterRow.value(column)) << column << " " << row.join(';').toStdString();
            ++compared;
        }
        EXPECT_EQ(compared, 111);   // 01.10.25 ... 19.01.26
    }

    void keepInstallation()
    {
        const QString keep = qEnvironmentVariable("DEMO_ARCHIVES_KEEP");
        if (keep.isEmpty())
            return;
        QDir(keep).removeRecursively();
        ASSERT_TRUE(QDir().rename(tmp.filePath(QStringLiteral("demo")), keep)) << keep.toStdString();
    }

    // dumptool statement --kind daily of December 2025, and the check of its rows.
    // The README's dumptool examples, run as written from a folder that holds the demo
    // as demo/Veltrano and the build as build/bin: every file they name is written.
    void runReadmeDumptoolExamples()
    {
        const QStringList blocks = readmeShellBlocks(kSourceDir + QStringLiteral("/README.md"),
                                                     QStringLiteral("### dumptool: archive dumps from the command line"));
        ASSERT_EQ(blocks.size(), 1);
        ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("build"))));
        ASSERT_TRUE(QFile::link(binDir(), tmp.filePath(QStringLiteral("build/bin"))));
        const QString scratch = tmp.filePath(QStringLiteral("readme"));
        ASSERT_TRUE(QDir().mkpath(scratch));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), scratch);
        QProcess shell;
        shell.setProcessEnvironment(env);
        shell.setWorkingDirectory(tmp.path());
        shell.start(QStringLiteral("bash"), {QStringLiteral("-euc"), blocks[0]});
        ASSERT_TRUE(shell.waitForFinished(300000));
        ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        // The folder mktemp made (Qt's programs add runtime-root there without XDG_RUNTIME_DIR).
        const QStringList made = QDir(scratch).entryList({QStringLiteral("tmp.*")}, QDir::Dirs);
        ASSERT_EQ(made.size(), 1) << made.join(' ').toStdString();
        const QDir out(scratch + QLatin1Char('/') + made[0]);
        for (const char *name : {"december.pdf", "december.xlsx", "december.html", "november.pdf", "hot-water.pdf",
                                 "spravka.xlsx", "33333333.km5", "merged.dvz"})
            EXPECT_GT(QFileInfo(out.filePath(QString::fromLatin1(name))).size(), 0) << name;
        EXPECT_FALSE(QDir(out.filePath(QStringLiteral("tables"))).isEmpty());
        // Scheme M[2з] has the heating protocol.
        QFile html(out.filePath(QStringLiteral("december.html")));
        ASSERT_TRUE(html.open(QIODevice::ReadOnly));
        EXPECT_TRUE(codepage::fromCp1251(html.readAll()).contains(QStringLiteral("<TEMPLATENAME>ЦО</TEMPLATENAME>")));
    }

    // The caption of heat system 2 in the header of its daily statement of `dump`.
    QString secondHeatSystemCaption(const QString &dump)
    {
        const QString pdf = tmp.filePath(QStringLiteral("system2.pdf"));
        QFile::remove(pdf);
        const ProgramRun r = run(binDir() + QStringLiteral("/dumptool"),
                                 {QStringLiteral("statement"), dump, QStringLiteral("--kind"), QStringLiteral("daily"),
                                  QStringLiteral("--system"), QStringLiteral("2"), QStringLiteral("--from"),
                                  QStringLiteral("01.12.25"), QStringLiteral("--to"), QStringLiteral("31.12.25"),
                                  QStringLiteral("--root"), root, QStringLiteral("--pdf"), pdf});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const ProgramRun text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        static const QRegularExpression caption(QStringLiteral("Тепловая система 2:\\s+(\\S+)"));
        return caption.match(text.out).captured(1);
    }

    void checkDailyStatement(const QString &dump)
    {
        SCOPED_TRACE(dump.toStdString());
        const QString pdf = tmp.filePath(QFileInfo(dump).fileName() + QStringLiteral(".pdf"));
        const ProgramRun r = run(binDir() + QStringLiteral("/dumptool"),
                          {QStringLiteral("statement"), dump, QStringLiteral("--kind"), QStringLiteral("daily"),
                           QStringLiteral("--from"), QStringLiteral("01.12.25"), QStringLiteral("--to"),
                           QStringLiteral("31.12.25"), QStringLiteral("--root"), root, QStringLiteral("--pdf"), pdf});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const StatementText s = readStatement(pdf);
        ASSERT_EQ(s.days.size(), 31);
        ASSERT_FALSE(s.total.isEmpty());
        // Q is the first column: the first number of a day's row and of the total row.
        ASSERT_GE(s.columns.size(), 2);
        ASSERT_EQ(s.columns[1], QStringLiteral("Q")) << s.columns.join(' ').toStdString();
        double sum = 0;
        for (const QStringList &day : s.days) {
            ASSERT_FALSE(day.isEmpty());
            EXPECT_GT(numberOf(day.first()), 0.0);
            sum += numberOf(day.first());
        }
        EXPECT_NEAR(numberOf(s.total.first()), sum, 0.01 + 1e-6 * sum) << s.total.join(' ').toStdString();
    }

    // dumptool decode: at least three events with a name from the catalogue.
    void checkEvents(const QString &dump)
    {
        SCOPED_TRACE(dump.toStdString());
        const QString out = tmp.filePath(QFileInfo(dump).fileName() + QStringLiteral(".tables"));
        const ProgramRun r = run(binDir() + QStringLiteral("/dumptool"),
                          {QStringLiteral("decode"), dump, out, QStringLiteral("--root"), root});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QSet<QString> names;
        for (const QString &row : eventRows(out)) {
            const QString name = row.section(QLatin1Char(';'), 5, 5);
            if (name != QLatin1String("Неизвестное событие"))
                names << name;
        }
        EXPECT_GE(names.size(), 3) << names.values().join(QStringLiteral(", ")).toStdString();
    }
};

} // namespace

TEST_F(DemoArchives, EveryMeterReadByTheProgramsGivesADailyStatementAndNamedEvents)
{
    startDemo();
    if (HasFatalFailure())
        return;
    readArchive(11111111, protocol::FamilyDravel);
    readArchive(22222222, protocol::FamilyDravel);
    readArchive(33333333, protocol::FamilyKm5);
    if (HasFatalFailure())
        return;
    readCollector();
    quitExchange();
    if (HasFatalFailure())
        return;

    const QStringList dumps = {root + QStringLiteral("/Arhiv/11111111.dvz"), root + QStringLiteral("/Arhiv/22222222.dvz"),
                               root + QStringLiteral("/Arhiv/33333333.km5"),
                               root + QStringLiteral("/Arhiv/Sklavor/11111111.dvz"),
                               root + QStringLiteral("/Arhiv/Sklavor/33333333.km5")};
    for (const QString &dump : dumps) {
        ASSERT_TRUE(QFileInfo(dump).isFile()) << dump.toStdString();
        checkDailyStatement(dump);
        checkEvents(dump);
    }
    namespace tc = archives::tablecolumn;
    checkKm5Readings(dumps[2], {tc::Q, tc::M1, tc::M2, tc::V1}, {});
    // The collector keeps its date and time where the meter's Q and M1 totals would be.
    checkKm5Readings(dumps[4], {tc::M2, tc::V1}, {tc::Q, tc::M1});
    checkEmptyPipeDay(dumps[0]);
    for (const QString &dravel : {dumps[0], dumps[1], dumps[3]})
        checkOneStory(dravel);
    checkCollectorCopy(dumps[0], dumps[3]);
    // The meter's own dump names its heat systems as the database does; the collector's
    // copy, by the scheme code each reports (18: "ЦО"), as the processing window does.
    EXPECT_EQ(secondHeatSystemCaption(dumps[0]), QStringLiteral("ГВС"));
    EXPECT_EQ(secondHeatSystemCaption(dumps[3]), QStringLiteral("ЦО"));
    runReadmeDumptoolExamples();
    // DEMO_ARCHIVES_KEEP=FOLDER keeps the installation with its dumps (hourly records
    // too) there, for a look by hand.
    keepInstallation();
}

// The scheme page draws the heads of a heat system from its "Счетчики" row: polling the
// demo's Dravels fills the channel sources and the heads' addresses there, as the
// scenario's sources and blocks give them for the scheme the meters answer with.
TEST_F(DemoArchives, PollingTheDemoDravelsFillsTheHeadsOfEveryChannel)
{
    // The exchange program polls from its start.
    startDemo();
    if (HasFatalFailure())
        return;

    const QString fields = QStringLiteral(
        "c.\"индекс\" = (SELECT \"индекс\" FROM \"КодыСхем\" WHERE \"Цифровое\" = 18), "
        "c.\"G1\", c.\"Ду_G1\", c.\"тип_G1\", c.\"G2\", c.\"Ду_G2\", c.\"G3\", "
        "c.\"ист_t1\", c.\"канал_t1\", c.\"ист_t2\", c.\"канал_t2\", c.\"ист_t3\", "
        "c.\"P1\", c.\"канал_P1\", c.\"P2\", c.\"канал_P2\", c.\"P3\"");
    // Blocks of meters.scn: 11111111 has 0x1F111111 (its own head), 0xA1B2C3, 0xA1B2C4
    // (Ду 50), 0xA1B2C5, 0xA1B2C6 (Ду 32); 22222222 has 0x2F222222, 0xC00001, 0xC00002
    // (Ду 40). Scheme 18: two flows, two temperatures, two pressures.
    const struct {
        int number;
        int heatSystem;
        const char *expected;
    } rows[] = {
        // ts0.sources 0x01 0x02 0 | 0x00 0x01 0 0 | 0x00 0x02 0
        {11111111, 0, "1|10597059|50|э|10597060|50||521212177|0|10597059|0||521212177|0|10597060|0|"},
        // ts1.sources 0x03 0x04 0 | 0x03 0x00 0 0 | 0x04 0x00 0
        {11111111, 1, "1|10597061|32|э|10597062|32||10597061|0|521212177|0||10597062|0|521212177|0|"},
        // ts0.sources 0x01 0x02 0 | 0x00 0x01 0 0 | 0x00 0x00 0
        {22222222, 0, "1|12582913|40|э|12582914|40||790766114|0|12582913|0||790766114|0|790766114|0|"},
    };
    for (const auto &row : rows) {
        const QString sql = QStringLiteral("SELECT %1 FROM \"Счетчики\" c JOIN \"Список_счетчиков\" s"
                                           " ON s.\"Код_сч\" = c.\"код_счетчика\""
                                           " WHERE s.\"Number\" = %2 AND s.\"Nk\" = '%3'")
                                .arg(fields)
                                .arg(row.number)
                                .arg(row.heatSystem);
        QString written;
        // The first cycle polls every row within a few seconds; a busy machine may take longer.
        pumpUntil(
            [&] {
                written = databaseRow(sql).join(QLatin1Char('|'));
                return written == QString::fromUtf8(row.expected);
            },
            60000);
        EXPECT_EQ(written.toStdString(), row.expected) << row.number << " " << row.heatSystem;
    }
    quitExchange();
}

// The scheme codes of the demo's catalogue are the ones the statements, the HTML
// protocol and the leak check compare with, letter for letter (\u004D is the Latin M,
// \u041C the Cyrillic one), and the demo's Dravels point at the code of their scheme 18.
TEST_F(DemoArchives, TheDemoCatalogueSpellsItsSchemeCodesAsTheyAreCompared)
{
    makeInstallation();
    if (HasFatalFailure())
        return;
    const struct {
        int digital;
        const char16_t *code;
    } reported[] = {
        {18, u"\u004D[2\u0437]"},          // M[2з]
        {32, u"\u004D[1\u043E]"},          // M[1о]
        {33, u"\u004D[2o]"},                // M[2o], all Latin
        {16, u"\u041C[1\u0437]"},          // М[1з]
        {23, u"\u041C[3\u0437\u0432]"},   // М[3зв]
        {24, u"\u041C[2\u0437\u0432]"},   // М[2зв]
        {25, u"\u041C[3\u0432\u043F]"},   // М[3вп]
    };
    for (const auto &c : reported) {
        const QString sql = QStringLiteral("SELECT \"КодСхемы\" FROM \"КодыСхем\" WHERE \"Цифровое\" = %1").arg(c.digital);
        EXPECT_EQ(databaseRow(sql), QStringList{QString::fromUtf16(c.code)}) << c.digital;
    }
    // The codes of the HTML protocol's schemes, and the hot-water and make-up ones, each once.
    for (const char16_t *code : {u"\u041C[3\u0437]", u"\u041C[3\u0437\u043F]", u"\u041C[2o\u043A]"}) {
        const QString sql = QStringLiteral("SELECT count(*) FROM \"КодыСхем\" WHERE \"КодСхемы\" = '%1'")
                                .arg(QString::fromUtf16(code));
        EXPECT_EQ(databaseRow(sql), QStringList{QStringLiteral("1")}) << QString::fromUtf16(code).toStdString();
    }
    EXPECT_EQ(databaseRow(QStringLiteral("SELECT count(*) FROM \"КодыСхем\" WHERE \"КодСхемы\" = '\u041C[2\u0437]'")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(databaseRow(QStringLiteral(
                  "SELECT group_concat(DISTINCT k.\"КодСхемы\") FROM \"Счетчики\" c JOIN \"Список_счетчиков\" o"
                  " ON o.\"Код_сч\" = c.\"код_счетчика\" JOIN \"КодыСхем\" k ON k.\"индекс\" = c.\"индекс\""
                  " WHERE o.\"Type\" = 1")),
              QStringList{QStringLiteral("\u004D[2\u0437]")});
    EXPECT_EQ(databaseRow(QStringLiteral(
                  "SELECT group_concat(name, ',') FROM (SELECT y.\"Кодсистемы\" AS name FROM \"Список_счетчиков\" o"
                  " JOIN \"КодыСистем\" y ON y.\"Код\" = o.\"ТСистема\" WHERE o.\"Number\" = 11111111"
                  " ORDER BY o.\"Nk\")")),
              QStringList{QStringLiteral("Отопление,ГВС")});
}
