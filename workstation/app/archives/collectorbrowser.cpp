/*
 * Shows a local folder beside the tree of a collector medium and opens, merges, copies, moves and
 * deletes dumps. prepare fills both sides, and buildTree reads the medium again after a deletion
 * or a change of medium. The selection is kept as selectedNode_, a node's position counted from
 * the top of the tree, because rebuilding destroys the items. Copying and deleting turn that
 * number back into an item and take its path from the tree's texts, then leave the disk work
 * mostly to ws functions. Window size and position pass through settings.form, the splitters
 * through percentages.
 */
#include "workstation/app/archives/collectorbrowser.h"

#include "platform/prompter.h"
#include "platform/widgets/screenplacement.h"
#include "workstation/archives/dumpmerge.h"
#include "workstation/core/workstationstate.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kTitle = QStringLiteral("Чтение архива с УС2");
// The image number is kept in the item beside its icon, because the code later tells files from
// folders by it.
constexpr int kImageRole = Qt::UserRole;

template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

CollectorBrowser::CollectorBrowser(ws::WorkstationState &state, QWidget *parent) : QDialog(parent), ws_(state)
{
    setObjectName(QStringLiteral("Form13"));
    setWindowTitle(kTitle);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // Callbacks that do nothing, so a call has no effect before the owner puts in its own.
    openDocument = [](const QString &) {};
    openDump = [](const QString &, bool) {};
    driveSpace = [](const QString &root) {
        const QStorageInfo s(root);
        return std::pair<qint64, qint64>(s.bytesAvailable(), s.bytesTotal());
    };
    buildControls();
    resize(ws_.settings.form.Width13, ws_.settings.form.Height13);
}

void CollectorBrowser::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    panelSplitter_ = named(new QSplitter(Qt::Horizontal, this), "Splitter2");
    layout->addWidget(panelSplitter_, 1);

    // The local side.
    auto *left = named(new QWidget(panelSplitter_), "Panel1");
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(2, 2, 2, 0);
    driveBox_ = named(new QComboBox(left), "DriveComboBox2");
    // Volumes that are not ready are left out. The list is read once, here, and a folder on a
    // volume it lacks leaves the box as it was.
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady())
            driveBox_->addItem(s.rootPath());
    directoryLabel_ = named(new QLabel(left), "Label2");
    // Long paths never widen the window.
    directoryLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    listSplitter_ = named(new QSplitter(Qt::Horizontal, left), "Splitter3");
    directoryList_ = named(new QListWidget(listSplitter_), "DirectoryListBox2");
    fileList_ = named(new QListWidget(listSplitter_), "FileListBox2");
    fileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    leftLayout->addWidget(driveBox_);
    leftLayout->addWidget(directoryLabel_);
    leftLayout->addWidget(listSplitter_, 1);
    leftLayout->addWidget(named(new QStatusBar(left), "StatusBar2"));

    // The medium.
    auto *right = named(new QWidget(panelSplitter_), "Panel2");
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(2, 2, 2, 0);
    mediumBox_ = named(new QComboBox(right), "ComboBox1");
    nodePathLabel_ = named(new QLabel(right), "Label1");
    nodePathLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (QComboBox *box : {driveBox_, mediumBox_}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
    }
    mediumTree_ = named(new QTreeWidget(right), "TreeView1");
    mediumTree_->setHeaderHidden(true);
    mediumTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *status = named(new QStatusBar(right), "StatusBar1");
    status->setSizeGripEnabled(false);
    spacePanel_ = named(new QLabel(status), "Panel0");
    spacePanel_->setMinimumWidth(200);
    status->addWidget(spacePanel_, 1);
    rightLayout->addWidget(mediumBox_);
    rightLayout->addWidget(nodePathLabel_);
    rightLayout->addWidget(mediumTree_, 1);
    rightLayout->addWidget(status);

    buttonRow_ = new QWidget(this);
    buttonRow_->setFixedHeight(28);
    layout->addWidget(buttonRow_);
    // Position in this list, not the object name, ties a button to its slot below and to its key
    // in pressButtonOfKey.
    const std::pair<const char *, const char *> captions[] = {{"BitBtn5", "F2 Открыть"},
                                                              {"BitBtn1", "F3 Объединить"},
                                                              {"BitBtn2", "F5 Копировать"},
                                                              {"BitBtn3", "F6 Перенести"},
                                                              {"BitBtn4", "F8 Удалить"}};
    for (const auto &[name, caption] : captions)
        buttons_ << named(new QPushButton(QString::fromUtf8(caption), buttonRow_), name);
    // Buttons in a dialog are auto-default otherwise, and Enter in a list would press one of them.
    for (QPushButton *b : buttons_)
        b->setAutoDefault(false);
    connect(buttons_[0], &QPushButton::clicked, this, &CollectorBrowser::openChosenDump);
    connect(buttons_[1], &QPushButton::clicked, this, &CollectorBrowser::mergeChosenDumps);
    connect(buttons_[2], &QPushButton::clicked, this, &CollectorBrowser::copySelectedNode);
    connect(buttons_[3], &QPushButton::clicked, this, &CollectorBrowser::moveSelectedNode);
    connect(buttons_[4], &QPushButton::clicked, this, &CollectorBrowser::deleteSelectedNode);

    // textActivated comes only from the operator's choice, so setDirectory can select the drive in
    // this box without being called again.
    connect(driveBox_, &QComboBox::textActivated, this, [this](const QString &root) { setDirectory(root); });
    connect(directoryList_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        setDirectory(item->text() == QLatin1String("..") ? QFileInfo(directory_).path()
                                                          : QDir(directory_).filePath(item->text()));
    });
    connect(fileList_, &QListWidget::itemDoubleClicked, this, &CollectorBrowser::openChosenDump);
    // Another medium chosen by the operator: its tree.
    connect(mediumBox_, &QComboBox::activated, this, [this] {
        buildTree();
        showSelectedNode();
        updateDriveStatus();
    });
    connect(mediumTree_, &QTreeWidget::currentItemChanged, this, &CollectorBrowser::showSelectedNode);
    // Only the closed folder image is swapped, so a node with another image keeps it when
    // expanded. The stored number changes along with the icon.
    connect(mediumTree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        if (item->data(0, kImageRole).toInt() == ws::FolderClosed)
            setImage(item, ws::FolderOpen);
    });
    connect(mediumTree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (item->data(0, kImageRole).toInt() == ws::FolderOpen)
            setImage(item, ws::FolderClosed);
    });
    // Dragging emits splitterMoved and setSizes does not, so applying the percentage does not
    // change it. 300 of 800 pixels are kept as 37, cut down from 37.5. The width test prevents a
    // division by zero.
    connect(panelSplitter_, &QSplitter::splitterMoved, this, [this] {
        if (width() > 0)
            leftPanelPercent_ = panelSplitter_->sizes().value(0) * 100 / width();
    });
    connect(listSplitter_, &QSplitter::splitterMoved, this, [this] {
        const int panel = panelSplitter_->sizes().value(0);
        if (panel > 0)
            folderListPercent_ = listSplitter_->sizes().value(0) * 100 / panel;
    });
    // The filter sees a key before the focused list or box does, so the function keys work there
    // instead of reaching the widget's own handling.
    for (QWidget *w : std::initializer_list<QWidget *>{mediumBox_, mediumTree_, driveBox_, directoryList_, fileList_})
        w->installEventFilter(this);
}

// ---- the medium ----

void CollectorBrowser::prepare(const QStringList &mediumItems)
{
    mediumBox_->clear();
    for (const QString &item : mediumItems)
        mediumBox_->addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), item);
    // Without any medium the index is -1 and the text empty, and updateDriveStatus then leaves the
    // space panel clear.
    mediumBox_->setCurrentIndex(mediumItems.isEmpty() ? -1 : 0);
    const QString local = QDir(ws_.programDir).filePath(QStringLiteral("Arhiv/Sklavor"));
    QDir().mkpath(local);
    setDirectory(local);
    selectedNode_ = 0;
    nodePathLabel_->clear();
    spacePanel_->clear();
    buildTree();
    showSelectedNode();
    updateDriveStatus();
}

void CollectorBrowser::showOn(const QStringList &mediumItems)
{
    prepare(mediumItems);
    exec();
}

QString CollectorBrowser::mediumRoot() const
{
    return ws::MediumRootOf(mediumBox_->currentText());
}

// The order of the icons must follow the ws image numbers. A number out of range, say 7, gets the
// last icon but is stored unchanged.
void CollectorBrowser::setImage(QTreeWidgetItem *item, int image)
{
    static const QStyle::StandardPixmap icons[] = {QStyle::SP_DirClosedIcon, QStyle::SP_FileIcon,
                                                   QStyle::SP_DirOpenIcon, QStyle::SP_DriveHDIcon};
    item->setData(0, kImageRole, image);
    item->setIcon(0, style()->standardIcon(icons[std::clamp(image, 0, 3)]));
}

// Adds a node with all its descendants, depth first; without a parent it becomes a top-level item.
// nodeOf is the way back.
QTreeWidgetItem *CollectorBrowser::addNode(const ws::MediumNode &node, QTreeWidgetItem *parent)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(mediumTree_);
    item->setText(0, node.text);
    setImage(item, node.image);
    for (const ws::MediumNode &child : node.children)
        addNode(child, item);
    return item;
}

void CollectorBrowser::buildTree()
{
    // Clearing and selecting would otherwise call showSelectedNode while the tree is being
    // rebuilt. Callers have to call it themselves afterwards.
    const QSignalBlocker quiet(mediumTree_);
    mediumTree_->clear();
    const QString root = mediumRoot();
    if (root.isEmpty())
        return;
    QTreeWidgetItem *top = addNode(ws::AddFolderToTree(root, root, ws::MediumRoot, openDocument), nullptr);
    if (top->childCount() > 0)
        top->setExpanded(true);
    // The root becomes current, so the showSelectedNode that follows sets selectedNode_ to 0,
    // which counts as nothing selected.
    mediumTree_->setCurrentItem(top);
}

void CollectorBrowser::showSelectedNode()
{
    QTreeWidgetItem *item = mediumTree_->currentItem();
    if (!item)
        return;
    nodePathLabel_->setText(treeNodePath(-1));
    selectedNode_ = absoluteIndex(item);
}

void CollectorBrowser::updateDriveStatus()
{
    const QString item = mediumBox_->currentText();
    if (!item.isEmpty()) {
        const auto [freeBytes, totalBytes] = driveSpace(mediumRoot());
        spacePanel_->setText(ws::DriveSpaceText(freeBytes, totalBytes));
        QFont plain = spacePanel_->font();
        plain.setBold(false);
        plain.setItalic(false);
        spacePanel_->setFont(plain);
    }
    setWindowTitle(ws::CollectorBrowserCaption(item, windowTitle()));
}

// ---- tree nodes ----

int CollectorBrowser::absoluteIndex(const QTreeWidgetItem *target) const
{
    // Counts parents before their children, collapsed branches included. For a root with A,
    // holding a1 and a2, and then B, the numbers are root 0, A 1, a1 2, a2 3 and B 4.
    int index = 0;
    for (QTreeWidgetItemIterator it(mediumTree_); *it; ++it, ++index)
        if (*it == target)
            return index;
    return -1;
}

// The reverse of absoluteIndex, counting the number down to 0, so 0 gives the root. A negative
// number or one past the end gives null.
QTreeWidgetItem *CollectorBrowser::nodeAt(int index) const
{
    for (QTreeWidgetItemIterator it(mediumTree_); *it; ++it, --index)
        if (index == 0)
            return *it;
    return nullptr;
}

QStringList CollectorBrowser::chainOf(const QTreeWidgetItem *item) const
{
    QStringList chain;
    for (; item; item = item->parent())
        chain.prepend(item->text(0));
    return chain;
}

// Rebuilds the node and its subtree from the tree itself, without reading the medium again, so a
// copy covers what the tree holds. An expanded folder comes back with the open image.
ws::MediumNode CollectorBrowser::nodeOf(const QTreeWidgetItem *item) const
{
    ws::MediumNode node{item->text(0), item->data(0, kImageRole).toInt(), {}};
    for (int i = 0; i < item->childCount(); ++i)
        node.children.append(nodeOf(item->child(i)));
    return node;
}

QString CollectorBrowser::treeNodePath(int index) const
{
    const QTreeWidgetItem *item = index < 0 ? mediumTree_->currentItem() : nodeAt(index);
    return item ? ws::TreeNodePath(chainOf(item), item->data(0, kImageRole).toInt()) : QString();
}

// ---- the local side ----

void CollectorBrowser::setDirectory(const QString &folder)
{
    // Made absolute and clean, because the label, the parent step for .. and the paths of chosen
    // files are all built from it.
    directory_ = QDir::cleanPath(QDir(folder).absolutePath());
    directoryLabel_->setText(directory_);
    const QDir dir(directory_);
    directoryList_->clear();
    if (!dir.isRoot())
        directoryList_->addItem(QStringLiteral(".."));
    directoryList_->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
    fileList_->clear();
    fileList_->addItems(dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
    const int drive = driveBox_->findText(QStorageInfo(directory_).rootPath());
    if (drive >= 0)
        driveBox_->setCurrentIndex(drive);
}

void CollectorBrowser::refreshLists()
{
    setDirectory(directory_);
}

// ---- messages ----

bool CollectorBrowser::nothingSelected()
{
    // Number 0 is the medium itself, which cannot be copied or deleted as a whole this way. The
    // lookup also refuses a number left over from a larger tree. The operator is told here, so
    // callers just return.
    if (selectedNode_ > 0 && nodeAt(selectedNode_))
        return false;
    tell(QStringLiteral("Нет выбранных файлов"));
    return true;
}

bool CollectorBrowser::ask(const QString &text)
{
    return prompter().message(ws::kMainCaption, text, Prompter::Question, Prompter::YesNo) == Prompter::Yes;
}

void CollectorBrowser::tell(const QString &text)
{
    prompter().message(ws::kMainCaption, text, Prompter::Information);
}

// ---- the buttons ----

void CollectorBrowser::openChosenDump()
{
    QList<QListWidgetItem *> chosen = fileList_->selectedItems();
    if (chosen.isEmpty()) {
        tell(QStringLiteral("Нет выбранных файлов"));
        return;
    }
    // The current row need not be among the selected ones, so it is used only if it is; otherwise
    // the first selected file is opened.
    QListWidgetItem *file = chosen.contains(fileList_->currentItem()) ? fileList_->currentItem() : chosen.first();
    openDump(QDir(directory_).filePath(file->text()), directory_.contains(QLatin1String("Sklavor")));
}

void CollectorBrowser::mergeChosenDumps()
{
    QStringList chosen;
    for (int row = 0; row < fileList_->count(); ++row)
        if (fileList_->item(row)->isSelected())
            chosen << QDir(directory_).filePath(fileList_->item(row)->text());
    if (chosen.isEmpty()) {
        tell(QStringLiteral("Нет выбранных файлов"));
        return;
    }
    if (!ask(QStringLiteral("Объединить ") + QString::number(chosen.size()) + QStringLiteral(" файл(а,ов)")))
        return;
    ws::MergeArchiveDumps(ws::sortedForMerge(chosen), true);
    refreshLists();
}

// Copies the selected node into the local folder. The move flag changes only the wording of the
// question; the removal from the medium is done by moveSelectedNode once this returns true.
bool CollectorBrowser::copyTreeNode(bool move)
{
    if (nothingSelected())
        return false;
    const QTreeWidgetItem *item = nodeAt(selectedNode_);
    const bool file = item->data(0, kImageRole).toInt() == ws::DumpFileImage;
    const QString question = (move ? QStringLiteral("Перенести ") : QStringLiteral("Копировать "))
                           + (file ? QStringLiteral("файл ") : QStringLiteral("директорию ")) + item->text(0)
                           + QStringLiteral("\nв ") + directory_;
    if (!ask(question))
        return false;
    ws::MediumCopyRules rules;
    rules.mergeOnCopy = ws_.settings.obmen.F_CrtUS2;
    rules.say = [this](const QString &text) { tell(text); };
    rules.merge = [](const QStringList &dumps) { ws::MergeArchiveDumps(dumps, false); };
    const bool done = ws::CopyMediumNode(nodeOf(item), ws::MediumNodeFile(chainOf(item)), directory_, rules);
    // Also after a failed copy, because part of a folder may have arrived.
    refreshLists();
    return done;
}

bool CollectorBrowser::deleteTreeNode(bool askFirst)
{
    if (nothingSelected())
        return false;
    const QTreeWidgetItem *item = nodeAt(selectedNode_);
    const bool file = item->data(0, kImageRole).toInt() == ws::DumpFileImage;
    // A move passes false, as its own question was answered before the copying.
    if (askFirst
        && !ask((file ? QStringLiteral("Удалить файл ") : QStringLiteral("Удалить директорию ")) + item->text(0)))
        return false;
    const QString path = ws::MediumNodeFile(chainOf(item));
    const auto say = [this](const QString &text) { tell(text); };
    if (!file)
        ws::DeleteDumpFolder(path, say);
    else if (!QFile::remove(path))
        say(QStringLiteral("Could NOT delete") + path);
    // Read from the medium again, so whatever could not be deleted shows up in the tree.
    buildTree();
    showSelectedNode();
    return true;
}

void CollectorBrowser::copySelectedNode()
{
    if (copyTreeNode(false))
        tell(QStringLiteral("Копирование завершено"));
}

// Move: the medium keeps everything unless every copy succeeded.
void CollectorBrowser::moveSelectedNode()
{
    const int selected = selectedNode_;
    if (!copyTreeNode(true))
        return;
    // The number from before the copy is restored, so the deletion is aimed at the node that was
    // copied.
    selectedNode_ = selected;
    deleteTreeNode(false);
    updateDriveStatus();
    tell(QStringLiteral("Перенос завершен"));
}

void CollectorBrowser::deleteSelectedNode()
{
    if (!deleteTreeNode(true))
        return;
    updateDriveStatus();
    tell(QStringLiteral("Удаление завершено"));
}

// F3, F5 and F6 press buttons of other captions, as the operators know them.
bool CollectorBrowser::pressButtonOfKey(int key)
{
    int button = -1;
    switch (key) {
    case Qt::Key_F2: button = 0; break;
    case Qt::Key_F3: button = 3; break;
    case Qt::Key_F5: button = 1; break;
    case Qt::Key_F6: button = 2; break;
    case Qt::Key_F8: button = 4; break;
    default: return false;
    }
    buttons_[button]->click();
    return true;
}

bool CollectorBrowser::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested first, which makes the cast valid. Returning true keeps the key from the
    // watched widget, so it is not handled a second time in keyPressEvent.
    if (event->type() == QEvent::KeyPress && pressButtonOfKey(static_cast<QKeyEvent *>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Serves the focus on widgets without the filter, such as the buttons. Remaining keys go on to the
// dialog, which closes on Esc.
void CollectorBrowser::keyPressEvent(QKeyEvent *event)
{
    if (!pressButtonOfKey(event->key()))
        QDialog::keyPressEvent(event);
}

// ---- placement ----

void CollectorBrowser::showEvent(QShowEvent *event)
{
    const ws::FormSection &form = ws_.settings.form;
    resize(form.Width13, form.Height13);
    placement::restorePosition(*this, QPoint(form.Left13, form.Top13));
    mediumTree_->setFocus();
    QDialog::showEvent(event);
}

void CollectorBrowser::rememberPlacement()
{
    ws::FormSection &form = ws_.settings.form;
    form.Width13 = width();
    form.Height13 = height();
    form.Left13 = x();
    form.Top13 = y();
}

void CollectorBrowser::closeEvent(QCloseEvent *event)
{
    rememberPlacement();
    QDialog::closeEvent(event);
}

// Esc comes through reject to here without a closeEvent, so the placement is recorded here as
// well, before the dialog is hidden.
void CollectorBrowser::done(int result)
{
    rememberPlacement();
    QDialog::done(result);
}

void CollectorBrowser::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeButtonsAndPanels();
}

void CollectorBrowser::placeButtonsAndPanels()
{
    const int w = width();
    // Multiplying before dividing spreads the rounding: at a width of 803 the buttons start at 0,
    // 160, 321, 481 and 642, each 160 wide. The 5 is the number of captions in buildControls.
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setGeometry(i * w / 5, 0, w / 5, buttonRow_->height());
    // The percentages keep the proportions at any size: 37 percent of 800 pixels gives 296 on the
    // left and 504 on the right, and the two local lists divide those 296 in turn.
    const int left = w * leftPanelPercent_ / 100;
    panelSplitter_->setSizes({left, w - left});
    const int folders = left * folderListPercent_ / 100;
    listSplitter_->setSizes({folders, left - folders});
}
