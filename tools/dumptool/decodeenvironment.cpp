/*
 * Builds the decoder's surroundings in a fixed order, stopping at the first step that fails.
 * Settings come first because they can name the database; the meter list is read next, then the
 * catalogue, its lookup and the decode context are built on top, and the event names go into that
 * context last. All database reads share one named Qt connection, which the destructor closes and
 * removes. The context exists only once set-up has got past the meter list, so it must not be
 * asked for after a failed set-up.
 */
#include "decodeenvironment.h"

#include "database/dispatcherdb.h"
#include "database/errortext.h"
#include "database/sitecatalogue.h"
#include "workstation/core/alarms.h"
#include "workstation/core/controlmask.h"
#include "workstation/core/meterstatereader.h"
#include "workstation/core/modulepaths.h"
#include "workstation/core/programversion.h"
#include "workstation/core/workstationini.h"
#include "workstation/archives/workstationdecoder.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace dumptool {

// The connection name is fixed and Qt keeps one registry of names per process, so only one such
// object should be set up at a time.
DecodeEnvironment::DecodeEnvironment() : connection_(QStringLiteral("dumptool"))
{
    ws::InitMainTables(tables_);
}

DecodeEnvironment::~DecodeEnvironment()
{
    // The lookup refers to the catalogue, so it goes first; the catalogue was built on the
    // connection, so it goes before that is closed.
    schemes_.reset();
    catalogue_.reset();
    // A set-up that failed on the settings has registered no connection yet.
    if (QSqlDatabase::contains(connection_)) {
        // The false keeps Qt from opening the connection just to close it. The handle is a
        // temporary that is gone by the next line, since removeDatabase expects no handle to be
        // left.
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

bool DecodeEnvironment::setUp(const QString &root, const QString &database, QString *error)
{
    // Without an installation the settings are those of a workstation without its
    // settings file.
    if (root.isEmpty())
        ws::WorkstationIni::readDefaults(root, settings_, tables_);
    else if (!loadSettings(root, error))
        return false;
    // A database given by the caller wins over the settings' one, with or without a root. With
    // neither, the path stays empty and the in-memory catalogue is used.
    QString dbPath = database;
    if (dbPath.isEmpty() && !root.isEmpty())
        dbPath = ws::resolveModulePath(root, settings_.names.Baz);
    const bool opened = dbPath.isEmpty() ? openSeededCatalogue(error) : openDatabase(dbPath, error);
    if (!opened || !readMeters(error))
        return false;

    // Each object here is built on the one before it. The facts are bound to the public `state`,
    // so that is the state to decode into.
    catalogue_ = std::make_unique<ws::SchemeCatalogue>(connection_, meters_, &facts_);
    schemes_ = std::make_unique<archives::CatalogueSchemeLookup>(*catalogue_);
    context_ = std::make_unique<archives::ArchiveDecodeContext>(tables_, *schemes_);
    context_->F_Seven = false;   // the workstation starts every run with it off
    context_->F_EmptyPipe = settings_.form.F_EmptyPipe;
    context_->ProgramVersionText = ws::ProgramVersionText();
    // A pointer into this object, not a copy: the context must not be used after the environment
    // is gone.
    context_->meters = &meters_.shown;
    return readEventNames(error);
}

bool DecodeEnvironment::loadSettings(const QString &root, QString *error)
{
    // Checked first so that a mistyped folder is reported as such and not as unreadable settings.
    if (!QFileInfo(root).isDir()) {
        *error = root + QStringLiteral(": нет такой папки программы");
        return false;
    }
    const QString ini = QDir(root).filePath(QStringLiteral("veltrano.INI"));
    QString why;
    if (!ws::WorkstationIni::load(ini, root, settings_, tables_, &why)) {
        *error = ini + QStringLiteral(": невозможно прочитать настройки: ") + why;
        return false;
    }
    return true;
}

bool DecodeEnvironment::openDatabase(const QString &path, QString *error)
{
    if (!QFileInfo(path).isFile()) {
        *error = path + QStringLiteral(": нет такой базы данных");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path);
    // Read-only, so a decode cannot change the site's data; the timeout lets a read wait for
    // another program's lock instead of failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1")
                             .arg(dispatcherdb::BusyTimeoutMs));
    if (!db.open()) {
        *error = path + QStringLiteral(": невозможно открыть базу данных (%1)").arg(db.lastError().text());
        return false;
    }
    // SQLite can open a file without reading it, so a file of another kind may only show up at the
    // first query. An empty table passes, as the count is then 0; a missing table fails.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM \"КодыСхем\""))) {
        *error = path + QStringLiteral(": это не база данных диспетчера (%1)").arg(probe.lastError().text());
        return false;
    }
    return true;
}

bool DecodeEnvironment::openSeededCatalogue(QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    // An in-memory database lasts only as long as its connection, so later reads must go through
    // the same connection name.
    db.setDatabaseName(QStringLiteral(":memory:"));
    QString why;
    // What create-db gives a new database: its heat-system types, schemes and event names.
    if (!db.open() || !dispatcherdb::ensureSchemaAndSeed(db, &why)
        || !dispatcherdb::writeSiteCatalogue(db, dispatcherdb::builtInSiteCatalogue(), &why)) {
        *error = QStringLiteral("каталог новой базы данных: ")
                 + dispatcherdb::russianErrorText(why.isEmpty() ? db.lastError().text() : why);
        return false;
    }
    // A new database has no meters: the meter list stays empty.
    return true;
}

bool DecodeEnvironment::readMeters(QString *error)
{
    std::vector<ws::MeterSourceRow> rows;
    QString why;
    ws::MeterStateReader reader(QSqlDatabase::database(connection_, false));
    if (!reader.readRows(rows, &why)) {
        *error = QStringLiteral("список счетчиков: ") + why;
        return false;
    }
    // Sized to the rows before the states are filled in; no rows is not an error and gives empty
    // sets.
    meters_.resize(int(rows.size()));
    const ws::ControlMaskArray masks = ws::masksForRows(ws::keysOf(rows), {});
    ws::FillMeterStates(meters_.shown, rows, masks, ws::alarmSettingsOf(settings_), true);
    return true;
}

// Writes into the context, so it can run only after setUp has created it.
bool DecodeEnvironment::readEventNames(QString *error)
{
    QString why;
    if (!archives::ReadEventNames(QSqlDatabase::database(connection_, false), context_->eventNames, &why)) {
        *error = QStringLiteral("названия событий: ") + why;
        return false;
    }
    return true;
}

} // namespace dumptool
