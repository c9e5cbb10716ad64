/*
 * Runs Qt's file dialog to pick a file to open or to save. Both functions build the dialog on the
 * stack, pass it through prepare and then set its modes. prepare puts a proxy over the file model
 * that rewrites sizes through sizeText, and has fitColumns run when a folder is entered or loaded.
 */
#include "platform/widgets/filedialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

namespace filedialogs {

namespace {

constexpr int kSizeColumn = 1;

// The file system model's texts, but the sizes in Russian units.
class RussianSizes : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == kSizeColumn)
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
                // The index belongs to the proxy; isDir and size need the model's own, so it is
                // mapped first. Folders fall through to the model's text.
                const QModelIndex source = mapToSource(index);
                if (!files->isDir(source))
                    return sizeText(files->size(source));
            }
        return QIdentityProxyModel::data(index, role);
    }
};

// Size, type and date as wide as their texts; the names take the rest, never less than
// their own widest text allows when there is room for it.
void fitColumns(QTreeView *files)
{
    QHeaderView *header = files->header();
    int others = 0;
    for (int c = 1; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        files->resizeColumnToContents(c);
        others += header->sectionSize(c);
    }
    // With a viewport of 860 and 300 taken by the others, rest is 560: names that need 240 are
    // widened to 560, names that need 700 keep 700 and the view scrolls.
    const int rest = files->viewport()->width() - others;
    files->resizeColumnToContents(0);
    if (rest > header->sectionSize(0))
        header->resizeSection(0, rest);
}

} // namespace

QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 байт").arg(bytes);
    static const char *const units[] = {"КБ", "МБ", "ГБ"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // 1536 bytes become 1.5 and show as 1,5 КБ. The loop stops at the last unit, so 5120 ГБ stays
    // 5120,0 ГБ.
    while (value >= 1024.0 && unit < 2) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) + QLatin1Char(' ')
        + QString::fromUtf8(units[unit]);
}

void prepare(QFileDialog &dialog)
{
    // A desktop's own dialog would keep its units and widths.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    // Needs Qt's own dialog, so the option above has to be set first. The dialog is the proxy's
    // parent and deletes it.
    dialog.setProxyModel(new RussianSizes(&dialog));
    const QScreen *screen = dialog.parentWidget() ? dialog.parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        // A screen area of 800 by 600 gives 700 by 450; a large one is capped at 880 by 560.
        dialog.resize(std::min(880, room.width() * 7 / 8), std::min(560, room.height() * 3 / 4));
    }
    auto *files = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *model = dialog.findChild<QFileSystemModel *>();
    // If either inner child is not found, the dialog still works, just without column fitting.
    if (!files || !model)
        return;
    // The rows of a folder come after it is entered; its sizes, types and dates later.
    QObject::connect(model, &QFileSystemModel::directoryLoaded, files,
                     [files] { QTimer::singleShot(0, files, [files] { fitColumns(files); }); });
    // The zero timer lets pending view updates run before the columns are measured; files as its
    // context drops the call if the view is gone.
    QObject::connect(&dialog, &QFileDialog::directoryEntered, files,
                     [files] { QTimer::singleShot(0, files, [files] { fitColumns(files); }); });
}

QString openFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    QFileDialog dialog(parent, caption, folder, filter);
    prepare(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().constFirst()
                                                                                 : QString();
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter)
{
    QFileDialog dialog(parent, caption, suggested, filter);
    prepare(dialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().constFirst()
                                                                                 : QString();
}

} // namespace filedialogs
