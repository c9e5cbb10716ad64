#pragma once
// Shared pieces of the KM-5 and TEM-106 tests: an exchange context over a temporary
// dispatcher database, a manual clock (no test waits out a protocol pause), a scripted
// prompter, and a simulated meter on a pseudo-terminal mapped to a COM port.
#include "database/schema.h"
#include "exchange/testsupport/recordingcontext.h"
#include "exchange/testsupport/testdatabase.h"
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
using testsupport::Posted;
using FakeContext = testsupport::RecordingContext;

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
        ASSERT_TRUE(database.create(dir.filePath(QStringLiteral("ZoveZuve.db")), QStringLiteral("family"), this));
        ctx.connection = database.connection();
        ctx.folder = dir.path() + QLatin1Char('/');
    }
    void TearDown() override
    {
        ctx.link_.closeAllPorts();
        front.reset();
        database.close();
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
        ctx.link_.settings.comPort = ComPort;
        ctx.link_.settings.serialProtocol = 1;
        ctx.link_.answerTurns = 0;
        ASSERT_EQ(ctx.link_.openComPort(9600), 0);
    }

    QSqlQuery query(const QString &sql, const QVariantList &values = {}) { return database.exec(sql, values); }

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
        row.link.comPort = ComPort;
        row.link.serialProtocol = 1;
        row.TypeName = type == 2 ? QStringLiteral("КМ-5") : QStringLiteral("ТЭМ-106");
        return row;
    }

    QVariant stateField(int code, const QString &field) { return database.state(code, field); }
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
    testsupport::TestDatabase database;
    ManualClock clock;
    ScriptedPrompter prompts;
    FakeContext ctx;
    std::unique_ptr<sim::PtyFront> front;
};

} // namespace familytest
