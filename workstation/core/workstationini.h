#pragma once
// veltrano.INI: read once at start (every key, in the documented order), written once
// at close. Values that would break the program fall back to their defaults.
#include "workstation/core/workstationsettings.h"

#include <QString>

class IniFile;

namespace ws {

struct GlobalTables;

class WorkstationIni {
public:
    // The settings file of a program: its path with the extension replaced by ".INI".
    static QString pathForExecutable(const QString &executablePath);

    // Reads every key into `s` (defaults for what is missing or bad); the report
    // decimals go into `tables.ColumnDecimals`. `programDir` gives the defaults that
    // name the program's folder and resolves the folder checks of Src, Dst and Mon.
    static void read(const IniFile &ini, const QString &programDir, WorkstationSettings &s,
                     GlobalTables &tables);
    // The settings of a program without a settings file: what `load` gives for a
    // missing file (the report column order, the captions, the report font...).
    static void readDefaults(const QString &programDir, WorkstationSettings &s, GlobalTables &tables);
    // Writes every key, in the documented order, over what the file already holds.
    static void write(IniFile &ini, const WorkstationSettings &s, const GlobalTables &tables);

    // File-level helpers: load (a missing file gives defaults) and save (kept
    // unknown keys, mode 0600 because the file carries credentials).
    static bool load(const QString &path, const QString &programDir, WorkstationSettings &s,
                     GlobalTables &tables, QString *error = nullptr);
    static bool save(const QString &path, const WorkstationSettings &s, const GlobalTables &tables,
                     QString *error = nullptr);
};

} // namespace ws
