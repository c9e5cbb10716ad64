// The catalogue rows that the workstation adds at every start.
#include "database/dispatcherdb.h"
#include "database/schema.h"
#include "database/schemecodes.h"
#include "database/seedrows.h"
#include "database/sqlexec.h"

#include <QSqlQuery>
#include <QVariant>
#include <vector>

namespace dispatcherdb {

using detail::exec;

namespace {

// The columns that seeding compares or rewrites, held in memory. `index` is the key that
// updateSchemeRow() writes by, so a row is only updatable when it was read from the table.
struct SchemeRow {
    qint64 index = 0;
    QString code;
    QString name;
    QString formula;
};

struct DeviceTypeRow {
    qint64 code = 0;
    QString name;
};

// Look-ups ignore letter case, but a Latin letter never matches a Cyrillic one.
bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Works for both row types because the caller passes the text member to compare. The result points
// into `rows`, so it must not be used after the vector grows or loses an element. When several
// rows match, the one loaded first wins.
template <typename Row>
Row *findFirst(std::vector<Row> &rows, QString Row::*field, const QString &value)
{
    for (Row &row : rows) {
        if (sameText(row.*field, value))
            return &row;
    }
    return nullptr;
}

// The order by индекс decides which row findFirst() returns when a code occurs more than once: the
// one with the lowest индекс.
bool loadSchemeRows(QSqlDatabase &db, std::vector<SchemeRow> &rows, QString *error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT \"индекс\", \"КодСхемы\", \"Название\", \"Формула\" "
                             "FROM \"КодыСхем\" ORDER BY \"индекс\""));
    if (!exec(q, error))
        return false;
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                        q.value(3).toString()});
    return true;
}

// индекс is left out of the column list, so the database assigns it; the caller doesn't learn the
// number. The bind order must follow the column list, since the placeholders are positional.
bool appendSchemeRow(QSqlDatabase &db, const SchemeSeedRow &seed, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\", \"Название\", "
        "\"число расходов\", \"число температур\", \"число давлений\", \"счет тепла\", "
        "\"Формула\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(seed.code);
    q.addBindValue(seed.digital);
    q.addBindValue(QString::fromUtf8(seed.name));
    q.addBindValue(seed.flows);
    q.addBindValue(seed.temperatures);
    q.addBindValue(seed.pressures);
    q.addBindValue(seed.heatCounted);
    q.addBindValue(QString::fromUtf8(seed.formula));
    return exec(q, error);
}

// Selects by индекс and not by КодСхемы, because the code itself may be what changes, and so that
// another row with the same code stays untouched.
bool updateSchemeRow(QSqlDatabase &db, const SchemeRow &row, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE \"КодыСхем\" SET \"КодСхемы\" = ?, \"Название\" = ?, "
                             "\"Формула\" = ? WHERE \"индекс\" = ?"));
    q.addBindValue(row.code);
    q.addBindValue(row.name);
    q.addBindValue(row.formula);
    q.addBindValue(row.index);
    return exec(q, error);
}

bool loadDeviceTypeRows(QSqlDatabase &db, std::vector<DeviceTypeRow> &rows, QString *error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT \"Код\", \"Тип прибора\" FROM \"Тип прибора\" ORDER BY \"Код\""));
    if (!exec(q, error))
        return false;
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toString()});
    return true;
}

bool codeTaken(const std::vector<DeviceTypeRow> &rows, qint64 code)
{
    for (const DeviceTypeRow &row : rows) {
        if (row.code == code)
            return true;
    }
    return false;
}

} // namespace

bool seedSchemeCodes(QSqlDatabase &db, QString *error)
{
    std::vector<SchemeRow> rows;
    if (!loadSchemeRows(db, rows, error))
        return false;

    // Missing seed codes are appended; existing rows with these codes stay as they are.
    for (const SchemeSeedRow &seed : SchemeSeedRows) {
        const QString code = seed.code;
        if (findFirst(rows, &SchemeRow::code, code))
            continue;
        if (!appendSchemeRow(db, seed, error))
            return false;
        // The new row is remembered so that a later seed with the same code is skipped. Its index
        // 0 is a placeholder: the corrections below look for codes with a Latin M, which the
        // seeded codes don't begin with, so they don't pick this row for an update.
        rows.push_back({0, code, QString::fromUtf8(seed.name), QString::fromUtf8(seed.formula)});
    }

    // Older files describe the open one-flow scheme as a closed one, or under its old
    // code "M[1]". Both codes have a Latin M; "M[1о]" ends in a Cyrillic о.
    const QString openOneFlowCode = schemecode::M1o;
    const QString openOneFlowName = QStringLiteral("Открытая однопоточная");
    const QString openOneFlowFormula = QStringLiteral("Q=M1*(h1-hx)");
    if (SchemeRow *row = findFirst(rows, &SchemeRow::code, openOneFlowCode)) {
        // Name and formula are corrected independently, and only when they equal the old text
        // exactly. A text the site has changed itself stays, and a row that is already right costs
        // no UPDATE.
        bool changed = false;
        if (row->formula == QStringLiteral("Q=M1*(h1-h2)")) {
            row->formula = openOneFlowFormula;
            changed = true;
        }
        if (row->name == QStringLiteral("Закрытая однопоточная")) {
            row->name = openOneFlowName;
            changed = true;
        }
        if (changed && !updateSchemeRow(db, *row, error))
            return false;
    }
    // Here the texts are replaced whatever they hold, because the code changes with them. The row
    // keeps its индекс, and under its new code this look-up no longer finds it at the next start.
    if (SchemeRow *row = findFirst(rows, &SchemeRow::code, schemecode::M1)) {
        row->code = openOneFlowCode;
        row->name = openOneFlowName;
        row->formula = openOneFlowFormula;
        if (!updateSchemeRow(db, *row, error))
            return false;
    }
    return true;
}

bool seedDeviceTypes(QSqlDatabase &db, QString *error)
{
    std::vector<DeviceTypeRow> rows;
    if (!loadDeviceTypeRows(db, rows, error))
        return false;

    // "Верилон" was renamed; its old row goes.
    if (DeviceTypeRow *old = findFirst(rows, &DeviceTypeRow::name, QStringLiteral("Верилон"))) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM \"Тип прибора\" WHERE \"Код\" = ?"));
        q.addBindValue(old->code);
        if (!exec(q, error))
            return false;
        // The row must leave the list too, or its name and code would still count as present. If
        // it held code 4, that code is now free for "Верилон-ВК", the first seed. The subtraction
        // turns the pointer into a position; `old` is invalid afterwards.
        rows.erase(rows.begin() + (old - rows.data()));
    }

    for (size_t j = 0; j < DeviceTypeNames.size(); ++j) {
        const QString name = QString::fromUtf8(DeviceTypeNames[j]);
        if (findFirst(rows, &DeviceTypeRow::name, name))
            continue;
        // The name gets its own code; when another type already holds that code the
        // database numbers the row instead of failing the whole start-up.
        const qint64 wanted = DeviceTypeFirstSeedCode + qint64(j);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO \"Тип прибора\" (\"Код\", \"Тип прибора\") "
                                 "VALUES (?, ?)"));
        // A null QVariant binds NULL, which leaves the numbering to the database. With codes 1 to
        // 4 taken, the first name can't have 4; should the database give it 5, "SA-94" finds its
        // own 5 taken and is numbered by the database as well.
        q.addBindValue(codeTaken(rows, wanted) ? QVariant() : QVariant(wanted));
        q.addBindValue(name);
        if (!exec(q, error))
            return false;
        // The stored code is read back because it may differ from `wanted`, and codeTaken() has to
        // see it for the names that follow.
        rows.push_back({q.lastInsertId().toLongLong(), name});
    }
    return true;
}

} // namespace dispatcherdb
