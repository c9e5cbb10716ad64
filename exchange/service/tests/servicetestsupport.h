#pragma once
// What the service-command tests share: an exchange context around one meter link
// that records the messages posted to the workstation, a manual clock (no test waits
// out a real answer time), and pseudo-terminal lines with simulated devices mapped
// to COM ports.
#include "exchange/testsupport/recordingcontext.h"
#include "exchange/service/servicecommandset.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "simulators/ptyfront.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace servicetest {

using testsupport::Posted;
using TestContext = testsupport::RecordingContext;

// A manual clock, a scripted prompter, short answer times, and COM ports that are
// pseudo-terminals with simulated devices behind them.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Short clock steps leave each read turn a few real milliseconds, so a simulated
        // device answers in time on a loaded machine; silent lines cost little more.
        clock.stepMs = 4;
        setClock(&clock);
        setPrompter(&prompts);
        ctx.link().answerTurns = 3;
        // No test touches the machine's own serial ports.
        for (int n = 1; n < exchange::MeterLink::PortCount; ++n)
            addMissingLine(n);
    }
    void TearDown() override
    {
        ctx.link().closeAllPorts();
        for (auto &f : fronts)
            f->stop();
        setClock(nullptr);
        setPrompter(nullptr);
    }

    // COM n becomes a new pseudo-terminal answering at `speed` with the devices on it;
    // with `echo` an RS-CAN adapter repeats every request ahead of the answer.
    sim::PtyFront &addLine(int n, int speed, const QList<std::shared_ptr<sim::SimulatedDevice>> &devices = {},
                           bool echo = false)
    {
        auto front = std::make_unique<sim::PtyFront>(speed);
        front->setEcho(echo);
        for (const auto &d : devices)
            front->addDevice(d);
        QString error;
        EXPECT_TRUE(front->start(&error)) << error.toStdString();
        ctx.link().comPortMap().set(n, front->slavePath());
        fronts.push_back(std::move(front));
        return *fronts.back();
    }
    // COM n names a device that does not exist.
    void addMissingLine(int n)
    {
        ctx.link().comPortMap().set(n, tmp.filePath(QStringLiteral("no-such-tty%1").arg(n)));
    }

    ManualClock clock;
    ScriptedPrompter prompts;
    QTemporaryDir tmp;
    TestContext ctx;
    std::vector<std::unique_ptr<sim::PtyFront>> fronts;
};

} // namespace servicetest
