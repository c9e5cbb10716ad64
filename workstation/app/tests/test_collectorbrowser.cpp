// The collector medium browser offscreen on a medium in a temporary folder: the tree
// and its texts, copying with merging per folder, moving, deleting, opening, keys,
// and the workstation's "Чтение архива с УС2" opening it on a fake medium.
#include "platform/prompter.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "protocol/messages.h"
#include "workstation/app/archives/archiveswindowside.h"
#include "workstation/app/archives/collectorbrowser.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/tests/installation.h"
#include "workstation/app/tests/modalwindow.h"
#include "workstation/archives/collectoraction.h"
#include "workstation/archives/testsupport/testdump.h"
#include "workstation/archives/tests/printers.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using archives::testing::hourlyCountIn;
using archives::testing::TestDump;

namespace {

// Builds a collector medium of small dumps in a temporary folder for each test and drives the
// browser through its named widgets. A test calls prepare with medium texts, picks a node with
// select, queues answers in prompts and clicks a button or sends a key. It then compares the
// recorded questions, the tree as printed by lines, and the files on disk. Answers must be queued
// before the click, because the questions are put while the click is handled. The last test leaves
// this fixture and reaches the browser through a whole main window with a made-up list of volumes.
struct CollectorBrowserTest : ::testing::Test {
    QTemporaryDir root;
    ScriptedPrompter prompts;
    // Both paths lie below root, so root has to stay declared before state: members are
    // initialised in the order of declaration.
    ws::WorkstationState state{root.filePath("Veltrano"), root.filePath("Veltrano/veltrano.INI")};
    QStringList opened;                         // documents opened through the shell
    QList<std::pair<QString, bool>> dumps;      // dumps opened for processing
    std::unique_ptr<CollectorBrowser> browser;

    QString medium() const { return root.filePath("media/17"); }
    // The form prepare takes: the path, then the label in brackets. The label 17 comes back in the
    // caption as №17.
    QString item() const { return medium() + " [17]"; }
    // Without an argument this is the folder itself, which the browser proposes as the copy target
    // after prepare.
    QString sklavor(const QString &relative = QString()) const
    {
        const QString folder = root.filePath("Veltrano/Arhiv/Sklavor");
        return relative.isEmpty() ? folder : QDir(folder).filePath(relative);
    }

    void SetUp() override
    {
        // The prompter is in place before the browser exists, and TearDown removes them in the
        // opposite order, so the browser never outlives the prompter it asks through.
        setPrompter(&prompts);
        // The two dumps of meter 123 share hour 2, so a merge that drops repeats holds 3 records
        // and one that only appends holds 4.
        dump("DRAVEL/000123/123a.dvz", 123, {1, 2});
        // The extension in capitals checks that dumps are found whatever the case of their names.
        dump("DRAVEL/000123/123b.DVZ", 123, {2, 3});
        dump("DRAVEL/000456/456.dvz", 456, {5});
        // Not a dump: the tree must not list it, copying must pass it over, and deleting 456.dvz
        // must leave it.
        write("DRAVEL/000456/readme.txt");
        write("WARNING.TXT");
        browser = std::make_unique<CollectorBrowser>(state);
        // The callbacks only record their arguments, so that a test can compare them and no viewer
        // or processing window opens.
        browser->openDocument = [this](const QString &p) { opened << p; };
        browser->openDump = [this](const QString &p, bool collector) { dumps.append({p, collector}); };
        // The free bytes come first, then the total: 1536 * 1048576 = 1610612736 and 2048 *
        // 1048576 = 2147483648, which gives round megabytes in Panel0.
        browser->driveSpace = [](const QString &) { return std::pair<qint64, qint64>(1610612736, 2147483648); };
    }
    void TearDown() override
    {
        browser.reset();
        setPrompter(nullptr);
    }
    void write(const QString &relative)
    {
        const QString p = QDir(medium()).filePath(relative);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        // A failed ASSERT leaves only this helper, not the test that called it; the same holds for
        // dump and select.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("text");
    }
    void dump(const QString &relative, uint32_t meter, std::initializer_list<int> hours)
    {
        const TestDump d = archives::testing::hourlyDump(meter, hours);
        const QString p = QDir(medium()).filePath(relative);
        QDir().mkpath(QFileInfo(p).path());
        ASSERT_TRUE(d.writeTo(p));
    }
    QTreeWidget *tree() const { return namedControl<QTreeWidget>(*browser, "TreeView1"); }
    QString text(const char *name) const { return namedControl<QLabel>(*browser, QString::fromLatin1(name))->text(); }
    QPushButton *button(const char *name) const
    {
        return namedControl<QPushButton>(*browser, QString::fromLatin1(name));
    }
    // The node of that path below the root, selected as a click does.
    void select(const QStringList &names)
    {
        // The walk starts at the root each time, since the browser rebuilds its tree after a move
        // or a deletion and an item kept from before would be stale.
        QTreeWidgetItem *node = tree()->topLevelItem(0);
        for (const QString &name : names) {
            QTreeWidgetItem *next = nullptr;
            // The check of node lets a missing name fall through: node stays null for the
            // remaining names and the ASSERT below reports the whole path.
            for (int i = 0; node && i < node->childCount(); ++i)
                if (node->child(i)->text(0) == name)
                    next = node->child(i);
            node = next;
        }
        ASSERT_TRUE(node) << names.join('/').toStdString();
        tree()->setCurrentItem(node);
    }
    // The tree as "image:text" lines, children indented.
    QStringList lines() const
    {
        QStringList out;
        // The iterator goes depth first, a parent before its children, and also visits collapsed
        // nodes, so the result doesn't depend on what is expanded.
        for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
            int depth = 0;
            for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
                ++depth;
            // The number is the image index kept in the item's user data. 123a.dvz has three
            // ancestors, hence six spaces and "1:123a.dvz".
            out << QString(depth * 2, ' ') + QString::number((*it)->data(0, Qt::UserRole).toInt()) + ':'
                       + (*it)->text(0);
        }
        return out;
    }
};

} // namespace

TEST_F(CollectorBrowserTest, TheMediumsTreeCaptionAndSpace)
{
    browser->prepare({item(), root.filePath("media/1A") + " [1A]"});
    // Image 3 marks the medium, 0 a closed folder and 1 a dump. Neither readme.txt nor WARNING.TXT
    // appears.
    EXPECT_EQ(lines(), (QStringList{"3:" + medium(), "  0:DRAVEL", "    0:000123", "      1:123a.dvz",
                                    "      1:123b.DVZ", "    0:000456", "      1:456.dvz"}));
    EXPECT_TRUE(tree()->topLevelItem(0)->isExpanded());
    // prepare itself opens WARNING.TXT from the medium's root, and does so once.
    EXPECT_EQ(opened, QStringList{QDir(medium()).filePath("WARNING.TXT")});
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("Чтение архива с УС2 №17"));
    EXPECT_EQ(text("Panel0"), QStringLiteral("1536 Мб (1610612736) из 2048 Мб (2147483648) свободно"));
    // A folder is shown with the dump pattern appended, a file by its plain path, as the check
    // after select shows.
    EXPECT_EQ(text("Label1"), medium() + "/*.dvz");
    EXPECT_EQ(browser->directory(), sklavor());
    EXPECT_EQ(browser->selectedNodeIndex(), 0);

    // Nodes: their paths and absolute indexes; a folder opened shows image 2.
    select({"DRAVEL", "000456", "456.dvz"});
    // Indexes count depth first from the root as 0: DRAVEL 1, 000123 2, its two dumps 3 and 4,
    // 000456 5, 456.dvz 6.
    EXPECT_EQ(browser->selectedNodeIndex(), 6);
    EXPECT_EQ(text("Label1"), medium() + "/DRAVEL/000456/456.dvz");
    EXPECT_EQ(browser->treeNodePath(2), medium() + "/DRAVEL/000123/*.dvz");
    tree()->topLevelItem(0)->child(0)->setExpanded(true);
    EXPECT_EQ(tree()->topLevelItem(0)->child(0)->data(0, Qt::UserRole).toInt(), 2);
    tree()->topLevelItem(0)->child(0)->setExpanded(false);
    EXPECT_EQ(tree()->topLevelItem(0)->child(0)->data(0, Qt::UserRole).toInt(), 0);

    // The operator chooses the medium labelled 1A: no number in the caption, and the
    // tree of the new medium (missing here: empty).
    auto *box = namedControl<QComboBox>(*browser, "ComboBox1");
    // A key press, unlike setCurrentIndex, changes the box the way an operator does.
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("Чтение архива с УС2"));
    EXPECT_EQ(lines(), QStringList{"3:" + root.filePath("media/1A")});
}

TEST_F(CollectorBrowserTest, CopyingDravelMergesEachMetersFolderInTheCollectorFolder)
{
    state.settings.obmen.F_CrtUS2 = true;
    browser->prepare({item()});
    // The root selected: nothing to copy.
    button("BitBtn2")->click();
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Нет выбранных файлов"});
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("Вельтрано"));

    // Cleared before each step, so that the next comparison sees only the texts of that step.
    prompts.asked.clear();
    select({"DRAVEL"});
    // One answer serves for two recorded texts: the first is the question, the second the notice
    // that the copying is done.
    prompts.answers = {Prompter::Yes};
    button("BitBtn2")->click();
    EXPECT_EQ(prompts.askedTexts(),
              (QStringList{"Копировать директорию DRAVEL\nв " + sklavor(), "Копирование завершено"}));
    // The merged file is named after the meter number, 123, without the leading zeros of its
    // folder, and lies beside the copied dumps.
    EXPECT_EQ(QDir(sklavor("DRAVEL/000123")).entryList(QDir::Files),
              (QStringList{"123a.dvz", "123b.DVZ", "~123.dvz"}));
    EXPECT_EQ(QDir(sklavor("DRAVEL/000456")).entryList(QDir::Files), (QStringList{"456.dvz", "~456.dvz"}));
    EXPECT_EQ(hourlyCountIn(sklavor("DRAVEL/000123/~123.dvz")), 3u);   // hours 3, 2 and 1 once each
    // A folder with a single dump gets its merged file too.
    EXPECT_EQ(hourlyCountIn(sklavor("DRAVEL/000456/~456.dvz")), 1u);
    // The medium keeps everything.
    EXPECT_TRUE(QFile::exists(QDir(medium()).filePath("DRAVEL/000123/123a.dvz")));

    // "No": nothing copied.
    prompts.asked.clear();
    prompts.answers = {Prompter::No};
    select({"DRAVEL", "000123", "123a.dvz"});
    // No 123a.dvz lies directly in root, so its absence after the click shows that the refused
    // copy wrote nothing.
    browser->setDirectory(root.path());
    button("BitBtn2")->click();
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Копировать файл 123a.dvz\nв " + root.path()});
    EXPECT_FALSE(QFile::exists(root.filePath("123a.dvz")));
}

TEST_F(CollectorBrowserTest, MoveDeletesOnlyAfterEveryCopySucceeded)
{
    state.settings.obmen.F_CrtUS2 = false;
    browser->prepare({item()});
    QDir().mkpath(root.filePath("local"));
    browser->setDirectory(root.filePath("local"));
    // A file in the way of folder 000456: the copy stops, the medium keeps all.
    QFile blocker(root.filePath("local/DRAVEL/000456"));
    // Opening a file for writing doesn't create folders, so DRAVEL has to exist before the blocker
    // is opened.
    QDir().mkpath(root.filePath("local/DRAVEL"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    select({"DRAVEL"});
    prompts.answers = {Prompter::Yes};
    button("BitBtn3")->click();
    // ASSERT, not EXPECT, because the lines below index both texts.
    ASSERT_EQ(prompts.askedTexts().size(), 2);
    EXPECT_EQ(prompts.askedTexts()[0], "Перенести директорию DRAVEL\nв " + root.filePath("local"));
    EXPECT_TRUE(prompts.askedTexts()[1].startsWith("Не удалось создать папку ")
                && prompts.askedTexts()[1].endsWith("/000456"))
        << qPrintable(prompts.askedTexts()[1]);
    // The dump of the unblocked folder must stay as well: one failed folder keeps the whole
    // selection on the medium.
    EXPECT_TRUE(QFile::exists(QDir(medium()).filePath("DRAVEL/000123/123a.dvz")));
    EXPECT_TRUE(QFile::exists(QDir(medium()).filePath("DRAVEL/000456/456.dvz")));

    // Cleared: moved, the dumps gone from the medium and the tree rebuilt.
    ASSERT_TRUE(QFile::remove(root.filePath("local/DRAVEL/000456")));
    prompts.asked.clear();
    prompts.answers = {Prompter::Yes};
    select({"DRAVEL", "000123"});
    button("BitBtn3")->click();
    EXPECT_EQ(prompts.askedTexts(),
              (QStringList{"Перенести директорию 000123\nв " + root.filePath("local"), "Перенос завершен"}));
    // The chosen folder goes straight below the target under its own name, so the path is
    // local/000123 without DRAVEL.
    EXPECT_TRUE(QFile::exists(root.filePath("local/000123/123b.DVZ")));
    // The folder held nothing but its two dumps, and it goes with them.
    EXPECT_FALSE(QFileInfo::exists(QDir(medium()).filePath("DRAVEL/000123")));
    EXPECT_EQ(lines(), (QStringList{"3:" + medium(), "  0:DRAVEL", "    0:000456", "      1:456.dvz"}));
}

TEST_F(CollectorBrowserTest, DeletingAFolderWithSubfoldersLeavesIt)
{
    // A dump directly in DRAVEL gives the deletion something to remove beside the two subfolders.
    dump("DRAVEL/top.dvz", 9, {1});
    browser->prepare({item()});
    select({"DRAVEL"});
    prompts.answers = {Prompter::Yes};
    button("BitBtn4")->click();
    EXPECT_EQ(prompts.askedTexts(), (QStringList{"Удалить директорию DRAVEL", "Удаление завершено"}));
    // Only the dump lying in the folder itself goes. The subfolders and their dumps stay, and so
    // DRAVEL stays, though the completion notice still appears.
    EXPECT_FALSE(QFile::exists(QDir(medium()).filePath("DRAVEL/top.dvz")));
    EXPECT_EQ(lines(), (QStringList{"3:" + medium(), "  0:DRAVEL", "    0:000123", "      1:123a.dvz",
                                    "      1:123b.DVZ", "    0:000456", "      1:456.dvz"}));
    // A file: "No" keeps it, "Yes" deletes it.
    prompts.asked.clear();
    // The answers are used up in order, one for each of the two clicks below.
    prompts.answers = {Prompter::No, Prompter::Yes};
    select({"DRAVEL", "000456", "456.dvz"});
    button("BitBtn4")->click();
    EXPECT_TRUE(QFile::exists(QDir(medium()).filePath("DRAVEL/000456/456.dvz")));
    select({"DRAVEL", "000456", "456.dvz"});
    button("BitBtn4")->click();
    // Three texts for two clicks: the refused deletion leaves only its question, the accepted one
    // a question and a notice.
    EXPECT_EQ(prompts.askedTexts(),
              (QStringList{"Удалить файл 456.dvz", "Удалить файл 456.dvz", "Удаление завершено"}));
    EXPECT_FALSE(QFile::exists(QDir(medium()).filePath("DRAVEL/000456/456.dvz")));
    EXPECT_TRUE(QFile::exists(QDir(medium()).filePath("DRAVEL/000456/readme.txt")));
}

TEST_F(CollectorBrowserTest, OpenMergeAndTheKeysOfOtherCaptions)
{
    browser->prepare({item()});
    QDir().mkpath(sklavor());
    // b.dvz is written before A.dvz, so finding A.dvz at index 0 shows that the list is sorted and
    // not in order of creation.
    ASSERT_TRUE(archives::testing::hourlyDump(77, {2}).writeTo(sklavor("b.dvz")));
    ASSERT_TRUE(archives::testing::hourlyDump(77, {1}).writeTo(sklavor("A.dvz")));
    // prepare ran before these files existed; setting the directory again makes the list read
    // them.
    browser->setDirectory(sklavor());
    auto *files = namedControl<QListWidget>(*browser, "FileListBox2");
    ASSERT_EQ(files->count(), 2);
    EXPECT_EQ(files->item(0)->text(), "A.dvz");

    // F2 with nothing chosen, then on the chosen file: opened as a collector dump.
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    // sendEvent delivers the key to the list at once, so the browser needs neither focus nor to be
    // shown.
    QApplication::sendEvent(files, &f2);
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Нет выбранных файлов"});
    files->item(1)->setSelected(true);
    files->setCurrentItem(files->item(1));
    QApplication::sendEvent(files, &f2);
    ASSERT_EQ(dumps.size(), 1);
    EXPECT_EQ(dumps[0].first, sklavor("b.dvz"));
    EXPECT_TRUE(dumps[0].second);

    // F5 merges (the button "F3 Объединить").
    prompts.asked.clear();
    files->selectAll();
    prompts.answers = {Prompter::Yes};
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(tree(), &f5);
    EXPECT_EQ(prompts.askedTexts(), (QStringList{"Объединить 2 файл(а,ов)", "Файлы (2) объединены в архив ~77.dvz"}));
    // Both dumps belong to meter 77, with hours 2 and 1, so they end in one archive of 2 records.
    EXPECT_EQ(hourlyCountIn(sklavor("~77.dvz")), 2u);
    // The merge refreshes the list by itself: the two sources stay and ~77.dvz joins them.
    EXPECT_EQ(files->count(), 3);

    // F6 copies, F3 moves: with the root selected both say so.
    prompts.asked.clear();
    // The root is still the tree's current node from prepare, so the delete key F8 finds nothing
    // chosen either.
    for (int key : {Qt::Key_F6, Qt::Key_F3, Qt::Key_F8}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(tree(), &press);
    }
    EXPECT_EQ(prompts.askedTexts(),
              (QStringList{"Нет выбранных файлов", "Нет выбранных файлов", "Нет выбранных файлов"}));
    select({"DRAVEL", "000456", "456.dvz"});
    prompts.asked.clear();
    // Refusing both questions leaves 456.dvz in place, so the second key still has a file to ask
    // about.
    prompts.answers = {Prompter::No, Prompter::No};
    for (int key : {Qt::Key_F6, Qt::Key_F3}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(tree(), &press);
    }
    EXPECT_EQ(prompts.askedTexts(), (QStringList{"Копировать файл 456.dvz\nв " + sklavor(),
                                                 "Перенести файл 456.dvz\nв " + sklavor()}));
}

TEST_F(CollectorBrowserTest, TheButtonsShareTheWidthAndThePlacementIsKept)
{
    // A width of 700 divides evenly among five buttons, 140 each.
    state.settings.form.Width13 = 700;
    state.settings.form.Height13 = 500;
    state.settings.form.Left13 = 40;
    state.settings.form.Top13 = 30;
    browser->prepare({item()});
    // The size and the button positions are compared only after show, when the saved placement and
    // the layout have been applied.
    browser->show();
    EXPECT_EQ(browser->size(), QSize(700, 500));
    const QStringList order{"BitBtn5", "BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4"};
    const QStringList captions{"F2 Открыть", "F3 Объединить", "F5 Копировать", "F6 Перенести", "F8 Удалить"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(button(order[i].toLatin1())->text(), captions[i]);
        const QRect place = button(order[i].toLatin1())->geometry();
        // The fifth button starts at 4 * 140 = 560 and ends at the right edge, 700.
        EXPECT_EQ(place.x(), i * 140) << i;
        EXPECT_EQ(place.width(), 140) << i;
    }
    // With this variable set to a path, the test also saves a picture of the window; otherwise the
    // block is skipped.
    const QString shot = qEnvironmentVariable("VELTRANO_BROWSER_SCREENSHOT");
    if (!shot.isEmpty()) {
        select({"DRAVEL", "000123"});
        browser->setDirectory(root.path());
        browser->grab().save(shot);
    }
    // Both numbers differ from the loaded 700 and 500, so finding them in the settings shows that
    // closing stored the new size.
    browser->resize(800, 450);
    browser->reject();
    EXPECT_EQ(state.settings.form.Width13, 800);
    EXPECT_EQ(state.settings.form.Height13, 450);
}

namespace {

struct FakeMedia : ws::MediaSource {
    QList<ws::MountedVolume> list;
    QList<ws::MountedVolume> volumes() const override { return list; }
};

// Adds nothing to InstallationTest but a suite name of its own.
struct CollectorActionWindowTest : InstallationTest {};

} // namespace

TEST_F(CollectorActionWindowTest, TheActionOpensTheBrowserOnTheCollectorsMedium)
{
    auto w = std::make_unique<MainWindow>(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w->start().outcome, ws::StartupOutcome::Running);
    // The cast reaches the setters that only the concrete class offers. It isn't checked at run
    // time, so archives() must really return an ArchivesWindowSide.
    auto &side = static_cast<ArchivesWindowSide &>(w->archives());
    const QString medium = inst.root.filePath("media/0042");
    QDir().mkpath(medium + "/DRAVEL");
    // The temporary QFile creates an empty dump and closes it at the end of the statement. That is
    // enough, as its contents are not read here.
    QFile(medium + "/DRAVEL/1.dvz").open(QIODevice::WriteOnly);
    FakeMedia media;
    // DATA comes first, so opening on 0042 shows that the browser chose the collector's medium and
    // not simply the first volume.
    media.list = {{inst.root.filePath("media/DATA"), "DATA", true}, {medium, "0042", true}};
    side.setMediaSource(&media);
    side.collectorBrowser().openDocument = [](const QString &) {};
    QString caption, label;
    bool seen = false;
    // Registered before the trigger, which doesn't return until the modal browser closes. The
    // callback copies the texts while the window is open and must call reject, or the test would
    // hang.
    whenModal<CollectorBrowser>(
        [&](CollectorBrowser *b) {
            caption = b->windowTitle();
            label = namedControl<QLabel>(*b, "Label1")->text();
            b->reject();
        },
        &seen);
    w->commands().collectorMedium->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(caption, QStringLiteral("Чтение архива с УС2 №0042"));
    EXPECT_EQ(label, medium + "/*.dvz");
    EXPECT_EQ(side.collectorBrowser().directory(), QDir(inst.path("Arhiv/Sklavor")).absolutePath());

    // The collector dialogue finds no collector: the browser without a medium.
    seen = false;
    // Starts at -1, so that a 0 can only come from the callback.
    int items = -1;
    whenModal<CollectorBrowser>(
        [&](CollectorBrowser *b) {
            items = namedControl<QComboBox>(*b, "ComboBox1")->count();
            b->reject();
        },
        &seen);
    // Delivered says only that the message reached the window; pumpUntil then runs events until
    // the callback has seen the browser. The fake source still lists 0042, so the empty box comes
    // from this way of opening and not from a lack of volumes.
    ASSERT_EQ(winmsg::postMessage("TForm1", "Вельтрано", protocol::WM_COLLECTOR, 165, -1),
              winmsg::Delivery::Delivered);
    pumpUntil([&] { return seen; });
    EXPECT_EQ(items, 0);
    EXPECT_TRUE(prompts.askedTexts().contains(QStringLiteral("УС2 не найден")));
    w->close();
}
