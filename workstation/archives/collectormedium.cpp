/*
 * Shows a medium's folders and dumps as a tree, and copies or deletes them on disk.
 * AddFolderToTree builds nodes that carry a text, an image and children but no path, so a path is
 * put together again from the chain of texts leading to the node. CopyMediumNode checks the target
 * once and then copies what the tree holds, stopping at the first failure. DeleteDumpFolder reads
 * the disk afresh instead and carries on past failures.
 */
#include "workstation/archives/collectormedium.h"

#include "platform/replacingfile.h"
#include "workstation/archives/dumpmerge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace ws {

namespace {

const QString kDumpPattern = QStringLiteral("*.dvz");

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool isDump(const QFileInfo &entry)
{
    // Only the last extension counts, so "a.b.DVZ" is a dump and "a.dvz.bak" is not.
    return entry.suffix().compare(QLatin1String("dvz"), Qt::CaseInsensitive) == 0;
}

// A folder the tree does not look into: hidden, or reached through a link (a loop
// would never end).
bool notEntered(const QFileInfo &entry)
{
    return entry.isSymLink() || entry.isHidden();
}

// The file copied whole under a temporary name, then put in place of any old one.
bool copyFileWhole(const QString &from, const QString &to)
{
    if (!platform::copyFileReplacing(from, to))
        return false;
    // ReadWrite leaves the fresh copy's bytes alone, where WriteOnly by itself would truncate
    // them. A time that can't be set does not fail the copy.
    QFile copied(to);
    if (copied.open(QIODevice::ReadWrite))
        copied.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
    return true;
}

// Copies one node, recursing through folders. folderDumps is the parent folder's list of copied
// files, or null when nothing is to be merged there. A failure returns through every level and
// leaves what was already copied in place.
bool copyNode(const MediumNode &node, const QString &source, const QString &targetFolder, const MediumCopyRules &rules,
              QStringList *folderDumps)
{
    const QString target = joined(targetFolder, node.text);
    if (node.isFile()) {
        if (!copyFileWhole(source, target)) {
            rules.say(QStringLiteral("Не удалось скопировать \"") + source + QStringLiteral("\" в \"") + target
                      + QStringLiteral("\"."));
            return false;
        }
        if (folderDumps)
            folderDumps->append(target);
        return true;
    }
    // An existing target folder is reused, so its other files stay. mkdir makes one level only,
    // which suffices because parents are created before their children.
    if (!QFileInfo(target).isDir() && !QDir().mkdir(target)) {
        rules.say(platform::cannotCreateFolderText(target));
        return false;
    }
    QStringList dumps;
    for (const MediumNode &child : node.children)
        if (!copyNode(child, joined(source, child.text), target, rules, rules.mergeOnCopy ? &dumps : nullptr))
            return false;
    // Merging waits until all children are copied, so subfolders are merged before the folder that
    // holds them. The list has target paths, not those on the source.
    if (!dumps.isEmpty() && rules.merge)
        rules.merge(sortedForMerge(dumps));
    return true;
}

} // namespace

bool isBeforeInTree(const MediumNode &a, const MediumNode &b)
{
    if (a.image != b.image)
        return a.image < b.image;
    return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
}

MediumNode AddFolderToTree(const QString &folder, const QString &text, int image,
                           const std::function<void(const QString &)> &openWarning)
{
    MediumNode node{text, image, {}};
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // A linked or hidden folder is not entered but still gets a node, without children. The
    // warning callback runs during the walk, before the caller has the tree.
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !notEntered(entry)) {
            node.children.append(AddFolderToTree(entry.filePath(), entry.fileName(), FolderClosed, openWarning));
            continue;
        }
        if (entry.fileName().toUpper() == QLatin1String("WARNING.TXT") && openWarning)
            openWarning(entry.filePath());
        if (entry.isDir())
            node.children.append({entry.fileName(), FolderClosed, {}});
        else if (isDump(entry))
            node.children.append({entry.fileName(), DumpFileImage, {}});
    }
    std::stable_sort(node.children.begin(), node.children.end(), isBeforeInTree);
    return node;
}

QString MediumNodeFile(const QStringList &chain)
{
    QString path;
    for (const QString &text : chain)
        path = path.isEmpty() ? text : joined(path, text);
    return path;
}

QString TreeNodePath(const QStringList &chain, int image)
{
    const QString path = MediumNodeFile(chain);
    return image == DumpFileImage ? path : joined(path, kDumpPattern);
}

QString MediumRootOf(const QString &item)
{
    // The last " [" is taken because a mount root may contain one itself: "/media/a [1] [25]"
    // gives "/media/a [1]".
    const int bracket = int(item.lastIndexOf(QLatin1String(" [")));
    return bracket < 0 ? item : item.left(bracket);
}

QString CollectorBrowserCaption(const QString &item, const QString &current)
{
    const int bracket = int(item.lastIndexOf(QLatin1Char('[')));
    if (bracket < 0)
        return current;
    // chopped(1) drops the closing bracket: "/media/usb [25]" gives "25", which ends the caption
    // as " №25". A label that is no integer gives the caption without a number.
    const QString number = item.mid(bracket + 1).chopped(1);
    bool integer = false;
    number.toLongLong(&integer);
    const QString caption = QStringLiteral("Чтение архива с УС2");
    return integer ? caption + QStringLiteral(" №") + number : caption;
}

QString DriveSpaceText(qint64 freeBytes, qint64 totalBytes)
{
    // Divisions drop the fraction: 1572864 bytes free shows as "1 Мб (1572864)". The total is
    // shown in megabytes whatever unit the free space takes.
    const qint64 mb = qint64(1) << 20, kb = qint64(1) << 10;
    const QString total = QStringLiteral(" из ") + QString::number(totalBytes / mb) + QStringLiteral(" Мб (")
                        + QString::number(totalBytes) + QStringLiteral(") свободно");
    if (freeBytes >= mb)
        return QString::number(freeBytes / mb) + QStringLiteral(" Мб (") + QString::number(freeBytes)
             + QLatin1Char(')') + total;
    if (freeBytes >= kb)
        return QString::number(freeBytes / kb) + QStringLiteral(" Кб (") + QString::number(freeBytes)
             + QLatin1Char(')') + total;
    return QString::number(freeBytes) + QStringLiteral(" б") + total;
}

bool CopyMediumNode(const MediumNode &node, const QString &source, const QString &targetFolder,
                    const MediumCopyRules &rules)
{
    // A node copied onto itself or into its own folder would be lost to a move.
    const QString from = QFileInfo(source).canonicalFilePath();
    const QString to = joined(QFileInfo(targetFolder).canonicalFilePath(), node.text);
    // The added "/" keeps siblings apart: copying /m/a to /m/ab is allowed, but to /m/a/a is
    // refused. A source that does not exist has an empty canonical path and skips this check,
    // leaving the failure to the copy.
    if (!from.isEmpty() && (to == from || to.startsWith(from + QLatin1Char('/')))) {
        rules.say(QStringLiteral("Нельзя скопировать \"") + source + QStringLiteral("\" в саму себя."));
        return false;
    }
    return copyNode(node, source, targetFolder, rules, nullptr);
}

bool DeleteDumpFolder(const QString &folder, const std::function<void(const QString &)> &say)
{
    bool all = true;
    QDir dir(folder);
    // The pattern applies to folder names as well, so a subfolder is entered only when its own
    // name matches.
    dir.setNameFilters({kDumpPattern});
    dir.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);   // any case
    for (const QFileInfo &entry : dir.entryInfoList()) {
        const QString full = joined(folder, entry.fileName());
        // A link to a folder is removed as a link, and the folder it points to is left alone.
        if (entry.isDir() && !entry.isSymLink()) {
            // The recursive call stands first so that it still runs after an earlier failure has
            // made `all` false.
            all = DeleteDumpFolder(full, say) && all;
            continue;
        }
        if (!QFile::remove(full)) {
            say(QStringLiteral("Could NOT delete") + full);
            all = false;
        }
    }
    // Left in place while anything else remains in it.
    QDir().rmdir(folder);
    // Tells whether the matching entries went; a folder kept because of other files does not make
    // it false.
    return all;
}

} // namespace ws
