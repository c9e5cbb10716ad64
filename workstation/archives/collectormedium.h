#pragma once
// The collector medium as its browser shows it: a tree of the medium's folders and
// dump files, the paths of its nodes, the medium's space and collector number, and
// copying and deleting what the tree shows. Paths are built absolute; the process's
// current folder is never changed.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace ws {

// Tree images: what a node is.
enum MediumImage { FolderClosed = 0, DumpFileImage = 1, FolderOpen = 2, MediumRoot = 3 };

struct MediumNode {
    QString text;                // the folder or file name; the root's is the mount root
    int image = FolderClosed;
    QList<MediumNode> children;
    bool isFile() const { return image == DumpFileImage; }
};

// Tree order: by image (folders before files), then by text without case.
bool isBeforeInTree(const MediumNode &a, const MediumNode &b);

// AddFolderToTree: `folder` and, below it, its folders and dump files (".dvz" in any
// case), each level in tree order. Folders that are hidden or reached through a link
// are shown but not entered. Every WARNING.TXT met is handed to `openWarning`.
MediumNode AddFolderToTree(const QString &folder, const QString &text, int image,
                           const std::function<void(const QString &path)> &openWarning);

// The node's path from the texts of its chain, root first: a folder (or the root)
// gives its path and "/*.dvz", a file its own path.
QString TreeNodePath(const QStringList &chain, int image);
// The folder or file a node stands for (its path without "/*.dvz").
QString MediumNodeFile(const QStringList &chain);

// The mount root of a medium box item "<mount root> [label]".
QString MediumRootOf(const QString &item);
// The browser's caption for a medium box item: "Чтение архива с УС2 №" + the bracketed
// number, "Чтение архива с УС2" when it is no integer, `current` without brackets.
QString CollectorBrowserCaption(const QString &item, const QString &current);
// The medium's space: "<free> Мб (<bytes>) из <total> Мб (<bytes>) свободно" and its Кб
// and byte forms.
QString DriveSpaceText(qint64 freeBytes, qint64 totalBytes);

struct MediumCopyRules {
    bool mergeOnCopy = false;                                  // [Obmen] F_CrtUS2
    std::function<void(const QString &text)> say;              // the failures
    std::function<void(const QStringList &dumps)> merge;       // dumps copied into one folder, sorted
};

// Copies `node`, which stands at `source`, into `targetFolder` (an existing file is
// replaced whole or not at all). With mergeOnCopy the dumps copied into each folder
// are merged per folder. Stops with a message at the first failure: false.
bool CopyMediumNode(const MediumNode &node, const QString &source, const QString &targetFolder,
                    const MediumCopyRules &rules);

// DeleteDumpFolder: the folder's dump files (and folders named like dumps, the same
// way), then the folder itself when nothing else remains in it. False when a file
// could not be deleted ("Could NOT delete" and its path told; the others still go).
bool DeleteDumpFolder(const QString &folder, const std::function<void(const QString &text)> &say);

} // namespace ws
