// The settings dialog, the bands dialog, the notice window, the alarm lists and the
// modem window on the offscreen platform, driven through their controls.
#include "installation.h"
#include "operatormouse.h"
#include "platform/clock.h"
#include "platform/linethread.h"
#include "platform/prompter.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "simulators/hayesmodem.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/core/noticescheduler.h"
#include "workstation/app/alarmlists.h"
#include "workstation/app/bandsdialog.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/modemwindow.h"
#include "workstation/app/noticewindow.h"
#include "workstation/app/settingsdialog.h"
#include "workstation/core/autostart.h"
#include "workstation/core/modemsetup.h"
#include "workstation/core/secrettext.h"
#include "workstation/core/settingsdialogmodel.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

struct RecordingAutostart : ws::AutostartSwitch {
    QList<bool> calls;
    QString setAutostart(const QString &, bool on) override
    {
        calls << on;
        return QString();
    }
};

struct DialogTest : ::testing::Test {
    QTemporaryDir dir;
    ws::GlobalTables tables;
    std::unique_ptr<ws::WorkstationState> state;
    std::unique_ptr<ws::SettingsDialogModel> model;
    ScriptedPrompter prompts;
    RecordingAutostart autostart;

    void SetUp() override
    {
        ws::InitMainTables(tables);
        state = std::make_unique<ws::WorkstationState>(dir.path(), dir.filePath("veltrano.INI"), tables);
        model = std::make_unique<ws::SettingsDialogModel>(*state);
        setPrompter(&prompts);
    }
    void TearDown() override { setPrompter(nullptr); }

    template <typename W>
    W *find(QWidget *in, const char *name)
    {
        return namedControl<W>(*in, QString::fromLatin1(name));
    }
    QString lastMessage() const { return prompts.asked.isEmpty() ? QString() : prompts.asked.last().text; }

    // A click on a grid's cell where the cell is drawn.
    static void clickCell(QTableWidget *grid, int column, int row, Qt::MouseButton button = Qt::LeftButton)
    {
        clickWidget(grid->viewport(), button, grid->visualItemRect(grid->item(row, column)).center());
    }
};

} // namespace

TEST_F(DialogTest, TabsFollowTheMask)
{
    const struct {
        int mask;
        QList<int> shown;
    } cases[] = {{0xFFFF, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {0x2, {1}}, {0x180, {7, 8}}};
    for (const auto &c : cases) {
        SettingsDialog dialog(*model, c.mask, autostart, "/opt/v");
        auto *pages = find<QTabWidget>(&dialog, "PageControl1");
        ASSERT_EQ(pages->count(), 11);
        QList<int> shown;
        for (int i = 0; i < pages->count(); ++i) {
            EXPECT_EQ(pages->widget(i)->objectName(), QStringLiteral("TabSheet%1").arg(i + 1));
            if (pages->isTabVisible(i))
                shown << i;
        }
        EXPECT_EQ(shown, c.shown) << c.mask;
        EXPECT_EQ(pages->currentIndex(), c.shown.first());
    }
    SettingsDialog dialog(*model, 0xFFFF, autostart, "/opt/v");
    EXPECT_EQ(find<QTabWidget>(&dialog, "PageControl1")->tabText(10), "Для ВИС МВИТУ");
    EXPECT_EQ(dialog.windowTitle(), "Настройки");
}

TEST_F(DialogTest, OkRefusesBadNumbersOnTheirTab)
{
    const struct {
        const char *name;
        const char *edit;
        const char *text;
        bool fastMonitor;
        int tab;
        const char *message;
    } cases[] = {
        {"empty period", "Edit1", "", false, 0, "Проверьте параметры таймера"},
        {"negative notice period", "Edit3", "-1", false, 0, "Проверьте параметры таймера"},
        {"negative leak", "Edit7", "-5", false, 9, "Проверьте параметры ошибок"},
        {"leak not a number", "Edit7", "2%", false, 9, "Проверьте параметры ошибок"},
        {"fast monitoring without a meter", nullptr, "", true, 3, "Проверьте номер счетчика"},
    };
    for (const auto &c : cases) {
        SetUp();
        SettingsDialog dialog(*model, 0xFFFF, autostart, "/opt/v");
        if (c.edit)
            find<QLineEdit>(&dialog, c.edit)->setText(QString::fromUtf8(c.text));
        if (c.fastMonitor) {
            find<QCheckBox>(&dialog, "CheckBox2")->setChecked(true);
            find<QComboBox>(&dialog, "ComboBox1")->setCurrentText(QString());
        }
        dialog.show();
        find<QPushButton>(&dialog, "BitBtn1")->click();
        EXPECT_TRUE(dialog.isVisible()) << c.name;
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << c.name;
        EXPECT_EQ(find<QTabWidget>(&dialog, "PageControl1")->currentIndex(), c.tab) << c.name;
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(state->settings.timer.Period, 5) << c.name;
    }
}

TEST_F(DialogTest, OkStoresWhatTheControlsHold)
{
    SettingsDialog dialog(*model, 0xFFFF, autostart, "/opt/v");
    find<QLineEdit>(&dialog, "Edit1")->setText("0");
    find<QLineEdit>(&dialog, "Edit7")->setText("150");
    // The bands dialog has a CheckBox1 of its own: look on the module page.
    QWidget *modules = find<QWidget>(&dialog, "TabSheet2");
    find<QCheckBox>(modules, "CheckBox23")->click();   // autostart checks and locks the exchange box
    EXPECT_TRUE(find<QCheckBox>(modules, "CheckBox1")->isChecked());
    EXPECT_FALSE(find<QCheckBox>(modules, "CheckBox1")->isEnabled());
    find<QCheckBox>(&dialog, "CheckBox21")->setChecked(true);
    find<QCheckBox>(&dialog, "CheckBox29")->click();
    EXPECT_TRUE(find<QLineEdit>(&dialog, "MaskEdit5")->isEnabled());
    find<QLineEdit>(&dialog, "MaskEdit4")->setText("dispatcher");
    dialog.show();
    find<QPushButton>(&dialog, "BitBtn1")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(state->settings.timer.Period, 1);
    EXPECT_EQ(state->settings.error.Utechk, 100);
    EXPECT_TRUE(state->settings.obmen.F_autorun);
    EXPECT_TRUE(state->settings.obmen.F_obmen);
    EXPECT_FALSE(state->settings.form.F_Seven);
    EXPECT_EQ(state->settings.vis.login, "dispatcher");
    EXPECT_EQ(autostart.calls, QList<bool>{true});
}

TEST_F(DialogTest, PasswordPage)
{
    SettingsDialog dialog(*model, 0xFFFF, autostart, "/opt/v");
    auto *oldEdit = find<QLineEdit>(&dialog, "MaskEdit1");
    auto *newEdit = find<QLineEdit>(&dialog, "MaskEdit2");
    auto *confirm = find<QLineEdit>(&dialog, "MaskEdit3");
    auto *apply = find<QPushButton>(&dialog, "Button4");
    EXPECT_EQ(newEdit->echoMode(), QLineEdit::Password);

    const struct {
        const char *oldText, *newText, *confirmText, *message;
        Prompter::Icon icon;
    } steps[] = {
        {"", "abc", "abd", "Введенные оригинал и подтверждение пароля несовпадают. Повторите ввод.", Prompter::Critical},
        {"", "abc", "abc", "Пароль был успешно изменен.", Prompter::Information},
        {"ABC", "x", "x", "Введен неправильный пароль", Prompter::Critical},
        {"abc", "", "", "Пароль был успешно изменен.", Prompter::Information},
    };
    for (const auto &s : steps) {
        oldEdit->setText(QString::fromUtf8(s.oldText));
        newEdit->setText(QString::fromUtf8(s.newText));
        confirm->setText(QString::fromUtf8(s.confirmText));
        apply->click();
        EXPECT_EQ(lastMessage(), QString::fromUtf8(s.message)) << s.oldText << "/" << s.newText;
        EXPECT_EQ(prompts.asked.last().icon, s.icon);
        EXPECT_EQ(prompts.asked.last().caption, "Вельтрано");
    }
    EXPECT_TRUE(state->settings.sn.Identificator.isEmpty());
    // A password changed and then Cancel: it stays changed.
    oldEdit->setText("");
    newEdit->setText("q1");
    confirm->setText("q1");
    apply->click();
    dialog.reject();
    EXPECT_TRUE(ws::verifyStartupPassword(state->settings.sn.Identificator, "q1"));
}

TEST_F(DialogTest, ReportColumnOrderGrid)
{
    SettingsDialog dialog(*model, 0x180, autostart, "/opt/v");
    auto *grid = find<QTableWidget>(&dialog, "StringGrid2");
    ASSERT_EQ(grid->rowCount(), 24);
    ASSERT_EQ(grid->columnCount(), 4);
    EXPECT_EQ(grid->item(2, 0)->text(), "2");
    EXPECT_EQ(grid->item(2, 1)->text(), tables.ArchiveColumnNames[2]);
    EXPECT_TRUE(grid->item(0, 3)->text().isEmpty());

    // Row 2 down: rows 2 and 3 trade their columns; the decimals go with them.
    clickCell(grid, 0, 2);
    find<QToolButton>(&dialog, "SpeedButton14")->click();
    EXPECT_EQ(grid->item(3, 0)->text(), "2");
    EXPECT_EQ(grid->item(2, 0)->text(), "3");
    EXPECT_EQ(grid->item(3, 3)->text(), QString::number(tables.ColumnDecimals[2]));

    // A name typed for row 3, then offered by the name list for row 4.
    prompts.inputs = {"Тепло, Гкал"};
    clickCell(grid, 2, 3);
    EXPECT_EQ(grid->item(3, 2)->text(), "Тепло, Гкал");
    clickCell(grid, 2, 4, Qt::RightButton);
    auto *names = find<QComboBox>(&dialog, "ComboBox3");
    EXPECT_FALSE(names->isHidden());
    const int at = names->findText("Тепло, Гкал");
    ASSERT_GE(at, 0);
    names->setCurrentIndex(at);
    Q_EMIT names->activated(at);
    EXPECT_EQ(grid->item(4, 2)->text(), "Тепло, Гкал");
    EXPECT_TRUE(names->isHidden());

    // Decimals picked on a row take effect at once; the date row offers none.
    auto *accuracy = find<QComboBox>(&dialog, "cbAccuracy");
    clickCell(grid, 3, 0);
    EXPECT_TRUE(accuracy->isHidden());
    clickCell(grid, 3, 5);
    EXPECT_FALSE(accuracy->isHidden());
    Q_EMIT accuracy->activated(6);
    EXPECT_EQ(tables.ColumnDecimals[5], 6);
    EXPECT_EQ(grid->item(5, 3)->text(), "6");

    // "Восстановить": default order, names as stored, decimals kept.
    find<QPushButton>(&dialog, "Button5")->click();
    EXPECT_EQ(grid->item(3, 0)->text(), "3");
    EXPECT_EQ(grid->item(3, 2)->text(), state->settings.report.FieldNam[3]);
    EXPECT_EQ(grid->item(5, 3)->text(), "6");
    dialog.reject();
    EXPECT_EQ(tables.ColumnDecimals[5], 6);   // stays after Cancel
}

TEST_F(DialogTest, DecimalsLockedFromTheReportPreview)
{
    state->OptionsFromMain = false;
    ws::SettingsDialogModel locked(*state);
    SettingsDialog dialog(locked, 0x180, autostart, "/opt/v");
    clickCell(find<QTableWidget>(&dialog, "StringGrid2"), 3, 5);
    EXPECT_TRUE(find<QComboBox>(&dialog, "cbAccuracy")->isHidden());
}

TEST_F(DialogTest, RowHeightSnapsToItsBounds)
{
    SettingsDialog dialog(*model, 0x180, autostart, "/opt/v");
    auto *spin = namedControl<QSpinBox>(dialog, "CSpinEdit1");
    ASSERT_NE(spin, nullptr);
    spin->setValue(40);
    EXPECT_EQ(spin->value(), 32);
    spin->setValue(5);
    EXPECT_EQ(spin->value(), 8);
}

TEST_F(DialogTest, BandsDialogShiftsAndBoundsPercents)
{
    SettingsDialog dialog(*model, 0x180, autostart, "/opt/v");
    HotWaterBandsDialog *bands = dialog.bandsDialog();
    ASSERT_NE(bands, nullptr);
    auto *grid = find<QTableWidget>(bands, "StringGrid1");
    EXPECT_EQ(grid->item(6, 1)->text(), "ПО ТАРИФУ ХВС");
    EXPECT_EQ(grid->item(4, 0)->text(), "<45");

    // "Синхронно": band 2's day threshold 45 -> 47 moves every other threshold by 2.
    clickWidget(find<QCheckBox>(bands, "CheckBox1"));
    prompts.inputs = {"47"};
    clickCell(grid, 0, 4);
    EXPECT_EQ(prompts.asked.last().text, "Укажите температуру:");
    QStringList day, night;
    for (int r = 6; r >= 1; --r) {
        day << grid->item(r, 0)->text();
        night << grid->item(r, 2)->text();
    }
    EXPECT_EQ(day, (QStringList{"<42", "<44", "<47", "<50", "<53", "<56"}));
    EXPECT_EQ(night, (QStringList{"<42", "", "<45", "<48", "<51", "<54"}));

    // Percent: 150 is asked again, 12.5 is taken with the system's mark.
    prompts.asked.clear();
    prompts.inputs = {"150", "12.5"};
    clickCell(grid, 1, 1);
    EXPECT_EQ(prompts.asked.size(), 2);
    EXPECT_EQ(grid->item(1, 1)->text(), "12,5");
    // Not a number: the conversion message, the cell unchanged.
    prompts.inputs = {"abc"};
    clickCell(grid, 1, 2);
    EXPECT_EQ(lastMessage(), "'abc' is not a valid floating point value");
    EXPECT_EQ(grid->item(2, 1)->text(), "20");
    // The tariff cell and the headings do nothing.
    prompts.asked.clear();
    clickCell(grid, 1, 6);
    clickCell(grid, 0, 0);
    EXPECT_TRUE(prompts.asked.isEmpty());

    // OK stores the bands at once, whatever the settings dialog ends with.
    clickWidget(find<QPushButton>(bands, "Button1"));
    dialog.reject();
    EXPECT_EQ(state->settings.form.Dt1min, (std::array<int, 6>{42, 44, 47, 50, 53, 56}));
    EXPECT_FLOAT_EQ(state->settings.form.Pt1min[5], 12.5f);
    EXPECT_FLOAT_EQ(state->settings.form.Pt1min[0], 100.0f);
}

TEST_F(DialogTest, ModulePageChoosesAndRemovesPaths)
{
    SettingsDialog dialog(*model, 0x2, autostart, "/opt/v");
    QWidget *modules = find<QWidget>(&dialog, "TabSheet2");
    auto *grid = find<QTableWidget>(modules, "StringGrid1");
    EXPECT_TRUE(grid->isRowHidden(3));
    EXPECT_TRUE(grid->isColumnHidden(2));
    dialog.chooseFile = [this](const QString &, const QString &, const QString &) {
        return dir.filePath("Program/divivororur");
    };
    grid->setCurrentCell(4, 0);
    clickWidget(find<QPushButton>(modules, "Button1"));
    EXPECT_EQ(grid->item(4, 2)->text(), "Program/divivororur");
    EXPECT_EQ(grid->item(4, 0)->foreground().color(), QColor(Qt::red));   // the file is not there
    clickWidget(find<QPushButton>(modules, "Button2"));
    EXPECT_TRUE(grid->item(4, 2)->text().isEmpty());
    EXPECT_FALSE(find<QCheckBox>(modules, "CheckBox1")->isEnabled());
    EXPECT_TRUE(model->moduleChanged);
}

// ---- notice window and alarm lists ----

namespace {

struct RecordingNotices : ws::NoticeControl {
    QList<int> changed;
    int closed = 0;
    void signalRowChanged(int gridRow) override { changed << gridRow; }
    void noticeClosed() override { ++closed; }
    void setHeld(bool) override {}
    void restart() override {}
};

using MainWindowTools = InstallationTest;

// veltrano.INI as scripts/demo writes it for a 1024×768 screen (without the exchange
// program's start and the map, which this installation has not): a pass every 2 s,
// notices on with the default 30 s between rounds.
const QByteArray kDemoIni =
    "[Names]\r\nMon=Mon\\\r\n"
    "[Timer]\r\nPeriod=2\r\nConfig=3\r\nF_errmes=1\r\nF_errsnd=0\r\n"
    "[Form]\r\nF_SaveMon=1\r\nOtchetMY=1\r\nF_EmptyPipe=1\r\nInitMax=0\r\nLeft=900\r\nTop=0\r\nWidth=1024\r\n"
    "Height=768\r\n"
    "[Splitters]\r\nWdthP1=1004\r\nStr1_2=60\r\nStr1_3=90\r\nStr1_4=40\r\nStr1_5=85\r\nStr1_6=75\r\nStr1_7=65\r\n"
    "Str1_8=95\r\nStr1_10=80\r\nStr1_12=75\r\n";

} // namespace

TEST_F(MainWindowTools, SignallingListReportsAndNotices)
{
    inst.addHeatSystems(2);
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    RecordingNotices notices;
    w.setNoticeControl(&notices);
    // "Срабатывание сигнализации..." before any signalling row names what is missing.
    w.commands().alarms->trigger();
    ASSERT_FALSE(prompts.asked.isEmpty());
    EXPECT_EQ(prompts.asked.last().text, "Список сигнализации пуст: нет ВУ с отчетом о сигнализации");
    {
        QSqlDatabase db = QSqlDatabase::database(w.state().connectionName, false);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("INSERT INTO \"Список_ИБ\" (\"Код\", \"Номер_головы\", \"Улица\", \"Дом\", \"Number\", "
                           "\"Комментарий\", \"Состояние0\", \"Контроль\", \"Значение\", \"Индекс\") VALUES "
                           "(1, 17, 'Мира', '10', 89, 'Дверь', 'открыта', 1, 0, 2)"));
    }
    ASSERT_TRUE(w.alarmLists().refillSignallingList());
    auto *grid = namedControl<QTableWidget>(w, "StringGrid4");
    EXPECT_EQ(grid->item(1, 5)->text(), "открыта");
    // Every shown column holds its texts and caption whole.
    for (int c = 0; c < 6; ++c) {
        EXPECT_GT(grid->columnWidth(c), grid->fontMetrics().horizontalAdvance(grid->item(1, c)->text()) + 6) << c;
        EXPECT_GT(grid->columnWidth(c),
                  grid->horizontalHeader()->fontMetrics().horizontalAdvance(grid->horizontalHeaderItem(c)->text()))
            << c;
    }
    EXPECT_EQ(notices.changed, QList<int>{1});
    EXPECT_TRUE(w.alarmLists().signallingTabVisible());
    EXPECT_EQ(w.alarmLists().signallingRow(0).meterNumber, "89");
    EXPECT_TRUE(QFile::exists(inst.path("Signal/89.txt")));

    // "Срабатывание сигнализации..." for a meter without a report says so.
    grid->setCurrentCell(1, 0);
    QFile::remove(inst.path("Signal/89.txt"));
    w.commands().alarms->trigger();
    EXPECT_EQ(prompts.asked.last().text, "Файл отчета о сигнализации ВУ 89 не найден");

    // No change: nothing reported again.
    ASSERT_TRUE(w.alarmLists().refillSignallingList());
    EXPECT_EQ(notices.changed.size(), 1);

    // The notice window: "Нет" marks the heat system and reports the close.
    AlarmNoticeWindow *notice = w.alarmLists().noticeWindow();
    EXPECT_TRUE(w.state().AlarmWindowShown);
    ws::ErrorNotice e;
    e.recordIndex = 1;
    e.meterText = "Счетчик № 501";
    e.sound = false;
    w.alarmLists().showErrorNotice(e);
    EXPECT_TRUE(w.alarmLists().isNoticeVisible());
    EXPECT_EQ(notice->windowTitle(), "Обнаружена ошибка!");
    namedControl<QPushButton>(*notice, "Button2")->click();
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(w.state().meters.shown[1].AlarmAcknowledged);
    EXPECT_FALSE(w.state().settings.timer.F_errsnd);
    EXPECT_EQ(notices.closed, 1);
    w.close();
}

TEST_F(MainWindowTools, ErrorsListRowsAndTab)
{
    inst.addHeatSystems(3);
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    ws::MeterStateSets &m = w.state().meters;
    m.shown[0].StateText = "Норма";
    m.shown[1].StateText = "ОШИБКА";
    m.shown[1].NoAnswer = false;
    m.shown[1].ControlMask = 0;   // a new heat system has the W check off
    m.shown[1].HeatCounted = true;
    m.shown[1].W = 0.5f;
    m.shown[1].Wmin = 1;
    m.shown[1].Wmax = 2;
    m.shown[2].StateText = "Договор";
    w.alarmLists().RefreshGroupsAndErrors(QString());
    auto *grid = namedControl<QTableWidget>(w, "StringGrid3");
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(1, 1)->text(), "1");
    EXPECT_EQ(grid->item(1, 13)->text(), "О0,50000");
    EXPECT_FALSE(grid->isColumnHidden(13));
    EXPECT_TRUE(grid->isColumnHidden(20));   // no text there
    auto *pages = namedControl<QTabWidget>(w, "PageControl1");
    EXPECT_TRUE(pages->isTabVisible(AlarmLists::kErrorsTab));

    for (auto &r : m.shown)
        r.StateText = "Норма";
    w.alarmLists().RefreshGroupsAndErrors(QString());
    EXPECT_FALSE(pages->isTabVisible(AlarmLists::kErrorsTab));
    EXPECT_EQ(grid->rowCount(), 2);
    w.close();
}

TEST_F(MainWindowTools, OptionsActionRunsTheDialog)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    ASSERT_TRUE(w.commands().settings->isEnabled());
    bool seen = false;
    QTimer::singleShot(0, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<SettingsDialog *>(top)) {
                seen = true;
                namedControl<QLineEdit>(*dialog, "Edit2")->setText("7");
                namedControl<QPushButton>(*dialog, "BitBtn1")->click();
            }
        }
    });
    w.commands().settings->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(w.state().settings.timer.Config, 7);
    EXPECT_TRUE(w.optionsRunner().DialogAccepted);
    w.close();
}

TEST_F(MainWindowTools, ModemWindowLoadsTypesAndSavesTheirFile)
{
    ComPortMap ports;
    ws::ModemSetup setup(ports);
    LineThread line;
    line.start();
    ModemWindow window(setup, line, {"COM1", "COM3"}, inst.dir());
    window.show();
    auto *search = namedControl<QPushButton>(window, "BitBtn1");
    auto *write = namedControl<QPushButton>(window, "BitBtn4");
    EXPECT_FALSE(search->isEnabled());
    namedControl<QComboBox>(window, "ComboBox1")->setCurrentIndex(1);
    EXPECT_FALSE(search->isEnabled());   // no type yet
    namedControl<QComboBox>(window, "ComboBox2")->setCurrentIndex(5);
    EXPECT_TRUE(search->isEnabled());
    EXPECT_FALSE(write->isEnabled());   // until a modem is found
    auto *commands = namedControl<QPlainTextEdit>(window, "RichEdit2");
    EXPECT_TRUE(commands->toPlainText().startsWith("ATE0\nATS0=1\n"));

    QString suggested;
    window.chooseSaveFile = [&](const QString &s) {
        suggested = s;
        return s;
    };
    QTest::mouseClick(namedControl<QPushButton>(window, "BitBtn3"), Qt::LeftButton);
    EXPECT_EQ(suggested, inst.path("Modem/ZYXEL OMNI 56K.txt"));
    QStringList saved;
    ASSERT_TRUE(ws::ModemConfigFile::load(suggested, saved));
    EXPECT_EQ(saved, ws::ModemCommandSets()[5].commands);
}

namespace {

// The modem window's clock: the dialogue's read waits and pauses count on it, and the
// simulated modem is settled before each look for its answer, so an answer the modem's
// thread gives late on a busy machine is never taken for none. While held, a pause on
// the line thread also waits until `release` holds (bounded in real time, so a window
// whose thread never comes free fails the test rather than hanging it): the test says
// when the work may go on, never how long it takes.
class HoldingClock : public ManualClock {
public:
    explicit HoldingClock(const LineThread &line) : line_(line) {}

    void holdLineUntil(std::function<bool()> release)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        release_ = std::move(release);
    }
    bool sleepMs(int ms, const std::function<bool()> &until = {}) override
    {
        if (line_.onWorker())
            waitForRelease();
        return ManualClock::sleepMs(ms, until);
    }

private:
    void waitForRelease()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::unique_lock<std::mutex> lock(mutex_);
        // The release is set on the window's thread without telling this one: looked
        // at between short waits.
        while (release_ && !release_() && std::chrono::steady_clock::now() < limit)
            released_.wait_for(lock, std::chrono::milliseconds(2));
    }

    const LineThread &line_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::function<bool()> release_;   // called on the line thread
};

} // namespace

// The modem window against the simulated modem on a pseudo-terminal, hearing only
// 115200: the search goes through four silent speeds first.
struct ModemWindowTest : InstallationTest {
    sim::HayesModemFront modem{115200};
    ComPortMap ports;
    std::unique_ptr<ws::ModemSetup> setup;
    LineThread line;   // ends before the setup it works on
    HoldingClock clock{line};
    std::unique_ptr<ModemWindow> window;

    void start()
    {
        QString error;
        ASSERT_TRUE(modem.start(&error)) << error.toStdString();
        ports.set(5, modem.slavePath());
        setClock(&clock);
        ws::ModemLinkTimings timings;
        timings.read = {2, 0, 10};   // an unanswered read gives up after 10 ms
        setup = std::make_unique<ws::ModemSetup>(ports, timings);
        line.start();
        window = std::make_unique<ModemWindow>(*setup, line, QStringList{"COM5"}, inst.dir());
        window->show();
        namedControl<QComboBox>(*window, "ComboBox1")->setCurrentIndex(0);
        namedControl<QComboBox>(*window, "ComboBox2")->setCurrentIndex(0);   // ACORP SPRINTER@56K
    }
    void TearDown() override
    {
        window.reset();
        line.call([] {});
        clock.holdLineUntil({});   // its release may look at the test's own variables
        setClock(nullptr);
        InstallationTest::TearDown();
    }
    QString status() { return namedControl<QStatusBar>(*window, "StatusBar1")->currentMessage(); }
    QPushButton *button(const char *name) { return namedControl<QPushButton>(*window, name); }
};

TEST_F(ModemWindowTest, SearchAndWritingRunOnTheLineWhileTheWindowStaysFree)
{
    start();
    QSignalSpy finished(window.get(), &ModemWindow::lineWorkFinished);
    // A timer of the window's thread: it ticks while the line work runs only if the
    // window's thread is free meanwhile. The work is held until it has ticked, so a
    // fast machine cannot end the work between two ticks. Ticks count only once the
    // click has come back: a click may run the window's timers inside it.
    int ticksDuringWork = 0;
    bool clickReturned = false;
    std::atomic<bool> windowTicked{false};
    clock.holdLineUntil([&] { return windowTicked.load(); });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (clickReturned && window->lineWorkRunning()) {
            ++ticksDuringWork;
            windowTicked = true;
        }
    });
    ticker.start(5);

    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
    // The click came back at once: the search is still going and the buttons wait for it.
    EXPECT_TRUE(window->lineWorkRunning());
    EXPECT_EQ(finished.count(), 0);
    for (const char *name : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    clickReturned = true;
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_GT(ticksDuringWork, 0);
    EXPECT_EQ(status(), "Модем найден");
    EXPECT_EQ(namedControl<QLineEdit>(*window, "Edit1")->text(), "COM5 115200");
    // The log line "AT  OK", its blanks run together as HTML shows them.
    EXPECT_EQ(namedControl<QTextEdit>(*window, "RichEdit1")->toPlainText(), "AT OK");
    EXPECT_TRUE(button("BitBtn4")->isEnabled());
    // Heard at its speed: the search's two commands.
    EXPECT_EQ(modem.log(), (QStringList{"AT", "AT"}));

    modem.clearLog();
    ticksDuringWork = 0;
    clickReturned = false;
    windowTicked = false;   // the line is idle between the two works
    QTest::mouseClick(button("BitBtn4"), Qt::LeftButton);
    EXPECT_TRUE(window->lineWorkRunning());
    clickReturned = true;
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_GT(ticksDuringWork, 0);
    const QStringList commands = ws::ModemCommandSets()[0].commands;
    EXPECT_EQ(modem.log(), commands);
    EXPECT_EQ(status(), "Инициализация модема: ОК");
    EXPECT_EQ(namedControl<QTextEdit>(*window, "RichEdit1")->toPlainText().split('\n').size(), commands.size());
    // The worker's question was asked on the window's thread.
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Модем к работе готов!"});
    for (const char *name : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4"})
        EXPECT_TRUE(button(name)->isEnabled()) << name;
}

TEST_F(ModemWindowTest, ClosingDuringASearchStopsIt)
{
    // The search is held in its first wait until it is stopped: caught at its first
    // speed however fast or slow the machine.
    start();
    clock.holdLineUntil([this] { return setup->stopped(); });
    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return status() == "Поиск модема COM5 9600..."; }));
    window->close();
    EXPECT_FALSE(window->lineWorkRunning());
    // The line takes the next work only after the search: the search had ended by then,
    // at its first speed, its port closed and nothing asked.
    QString lastStatus;
    bool portOpen = true;
    line.call([&] {
        lastStatus = setup->status;
        portOpen = setup->portOpen();
    });
    EXPECT_EQ(lastStatus, "Поиск модема COM5 9600...");
    EXPECT_FALSE(portOpen);
    EXPECT_EQ(modem.log(), QStringList{});
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(MainWindowTools, AnAlarmAnsweredNoStaysAnsweredAcrossSettingsThatLeaveMonitoringAlone)
{
    inst.addHeatSystems(1);   // without link: "Нет связи"
    inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\nErrmes=1\r\nF_errmes=1\r\n");
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    ws::WorkstationState &s = w.state();
    ASSERT_TRUE(pumpUntil([&] { return s.MonitorPassDone && s.meters.shown[0].StateText == "Нет связи"; }, 20000));
    ws::NoticeScheduler &notices = w.link().notices();
    s.ExchangeLinkState = 1;
    notices.restart();
    AlarmNoticeWindow *notice = w.alarmLists().noticeWindow();
    ASSERT_TRUE(pumpUntil([&] { return notice->isVisible(); }, 20000));
    QTest::mouseClick(namedControl<QPushButton>(*notice, "Button2"), Qt::LeftButton);
    ASSERT_FALSE(notice->isVisible());
    ASSERT_TRUE(s.meters.shown[0].AlarmAcknowledged);

    // "Настройки..." → OK with nothing changed.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<SettingsDialog *>(QApplication::activeModalWidget())) {
            seen = true;
            QTest::mouseClick(namedControl<QPushButton>(*dialog, "BitBtn1"), Qt::LeftButton);
        }
    });
    w.commands().settings->trigger();
    ASSERT_TRUE(seen);

    // Two passes and a full round of notices later the heat system is still answered.
    int ticks = 0;
    QObject::connect(&notices.noticeTimer(), &QTimer::timeout, [&] { ++ticks; });
    for (int i = 0; i < 2; ++i) {
        s.MonitorPassDone = false;
        ASSERT_TRUE(pumpUntil([&] { return s.MonitorPassDone; }, 20000));
    }
    ASSERT_TRUE(pumpUntil([&] { return ticks >= 3 || notice->isVisible(); }, 20000));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(s.meters.shown[0].AlarmAcknowledged);
    w.close();
}

// On the demo's settings a pass comes every 2 s and a round of notices every 30 s: the
// passes between must not put the round off, or a notice closed with "Да" would come
// back only when something (the settings dialog's OK) starts a round at once.
TEST_F(MainWindowTools, OnTheDemosSettingsTheNextRoundOfNoticesIsDueItsPeriodAfterTheAnswerWhatever)
{
    inst.addHeatSystems(1);   // without link: "Нет связи"
    inst.writeIni(kDemoIni);
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    ws::WorkstationState &s = w.state();
    ASSERT_EQ(s.settings.timer.Period, 2);
    ASSERT_EQ(s.settings.timer.Errmes, 30);
    ASSERT_TRUE(pumpUntil([&] { return s.MonitorPassDone && s.meters.shown[0].StateText == "Нет связи"; }, 20000));
    s.ExchangeLinkState = 1;   // the exchange program has reported its link
    AlarmNoticeWindow *notice = w.alarmLists().noticeWindow();
    ASSERT_TRUE(pumpUntil([&] { return notice->isVisible(); }, 20000));

    QTest::mouseClick(namedControl<QPushButton>(*notice, "Button1"), Qt::LeftButton);   // "Да"
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    ASSERT_FALSE(notice->isVisible());
    ASSERT_FALSE(s.meters.shown[0].AlarmAcknowledged);
    QTimer &round = w.link().notices().noticeTimer();
    ASSERT_EQ(round.interval(), 30000);

    for (int pass = 0; pass < 3; ++pass) {
        s.MonitorPassDone = false;
        ASSERT_TRUE(pumpUntil([&] { return s.MonitorPassDone; }, 20000));
    }
    ASSERT_GE(sinceAnswer.elapsed(), 3000);
    EXPECT_TRUE(round.isActive());
    // The round is due 30 s after the answer (a coarse timer of 30 s may round its time
    // by up to a second), not 30 s after the last pass.
    EXPECT_LE(round.remainingTime(), 30000 - sinceAnswer.elapsed() + 1000);
    EXPECT_FALSE(notice->isVisible());
    w.close();
}
