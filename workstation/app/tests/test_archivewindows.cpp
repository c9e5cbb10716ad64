// The archive windows offscreen: "Обработка архива" fills the archive processing
// window from the decoding, the reading window's commands and painter, the period
// window, and progress messages over the bus.
#include "platform/testing/namedcontrol.h"
#include "workstation/app/tests/operatormouse.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "protocol/messages.h"
#include "workstation/app/reports/archiveprocessingwindow.h"
#include "workstation/app/reports/perioddialogwindows.h"
#include "workstation/app/reports/processingstatements.h"
#include "workstation/app/reports/statementpreview.h"
#include "workstation/app/archives/archiveswindowside.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/readingwindow.h"
#include "workstation/app/tests/installation.h"
#include "workstation/app/tests/modalwindow.h"
#include "workstation/archives/testsupport/testdump.h"
#include "workstation/reports/referenceworkbookfile.h"
#include "workstation/core/readingwindowmodel.h"

#include <QAction>
#include <QComboBox>
#include <QTest>
#include <QFileDialog>
#include <QFileInfo>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

namespace {

// A control's text as the window shows it: an edit's text, a radio button's caption.
QString shownText(const QWidget &window, const QString &name)
{
    if (name.startsWith(QLatin1String("Edit"))) {
        const QLineEdit *edit = namedControl<QLineEdit>(window, name);
        return edit ? edit->text() : QString();
    }
    const QAbstractButton *button = namedControl<QAbstractButton>(window, name);
    return button ? button->text() : QString();
}

struct FakeDecoder : ws::ArchiveDecoderSeam {
    QStringList decoded;
    ws::ArchiveDumpFacts facts;
    int ConvertArchiveDump(const QString &dump, const QString &, QString &, QString &) override
    {
        decoded << dump;
        return 0;
    }
    ws::ArchiveDumpFacts lastDumpFacts() const override { return facts; }
    QString lastReason() const override { return QString(); }   // every dump decodes
};

struct ArchiveWindowsTest : InstallationTest {
    std::unique_ptr<MainWindow> w;
    FakeDecoder decoder;

    // `prepare` runs on the database before the workstation starts.
    void startWith(int heatSystems, const std::function<void(QSqlDatabase &)> &prepare = {})
    {
        inst.addHeatSystems(heatSystems);
        if (prepare) {
            ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "prepare").ok);
            {
                QSqlDatabase db = QSqlDatabase::database("prepare", false);
                prepare(db);
            }
            dispatcherdb::close("prepare");
        }
        w = std::make_unique<MainWindow>(inst.dir(), inst.iniPath(), false);
        ASSERT_EQ(w->start().outcome, ws::StartupOutcome::Running);
        side().setDecoder(&decoder);
        // The fake decoder writes no tables: none of an earlier test's may be named.
        w->state().tables.ArchiveTablePaths = {};
    }
    ArchivesWindowSide &side() { return static_cast<ArchivesWindowSide &>(w->archives()); }
    void TearDown() override
    {
        if (w)
            w->close();
        w.reset();
        InstallationTest::TearDown();
    }
};

} // namespace

TEST_F(ArchiveWindowsTest, OpeningTheSelectedObjectsArchiveFillsTheProcessingWindow)
{
    startWith(1);
    const QString dump = inst.path("Arhiv/000500.dvz");
    QFile(dump).open(QIODevice::WriteOnly);
    auto &h = decoder.facts.header;
    h[6] = 'B';
    h[24] = 14;
    h[25] = 3;
    h[26] = 24;
    h[12] = 24;
    h[13] = 63;
    h[14] = 63;
    h[15] = 63;
    h[36] = 0x10;   // 16 hourly records
    h[44] = 2;
    h[68] = 5;
    decoder.facts.versionText = "06.55";
    decoder.facts.firmwareVersion = 655;
    decoder.facts.truncatedMask = 1;

    QAction *open = w->commands().archiveProcessing;
    ASSERT_TRUE(open->isEnabled());
    QMap<QString, QString> texts;
    QString caption;
    bool panel9Hidden = false, seen = false, monthsHidden = false;
    whenModal<ArchiveProcessingWindow>(
        [&](ArchiveProcessingWindow *f) {
            caption = f->windowTitle();
            monthsHidden = namedControl<QWidget>(*f, "RadioButton12")->isHidden()
                        && namedControl<QWidget>(*f, "RadioButton13")->isHidden() && namedControl<QWidget>(*f, "Edit27")->isHidden();
            for (const char *name : {"Edit14", "Edit16", "Edit17", "Edit11", "Edit12", "Edit13", "Edit18",
                                     "RadioButton1", "RadioButton2", "RadioButton4"})
                texts[name] = shownText(*f, QString::fromLatin1(name));
            panel9Hidden = f->findChild<QWidget *>("Panel9")->isHidden();
            f->grab().save(QDir(inst.root.path()).filePath("form2.png"));
            f->reject();
        },
        &seen);
    open->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(decoder.decoded, QStringList{dump});
    EXPECT_EQ(caption, QStringLiteral("Обработка архива счетчика № 500 (Дравел)"));
    EXPECT_EQ(texts["Edit14"], QStringLiteral("Дравел"));
    EXPECT_EQ(texts["Edit16"], QStringLiteral("06.55"));
    EXPECT_EQ(texts["Edit17"], QStringLiteral("14.03.24"));
    EXPECT_EQ(texts["Edit11"], QStringLiteral("16"));
    EXPECT_EQ(texts["Edit12"], QStringLiteral("2"));
    EXPECT_EQ(texts["Edit13"], QStringLiteral("5"));
    EXPECT_EQ(texts["RadioButton1"], QStringLiteral("Часовой !"));
    EXPECT_EQ(texts["RadioButton2"], QStringLiteral("Суточный"));
    EXPECT_TRUE(panel9Hidden);   // heat system 2 has no scheme
    EXPECT_TRUE(monthsHidden);   // OtchetMY off: no monthly or yearly kind
}

TEST_F(ArchiveWindowsTest, TheReadingWindowsCommandsMarksAndOptions)
{
    startWith(3);
    ws::WorkstationState &state = w->state();
    ReadingWindow *reading = w->link().readingWindow();
    QAction *all = w->commands().archiveAll;
    all->setEnabled(true);
    all->trigger();
    ASSERT_TRUE(reading->isVisible());
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(reading->windowTitle(), QStringLiteral("Чтение архива"));
    auto *grid = reading->findChild<QTableWidget *>("StringGrid1");
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_FALSE(grid->item(1, 2)->text().isEmpty());

    // The heading of column 1 clears every mark, then sets them all again.
    Q_EMIT grid->cellPressed(0, 1);
    EXPECT_EQ(grid->item(2, 1)->text(), QString());
    Q_EMIT grid->cellPressed(0, 1);
    EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("R"));
    Q_EMIT grid->cellPressed(2, 1);
    EXPECT_EQ(grid->item(2, 1)->text(), QString());
    reading->findChild<QAction *>("Select")->trigger();
    EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("R"));

    // Options of the next requests.
    auto *options = reading->findChild<QMenu *>("PopupMenu2");
    ASSERT_NE(options, nullptr);
    Q_EMIT options->aboutToShow();
    EXPECT_TRUE(options->findChild<QAction *>("N_Hourly")->isChecked());
    EXPECT_TRUE(options->findChild<QAction *>("N_Append")->isChecked());
    options->findChild<QAction *>("N_Replace")->trigger();
    options->findChild<QAction *>("N_Events")->trigger();
    EXPECT_FALSE(state.settings.obmen.F_arhiv);
    EXPECT_FALSE(state.settings.obmen.F_sb);

    // Collapsed: the tool bar and 46 pixels of list; expanded: the list's last height.
    const int toolBar = reading->findChild<QWidget *>("ToolBar1")->height();
    const int expanded = reading->height();
    reading->collapseReadingWindow();
    EXPECT_EQ(reading->height(), toolBar + 46);
    reading->expandReadingWindow();
    EXPECT_EQ(reading->height(), expanded);
    reading->grab().save(QDir(inst.root.path()).filePath("form6.png"));

    // Stop asks, and No keeps the list.
    prompts.answers = {Prompter::No};
    reading->findChild<QAction *>("Stop")->trigger();
    EXPECT_TRUE(reading->isVisible());
    EXPECT_TRUE(all->isChecked());
    prompts.answers = {Prompter::Yes};
    reading->findChild<QAction *>("Stop")->trigger();
    EXPECT_FALSE(reading->isVisible());
    EXPECT_FALSE(all->isChecked());
    EXPECT_FALSE(state.ReadingWindowShown);
}

TEST_F(ArchiveWindowsTest, RowImagesFollowMarksAndStateTexts)
{
    using I = ReadingWindow::RowImage;
    EXPECT_EQ(ReadingWindow::markImage(0, ""), I::Heading);
    EXPECT_EQ(ReadingWindow::markImage(1, "R"), I::Marked);
    EXPECT_EQ(ReadingWindow::markImage(1, ""), I::Unmarked);
    const struct {
        const char *text;
        I image;
    } states[] = {{"Ошибка чтения архива. Нет связи.", I::Error},
                  {"Чтение архива завершено успешно", I::Success},
                  {"ЧТЕНИЕ ПОСУТОЧНОГО АРХИВА 45%", I::None},
                  {"", I::None}};
    for (const auto &s : states)
        EXPECT_EQ(ReadingWindow::stateImage(1, QString::fromUtf8(s.text)), s.image) << s.text;
}

TEST_F(ArchiveWindowsTest, ThePeriodWindowGivesItsTwoDatesOnOkAndNothingOnCancel)
{
    startWith(1);
    bool seen = false;
    whenModal<PeriodDialog>(
        [](PeriodDialog *d) {
            namedControl<QLineEdit>(*d, "Edit1")->setText("01.02.24");
            namedControl<QLineEdit>(*d, "Edit2")->setText("29.02.24");
            namedControl<QPushButton>(*d, "Button1")->click();
        },
        &seen);
    QString from, to;
    EXPECT_TRUE(side().askPeriod(from, to));
    EXPECT_TRUE(seen);
    EXPECT_EQ(from, QStringLiteral("01.02.24"));
    EXPECT_EQ(to, QStringLiteral("29.02.24"));
    seen = false;
    whenModal<PeriodDialog>([](PeriodDialog *d) { namedControl<QPushButton>(*d, "Button2")->click(); }, &seen);
    EXPECT_FALSE(side().askPeriod(from, to));
    EXPECT_TRUE(seen);
}

TEST_F(ArchiveWindowsTest, ProgressMessagesOverTheBusReachTheStatusBar)
{
    startWith(1);
    w->state().ArchiveRequestNumber = 1234;
    ASSERT_EQ(winmsg::postMessage("TForm1", "Вельтрано", protocol::WM_ARCHIVE_READ, 45, 2), winmsg::Delivery::Delivered);
    auto *panel2 = w->findChild<QLabel *>("StatusPanel2");
    pumpUntil([&] { return panel2->text().contains("45%"); });
    EXPECT_EQ(panel2->text(), QStringLiteral("Счетчик № 1234: ЧТЕНИЕ ПОСУТОЧНОГО АРХИВА 45%"));

    // lParam 7 while nothing runs: the reading window's actions reset, a new
    // automatic download asked for.
    ASSERT_EQ(winmsg::postMessage("TForm1", "Вельтрано", protocol::WM_ARCHIVE_READ, 0, 7), winmsg::Delivery::Delivered);
    pumpUntil([&] { return w->state().AutoDownloadRepeat; });
    EXPECT_TRUE(w->state().AutoDownloadRepeat);
    EXPECT_TRUE(w->link().readingWindow()->findChild<QAction *>("Read")->isEnabled());

    // A result of a reading this workstation never asked for (another program's
    // request) shows nothing; the progress posted after it still arrives, in order.
    ASSERT_EQ(winmsg::postMessage("TForm1", "Вельтрано", protocol::WM_ARCHIVE_READ, 4, 0), winmsg::Delivery::Delivered);
    ASSERT_EQ(winmsg::postMessage("TForm1", "Вельтрано", protocol::WM_ARCHIVE_READ, 50, 3), winmsg::Delivery::Delivered);
    pumpUntil([&] { return panel2->text().contains("50%"); });
    EXPECT_EQ(panel2->text(), QStringLiteral("Счетчик № 1234: ЧТЕНИЕ ПОМЕСЯЧНОГО АРХИВА 50%"));
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.askedTexts().join('|').toStdString();
}

TEST_F(ArchiveWindowsTest, MergingChosenDumpsWritesTheMergedDumpBesideTheLastAndSaysSo)
{
    startWith(1);
    // Two dumps of meter 123 with one hourly record each, a week apart.
    const auto dump = [](int day) {
        QByteArray h(256, '\0');
        h.replace(0, 6, "DRAVL ");
        h[8] = 0x23;
        h[9] = 0x01;
        // Hourly: one record at 256; the other sections empty after it.
        for (int s = 0; s < 5; ++s) {
            const int offset = s == 0 ? 256 : 256 + 512;
            h[32 + 8 * s] = char(offset & 0xFF);
            h[33 + 8 * s] = char(offset >> 8);
        }
        h[36] = 1;
        QByteArray r(512, '\0');
        r[0] = char(day);
        r[1] = 3;
        r[2] = 24;
        r[3] = 12;   // a record without an hour has no time, and a merge leaves it out
        return h + r;
    };
    for (const auto &[name, day] : {std::pair{"a.dvz", 7}, std::pair{"B.dvz", 14}}) {
        QFile f(inst.path(QStringLiteral("Arhiv/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dump(day));
    }
    bool seen = false;
    QString title, folder;
    bool several = false;
    QStringList filters;
    whenModal<QFileDialog>(
        [&](QFileDialog *d) {
            title = d->windowTitle();
            folder = d->directory().absolutePath();
            several = d->fileMode() == QFileDialog::ExistingFiles;
            filters = d->nameFilters();
            // The dialog leaves its file-name line alone while that line has the focus,
            // which it gets whenever the window manager activates the dialog: take it away
            // first, or the choice depends on when activation came.
            if (QWidget *focused = d->focusWidget())
                focused->clearFocus();
            d->selectFile("\"a.dvz\" \"B.dvz\"");
            QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
            if (d->isVisible())
                d->reject();   // a refused choice fails the checks below instead of hanging
        },
        &seen);
    w->commands().mergeDumps->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(title, QStringLiteral("Объединить архив"));
    EXPECT_EQ(folder, QDir(inst.path("Arhiv")).absolutePath());   // [Names] Dvz
    EXPECT_TRUE(several);
    EXPECT_EQ(filters.size(), 4);
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Файлы (2) объединены в архив ~123.dvz"});
    QFile merged(inst.path("Arhiv/~123.dvz"));
    ASSERT_TRUE(merged.open(QIODevice::ReadOnly));
    const QByteArray bytes = merged.readAll();
    ASSERT_EQ(bytes.size(), 256 + 2 * 512);
    EXPECT_EQ(int(bytes[256]), 14);   // the base (B, last by name without case) first
    EXPECT_EQ(int(bytes[256 + 512]), 7);
}

TEST_F(ArchiveWindowsTest, TheCollectorReadersArchiveFileMessageOpensTheMetersDumpFromItsFolder)
{
    startWith(1);
    const QString nested = inst.path("Arhiv/Sklavor/1234567/1234567.km5");
    QDir().mkpath(QFileInfo(nested).path());
    QFile(nested).open(QIODevice::WriteOnly);
    bool seen = false;
    QString caption;
    whenModal<ArchiveProcessingWindow>(
        [&](ArchiveProcessingWindow *f) {
            caption = f->windowTitle();
            f->reject();
        },
        &seen);
    ASSERT_EQ(winmsg::postMessage("TForm1", "Вельтрано", protocol::WM_ARCHIVE_FILE, 1, 1234567),
              winmsg::Delivery::Delivered);
    pumpUntil([&] { return seen; });
    EXPECT_EQ(decoder.decoded, QStringList{nested});
    EXPECT_EQ(caption, QStringLiteral("Обработка архива счетчика № 1234567 (КМ-5)"));

    // Nothing read: the collector reader names no kind.
    ASSERT_EQ(winmsg::postMessage("TForm1", "Вельтрано", protocol::WM_ARCHIVE_FILE, -1, -1),
              winmsg::Delivery::Delivered);
    pumpUntil([&] { return !prompts.asked.isEmpty(); });
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Неизвестный тип счетчика"});
    EXPECT_EQ(decoder.decoded.size(), 1);
}

TEST_F(ArchiveWindowsTest, AnSa94DumpShowsItsModelCodeAndModeWithTheWorkstationsOwnDecoder)
{
    inst.addHeatSystems(1);
    w = std::make_unique<MainWindow>(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w->start().outcome, ws::StartupOutcome::Running);
    // Meter 500's dump is an SA-94 dump of a "4" model with system code 5.
    archives::testing::TestDump dump;
    dump.model('A', 0).meterNumber(500).schemes(16).headerByte(30, 5).headerByte(31, 1);
    const char code[] = "M411-01";
    for (int i = 0; code[i]; ++i)
        dump.headerByte(240 + i, uint8_t(code[i]));
    dump.configByte(256 + 36, 1).configByte(256 + 37, 6).configByte(256 + 38, 4);
    archives::testing::TestRecord record(5, 3, 21, 1);
    dump.addRecord(0, record.setFloat(57, 1.5f));
    ASSERT_TRUE(dump.writeTo(inst.path("Arhiv/500.dvz")));

    QMap<QString, QString> texts;
    QString caption, memo;
    bool seen = false;
    whenModal<ArchiveProcessingWindow>(
        [&](ArchiveProcessingWindow *f) {
            caption = f->windowTitle();
            for (const char *name : {"Edit14", "Edit16", "Edit18", "RadioButton4", "Edit11"})
                texts[name] = shownText(*f, QString::fromLatin1(name));
            f->grab().save(QDir(inst.root.path()).filePath("form2-sa94.png"));
            f->reject();
        },
        &seen);
    w->commands().archiveProcessing->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(caption, QStringLiteral("Обработка архива счетчика № 500 (SA-94)"));
    EXPECT_EQ(texts["Edit14"], QStringLiteral("SA94/1"));
    EXPECT_EQ(texts["Edit16"], QStringLiteral("M411-01"));
    EXPECT_EQ(texts["Edit18"], QStringLiteral("ТС"));
    EXPECT_EQ(texts["RadioButton4"], QStringLiteral("Открытая Потребитель"));
    EXPECT_EQ(texts["Edit11"], QStringLiteral("1"));
    EXPECT_TRUE(QFileInfo(inst.path("Temp/SA-94500/SA-945001Часовая.txt")).isFile());
    // A "41" model shows one flow: M1, t1, t2 and t1-t2 besides the SA-94 defaults.
    const std::array<quint8, 24> columns = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1};
    EXPECT_EQ(w->state().tables.DefaultColumnFlags[ws::kSa94ColumnFlagRow], columns);
}

namespace {

using archives::testing::TestDump;
using archives::testing::TestRecord;

// A Dravel dump of `meter` read on the 4th of `month` 2025, with daily records of the
// 1st to the 3rd whose heat readings (heat system 1) are q0, q0 + step, q0 + 2 step.
TestDump dailyDravelDump(uint32_t meter, int month, float q0, float step)
{
    TestDump d;
    d.meterNumber(meter).readAt(4, month, 25, 10, 0, 0);
    for (int day = 1; day <= 3; ++day) {
        TestRecord r(day, month, 25, 24);
        r.setFloat(57, q0 + step * float(day - 1)).setFloat(65, 24.0f * float(day));   // Q and Tp
        d.addRecord(1, r);
    }
    return d;
}

// The workstation with its own decoder: the dumps are decoded for real.
struct DecodedArchiveWindowsTest : InstallationTest {
    std::unique_ptr<MainWindow> w;

    void SetUp() override
    {
        InstallationTest::SetUp();
        inst.addHeatSystems(1);
        w = std::make_unique<MainWindow>(inst.dir(), inst.iniPath(), false);
        ASSERT_EQ(w->start().outcome, ws::StartupOutcome::Running);
        ASSERT_TRUE(QDir().mkpath(inst.path("Arhiv/Sklavor")));
    }
    void TearDown() override
    {
        if (w)
            w->close();
        w.reset();
        InstallationTest::TearDown();
    }
    // The collector reader's word that it read `number`'s archive.
    static void collectorRead(int kind, int number)
    {
        ASSERT_EQ(winmsg::postMessage("TForm1", "Вельтрано", protocol::WM_ARCHIVE_FILE, kind, number),
                  winmsg::Delivery::Delivered);
    }
    // Chooses `file` in the next file dialog.
    static void chooseInFileDialog(const QString &file, bool *seen)
    {
        whenModal<QFileDialog>(
            [file](QFileDialog *d) {
                if (QWidget *focused = d->focusWidget())
                    focused->clearFocus();
                d->selectFile(file);
                QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
                if (d->isVisible())
                    d->reject();
            },
            seen);
    }
    // The report grid's cell of the row dated `date`.
    static QString reportCell(ArchiveProcessingWindow &f, const QString &date, int column)
    {
        const reports::ReportGrid &g = f.grid(reports::GridId::Report);
        for (int row = 3; row < g.rowCount(); ++row)
            if (g.cell(Cell{row, 0}) == date)
                return g.cell(Cell{row, column});
        return QStringLiteral("<no row>");
    }
};

// Every printed text of a statement.
QStringList statementTexts(const reports::StatementDocument &doc)
{
    QStringList texts;
    for (const reports::StatementLabel *l : doc.headerLabels())
        texts << l->Caption;
    for (const reports::StatementLabel &l : doc.LabelSlots)
        texts << l.Caption;
    return texts;
}

// The exchange program as the workstation finds it: its window on the bus, keeping
// what is posted to it, and its messages to the workstation.
struct FakeExchange {
    winmsg::Endpoint endpoint{QStringLiteral("TForm1"), QStringLiteral("Программа обмена с ТС")};
    QList<winmsg::Message> received;
    bool open()
    {
        endpoint.setHandler([this](const winmsg::Message &m) {
            received << m;
            return qint64(0);
        });
        return endpoint.open();
    }
    static void tell(quint32 msg, qint64 wParam, qint64 lParam)
    {
        ASSERT_EQ(winmsg::postMessage("TForm1", "Вельтрано", msg, wParam, lParam), winmsg::Delivery::Delivered);
    }
    // The archive request for `number` has come.
    bool asked(qint64 number)
    {
        return pumpUntil([&] {
            for (const winmsg::Message &m : received)
                if (m.msg == protocol::WM_ARCHIVE_READ && m.lParam == number)
                    return true;
            return false;
        });
    }
};

// Message boxes answered as scripted, each noting the status bar's panel 2 while it shows.
struct StatusAtMessages : ScriptedPrompter {
    QLabel *panel = nullptr;
    QStringList panelTexts;
    Answer message(const QString &caption, const QString &text, Icon icon, Buttons buttons) override
    {
        panelTexts << (panel ? panel->text() : QString());
        return ScriptedPrompter::message(caption, text, icon, buttons);
    }
};

struct ReadingWithTheMouseTest : ArchiveWindowsTest {
    FakeExchange exchange;
    QLabel *panel2 = nullptr;

    // Meters 500, 501, … (one by default), the exchange program there and linked, the
    // window on the screen.
    void startLinked(int meters = 1, const std::function<void(QSqlDatabase &)> &prepare = {})
    {
        ASSERT_TRUE(exchange.open()) << exchange.endpoint.errorString().toStdString();
        startWith(meters, prepare);
        panel2 = w->findChild<QLabel *>("StatusPanel2");
        exchange.tell(protocol::WM_LINK_STATE, 0, protocol::LinkFirstAnswer);
        ASSERT_TRUE(pumpUntil([&] { return w->commands().archiveCurrent->isEnabled(); }));
        showForTheMouse(*w, QSize(1000, 700));
    }
    // Progress of the exchange program: (section, percent) pairs, each seen in panel 2.
    void tellProgress(const std::vector<std::pair<int, int>> &steps)
    {
        for (const auto &[section, percent] : steps) {
            FakeExchange::tell(protocol::WM_ARCHIVE_READ, percent, section);
            ASSERT_TRUE(pumpUntil([&] { return panel2->text().endsWith(QStringLiteral(" %1%").arg(percent)); }));
        }
    }
};

// What the window manager's close button does: it asks the window to close.
void closeByTitleBar(QWidget *window)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(window->windowHandle(), &close);
}

} // namespace

// The processing window shows meter 33333333 when the collector reader reports meter
// 11111111: the dump goes into that same window, and its statement is 11111111's alone.
TEST_F(DecodedArchiveWindowsTest, ACollectorReadLoadsIntoTheOpenWindowAndItsStatementIsOneDumps)
{
    ASSERT_TRUE(dailyDravelDump(33333333, 11, 100.0f, 10.0f).writeTo(inst.path("Arhiv/Sklavor/33333333.dvz")));
    ASSERT_TRUE(dailyDravelDump(11111111, 12, 200.0f, 30.0f).writeTo(inst.path("Arhiv/Sklavor/11111111.dvz")));
    bool seen = false, previewed = false;
    QString firstCaption, caption, firstDay, readDate, heat;
    int windows = 0;
    QStringList printed;
    whenModal<ArchiveProcessingWindow>(
        [&](ArchiveProcessingWindow *f) {
            firstCaption = f->windowTitle();
            firstDay = reportCell(*f, "02.11.25", 2);
            collectorRead(0, 11111111);
            pumpUntil([&] { return f->windowTitle() != firstCaption; }, 120000);
            caption = f->windowTitle();
            windows = int(w->findChildren<ArchiveProcessingWindow *>().size());
            readDate = namedControl<QLineEdit>(*f, "Edit17")->text();
            heat = reportCell(*f, "02.12.25", 2);
            // The whole period: from its first day.
            QTest::keyClick(f->comboBox(reports::BoxId::PeriodFrom), Qt::Key_Home);
            whenModal<StatementPreview>(
                [&](StatementPreview *p) {
                    printed = statementTexts(f->statementWindows()->form.doc);
                    p->close();
                },
                &previewed);
            QTest::mouseClick(namedControl<QToolButton>(*f, "ToolButton2"), Qt::LeftButton);
            f->reject();
        },
        &seen);
    collectorRead(0, 33333333);
    pumpUntil([&] { return seen && !QApplication::activeModalWidget(); }, 120000);
    ASSERT_TRUE(seen);
    EXPECT_EQ(firstCaption, QStringLiteral("Обработка архива счетчика № 33333333 (Дравел)"));
    EXPECT_EQ(firstDay, QStringLiteral("10,0000/110,0000"));
    EXPECT_EQ(caption, QStringLiteral("Обработка архива счетчика № 11111111 (Дравел)"));
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(readDate, QStringLiteral("04.12.25"));
    EXPECT_EQ(heat, QStringLiteral("30,0000/230,0000"));
    ASSERT_TRUE(previewed);
    const QString all = printed.join(QLatin1Char('|'));
    EXPECT_TRUE(all.contains(QStringLiteral("11111111"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("33333333"))) << all.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("02.12.25"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral(".11.25"))) << all.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("30,0000"))) << all.toStdString();
}

// The preview's "Excel" and "Word" propose the meter and the period as the file's name,
// in the installation's Report/.
TEST_F(DecodedArchiveWindowsTest, ThePreviewsSaveDialogsProposeTheMeterAndPeriodInReport)
{
    ASSERT_TRUE(dailyDravelDump(11111111, 12, 200.0f, 30.0f).writeTo(inst.path("Arhiv/Sklavor/11111111.dvz")));
    bool seen = false, previewed = false, excel = false, word = false;
    QString from, to;
    QStringList folders, proposed;
    whenModal<ArchiveProcessingWindow>(
        [&](ArchiveProcessingWindow *f) {
            QTest::keyClick(f->comboBox(reports::BoxId::PeriodFrom), Qt::Key_Home);
            from = f->periodFromText();
            to = f->periodToText();
            whenModal<StatementPreview>(
                [&](StatementPreview *p) {
                    for (auto [save, shown] : {std::pair{p->saveExcel, &excel}, std::pair{p->saveWord, &word}}) {
                        whenModal<QFileDialog>(
                            [&](QFileDialog *d) {
                                folders << d->directory().absolutePath();
                                proposed << QFileInfo(d->selectedFiles().value(0)).fileName();
                                d->reject();
                            },
                            shown);
                        save();
                    }
                    p->close();
                },
                &previewed);
            QTest::mouseClick(namedControl<QToolButton>(*f, "ToolButton2"), Qt::LeftButton);
            f->reject();
        },
        &seen);
    collectorRead(0, 11111111);
    pumpUntil([&] { return seen && !QApplication::activeModalWidget(); }, 120000);
    ASSERT_TRUE(seen);
    ASSERT_TRUE(previewed);
    ASSERT_TRUE(excel && word);
    ASSERT_FALSE(from.isEmpty());
    const QString period = from == to ? from : from + QStringLiteral("-") + to;
    EXPECT_EQ(proposed, (QStringList{QStringLiteral("11111111_%1.xlsx").arg(period),
                                     QStringLiteral("11111111_%1.docx").arg(period)}));
    EXPECT_EQ(folders, (QStringList{inst.path("Report"), inst.path("Report")}));
}

// "Загрузить архив..." with a file that is no dump says so, naming it and the decoder's
// reason, and the window stays on the dump it had; a KM-5 dump loaded then names its
// own meter type, and a kind whose table has no dated row shows no count.
TEST_F(DecodedArchiveWindowsTest, ADumpThatCannotBeLoadedIsNamedAndAKm5DumpNamesItsType)
{
    ASSERT_TRUE(dailyDravelDump(11111111, 12, 200.0f, 30.0f).writeTo(inst.path("Arhiv/Sklavor/11111111.dvz")));
    const QString empty = inst.path("Arhiv/55.dvz");
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    TestDump km5;
    km5.magic("KM-5  ").model('4', 0).meterNumber(44444444).configLength(896).dataOffset(896).readAt(4, 12, 25, 9, 0, 0);
    for (int hour = 1; hour <= 3; ++hour)
        km5.addRecord(0, TestRecord(3, 12, 25, hour));
    // Four monthly records without a date the decoder takes: a monthly table without a
    // dated row.
    for (int month = 1; month <= 4; ++month)
        km5.addRecord(2, TestRecord(0, 0, 0, 0));
    for (int year = 23; year <= 24; ++year)
        km5.addRecord(3, TestRecord(31, 12, year, 24));
    ASSERT_TRUE(km5.writeTo(inst.path("Arhiv/44444444.km5")));

    bool seen = false, emptyChosen = false, km5Chosen = false;
    QString caption, heat, type;
    QStringList said;
    bool shown = false;
    QMap<QString, QString> km5Texts;
    whenModal<ArchiveProcessingWindow>(
        [&](ArchiveProcessingWindow *f) {
            chooseInFileDialog(empty, &emptyChosen);
            QTest::mouseClick(namedControl<QToolButton>(*f, "ToolButton5"), Qt::LeftButton);
            said = prompts.askedTexts();
            shown = f->isVisible();
            caption = f->windowTitle();
            heat = reportCell(*f, "02.12.25", 2);
            type = namedControl<QLineEdit>(*f, "Edit14")->text();

            chooseInFileDialog(inst.path("Arhiv/44444444.km5"), &km5Chosen);
            QTest::mouseClick(namedControl<QToolButton>(*f, "ToolButton5"), Qt::LeftButton);
            for (const char *name : {"Edit14", "Edit11", "Edit3", "Edit27"})
                km5Texts[name] = f->findChild<QLineEdit *>(name)->text();
            f->reject();
        },
        &seen);
    collectorRead(0, 11111111);
    pumpUntil([&] { return seen && !QApplication::activeModalWidget(); }, 120000);
    ASSERT_TRUE(seen);
    ASSERT_TRUE(emptyChosen);
    EXPECT_EQ(said, QStringList{QStringLiteral("Архив %1 не загружен:\nкороче заголовка архива")
                                    .arg(QDir::toNativeSeparators(empty))});
    EXPECT_TRUE(shown);
    EXPECT_EQ(caption, QStringLiteral("Обработка архива счетчика № 11111111 (Дравел)"));
    EXPECT_EQ(heat, QStringLiteral("30,0000/230,0000"));
    EXPECT_EQ(type, QStringLiteral("Дравел"));
    ASSERT_TRUE(km5Chosen);
    EXPECT_EQ(km5Texts["Edit14"], QStringLiteral("КМ-5"));
    EXPECT_EQ(km5Texts["Edit11"], QStringLiteral("3"));
    EXPECT_EQ(km5Texts["Edit3"], QString());   // 4 monthly records, no dated monthly row
    EXPECT_EQ(km5Texts["Edit27"], QStringLiteral("2"));
}

// "Справка ЛОРЭН" on a collector's dump, whose heat systems are named by their scheme
// codes, with a template whose one block names "ЦО": the run names the heat system that
// has no block and saves no workbook without numbers.
TEST_F(DecodedArchiveWindowsTest, TheReferenceWorkbookNamesHeatSystemsWithoutABlock)
{
    ASSERT_TRUE(dailyDravelDump(11111111, 12, 200.0f, 30.0f).writeTo(inst.path("Arhiv/Sklavor/11111111.dvz")));
    reports::ExcelBook book(1);
    book.sheet(1).Name = QStringLiteral("Справка");
    book.sheet(1).Cells = {{{1, 3}, QStringLiteral("{НРП}")}, {{1, 5}, QStringLiteral("{ОРП}")},
                           {{2, 1}, QStringLiteral("{ПП}")},  {{2, 2}, QStringLiteral("{ЦО}")},
                           {{2, 3}, QStringLiteral("{знач}")}, {{2, 5}, QStringLiteral("{знач}")}};
    ASSERT_TRUE(book.saveXlsx(inst.path("Program/Spravka.xlsx")));
    bool seen = false;
    QString heatSystem;
    QStringList said;
    whenModal<ArchiveProcessingWindow>(
        [&](ArchiveProcessingWindow *f) {
            heatSystem = namedControl<QRadioButton>(*f, "RadioButton4")->text();
            QTest::keyClick(f->comboBox(reports::BoxId::PeriodFrom), Qt::Key_Home);
            QTest::mouseClick(namedControl<QToolButton>(*f, "ToolButton6"), Qt::LeftButton);
            said = prompts.askedTexts();
            f->reject();
        },
        &seen);
    collectorRead(0, 11111111);
    pumpUntil([&] { return seen && !QApplication::activeModalWidget(); }, 120000);
    ASSERT_TRUE(seen);
    ASSERT_FALSE(heatSystem.isEmpty());
    EXPECT_NE(heatSystem, QStringLiteral("ЦО"));
    EXPECT_EQ(said, QStringList{QStringLiteral("В шаблоне справки нет блоков для тепловых систем архива (%1). "
                                               "Справка не сохранена.")
                                    .arg(heatSystem)});
    EXPECT_FALSE(QDir(inst.path("Report")).exists() && !QDir(inst.path("Report")).isEmpty());
}

TEST_F(ReadingWithTheMouseTest, TheStatusBarIsClearedWhenAReadingEnds)
{
    startLinked();
    StatusAtMessages boxes;
    boxes.panel = panel2;
    setPrompter(&boxes);
    const struct Case {
        const char *name;
        std::vector<std::pair<int, int>> progress;   // (section, percent)
        int result;
        const char *text;
    } cases[] = {
        {"no link", {}, 1, "Ошибка чтения архива. Нет связи."},
        {"read", {{1, 100}, {5, 61}}, 0, "Чтение архива завершено успешно"},
        {"no answer", {{1, 52}}, 3, "Ошибка чтения архива. Нет ответа."},
    };
    // Meter 500 asked for by `start`, its progress and result told: the message box
    // that ends it, with panel 2 blank while it shows and after.
    const auto readToTheEnd = [&](const Case &c, const std::function<void()> &start) {
        exchange.received.clear();
        const qsizetype shown = boxes.asked.size();
        start();
        EXPECT_TRUE(exchange.asked(500));
        EXPECT_EQ(panel2->text(), QStringLiteral("Счетчик № 500: СОЕДИНЕНИЕ..."));
        tellProgress(c.progress);
        FakeExchange::tell(protocol::WM_ARCHIVE_READ, c.result, 0);
        EXPECT_TRUE(pumpUntil([&] { return boxes.asked.size() > shown; }));
        EXPECT_EQ(boxes.panelTexts.value(shown), QStringLiteral(" "));
        EXPECT_EQ(panel2->text(), QStringLiteral(" "));
        return boxes.asked.value(shown).text;
    };
    // "Архив" → "Текущего счетчика": one meter.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString box = readToTheEnd(c, [&] { clickMenuItem(*w, "Архив", "Arhiv"); });
        EXPECT_EQ(box, QStringLiteral("Счетчик № 500:\n") + QString::fromUtf8(c.text));
    }
    // "Архив" → "Всех счетчиков", then "Читать архив" in the reading window: the list's end.
    ReadingWindow *reading = w->link().readingWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString box = readToTheEnd(c, [&] {
            if (!reading->isVisible())
                clickMenuItem(*w, "Архив", "ArhivAll");
            clickToolButton(*reading, "ToolButton1");
        });
        EXPECT_EQ(box, QStringLiteral("Процесс чтения архива завершен."));
        EXPECT_EQ(reading->findChild<QTableWidget *>("StringGrid1")->item(1, 6)->text(), QString::fromUtf8(c.text));
    }
    setPrompter(&prompts);
}

// The exchange program reads no ТЭМ-106 archive: the dispatcher is told so, for the
// meter alone and as its row's result in "Всех счетчиков", whose run goes on past it.
TEST_F(ReadingWithTheMouseTest, ATem106ArchiveIsSaidToBeNotRead)
{
    startLinked(2, [](QSqlDatabase &db) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("UPDATE \"Список_счетчиков\" SET \"Type\" = (SELECT \"Код\" FROM \"Тип прибора\""
                           " WHERE \"Тип прибора\" = 'ТЭМ-106') WHERE \"Number\" = 501"));
        ASSERT_EQ(q.numRowsAffected(), 1);
    });
    const QString notRead = QStringLiteral("Архив счетчика ТЭМ-106 не читается.");
    ReadingWindow *reading = w->link().readingWindow();
    clickMenuItem(*w, "Архив", "ArhivAll");
    ASSERT_TRUE(reading->isVisible());
    auto *grid = reading->findChild<QTableWidget *>("StringGrid1");
    const auto rowOf = [&](const QString &number) {
        for (int r = 1; r < grid->rowCount(); ++r)
            if (grid->item(r, 2) && grid->item(r, 2)->text() == number)
                return r;
        return -1;
    };
    ASSERT_GT(rowOf("501"), 0);
    ASSERT_GT(rowOf("500"), 0);
    exchange.received.clear();
    clickToolButton(*reading, "ToolButton1");   // "Читать архив"
    ASSERT_TRUE(exchange.asked(500));
    // Requests come in the order they were posted: none for 501 came before.
    for (const winmsg::Message &m : exchange.received)
        EXPECT_NE(m.lParam, 501);
    EXPECT_EQ(grid->item(rowOf("501"), 6)->text(), notRead);
    FakeExchange::tell(protocol::WM_ARCHIVE_READ, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return prompts.askedTexts().contains("Процесс чтения архива завершен."); }));
    EXPECT_FALSE(prompts.askedTexts().contains("Неизвестный тип счетчика."));
    EXPECT_EQ(grid->item(rowOf("501"), 6)->text(), notRead);
    EXPECT_EQ(grid->item(rowOf("500"), 6)->text(), QStringLiteral("Чтение архива завершено успешно"));
}

// Closing the workstation while a meter's archive is read: its progress and result come
// while the quit question waits (as a real box waits, running the events); the status
// bar tells them at once, the result's box comes only once the question is answered
// "Нет", in the order it came.
TEST_F(ReadingWithTheMouseTest, AReadsResultWaitsUntilTheQuitQuestionIsAnswered)
{
    startLinked();
    auto *endpoint = w->findChild<winmsg::Endpoint *>();
    ASSERT_NE(endpoint, nullptr);
    int results = 0;
    QObject::connect(endpoint, &winmsg::Endpoint::messageReceived, [&](const winmsg::Message &m) {
        if (m.msg == protocol::WM_ARCHIVE_READ && m.lParam == 0)
            ++results;
    });
    clickMenuItem(*w, "Архив", "Arhiv");
    ASSERT_TRUE(exchange.asked(500));

    struct QuestionThatWaits : ScriptedPrompter {
        std::function<void()> whileAsked;
        QStringList askedMeanwhile;
        bool asking = false;
        Answer message(const QString &caption, const QString &text, Icon icon, Buttons buttons) override
        {
            if (asking)
                askedMeanwhile << text;
            const Answer answer = ScriptedPrompter::message(caption, text, icon, buttons);
            if (text == QStringLiteral("Завершить работу программы ?") && whileAsked) {
                asking = true;
                whileAsked();
                asking = false;
            }
            return answer;
        }
    } boxes;
    // The status bar follows the held messages: the percent read, then the result.
    QStringList panelMeanwhile;
    boxes.whileAsked = [&] {
        FakeExchange::tell(protocol::WM_ARCHIVE_READ, 76, 1);
        EXPECT_TRUE(pumpUntil([&] { return panel2->text().contains("76%"); }));
        panelMeanwhile << panel2->text();
        FakeExchange::tell(protocol::WM_ARCHIVE_READ, 0, 0);
        EXPECT_TRUE(pumpUntil([&] { return results == 1; }));
        QCoreApplication::processEvents();
        panelMeanwhile << panel2->text();
    };
    boxes.answers = {Prompter::No};
    setPrompter(&boxes);
    FakeExchange::tell(winmsg::WM_CLOSE, 0, 0);
    EXPECT_TRUE(pumpUntil([&] { return boxes.asked.size() == 2; }));
    setPrompter(&prompts);
    EXPECT_TRUE(boxes.askedMeanwhile.isEmpty()) << boxes.askedMeanwhile.join('|').toStdString();
    EXPECT_EQ(panelMeanwhile, (QStringList{"Счетчик № 500: ЧТЕНИЕ ПОЧАСОВОГО АРХИВА 76%",
                                           "Счетчик № 500: Чтение архива завершено успешно"}));
    EXPECT_EQ(boxes.askedTexts(), (QStringList{"Завершить работу программы ?",
                                               "Счетчик № 500:\nЧтение архива завершено успешно"}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(panel2->text(), QStringLiteral(" "));
}

// Closing the workstation while "Всех счетчиков" reads a list: the quit question waits
// for the dispatcher, the run does not. The progress and the result that come meanwhile
// show in the meter's row as in the status bar, the next meter is asked for at once, and
// only the boxes wait: the list's end is said once the question is answered "Нет".
TEST_F(ReadingWithTheMouseTest, TheListRunGoesOnWhileTheQuitQuestionWaits)
{
    startLinked(2);
    ReadingWindow *reading = w->link().readingWindow();
    clickMenuItem(*w, "Архив", "ArhivAll");
    ASSERT_TRUE(reading->isVisible());
    auto *grid = reading->findChild<QTableWidget *>("StringGrid1");
    ASSERT_EQ(grid->rowCount(), 3);
    const qint64 first = grid->item(1, 2)->text().toLongLong(), second = grid->item(2, 2)->text().toLongLong();
    clickToolButton(*reading, "ToolButton1");   // "Читать архив"
    ASSERT_TRUE(exchange.asked(first));
    tellProgress({{5, 10}});

    struct QuestionThatWaits : ScriptedPrompter {
        std::function<void()> whileAsked;
        QStringList askedMeanwhile;
        bool asking = false;
        Answer message(const QString &caption, const QString &text, Icon icon, Buttons buttons) override
        {
            if (asking)
                askedMeanwhile << text;
            const Answer answer = ScriptedPrompter::message(caption, text, icon, buttons);
            if (text == QStringLiteral("Завершить работу программы ?") && whileAsked) {
                asking = true;
                std::exchange(whileAsked, {})();
                asking = false;
            }
            return answer;
        }
    } boxes;
    QStringList meanwhile;
    bool secondAsked = false;
    boxes.whileAsked = [&] {
        FakeExchange::tell(protocol::WM_ARCHIVE_READ, 16, 5);
        EXPECT_TRUE(pumpUntil([&] { return panel2->text().contains("16%"); }));
        meanwhile << grid->item(1, 6)->text();
        FakeExchange::tell(protocol::WM_ARCHIVE_READ, 0, 0);
        secondAsked = exchange.asked(second);
        meanwhile << grid->item(1, 6)->text() << panel2->text();
        FakeExchange::tell(protocol::WM_ARCHIVE_READ, 3, 0);
        EXPECT_TRUE(pumpUntil([&] { return !grid->item(2, 6)->text().isEmpty(); }));
        meanwhile << grid->item(2, 6)->text();
    };
    boxes.answers = {Prompter::No};
    setPrompter(&boxes);
    FakeExchange::tell(winmsg::WM_CLOSE, 0, 0);
    EXPECT_TRUE(pumpUntil([&] { return boxes.askedTexts().contains("Процесс чтения архива завершен."); }));
    setPrompter(&prompts);
    EXPECT_TRUE(secondAsked);
    EXPECT_EQ(meanwhile, (QStringList{"ЧТЕНИЕ АРХИВА СОБЫТИЙ 16%", "Чтение архива завершено успешно",
                                      QStringLiteral("Счетчик № %1: СОЕДИНЕНИЕ...").arg(second),
                                      "Ошибка чтения архива. Нет ответа."}));
    EXPECT_TRUE(boxes.askedMeanwhile.isEmpty()) << boxes.askedMeanwhile.join('|').toStdString();
    EXPECT_EQ(boxes.askedTexts(), (QStringList{"Завершить работу программы ?", "Процесс чтения архива завершен."}));
    EXPECT_FALSE(w->state().ArchiveReadAll);
    EXPECT_TRUE(w->isVisible());
}

// "Всех счетчиков" read, then read again with one meter unmarked: each row's result is
// this run's. A row's old result goes when its meter's read starts, and a row the run
// does not read (unmarked from the start, or unmarked while the run goes) says so
// rather than keep the last run's words.
TEST_F(ReadingWithTheMouseTest, EachRowShowsTheResultOfThisRunOnly)
{
    startLinked(3);
    ReadingWindow *reading = w->link().readingWindow();
    clickMenuItem(*w, "Архив", "ArhivAll");
    ASSERT_TRUE(reading->isVisible());
    auto *grid = reading->findChild<QTableWidget *>("StringGrid1");
    ASSERT_EQ(grid->rowCount(), 4);
    const auto numberOf = [&](int row) { return grid->item(row, 2)->text().toLongLong(); };
    const auto states = [&] {
        QStringList texts;
        for (int r = 1; r < grid->rowCount(); ++r)
            texts << grid->item(r, 6)->text();
        return texts;
    };
    const QString read = QStringLiteral("Чтение архива завершено успешно");
    const QString notRead = QStringLiteral("Не читался в этом сеансе");
    // The first run reads all three.
    clickToolButton(*reading, "ToolButton1");
    for (int row = 1; row <= 3; ++row) {
        ASSERT_TRUE(exchange.asked(numberOf(row)));
        exchange.received.clear();
        FakeExchange::tell(protocol::WM_ARCHIVE_READ, 0, 0);
        ASSERT_TRUE(pumpUntil([&] { return grid->item(row, 6)->text() == read; }));
    }
    ASSERT_TRUE(pumpUntil([&] { return prompts.askedTexts().contains("Процесс чтения архива завершен."); }));
    EXPECT_EQ(states(), (QStringList{read, read, read}));

    // The second: the first row unmarked with the mouse; the third unmarked while the
    // second is read.
    prompts.asked.clear();
    const auto clickMark = [&](int row) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 1)).center());
    };
    clickMark(1);
    ASSERT_EQ(grid->item(1, 1)->text(), QString());
    clickToolButton(*reading, "ToolButton1");
    ASSERT_TRUE(exchange.asked(numberOf(2)));
    EXPECT_EQ(states(), (QStringList{notRead, QString(), QString()}));
    tellProgress({{1, 40}});
    EXPECT_EQ(grid->item(2, 6)->text(), QStringLiteral("ЧТЕНИЕ ПОЧАСОВОГО АРХИВА 40%"));
    clickMark(3);
    ASSERT_EQ(grid->item(3, 1)->text(), QString());
    FakeExchange::tell(protocol::WM_ARCHIVE_READ, 1, 0);
    ASSERT_TRUE(pumpUntil([&] { return prompts.askedTexts().contains("Процесс чтения архива завершен."); }));
    EXPECT_EQ(states(), (QStringList{notRead, QStringLiteral("Ошибка чтения архива. Нет связи."), notRead}));
}

TEST_F(ReadingWithTheMouseTest, TheReadingWindowsCloseButtonEndsTheListAsItsOwnCloseDoes)
{
    startLinked();
    ReadingWindow *reading = w->link().readingWindow();
    QAction *all = w->commands().archiveAll;
    QAction *current = w->commands().archiveCurrent;
    clickMenuItem(*w, "Архив", "ArhivAll");
    ASSERT_TRUE(reading->isVisible());
    EXPECT_TRUE(all->isChecked());
    EXPECT_FALSE(current->isEnabled());

    // The title bar's close button asks as "Закрыть" does; No keeps the list.
    prompts.asked.clear();
    prompts.answers = {Prompter::No};
    closeByTitleBar(reading);
    ASSERT_TRUE(pumpUntil([&] { return !prompts.asked.isEmpty(); }));
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Завершить процесс чтения архива ?"});
    EXPECT_TRUE(reading->isVisible());
    EXPECT_TRUE(all->isChecked());
    EXPECT_FALSE(current->isEnabled());
    prompts.answers = {Prompter::Yes};
    closeByTitleBar(reading);
    ASSERT_TRUE(pumpUntil([&] { return !reading->isVisible(); }));
    EXPECT_EQ(prompts.asked.size(), 2);
    EXPECT_FALSE(all->isChecked());
    EXPECT_TRUE(current->isEnabled());
    EXPECT_FALSE(w->state().ReadingWindowShown);

    // Escape likewise.
    clickMenuItem(*w, "Архив", "ArhivAll");
    ASSERT_TRUE(reading->isVisible());
    prompts.answers = {Prompter::Yes};
    QTest::keyClick(reading, Qt::Key_Escape);
    EXPECT_FALSE(reading->isVisible());
    EXPECT_FALSE(all->isChecked());
    EXPECT_TRUE(current->isEnabled());

    // "Текущего счетчика" works again.
    exchange.received.clear();
    clickMenuItem(*w, "Архив", "Arhiv");
    EXPECT_TRUE(exchange.asked(500));
}
