#pragma once
// A started exchange engine over a temporary database with the regional export plugged
// in, fake family pollers (a poll writes the readings a real one would), a loopback
// HTTP endpoint as the regional system's server, and a manual clock.
#include "exchange/engine/exchangeengine.h"
#include "exchange/vis/regionalexporter.h"

#include "exchange/testsupport/enginesetup.h"
#include "exchange/testsupport/testdatabase.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/inifile.h"
#include "platform/prompter.h"
#include "simulators/httpendpoint.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace exporttest {

using namespace exchange;

// Records the rows it polls; before answering it may write readings into the row's
// `Сост_сч`, as a real poll does.
class RecordingPoller : public NoFamilyPoller {
public:
    int poll(const ObjectRow &row) override
    {
        polled.append(row.code);
        if (duringPoll)
            duringPoll(row);
        return result;
    }
    int result = PollComplete;
    QList<int> polled;
    std::function<void(const ObjectRow &)> duringPoll;
};

struct SendStateRow {
    QString LastSendDateTime;
    bool LastSendError = false;
};

class ExportFixture : public ::testing::Test {
protected:
    // Qt's network thread and the loopback server work on real time: a post waits for
    // them on the real clock (bounded), so the moments a tick writes after its posts are
    // the manual clock's however slowly those threads are scheduled. The test of a silent
    // server counts its wait on the manual clock, with a connect bound loopback cannot
    // reach.
    static constexpr int kConnectMs = 600000;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("VELTRANO_BUS_DIR", dir.filePath(QStringLiteral("bus")).toLocal8Bit());
        dbPath = dir.filePath(QStringLiteral("ZoveZuve.db"));
        ASSERT_TRUE(database.create(dbPath, QStringLiteral("export-fixture"), this));
        connection = database.connection();
        setClock(&clock);
        setPrompter(&prompts);
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        setVisServer(server.hostAndPort());
    }
    void TearDown() override
    {
        engine.reset();
        exporter.reset();
        server.stop();
        database.close();
        setClock(nullptr);
        setPrompter(nullptr);
    }

    QString iniPath() const { return dir.filePath(QStringLiteral("Program/divivororur.INI")); }

    void setVisServer(const QString &server)
    {
        QDir(dir.path()).mkpath(QStringLiteral("Program"));
        IniFile ini(iniPath());
        ini.reload();
        ini.writeString(QStringLiteral("Obmen"), QStringLiteral("VisServer"), server);
        ASSERT_TRUE(ini.save());
    }

    ExchangeEngine &startEngine()
    {
        EngineConfig c = testsupport::engineConfigIn(dir.path(), dbPath);
        c.poster = [this](quint32 m, qint64 w, qint64 l) { posted.append({int(m), int(w), int(l)}); };
        engine = std::make_unique<ExchangeEngine>(c);
        memo = std::make_unique<testsupport::MemoLines>(*engine);
        for (int f = 0; f < 3; ++f)
            engine->setFamilyPoller(f, &pollers[f]);
        exporter = std::make_unique<vis::RegionalExporter>(*engine, httpTimeouts, httpWaitClock);
        engine->setRegionalExport(exporter.get());
        if (beforeStart)
            beforeStart(*engine);
        engine->start();
        parkPollTimer();
        return *engine;
    }
    // Polling stays on, but only the test starts a cycle.
    void parkPollTimer() { testsupport::parkPollTimer(*engine); }
    void tick()
    {
        engine->runExportTick();
    }

    int typeCode(const QString &name)
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT \"Код\" FROM \"Тип прибора\" WHERE \"Тип прибора\" = ?"));
        q.addBindValue(name);
        EXPECT_TRUE(q.exec() && q.next()) << name.toStdString();
        return q.value(0).toInt();
    }

    // One heat system: its `Список_счетчиков` row (a network link nobody answers on)
    // and its `Сост_сч` row, marked for sending with the given period.
    int addHeatSystem(qint32 number, const QString &nk, const QString &typeName = QStringLiteral("Дравел"),
                      int system = 1, bool off = false)
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral(
            "INSERT INTO \"Список_счетчиков\" (\"Number\", \"Nk\", \"Type\", \"ТСистема\", \"отключен\","
            " \"ComPort\", \"Protocol\", \"Modem\", \"IPadr\", \"TcpPort\", \"IpProtocol\")"
            " VALUES (?, ?, ?, ?, ?, 0, 0, 0, '127.0.0.1', 5999, 1)"));
        for (const QVariant &v : {QVariant(number), QVariant(nk), QVariant(typeCode(typeName)),
                                  QVariant(system), QVariant(off ? 1 : 0)})
            q.addBindValue(v);
        EXPECT_TRUE(q.exec());
        const int code = q.lastInsertId().toInt();
        QSqlQuery s(db());
        s.prepare(QStringLiteral("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", \"NeedSend\", \"FrequenceSend\","
                                 " \"LastSendError\") VALUES (?, 1, 1, 60, 0)"));
        s.addBindValue(code);
        EXPECT_TRUE(s.exec());
        return code;
    }

    void setField(int code, const QString &field, const QVariant &value)
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("UPDATE \"Сост_сч\" SET \"%1\" = ? WHERE \"код_сч\" = ?").arg(field));
        q.addBindValue(value);
        q.addBindValue(code);
        EXPECT_TRUE(q.exec()) << field.toStdString();
    }
    void setLastSend(int code, const QString &text) { setField(code, QStringLiteral("LastSendDateTime"), text); }

    SendStateRow sendState(int code)
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT \"LastSendDateTime\", \"LastSendError\" FROM \"Сост_сч\" WHERE \"код_сч\" = ?"));
        q.addBindValue(code);
        EXPECT_TRUE(q.exec() && q.next());
        return {q.value(0).toString(), q.value(1).toInt() != 0};
    }

    QList<QByteArray> bodies() const
    {
        QList<QByteArray> out;
        for (const sim::HttpRequest &r : server.requests())
            out.append(r.body);
        return out;
    }
    // The rso_inn of every body posted, in order (the tests give each heat system its own).
    QStringList innsPosted() const
    {
        QStringList out;
        for (const QByteArray &b : bodies()) {
            const QString text = codepage::fromCp1251(b);
            const int at = text.indexOf(QStringLiteral("\"rso_inn\": \""));
            out.append(text.mid(at + 12, text.indexOf(QLatin1Char('"'), at + 12) - at - 12));
        }
        return out;
    }
    QList<int> polled() const
    {
        QList<int> out;
        for (const RecordingPoller &p : pollers)
            out += p.polled;
        return out;
    }
    bool logged(const QString &line) const { return memo->lines().contains(line); }

    QSqlDatabase db() const { return QSqlDatabase::database(connection); }

    QTemporaryDir dir;
    QString dbPath;
    testsupport::TestDatabase database;
    QString connection;
    ManualClock clock{QDateTime(QDate(2024, 5, 17), QTime(9, 5, 3))};
    ScriptedPrompter prompts;
    sim::HttpEndpoint server;
    std::unique_ptr<ExchangeEngine> engine;
    std::unique_ptr<testsupport::MemoLines> memo;  // the log memo since the start
    std::unique_ptr<vis::RegionalExporter> exporter;
    // The exporter's posts, as startEngine makes it: the default time-outs on real time.
    vis::VisHttpClient::Timeouts httpTimeouts;
    Clock *httpWaitClock = &systemClock();
    RecordingPoller pollers[3];
    // Runs once the engine is built, before it starts (real families plug in here).
    std::function<void(ExchangeEngine &)> beforeStart;
    struct Post {
        int msg, w, l;
    };
    QList<Post> posted;
};

} // namespace exporttest
