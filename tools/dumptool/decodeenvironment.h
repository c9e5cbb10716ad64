#pragma once
// What the decoder needs from an installation, set up without a window: the settings
// as the workstation's start-up reads them, the dispatcher database opened read-only
// (or, with none, the catalogue rows a new database is seeded with, in memory), the
// meter list, the event names and the scheme catalogue.
#include "workstation/archives/cataloguelookup.h"
#include "workstation/archives/decodecontext.h"
#include "workstation/archives/decodestate.h"
#include "workstation/core/globaltables.h"
#include "workstation/core/meterstate.h"
#include "workstation/core/workstationsettings.h"

#include <QString>
#include <memory>

namespace dumptool {

class DecodeEnvironment {
public:
    DecodeEnvironment();
    ~DecodeEnvironment();
    DecodeEnvironment(const DecodeEnvironment &) = delete;
    DecodeEnvironment &operator=(const DecodeEnvironment &) = delete;

    // `root`: the program folder (empty: none, default settings); `database`: the
    // database file instead of the settings' one (empty: the settings' one, or none
    // without a root). False with a one-line `error` naming what failed.
    bool setUp(const QString &root, const QString &database, QString *error);

    archives::ArchiveDecodeState state;
    archives::ArchiveDecodeContext &context() { return *context_; }
    // What the set-up read, for a workstation state over the same installation.
    const ws::WorkstationSettings &settings() const { return settings_; }
    ws::GlobalTables &tables() { return tables_; }
    const ws::MeterStateSets &meters() const { return meters_; }
    QString connection() const { return connection_; }

private:
    bool loadSettings(const QString &root, QString *error);
    bool openDatabase(const QString &path, QString *error);
    bool openSeededCatalogue(QString *error);
    bool readMeters(QString *error);
    bool readEventNames(QString *error);

    QString connection_;
    ws::GlobalTables tables_;
    ws::WorkstationSettings settings_;
    ws::MeterStateSets meters_;
    archives::DecodeStateFacts facts_{state};
    std::unique_ptr<ws::SchemeCatalogue> catalogue_;
    std::unique_ptr<archives::CatalogueSchemeLookup> schemes_;
    std::unique_ptr<archives::ArchiveDecodeContext> context_;
};

} // namespace dumptool
