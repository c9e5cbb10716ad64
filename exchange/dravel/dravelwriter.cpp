/*
 * Turns one poll's decoded data and answer marks into lists of field and value pairs and stores
 * them as one heat system's rows in two tables. saveRow builds both lists at once and packs them
 * by value into a closure, because the context may run the write later. The closure passes each
 * list to upsert, which tries a cached UPDATE and falls back to an INSERT when no row was changed.
 * The column names live in one object whose addresses never change, since those addresses also
 * identify the prepared statements.
 */
#include "exchange/dravel/dravelwriter.h"

#include "database/dispatcherdb.h"
#include "database/schema.h"
#include "exchange/dravel/dravelanswers.h"
#include "platform/prompter.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cstring>

namespace exchange::dravel {

namespace {

// The written fields' names, built once: every write names its fields by these, so
// a statement already prepared for the same fields is found by their addresses.
struct FieldNames {
    QString stateFlags = QStringLiteral("сбои_обмена");
    QString noAnswer = QStringLiteral("ошибки");
    QString ibErrors = QStringLiteral("ErrorIB");
    QString t4min = QStringLiteral("t4min");
    QString t4dn = QStringLiteral("t4dn");
    QString scheme = QStringLiteral("индекс");
    std::array<QString, InstantValueCount> instant;
    std::array<std::array<QString, 4>, 3> G, t, P;   // [group][min, max, dn, dv]
    std::array<QString, IntegratorCount> integrators;
    std::array<QString, 3> flowType, flowIndex, flowSource, flowDn, pressureSource, pressureChannel;
    std::array<QString, 4> temperatureChannel, temperatureSource;
    std::array<QString, RvlAddressCount> rvl;

    // Array positions count from 0 while the names count from 1, so G[0][2] becomes "G1dn" and
    // integrators[1] becomes "M1".
    FieldNames()
    {
        // The order must match DravelPollData::Instant: stateFieldsOf stores Instant[k] under the
        // k-th name here, so swapping two names would swap their columns.
        const char *const instantNames[InstantValueCount] = {"W",  "G1", "G2", "G3",  "t1",  "t2",  "t3", "t4",
                                                             "P1", "P2", "P3", "Gm1", "Gm2", "Gm3", "t4dv"};
        const char *const integratorNames[IntegratorCount] = {"Q", "M1", "M2", "M3", "V1", "V2", "V3"};
        const char *const suffixes[4] = {"min", "max", "dn", "dv"};
        auto numbered = [](const char *prefix, int k, const char *suffix = "") {
            return QString::fromUtf8(prefix) + QString::number(k) + QString::fromUtf8(suffix);
        };
        for (int k = 0; k < InstantValueCount; ++k)
            instant[size_t(k)] = QString::fromUtf8(instantNames[k]);
        for (int k = 0; k < IntegratorCount; ++k)
            integrators[size_t(k)] = QString::fromUtf8(integratorNames[k]);
        for (int g = 0; g < 3; ++g) {
            for (int s = 0; s < 4; ++s) {
                G[size_t(g)][size_t(s)] = numbered("G", g + 1, suffixes[s]);
                t[size_t(g)][size_t(s)] = numbered("t", g + 1, suffixes[s]);
                P[size_t(g)][size_t(s)] = numbered("P", g + 1, suffixes[s]);
            }
        }
        for (int k = 0; k < 3; ++k) {
            flowType[size_t(k)] = numbered("тип_G", k + 1);
            flowIndex[size_t(k)] = numbered("I_ind", k + 1);
            // The texts G1 to G3 also occur among the instant values. Those name columns of the
            // states row, these name columns of the channels row, and P1 to P3 are doubled in the
            // same way.
            flowSource[size_t(k)] = numbered("G", k + 1);
            flowDn[size_t(k)] = numbered("Ду_G", k + 1);
            pressureSource[size_t(k)] = numbered("P", k + 1);
            pressureChannel[size_t(k)] = numbered("канал_P", k + 1);
        }
        for (int k = 0; k < 4; ++k) {
            temperatureChannel[size_t(k)] = numbered("канал_t", k + 1);
            temperatureSource[size_t(k)] = numbered("ист_t", k + 1);
        }
        for (int k = 0; k < RvlAddressCount; ++k)
            rvl[size_t(k)] = numbered("adr_RVL_", k + 1);
    }
};

const FieldNames &names()
{
    // Built on the first call and never moved, which keeps the pointers inside FieldValues and the
    // statement keys valid afterwards.
    static const FieldNames n;
    return n;
}

// Binds `value` at `index` as the Qt SQLite driver would, so the stored types stay
// the same: null as NULL, booleans and integers as INTEGER, doubles as REAL, texts as
// TEXT (given in UTF-16, kept in the database's encoding). The value outlives the step.
int bindNative(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    if (value.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (value.userType()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
        return sqlite3_bind_int(stmt, index, value.toInt());
    // Going through 64 bits keeps a large unsigned value positive: 4000000000 is stored as such,
    // where a 32-bit bind would make it negative.
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QString: {
        const auto *text = static_cast<const QString *>(value.constData());
        // In Qt 6 a variant that holds a null QString is not itself null, so the test at the top
        // lets it through and it has to be caught here.
        if (text->isNull())
            return sqlite3_bind_null(stmt, index);
        // The length is given in bytes, so three UTF-16 units are passed as 6. SQLITE_STATIC makes
        // no copy: the text stays in the caller's variant until the bindings are cleared.
        return sqlite3_bind_text16(stmt, index, text->utf16(), int(text->size() * sizeof(QChar)), SQLITE_STATIC);
    }
    default: {
        // This converted text dies when the function returns, so SQLite is told to take its own
        // copy.
        const QString text = value.toString();
        return sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    }
}

// Runs a prepared UPDATE with `fields` then `code` bound in order; *changed is the
// number of rows it changed. The statement is left reset with nothing bound.
bool runUpdate(sqlite3_stmt *stmt, const FieldValues &fields, int code, int *changed, QString *error)
{
    int index = 0;
    int rc = SQLITE_OK;
    // SQLite numbers parameters from 1, hence the increment before use: three fields take 1 to 3
    // and the code takes 4. The first failed bind ends the loop, and its rc then keeps the
    // statement from being stepped.
    for (auto f = fields.begin(); rc == SQLITE_OK && f != fields.end(); ++f)
        rc = bindNative(stmt, ++index, f->second);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int(stmt, ++index, code);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    const bool done = rc == SQLITE_DONE;
    // SQLite counts every row the WHERE matched, even if its values stay the same, so 0 means that
    // the row does not exist. upsert relies on this.
    if (done)
        *changed = sqlite3_changes(sqlite3_db_handle(stmt));
    else
        *error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)));
    // Reset ends the run, and clearing the bindings drops the pointers to texts that were bound
    // without a copy, so the cached statement does not refer to them once the field list is gone.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return done;
}

QVariant cleared()
{
    return QVariant(QMetaType::fromType<int>());
}

// Long fields keep 32-bit words as they are, bit 31 included.
QVariant longValue(quint32 word)
{
    // For example, 0x80000000 is stored as -2147483648 and 0xFFFFFFFF as -1.
    return QVariant(qint32(word));
}

// One source list holds flows from index 0, with pressures and temperatures starting at their own
// First... offsets. Channels beyond the meter's counts are emptied instead of skipped, so a scheme
// with fewer channels leaves no old entries behind.
void addSourceFields(FieldValues &out, const DravelPollData &d, const AnsweredMarks &m)
{
    const FieldNames &n = names();
    const auto &src = d.ChannelSources;
    for (int i = 0; i < 4; ++i) {
        const size_t k = size_t(i);
        if (i < 3) {
            const bool flow = i < d.FlowCount;
            // One source byte feeds two fields: 0x23 gives type 2 from its upper half and index 35
            // from the whole byte. The index is signed, so 0xF0 is stored as -16.
            out.emplace_back(&n.flowType[k], flow ? flowTypeText(src[k] >> 4) : QStringLiteral(" "));
            out.emplace_back(&n.flowIndex[k], flow ? int(qint8(src[k])) : 0);
            // Without its bit the block's address was not answered, and the stored address and Ду
            // are left as they are.
            if (m.addressBits & (1u << i)) {
                out.emplace_back(&n.flowSource[k], flow ? QVariant(d.BlockAddress[k]) : cleared());
                out.emplace_back(&n.flowDn[k], flow ? QVariant(int(d.BlockDn[k])) : cleared());
            }
            const size_t p = size_t(FirstPressureSource + i);
            if (m.addressBits & (1u << p)) {
                const bool pressure = i < d.PressureCount;
                out.emplace_back(&n.pressureSource[k], pressure ? QVariant(d.BlockAddress[p]) : cleared());
                out.emplace_back(&n.pressureChannel[k], pressure ? QVariant(int(src[p] >> 4)) : cleared());
            }
        }
        const size_t t = size_t(FirstTemperatureSource + i);
        const bool temperature = i < d.TemperatureCount;
        // Written whenever the sources arrived, unlike the pressure channel above, which waits for
        // its address bit together with the address.
        out.emplace_back(&n.temperatureChannel[k], temperature ? QVariant(int(src[t] >> 4)) : cleared());
        if (m.addressBits & (1u << t))
            out.emplace_back(&n.temperatureSource[k], temperature ? QVariant(d.BlockAddress[t]) : cleared());
    }
}

// Updates the row `key` = code of `table`, inserting it first when it is missing.
bool upsert(StatementCache &statements, QSqlDatabase &db, const QString &table, const QString &key, int code,
            const FieldValues &fields, QString *error)
{
    using dispatcherdb::quoted;
    // The statement is known by its table and the addresses of its field names.
    const QString *tableName = &table;
    // One pointer for the table and one for each field: two fields make 24 bytes with 8-byte
    // pointers. The copies below fill the whole buffer. The name of the key column is not part of
    // it, so a table must be passed with the same key column each time, and `table` must be an
    // object that keeps its address.
    QByteArray statementKey(qsizetype(sizeof tableName * (fields.size() + 1)), Qt::Uninitialized);
    char *at = statementKey.data();
    std::memcpy(at, &tableName, sizeof tableName);
    for (const auto &f : fields)
        std::memcpy(at += sizeof tableName, &f.first, sizeof f.first);
    // The SQL text is put together only when the cache has no usable statement for this key. Field
    // order counts as well: the same fields in another order make another statement.
    const QSqlQuery *update = statements.prepared(db, statementKey, [&] {
        QStringList assignments;
        for (const auto &f : fields)
            assignments << quoted(*f.first) + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
            .arg(quoted(table), assignments.join(QStringLiteral(", ")), quoted(key));
    });
    // Bound and run on the driver's own statement: binding through the query costs
    // more than the write itself.
    sqlite3_stmt *stmt = StatementCache::nativeStatement(update);
    // Checked before anything is bound: each field needs one placeholder and the code in the WHERE
    // needs one more.
    if (!stmt || sqlite3_bind_parameter_count(stmt) != int(fields.size()) + 1) {
        *error = QStringLiteral("prepare failed");
        return false;
    }
    int changed = 0;
    if (!runUpdate(stmt, fields, code, &changed, error))
        return false;
    if (changed > 0)
        return true;

    // A heat system deleted from the object list since the cycle began gets no row:
    // the poll that was under way writes nothing, and that is no failure.
    QStringList columns{quoted(key)};
    QStringList marks{QStringLiteral("?")};
    for (const auto &f : fields) {
        columns << quoted(*f.first);
        marks << QStringLiteral("?");
    }
    // Prepared anew each time, as this path is reached only while the row does not exist yet.
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 WHERE EXISTS (SELECT 1 FROM %4 WHERE %5 = ?)")
                       .arg(quoted(table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                            quoted(dispatcherdb::table::Objects), quoted(QStringLiteral("Код_сч"))));
    // The code is bound twice, first as the new row's key and last for the EXISTS test. With two
    // fields the order is code, field, field, code.
    insert.addBindValue(code);
    for (const auto &f : fields)
        insert.addBindValue(f.second);
    insert.addBindValue(code);
    if (!insert.exec()) {
        *error = insert.lastError().text();
        return false;
    }
    return true;
}

} // namespace

FieldValues stateFieldsOf(const DravelPollData &d, const AnsweredMarks &m)
{
    const FieldNames &n = names();
    FieldValues out;
    // Room for a full poll: 15 instant values, 36 limits, 7 integrators, 2 t4 limits, two flag
    // words and the failure mark make 63.
    out.reserve(64);
    // A heat system the meter does not have gets no measurements: its flag words,
    // values and integrators are emptied, whatever an earlier poll left.
    const bool absent = d.HeatSystemAbsent;
    const auto measured = [absent](QVariant value) { return absent ? cleared() : value; };
    if (m.stateFlags || absent)
        out.emplace_back(&n.stateFlags, measured(longValue(d.StateFlagsWord)));
    if (m.instantValues || absent) {
        for (size_t k = 0; k < size_t(InstantValueCount); ++k)
            out.emplace_back(&n.instant[k], measured(double(d.Instant[k])));
    }
    if (m.ibFlags || absent) {
        // With SchemeFlag set the three lowest bits are dropped before storing, so 0x1F becomes
        // 0x18.
        const quint32 word = d.SchemeFlag ? d.IbErrorWord & ~7u : d.IbErrorWord;
        out.emplace_back(&n.ibErrors, measured(longValue(word)));
    }
    for (size_t g = 0; g < 3; ++g) {
        // Each limit group is written or left alone as a whole: marks of 5 write groups 1 and 3
        // and keep the stored group 2.
        if (!(m.limitGroups & (1u << g)))
            continue;
        const LimitGroup &l = d.Limits[g];
        for (size_t s = 0; s < 4; ++s) {
            out.emplace_back(&n.G[g][s], double(l.G[s]));
            out.emplace_back(&n.t[g][s], double(l.t[s]));
            out.emplace_back(&n.P[g][s], pressureLimit(l.P[s], d.FlashDate));
        }
    }
    if (m.t4Limits) {
        out.emplace_back(&n.t4min, double(d.T4Min));
        out.emplace_back(&n.t4dn, double(d.T4Dn));
    }
    for (size_t j = 0; j < size_t(IntegratorCount); ++j) {
        if ((m.integrators & (1u << j)) || absent)
            out.emplace_back(&n.integrators[j], measured(double(d.Integrators[j])));
    }
    // Takes back the mark an earlier noAnswerFields write may have set. It also means that the
    // list is never empty, so the UPDATE has at least one assignment.
    out.emplace_back(&n.noAnswer, false);
    return out;
}

FieldValues channelFieldsOf(const DravelPollData &d, const AnsweredMarks &m)
{
    const FieldNames &n = names();
    FieldValues out;
    // An index of 0 is not written, so the scheme stored earlier stays.
    if (m.formula && d.SchemeIndex != 0)
        out.emplace_back(&n.scheme, d.SchemeIndex);
    if (m.sources)
        addSourceFields(out, d, m);
    if (m.rvlList) {
        // The list replaces the stored one completely: with RvlCount 2 the first two fields get
        // addresses and the remaining ones are emptied.
        for (int k = 0; k < RvlAddressCount; ++k)
            out.emplace_back(&n.rvl[size_t(k)], k < d.RvlCount ? longValue(d.RvlAddress[size_t(k)]) : cleared());
    }
    return out;
}

FieldValues noAnswerFields()
{
    // The measurements are not listed, so a heat system that stops answering keeps its last ones.
    return {{&names().noAnswer, true}};
}

DravelWriter::DravelWriter(ExchangeContext &ctx, const DravelSession &session)
    : ctx_(ctx), session_(session)
{
}

void DravelWriter::abort(bool channelsTable)
{
    // A refused "Счетчики" post is shown; a refused "Сост_сч" post ends the pass silently.
    if (channelsTable)
        prompter().message(QCoreApplication::applicationName(), QStringLiteral("ADOTable3PostError"));
    throw SaveAborted();
}

void DravelWriter::saveRow(int code, int mode)
{
    if (!ctx_.database().isOpen())
        abort(false);
    const bool noAnswer = mode == SaveNoAnswer;
    // Copied out of the session now, because a delayed write may run after the session has been
    // filled by another poll. Any mode other than SaveNoAnswer is treated as poll data.
    FieldValues state = noAnswer ? noAnswerFields() : stateFieldsOf(session_.PollData, session_.Marks);
    FieldValues channels = noAnswer ? FieldValues() : channelFieldsOf(session_.PollData, session_.Marks);
    // Shared because the closure is moved into the context, yet its verdict is read here after the
    // call.
    auto channelsRefused = std::make_shared<bool>(false);
    // Holds the statement cache by shared pointer and does not capture `this`, so a kept write can
    // still run after the writer is gone.
    DatabaseWrite write = [statements = statements_, code, state = std::move(state), channels = std::move(channels),
                           channelsRefused](QSqlDatabase &db, QString *error) {
        if (!upsert(*statements, db, dispatcherdb::table::States, QStringLiteral("код_сч"), code, state, error))
            return false;
        if (!channels.empty()
            && !upsert(*statements, db, dispatcherdb::table::Channels, QStringLiteral("код_счетчика"), code,
                       channels, error)) {
            *channelsRefused = true;
            return false;
        }
        return true;
    };
    QString error;
    // Only Failed throws; any other outcome counts as accepted. The flag stays false unless the
    // channels row was the one refused, which decides whether abort shows its message.
    if (ctx_.writeToDatabase(heatSystemWriteKey(code), std::move(write), &error) == WriteOutcome::Failed)
        abort(*channelsRefused);
}

} // namespace exchange::dravel
