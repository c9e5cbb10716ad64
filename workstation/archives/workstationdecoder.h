#pragma once
// The decoder as the workstation runs it: its settings and tables, the shown state
// records, the scheme catalogue over its database connection, the event names of
// its database and the status-bar gauge. It keeps the state of the last decoding
// for the archive window.
#include "workstation/archives/archiveopening.h"
#include "workstation/archives/cataloguelookup.h"
#include "workstation/archives/decodecontext.h"
#include "workstation/archives/decodedtables.h"
#include "workstation/archives/decodestate.h"

#include <QHash>
#include <QSqlDatabase>

namespace ws {
struct WorkstationState;
}

namespace archives {

// Message_Dravel by "Код события", the first row (in key order) of each code.
bool ReadEventNames(QSqlDatabase db, QHash<int, EventName> &names, QString *error);

class WorkstationDumpDecoder : public ws::ArchiveDecoderSeam {
public:
    explicit WorkstationDumpDecoder(ws::WorkstationState &state, WorkProgress *progress = nullptr);

    int ConvertArchiveDump(const QString &dumpPath, const QString &outDir, QString &number,
                           QString &model) override;
    ws::ArchiveDumpFacts lastDumpFacts() const override;

    const ArchiveDecodeState &decodeState() const { return decodeState_; }
    QString lastReason() const override { return lastReason_; }

private:
    ws::WorkstationState &state_;
    WorkProgress *progress_;
    ArchiveDecodeState decodeState_;
    // The typed rows of the last decoding's record tables.
    DecodedTables decoded_;
    DecodeStateFacts facts_{decodeState_};
    ws::SchemeCatalogue catalogue_;
    CatalogueSchemeLookup schemes_{catalogue_};
    QString lastReason_;
};

} // namespace archives
