// The README's "A real site" followed as a newcomer follows it, from an empty folder:
// its shell commands, read from the README at run time, run in one shell in the order
// written (so they share the variable `site` and the simulator's job), from a folder
// that holds the build as build/bin and the sources' scripts/ as the source folder
// does, with HOME in a temporary folder. Where the README has the operator work in the
// workstation's windows, this process runs the main window over the installation the
// commands made and works the same windows: the object editor adds the meter, the
// exchange program the workstation starts polls the simulated Dravel, "Архив" →
// "Текущего счетчика" reads its archive. Then the README's statement, backup and
// restore commands run and their results are read back.
#include "console/app/consolewindow.h"
#include "platform/codepage.h"
#include "platform/inifile.h"
#include "platform/messagebus.h"
#include "platform/prompter.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/programrun.h"
#include "platform/testing/pumpuntil.h"
#include "platform/testing/readmeblocks.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/tests/editorclicks.h"
#include "workstation/app/tests/processes.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/app/views/objectediting.h"
#include "workstation/app/views/objecteditorwindow.h"
#include "protocol/messages.h"
#include "workstation/core/comports.h"
#include "workstation/core/programstarts.h"
#include "workstation/views/objectlist.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <tuple>
#include <pty.h>
#include <unistd.h>

namespace {

const QString kSourceDir = QStringLiteral(VELTRANO_SOURCE_DIR);

// The README's blocks of the section, in the order written.
enum Block { Installation, Meter, ThirdLine, StartWorkstation, Values, Statement, Backup, Restore, StopMeter, BlockCount };

// A pseudo-terminal standing in for a USB adapter.
struct PseudoTerminal {
    int master = -1, slave = -1;
    QString slavePath;
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;
    ~PseudoTerminal()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    bool open()
    {
        char name[256] = {0};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return false;
        slavePath = QString::fromLocal8Bit(name);
        return true;
    }
};

// One shell for the whole recipe; a failing command ends it (bash -e), which the run
// of its block reports with the shell's error output.
class RecipeShell {
public:
    ~RecipeShell() { stop(); }

    bool start(const QString &folder, const QProcessEnvironment &env)
    {
        bash_.setProcessEnvironment(env);
        bash_.setWorkingDirectory(folder);
        // A group of its own: the simulator the recipe starts in the background goes
        // with the shell at the end, whatever the test's outcome.
        bash_.setChildProcessModifier([] { ::setpgid(0, 0); });
        bash_.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-eu")});
        return bash_.waitForStarted(10000);
    }

    // Runs `block`; the window's events go on meanwhile. False when the shell ended or
    // the block did not end within `timeoutMs`; *failure then says why.
    bool run(const QString &block, int timeoutMs, QString *output, QString *failure)
    {
        const QByteArray marker = "@@recipe-block-" + QByteArray::number(++blocks_) + "-done";
        bash_.write(block.toUtf8() + "\necho " + marker + "\n");
        QByteArray got;
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            bash_.waitForReadyRead(20);
            got += bash_.readAllStandardOutput();
            const int at = int(got.indexOf(marker + '\n'));
            if (at >= 0) {
                *output = QString::fromUtf8(got.left(at));
                return true;
            }
            if (bash_.state() == QProcess::NotRunning) {
                *failure = QStringLiteral("the shell ended (exit %1): %2")
                               .arg(bash_.exitCode())
                               .arg(QString::fromUtf8(bash_.readAllStandardError()));
                return false;
            }
        }
        *failure = QStringLiteral("the block did not end: ") + QString::fromUtf8(got);
        return false;
    }

    void stop()
    {
        if (bash_.state() == QProcess::NotRunning)
            return;
        ::kill(-pid_t(bash_.processId()), SIGTERM);
        bash_.waitForFinished(10000);
    }

private:
    QProcess bash_;
    int blocks_ = 0;
};

class SiteRecipe : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString work, home, site;
    QStringList blocks;
    RecipeShell shell;
    ScriptedPrompter prompts;
    PseudoTerminal adapter;   // the third line's device

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        blocks = readmeShellBlocks(kSourceDir + QStringLiteral("/README.md"), QStringLiteral("## A real site"));
        // A block added to or taken from the recipe is a step this test must learn.
        ASSERT_EQ(blocks.size(), int(BlockCount)) << blocks.join(QStringLiteral("\n----\n")).toStdString();
        ASSERT_EQ(blocks[StartWorkstation].trimmed(), QStringLiteral("\"$site/veltrano\" &"));

        work = tmp.filePath(QStringLiteral("source"));
        home = tmp.filePath(QStringLiteral("home"));
        site = home + QStringLiteral("/Veltrano");
        ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/build")));
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QFile::link(qEnvironmentVariable("VELTRANO_BIN_DIR"), work + QStringLiteral("/build/bin")));
        ASSERT_TRUE(QFile::link(kSourceDir + QStringLiteral("/scripts"), work + QStringLiteral("/scripts")));
        // The programs' message bus of this test alone; the exchange program the
        // workstation starts finds it too.
        qputenv("VELTRANO_BUS_DIR", tmp.filePath(QStringLiteral("bus")).toLocal8Bit());
        setPrompter(&prompts);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        ASSERT_TRUE(shell.start(work, env));
    }

    void TearDown() override
    {
        stopExchangeProgram();
        shell.stop();
        setPrompter(nullptr);
        qunsetenv("VELTRANO_BUS_DIR");
    }

    QString exchangePath() const { return site + QStringLiteral("/Program/divivororur"); }

    void stopExchangeProgram()
    {
        qint64 pid = 0;
        if (!commandLineOf(exchangePath(), &pid).isEmpty() && pid > 0)
            ::kill(pid_t(pid), SIGTERM);
    }

    QString runBlock(Block b, int timeoutMs = 120000)
    {
        QString output, failure;
        const bool ran = shell.run(blocks[b], timeoutMs, &output, &failure);
        EXPECT_TRUE(ran) << "README block " << int(b) << ":\n"
                         << blocks[b].toStdString() << "\n"
                         << failure.toStdString();
        return output;
    }

    QString dbPath() const { return site + QStringLiteral("/Program/DataBase/ZoveZuve.db"); }

    // Rows of `sql` on a connection of our own, fields joined by '|'.
    QStringList rows(const QString &sql)
    {
        QStringList out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("recipe-check"));
            db.setDatabaseName(dbPath());
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
            while (q.next()) {
                QStringList fields;
                for (int i = 0; q.record().count() > i; ++i)
                    fields << q.value(i).toString();
                out << fields.join(QLatin1Char('|'));
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("recipe-check"));
        return out;
    }

    // Steps 1 and 2: the installation, the simulated meters, and a third line added as the
    // README adds it: its USB adapter is a pseudo-terminal of this test.
    void makeTheInstallation()
    {
        runBlock(Installation);
        if (HasFailure())
            return;
        ASSERT_TRUE(QFileInfo(dbPath()).isFile());
        ASSERT_TRUE(QFileInfo(site + QStringLiteral("/Help/HelpVeltrano.html")).isFile());
        runBlock(Meter);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(QFileInfo(site + QStringLiteral("/lines/COM1")).exists());
        ASSERT_TRUE(QFileInfo(site + QStringLiteral("/lines/COM2")).exists());
        ASSERT_TRUE(adapter.open()) << "no pseudo-terminal";
        QString third = blocks[ThirdLine];
        ASSERT_TRUE(third.contains(QStringLiteral("/dev/ttyUSB0")));
        blocks[ThirdLine] = third.replace(QStringLiteral("/dev/ttyUSB0"), adapter.slavePath);
        runBlock(ThirdLine);
        ASSERT_FALSE(HasFailure());
        // Each settings file holds one [ComPorts] with the three lines.
        for (const char *file : {"veltrano.INI", "Program/divivororur.INI", "Program/tarvimonel.INI"}) {
            SCOPED_TRACE(file);
            IniFile ini(site + QLatin1Char('/') + QString::fromLatin1(file));
            EXPECT_TRUE(ini.repeatedSections().isEmpty()) << ini.repeatedSections().join(' ').toStdString();
            EXPECT_EQ(ini.keys(QStringLiteral("ComPorts")),
                      (QStringList{QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3")}));
            EXPECT_EQ(ini.readString(QStringLiteral("ComPorts"), QStringLiteral("COM3")), adapter.slavePath);
        }
    }

    // Step 3's start: the workstation over the installation, as "$site/veltrano" starts it.
    void startTheWorkstation(MainWindow &w)
    {
        ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
        w.showAsSaved();
        // An empty database: the start says so, and nothing else.
        EXPECT_EQ(prompts.askedTexts(), QStringList{QStringLiteral("Нет записей")});
    }

    // One object as step 3 enters it in "Добавить объект".
    struct MeterEntry {
        QString subscriber, street, house, number, family, port, protocol;
        QStringList systems;   // the "Тип" of heat systems 1, 2, ...
    };
    static MeterEntry dravel()
    {
        return {QStringLiteral("ЖЭУ-3"), QStringLiteral("Садовая"), QStringLiteral("12"), QStringLiteral("11111111"),
                QStringLiteral("Дравел"), QStringLiteral("COM1"), QStringLiteral("RS-CAN"),
                {QStringLiteral("Отопление"), QStringLiteral("ГВС")}};
    }
    static MeterEntry km5()
    {
        return {QStringLiteral("Поликлиника"), QStringLiteral("Мира"), QStringLiteral("21"), QStringLiteral("33333333"),
                QStringLiteral("КМ-5"), QStringLiteral("COM2"), QStringLiteral("RS-232"), {QStringLiteral("Отопление")}};
    }

    // "Добавить объект" as step 3 tells it: group Центр, the subscriber, the address,
    // the meter on its port, archive speed 9600, the heat systems' types.
    void addTheMeterInTheEditor(MainWindow &w, const MeterEntry &m = dravel())
    {
        bool ran = false;
        w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
            ran = true;
            e.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
            e.groupEdit()->setText(QStringLiteral("Центр"));
            namedControl<QLineEdit>(e, QStringLiteral("Edit4"))->setText(m.subscriber);   // "№ абонента"
            e.streetEdit()->setText(m.street);
            e.houseEdit()->setText(m.house);
            e.meterNumberEdit()->setText(m.number);
            QComboBox *type = e.deviceTypeBox();
            ASSERT_GE(type->findText(m.family), 0);
            type->setCurrentIndex(type->findText(m.family));
            // The port the workstation's own [ComPorts] maps to the simulator's line, and
            // the third line.
            ASSERT_GE(e.linkBox()->findText(m.port), 0);
            EXPECT_GE(e.linkBox()->findText(QStringLiteral("COM3")), 0);
            e.linkBox()->setCurrentIndex(e.linkBox()->findText(m.port));
            QComboBox *protocol = namedControl<QComboBox>(e, QStringLiteral("ComboBox4"));
            EXPECT_EQ(protocol->currentText(), QStringLiteral("RS-CAN"));   // what a new object starts with
            protocol->setCurrentIndex(protocol->findText(m.protocol));
            QComboBox *rate = namedControl<QComboBox>(e, QStringLiteral("ComboBox5"));
            EXPECT_EQ(rate->currentText(), QStringLiteral("38400"));   // what a new object starts with
            rate->setCurrentIndex(rate->findText(QStringLiteral("9600")));
            QTableWidget *heat = e.heatGrid();
            for (int row = 1; row <= m.systems.size(); ++row) {
                if (row > 1) {
                    // The list finds an entry by the letters typed within the input
                    // interval: the operator's next choice is a pause later, a new search.
                    QTest::qWait(QApplication::keyboardInputInterval() + 50);
                    clickCell(heat, row, ws::HeatCol::InUse);
                }
                clickCell(heat, row, ws::HeatCol::Type);
                typeFirstLetterOf(e.systemTypeList(), m.systems[row - 1]);
            }
            for (int row = 1; row <= m.systems.size(); ++row)
                EXPECT_EQ(heat->item(row, ws::HeatCol::Type)->text(), m.systems[row - 1]);
            prompts.answers = {Prompter::Yes};
            clickOk(e);
        };
        w.commands().addObject->trigger();
        ASSERT_TRUE(ran);
        ASSERT_TRUE(w.state().DialogAccepted) << prompts.askedTexts().join(" | ").toStdString();
    }

    // The heat system `nk` of 11111111 in the workstation's records, once its poll has
    // brought W (1,25 and 0,5 in the scenario) and the scheme.
    static const ws::MeterState *polled(MainWindow &w, const QString &nk, float W)
    {
        for (const ws::MeterState &m : w.state().meters.shown)
            if (m.Number == 11111111 && m.Nk == nk && m.W == W && !m.SchemeCode.isEmpty())
                return &m;
        return nullptr;
    }

    // The KM-5's heating once a poll has brought its scheme.
    static const ws::MeterState *polledKm5(MainWindow &w)
    {
        for (const ws::MeterState &m : w.state().meters.shown)
            if (m.Number == 33333333 && m.Nk == QStringLiteral("0") && !m.NoAnswer && !m.SchemeCode.isEmpty())
                return &m;
        return nullptr;
    }

    static int listRowOf(MainWindow &w, const QString &nk, const QString &street = QStringLiteral("Садовая"))
    {
        const ws::ObjectList &list = w.mainViews().objectList();
        for (int r = 1; r < list.grid.rowCount(); ++r)
            if (!list.grid.cell(Cell{r, 1}).isEmpty() && list.grid.cell(Cell{r, 3}) == street
                && list.grid.cell(Cell{r, 9}) == nk)
                return r;
        return -1;
    }

    void awaitPoll(MainWindow &w)
    {
        ASSERT_TRUE(pumpUntil([&] { return polled(w, QStringLiteral("0"), 1.25f) && polled(w, QStringLiteral("1"), 0.5f); },
                              90000))
            << "the workstation never showed the polled values";
    }
};

} // namespace

// The database create-db makes takes a Dravel from the object editor (its heat-system
// types are there to choose), and the meter's scheme code 18 finds its catalogue row:
// the Latin-M code the statements compare with, two flows, two temperatures, two
// pressures and its formula, in the records, the database and the editor.
TEST_F(SiteRecipe, ACreatedDatabaseTakesADravelFromTheEditorAndItsSchemeFromThePoll)
{
    makeTheInstallation();
    if (HasFatalFailure())
        return;
    MainWindow w(site, site + QStringLiteral("/veltrano.INI"), false);
    startTheWorkstation(w);
    if (HasFatalFailure())
        return;
    addTheMeterInTheEditor(w);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(rows(QStringLiteral("SELECT o.\"Nk\", y.\"Кодсистемы\", o.\"ComPort\", o.\"Protocol\", o.\"ArhivRate\""
                                  " FROM \"Список_счетчиков\" o JOIN \"КодыСистем\" y ON y.\"Код\" = o.\"ТСистема\""
                                  " WHERE o.\"Number\" = 11111111 ORDER BY o.\"Nk\"")),
              QStringList({QStringLiteral("0|Отопление|1|0|0"), QStringLiteral("1|ГВС|1|0|0")}));

    awaitPoll(w);
    if (HasFatalFailure())
        return;
    for (const char *nk : {"0", "1"}) {
        SCOPED_TRACE(nk);
        const ws::MeterState *m = polled(w, QString::fromLatin1(nk), *nk == '0' ? 1.25f : 0.5f);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->SchemeCode, QStringLiteral("\u004D[2\u0437]"));   // Latin M, Cyrillic з
        EXPECT_EQ(m->FlowCount, 2);
        EXPECT_EQ(m->TempCount, 2);
        EXPECT_EQ(m->PressCount, 2);
        EXPECT_EQ(m->Formula, QStringLiteral("Q=M1*(h1-h2)"));
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT k.\"Цифровое\", k.\"КодСхемы\" FROM \"Счетчики\" c JOIN \"КодыСхем\" k"
                                  " ON k.\"индекс\" = c.\"индекс\" ORDER BY c.\"код_счетчика\"")),
              QStringList({QStringLiteral("18|\u004D[2\u0437]"), QStringLiteral("18|\u004D[2\u0437]")}));

    // The editor opened on the meter shows the scheme of both heat systems.
    const int row = listRowOf(w, QStringLiteral("0"));
    ASSERT_GT(row, 0);
    w.mainViews().makeCellCurrent(Cell{row, 3});
    bool ran = false;
    w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
        ran = true;
        e.show();
        EXPECT_EQ(e.heatGrid()->item(1, ws::HeatCol::Scheme)->text(), QStringLiteral("\u004D[2\u0437]"));
        EXPECT_EQ(e.heatGrid()->item(2, ws::HeatCol::Scheme)->text(), QStringLiteral("\u004D[2\u0437]"));
        clickCancel(e);
    };
    w.commands().objectEditor->trigger();
    EXPECT_TRUE(ran);
    w.close();
}

// The whole recipe: after the meter is polled, its archive read and the README's
// statement command made every document of December; the workstation closed and left
// its control masks; the backup taken; an object lost and the backup restored.
TEST_F(SiteRecipe, TheReadmeRecipeTakesAnEmptyFolderToAStatementAndARestoredBackup)
{
    makeTheInstallation();
    if (HasFatalFailure())
        return;
    {
        MainWindow w(site, site + QStringLiteral("/veltrano.INI"), false);
        startTheWorkstation(w);
        if (HasFatalFailure())
            return;
        // "Помощь" → "Справка" finds its file.
        w.commands().help->trigger();
        for (const QString &text : prompts.askedTexts())
            EXPECT_FALSE(text.startsWith(QStringLiteral("Не удается найти файл справки"))) << text.toStdString();
        addTheMeterInTheEditor(w);
        if (HasFatalFailure())
            return;
        addTheMeterInTheEditor(w, km5());
        if (HasFatalFailure())
            return;
        awaitPoll(w);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(pumpUntil([&] { return polledKm5(w) != nullptr; }, 90000)) << "the KM-5 was never polled";
        // The scenario's limits: every heat system within them.
        const auto allNormal = [&w] {
            for (const ws::MeterState &m : w.state().meters.shown)
                if (m.StateText != QStringLiteral("Норма"))
                    return false;
            return w.state().meters.shown.size() == 3;
        };
        EXPECT_TRUE(pumpUntil(allNormal, 60000));
        for (const ws::MeterState &m : w.state().meters.shown)
            EXPECT_EQ(m.StateText, QStringLiteral("Норма")) << m.Number << " " << m.Nk.toStdString();

        // "Дистанционное управление" on Садовая 12, as step 3 tells it: "Стоп!" in the
        // exchange program (the pause the collector reader asks for is the same toggle),
        // which lets COM1 go; the console the workstation starts, with the README's
        // settings file and the switches of the object, shows the Dravel's front panel.
        {
            const ws::MeterState *record = polled(w, QStringLiteral("0"), 1.25f);
            ASSERT_TRUE(record);
            const QString exchangeClass = QString::fromUtf8(protocol::MainWindowClass),
                          exchangeCaption = QString::fromUtf8(protocol::ExchangeWindowCaption);
            ASSERT_EQ(winmsg::postMessage(exchangeClass, exchangeCaption, protocol::WM_EXCHANGE_PAUSE, 0,
                                          protocol::PausePolling),
                      winmsg::Delivery::Delivered);
            EXPECT_TRUE(pumpUntil([&] { return ws::serialPortFree(site + QStringLiteral("/lines/COM1")); }, 60000))
                << "the exchange program kept COM1";
            console::ConsoleWindow panel(site + QStringLiteral("/Program/tarvimonel.INI"), ws::consoleArguments(*record));
            panel.show();
            auto *display = panel.findChild<QTextEdit *>(QStringLiteral("RichEdit3"));
            ASSERT_NE(display, nullptr);
            EXPECT_TRUE(pumpUntil([&] { return display->toPlainText().startsWith(QStringLiteral("ДРАВЕЛ-ВУ")); }, 60000))
                << display->toPlainText().toStdString();
            EXPECT_TRUE(display->toPlainText().contains(QStringLiteral("Меню: Вниз"))) << display->toPlainText().toStdString();
            panel.close();
            // "Старт!" again.
            EXPECT_EQ(winmsg::postMessage(exchangeClass, exchangeCaption, protocol::WM_EXCHANGE_PAUSE, 0,
                                          protocol::ResumePolling),
                      winmsg::Delivery::Delivered);
        }

        // The README's query shows the polled values with each heat system's subscriber,
        // type and scheme; the KM-5's scheme 0 is M[1о] (Latin M, Cyrillic о).
        QStringList values = runBlock(Values).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(values.size(), 4) << values.join('\n').toStdString();
        EXPECT_TRUE(values[3].startsWith(QStringLiteral("33333333|0|Поликлиника|Отопление|"))) << values[3].toStdString();
        EXPECT_TRUE(values[3].endsWith(QStringLiteral("|\u004D[1\u043E]"))) << values[3].toStdString();
        values.removeLast();
        EXPECT_EQ(values, QStringList({QStringLiteral("Number|Nk|Абонент|Кодсистемы|W|t1|t2|G1|КодСхемы"),
                                       QStringLiteral("11111111|0|ЖЭУ-3|Отопление|1.25|95.5|60.25|12.5|\u004D[2\u0437]"),
                                       QStringLiteral("11111111|1|ЖЭУ-3|ГВС|0.5|60.0|40.0|5.25|\u004D[2\u0437]")}));

        // "Архив" → "Текущего счетчика" on Садовая 12, then on Мира 21.
        for (const auto &[street, number, dump] :
             {std::tuple<const char *, const char *, const char *>{"Садовая", "11111111", "/Arhiv/11111111.dvz"},
              {"Мира", "33333333", "/Arhiv/33333333.km5"}}) {
            SCOPED_TRACE(number);
            const int row = listRowOf(w, QStringLiteral("0"), QString::fromUtf8(street));
            ASSERT_GT(row, 0);
            w.mainViews().makeCellCurrent(Cell{row, 3});
            QAction *archive = w.commands().archiveCurrent;
            ASSERT_TRUE(pumpUntil([archive] { return archive->isEnabled(); }, 60000));
            const int asked = int(prompts.asked.size());
            archive->trigger();
            ASSERT_TRUE(pumpUntil([&] { return prompts.asked.size() > asked; }, 300000));
            ASSERT_EQ(prompts.asked.last().text,
                      QStringLiteral("Счетчик № %1:\nЧтение архива завершено успешно").arg(QLatin1String(number)));
            ASSERT_TRUE(QFileInfo(site + QLatin1String(dump)).isFile());
        }

        // Step 4 while the workstation runs: the dump's power cuts by the name create-db
        // gave event 122.
        const QString events = runBlock(Statement, 300000);
        ASSERT_FALSE(HasFailure());
        EXPECT_TRUE(events.contains(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d\\d;[0-9:]+;\\d+;Н;122;Сбой питания;Вычислитель;\\d+;$"),
                                                       QRegularExpression::MultilineOption)))
            << events.toStdString();

        w.close();
    }
    // The exchange program the workstation started has ended with it; the control
    // masks are written.
    ASSERT_TRUE(pumpUntil([&] { return commandLineOf(exchangePath()).isEmpty(); }, 30000));
    EXPECT_TRUE(QFileInfo(site + QStringLiteral("/Program/DataBase/ZoveZuve.cfg")).isFile());

    const QString report = site + QStringLiteral("/Report/");
    for (const char *name : {"december.pdf", "december.xlsx", "december.docx", "Html/december.html", "december-km5.pdf"})
        EXPECT_GT(QFileInfo(report + QString::fromLatin1(name)).size(), 0) << name;
    // Each statement's flow limits are the meter's: the Dravel's limits of its heating, the
    // KM-5's parameters of the scenario.
    for (const auto &[file, low, high] : {std::tuple<const char *, const char *, const char *>{"december.pdf", "1,000", "20,000"},
                                          {"december-km5.pdf", "2,000", "18,000"}}) {
        SCOPED_TRACE(file);
        const ProgramRun limits = runProgram(QStringLiteral("pdftotext"),
                                             {QStringLiteral("-layout"), report + QLatin1String(file), QStringLiteral("-")},
                                             30000);
        EXPECT_TRUE(limits.out.contains(QRegularExpression(QStringLiteral("G1min \\(м3/ч\\):\\s+%1\\s").arg(QLatin1String(low)))))
            << limits.out.toStdString();
        EXPECT_TRUE(limits.out.contains(QRegularExpression(QStringLiteral("G1max \\(м3/ч\\):\\s+%1\\s").arg(QLatin1String(high)))))
            << limits.out.toStdString();
    }
    const ProgramRun text = runProgram(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-layout"), report + QStringLiteral("december.pdf"), QStringLiteral("-")},
                                       30000);
    EXPECT_TRUE(text.out.contains(QRegularExpression(QStringLiteral("Тепловая система 1:\\s+Отопление"))));
    // The subscriber entered in the editor.
    EXPECT_TRUE(text.out.contains(QRegularExpression(QStringLiteral("Абонент:\\s+ЖЭУ-3")))) << text.out.toStdString();
    for (const QString &day : {QStringLiteral("01.12.25"), QStringLiteral("31.12.25"), QStringLiteral("Итого")})
        EXPECT_TRUE(text.out.contains(day)) << day.toStdString();
    QFile html(report + QStringLiteral("Html/december.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(codepage::fromCp1251(html.readAll()).contains(QStringLiteral("<TEMPLATENAME>ЦО</TEMPLATENAME>")));

    // Step 5: the backup; then an object is lost and the backup brings it back.
    runBlock(Backup);
    ASSERT_FALSE(HasFailure());
    for (const char *name : {"ZoveZuve.db", "ZoveZuve.cfg", "veltrano.INI", "divivororur.INI"})
        EXPECT_TRUE(QFileInfo(home + QStringLiteral("/backup/") + QString::fromLatin1(name)).isFile()) << name;
    const QStringList objects = rows(QStringLiteral("SELECT \"Код_сч\", \"Nk\" FROM \"Список_счетчиков\" ORDER BY 1"));
    ASSERT_EQ(objects.size(), 3);
    rows(QStringLiteral("DELETE FROM \"Список_счетчиков\" WHERE \"Nk\" = '1'"));
    ASSERT_EQ(rows(QStringLiteral("SELECT \"Код_сч\", \"Nk\" FROM \"Список_счетчиков\" ORDER BY 1")).size(), 2);
    EXPECT_EQ(runBlock(Restore).trimmed(), QStringLiteral("ok"));
    EXPECT_EQ(rows(QStringLiteral("SELECT \"Код_сч\", \"Nk\" FROM \"Список_счетчиков\" ORDER BY 1")), objects);
    EXPECT_FALSE(QFileInfo::exists(dbPath() + QStringLiteral("-wal")));

    runBlock(StopMeter);
    EXPECT_TRUE(pumpUntil([&] { return !QFileInfo(site + QStringLiteral("/lines/COM1")).exists(); }, 10000));
}

// Step 2's wait for the simulator's lines is bounded: a scenario metersim refuses ends
// it at once with the recipe's message after metersim's own, and the shell goes no
// further.
TEST_F(SiteRecipe, AScenarioTheSimulatorRefusesEndsTheWaitWithAMessage)
{
    QString meter = blocks[Meter];
    ASSERT_TRUE(meter.contains(QStringLiteral("kind = km5")));
    meter.replace(QStringLiteral("kind = km5"), QStringLiteral("kind = km6"));
    QString output, failure;
    RecipeShell bad;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    ASSERT_TRUE(bad.start(work, env));
    const QString prefix = QStringLiteral("site=%1; mkdir -p \"$site\"\n").arg(site);
    EXPECT_FALSE(bad.run(prefix + meter, 60000, &output, &failure));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("the shell ended"))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("metersim не открыл линии lines/COM1 и COM2"))) << failure.toStdString();
    EXPECT_FALSE(QFileInfo::exists(site + QStringLiteral("/Program/divivororur.INI")));
}
