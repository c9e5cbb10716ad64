/*
 * Collects the existing folders under two archive roots, the one chosen at start and the one
 * beside the program, going one level into Sklavor for names of exactly six digits.
 */
#include "exchange/engine/archivetemps.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace exchange {

namespace {

void addFolder(QStringList &folders, const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return;
    // Resolves ".." and links, so both roots pointing to one folder give one entry. The path is
    // empty for a missing folder, hence the check before it.
    const QString canonical = info.canonicalFilePath();
    if (!folders.contains(canonical))
        folders << canonical;
}

} // namespace

QStringList archiveReadFolders(const QString &startArchiveFolder, const QString &programFolder)
{
    static const QRegularExpression CollectorFolder(QStringLiteral("^\\d{6}$"));
    QStringList folders;
    for (const QString &base : {startArchiveFolder, programFolder + QStringLiteral("/../Arhiv")}) {
        addFolder(folders, base);
        const QDir sklavor(base + QStringLiteral("/Sklavor"));
        addFolder(folders, sklavor.path());
        if (!sklavor.exists())
            continue;
        for (const QString &name : sklavor.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (CollectorFolder.match(name).hasMatch())
                addFolder(folders, sklavor.filePath(name));
        }
    }
    return folders;
}

} // namespace exchange
