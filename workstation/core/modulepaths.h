#pragma once
// Module paths of the workstation: stored relative to the program's folder unless
// absolute, written with '\' or '/'.
#include <QString>
#include <array>

namespace ws {

struct NamesSection;

// The stored text as a local path: '\' read as '/', relative paths put under
// `programDir`. An empty text stays empty.
QString resolveModulePath(const QString &programDir, const QString &stored);

// The text without its file name: "Arhiv\" for "Arhiv\", "a\b\" for "a\b\c.txt".
QString folderPart(const QString &stored);

// Rows of the module grid of the settings dialog, in order; bit r of the missing
// mask belongs to row r.
enum ModuleRow {
    ModuleDatabase = 0,   // "база данных"
    ModuleMap,            // "карта"
    ModuleConsole,        // "пульт управления"
    ModuleArchiveDb,      // "база обработки архивов" (not judged)
    ModuleExchange,       // "модуль связи"
    ModuleCollector,      // "модуль чтения УС"
    ModuleArchives,       // "архивы"
    ModuleRowCount
};

using ModulePathTexts = std::array<QString, ModuleRowCount>;

// The seven texts as the settings hold them (row 3 has none).
ModulePathTexts modulePathTexts(const NamesSection &names);

// CheckModulePaths: bit r set for every module of row r that is missing. With
// `fromSettings` an empty console path passes (only a given path must exist); from
// the settings page it is missing like the others.
unsigned checkModulePaths(const QString &programDir, const ModulePathTexts &paths, bool fromSettings);

} // namespace ws
