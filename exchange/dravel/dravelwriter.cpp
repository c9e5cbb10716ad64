#include "exchange/dravel/dravelwriter.h"

#include "database/dispatcherdb.h"
#include "database/schema.h"
#include "exchange/dravel/dravelanswers.h"
#include "platform/prompter.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace exchange::dravel {

namespace {

// Fields of the fifteen instant values, in answer order.
const char *const InstantFields[InstantValueCount] = {"W",  "G1", "G2", "G3", "t1",  "t2",  "t3", "t4",
                                                      "P1", "P2", "P3", "Gm1", "Gm2", "Gm3", "t4dv"};
const char *const LimitSuffixes[4] = {"min", "max", "dn", "dv"};
const char *const IntegratorFields[IntegratorCount] = {"Q", "M1", "M2", "M3", "V1", "V2", "V3"};

QString field(const char *text)
{
    return QString::fromUtf8(text);
}

QString numbered(const char *prefix, int k, const char *suffix = "")
{
    return QString::fromUtf8(prefix) + QString::number(k) + QString::fromUtf8(suffix);
}

QVariant cleared()
{
    return QVariant(QMetaType::fromType<int>());
}

// Long fields keep 32-bit words as they are, bit 31 included.
QVariant longValue(quint32 word)
{
    return QVariant(qint32(word));
}

void addSourceFields(FieldValues &out, const DravelPollData &d, const AnsweredMarks &m)
{
    const auto &src = d.ChannelSources;
    for (int k = 1; k <= 4; ++k) {
        const int i = k - 1;
        if (k <= 3) {
            const bool flow = i < d.FlowCount;
            out.emplace_back(numbered("тип_G", k), flow ? flowTypeText(src[size_t(i)] >> 4) : QStringLiteral(" "));
            out.emplace_back(numbered("I_ind", k), flow ? int(qint8(src[size_t(i)])) : 0);
            if (m.Address & (1u << i)) {
                out.emplace_back(numbered("G", k), flow ? QVariant(d.BlockAddress[size_t(i)]) : cleared());
                out.emplace_back(numbered("Ду_G", k), flow ? QVariant(int(d.BlockDn[size_t(i)])) : cleared());
            }
            const int p = FirstPressureSource + i;
            if (m.Address & (1u << p)) {
                const bool pressure = i < d.PressureCount;
                out.emplace_back(numbered("P", k), pressure ? QVariant(d.BlockAddress[size_t(p)]) : cleared());
                out.emplace_back(numbered("канал_P", k), pressure ? QVariant(int(src[size_t(p)] >> 4)) : cleared());
            }
        }
        const int t = FirstTemperatureSource + i;
        const bool temperature = i < d.TemperatureCount;
        out.emplace_back(numbered("канал_t", k), temperature ? QVariant(int(src[size_t(t)] >> 4)) : cleared());
        if (m.Address & (1u << t))
            out.emplace_back(numbered("ист_t", k), temperature ? QVariant(d.BlockAddress[size_t(t)]) : cleared());
    }
}

} // namespace

FieldValues stateFieldsOf(const DravelPollData &d, const AnsweredMarks &m)
{
    FieldValues out;
    if (m.StateFlags)
        out.emplace_back(field("сбои_обмена"), longValue(d.StateFlagsWord));
    if (m.Instant) {
        for (int k = 0; k < InstantValueCount; ++k)
            out.emplace_back(field(InstantFields[k]), double(d.Instant[size_t(k)]));
    }
    if (m.Ib) {
        const quint32 word = d.SchemeFlag ? d.IbErrorWord & ~7u : d.IbErrorWord;
        out.emplace_back(field("ErrorIB"), longValue(word));
    }
    for (int g = 0; g < 3; ++g) {
        if (!(m.Limits & (1u << g)))
            continue;
        const LimitGroup &l = d.Limits[size_t(g)];
        for (int s = 0; s < 4; ++s) {
            out.emplace_back(numbered("G", g + 1, LimitSuffixes[s]), double(l.G[size_t(s)]));
            out.emplace_back(numbered("t", g + 1, LimitSuffixes[s]), double(l.t[size_t(s)]));
            out.emplace_back(numbered("P", g + 1, LimitSuffixes[s]), pressureLimit(l.P[size_t(s)], d.FlashDate));
        }
    }
    if (m.T4Limits) {
        out.emplace_back(field("t4min"), double(d.T4Min));
        out.emplace_back(field("t4dn"), double(d.T4Dn));
    }
    for (int j = 0; j < IntegratorCount; ++j) {
        if (m.Integrators & (1u << j))
            out.emplace_back(field(IntegratorFields[j]), double(d.Integrators[size_t(j)]));
    }
    out.emplace_back(field("ошибки"), false);
    return out;
}

FieldValues channelFieldsOf(const DravelPollData &d, const AnsweredMarks &m)
{
    FieldValues out;
    if (m.Formula && d.SchemeIndex != 0)
        out.emplace_back(field("индекс"), d.SchemeIndex);
    if (m.Sources)
        addSourceFields(out, d, m);
    if (m.RvlList) {
        for (int k = 1; k <= RvlAddressCount; ++k) {
            out.emplace_back(numbered("adr_RVL_", k),
                             k <= d.RvlCount ? longValue(d.RvlAddress[size_t(k - 1)]) : cleared());
        }
    }
    return out;
}

DravelWriter::DravelWriter(ExchangeContext &ctx, const DravelSession &session)
    : ctx_(ctx), session_(session)
{
}

bool DravelWriter::upsert(QSqlDatabase &db, const QString &table, const QString &key, int code,
                          const FieldValues &fields, QString *error)
{
    using dispatcherdb::quoted;
    QStringList assignments;
    for (const auto &f : fields)
        assignments << quoted(f.first) + QStringLiteral(" = ?");
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                  .arg(quoted(table), assignments.join(QStringLiteral(", ")), quoted(key)));
    for (const auto &f : fields)
        q.addBindValue(f.second);
    q.addBindValue(code);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    if (q.numRowsAffected() > 0)
        return true;

    QStringList names{quoted(key)};
    QStringList marks{QStringLiteral("?")};
    for (const auto &f : fields) {
        names << quoted(f.first);
        marks << QStringLiteral("?");
    }
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    insert.addBindValue(code);
    for (const auto &f : fields)
        insert.addBindValue(f.second);
    if (!insert.exec()) {
        *error = insert.lastError().text();
        return false;
    }
    return true;
}

void DravelWriter::abort(bool channelsTable)
{
    // A refused "Счетчики" post is shown; a refused "Сост_сч" post ends the pass silently.
    if (channelsTable)
        prompter().message(QCoreApplication::applicationName(), QStringLiteral("ADOTable3PostError"));
    throw SaveAborted();
}

void DravelWriter::Save_DV(int code, int mode)
{
    QSqlDatabase db = ctx_.database();
    dispatcherdb::WriteTransaction tx(db);
    QString error;
    if (!db.isOpen() || !tx.begin(&error))
        abort(false);
    const QString &states = dispatcherdb::table::States;
    const QString stateKey = QStringLiteral("код_сч");
    if (mode == SaveNoAnswer) {
        if (!upsert(db, states, stateKey, code, {{QStringLiteral("ошибки"), true}}, &error))
            abort(false);
    } else {
        const DravelPollData &d = session_.PollData;
        const AnsweredMarks &m = session_.Marks;
        if (!upsert(db, states, stateKey, code, stateFieldsOf(d, m), &error))
            abort(false);
        const FieldValues channels = channelFieldsOf(d, m);
        if (!channels.empty()
            && !upsert(db, dispatcherdb::table::Channels, QStringLiteral("код_счетчика"), code, channels, &error))
            abort(true);
    }
    if (!tx.commit(&error))
        abort(false);
}

} // namespace exchange::dravel
