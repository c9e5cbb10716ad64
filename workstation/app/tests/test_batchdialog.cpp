// The batch dialog offscreen: its period, the start check, a run over a folder with
// a decoder and a printer that answer as the test says, the coloured log, the
// summary, and monitoring paused for the run.
#include "platform/prompter.h"
#include "platform/testing/namedcontrol.h"
#include "workstation/app/archives/batchdialog.h"
#include "workstation/app/archives/folderdialog.h"
#include "workstation/app/reports/perioddialogwindows.h"
#include "workstation/app/tests/modalwindow.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The fake keeps its own running flag in step with the two calls it records, so isRunning()
// answers "false" between a pause and a resume. The order of entries in calls lets a test tell a
// pause that is still in force from one that has been lifted.
struct FakeMonitoring : ws::NoMonitoring {
    bool running = true;
    QStringList calls;
    bool isRunning() const override { return running; }
    void PauseMonitoring() override
    {
        calls << "pause";
        running = false;
    }
    void resumeTimers() override
    {
        calls << "resume";
        running = true;
    }
};

// Members are built in declaration order, and state takes its paths from root, so root has to stay
// first. Each test gets a fresh temporary folder, which QTemporaryDir removes with the fixture.
struct BatchDialogTest : ::testing::Test {
    QTemporaryDir root;
    ws::WorkstationState state{root.path(), root.filePath("veltrano.INI")};
    FakeMonitoring monitoring;

    // Makes an empty file, with its parent folders, below the temporary root. The path comes back
    // with native separators because the tests compare it with dump lines of the log.
    QString touch(const QString &relative)
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return QDir::toNativeSeparators(path);
    }
    // Finds a control by its object name rather than its caption, so a lookup of "Button1" still
    // works after its text changes from "Старт" to "Готово".
    template <class W>
    static W *child(BatchDialog &d, const char *name)
    {
        return namedControl<W>(d, QString::fromLatin1(name));
    }
};

// The coloured stretches of the log, one "line:column text colour" each.
QStringList colouredRuns(const QTextEdit *log)
{
    QStringList runs;
    // A text block is one line of the log, and its fragments are the stretches that share one
    // character format. A coloured word inside a line is therefore a fragment of its own.
    for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment piece = it.fragment();
            // Text in the default colour has no foreground property and is skipped. A fragment's
            // position counts from the start of the document, so the block's own position is taken
            // off: a fragment at 45 in a block that starts at 30 is column 15. The two strings go
            // into one arg() call, so a percent sign in the logged text is not taken for a
            // placeholder.
            if (piece.charFormat().hasProperty(QTextFormat::ForegroundBrush))
                runs << QStringLiteral("%1:%2 %3 %4")
                            .arg(block.blockNumber())
                            .arg(piece.position() - block.position())
                            .arg(piece.text(), piece.charFormat().foreground().color().name());
        }
    return runs;
}

// The log's rule per line: its first "Ok" green, else its first "Error" red. The rule
// looks at the whole line, and a dump's path runs through a temporary folder whose
// random name may itself hold "Ok", so the stretch expected follows the line's text.
QStringList expectedRuns(const QStringList &lines)
{
    QStringList runs;
    for (int i = 0; i < lines.size(); ++i) {
        // "Ok" is looked for first and "Error" is the fallback, so a line gives at most one
        // stretch. A line with neither word, such as the heading, fails the contains() check below
        // and adds nothing.
        const bool ok = lines[i].contains(QLatin1String("Ok"));
        const QString word = ok ? QStringLiteral("Ok") : QStringLiteral("Error");
        if (lines[i].contains(word))
            runs << QStringLiteral("%1:%2 %3 %4").arg(i).arg(lines[i].indexOf(word)).arg(word, ok ? "#008000" : "#ff0000");
    }
    return runs;
}

} // namespace

// Follows one run from the disabled start button to the closing click. The stub steps make one
// dump succeed and one fail, and the log, summary, colours and monitoring calls are then checked
// against that.
TEST_F(BatchDialogTest, PrintRunLogsEachDumpAndTheSummary)
{
    // With day 25 and 10 March 2024 as today, the last period that has ended runs from 25 January
    // to 24 February; the one that starts on 25 February is still open.
    state.settings.print.Day = 25;
    state.settings.names.Src.clear();
    BatchDialog dialog(state, monitoring, nullptr, QDate(2024, 3, 10));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Пакетная обработка"));
    EXPECT_EQ(child<QLineEdit>(dialog, "Edit1")->text(), QStringLiteral("25.01.24"));
    EXPECT_EQ(child<QLineEdit>(dialog, "Edit2")->text(), QStringLiteral("24.02.24"));
    EXPECT_EQ(dialog.state().from, QDate(2024, 1, 25));
    // No source folder yet: "Старт" stays off.
    EXPECT_FALSE(child<QPushButton>(dialog, "Button1")->isEnabled());

    // The second name has its extension in capitals and must be taken as a dump too, while
    // "3.dvz.bak" must not. That is why the summary counts two files out of three.
    const QString good = touch("in/1.dvz"), bad = touch("in/2.DVZ");
    touch("in/3.dvz.bak");
    // Stands in for the folder dialog, so the click below returns at once. A source folder has to
    // exist already, hence canCreate is expected to be false; the target folder in the next test
    // is asked for with true.
    dialog.chooseFolder = [&](const QString &prompt, const QString &, bool canCreate) {
        EXPECT_EQ(prompt, QStringLiteral("Выберите пакетную папку:"));
        EXPECT_FALSE(canCreate);
        return root.filePath("in") + "/";
    };
    // The browse buttons are told apart by their place among the dialog's push buttons: 0 is the
    // source's and 1 the target's. Adding a push button ahead of them would shift these indexes.
    dialog.findChildren<QPushButton *>().value(0)->click();   // the source's "Выбрать..."
    EXPECT_EQ(state.settings.names.Src, root.filePath("in") + "/");
    EXPECT_TRUE(child<QPushButton>(dialog, "Button1")->isEnabled());

    QStringList printedFor;
    // For printing, the decoder writes into the Temp folder of the installation and not into a
    // folder chosen by the operator.
    dialog.steps.convert = [&](const QString &dump, const QString &out) {
        EXPECT_EQ(out, root.filePath("Temp"));
        printedFor << QFileInfo(dump).fileName();
        // The code returned is an index into resultTexts, set below: 5 picks its sixth entry, the
        // text expected under the failed dump.
        return QFileInfo(dump).fileName() == "2.DVZ" ? 5 : 0;
    };
    dialog.steps.print = [&] {
        // The report printing reads the period from the dialog's state.
        EXPECT_EQ(dialog.state().to, QDate(2024, 2, 24));
        return 0;
    };
    dialog.steps.resultTexts = {"ok", "unknown", "no data", "dates", "cancelled", "Ошибка открытия файла"};
    // The whole run takes place inside this click, so the checks that follow need no waiting.
    child<QPushButton>(dialog, "Button1")->click();
    EXPECT_EQ(child<QLabel>(dialog, "Label3")->text(), QStringLiteral("Обработано файлов: 2       Ошибок: 1"));
    EXPECT_EQ(child<QPushButton>(dialog, "Button1")->text(), QStringLiteral("Готово"));
    const QStringList log = child<QTextEdit>(dialog, "RichEdit1")->toPlainText().split('\n');
    // Five lines: the heading, one for each of the two dumps, the result text under the failed
    // one, and the summary.
    ASSERT_EQ(log.size(), 5);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("===== Пакетная обработка ")));
    EXPECT_TRUE(log.contains(good + " Ok"));
    // The failed dump is searched for, so the test does not depend on the order in which the
    // folder is read. Index 0 is the heading and -1 means not found, and the check below rejects
    // both.
    const int failed = int(log.indexOf(bad + " Error"));
    ASSERT_GT(failed, 0);
    EXPECT_EQ(log.value(failed + 1), QStringLiteral("Ошибка открытия файла"));
    EXPECT_EQ(log[4], QStringLiteral("===== Обработано файлов: 2       Ошибок: 1 ====="));
    // One coloured word per dump line: " Ok" green, " Error" red (when the folder's
    // path holds neither word).
    const QStringList runs = colouredRuns(child<QTextEdit>(dialog, "RichEdit1"));
    EXPECT_EQ(runs, expectedRuns(log));
    EXPECT_EQ(runs.size(), 2);
    // The end of the run does not resume monitoring: it stays paused while the finished log is on
    // screen, until the dialog is closed.
    EXPECT_EQ(monitoring.calls, QStringList{"pause"});

    // "Готово" closes and monitoring runs again.
    child<QPushButton>(dialog, "Button1")->click();
    EXPECT_EQ(monitoring.calls, (QStringList{"pause", "resume"}));
    // Closing also puts the button back to its first caption, ready for another run.
    EXPECT_EQ(child<QPushButton>(dialog, "Button1")->text(), QStringLiteral("Старт"));
}

TEST_F(BatchDialogTest, ConvertNeedsATargetAndCancelStopsTheRun)
{
    state.settings.names.Src = root.filePath("in") + "/";
    state.settings.names.Dst.clear();
    touch("in/a.dvz");
    touch("in/b.dvz");
    BatchDialog dialog(state, monitoring);
    // Index 1 is the mode that converts into a target folder. Without a target the source alone is
    // not enough to start.
    child<QComboBox>(dialog, "ComboBox1")->setCurrentIndex(1);
    EXPECT_FALSE(child<QPushButton>(dialog, "Button1")->isEnabled());
    // Writing the setting directly does not refresh the button; the click on the browse button
    // below does, and it is what the next assertion relies on.
    state.settings.names.Dst = root.filePath("out") + "/";
    dialog.chooseFolder = [&](const QString &prompt, const QString &, bool canCreate) {
        EXPECT_EQ(prompt, QStringLiteral("Выберите целевую папку:"));
        EXPECT_TRUE(canCreate);
        return root.filePath("out") + "/";
    };
    dialog.findChildren<QPushButton *>().value(1)->click();   // the target's "Выбрать..."
    ASSERT_TRUE(child<QPushButton>(dialog, "Button1")->isEnabled());
    int converted = 0;
    dialog.steps.convert = [&](const QString &, const QString &out) {
        EXPECT_EQ(out, root.filePath("out") + "/");
        ++converted;
        // The cancel arrives from inside the decoding step, while the run is still on the stack.
        // The dump in hand is finished and counted, and the loop ends before the second one, which
        // gives one conversion and one processed file.
        child<QPushButton>(dialog, "Button2")->click();   // "Отмена" while the first dump decodes
        return 0;
    };
    child<QPushButton>(dialog, "Button1")->click();
    EXPECT_EQ(converted, 1);
    EXPECT_EQ(dialog.state().filesProcessed, 1);
    EXPECT_EQ(child<QLabel>(dialog, "Label3")->text(), QStringLiteral("Обработано файлов: 1       Ошибок: 0"));
}

// A path that holds "Ok" takes the colour: the first "Ok" of the new text is green even
// on a failed dump's line, whose "Error" then stays uncoloured.
TEST_F(BatchDialogTest, AnOkInTheDumpsPathIsColouredInsteadOfItsError)
{
    // Both folders are set before the dialog is built, so no browsing is needed here. "Okna" puts
    // an "Ok" into the path of each dump line.
    state.settings.names.Src = root.filePath("Okna") + "/";
    state.settings.names.Dst = root.filePath("out") + "/";
    touch("Okna/a.dvz");
    touch("Okna/b.dvz");
    BatchDialog dialog(state, monitoring);
    child<QComboBox>(dialog, "ComboBox1")->setCurrentIndex(1);
    dialog.steps.convert = [](const QString &dump, const QString &) { return dump.endsWith("b.dvz") ? 1 : 0; };
    child<QPushButton>(dialog, "Button1")->click();
    auto *log = child<QTextEdit>(dialog, "RichEdit1");
    const QStringList lines = log->toPlainText().split('\n');
    // The heading, two dump lines and the summary; here no result text follows the failed dump.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.contains(QDir::toNativeSeparators(root.filePath("Okna/b.dvz")) + " Error"));
    const QStringList runs = colouredRuns(log);
    EXPECT_EQ(runs, expectedRuns(lines));
    // Two stretches must exist before the absence of red means anything, since an empty list would
    // pass the next check as well.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_FALSE(runs.join('|').contains("#ff0000")) << runs.join('|').toStdString();
}

TEST_F(BatchDialogTest, TheFolderDialogCreatesTheNextFreeNewFolder)
{
    ScriptedPrompter prompts;
    setPrompter(&prompts);
    // "Новая папка" is taken beforehand, so the first free name is the one with "(2)".
    ASSERT_TRUE(QDir(root.path()).mkpath("base/Новая папка"));
    FolderDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Обзор папок"));
    dialog.setFolder(root.filePath("base"));
    EXPECT_EQ(dialog.folder(), root.filePath("base") + "/");
    // The name offered is the first free one; the operator keeps it.
    prompts.inputs = {QStringLiteral("Новая папка(2)")};
    auto *create = namedControl<QPushButton>(dialog, "Button1");
    ASSERT_TRUE(create);
    EXPECT_EQ(create->text(), QStringLiteral("Создать папку..."));
    create->click();
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("Создать папку"));
    EXPECT_EQ(prompts.asked[0].text, root.filePath("base") + "/");
    EXPECT_TRUE(QFileInfo(root.filePath("base/Новая папка(2)")).isDir());
    // The dialog moves into the folder it has just made, so the second click would create inside
    // that one.
    EXPECT_EQ(dialog.folder(), root.filePath("base/Новая папка(2)") + "/");
    // Cancelled: nothing made.
    create->click();
    // The single scripted input was used by the first click. The second question finds none left,
    // which counts as a cancel.
    EXPECT_EQ(prompts.asked.size(), 2);
    EXPECT_EQ(dialog.folder(), root.filePath("base/Новая папка(2)") + "/");
    EXPECT_EQ(QDir(root.filePath("base/Новая папка(2)")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    // prompts is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    setPrompter(nullptr);
}

TEST_F(BatchDialogTest, TheCalendarSetsADateBelowThePeriodAndTheEmptyEdgeAndKeepsItsDay)
{
    state.settings.print.Day = 25;
    BatchDialog dialog(state, monitoring, nullptr, QDate(2024, 3, 10));
    dialog.show();
    auto *edit1 = child<QLineEdit>(dialog, "Edit1");
    auto *edit2 = child<QLineEdit>(dialog, "Edit2");
    edit2->clear();
    QDate opened;
    QPoint at;
    bool seen = false;
    // The handler has to be armed before the click, because the click does not return until the
    // calendar closes. It notes the date and position while the window is open, and they are
    // compared afterwards.
    whenModal<CalendarDialog>(
        [&](CalendarDialog *c) {
            opened = c->date();
            at = c->pos();
            c->setDate(QDate(2024, 2, 3));
            namedControl<QPushButton>(*c, "Button1")->click();
        },
        &seen);
    child<QToolButton>(dialog, "SpeedButton1")->click();
    ASSERT_TRUE(seen);
    EXPECT_EQ(opened, QDate(2024, 1, 25));   // the edit's date
    auto *period = edit1->parentWidget();
    // The calendar stands 28 pixels left of the edit and level with the lower edge of the widget
    // that holds the period.
    EXPECT_EQ(at, QPoint(edit1->mapToGlobal(QPoint(-28, 0)).x(), period->mapToGlobal(QPoint(0, period->height())).y()));
    EXPECT_EQ(edit1->text(), QStringLiteral("03.02.24"));
    // February 2024 has 29 days, so choosing 3 February as the start fills in 29 February as the
    // end.
    EXPECT_EQ(edit2->text(), QStringLiteral("29.02.24"));   // the empty "по" gets the month's last day
    EXPECT_EQ(dialog.state().from, QDate(2024, 2, 3));
    EXPECT_EQ(dialog.state().to, QDate(2024, 2, 29));
    // The day of the chosen start date becomes the period day in the settings, replacing 25.
    EXPECT_EQ(state.settings.print.Day, 3);

    // "Отмена" leaves the dates alone.
    seen = false;
    whenModal<CalendarDialog>([](CalendarDialog *c) { namedControl<QPushButton>(*c, "Button2")->click(); }, &seen);
    child<QToolButton>(dialog, "SpeedButton2")->click();
    ASSERT_TRUE(seen);
    EXPECT_EQ(edit2->text(), QStringLiteral("29.02.24"));
}

TEST_F(BatchDialogTest, TheLogIsSavedAsCp1251LinesAndAFailedSaveIsTold)
{
    ScriptedPrompter prompts;
    setPrompter(&prompts);
    state.settings.names.Src = root.filePath("in") + "/";
    touch("in/a.dvz");
    BatchDialog dialog(state, monitoring);
    dialog.steps.convert = [](const QString &, const QString &) { return 0; };
    dialog.steps.print = [] { return 0; };
    child<QPushButton>(dialog, "Button1")->click();
    auto *log = child<QTextEdit>(dialog, "RichEdit1");
    // The command is found by its object name among the log's children, and it must also be in the
    // log's action list, not merely exist.
    QAction *saveAs = log->findChild<QAction *>("SaveAs");
    ASSERT_TRUE(saveAs);
    EXPECT_EQ(saveAs->text(), QStringLiteral("Сохранить как..."));
    EXPECT_TRUE(log->actions().contains(saveAs));

    const QString target = root.filePath("log.txt");
    dialog.chooseSaveFile = [&] { return target; };
    saveAs->trigger();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // Splitting at LF leaves the CR on each line, so the checks below see it. Heading, dump and
    // summary, each with its line end, give three parts and an empty fourth.
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 4);   // three lines, each ended by CR LF
    EXPECT_TRUE(lines[0].startsWith("===== \xcf\xe0\xea\xe5\xf2\xed\xe0\xff "));   // "Пакетная" in 1251
    EXPECT_EQ(lines[1], QDir::toNativeSeparators(root.filePath("in/a.dvz")).toLocal8Bit() + " Ok\r");
    EXPECT_TRUE(lines[2].endsWith(" =====\r"));
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_TRUE(prompts.asked.isEmpty());

    // A folder that does not exist: told, nothing written.
    dialog.chooseSaveFile = [&] { return root.filePath("missing/log.txt"); };
    saveAs->trigger();
    EXPECT_EQ(prompts.asked.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(root.filePath("missing/log.txt")));
    // Cancelled: nothing asked.
    dialog.chooseSaveFile = [] { return QString(); };
    saveAs->trigger();
    // The count stays at one: neither the good save nor the cancelled one adds a message to that
    // of the failed save.
    EXPECT_EQ(prompts.asked.size(), 1);
    setPrompter(nullptr);
}
