#pragma once
// Switching the running workstation to another database file, without widgets: the
// chosen file is checked in a connection of its own before anything changes; then the
// workstation's connection, its database path and [Names] Baz move to it, the control
// masks come from the ".cfg" beside it and the state records are replaced by empty
// ones for its row count (the next monitoring pass fills them; the pass's own
// connection follows the path).
#include <QString>

namespace ws {

struct WorkstationState;

// Opens `path` in a connection of its own and checks that it holds the dispatcher's
// tables with their fields. Empty when it does; else the operator-readable reason.
QString checkDispatcherDatabase(const QString &path);

struct DatabaseSwitch {
    bool switched = false;
    QString error;       // why not, when not switched (the previous file stays in use)
    QString maskError;   // the system's text when the ".cfg" exists but cannot be read
};

// Points `state` at the database `path` (absolute). Nothing changes when it cannot
// be opened.
DatabaseSwitch switchDatabase(WorkstationState &state, const QString &path);

} // namespace ws
