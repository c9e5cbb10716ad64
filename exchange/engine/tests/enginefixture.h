#pragma once
// A started engine over a temporary database, with fake family pollers, a fake
// service-command set and a recorder of the messages posted to the workstation.
#include "exchange/engine/exchangeengine.h"

#include "exchange/testsupport/enginesetup.h"
#include "exchange/testsupport/posted.h"
#include "exchange/testsupport/testdatabase.h"
#include "platform/inifile.h"
#include "platform/prompter.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace enginetest {

using namespace exchange;
using testsupport::Posted;

struct PollCall {
    qint32 number;
    QString nk;
    int comPort, protocol;
    QString device;   // the open port's device, empty over the network
};

// Polls by recording the call; `duringPoll` runs inside a poll, as a message or a
// click taken on the window's thread meanwhile.
class FakePoller : public FamilyPoller {
public:
    explicit FakePoller(ExchangeContext &ctx, QVector<PollCall> &calls) : ctx_(ctx), calls_(calls) {}
    int poll(const ObjectRow &row) override
    {
        SerialLine *port = ctx_.link().currentPort();
        calls_.append({row.Number, row.Nk, ctx_.link().settings.comPort,
                       ctx_.link().settings.serialProtocol, port ? port->devicePath() : QString()});
        if (duringPoll) {
            auto hook = duringPoll;
            if (onceOnly)
                duringPoll = nullptr;
            hook();
        }
        if (!ctx_.pollingEnabled())
            return PollStopped;
        return result;
    }
    void resetPollState() override { ++resets; }
    bool readsArchives() const override { return archives; }
    void readArchive(qint32 number, int request) override
    {
        reads.append({number, request});
        readLink = ctx_.link().settings;
        if (duringRead)
            duringRead();
        ctx_.flags().ArchiveResult = ctx_.flags().StopRequested ? 2 : readResult;
    }

    int result = PollComplete;
    int readResult = 0;
    bool archives = true;
    bool onceOnly = true;
    int resets = 0;
    std::function<void()> duringPoll;
    std::function<void()> duringRead;
    QVector<QPair<qint32, int>> reads;
    LinkSettings readLink;

private:
    ExchangeContext &ctx_;
    QVector<PollCall> &calls_;
};

class FakeServices : public ServiceCommands {
public:
    bool findComPorts() override { ++calls; return portsFound; }
    bool findMeterOnPorts() override
    {
        ++calls;
        if (meterFound && onFound)
            onFound();
        return meterFound;
    }
    quint32 foundMeter() const override { return found; }
    bool listCollectorUnits() override { ++calls; return listRead; }
    int unitCount() const override { return units.size(); }
    qint64 unitAddress(int k) const override { return units.at(k - 1); }
    int clearCollectorFlash() override
    {
        ++calls;
        if (duringCommand)
            duringCommand();
        return flashResult;
    }
    int deleteMeterArchive(qint32 number) override { ++calls; deleted = number; return deleteResult; }
    int collectorPort() const override { return collectorComPort; }
    void freeUnitList() override {}

    bool portsFound = true, meterFound = false, listRead = true;
    int flashResult = 0, deleteResult = 0, calls = 0, collectorComPort = 0;
    qint32 deleted = 0;
    quint32 found = 0;
    std::function<void()> onFound; // sets the link the search found the meter on
    QVector<qint64> units;
    std::function<void()> duringCommand; // runs inside the command, as a message taken meanwhile
};

// A pseudo-terminal standing in for a serial line nobody answers on.
struct PseudoTerminal {
    int master = -1, slave = -1;
    QString slavePath;
    bool open()
    {
        char name[256] = {0};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return false;
        slavePath = QString::fromLocal8Bit(name);
        return true;
    }
    ~PseudoTerminal()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
};

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dbPath = dir.filePath(QStringLiteral("ZoveZuve.db"));
        ASSERT_TRUE(database.create(dbPath, QStringLiteral("fixture"), this));
        setPrompter(&prompts);
    }
    void TearDown() override
    {
        engine.reset();
        database.close();
        setPrompter(nullptr);
    }

    // One row of the object list; type 1 Дравел, 2 КМ-5, 3 ТЭМ-106, 5 SA-94.
    int addRow(qint32 number, const QString &nk, int type, bool off = false, int comPort = 0,
               int protocol = 0, int modem = 0)
    {
        return database.addObjectRow({number, nk, type, off ? 1 : 0, comPort, protocol, modem,
                                      QStringLiteral("127.0.0.1"), 5999, 1, 0, 0, QString()});
    }
    void exec(const QString &sql) { database.exec(sql); }

    // [ComPorts] of the program's settings file: "COM" + n is that device.
    void mapComPort(int n, const QString &device)
    {
        QDir(dir.path()).mkpath(QStringLiteral("Program"));
        IniFile ini(dir.filePath(QStringLiteral("Program/divivororur.INI")));
        ini.reload();
        ini.writeString(QStringLiteral("ComPorts"), QStringLiteral("COM%1").arg(n), device);
        ASSERT_TRUE(ini.save());
    }

    EngineConfig config(const QString &tail) const { return testsupport::engineConfigIn(dir.path(), tail); }

    // Starts the engine. The poll timer is left enabled with a long interval, so only the
    // test starts cycles (by calling runPollingCycle) unless it lets the timer run.
    ExchangeEngine &startEngine(const QString &tail = QString(), bool useDbPath = true)
    {
        QDir(dir.path()).mkpath(QStringLiteral("Program"));
        EngineConfig c = config(useDbPath ? dbPath : tail);
        c.poster = [this](quint32 m, qint64 w, qint64 l) { posted.append({m, w, l}); };
        engine = std::make_unique<ExchangeEngine>(c);
        memo = std::make_unique<testsupport::MemoLines>(*engine);
        shown = std::make_unique<testsupport::ShownState>(*engine);
        dravel = std::make_unique<FakePoller>(*engine, polls);
        km5 = std::make_unique<FakePoller>(*engine, polls);
        tem = std::make_unique<FakePoller>(*engine, polls);
        tem->archives = false;
        engine->setFamilyPoller(0, dravel.get());
        engine->setFamilyPoller(1, km5.get());
        engine->setFamilyPoller(2, tem.get());
        engine->setServiceCommands(&services);
        engine->start();
        parkPollTimer();
        return *engine;
    }
    void parkPollTimer() { testsupport::parkPollTimer(*engine); }
    QTimer &pollTimer() { return testsupport::pollTimerOf(*engine); }
    void cycle()
    {
        engine->runPollingCycle();
        parkPollTimer();
    }
    QList<qint32> polledNumbers() const
    {
        QList<qint32> out;
        for (const PollCall &c : polls)
            out.append(c.number);
        return out;
    }
    bool wasPosted(const Posted &p) const { return posted.contains(p); }
    void send(quint32 msg, qint64 w, qint64 l) { testsupport::sendMessage(*engine, msg, w, l); }
    // The message as the window takes it from the bus while work runs: its stop acts at
    // once, the rest is returned for the worker's loop.
    std::function<void()> take(quint32 msg, qint64 w, qint64 l)
    {
        winmsg::Message m;
        m.msg = msg;
        m.wParam = w;
        m.lParam = l;
        return engine->takeMessage(m);
    }
    // Runs the event loop until `done` or two seconds have passed.
    static bool waitFor(const std::function<bool()> &done) { return testsupport::waitFor(done); }

    QTemporaryDir dir;
    QString dbPath;
    testsupport::TestDatabase database;
    ScriptedPrompter prompts;
    std::unique_ptr<ExchangeEngine> engine;
    std::unique_ptr<testsupport::MemoLines> memo;  // the log memo's lines since the start
    std::unique_ptr<testsupport::ShownState> shown; // the mode box and the tray icon
    QVector<PollCall> polls;
    QList<Posted> posted;
    std::unique_ptr<FakePoller> dravel, km5, tem;
    FakeServices services;
};

} // namespace enginetest
