/*
 * Lets the operator pick a folder in a modal window, or make a new one there. Paths from the drive
 * box, the caller and folder creation go through setFolder, which moves the tree; a click in the
 * tree goes straight to folderChanged. Both routes end in folderChanged, which writes the
 * read-only line that folder() reads back, so that line holds the dialog's result.
 */
#include "workstation/app/archives/folderdialog.h"

#include "platform/prompter.h"
#include "platform/replacingfile.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

FolderDialog::FolderDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form16"));
    setWindowTitle(QStringLiteral("Обзор папок"));
    auto *layout = new QVBoxLayout(this);
    promptLabel_ = new QLabel(this);
    promptLabel_->setObjectName(QStringLiteral("Label1"));
    drives_ = new QComboBox(this);
    drives_->setObjectName(QStringLiteral("DriveComboBox1"));
    // Volumes are read once, while the dialog is built; one that is not ready then stays out of
    // the box.
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady())
            drives_->addItem(s.rootPath());
    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // An empty root path and no root index on the view leave the whole file system in the tree, so
    // choosing a drive moves the selection instead of re-rooting the tree.
    model_->setRootPath(QString());
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("DirectoryListBox1"));
    tree_->setModel(model_);
    for (int c = 1; c < model_->columnCount(); ++c)
        tree_->hideColumn(c);
    tree_->setHeaderHidden(true);
    folderEdit_ = new QLineEdit(this);
    folderEdit_->setObjectName(QStringLiteral("Edit1"));
    folderEdit_->setReadOnly(true);
    auto *buttons = new QHBoxLayout;
    createButton_ = new QPushButton(QStringLiteral("Создать папку..."), this);
    createButton_->setObjectName(QStringLiteral("Button1"));
    auto *ok = new QPushButton(QStringLiteral("ОК"), this);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(createButton_);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addWidget(promptLabel_);
    layout->addWidget(drives_);
    layout->addWidget(tree_, 1);
    layout->addWidget(folderEdit_);
    layout->addLayout(buttons);
    resize(420, 460);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(createButton_, &QPushButton::clicked, this, [this] { createFolder(); });
    // textActivated comes from the operator's choice alone, so setCurrentIndex in folderChanged
    // does not call setFolder again.
    connect(drives_, &QComboBox::textActivated, this, [this](const QString &root) { setFolder(root); });
    // The view gets its selection model for this data in setModel, so the connection has to come
    // after that call.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &index) { folderChanged(model_->filePath(index)); });
}

void FolderDialog::setFolder(const QString &folder)
{
    // Backslashes become slashes before cleanPath drops a trailing one: "C:\Data\" turns into
    // "C:/Data".
    const QString path = QDir::cleanPath(QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')));
    const QModelIndex index = model_->index(path);
    if (index.isValid()) {
        tree_->setCurrentIndex(index);
        tree_->scrollTo(index);
    }
    // Called even when the tree has already reported the change: a path without an index, or one
    // that is already current, raises no signal. A second call with the same path just writes the
    // same text.
    folderChanged(path);
}

void FolderDialog::folderChanged(const QString &path)
{
    // An invalid index gives an empty path, which would otherwise show up as "/"; the previous
    // folder stays instead.
    if (path.isEmpty())
        return;
    // A root such as "C:/" already ends in the delimiter. createFolder relies on it when it joins
    // the folder and the name directly.
    folderEdit_->setText(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'));
    // A root that is not in the box gives -1, and the box keeps its drive.
    const int drive = drives_->findText(QStorageInfo(path).rootPath());
    if (drive >= 0)
        drives_->setCurrentIndex(drive);
}

void FolderDialog::setPrompt(const QString &text)
{
    promptLabel_->setText(text);
}

void FolderDialog::setCreateVisible(bool on)
{
    createButton_->setVisible(on);
}

QString FolderDialog::folder() const
{
    return folderEdit_->text();
}

bool FolderDialog::createFolder()
{
    const QString current = folder();
    QString name = QStringLiteral("Новая папка");
    // Looks for the first free name: if "Новая папка" and "Новая папка(2)" exist, "Новая папка(3)"
    // is offered.
    for (int n = 2; QFileInfo::exists(current + name); ++n)
        name = QStringLiteral("Новая папка(%1)").arg(n);
    if (!prompter().inputQuery(QStringLiteral("Создать папку"), current, name, false) || name.isEmpty())
        return false;
    // mkdir also fails when the folder already exists, so typing a name already taken ends in this
    // message.
    if (!QDir(current).mkdir(name)) {
        prompter().message(windowTitle(), platform::cannotCreateFolderText(current + name),
                               Prompter::Critical);
        return false;
    }
    setFolder(current + name);
    return true;
}

QString FolderDialog::choose(QWidget *parent, const QString &prompt, const QString &folder, bool canCreate)
{
    FolderDialog dialog(parent);
    dialog.setPrompt(prompt);
    dialog.setCreateVisible(canCreate);
    dialog.setFolder(folder.isEmpty() ? QDir::homePath() : folder);
    return dialog.exec() == QDialog::Accepted ? dialog.folder() : QString();
}
