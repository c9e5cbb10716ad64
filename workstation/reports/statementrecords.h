#pragma once
// What a built statement leaves for the HTML protocol: the printed rows as maps
// (report column 0..23 -> text), the integrator readings at the start and the end of
// the period, and the time and heat balance terms. The standard statement fills them;
// the supplier statement empties StatementRows and leaves the others. StatementBuilt
// turns true at the end of the first full statement and stays true.
#include "workstation/reports/reportgridcolumns.h"

#include <QList>
#include <QMap>
#include <QString>
#include <array>

namespace reports {

using StatementRowMap = QMap<int, QString>;

// The report columns of the nine totals parameters (Time, Q, G1, G2, G3, V1, V2, V3, Tnar).
constexpr std::array<int, 9> TotalsColumns{tablecolumn::Date, tablecolumn::Q,  tablecolumn::M1,
                                           tablecolumn::M2,   tablecolumn::M3, tablecolumn::V1,
                                           tablecolumn::V2,   tablecolumn::V3, tablecolumn::Tp};
// The export key of balance legend term 0..6.
constexpr std::array<int, 7> WorkCounterKeys{0, 1, 5, 6, 4, 2, 3};

// A place in the period where counts start again (a restart, a new year's operating
// time): when the old counts end and the new ones start, and per TotalsColumns key 1..8
// of a count that starts again its old end and new start readings.
struct TotalsChange {
    QString endAt, startAt;   // "dd.mm.yyyy h:mm"
    QMap<int, std::pair<QString, QString>> readings;
};

struct StatementRecords {
    QList<StatementRowMap> StatementRows;
    QMap<int, QString> TotalsStart;          // key 0..8, index into TotalsColumns
    QMap<int, QString> TotalsEnd;
    QList<TotalsChange> TotalsChanges;        // oldest first
    QMap<int, QString> WorkCounterValues;    // key: a WorkCounterKeys value
    QMap<int, QString> HeatCounterValues;
    bool StatementBuilt = false;
};

} // namespace reports
