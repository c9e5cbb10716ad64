// The archive processing window ArchiveProcessingWindow and the period dialogs on the offscreen
// platform: the controls follow the workspace, the operator's presses reach it.
#include "database/dispatcherdb.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/russianlanguage.h"
#include "platform/testing/namedcontrol.h"
#include "workstation/app/reports/archiveprocessingwindow.h"
#include "workstation/app/reports/perioddialogwindows.h"
#include "workstation/app/reports/processingcharts.h"
#include "workstation/reports/exportworkbook.h"
#include "workstation/reports/tests/reportfixture.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFileDialog>
#include <QLocale>
#include <QTranslator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace reports;
using namespace reports::testing;

namespace {

// Exercises the archive processing window and its period, calendar and chart companions with
// simulated mouse input, then reads the results back from named controls, grids and recorded
// prompts. The fixture writes a small set of archive tables and installs a scripted prompter, so
// message and input boxes are answered and logged instead of blocking. Tests that open a modal
// dialog must arm whenModal before the press, because the press does not return until the dialog
// closes. Clock, locale, translators, prompter and environment variables are process-wide, so a
// test that replaces one puts it back. Screenshots are written only when VELTRANO_SCREENSHOTS
// names a directory.
void saveScreenshot(QWidget &w, const char *name)
{
    const QString shots = qEnvironmentVariable("VELTRANO_SCREENSHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        w.grab().save(shots + QLatin1Char('/') + QString::fromLatin1(name));
    }
}

// Runs `act` on the next modal dialog of type W once it shows.
template <typename W>
void whenModal(const std::function<void(W *)> &act, bool *seen)
{
    // A modal dialog runs its own event loop inside the call that opened it, so the action has to
    // come from a timer served by that loop. Polling goes on until the active modal widget is a W;
    // a modal widget of another type is left alone.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act, seen] {
        if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget())) {
            // The timer stops before the action runs, since the action may process events itself
            // and must not be started twice. The flag is reached through a pointer, so the
            // caller's variable has to outlive the dialog.
            timer->stop();
            timer->deleteLater();
            *seen = true;
            act(w);
        }
    });
    timer->start(5);
}

class ProcessingWindow : public ReportFixture {
protected:
    ProcessingWindow()
    {
        const QStringList rows = {tableRow("01.03.24", "", {}), tableRow("02.03.24", "", {})};
        writeTable(0, 24, {tableRow("01.03.24", "00:00", {{23, " 0"}})});
        writeTable(8, 24, rows);
        writeTable(9, 16, rows);
        // Table 32 is the one the window selects for the events kind; the rows of the other tables
        // cover only 1 and 2 March 2024, which is where the period dates expected below come from.
        writeTable(32, 24, {"01.03.24;10:00:00;1;Н;5;Обрыв;ТС1;1;"});
        setPrompter(&prompts);
    }
    // The destructor body runs before the members are destroyed, so the installed pointer is
    // withdrawn while prompts still exists.
    ~ProcessingWindow() override { setPrompter(nullptr); }

    // isHidden reads the widget's own state, whereas isVisible also depends on its parents, so
    // this works for a control inside a page that is not showing.
    bool hidden(ArchiveProcessingWindow &f, const char *name) { return namedControl<QWidget>(f, name)->isHidden(); }
    void click(ArchiveProcessingWindow &f, const char *name) { QTest::mouseClick(namedControl<QWidget>(f, name), Qt::LeftButton); }
    // A press on the report grid's cell.
    void press(ArchiveProcessingWindow &f, Cell at, Qt::MouseButton button = Qt::LeftButton)
    {
        // visualRect gives viewport coordinates and a table view takes its mouse events through
        // the viewport, so the press goes there and not to the view. Only a press is sent, without
        // a release: the grid is expected to react to the press alone.
        QTableView *v = f.gridView(GridId::Report);
        const QRect cell = v->visualRect(v->model()->index(at.row, at.column));
        QTest::mousePress(v->viewport(), button, {}, cell.center());
    }

    ScriptedPrompter prompts;
};

TEST_F(ProcessingWindow, OnlyTheMetersHeatSystemsAreShownAndTheEventsKindDisablesTheStatements)
{
    ArchiveProcessingWindow f(state, schemes);
    open(f);
    f.show();
    EXPECT_FALSE(hidden(f, "Panel8"));
    EXPECT_FALSE(hidden(f, "Panel9"));
    // The fixture's meter has two heat systems, so only the first two of the panels 8 to 15 stay.
    for (int p = 10; p <= 15; ++p)
        EXPECT_TRUE(namedControl<QWidget>(f, QStringLiteral("Panel%1").arg(p))->isHidden()) << p;
    EXPECT_TRUE(namedControl<QRadioButton>(f, "RadioButton4")->isChecked());
    EXPECT_EQ(namedControl<QRadioButton>(f, "RadioButton5")->text(), "ГВС");
    EXPECT_EQ(namedControl<QLineEdit>(f, "Edit18")->text(), "М[2зв]");
    EXPECT_TRUE(namedControl<QWidget>(f, "ToolButton2")->isEnabled());
    click(f, "RadioButton3");
    EXPECT_EQ(f.tableIndex(), 32);
    EXPECT_FALSE(namedControl<QWidget>(f, "ToolButton2")->isEnabled());
    EXPECT_FALSE(namedControl<QWidget>(f, "tbtLoren")->isEnabled());
    EXPECT_TRUE(namedControl<QRadioButton>(f, "RadioButton3")->isChecked());
    EXPECT_FALSE(namedControl<QRadioButton>(f, "RadioButton2")->isChecked());
    // The heat system buttons form a group of their own beside the kind buttons. The selected
    // index counts from zero: RadioButton4 is the first system, so RadioButton5 gives 1.
    click(f, "RadioButton5");
    EXPECT_TRUE(namedControl<QRadioButton>(f, "RadioButton5")->isChecked());
    EXPECT_FALSE(namedControl<QRadioButton>(f, "RadioButton4")->isChecked());
    EXPECT_EQ(f.selectedHeatSystem(), 1);
    f.grab().save(dir.filePath("form2.png"));
    f.reject();
}

// A dump's facts, as the archive opening hands them over, appear in the controls their
// documented names give: the operator's view of the meter, the kinds and heat systems.
TEST_F(ProcessingWindow, ADumpsFactsAppearInTheirDocumentedControls)
{
    ArchiveProcessingWindow f(state, schemes);
    ws::ArchiveWindowFacts facts;
    facts.tables = tables_.ArchiveTablePaths;
    facts.meterNumber = QStringLiteral("500");
    facts.modelName = QStringLiteral("Дравел");
    facts.meterType = QStringLiteral("Дравел");
    facts.softwareVersion = QStringLiteral("06.55");
    facts.readDate = QStringLiteral("14.03.24");
    // Eight schemes answer to Panel8 to Panel15. The third is "Нет", so Edit20 shows that word
    // while Panel10 is hidden; the second, "М[1з]", keeps Panel9.
    facts.schemes = {"М[2зв]", "М[1з]", "Нет", "Нет", "Нет", "Нет", "Нет", "Нет"};
    facts.heatSystemCaptions = {"ЦО", "ГВС", "", ""};
    facts.heatSystemNames = {"Котельная", "", "", ""};
    // This flag goes with the " !" expected after "Суточный" in the caption of RadioButton2.
    facts.dailyCut = true;
    facts.hourlyRecords = 24;
    facts.dailyRecords = 2;
    facts.eventRecords = 1;
    facts.configuration = QStringList{"Конфигурация тепловых систем", "1 G1=1"};
    f.showDump(facts);
    f.show();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Обработка архива счетчика № 500 (Дравел)"));
    const struct {
        // Edit7, Edit8 and Edit5 expect dates that are not set in the facts: they match the first
        // and last rows of the fixture's tables, whose paths are handed over in facts.tables.
        const char *name, *text;
    } edits[] = {{"Edit14", "Дравел"}, {"Edit16", "06.55"}, {"Edit17", "14.03.24"}, {"Edit18", "М[2зв]"},
                 {"Edit19", "М[1з]"},  {"Edit20", "Нет"},   {"Edit11", "24"},       {"Edit12", "2"},
                 {"Edit13", "1"},      {"Edit7", "01.03.24"}, {"Edit8", "02.03.24"}, {"Edit5", "01.03.24"}};
    for (const auto &e : edits) {
        // The null check lets the loop go on to the remaining controls when one is not found.
        if (const QLineEdit *edit = namedControl<QLineEdit>(f, e.name)) {
            EXPECT_EQ(edit->text(), QString::fromUtf8(e.text)) << e.name;
        }
    }
    const struct {
        const char *name, *text;
    } captions[] = {{"RadioButton1", "Часовой"}, {"RadioButton2", "Суточный !"}, {"RadioButton3", "События"},
                    {"RadioButton4", "ЦО"},      {"RadioButton5", "ГВС"}};
    for (const auto &c : captions) {
        if (const QRadioButton *radio = namedControl<QRadioButton>(f, c.name)) {
            EXPECT_EQ(radio->text(), QString::fromUtf8(c.text)) << c.name;
        }
    }
    EXPECT_EQ(namedControl<QLabel>(f, "StaticText1")->text(), QStringLiteral(" - Котельная"));
    EXPECT_EQ(namedControl<QPlainTextEdit>(f, "Memo1")->toPlainText(), QStringLiteral("Конфигурация тепловых систем\n1 G1=1"));
    EXPECT_TRUE(namedControl<QRadioButton>(f, "RadioButton2")->isChecked());
    for (const char *monthly : {"RadioButton12", "RadioButton13", "Edit1", "Edit2", "Edit3", "Edit4", "Edit26", "Edit27"})
        EXPECT_TRUE(hidden(f, monthly)) << monthly;
    EXPECT_TRUE(hidden(f, "Panel10"));
    EXPECT_FALSE(hidden(f, "Panel9"));
    f.reject();
}

TEST_F(ProcessingWindow, AnEditedCaptionSurvivesAKindSwitchAndAnArrowCaptionRevertsFirst)
{
    ArchiveProcessingWindow f(state, schemes);
    open(f);
    f.show();
    namedControl<QToolButton>(f, "ToolButton1")->click();
    ASSERT_TRUE(f.gridView(GridId::Report)->isVisible());
    EXPECT_TRUE(namedControl<QWidget>(f, "ComboBox3")->isVisible());
    // The scripted answer is queued before the press, because the input box is asked for during
    // the press.
    prompts.inputs = {QStringLiteral("Тепло, Гкал")};
    press(f, Cell{1, 2});
    EXPECT_EQ(f.grid(GridId::Report).cell(Cell{1, 2}), "Тепло, Гкал");
    // Captions are kept per archive kind: the hourly kind still shows its own "Имя2", and
    // returning to the daily kind brings the edited text back. A single shared set of captions
    // would fail one of these two checks.
    click(f, "RadioButton1");
    EXPECT_EQ(f.grid(GridId::Report).cell(Cell{1, 2}), "Имя2");
    click(f, "RadioButton2");
    EXPECT_EQ(f.grid(GridId::Report).cell(Cell{1, 2}), "Тепло, Гкал");
    // The grid and the view's model are read separately, since a restored grid cell is of no use
    // if the view still shows the old text.
    EXPECT_EQ(f.gridView(GridId::Report)->model()->data(f.gridView(GridId::Report)->model()->index(1, 2)).toString(), "Тепло, Гкал");
    // "->" goes back to the settings' name before the input box asks (cancelled here).
    f.grid(GridId::Report).setCell(Cell{1, 4}, QStringLiteral("->M2"));
    // Dropping the earlier requests makes the count below cover this press only. The one queued
    // answer is already used up, so this request ends as a cancel and the reverted name stays.
    prompts.asked.clear();
    press(f, Cell{1, 4});
    EXPECT_EQ(f.grid(GridId::Report).cell(Cell{1, 4}), "Имя4");
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].caption, "Изменить параметр");
    // The flag row toggles with a press.
    const QString flag = f.grid(GridId::Report).cell(Cell{2, 3});
    press(f, Cell{2, 3});
    EXPECT_NE(f.grid(GridId::Report).cell(Cell{2, 3}), flag);
    f.grab().save(dir.filePath("form2-settings.png"));
    f.reject();
}

TEST_F(ProcessingWindow, EachSettingsPageShowsOnlyItsOwnGroups)
{
    ArchiveProcessingWindow f(state, schemes);
    open(f);
    f.show();
    namedControl<QToolButton>(f, "ToolButton1")->click();
    // The groups of each page of ComboBox3: "Отчет", "График", "Справка", "Конфигурация".
    const std::vector<std::vector<const char *>> pages = {
        {"GroupBox5", "GroupBox6", "GroupBox4"}, {"GroupBox7", "GroupBox8"}, {"GroupBox9"}, {"GroupBox10"}};
    for (int page = 0; page < int(pages.size()); ++page) {
        f.showSettingsPage(page);
        // Pending layout and show events are handled before visibility is read.
        QCoreApplication::processEvents();
        for (int other = 0; other < int(pages.size()); ++other)
            for (const char *name : pages[size_t(other)]) {
                const bool visible = namedControl<QWidget>(f, name)->isVisible();
                // GroupBox8 is exempt only on its own page; on the other pages it must be hidden
                // like the rest.
                if (other != page) {
                    EXPECT_FALSE(visible) << page << " " << name;
                } else if (qstrcmp(name, "GroupBox8") != 0) {   // the event codes show for the events kind only
                    EXPECT_TRUE(visible) << page << " " << name;
                }
            }
    }
    f.showSettingsPage(0);
    QCoreApplication::processEvents();
    saveScreenshot(f, "veltrano-processing-settings.png");
    f.reject();
}

TEST_F(ProcessingWindow, TheCalendarAndTheSaveDialogSpeakRussian)
{
    // A default-constructed QLocale copies the current default, so it has to be taken before the
    // language switch to be restorable at the end.
    const QLocale kept;
    ASSERT_TRUE(useRussianLanguage(*qApp));
    {
        // The inner scope destroys both dialogs before the translators are removed, so they never
        // see the language change back.
        CalendarDialog c;
        c.setDate(QDate(2024, 3, 14));
        c.show();
        QCoreApplication::processEvents();
        QStringList buttons;
        // The month name sits on one of the calendar's internal tool buttons, so all their texts
        // are collected and searched.
        for (QToolButton *b : c.calendar()->findChildren<QToolButton *>())
            buttons << b->text();
        EXPECT_TRUE(buttons.contains(QStringLiteral("март"))) << buttons.join(QLatin1Char('|')).toStdString();
        saveScreenshot(c, "veltrano-calendar.png");

        // The export's save dialog, as the preview's HTML button opens it.
        QFileDialog dialog(nullptr, QString(), dir.path(), QStringLiteral("HTML формат (*.html)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A native dialog would take its labels from the system; Qt's own takes them from the
        // installed translators. The ampersands removed below are keyboard mnemonics.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.resize(640, 420);
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.labelText(QFileDialog::Accept).remove(QLatin1Char('&')), QStringLiteral("Сохранить"));
        EXPECT_EQ(dialog.labelText(QFileDialog::Reject).remove(QLatin1Char('&')), QStringLiteral("Отмена"));
        saveScreenshot(dialog, "veltrano-file-dialog.png");
    }
    // The translators are found as direct children of the application. findChildren returns a
    // separate list, so deleting them does not disturb the loop.
    for (QTranslator *t : qApp->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    QLocale::setDefault(kept);
}

TEST_F(ProcessingWindow, LoadingAnotherDumpNamesItsTypeByTheExtension)
{
    ArchiveProcessingWindow f(state, schemes);
    open(f);
    f.show();
    QString chosen;
    QStringList reloads;
    // The chooser captures chosen by reference, so assigning it before a press decides which file
    // that press picks.
    f.setDumpChooser([&](const QString &) { return chosen; });
    f.setReloader([&](const QString &, const QString &number, const QString &model, bool) {
        reloads << number + QLatin1Char(' ') + model;
        return 0;
    });
    for (const char *file : {"000123.dvz", "123.KM5"}) {
        chosen = dir.filePath(QString::fromLatin1(file));
        click(f, "ToolButton5");
    }
    // The number is the file name without its leading zeros and the model follows from the
    // extension: 000123.dvz gives "123 Дравел" and 123.KM5 gives "123 КМ-5".
    EXPECT_EQ(reloads, (QStringList{"123 Дравел", "123 КМ-5"}));
    EXPECT_TRUE(prompts.asked.isEmpty());
    const QString caption = f.windowTitle();
    state.ArchiveModelName = QStringLiteral("КМ-5");
    chosen = dir.filePath(QStringLiteral("123.zip"));
    click(f, "ToolButton5");
    // An unknown extension must stop before anything changes: one message, still two reloads, and
    // the same model name, caption and open window.
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Неизвестный тип счетчика"});
    EXPECT_EQ(reloads.size(), 2);
    EXPECT_EQ(state.ArchiveModelName, "КМ-5");
    EXPECT_EQ(f.windowTitle(), caption);
    EXPECT_TRUE(f.isVisible());
    f.reject();
}

// "График" opens the chart to the right of the processing window, at its top and as
// high; the event table opens below it, from its left.
TEST_F(ProcessingWindow, TheChartOpensToTheRightAndTheEventTableBelow)
{
    ArchiveProcessingWindow f(state, schemes);
    open(f);
    f.show();
    // The frame geometry is read only after the show events are processed, as the chart and table
    // positions are compared with it.
    QCoreApplication::processEvents();
    const QRect frame = f.frameGeometry();
    click(f, "ToolButton3");
    ProcessingCharts *charts = f.chartWindows();
    ASSERT_TRUE(charts->chart() && charts->chart()->isVisible()) << prompts.askedTexts().join('|').toStdString();
    const QRect chart = charts->chart()->geometry();
    // QRect::right() is left + width - 1, so the first free column is right() + 1: a frame at 0
    // that is 800 wide ends at 799 and the chart starts at 800. The same holds for bottom() below.
    EXPECT_EQ(chart.left(), frame.right() + 1);
    EXPECT_EQ(chart.top(), frame.top());
    EXPECT_EQ(chart.height(), frame.height());

    click(f, "RadioButton3");
    click(f, "ToolButton3");
    ASSERT_TRUE(charts->table() && charts->table()->isVisible()) << prompts.askedTexts().join('|').toStdString();
    const QRect table = charts->table()->geometry();
    EXPECT_EQ(table.left(), frame.left());
    EXPECT_EQ(table.top(), frame.bottom() + 1);
    f.reject();
}

TEST_F(ProcessingWindow, ThePeriodDialogOffersThePreviousMonthOrAMonthBack)
{
    ManualClock clock(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    setClock(&clock);
    ws::ArhivSection arhiv;
    arhiv.Day = 1;
    {
        // Day 1 offers the whole previous month, ending on the 29th because 2024 is a leap year.
        // The block ends this dialog before Day changes.
        PeriodDialog d(arhiv);
        EXPECT_EQ(d.fromText(), "01.02.24");
        EXPECT_EQ(d.toText(), "29.02.24");
    }
    arhiv.Day = 25;
    // Any stored day but 1 is not used as a date: with 25 the start is still 15.02.24, one month
    // before the clock's 15 March.
    PeriodDialog d(arhiv);
    EXPECT_EQ(d.fromText(), "15.02.24");
    EXPECT_EQ(d.toText(), "15.03.24");
    // Choosing 1 February for "с" stores day 1: the next start offers a whole month.
    bool seen = false;
    whenModal<CalendarDialog>(
        [](CalendarDialog *c) {
            c->calendar()->setSelectedDate(QDate(2024, 2, 1));
            namedControl<QPushButton>(*c, "Button1")->click();
        },
        &seen);
    namedControl<QToolButton>(d, "SpeedButton1")->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(d.fromText(), "01.02.24");
    // The dialog writes back into the section it was given, so the stored 25 has become 1.
    EXPECT_EQ(arhiv.Day, 1);
    // Cancel leaves both.
    seen = false;
    whenModal<CalendarDialog>([](CalendarDialog *c) { namedControl<QPushButton>(*c, "Button2")->click(); }, &seen);
    namedControl<QToolButton>(d, "SpeedButton2")->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(d.toText(), "15.03.24");
    setClock(nullptr);
}

// "Справка ЛОРЭН" on a desktop that names no program for workbooks (an empty XDG
// configuration): the window says where it saved the workbook.
TEST_F(ProcessingWindow, TheReferenceWorkbookSaysWhereItWentWhenNoProgramOpensIt)
{
    const QString connection = QStringLiteral("reference-window");
    ASSERT_TRUE(dispatcherdb::create(dir.filePath("codes.db")).ok);
    ASSERT_TRUE(dispatcherdb::open(dir.filePath("codes.db"), connection).ok);
    {
        // The query and the database handle live in a block so that both are gone before the
        // connection is closed; Qt expects no user of a connection to remain when it is removed.
        QSqlQuery q(QSqlDatabase::database(connection, false));
        ASSERT_TRUE(q.exec("INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\") VALUES (1, 'Отопление'), (2, 'ГВС')"));
    }
    state.connectionName = connection;
    QDir(dir.path()).mkpath("Program");
    ExcelBook book(1);
    // The template's cells hold placeholders in braces; {Отопление} and {ГВС} repeat the system
    // names just inserted into the database.
    book.sheet(1).Cells = {{{1, 3}, "{НРП}"}, {{1, 5}, "{ОРП}"}, {{2, 1}, "{ПП}"}, {{2, 2}, "{Отопление}"},
                           {{2, 3}, "{знач}"}, {{2, 5}, "{знач}"}, {{4, 1}, "{ПП}"}, {{4, 2}, "{ГВС}"},
                           {{4, 3}, "{знач}"}, {{4, 5}, "{знач}"}};
    ASSERT_TRUE(book.saveXlsx(dir.filePath("Program/Spravka.xlsx")));
    QTemporaryDir desktop;
    const QByteArray keys[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"};
    std::vector<std::pair<QByteArray, QByteArray>> kept;
    for (const QByteArray &key : keys) {
        // The old values are saved before the variables are pointed at an empty directory, where
        // no desktop file or association can be found. The current desktop's name is blanked too,
        // so it cannot select a configuration.
        kept.emplace_back(key, qgetenv(key.constData()));
        qputenv(key.constData(), key == "XDG_CURRENT_DESKTOP" ? QByteArray() : desktop.path().toLocal8Bit());
    }
    {
        // The window lives in its own block, so it is gone before the environment is restored and
        // the connection closed.
        ArchiveProcessingWindow f(state, schemes);
        open(f);
        f.show();
        click(f, "ToolButton6");
        f.reject();
    }
    for (const auto &[key, value] : kept)
        qputenv(key.constData(), value);
    // The name joins model, meter number, month and year: Дравел, 500, МАРТ2024.
    const QString saved = dir.filePath("Report/Дравел500МАРТ2024.xlsx");
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_EQ(prompts.askedTexts(),
              QStringList{"Справка сохранена в файл:\n" + QDir::toNativeSeparators(saved)
                          + "\nПрограмма для открытия книг Excel не найдена."});
    dispatcherdb::close(connection);
}

TEST_F(ProcessingWindow, ADoubleClickOnADayClosesTheCalendarAndOnTheMonthArrowNothing)
{
    CalendarDialog c;
    c.setDate(QDate(2024, 3, 14));
    c.show();
    QTest::qWait(0);
    auto *view = c.calendar()->findChild<QTableView *>("qt_calendar_calendarview");
    ASSERT_TRUE(view);
    QModelIndex day;
    // The search starts at row 1 because row 0 of the calendar's model holds the weekday names.
    // Day 20 is a good target: neighbouring months add only their last or first days to the grid,
    // so it appears once.
    for (int r = 1; r < view->model()->rowCount() && !day.isValid(); ++r)
        for (int col = 0; col < view->model()->columnCount(); ++col)
            if (view->model()->index(r, col).data().toString() == "20")
                day = view->model()->index(r, col);
    ASSERT_TRUE(day.isValid());
    auto *next = c.calendar()->findChild<QToolButton *>("qt_calendar_nextmonth");
    ASSERT_TRUE(next);
    QTest::mouseDClick(next, Qt::LeftButton);
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(c.result(), 0);
    // The arrow may have turned the page, so March is shown again before the cell found earlier is
    // used.
    c.setDate(QDate(2024, 3, 14));
    const QPoint at = view->visualRect(day).center();
    // A real double click begins with a single click, which selects the day; the double click then
    // accepts the dialog with that date.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(c.result(), int(QDialog::Accepted));
    EXPECT_EQ(c.date(), QDate(2024, 3, 20));
}

} // namespace
