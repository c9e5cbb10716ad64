#pragma once
// Alarm report files: every reported change of a signalling input appends one line to
// Signal/<meter>.txt under the program's folder, in code page 1251.
#include "workstation/core/signallinglist.h"

#include <QDateTime>
#include <QString>

namespace ws {

// The line of one signalling row, CR LF included:
// date and time + "   ВУ № " + meter + "   ИБ № " + head + "   " + street + " " + house
// + "   " + comment + " " + state. Date and time as "dd.mm.yy hh:nn:ss".
QString alarmReportLine(const QDateTime &when, const SignallingCells &row);

// Signal/<meter>.txt for the meter of a row; empty when column 2 is not a meter
// number (nothing else may name a file there).
QString alarmReportPath(const QString &programDir, const QString &meterText);

struct AlarmReportResult {
    bool written = false;
    // "Не удалось создать папку …" when the folder could not be made: the
    // refresh tick ends there.
    QString folderError;
};

// WriteAlarmReport: appends the row's line (creating folder and file when missing).
// A file that cannot be opened is skipped without an error.
AlarmReportResult writeAlarmReport(const QString &programDir, const SignallingCells &row, const QDateTime &when);

// openAlarmReport's text when the meter has no report yet.
QString noAlarmReportText(const QString &meterText);
// openAlarmReport's text when the signalling list has no row to name a meter.
extern const QString NoSignallingRowsText;

} // namespace ws
