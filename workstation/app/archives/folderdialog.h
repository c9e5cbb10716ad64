#pragma once
// FolderDialog "Обзор папок": a drive list, the folder tree, the chosen folder (with a
// trailing delimiter) and "Создать папку...".
#include <QDialog>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

class FolderDialog : public QDialog {
    Q_OBJECT
public:
    explicit FolderDialog(QWidget *parent = nullptr);

    void setFolder(const QString &folder);
    void setPrompt(const QString &text);
    void setCreateVisible(bool on);
    // Edit1: the chosen folder with a trailing "/".
    QString folder() const;

    // The folder dialog of the batch and settings dialogs: the chosen folder, empty
    // when cancelled.
    static QString choose(QWidget *parent, const QString &prompt, const QString &folder, bool canCreate);

private:
    void folderChanged(const QString &path);
    // "Создать папку...": "Новая папка", else "Новая папка(n)" from 2 on, offered in an
    // input box; false when cancelled or the folder could not be made.
    bool createFolder();

    QLabel *promptLabel_ = nullptr;
    QComboBox *drives_ = nullptr;
    QTreeView *tree_ = nullptr;
    QFileSystemModel *model_ = nullptr;
    QLineEdit *folderEdit_ = nullptr;
    QPushButton *createButton_ = nullptr;
};
