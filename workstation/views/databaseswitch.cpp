#include "workstation/views/databaseswitch.h"

#include "database/dispatcherdb.h"
#include "database/schema.h"
#include "workstation/core/controlmask.h"
#include "workstation/core/meterstatereader.h"
#include "workstation/core/workstationstate.h"

#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace ws {

namespace {

const QString kCheckConnection = QStringLiteral("veltrano-database-check");

// The first table (other than Config, which the workstation never opens) that the
// database lacks or that lacks a field, as a text; empty when all are there.
QString missingTable(const QSqlDatabase &db)
{
    for (const dispatcherdb::TableDef &t : dispatcherdb::tables()) {
        if (t.name == dispatcherdb::table::Config)
            continue;
        QStringList fields;
        for (const QString &f : t.fieldNames())
            fields << dispatcherdb::quoted(f);
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT %1 FROM %2 LIMIT 0").arg(fields.join(QStringLiteral(", ")),
                                                                       dispatcherdb::quoted(t.name))))
            return t.name + QStringLiteral(": ") + q.lastError().text();
    }
    return QString();
}

} // namespace

QString checkDispatcherDatabase(const QString &path)
{
    const dispatcherdb::OpenResult opened = dispatcherdb::open(path, kCheckConnection);
    if (!opened.ok)
        return opened.error;
    QString missing;
    {
        const QSqlDatabase db = QSqlDatabase::database(kCheckConnection, false);
        missing = missingTable(db);
    }
    dispatcherdb::close(kCheckConnection);
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("В файле %1 нет таблиц базы данных диспетчера (%2)").arg(path, missing);
}

DatabaseSwitch switchDatabase(WorkstationState &state, const QString &path)
{
    DatabaseSwitch result;
    const QString previous = state.resolvedDatabasePath();
    const dispatcherdb::OpenResult opened = dispatcherdb::open(path, state.connectionName);
    std::vector<int> keys;
    QString error = opened.error;
    if (opened.ok && MeterStateReader(QSqlDatabase::database(state.connectionName, false)).readObjectKeys(keys, &error)) {
        state.DatabasePath = path;
        state.settings.names.Baz = path;
        state.controlMaskPath = ControlMaskFile::pathForDatabase(path);
        const ControlMaskFile::Contents file = ControlMaskFile::load(state.controlMaskPath);
        result.maskError = file.error;
        MeterStateSets &m = state.meters;
        QMutexLocker locker(&m.lock);
        // Each heat system keeps what the last pass knew of it (its word, colour and
        // alarm answer) by Код_сч until the next pass reads the new file.
        const std::vector<MeterState> known = std::move(m.shown);
        m.resize(int(keys.size()));
        m.shown = recordsForRows(known, keys);
        m.masks = ControlMaskFile::masksFor(file, keys);
        m.controlMaskCount = m.meterCount();
        for (size_t i = 0; i < keys.size(); ++i)
            m.shown[i].ControlMask = m.masks[i].mask;
        result.switched = true;
        return result;
    }
    // The file in use stays in use.
    dispatcherdb::open(previous, state.connectionName);
    result.error = error;
    return result;
}

} // namespace ws
