#pragma once
// A Dravel poll without the engine: a plain ExchangeContext over a real meter link and
// a temporary dispatcher database, with simulated meters on a pseudo-terminal (RS-CAN
// echo) or behind a UDP network adapter. The clock is a manual one, so a meter that
// keeps silent costs no real waiting.
#include "exchange/dravel/dravelpoller.h"
#include "exchange/dravel/dravelsession.h"
#include "exchange/dravel/dravelwriter.h"

#include "exchange/testsupport/recordingcontext.h"
#include "exchange/testsupport/testdatabase.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "simulators/dravel.h"
#include "simulators/netadapter.h"
#include "simulators/ptyfront.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace draveltest {

using namespace exchange;
using namespace exchange::dravel;

using testsupport::Posted;
using TestContext = testsupport::RecordingContext;

constexpr int MeterPort = 7;
constexpr quint32 AdapterNumber = 9000001;

class DravelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(database.create(dir.filePath(QStringLiteral("ZoveZuve.db")), QStringLiteral("dravel"), this));
        connection = database.connection();
        ctx = std::make_unique<TestContext>();
        ctx->connection = connection;
        clock.stepMs = 10;
        setClock(&clock);
        setPrompter(&prompts);
        poller = std::make_unique<DravelPoller>(*ctx, session);
    }
    void TearDown() override
    {
        poller.reset();
        ctx.reset();
        if (pty)
            pty->stop();
        if (udp)
            udp->stop();
        setClock(nullptr);
        setPrompter(nullptr);
        database.close();
    }

    QSqlDatabase db() const { return database.db(); }

    void exec(const QString &sql, const QVariantList &values = {}) { database.exec(sql, values); }
    QVariant value(const QString &sql, const QVariantList &values = {}) const { return database.value(sql, values); }
    // A field of the heat system's "Сост_сч" or "Счетчики" row.
    QVariant state(int code, const QString &field) const { return database.state(code, field); }
    QVariant channel(int code, const QString &field) const { return database.channel(code, field); }

    // A scheme catalogue row; returns its индекс.
    int addScheme(int code, int flows, int temperatures, int pressures)
    {
        exec(QStringLiteral("INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\", \"число расходов\","
                            " \"число температур\", \"число давлений\") VALUES (?, ?, ?, ?, ?)"),
             {QStringLiteral("T%1").arg(code), code, flows, temperatures, pressures});
        return value(QStringLiteral("SELECT max(\"индекс\") FROM \"КодыСхем\"")).toInt();
    }

    // A heat system of the object list (no state rows: the first write makes them).
    int addHeatSystem(qint32 number, int nk)
    {
        exec(QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Number\", \"Nk\", \"Type\") VALUES (?, ?, 1)"),
             {number, QString::number(nk)});
        return value(QStringLiteral("SELECT max(\"Код_сч\") FROM \"Список_счетчиков\"")).toInt();
    }

    // Meters on a pseudo-terminal with an RS-CAN adapter, reached as COM7.
    void startPty(const QList<std::shared_ptr<sim::DravelMeter>> &meters)
    {
        pty = std::make_unique<sim::PtyFront>(9600);
        pty->setEcho(true);
        for (const auto &m : meters)
            pty->addDevice(m);
        QString error;
        ASSERT_TRUE(pty->start(&error)) << error.toStdString();
        ctx->link().comPortMap().set(MeterPort, pty->slavePath());
        ctx->link().answerTurns = 10;
    }
    // Meters behind a network adapter on UDP.
    void startUdp(const QList<std::shared_ptr<sim::DravelMeter>> &meters)
    {
        udp = std::make_unique<sim::AdapterUdpFront>();
        adapter = std::make_shared<sim::NetworkAdapter>(AdapterNumber);
        udp->addDevice(adapter);
        for (const auto &m : meters)
            udp->addDevice(m);
        QString error;
        ASSERT_TRUE(udp->start(&error)) << error.toStdString();
    }

    ObjectRow serialRow(int code, qint32 number, int nk)
    {
        ObjectRow row;
        row.code = code;
        row.Number = number;
        row.Nk = QString::number(nk);
        row.link.comPort = MeterPort;
        row.link.serialProtocol = 0;
        return row;
    }
    ObjectRow udpRow(int code, qint32 number, int nk, int ipProtocol = 0)
    {
        ObjectRow row;
        row.code = code;
        row.Number = number;
        row.Nk = QString::number(nk);
        row.link.comPort = 0;
        row.link.ipAddress = QStringLiteral("127.0.0.1");
        row.link.networkPort = udp ? udp->port() : 0;
        row.link.adapterNumber = qint32(AdapterNumber);
        row.link.ipProtocol = ipProtocol;
        return row;
    }

    // What the engine does for a row before it calls the family's poll.
    int pollRow(const ObjectRow &row)
    {
        MeterLink &link = ctx->link();
        link.settings = row.link;
        if (row.link.comPort != 0) {
            EXPECT_EQ(link.openComPort(9600), 0);
        } else {
            link.setUpNetworkPeer(row.link, true);
        }
        poller->resetPollState();
        link.meterNumber = quint32(row.Number);
        return poller->poll(row);
    }

    QTemporaryDir dir;
    testsupport::TestDatabase database;
    QString connection;
    ManualClock clock;
    ScriptedPrompter prompts;
    std::unique_ptr<TestContext> ctx;
    DravelSession session;
    std::unique_ptr<DravelPoller> poller;
    std::unique_ptr<sim::PtyFront> pty;
    std::unique_ptr<sim::AdapterUdpFront> udp;
    std::shared_ptr<sim::NetworkAdapter> adapter;
};

// A writer and one heat system of meter 12345678, for saveRow tests.
class DravelWriterFixture : public DravelFixture {
protected:
    void SetUp() override
    {
        DravelFixture::SetUp();
        writer = std::make_unique<DravelWriter>(*ctx, session);
        code = addHeatSystem(12345678, 0);
    }
    void TearDown() override
    {
        writer.reset();
        DravelFixture::TearDown();
    }

    std::unique_ptr<DravelWriter> writer;
    int code = 0;
    DravelPollData &d = session.PollData;
    AnsweredMarks &m = session.Marks;
};

} // namespace draveltest
