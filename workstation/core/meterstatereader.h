#pragma once
// Reads the heat systems from the dispatcher database, one joined row per row of
// Список_счетчиков, in the object-list order, and fills state records from them.
// Runs on any thread with that thread's own connection.
#include "workstation/core/alarms.h"
#include "workstation/core/meterstate.h"
#include "workstation/core/metersourcerow.h"

#include <QSqlDatabase>
#include <QString>
#include <vector>

namespace ws {

class MeterStateReader {
public:
    explicit MeterStateReader(const QSqlDatabase &db);

    // Every heat system with its detail rows, in object-list order. False with
    // `error` set when the database could not be read.
    bool readRows(std::vector<MeterSourceRow> &rows, QString *error = nullptr) const;
    // Only the keys (Код_сч), in object-list order: what RebuildMeterStates needs.
    bool readObjectKeys(std::vector<int> &keys, QString *error = nullptr) const;

    // The statement readRows runs (also used by the benchmark as the plain read).
    static QString rowsStatement();

private:
    QSqlDatabase db_;
};

// FillMeterState: record `rowIndex` from its joined row. `masks` is the mask array
// that goes with the set being filled.
void FillMeterState(MeterState &record, const MeterSourceRow &row, int rowIndex,
                    const ControlMaskLookup &masks, const AlarmSettings &settings, bool firstFill,
                    int *alarmCount);

// Fills `set` (already of rows.size() records) from `rows`; returns the alarm count
// of a monitoring pass (0 for the start-up fill).
int FillMeterStates(std::vector<MeterState> &set, const std::vector<MeterSourceRow> &rows,
                    const ControlMaskArray &masks, const AlarmSettings &settings, bool firstFill);

std::vector<int> keysOf(const std::vector<MeterSourceRow> &rows);

} // namespace ws
