#pragma once
// A Dravel poll without the engine: a plain ExchangeContext over a real meter link and
// a temporary dispatcher database, with simulated meters on a pseudo-terminal (RS-CAN
// echo) or behind a UDP network adapter. The clock is a manual one, so a meter that
// keeps silent costs no real waiting.
#include "exchange/dravel/dravelpoller.h"
#include "exchange/dravel/dravelsession.h"

#include "database/dispatcherdb.h"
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

struct Posted {
    quint32 msg;
    qint64 w, l;
    bool operator==(const Posted &o) const { return msg == o.msg && w == o.w && l == o.l; }
};
inline std::ostream &operator<<(std::ostream &os, const Posted &p)
{
    return os << "(" << p.msg << ", " << p.w << ", " << p.l << ")";
}

class TestContext : public ExchangeContext {
public:
    explicit TestContext(QString connection) : connection_(std::move(connection)), link_(log_) {}

    MeterLink &link() override { return link_; }
    ExchangeLog &log() override { return log_; }
    CycleFlags &flags() override { return flags_; }
    QSqlDatabase database() override { return QSqlDatabase::database(connection_, false); }
    bool pollingEnabled() const override { return polling ? polling() : true; }
    void postToWorkstation(quint32 msg, qint64 w, qint64 l) override { posted.append({msg, w, l}); }
    void setStatusText(int, const QString &) override {}
    QString statusText(int) const override { return QString(); }
    QString archiveFolder() const override { return QString(); }
    void showWindow() override {}

    MemoryExchangeLog &memo() { return log_; }

    // Polling on unless a test says otherwise (asked before every try).
    std::function<bool()> polling;
    QList<Posted> posted;

private:
    QString connection_;
    MemoryExchangeLog log_;
    MeterLink link_;
    CycleFlags flags_;
};

constexpr int MeterPort = 7;
constexpr quint32 AdapterNumber = 9000001;

class DravelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("ZoveZuve.db"));
        ASSERT_TRUE(dispatcherdb::create(path).ok);
        connection = QStringLiteral("dravel-%1").arg(reinterpret_cast<quintptr>(this));
        ASSERT_TRUE(dispatcherdb::open(path, connection).ok);
        ctx = std::make_unique<TestContext>(connection);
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
        dispatcherdb::close(connection);
    }

    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }

    void exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << sql.toStdString();
    }
    QVariant value(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            return QVariant();
        return q.value(0);
    }
    // A field of the heat system's "Сост_сч" or "Счетчики" row.
    QVariant state(int code, const QString &field) const
    {
        return value(QStringLiteral("SELECT \"%1\" FROM \"Сост_сч\" WHERE \"код_сч\" = ?").arg(field), {code});
    }
    QVariant channel(int code, const QString &field) const
    {
        return value(QStringLiteral("SELECT \"%1\" FROM \"Счетчики\" WHERE \"код_счетчика\" = ?").arg(field),
                     {code});
    }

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
        ctx->link().AnswerCycles = 10;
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
        row.link.ComPort = MeterPort;
        row.link.Protocol = 0;
        return row;
    }
    ObjectRow udpRow(int code, qint32 number, int nk, int ipProtocol = 0)
    {
        ObjectRow row;
        row.code = code;
        row.Number = number;
        row.Nk = QString::number(nk);
        row.link.ComPort = 0;
        row.link.IPadr = QStringLiteral("127.0.0.1");
        row.link.TcpPort = udp ? udp->port() : 0;
        row.link.ZUNETadr = qint32(AdapterNumber);
        row.link.IpProtocol = ipProtocol;
        return row;
    }

    // What the engine does for a row before it calls the family's poll.
    int pollRow(const ObjectRow &row)
    {
        MeterLink &link = ctx->link();
        link.CurrentLink = row.link;
        if (row.link.ComPort != 0) {
            EXPECT_EQ(link.Open_ComPort(9600), 0);
        } else {
            link.setUdpRemote(row.link.IPadr, row.link.TcpPort);
            link.AnswerStart = 16;
        }
        poller->resetPollState();
        link.CurrentMeterNumber = quint32(row.Number);
        return poller->poll(row);
    }

    QTemporaryDir dir;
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

} // namespace draveltest
