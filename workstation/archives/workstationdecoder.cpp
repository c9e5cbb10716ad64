/*
 * Binds archive dump decoding to the state of the running workstation. A conversion fills a
 * context with settings, record tables, shown meters and event names, then runs the decoding on
 * state and row storage held as members. Those members outlive the call, so the facts query
 * afterwards describes the last conversion and has to follow it.
 */
#include "workstation/archives/workstationdecoder.h"

#include "database/errortext.h"
#include "workstation/archives/convertarchivedump.h"
#include "workstation/core/workstationstate.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace archives {

// Rows arrive in key order and a code already in the map is skipped, so with two rows for code 5
// the one with the lower key names it. A failed query leaves the map empty, and `error` may be
// null.
bool ReadEventNames(QSqlDatabase db, QHash<int, EventName> &names, QString *error)
{
    names.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT \"Код события\", \"Наименование события\", \"Принадлежность\" "
                               "FROM \"Message_Dravel\" ORDER BY \"Код\""))) {
        if (error)
            *error = dispatcherdb::russianErrorText(q.lastError().text());
        return false;
    }
    while (q.next()) {
        const int code = q.value(0).toInt();
        if (!names.contains(code))
            names.insert(code, {code, q.value(1).toString(), q.value(2).toString()});
    }
    return true;
}

// The catalogue receives a pointer to facts_, which itself refers to decodeState_; keep the
// members declared in that order so each is constructed before its user.
WorkstationDumpDecoder::WorkstationDumpDecoder(ws::WorkstationState &state, WorkProgress *progress)
    : state_(state), progress_(progress), catalogue_(state.connectionName, state.meters, &facts_)
{
}

int WorkstationDumpDecoder::ConvertArchiveDump(const QString &dumpPath, const QString &outDir, QString &number,
                                               QString &model)
{
    ArchiveDecodeContext context(state_.tables, schemes_);
    context.F_Seven = state_.settings.form.F_Seven;
    context.F_EmptyPipe = state_.settings.form.F_EmptyPipe;
    context.ProgramVersionText = state_.ProgramVersionText;
    context.meters = &state_.meters.shown;
    context.progress = progress_;
    // The reports take the record tables of this decoding as the rows it wrote.
    context.decoded = &decoded_;
    // Without the catalogue every event is named "Неизвестное событие".
    ReadEventNames(QSqlDatabase::database(state_.connectionName, false), context.eventNames, nullptr);
    const DecodeResult r = archives::ConvertArchiveDump(decodeState_, context, dumpPath, outDir);
    // The reason is stored for success and failure alike, while `number` and `model` keep the
    // caller's values when decoding fails.
    lastReason_ = r.reason;
    if (r.ok()) {
        number = decodeState_.ArchiveMeterNumber;
        model = decodeState_.ArchiveModelName;
        // The reports' default columns of an SA-94 archive are the ones its model shows.
        if (decodeState_.TypeFlags.IsSa94)
            state_.tables.DefaultColumnFlags[ws::kSa94ColumnFlagRow] = decodeState_.Sa94.ColumnFlags;
    }
    return r.code;
}

// The SA-94 type and model code are read from the shared tables at call time, the rest from this
// decoder's own members.
ws::ArchiveDumpFacts WorkstationDumpDecoder::lastDumpFacts() const
{
    ws::ArchiveDumpFacts f;
    f.header = decodeState_.DumpHeader;
    f.truncatedMask = decodeState_.ArchiveTruncatedMask;
    f.isSa94 = decodeState_.TypeFlags.IsSa94;
    f.versionText = decodeState_.DumpVersionText;
    f.firmwareVersion = decodeState_.DumpFirmwareVersion;
    f.firmwareDate = decodeState_.DumpFirmwareDate;
    f.sa94TypeText = state_.tables.Sa94Config.GetModelName();
    f.sa94ModelCodeText = state_.tables.Sa94Config.GetModelCode();
    f.sa94ModeText = decodeState_.Sa94.Sa94ModeText;
    f.rows = decoded_.rows();
    return f;
}

} // namespace archives
