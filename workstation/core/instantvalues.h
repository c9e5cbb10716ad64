#pragma once
// The instantaneous-values log: with [Form] F_SaveMon on, every refresh tick appends
// one line of current readings per heat system to that heat system's text file under
// the folder [Names] Mon (code page 1251, lines ended by a line feed). The viewer
// reads such a file back as a table.
#include "workstation/core/meterstate.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace ws {

// Folder and file of one heat system under the resolved Mon folder:
// <mon>/<DeviceTypeName><Number>/<Number>_<Nk>_Мгновенные.txt, each part made a
// safe path component.
struct InstantValuesPath {
    QString folder;
    QString file;
};
InstantValuesPath instantValuesPath(const QString &monFolder, const MeterState &record);

// Lines 0-4 of a new file, each with its line feed.
QString instantValuesHead(const MeterState &record);
// One reading: date;time; and the 21 values, each followed by ';', with its line feed.
QString instantValuesLine(const MeterState &record, const QDateTime &now);

// LogInstantValues over the shown set. Nothing when the Mon folder does not exist.
// Heat systems switched off or in "Нет связи" get no line. A folder that cannot be
// created or a file that cannot be written is reported in `problems` (with the
// reason) and skipped; the others are logged. Returns the number of lines written.
int LogInstantValues(const QString &monFolder, const std::vector<MeterState> &records, const QDateTime &now,
                     QStringList *problems = nullptr);

// An instantaneous-values file as the viewer shows it.
struct InstantValuesTable {
    QString error;              // the message to show instead; empty when the table is good
    QString caption;            // "Мгновенные значения - [ ... ]"
    QList<QStringList> rows;    // row 0 the column names, then one row per reading
};
InstantValuesTable readInstantValues(const QString &path);

extern const char *const NoDataText;   // "Нет данных для отображения."

} // namespace ws
