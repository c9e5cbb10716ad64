#pragma once
// The exchange program's view of the object list: every row of "Список_счетчиков"
// in "Number; Nk" order with its device-type name, read afresh at each requery
// (the start of a polling cycle or an export tick).
#include "exchange/engine/objectcache.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

namespace exchange {

class ObjectTable {
public:
    // Re-reads the rows through `db`. On failure the rows read last stay (a list that
    // could not be read is not an empty one) and `error` tells why.
    bool requery(const QSqlDatabase &db, QString *error = nullptr);
    void clear() { rows_.clear(); }

    const QVector<ObjectRow> &rows() const { return rows_; }
    // The rows of one meter, in table order (the fast-monitoring filter).
    QVector<ObjectRow> rowsOfMeter(qint32 number) const;

    // The first row of that meter and family; nullptr when none.
    const ObjectRow *findMeter(qint32 number, int family) const;
    // Telephon of that row, "" when none.
    QString findPhone(qint32 number, int family) const;

private:
    QVector<ObjectRow> rows_;
};

} // namespace exchange
