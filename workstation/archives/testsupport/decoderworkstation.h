#pragma once
// The workstation as the dump decoder sees it, for tests: its tables and state over a
// new dispatcher database in a folder the test owns (ZoveZuve.db, veltrano.INI beside
// it), open under a connection of its own, with the event names the test gives.
#include "workstation/core/globaltables.h"
#include "workstation/core/workstationstate.h"

#include <QList>
#include <QString>

namespace archives::testing {

struct EventName {
    int code;
    QString name;
    QString kind;   // "Принадлежность"
};

class DecoderWorkstation {
public:
    DecoderWorkstation(const QString &folder, const QString &connection, const QString &versionText);
    ~DecoderWorkstation();
    DecoderWorkstation(const DecoderWorkstation &) = delete;
    DecoderWorkstation &operator=(const DecoderWorkstation &) = delete;

    // Creates and opens the database and adds `events` to Message_Dravel; false with
    // *error on the first failure.
    bool open(const QList<EventName> &events, QString *error);

    ws::GlobalTables tables;
    ws::WorkstationState state;
};

} // namespace archives::testing
