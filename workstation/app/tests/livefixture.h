#pragma once
// A test installation with a copy of the built exchange program, beside simulated
// devices: the base of the tests that run the workstation against a living system.
#include "platform/prompter.h"
#include "simulators/scenario.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/tests/installation.h"
#include "workstation/app/tests/processes.h"
#include "workstation/core/workstationstate.h"

#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QUdpSocket>
#include <csignal>

#include <gtest/gtest.h>

struct LiveExchangeTest : ::testing::Test {
    Installation inst;
    ScriptedPrompter prompts;
    sim::Simulation simulation;
    QString exchangePath;

    // Builds the installation and starts the devices of `scenario`, whose %1 becomes a
    // UDP port free on `address` (adapters and their meters share it); *port gets it.
    void startLive(const char *scenario, const char *address, quint16 *port)
    {
        installExchangeProgram();
        if (HasFatalFailure())
            return;
        {
            QUdpSocket probe;
            ASSERT_TRUE(probe.bind(QHostAddress(QString::fromLatin1(address)), 0));
            *port = probe.localPort();
        }
        startDevices(QString::fromLatin1(scenario).arg(*port));
    }

    // The same for a scenario of devices on pseudo-terminals only.
    void startLive(const char *scenario)
    {
        installExchangeProgram();
        if (!HasFatalFailure())
            startDevices(QString::fromLatin1(scenario));
    }

    // The line of a device the simulation serves on a pseudo-terminal: its slave path.
    QString ptyOf(uint32_t number) const
    {
        for (const QString &line : simulation.startedLines()) {
            const QStringList p = line.split(' ');
            if (p.size() == 3 && p[0] == "pty" && p[1].toUInt() == number)
                return p[2];
        }
        return {};
    }

    // Every listed meter gets a state row without link and a meter row of index 2.
    static bool addMeterStateRows(QSqlQuery &q)
    {
        return q.exec("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") SELECT \"Код_сч\", 1 FROM \"Список_счетчиков\"")
               && q.exec("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") SELECT \"Код_сч\", 2 FROM \"Список_счетчиков\"");
    }

    // The object list of Dravel meters behind network adapter 9000001 at address:port,
    // one heating system each, in the order given (street "Лесная", houses 1, 2, ...),
    // with their state rows.
    void addNetworkDravels(const QString &address, quint16 port, std::initializer_list<uint32_t> numbers)
    {
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "livedravels").ok);
        {
            QSqlQuery q(QSqlDatabase::database("livedravels", false));
            ASSERT_TRUE(q.exec("INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\") VALUES (1, 'Отопление')"));
            const QString row = QStringLiteral(
                "INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Number\", \"Nk\", \"Type\", \"ТСистема\","
                " \"ComPort\", \"Protocol\", \"IPadr\", \"TcpPort\", \"IpProtocol\", \"ZUNETadr\", \"Modem\")"
                " VALUES ('Лесная', '%1', %2, '0', 1, 1, 0, 0, '%3', %4, 0, 9000001, 0)");
            int house = 0;
            for (uint32_t number : numbers)
                ASSERT_TRUE(q.exec(row.arg(++house).arg(number).arg(address).arg(port)));
            ASSERT_TRUE(addMeterStateRows(q));
        }
        dispatcherdb::close("livedravels");
    }

    // The exchange program's own INI beside it.
    bool writeExchangeIni(const QByteArray &text)
    {
        QFile f(inst.path("Program/divivororur.INI"));
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }

    void installExchangeProgram()
    {
        ASSERT_TRUE(inst.build());
        setPrompter(&prompts);
        exchangePath = inst.path("Program/divivororur");
        QFile::remove(exchangePath);
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("VELTRANO_BIN_DIR") + "/divivororur", exchangePath));
    }

    void startDevices(const QString &scenario)
    {
        QList<sim::DeviceSpec> specs;
        QString error;
        ASSERT_TRUE(sim::parseScenario(scenario, specs, &error)) << error.toStdString();
        ASSERT_TRUE(simulation.start(specs, &error)) << error.toStdString();
    }

    // A test that ends early leaves no exchange program behind.
    void stopExchangeProgram()
    {
        qint64 pid = 0;
        if (!commandLineOf(exchangePath, &pid).isEmpty() && pid > 0)
            ::kill(pid_t(pid), SIGTERM);
    }

    void TearDown() override
    {
        stopExchangeProgram();
        simulation.stop();
        setPrompter(nullptr);
    }

    // Collects every text put on the link panel from now on, also those set while an
    // action runs and replaced before the next event batch. `texts` must outlive `w`.
    static void recordLinkPanel(MainWindow &w, QSet<QString> &texts)
    {
        QObject::connect(&w, &MainWindow::statusTextSet, &w, [&texts](int panel, const QString &text) {
            if (panel == ws::LinkStatusPanel)
                texts << text;
        });
    }
};
