// saveRow: the KM-5 poll's values into the heat system's `Сост_сч` row and its scheme
// into the `Счетчики` row, in one transaction.
#include "exchange/km5/km5poller.h"

#include "database/dispatcherdb.h"
#include "database/schema.h"
#include "exchange/common/schemecodes.h"
#include "exchange/km5/km5commands.h"

#include <QSqlQuery>
#include <QVariant>

namespace exchange::km5 {

using dispatcherdb::execute;
using dispatcherdb::quoted;

namespace {

const char *const InstantFields[InstantValueCount] = {"G1", "G2", "G3", "t1", "t2", "t3",
                                                      "t4", "P1", "P2", "P3", "W"};
const char *const TotalFields[TotalCount] = {"Q", "M1", "M2", "M3"};

// Columns and values of one UPDATE; names come from the tables above, values are bound.
struct Assignments {
    QStringList columns;
    QVariantList values;
    void add(const QString &column, const QVariant &value)
    {
        columns.append(quoted(column) + QStringLiteral(" = ?"));
        values.append(value);
    }
};

void addLimits(Assignments &set, const LimitGroup &group, QChar letter, int channels)
{
    for (int k = 0; k < channels; ++k) {
        for (int l = 0; l < LimitKindCount; ++l) {
            if (group.mask & (1u << (l + 4 * k)))
                set.add(letter + QString::number(k + 1) + limitSuffix(l),
                        double(group.values[size_t(k)][size_t(l)]));
        }
    }
}

// The UPDATE of the heat system's `Сост_сч` row with what the poll brought.
Assignments stateAssignments(const Km5PollData &data, const AnsweredMarks &marks)
{
    Assignments set;
    if (marks.stateFlags)
        set.add(QStringLiteral("сбои_обмена"), data.FaultFlags);
    if (marks.instantValues) {
        for (int i = 0; i < InstantValueCount; ++i)
            set.add(QString::fromLatin1(InstantFields[i]), double(data.instant[size_t(i)]));
    }
    addLimits(set, data.pressure, QLatin1Char('P'), 4);
    addLimits(set, data.temperature, QLatin1Char('t'), 4);
    addLimits(set, data.flow, QLatin1Char('G'), 2);
    for (int t = 0; t < TotalCount; ++t) {
        if (marks.integrators & (1u << t))
            set.add(QString::fromLatin1(TotalFields[t]), double(data.totals[size_t(t)]));
    }
    set.add(QStringLiteral("ошибки"), false);
    return set;
}

bool writeState(QSqlDatabase &db, const Assignments &set, int rowCode, QString *error)
{
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                            .arg(quoted(dispatcherdb::table::States), set.columns.join(QStringLiteral(", ")),
                                 quoted(QStringLiteral("код_сч")));
    return execute(db, sql, set.values + QVariantList{rowCode}, error);
}

// The first `КодыСхем` row with the scheme's numeric code gives the heat system's
// `индекс`; with no such row the index stays as it was.
bool writeScheme(QSqlDatabase &db, int schemeCode, int rowCode, QString *error)
{
    const QString findSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1 LIMIT 1")
                                .arg(quoted(QStringLiteral("индекс")), quoted(dispatcherdb::table::SchemeCodes),
                                     quoted(QStringLiteral("Цифровое")));
    QSqlQuery find;
    if (!execute(db, findSql, {schemeCode}, error, &find))
        return false;
    if (!find.next())
        return true;
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                            .arg(quoted(dispatcherdb::table::Channels), quoted(QStringLiteral("индекс")),
                                 quoted(QStringLiteral("код_счетчика")));
    return execute(db, sql, {find.value(0), rowCode}, error);
}

} // namespace

void Km5Poller::saveRow(bool noAnswer)
{
    if (!ctx_.database().isOpen())
        return;
    const int rowCode = rowCode_;
    DatabaseWrite write;
    if (noAnswer) {
        write = [rowCode](QSqlDatabase &db, QString *error) { return writeNoAnswerMark(db, rowCode, error); };
    } else {
        const bool scheme = marks_.formula && data_.SchemeIndex != NoSchemeIndex;
        const int schemeCode = scheme ? int(SchemeCodeTable[data_.SchemeIndex]) : 0;
        write = [set = stateAssignments(data_, marks_), scheme, schemeCode, rowCode](QSqlDatabase &db, QString *error) {
            return writeState(db, set, rowCode, error) && (!scheme || writeScheme(db, schemeCode, rowCode, error));
        };
    }
    // A failure is logged, once a cycle, by the database writes themselves.
    ctx_.writeToDatabase(heatSystemWriteKey(rowCode), std::move(write), nullptr);
}

} // namespace exchange::km5
