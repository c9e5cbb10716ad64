#pragma once
// A temporary installation whose simulated meters are read by the real exchange
// program: the scenario's devices started, divivororur run on the installation's
// database, an archive read asked for over the message bus as the workstation asks
// for it, and the exchange program's final answer awaited with a bound.
#include "platform/codepage.h"
#include "platform/messagebus.h"
#include "protocol/messages.h"
#include "simulators/scenario.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class ExchangeRun : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QTemporaryDir bus;   // the message bus's folder, closed to other users
    QString root;
    sim::Simulation simulation;
    std::unique_ptr<winmsg::Endpoint> workstation;
    QList<QPair<qint64, qint64>> archiveReplies;   // wParam, lParam of WM_ARCHIVE_READ
    QProcess exchange;

    void SetUp() override
    {
        root = tmp.filePath(QStringLiteral("Veltrano"));
        for (const char *sub : {"Arhiv", "Temp", "Program/DataBase"})
            ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub)));
        qputenv("VELTRANO_BUS_DIR", QFile::encodeName(bus.path()));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("VELTRANO_BIN_DIR") + QStringLiteral("/divivororur"),
                                program()));
        workstation = std::make_unique<winmsg::Endpoint>(QString::fromUtf8(protocol::MainWindowClass),
                                                         QString::fromUtf8(protocol::WorkstationCaption));
        workstation->setHandler([this](const winmsg::Message &m) {
            if (m.msg == protocol::WM_ARCHIVE_READ)
                archiveReplies.append({m.wParam, m.lParam});
            return qint64(0);
        });
        ASSERT_TRUE(workstation->open());
    }

    void TearDown() override
    {
        if (exchange.state() != QProcess::NotRunning) {
            exchange.kill();
            exchange.waitForFinished(5000);
        }
        workstation.reset();
        simulation.stop();
        qunsetenv("VELTRANO_BUS_DIR");
    }

    QString program() const { return root + QStringLiteral("/Program/divivororur"); }
    QString dbPath() const { return root + QStringLiteral("/Program/DataBase/ZoveZuve.db"); }

    void startDevices(const QString &scenario)
    {
        QList<sim::DeviceSpec> specs;
        QString error;
        ASSERT_TRUE(sim::parseScenario(scenario, specs, &error)) << qPrintable(error);
        ASSERT_TRUE(simulation.start(specs, &error)) << qPrintable(error);
    }

    void writeProgramIni(const QByteArray &text)
    {
        QFile ini(root + QStringLiteral("/Program/divivororur.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(text);
    }

    // Pumps until `done` or the bound passes.
    static bool await(const std::function<bool()> &done, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    bool finalReply(qint64 *result) const
    {
        for (const auto &r : archiveReplies) {
            if (r.second == 0) {
                *result = r.first;
                return true;
            }
        }
        return false;
    }

    // Starts the exchange program, asks it for the archive of `meter` and awaits its
    // final answer: the read's result code.
    void readArchive(qint64 request, qint64 meter, qint64 *result)
    {
        exchange.setProgram(program());
        exchange.setArguments({dbPath()});
        exchange.setWorkingDirectory(root + QStringLiteral("/Program"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        exchange.setProcessEnvironment(env);
        exchange.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        exchange.start();
        ASSERT_TRUE(exchange.waitForStarted(10000));
        const QString windowClass = QString::fromUtf8(protocol::MainWindowClass);
        const QString exchangeCaption = QString::fromUtf8(protocol::ExchangeWindowCaption);
        ASSERT_TRUE(await([&] { return winmsg::findWindow(windowClass, exchangeCaption); }, 30000));
        ASSERT_EQ(winmsg::postMessage(windowClass, exchangeCaption, protocol::WM_ARCHIVE_READ, request, meter),
                  winmsg::Delivery::Delivered);
        ASSERT_TRUE(await([&] { return finalReply(result); }, 120000));
    }

    // dumptool decode of `dump` in this installation into its Temp; its exit code and
    // error text.
    int decode(const QString &dump, QString *err)
    {
        QProcess tool;
        tool.start(qEnvironmentVariable("VELTRANO_BIN_DIR") + QStringLiteral("/dumptool"),
                   {QStringLiteral("decode"), dump, root + QStringLiteral("/Temp"), QStringLiteral("--root"), root});
        if (!tool.waitForFinished(60000)) {
            tool.kill();
            tool.waitForFinished(5000);
            return -1;
        }
        *err = QString::fromUtf8(tool.readAllStandardError());
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    // A table's lines, without the empty one after the last line end.
    static QStringList lines(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<missing>")};
        QStringList out = codepage::fromCp1251(f.readAll()).split(QLatin1Char('\n'));
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
};
