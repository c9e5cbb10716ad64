// The collector medium in a temporary folder: the tree the browser shows, node paths,
// the caption and space texts, copying with merging per folder, and deleting.
#include "workstation/archives/collectormedium.h"
#include "workstation/archives/dumpmerge.h"
#include "workstation/archives/testsupport/testdump.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ws;
using archives::testing::hourlyCountIn;
using archives::testing::TestDump;

namespace {

struct CollectorMediumTest : ::testing::Test {
    QTemporaryDir root;
    // Collects the messages of copying, merging and deleting alike, so an empty list means that
    // none of them reported anything.
    QStringList said;

    QString path(const QString &relative) const { return root.filePath(relative); }
    void write(const QString &relative, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile f(path(relative));
        // An ASSERT in a helper returns from the helper only: the test is marked failed but runs
        // on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A dump of `meter` with hourly records of 1 March 2024 at the given hours.
    void dump(const QString &relative, uint32_t meter, std::initializer_list<int> hours)
    {
        const TestDump d = archives::testing::hourlyDump(meter, hours);
        QDir().mkpath(QFileInfo(path(relative)).path());
        ASSERT_TRUE(d.writeTo(path(relative)));
    }
    // Without a merged list the merge still runs and is just not recorded. The pointer is
    // captured, so the list must outlive the rules.
    MediumCopyRules rules(bool merge, QList<QStringList> *merged = nullptr)
    {
        MediumCopyRules r;
        r.mergeOnCopy = merge;
        r.say = [this](const QString &text) { said << text; };
        r.merge = [this, merged](const QStringList &dumps) {
            if (merged)
                merged->append(dumps);
            // The real merge runs on the copied files, so tests can count the records in its
            // result.
            MergeArchiveDumps(dumps, false, [this](const QString &text) { said << text; });
        };
        return r;
    }
};

// The tree as "image:text" lines, children indented.
void flatten(const MediumNode &node, int depth, QStringList &out)
{
    // Two blanks for each level: a dump two levels below the root comes out as "    1:x.dvz".
    out << QString(depth * 2, ' ') + QString::number(node.image) + ':' + node.text;
    for (const MediumNode &child : node.children)
        flatten(child, depth + 1, out);
}


} // namespace

TEST_F(CollectorMediumTest, TheTreeShowsFoldersThenDumpsWithoutCaseAndOpensEveryWarning)
{
    write("medium/DRAVEL/000123/123.dvz");
    write("medium/DRAVEL/000123/old.DVZ");
    write("medium/DRAVEL/000123/notes.txt");
    // The name has to end in .dvz, in either case: old.DVZ is listed below, this one and notes.txt
    // are not.
    write("medium/DRAVEL/000123/123.dvz.bak");
    write("medium/DRAVEL/warning.txt");
    write("medium/WARNING.TXT");
    write("medium/b.dvz");
    write("medium/A.dvz");
    write("medium/a/x.dvz");
    write("medium/.hidden/h.dvz");
    // The link points back at the folder that holds it, so a walk that followed it would go round
    // in a circle.
    ASSERT_TRUE(QFile::link(path("medium"), path("medium/loop")));
    QStringList warnings;
    // The second argument becomes the text of the root node, here the full path; the copying test
    // below passes plain "D" instead.
    const MediumNode tree = AddFolderToTree(path("medium"), path("medium"), MediumRoot,
                                            [&](const QString &p) { warnings << p; });
    QStringList lines;
    flatten(tree, 0, lines);
    // Image 3 is the root, 0 a folder and 1 a dump. Folders and dumps are each sorted without
    // regard to case, so "a" comes before "DRAVEL" and "A.dvz" before "b.dvz".
    EXPECT_EQ(lines, (QStringList{"3:" + path("medium"),
                                  "  0:.hidden",   // shown, not entered
                                  "  0:a",
                                  "    1:x.dvz",
                                  "  0:DRAVEL",
                                  "    0:000123",
                                  "      1:123.dvz",
                                  "      1:old.DVZ",
                                  "  0:loop",      // a link: shown, not entered
                                  "  1:A.dvz",
                                  "  1:b.dvz"}));
    // Sorted first, so the test does not depend on the order in which the walk meets the warnings.
    warnings.sort();
    EXPECT_EQ(warnings, (QStringList{path("medium/DRAVEL/warning.txt"), path("medium/WARNING.TXT")}));
}

TEST_F(CollectorMediumTest, NodePathsCaptionsAndSpaceTexts)
{
    // A folder node gives a mask for the dumps in it, a dump node the path of the file itself; the
    // image decides which.
    EXPECT_EQ(TreeNodePath({"/media/op/17", "DRAVEL", "000123"}, FolderClosed), "/media/op/17/DRAVEL/000123/*.dvz");
    EXPECT_EQ(TreeNodePath({"/media/op/17", "DRAVEL", "000123", "123.dvz"}, DumpFileImage),
              "/media/op/17/DRAVEL/000123/123.dvz");
    EXPECT_EQ(TreeNodePath({"/media/op/17"}, MediumRoot), "/media/op/17/*.dvz");
    // A root that already ends in a slash gets no second one.
    EXPECT_EQ(TreeNodePath({"/", "DRAVEL"}, FolderOpen), "/DRAVEL/*.dvz");
    EXPECT_EQ(MediumNodeFile({"/media/op/17", "DRAVEL"}), "/media/op/17/DRAVEL");

    EXPECT_EQ(MediumRootOf("/media/op/17 [17]"), "/media/op/17");
    // Only the last bracket is the label; an earlier one belongs to the path.
    EXPECT_EQ(MediumRootOf("/media/op/x [y] [17]"), "/media/op/x [y]");
    // The number is taken from the bracket only when it is all digits, and keeps its leading
    // zeros. "1A" gives the caption without a number, and an item without a bracket keeps the
    // caption passed in.
    struct {
        const char *item;
        const char *caption;
    } captions[] = {{"F: [17]", "Чтение архива с УС2 №17"},
                    {"/media/op/0042 [0042]", "Чтение архива с УС2 №0042"},
                    {"F: [1A]", "Чтение архива с УС2"},
                    {"F:", "kept"}};
    for (const auto &c : captions)
        EXPECT_EQ(CollectorBrowserCaption(QString::fromUtf8(c.item), "kept"), QString::fromUtf8(c.caption)) << c.item;

    // The free space goes from Мб to Кб below 1048576 and to bytes below 1024, while the total
    // stays in Мб. Both are cut, not rounded: 1048575 / 1024 gives 1023, and a total of 524288
    // gives 0 Мб.
    struct {
        qint64 free, total;
        const char *text;
    } spaces[] = {{1610612736, 2147483648, "1536 Мб (1610612736) из 2048 Мб (2147483648) свободно"},
                  {1048576, 2147483648, "1 Мб (1048576) из 2048 Мб (2147483648) свободно"},
                  {1048575, 1048576, "1023 Кб (1048575) из 1 Мб (1048576) свободно"},
                  {1024, 524288, "1 Кб (1024) из 0 Мб (524288) свободно"},
                  {1023, 524288, "1023 б из 0 Мб (524288) свободно"},
                  {0, 0, "0 б из 0 Мб (0) свободно"}};
    for (const auto &s : spaces)
        EXPECT_EQ(DriveSpaceText(s.free, s.total), QString::fromUtf8(s.text)) << s.free;
}

TEST_F(CollectorMediumTest, CopyingAFolderMergesTheDumpsOfEachFolderApart)
{
    dump("medium/DRAVEL/000123/123a.dvz", 123, {1, 2});
    dump("medium/DRAVEL/000123/123b.dvz", 123, {2, 3});
    dump("medium/DRAVEL/000456/456.dvz", 456, {5});
    QDir().mkpath(path("Arhiv/Sklavor"));
    const MediumNode tree = AddFolderToTree(path("medium"), path("medium"), MediumRoot, {});
    const MediumNode &dravel = tree.children.value(0);
    ASSERT_EQ(dravel.text, "DRAVEL");
    QList<QStringList> merged;
    // The second path is the node's own folder, the third the folder that receives it, so the copy
    // lands in Arhiv/Sklavor/DRAVEL.
    ASSERT_TRUE(CopyMediumNode(dravel, path("medium/DRAVEL"), path("Arhiv/Sklavor"), rules(true, &merged)));
    const QString to = path("Arhiv/Sklavor/DRAVEL/");
    // One merge for each folder that holds dumps, given the copies in the target and not the files
    // on the medium.
    EXPECT_EQ(merged, (QList<QStringList>{{to + "000123/123a.dvz", to + "000123/123b.dvz"}, {to + "000456/456.dvz"}}));
    // 123b (the base) holds hours 3 and 2; 123a adds its equal hour 2 and hour 1.
    EXPECT_EQ(hourlyCountIn(to + "000123/~123.dvz"), 3u);
    // A folder with a single dump gets its merged file too.
    EXPECT_EQ(hourlyCountIn(to + "000456/~456.dvz"), 1u);
    EXPECT_TRUE(QFile::exists(to + "000123/123a.dvz"));
    // DRAVEL itself holds no dumps, and those of its subfolders are not gathered into it.
    EXPECT_FALSE(QFile::exists(to + "~123.dvz"));
    EXPECT_TRUE(said.isEmpty()) << said.join('|').toStdString();

    // Without F_CrtUS2 nothing is merged.
    merged.clear();
    QDir().mkpath(path("plain"));
    ASSERT_TRUE(CopyMediumNode(dravel, path("medium/DRAVEL"), path("plain"), rules(false, &merged)));
    EXPECT_TRUE(merged.isEmpty());
    EXPECT_FALSE(QFile::exists(path("plain/DRAVEL/000123/~123.dvz")));
}

TEST_F(CollectorMediumTest, AFailedCopyStopsWithAMessageAndLeavesTheOldTargetWhole)
{
    write("medium/D/1.dvz", "new one");
    write("medium/D/2.dvz", "second");
    write("medium/D/3.dvz", "third");
    // The tree is a snapshot of names: it still lists 2.dvz after the file is removed below, which
    // is what makes the copy fail halfway.
    const MediumNode tree = AddFolderToTree(path("medium/D"), "D", FolderClosed, {});
    write("local/D/2.dvz", "old two");
    // 2.dvz vanished from the medium after the tree was built.
    ASSERT_TRUE(QFile::remove(path("medium/D/2.dvz")));
    EXPECT_FALSE(CopyMediumNode(tree, path("medium/D"), path("local"), rules(false)));
    ASSERT_EQ(said.size(), 1);
    // Only the start is compared; the text after the path is left open.
    EXPECT_TRUE(said[0].startsWith("Не удалось скопировать \"" + path("medium/D/2.dvz") + "\"")) << said[0].toStdString();
    QFile old(path("local/D/2.dvz"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old two");
    EXPECT_FALSE(QFile::exists(path("local/D/3.dvz")));   // the walk stopped there
    // Hidden files are listed as well, so a partial copy left behind under a hidden name would
    // show. 1.dvz, copied before the failure, stays.
    EXPECT_EQ(QDir(path("local/D")).entryList(QDir::Files | QDir::Hidden), (QStringList{"1.dvz", "2.dvz"}));

    // An existing file is replaced.
    said.clear();
    write("medium/D/2.dvz", "second");
    // The same tree serves again, since the bytes are read from the medium at copy time.
    ASSERT_TRUE(CopyMediumNode(tree, path("medium/D"), path("local"), rules(false)));
    // A QFile that is still open cannot be opened again; reopening by path then reads the file now
    // in place.
    old.close();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "second");

    // A file in the way of a folder: the folder it needs is named.
    write("blocked/D", "a file");
    EXPECT_FALSE(CopyMediumNode(tree, path("medium/D"), path("blocked"), rules(false)));
    // value(0) gives an empty string when nothing was said, so the check fails instead of reading
    // past the end of the list.
    EXPECT_TRUE(said.value(0).startsWith("Не удалось создать папку ") && said.value(0).endsWith("blocked/D"))
        << qPrintable(said.value(0));

    // Into itself: refused before anything is written.
    said.clear();
    // Copying D into medium would put it onto itself, and copying it into D would make D/D. Each
    // is refused with one message of its own, hence the count of two.
    EXPECT_FALSE(CopyMediumNode(tree, path("medium/D"), path("medium"), rules(false)));
    EXPECT_FALSE(CopyMediumNode(tree, path("medium/D"), path("medium/D"), rules(false)));
    EXPECT_EQ(said.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(path("medium/D/D")));
}

TEST_F(CollectorMediumTest, DeletingAFolderTakesItsDumpsAndKeepsWhatElseRemains)
{
    write("medium/DRAVEL/a.dvz");
    write("medium/DRAVEL/B.DVZ");
    write("medium/DRAVEL/readme.txt");
    write("medium/DRAVEL/000123/123.dvz");
    write("medium/DRAVEL/old.dvz/x.dvz");   // a folder named like a dump is emptied too
    write("medium/ONLY/1.dvz");
    // The result is true although the folder stays: keeping what is no dump does not count as a
    // failure.
    EXPECT_TRUE(DeleteDumpFolder(path("medium/DRAVEL"), [this](const QString &t) { said << t; }));
    // Both dumps are gone whatever the case of their extension, and so is old.dvz with its
    // content. 000123 is not entered, so its dump survives.
    EXPECT_EQ(QDir(path("medium/DRAVEL")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"000123", "readme.txt"}));
    EXPECT_TRUE(QFile::exists(path("medium/DRAVEL/000123/123.dvz")));
    EXPECT_TRUE(DeleteDumpFolder(path("medium/ONLY"), [this](const QString &t) { said << t; }));
    // With its last dump gone the folder is empty, and is removed as well.
    EXPECT_FALSE(QFileInfo::exists(path("medium/ONLY")));
    EXPECT_TRUE(said.isEmpty());
}
