#pragma once
// What the service-command tests share: an exchange context around one meter link
// that records the messages posted to the workstation, a manual clock (no test waits
// out a real answer time), and pseudo-terminal lines with simulated devices mapped
// to COM ports.
#include "exchange/engine/exchangecontext.h"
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

struct Posted {
    quint32 msg;
    qint64 w, l;
    bool operator==(const Posted &o) const { return msg == o.msg && w == o.w && l == o.l; }
};
inline std::ostream &operator<<(std::ostream &os, const Posted &p)
{
    return os << "(" << p.msg << ", " << p.w << ", " << p.l << ")";
}

class TestContext : public exchange::ExchangeContext {
public:
    TestContext() : link_(log_) {}
    exchange::MeterLink &link() override { return link_; }
    exchange::ExchangeLog &log() override { return log_; }
    exchange::CycleFlags &flags() override { return flags_; }
    QSqlDatabase database() override { return QSqlDatabase(); }
    bool pollingEnabled() const override { return true; }
    void postToWorkstation(quint32 msg, qint64 w, qint64 l) override { posted.append({msg, w, l}); }
    void setStatusText(int, const QString &) override {}
    QString statusText(int) const override { return QString(); }
    QString archiveFolder() const override { return QString(); }
    void showWindow() override {}

    exchange::MemoryExchangeLog log_;
    exchange::MeterLink link_;
    exchange::CycleFlags flags_;
    QList<Posted> posted;

    QList<Posted> postedOf(quint32 msg) const
    {
        QList<Posted> out;
        for (const Posted &p : posted)
            if (p.msg == msg)
                out.append(p);
        return out;
    }
};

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
        ctx.link().AnswerCycles = 3;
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

    // COM n becomes a new pseudo-terminal answering at `speed` with the devices on it.
    sim::PtyFront &addLine(int n, int speed, const QList<std::shared_ptr<sim::SimulatedDevice>> &devices = {})
    {
        auto front = std::make_unique<sim::PtyFront>(speed);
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
