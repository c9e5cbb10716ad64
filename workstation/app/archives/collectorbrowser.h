#pragma once
// CollectorBrowser "Чтение архива с УС2", the collector medium browser: on the left the
// workstation's folders and files, on the right the tree of the collector medium's
// folders and dump files; open, merge, copy, move and delete, by buttons and keys.
#include "workstation/archives/collectormedium.h"

#include <QDialog>
#include <functional>
#include <utility>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace ws {
struct WorkstationState;
}

class CollectorBrowser : public QDialog {
    Q_OBJECT
public:
    explicit CollectorBrowser(ws::WorkstationState &state, QWidget *parent = nullptr);

    // What the browser hands on; tests put in their own.
    std::function<void(const QString &path)> openDocument;                  // the shell's "open"
    std::function<void(const QString &dump, bool collector)> openDump;      // decode and show
    std::function<std::pair<qint64, qint64>(const QString &root)> driveSpace;   // free, total bytes

    // browseCollectorMedium's part: the medium items (the first chosen), the local side on
    // the collector archive folder, the tree built; then shown modally.
    void prepare(const QStringList &mediumItems);
    void showOn(const QStringList &mediumItems);

    // The local side: the folder shown in the folder and file lists.
    void setDirectory(const QString &folder);
    QString directory() const { return directory_; }

    // The node's path; -1 for the selected node.
    QString treeNodePath(int index) const;
    int selectedNodeIndex() const { return selectedNode_; }
    QTreeWidgetItem *nodeAt(int index) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    void buildTree();             // the tree of the medium chosen in the medium box
    void showSelectedNode();      // its path, and its index kept
    void updateDriveStatus();
    bool copyTreeNode(bool move);
    bool deleteTreeNode(bool ask);

    void openChosenDump();       // "F2 Открыть"
    void mergeChosenDumps();     // "F3 Объединить"
    void copySelectedNode();     // "F5 Копировать"
    void moveSelectedNode();     // "F6 Перенести"
    void deleteSelectedNode();   // "F8 Удалить"
    // The keys of the window and its lists: true when one pressed a button.
    bool pressButtonOfKey(int key);
    void placeButtonsAndPanels();
    void rememberPlacement();
    QStringList chainOf(const QTreeWidgetItem *item) const;
    int absoluteIndex(const QTreeWidgetItem *item) const;
    ws::MediumNode nodeOf(const QTreeWidgetItem *item) const;
    void setImage(QTreeWidgetItem *item, int image);
    QTreeWidgetItem *addNode(const ws::MediumNode &node, QTreeWidgetItem *parent);
    QString mediumRoot() const;
    void refreshLists();
    bool nothingSelected();
    bool ask(const QString &text);
    void tell(const QString &text);

    ws::WorkstationState &ws_;
    int selectedNode_ = 0;
    int leftPanelPercent_ = 50;
    int folderListPercent_ = 50;
    QString directory_;

    QComboBox *driveBox_ = nullptr;
    QLabel *directoryLabel_ = nullptr;
    QListWidget *directoryList_ = nullptr;
    QListWidget *fileList_ = nullptr;
    QComboBox *mediumBox_ = nullptr;
    QLabel *nodePathLabel_ = nullptr;
    QTreeWidget *mediumTree_ = nullptr;
    QLabel *spacePanel_ = nullptr;
    QSplitter *panelSplitter_ = nullptr;   // between the panels
    QSplitter *listSplitter_ = nullptr;   // between the folder and file lists
    QWidget *buttonRow_ = nullptr;
    QList<QPushButton *> buttons_;     // in the row's order: F2, F3, F5, F6, F8
};
