// The file dialog the archive processing window opens for another dump ("Загрузить
// архив"), on a 1024 x 768 screen: on the screen whole, sizes in Russian units, every
// column as wide as its caption and texts, the columns side by side in the list.
#include "modalwindow.h"
#include "platform/prompter.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "workstation/app/reports/archiveprocessingwindow.h"
#include "workstation/reports/tests/reportfixture.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTest>
#include <QTreeView>

using namespace reports::testing;

namespace {

// Puts three dump files of known size into the archive folder, opens the archive processing
// window, clicks the button that brings up the file dialog and measures the dialog while it is
// open. The fixture supplies one day of readings and the scripted prompter. The measurements run
// in a handler set up ahead of the click. They wait first for the folder's rows and then for the
// fitted columns, because both arrive after the dialog is shown. Rejecting the dialog at the end
// of the handler lets the test go on to close the window.
class FileDialogOnScreen : public ReportFixture {
protected:
    FileDialogOnScreen()
    {
        writeTable(8, 24, {tableRow("01.12.25", "", {})});
        writeTable(9, 16, {tableRow("01.12.25", "", {})});
        setPrompter(&prompts);
    }
    // The prompter is a member of the fixture, so the global pointer to it is cleared here, before
    // the member is destroyed.
    ~FileDialogOnScreen() override { setPrompter(nullptr); }

    // A dump of `bytes` in the archive folder.
    void addDump(const QString &name, qint64 bytes)
    {
        QDir(dir.path()).mkpath(QStringLiteral("Arhiv"));
        QFile f(dir.filePath(QStringLiteral("Arhiv/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing gives the file its exact length without writing contents; the list needs only
        // the name and the size.
        ASSERT_TRUE(f.resize(bytes));
    }

    ScriptedPrompter prompts;
};

} // namespace

TEST_F(FileDialogOnScreen, SizesInRussianUnitsAndEveryColumnWhole)
{
    // Units step by 1024 and the decimal mark is a comma: 442880 / 1024 = 432,5 КБ and 1572864 /
    // 1048576 = 1,5 МБ, while 700 is below 1024 and stays in bytes.
    const struct {
        const char *name;
        qint64 bytes;
        const char *size;
    } dumps[] = {
        {"11111111_2025-12-04.dvz", 442880, "432,5 КБ"},
        {"33333333.km5", 1572864, "1,5 МБ"},
        {"106.tem", 700, "700 байт"},
    };
    for (const auto &d : dumps)
        addDump(QString::fromUtf8(d.name), d.bytes);
    ArchiveProcessingWindow f(state, schemes);
    open(f, QStringLiteral("М[2зв]"), QStringLiteral("М[1з]"), QStringLiteral("11111111"));
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));

    bool seen = false;
    whenModal<QFileDialog>(
        [&](QFileDialog *dialog) {
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            EXPECT_TRUE(screen.contains(dialog->frameGeometry()))
                << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height();
            auto *files = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            ASSERT_NE(files, nullptr);
            const QAbstractItemModel *model = files->model();
            // The file model reads the folder in the background, so three rows may exist before
            // their details do; a filled column 3 in the first row tells that the details have
            // begun to arrive.
            const auto listed = [&] {
                const QModelIndex folder = files->rootIndex();
                return model->rowCount(folder) == 3 && !model->index(0, 3, folder).data().toString().isEmpty();
            };
            ASSERT_TRUE(pumpUntil(listed, 10000));
            // The columns are fitted after the folder's rows came in.
            QHeaderView *header = files->header();
            const QFontMetrics metrics(files->font());
            const QFontMetrics captions(header->font());
            const int headerMargin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            // Starts at column 1, as the name column also needs room for its icon and is measured
            // below. Margins are left out here: this only detects that the fitting has happened.
            const auto fitted = [&] {
                for (int r = 0; r < 3; ++r)
                    for (int c = 1; c < header->count(); ++c)
                        if (metrics.horizontalAdvance(model->index(r, c, files->rootIndex()).data().toString())
                            > header->sectionSize(c))
                            return false;
                return true;
            };
            EXPECT_TRUE(pumpUntil(fitted, 5000));
            QStringList sizes;
            // The order of the rows is not assumed: each row is matched to its dump by name. A row
            // matching none would pass unnoticed but for the count of three afterwards.
            for (int r = 0; r < 3; ++r) {
                const QModelIndex row = model->index(r, 0, files->rootIndex());
                for (const auto &d : dumps)
                    if (row.data().toString() == QString::fromUtf8(d.name)) {
                        EXPECT_EQ(model->index(r, 1, files->rootIndex()).data().toString().toStdString(), d.size);
                        sizes << QString::fromUtf8(d.size);
                    }
            }
            EXPECT_EQ(sizes.size(), 3);
            // The space the item view leaves on both sides of a text: with a focus margin of 2
            // pixels this gives 2 * (2 + 1) = 6.
            const int margins = 2 * (files->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, files) + 1);
            int right = 0;
            for (int c = 0; c < header->count(); ++c) {
                if (header->isSectionHidden(c))
                    continue;
                const QString caption = model->headerData(c, Qt::Horizontal).toString();
                EXPECT_LE(captions.horizontalAdvance(caption) + 2 * headerMargin, header->sectionSize(c))
                    << caption.toStdString();
                for (int r = 0; r < 3; ++r) {
                    const QString text = model->index(r, c, files->rootIndex()).data().toString();
                    // The names stand beside their icons.
                    const int icon = c == 0 ? files->iconSize().width() + 4 : 0;
                    EXPECT_LE(metrics.horizontalAdvance(text) + margins + icon, header->sectionSize(c))
                        << text.toStdString() << " in " << header->sectionSize(c) << " px";
                }
                // Keeps the furthest right edge of the visible columns, in viewport coordinates;
                // within the viewport's width it means that no column is pushed out of sight.
                right = std::max(right, header->sectionViewportPosition(c) + header->sectionSize(c));
            }
            EXPECT_LE(right, files->viewport()->width());
            dialog->reject();
        },
        &seen);
    // The handler must already be waiting here, because a modal dialog can hold this click until
    // it is closed.
    QTest::mouseClick(namedControl<QWidget>(f, "ToolButton5"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return seen; }, 30000));
    f.reject();
}
