// The modem set-up dialogue against the simulated Hayes modem on a pseudo-terminal.
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/prompter.h"
#include "simulators/hayesmodem.h"
#include "workstation/core/modemsetup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

using namespace ws;

namespace {

constexpr int kPort = 5;

struct ModemTest : ::testing::Test {
    sim::HayesModemFront modem{115200};   // answers only at 115200
    ComPortMap ports;
    ManualClock clock;
    ScriptedPrompter prompts;
    std::unique_ptr<ModemSetup> setup;

    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(modem.start(&error)) << error.toStdString();
        ports.set(kPort, modem.slavePath());
        setClock(&clock);
        setPrompter(&prompts);
        // Short read waits: an unanswered command is given up after 22 reads of 10 ms.
        ModemLinkTimings timings;
        timings.read = {2, 0, 10};
        setup = std::make_unique<ModemSetup>(ports, timings);
    }
    void TearDown() override
    {
        setup.reset();
        setPrompter(nullptr);
        setClock(nullptr);
    }
};

} // namespace

TEST_F(ModemTest, FindsTheModemAt115200AndWritesItsCommands)
{
    EXPECT_TRUE(setup->SearchModem(1, "COM5"));
    EXPECT_EQ(setup->FoundSpeed, 115200);
    EXPECT_EQ(setup->foundText, "COM5 115200");
    EXPECT_EQ(setup->status, "Модем найден");
    EXPECT_TRUE(setup->writeEnabled);
    EXPECT_EQ(setup->log, QStringList{"AT  OK"});
    EXPECT_FALSE(setup->portOpen());

    const QStringList commands = ModemCommandSets()[0].commands;
    modem.clearLog();
    const qint64 start = clock.tickMs();
    EXPECT_EQ(setup->InitModem(1, "COM5", commands), 1);
    EXPECT_EQ(modem.log(), commands);
    ASSERT_EQ(setup->log.size(), commands.size());
    EXPECT_EQ(setup->log.first(), "ATE0  OK");
    EXPECT_EQ(setup->log.last(), "ATZ0  OK");
    EXPECT_EQ(setup->status, "Инициализация модема: ОК");
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Модем к работе готов!"});
    EXPECT_FALSE(setup->portOpen());
    // A pause of 100 ms after each command, and the 2 ms byte gap that ends the read of
    // its answer: the answers are there at the first look.
    EXPECT_EQ(clock.tickMs() - start, (100 + 2) * commands.size());

    // The configuration file: the command list, one a line, CR LF, code page 1251.
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(ModemConfigFile::ensureFolder(dir.path(), &error));
    const QString path = QDir(ModemConfigFile::folder(dir.path()))
                             .filePath(ModemConfigFile::defaultFileName(ModemCommandSets()[5].name));
    EXPECT_TRUE(path.endsWith("Modem/ZYXEL OMNI 56K.txt"));
    ASSERT_TRUE(ModemConfigFile::save(path, {"ATE0", "AT+COPS=\"Мегафон\""}, &error));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("ATE0\r\nAT+COPS=\"\xCC\xE5\xE3\xE0\xF4\xEE\xED\"\r\n"));
    QStringList back;
    ASSERT_TRUE(ModemConfigFile::load(path, back));
    EXPECT_EQ(back, (QStringList{"ATE0", "AT+COPS=\"Мегафон\""}));
}

TEST_F(ModemTest, GsmModemAnswersItsSpeed)
{
    EXPECT_TRUE(setup->SearchModem(4, "COM5"));
    EXPECT_EQ(setup->FoundSpeed, 115200);
    ASSERT_EQ(setup->log.size(), 1);
    EXPECT_TRUE(setup->log.first().startsWith("AT+IPR?  +IPR: 115200")) << setup->log.first().toStdString();
    // The search opened the port at each speed in turn.
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(ModemTest, ErrorsAreCountedAndTheOperatorMayStop)
{
    ASSERT_TRUE(setup->SearchModem(1, "COM5"));
    modem.setErrorCommands({"S95"});
    prompts.answers = {Prompter::No};
    EXPECT_EQ(setup->InitModem(1, "COM5", ModemCommandSets()[0].commands), 0);
    EXPECT_EQ(setup->status, "Инициализация модема: ошибок 1");
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Инициализация модема: ошибок 1\nПовторить инициализацию?"});
    EXPECT_FALSE(setup->portOpen());
}

TEST_F(ModemTest, SilenceEndsTheWritingAfterTwoPasses)
{
    // Found earlier at a speed the modem no longer hears.
    setup->FoundSpeed = 9600;
    EXPECT_EQ(setup->InitModem(1, "COM5", {"ATE0", "ATS0=1"}), 0);
    EXPECT_EQ(modem.log(), QStringList{});
    EXPECT_EQ(setup->status, "Ошибка инициализации модема");
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Ошибка инициализации модема"});
    EXPECT_EQ(setup->log, QStringList{"ATE0  modem no answer"});
    EXPECT_FALSE(setup->portOpen());
}

// A stop set meanwhile (here by what the window is told) ends the work where it is:
// no further command on the wire, the port closed, nothing asked, no outcome shown.
TEST_F(ModemTest, AStopEndsSearchAndWritingWhereTheyAre)
{
    std::atomic<bool> stop{false};
    setup->setStop(&stop);
    setup->changed = [&] {
        if (setup->status == "Поиск модема COM5 19200...")
            stop = true;
    };
    EXPECT_FALSE(setup->SearchModem(1, "COM5"));
    EXPECT_EQ(setup->status, "Поиск модема COM5 19200...");
    EXPECT_FALSE(setup->portOpen());

    stop = false;
    setup->FoundSpeed = 115200;
    setup->changed = [&] {
        if (setup->log.contains("ATL1  OK"))
            stop = true;
    };
    EXPECT_EQ(setup->InitModem(1, "COM5", ModemCommandSets()[0].commands), 0);
    EXPECT_EQ(modem.log(), (QStringList{"ATE0", "ATS0=1", "ATL1"}));
    EXPECT_EQ(setup->status, "Инициализация модема...");
    EXPECT_FALSE(setup->portOpen());
    EXPECT_TRUE(prompts.asked.isEmpty());
    setup->changed = nullptr;
    setup->setStop(nullptr);
}

TEST_F(ModemTest, PortThatDoesNotOpen)
{
    ports.set(9, "/nonexistent/tty");
    ModemSetup other(ports);
    EXPECT_EQ(other.OpenPort(9, 9600), 1);
    EXPECT_FALSE(other.portOpen());
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Ошибка инициализации порта COM9"});
    prompts.asked.clear();
    EXPECT_FALSE(other.SearchModem(1, "COM9"));
    EXPECT_EQ(prompts.asked.size(), 5);   // once per speed
    EXPECT_EQ(other.status, "Модем не найден");
}

TEST(ModemAnswers, ParsedOverEverythingReceived)
{
    // An answer split so that no single read holds two line ends is still whole.
    QByteArray received = "\r\nOK";
    EXPECT_EQ(countLineEnds(received), 1);
    received += "\r\n";
    EXPECT_EQ(countLineEnds(received), 2);
    EXPECT_EQ(parseModemAnswer(received), "OK");
    EXPECT_EQ(parseModemAnswer("\r\n+IPR: 115200\r\n\r\nOK\r\n"), "+IPR: 115200OK");
    EXPECT_EQ(modemLogLine("AT\r\n", "OK"), "AT  OK");
    EXPECT_EQ(modemLogLine("AT\r\n", ""), "AT");
}

TEST(ModemCommandSets, SevenTypes)
{
    const auto &sets = ModemCommandSets();
    EXPECT_EQ(sets[6].name, "ОВЕН ПМ01");
    EXPECT_EQ(sets[6].commands.last(), "AT&W");
    EXPECT_EQ(sets[6].pauseMs, 200);
    EXPECT_EQ(sets[3].commands.first(), "AT+IPR=9600");
    EXPECT_TRUE(sets[2].simPrompt);
    EXPECT_FALSE(sets[1].simPrompt);
    EXPECT_TRUE(sets[1].followsIpr);
    EXPECT_FALSE(sets[5].probesIpr);
}
