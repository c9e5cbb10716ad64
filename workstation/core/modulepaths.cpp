/*
 * Turns the module paths stored in the settings into local paths and reports which modules are not
 * on disk. modulePathTexts lays the texts out by grid row, and checkModulePaths walks those rows,
 * resolving the ones it judges against the program folder. The result is a bit mask, 0 when
 * nothing is missing.
 */
#include "workstation/core/modulepaths.h"

#include "workstation/core/workstationsettings.h"

#include <QDir>
#include <QFileInfo>

namespace ws {

QString resolveModulePath(const QString &programDir, const QString &stored)
{
    if (stored.isEmpty())
        return QString();
    QString path = stored;
    // Done before the test below, so a leading '\' also counts as absolute: "\Arhiv" becomes
    // "/Arhiv" and is not put under programDir.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return QDir(programDir).filePath(path);
}

QString folderPart(const QString &stored)
{
    const int cut = std::max(stored.lastIndexOf(QLatin1Char('\\')), stored.lastIndexOf(QLatin1Char('/')));
    return cut < 0 ? QString() : stored.left(cut + 1);
}

ModulePathTexts modulePathTexts(const NamesSection &names)
{
    ModulePathTexts p;
    p[ModuleDatabase] = names.Baz;
    p[ModuleMap] = names.Map;
    p[ModuleConsole] = names.Pdu;
    p[ModuleExchange] = names.Dis;
    p[ModuleCollector] = names.Upd;
    p[ModuleArchives] = names.Dvz;
    return p;
}

unsigned checkModulePaths(const QString &programDir, const ModulePathTexts &paths, bool fromSettings)
{
    const auto fileMissing = [&](const QString &text) {
        return text.isEmpty() || !QFileInfo(resolveModulePath(programDir, text)).isFile();
    };
    unsigned missing = 0;
    for (int row = 0; row < ModuleRowCount; ++row) {
        const QString &text = paths[row];
        bool fails = false;
        switch (row) {
        case ModuleArchiveDb:
            fails = false;
            break;
        case ModuleConsole:
            fails = (fromSettings && text.isEmpty()) ? false : fileMissing(text);
            break;
        case ModuleArchives: {
            // A text without a separator has no folder part, so "Arhiv" counts as missing even if
            // that folder exists, while "Arhiv\" is looked up on disk.
            const QString folder = folderPart(text);
            fails = folder.isEmpty() || !QFileInfo(resolveModulePath(programDir, folder)).isDir();
            break;
        }
        default:
            fails = fileMissing(text);
        }
        // Map (row 1) and archives (row 6) missing together give 2 + 64 = 66.
        if (fails)
            missing |= 1u << row;
    }
    return missing;
}

} // namespace ws
