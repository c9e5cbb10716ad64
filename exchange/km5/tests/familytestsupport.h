#pragma once
// Shared pieces of the KM-5 and TEM-106 tests: an exchange context over a temporary
// dispatcher database, a manual clock (no test waits out a protocol pause), a scripted
// prompter, and a simulated meter on a pseudo-terminal mapped to a COM port.
#include "database/dispatcherdb.h"
#include "database/schema.h"
#include "exchange/engine/exchangecontext.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "simulators/ptyfront.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace familytest {

using namespace exchange;

struct Posted {
    quint32 msg;
    qint64 w, l;
    bool operator==(const Posted &o) const { return msg == o.msg && w == o.w && l == o.l; }
};
inline std::ostream &operator<<(std::ostream &os, const Posted &p)
{
    return os << "(" << p.msg << ", " << p.w << ", " << p.l << ")";
}

class FakeContext : public ExchangeContext {
public:
    MeterLink &link() override { return link_; }
    ExchangeLog &log() override { return log_; }
    CycleFlags &flags() override { return flags_; }
    QSqlDatabase database() override { return QSqlDatabase::database(connection); }
    bool pollingEnabled() const override { return polling ? polling() : true; }
    void postToWorkstation(quint32 msg, qint64 w, qint64 l) override
    {
        posted.append({msg, w, l});
        if (onPost)
            onPost(posted.last());
    }
    void setStatusText(int panel, const QString &text) override { status[panel] = text; }
    QString statusText(int panel) const override { return status[panel]; }
    QString archiveFolder() const override { return folder; }
    void showWindow() override { ++windowShown; }

    MemoryExchangeLog log_;
    MeterLink link_{log_};
    CycleFlags flags_;
    QString connection;
    QString folder;
    std::function<bool()> polling;
    std::function<void(const Posted &)> onPost;
    QList<Posted> posted;
    QString status[3];
    int windowShown = 0;
};

constexpr int ComPort = 7;

class FamilyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("VELTRANO_BUS_DIR", dir.path().toLocal8Bit());
        // Small clock steps keep a read turn's real-time window wide enough for the
        // simulator's answer on a loaded machine; tests of silent meters take big ones.
        clock.stepMs = 1;
        setClock(&clock);
        setPrompter(&prompts);
        const QString dbPath = dir.filePath(QStringLiteral("ZoveZuve.db"));
        ASSERT_TRUE(dispatcherdb::create(dbPath).ok);
        ctx.connection = QStringLiteral("family-%1").arg(reinterpret_cast<quintptr>(this));
        ASSERT_TRUE(dispatcherdb::open(dbPath, ctx.connection).ok);
        ctx.folder = dir.path() + QLatin1Char('/');
    }
    void TearDown() override
    {
        ctx.link_.closeAllPorts();
        front.reset();
        dispatcherdb::close(ctx.connection);
        setClock(nullptr);
        setPrompter(nullptr);
    }

    // Puts `device` on a pseudo-terminal reached as COM7 and opens the port.
    void plugIn(std::shared_ptr<sim::SimulatedDevice> device)
    {
        front = std::make_unique<sim::PtyFront>(9600);
        front->addDevice(device);
        QString error;
        ASSERT_TRUE(front->start(&error)) << error.toStdString();
        ctx.link_.comPortMap().set(ComPort, front->slavePath());
        ctx.link_.CurrentLink.ComPort = ComPort;
        ctx.link_.CurrentLink.Protocol = 1;
        ctx.link_.AnswerCycles = 0;
        ASSERT_EQ(ctx.link_.Open_ComPort(9600), 0);
    }

    QSqlQuery query(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(QSqlDatabase::database(ctx.connection));
        EXPECT_TRUE(q.prepare(sql)) << sql.toStdString();
        for (const QVariant &v : values)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << sql.toStdString() << q.lastError().text().toStdString();
        return q;
    }

    // A heat system of a meter with its state and channel rows; type 2 KM-5, 3 TEM-106.
    // Every value field of the state row starts at -7, `ошибки` at `noLink`.
    ObjectRow addHeatSystem(qint32 number, int type, bool noLink = false)
    {
        QSqlQuery q = query(QStringLiteral(
                                "INSERT INTO \"Список_счетчиков\" (\"Number\", \"Nk\", \"Type\", \"ComPort\","
                                " \"Protocol\") VALUES (?, '1', ?, ?, 1)"),
                            {number, type, ComPort});
        const int code = q.lastInsertId().toInt();
        query(QStringLiteral("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", \"сбои_обмена\") VALUES (?, ?, -7)"),
              {code, noLink});
        QStringList sets;
        for (const dispatcherdb::FieldDef &f : dispatcherdb::findTable(dispatcherdb::table::States)->fields) {
            if (f.type == dispatcherdb::FieldType::Double)
                sets << dispatcherdb::quoted(f.name) + QStringLiteral(" = -7");
        }
        query(QStringLiteral("UPDATE \"Сост_сч\" SET %1 WHERE \"код_сч\" = ?").arg(sets.join(QStringLiteral(", "))),
              {code});
        query(QStringLiteral("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") VALUES (?, 1)"), {code});
        ObjectRow row;
        row.code = code;
        row.Number = number;
        row.Nk = QStringLiteral("1");
        row.Type = type;
        row.link.ComPort = ComPort;
        row.link.Protocol = 1;
        row.TypeName = type == 2 ? QStringLiteral("КМ-5") : QStringLiteral("ТЭМ-106");
        return row;
    }

    QVariant stateField(int code, const QString &field)
    {
        QSqlQuery q = query(QStringLiteral("SELECT \"%1\" FROM \"Сост_сч\" WHERE \"код_сч\" = ?").arg(field), {code});
        return q.next() ? q.value(0) : QVariant();
    }
    QVariantList stateRow(int code)
    {
        QSqlQuery q = query(QStringLiteral("SELECT * FROM \"Сост_сч\" WHERE \"код_сч\" = ?"), {code});
        QVariantList out;
        if (q.next()) {
            for (int i = 0; i < q.record().count(); ++i)
                out.append(q.value(i));
        }
        return out;
    }
    int schemeIndexOfRow(int code)
    {
        QSqlQuery q = query(QStringLiteral("SELECT \"индекс\" FROM \"Счетчики\" WHERE \"код_счетчика\" = ?"), {code});
        return q.next() ? q.value(0).toInt() : -1;
    }
    // A КодыСхем row; returns its индекс.
    int addScheme(const QString &code, int digital)
    {
        QSqlQuery q = query(QStringLiteral("INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\") VALUES (?, ?)"),
                            {code, digital});
        return q.lastInsertId().toInt();
    }

    QTemporaryDir dir;
    ManualClock clock;
    ScriptedPrompter prompts;
    FakeContext ctx;
    std::unique_ptr<sim::PtyFront> front;
};

} // namespace familytest
