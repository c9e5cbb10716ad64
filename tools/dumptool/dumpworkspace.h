#pragma once
// A dump opened in the report workspace as the processing window opens it, with no
// window: the commands that build statements and workbooks from a dump share it.
#include "workstation/reports/reportcontrols.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QTextStream>
#include <functional>

namespace reports {
class ReportWorkspace;
class StatementService;
} // namespace reports

namespace ws {
struct WorkstationState;
}

namespace dumptool {

// Exit codes of the commands that work on an opened dump.
constexpr int ExitWritten = 0;
constexpr int ExitRefused = 1;      // the dump was refused
constexpr int ExitOther = 2;        // usage, settings, database or folder
constexpr int ExitReport = 3;       // the report run refused the period
constexpr int ExitNotWritten = 4;   // a result file was not written

// What a command works on while the dump is open.
struct OpenedDump {
    reports::ReportWorkspace &workspace;
    reports::StatementService &statements;
    ws::WorkstationState &state;
    QString programDir;   // --root, or a temporary folder of our own
};

// A date argument, DD.MM.YY or DD.MM.YYYY; invalid when it is none.
QDate dateArg(const QString &text);

// The period options --from and --to read into `from` and `to`. False with `why` naming
// the first option missing or not a date, and the form expected.
bool periodArgs(const QHash<QString, QString> &options, QDate &from, QDate &to, QString &why);

// The report kind, heat system (1-8) and period chosen as the operator chooses them:
// the start box takes the table's last date on or before `from`, the end box its first
// date on or after `to` (monthly and yearly tables by month and year). A period that
// runs past either end of the table keeps the part the table holds; the line saying
// which part is returned then (empty otherwise), for the command to print once the
// report is made.
QString selectReport(reports::ReportWorkspace &workspace, reports::ReportKind kind, int system, const QDate &from,
                     const QDate &to);

// Empty when the opened dump holds heat system `system` (1-8); else the line that says
// the meter has no such system and names the ones it has.
QString missingHeatSystemText(const reports::ReportWorkspace &workspace, int system);

// Decodes `dump` with the installation under `root` (empty: default settings and a
// temporary program folder) and the database `database` (empty: the settings' one)
// into a temporary folder of its own, removed at the end (never the installation's
// Temp; the installation's report settings are copied into it),
// opens it in the report workspace and calls `use`, whose result is the exit code.
// Set-up and decoding failures are said on `err` (ExitOther, or ExitRefused for a dump
// the decoder refuses). While it runs, the workspace's messages go to `err`.
int withOpenedDump(const QString &dump, const QString &root, const QString &database, QTextStream &err,
                   const std::function<int(OpenedDump &)> &use);

} // namespace dumptool
