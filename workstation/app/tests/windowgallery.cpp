// The workstation's window gallery: every window of the program opened the way the
// operator opens it, in its main state, checked shown; with WINDOW_GALLERY_DIR set each
// picture is saved there (platform/testing/windowgallery.h) to compare two builds.
#include "operatormouse.h"
#include "editorinstallation.h"
#include "installation.h"
#include "modalwindow.h"
#include "platform/clock.h"
#include "platform/messagebus.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/windowgallery.h"
#include "protocol/messages.h"
#include "workstation/app/aboutbox.h"
#include "workstation/app/archives/batchdialog.h"
#include "workstation/app/archives/collectorbrowser.h"
#include "workstation/app/archives/folderdialog.h"
#include "workstation/app/bandsdialog.h"
#include "workstation/app/helpwindow.h"
#include "workstation/app/instantvaluesviewer.h"
#include "workstation/app/mainwindow.h"
#include "platform/linethread.h"
#include "workstation/app/modemwindow.h"
#include "workstation/app/noticewindow.h"
#include "workstation/app/readingwindow.h"
#include "workstation/app/reports/archiveprocessingwindow.h"
#include "workstation/app/reports/chartswindow.h"
#include "workstation/app/reports/eventtablewindow.h"
#include "workstation/app/reports/fieldshtmldialog.h"
#include "workstation/app/reports/perioddialogwindows.h"
#include "workstation/app/reports/statementpreview.h"
#include "workstation/app/settingsdialog.h"
#include "workstation/app/views/citymap.h"
#include "workstation/app/views/regionalinfodialog.h"
#include "workstation/app/views/locationpicker.h"
#include "workstation/app/views/objecteditorwindow.h"
#include "workstation/archives/testsupport/testdump.h"
#include "workstation/core/alarms.h"
#include "workstation/core/instantvalues.h"
#include "workstation/core/modemsetup.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/noticeseam.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/dhwtemperaturebands.h"
#include "workstation/core/workstationstate.h"

#include <QFileSystemModel>
#include <QImage>
#include <QStyle>
#include <QListWidget>
#include <QTreeView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <cmath>

using archives::testing::TestDump;
using archives::testing::TestEvent;
using archives::testing::TestRecord;

namespace {

// Put in front of each picture name here, so "MainWindow" is passed on as "veltrano-MainWindow".
// The names identify pictures between two builds, so renaming one breaks the comparison for it.
const QString kProgram = QStringLiteral("veltrano-");

// Two days of hourly records of heat system 1 with readings that follow the day, the
// daily records of three days, and a day of events: the processing window's content.
TestDump galleryDump()
{
    TestDump dump;
    dump.meterNumber(33333333).readAt(4, 12, 25, 10, 0, 0).schemes(24);
    // Running totals carried through the loop: the hourly records hold counters that keep growing,
    // not the amount of one hour.
    float q = 1000, m1 = 50000, m2 = 49000, tp = 100;
    for (int i = 0; i < 48; ++i) {
        // One full sine turn per day, 6.283 being about two pi: 0 at hour 0, about 1 at hour 6 and
        // about -1 at hour 18. Both days repeat the same curve.
        const double wave = std::sin(double(i % 24) / 24.0 * 6.283);
        // The hourly step stays positive, between 0.5 and 1.1, so the counter never falls. The two
        // totals below are built the same way, with steps of 9 to 15 and 8.5 to 14.5.
        q += float(0.8 + 0.3 * wave);
        m1 += float(12 + 3 * wave);
        m2 += float(11.5 + 3 * wave);
        tp += 1;
        // Index i is split into day and hour: i = 0 is hour 0 of 1 December, i = 30 is hour 6 of
        // the 2nd, and i = 47 is hour 23 of the 2nd.
        TestRecord r(1 + i / 24, 12, 25, i % 24);
        r.setFloat(57, q).setFloat(36, m1).setFloat(40, m2).setFloat(65, tp);
        // These two follow the wave directly and do not accumulate: field 97 swings between 77 and
        // 93, field 101 between 50 and 60.
        r.setFloat(97, float(85 + 8 * wave)).setFloat(101, float(55 + 5 * wave));
        dump.addRecord(0, r);
    }
    for (int day = 1; day <= 3; ++day) {
        // The daily records carry hour 24, which the hourly ones (0 to 23) never use, and go to
        // section 1 instead of section 0.
        TestRecord r(day, 12, 25, 24);
        // Grows evenly with the day: day 3 gives 130 in field 57 and 72 in field 65.
        r.setFloat(57, 100.0f + 10.0f * float(day)).setFloat(65, 24.0f * float(day));
        dump.addRecord(1, r);
    }
    // Each code comes twice, first with bit 0x80 set and later without it: 16 at 2:00 and 4:30,
    // 122 at 9:00 and 9:20.
    dump.addEvent(TestEvent(1, 12, 25, 2, 0, 0, 0, 0x80 | 16))
        .addEvent(TestEvent(1, 12, 25, 4, 30, 0, 0, 16))
        .addEvent(TestEvent(1, 12, 25, 9, 0, 0, 5, 0x80 | 122))
        .addEvent(TestEvent(1, 12, 25, 9, 20, 0, 5, 122));
    return dump;
}

// Monitoring that is not running, for the batch dialog.
struct QuietMonitoring : ws::NoMonitoring {};

// Gives "0" for column 1 of whatever row is asked and a null string for other columns. That "0"
// equals the Nk given to the single meter in the InstantValuesViewer test, so the two must be
// changed together.
struct SelectedRow : ws::NoViews {
    QString objectListCell(Cell at) const override { return at.column == 1 ? QStringLiteral("0") : QString(); }
};

// The exchange program as the workstation finds it on the bus, linked, answering nothing.
struct SilentExchange {
    // The tests post their own messages to the pair "TForm1" / "Вельтрано". This endpoint shares
    // the first string, so the second one tells the two apart.
    winmsg::Endpoint endpoint{QStringLiteral("TForm1"), QStringLiteral("Программа обмена с ТС")};
    bool open()
    {
        // The handler is in place before the endpoint opens, so no message can arrive without one.
        // Each message is answered with 0.
        endpoint.setHandler([](const winmsg::Message &) { return qint64(0); });
        return endpoint.open();
    }
};

// The main window's size in every gallery picture.
const QByteArray kGallerySettings = "[Form]\r\nInitMax=0\r\nLeft=0\r\nTop=0\r\nWidth=1200\r\nHeight=800\r\n";

// A gallery test over the installation `Installed` builds, at the gallery's time.
template <class Installed>
struct Gallery : Installed {
    // setClock() receives the address of this member, so it has to stay alive until TearDown() has
    // taken the clock back.
    gallery::FixedTimeClock clock;
    // The installation's folder, shown in captions and settings.
    gallery::DataFolder folder{QStringLiteral("veltrano")};
    // Empty until start() is called. Tests that show a dialog on its own never call it, and
    // TearDown() allows for that.
    std::unique_ptr<MainWindow> w;

    void SetUp() override
    {
        gallery::steadyCaret();
        // The clock and the folder are set before the installation is built and before a main
        // window exists, so whatever reads them later gets the fixed values.
        setClock(&clock);
        // Has to precede Installed::SetUp(), which builds the installation. The "this->" is needed
        // because the base class depends on the template parameter, and a bare "inst" would not be
        // looked up there.
        this->inst.fixedRoot = folder.path();
        Installed::SetUp();
    }
    void TearDown() override
    {
        // The window goes first, while its installation folder and the fixed clock still exist;
        // the clock is given back last. The pointer is null when start() was never called.
        if (w)
            w->close();
        w.reset();
        Installed::TearDown();
        setClock(nullptr);
    }
    // The main window started, shown at its saved bounds, its first monitoring pass done;
    // then monitoring is switched off by its tool button, so that no pass (which shows on
    // that button) runs while a picture is taken.
    void start()
    {
        w = std::make_unique<MainWindow>(this->inst.dir(), this->inst.iniPath(), false);
        ASSERT_EQ(w->start().outcome, ws::StartupOutcome::Running);
        w->showAsSaved();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // Two waits in a row: the first pass must end, and then the request to rebuild the list
        // must be cleared, so that no picture shows a half-filled list.
        ASSERT_TRUE(pumpUntil([&] { return w->state().MonitorPassDone; }, 20000));
        ASSERT_TRUE(pumpUntil([&] { return !w->state().RebuildListRequest; }, 20000));
        auto *monitoring = namedControl<QToolButton>(*w, "ToolButton14");
        // The click below toggles the button, so it must be on at this point; otherwise the click
        // would start monitoring instead of stopping it.
        ASSERT_TRUE(monitoring->isChecked());
        // The button shows a pass by its icon, and a change of its action clears the icon:
        // it is switched off only between passes, when it shows the idle icon, so that no
        // pass ends (and sets the icon again) after the click.
        const QImage idle = monitoring->style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(16).toImage();
        // Icons are compared as 16-pixel images because QIcon has no equality operator. The wait
        // is a long one, up to a minute, since a running pass has to finish first.
        ASSERT_TRUE(pumpUntil([&] { return monitoring->icon().pixmap(16).toImage() == idle; }, 60000));
        QTest::mouseClick(monitoring, Qt::LeftButton);
        ASSERT_FALSE(monitoring->isChecked());
    }
    // Opens the modal window `W` by the menu item and shows it in the gallery as `name`.
    template <class W>
    void showModal(const QString &menu, const char *item, const QString &name)
    {
        bool seen = false;
        // The handler is registered before the menu click: a modal window runs its own event loop
        // inside that click, so nothing after the click could reach the window while it is open.
        whenModal<W>(
            [&](W *window) {
                gallery::show(window, kProgram + name);
                // Ends the modal loop. Without it clickMenuItem() would not get back to the
                // caller.
                window->reject();
            },
            &seen);
        clickMenuItem(*w, menu, item);
        // Waits for the handler to have run and for the modal window to be gone, so that the next
        // step does not click on a blocked main window. The item name in the message tells which
        // menu entry failed.
        ASSERT_TRUE(pumpUntil([&] { return seen && !QApplication::activeModalWidget(); }, 30000)) << item;
    }
};

// Three heat systems of meters 500-502 on Садовая.
struct WorkstationGallery : Gallery<InstallationTest> {
    void SetUp() override
    {
        // The base builds the installation that the following lines extend, so it comes first.
        Gallery::SetUp();
        // Heat systems and ini are both written here, before a test calls start(), which hands the
        // ini path to the main window.
        inst.addHeatSystems(3);
        // A sound file deep in folders: the settings' "Таймер" page shows such a path.
        inst.writeIni(kGallerySettings
                      + "[Timer]\r\nFileSound=" + QDir(inst.dir()).filePath("Sound/dispatcher-signals/district-heating/leak-alarm.wav").toLocal8Bit()
                      + "\r\n");
    }
};

// The object editor's meter 12345678 at Лесная 1 with its heat systems, heads and valves.
struct EditorGallery : Gallery<ObjectEditorWindowTest> {
    void SetUp() override
    {
        Gallery::SetUp();
        // kGallerySettings begins with its own [Form] header and ends with a line break, so it can
        // follow another section here and stand before [Timer] in WorkstationGallery.
        inst.writeIni("[Buttons]\r\nTSist=1\r\n" + kGallerySettings);
    }
    // A click on the object list's row of `street`.
    void clickRowOf(const QString &street)
    {
        // Call it only after start(), since it reaches into the main window. It fails the test
        // when no cell holds the street.
        auto *list = namedControl<QTableView>(*w, "StringGrid1");
        QAbstractItemModel *model = list->model();
        // All columns are searched, so the test does not depend on the place of the street column.
        // The whole cell text must match, and the first hit in row order is taken.
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                if (model->index(row, column).data().toString() == street) {
                    // visualRect() gives viewport coordinates, which is why the click goes to the
                    // viewport and not to the table itself.
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualRect(model->index(row, column)).center());
                    return;
                }
        FAIL() << "no row of " << street.toStdString();
    }
};

} // namespace

TEST_F(WorkstationGallery, MainWindowWithTheObjectList)
{
    start();
    gallery::show(w.get(), kProgram + "MainWindow");
}

// Both pictures come from one window: the schemes are opened from the map view, not from the
// object list.
TEST_F(WorkstationGallery, MainWindowWithTheMapAndTheSchemes)
{
    start();
    clickMenuItem(*w, "Вид", "MapShow");
    gallery::show(w.get(), kProgram + "MainWindow-map");
    clickMenuItem(*w, "Вид", "ShmShow");
    gallery::show(w.get(), kProgram + "MainWindow-schemes");
}

TEST_F(WorkstationGallery, AboutBox)
{
    start();
    showModal<AboutBox>("Помощь", "About", "AboutBox");
}

TEST_F(WorkstationGallery, HelpWindow)
{
    // Written before the program starts. QFile does not create folders, so the installation must
    // already contain Help, or the open fails and the test stops here.
    QFile page(inst.path("Help/HelpVeltrano.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><h1>Вельтрано</h1><p>Справочная система диспетчера.</p></body></html>");
    page.close();
    start();
    clickMenuItem(*w, "Помощь", "Help");
    // The help window is not modal, so it is found as a child of the main window after the click,
    // with no whenModal() handler.
    auto *help = w->findChild<HelpWindow *>();
    ASSERT_NE(help, nullptr);
    help->resize(640, 480);
    gallery::show(help, kProgram + "HelpWindow");
    help->close();
}

// Does not use showModal(), which takes a single picture: here the handler walks through the page
// list and takes one picture per page.
TEST_F(WorkstationGallery, SettingsDialogPages)
{
    start();
    bool seen = false;
    whenModal<SettingsDialog>(
        [&](SettingsDialog *dialog) {
            auto *list = namedControl<QListWidget>(*dialog, "PageList");
            // The number of pages is read from the list itself, so a new settings page gets its
            // picture without a change here.
            for (int row = 0; row < list->count(); ++row) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->item(row)).center());
                // The page number is row + 1 padded to two digits: row 0 gives "page01" and row 9
                // gives "page10", which keeps the files sorted in page order.
                gallery::show(dialog, kProgram + QStringLiteral("SettingsDialog-page%1").arg(row + 1, 2, 10, QLatin1Char('0')));
            }
            dialog->reject();
        },
        &seen);
    clickMenuItem(*w, "Мониторинг", "Options");
    ASSERT_TRUE(pumpUntil([&] { return seen && !QApplication::activeModalWidget(); }, 30000));
}

TEST_F(WorkstationGallery, HotWaterBandsDialog)
{
    ws::DhwBandTable bands;
    // The table is filled with default bands here and the callback is empty, so the picture does
    // not depend on the ini.
    bands.fill(ws::DhwTemperatureBands{});
    HotWaterBandsDialog dialog(bands, [] {});
    dialog.show();
    gallery::show(&dialog, kProgram + "HotWaterBandsDialog");
}

TEST_F(WorkstationGallery, ModemWindow)
{
    ComPortMap ports;
    ws::ModemSetup setup(ports);
    LineThread line;
    line.start();
    // The port names are passed in, so the picture does not depend on the ports of the computer.
    // The window is declared last and therefore destroyed first, before the line thread and the
    // setup it works with.
    ModemWindow window(setup, line, {"COM1", "COM3"}, inst.dir());
    window.show();
    gallery::show(&window, kProgram + "ModemWindow");
}

TEST_F(WorkstationGallery, AlarmNoticeWindow)
{
    ws::WorkstationState state(inst.dir(), inst.iniPath());
    AlarmNoticeWindow notice(state);
    notice.showErrorNotice(ws::ErrorNotice{1, QStringLiteral("Счетчик № 501"), QStringLiteral("система:  ЦО"),
                                           QStringLiteral("состояние:  ОШИБКА"), false});
    gallery::show(&notice, kProgram + "AlarmNoticeWindow-error");
    // The same window takes the second notice without being closed in between, so the second
    // picture also shows that the error texts have been replaced.
    notice.showSignalNotice(ws::SignalNotice{QStringLiteral("Счетчик № 89 (ИБ 00A1B2C3)"),
                                             QStringLiteral("адрес:  Садовая 3"),
                                             QStringLiteral("состояние:  авария"), false});
    gallery::show(&notice, kProgram + "AlarmNoticeWindow-signal");
}

TEST_F(WorkstationGallery, PeriodAndCalendarDialogs)
{
    ws::ArhivSection arhiv;
    PeriodDialog period(arhiv);
    period.show();
    gallery::show(&period, kProgram + "PeriodDialog");
    CalendarDialog calendar;
    // A fixed date, the day on which galleryDump() is read, keeps the calendar page the same in
    // each run.
    calendar.setDate(QDate(2025, 12, 4));
    calendar.show();
    gallery::show(&calendar, kProgram + "CalendarDialog");
}

TEST_F(WorkstationGallery, RegionalInfoDialog)
{
    RegionalInfoDialog dialog;
    dialog.setHeatSystem(QStringLiteral("Дравел"), 12345678, 0, QStringLiteral("Схема 23"));
    dialog.setNextSending(QStringLiteral("05.12.25 10:00"));
    dialog.show();
    gallery::show(&dialog, kProgram + "RegionalInfoDialog");
}

TEST_F(WorkstationGallery, InstantValuesViewer)
{
    ws::WorkstationState state(inst.dir(), inst.iniPath());
    state.settings.names.Mon = QStringLiteral("Mon\\");
    // The resize comes before the reference below is taken, because shown[0] does not exist
    // earlier and a later resize could move the records.
    state.meters.resize(1);
    ws::MeterState &r = state.meters.shown[0];
    r.Number = 1234;
    r.Nk = QStringLiteral("0");
    r.DeviceTypeName = QStringLiteral("Дравел");
    r.StateText = ws::StateWords::Normal;
    r.W = 1.5f;
    // The log has to be on disk before the viewer is opened on it. It is written from the same
    // meter record that the viewer's state holds.
    ws::LogInstantValues(inst.path("Mon"), state.meters.shown, QDateTime(QDate(2025, 12, 4), QTime(9, 0)));
    SelectedRow views;
    InstantValuesViewer viewer(state, views);
    viewer.ViewMonExecute(2);
    gallery::show(&viewer, kProgram + "InstantValuesViewer");
}

TEST_F(EditorGallery, MainWindowWithHeatSystemsAndObjectEditor)
{
    start();
    // The street is clicked before the picture is taken, so the window is shown with a chosen
    // object.
    clickRowOf(QStringLiteral("Лесная"));
    gallery::show(w.get(), kProgram + "MainWindow-heatsystems");
    bool seen = false;
    whenModal<ObjectEditorWindow>(
        [&](ObjectEditorWindow *editor) {
            gallery::show(editor, kProgram + "ObjectEditorWindow");
            editor->reject();
        },
        &seen);
    clickMenuItem(*w, "Задачи", "RdctDB");
    // The editor must be closed before the picker is shown below, as an open modal window would
    // block it.
    ASSERT_TRUE(pumpUntil([&] { return seen && !QApplication::activeModalWidget(); }, 30000));

    // Stands in for the editor's table: 3 rows of 11 columns with no items set, of which the
    // picker gets row 1. It is declared before the picker and so outlives it.
    QTableWidget row(3, 11);
    LocationPicker picker(w->cityMap(), w.get());
    picker.setEditorRow(&row, 1);
    picker.show();
    gallery::show(&picker, kProgram + "LocationPicker");
}

TEST_F(WorkstationGallery, ReadingWindow)
{
    SilentExchange exchange;
    // Opened before the main window starts, so the exchange program is already on the bus when the
    // workstation looks for it.
    ASSERT_TRUE(exchange.open()) << exchange.endpoint.errorString().toStdString();
    start();
    // "Delivered" does not yet mean handled: the effect shows only when the events are pumped,
    // hence the wait for the menu item to become enabled.
    ASSERT_EQ(winmsg::postMessage("TForm1", "Вельтрано", protocol::WM_LINK_STATE, 0, protocol::LinkFirstAnswer),
              winmsg::Delivery::Delivered);
    QAction *all = nullptr;
    // Actions are compared by object name. If several had the same name, the last one would be
    // used.
    for (QAction *a : w->findChildren<QAction *>())
        if (a->objectName() == QLatin1String("ArhivAll"))
            all = a;
    ASSERT_NE(all, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return all->isEnabled(); }));
    bool periodSeen = false;
    // Accepts the period as the dialog offers it. It must be registered before the menu click,
    // which opens that dialog.
    whenModal<PeriodDialog>([](PeriodDialog *d) { d->accept(); }, &periodSeen);
    clickMenuItem(*w, "Архив", "ArhivAll");
    // Looked up once, so the window has to exist by the time the menu click returns; the wait
    // below is for it to become visible, and a null pointer makes it time out.
    auto *reading = w->findChild<ReadingWindow *>();
    ASSERT_TRUE(pumpUntil([&] { return reading && reading->isVisible(); }));
    gallery::show(reading, kProgram + "ReadingWindow");
}

TEST_F(WorkstationGallery, CollectorBrowser)
{
    gallery::DataFolder root(QStringLiteral("veltrano-collector"));
    ws::WorkstationState state(root.filePath("Veltrano"), root.filePath("Veltrano/veltrano.INI"));
    QDir().mkpath(root.filePath("Veltrano/Arhiv/Sklavor"));
    const QString medium = root.filePath("media/17");
    // Two folders, one with two dumps and one with a single dump; one file has its extension in
    // capitals, so both spellings are in the list.
    for (const char *file : {"DRAVEL/000123/123a.dvz", "DRAVEL/000123/123b.DVZ", "DRAVEL/000456/456.dvz"}) {
        const QString path = QDir(medium).filePath(QString::fromLatin1(file));
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(archives::testing::hourlyDump(123, {1, 2}).writeTo(path));
    }
    CollectorBrowser browser(state);
    // The three hooks are replaced so that a test never opens a document or a dump, and the drive
    // figures are fixed at 1.5 and 2 GiB whatever disk the test runs on.
    browser.openDocument = [](const QString &) {};
    browser.openDump = [](const QString &, bool) {};
    browser.driveSpace = [](const QString &) { return std::pair<qint64, qint64>(1610612736, 2147483648); };
    browser.prepare({medium + " [17]"});
    browser.resize(900, 600);
    browser.show();
    gallery::show(&browser, kProgram + "CollectorBrowser");
}

TEST_F(WorkstationGallery, BatchAndFolderDialogs)
{
    gallery::DataFolder root(QStringLiteral("veltrano-batch"));
    QDir().mkpath(root.filePath("in"));
    QDir().mkpath(root.filePath("out"));
    ws::WorkstationState state(root.path(), root.filePath("veltrano.INI"));
    state.settings.names.Src = root.filePath("in") + "/";
    state.settings.names.Dst = root.filePath("out") + "/";
    QuietMonitoring monitoring;
    // The date is passed in, so the dialog does not show the day of the run.
    BatchDialog batch(state, monitoring, nullptr, QDate(2025, 12, 4));
    batch.show();
    gallery::show(&batch, kProgram + "BatchDialog");

    // /tmp, the root's folders listed: a folder deeper down would show the changing
    // folders of its parents.
    FolderDialog folders;
    auto *model = qobject_cast<QFileSystemModel *>(namedControl<QTreeView>(folders, "DirectoryListBox1")->model());
    ASSERT_NE(model, nullptr);
    folders.setPrompt(QStringLiteral("Папка с архивами"));
    folders.setFolder(QStringLiteral("/tmp"));
    folders.setCreateVisible(true);
    folders.show();
    // The expected number of folders comes from the disk itself, without "." and "..", because it
    // differs between computers.
    const int rootFolders = int(QDir("/").entryList(QDir::AllDirs | QDir::NoDotAndDotDot).size());
    // QFileSystemModel reads folders in the background and its row count grows as it goes. The
    // picture has to wait until all root folders have arrived.
    ASSERT_TRUE(pumpUntil([&] { return model->rowCount(model->index("/")) == rootFolders; }))
        << model->rowCount(model->index("/")) << " of " << rootFolders;
    gallery::show(&folders, kProgram + "FolderDialog");
}

namespace {

// The report kind chosen by its radio button, then the chart button pressed: the chart
// at a fixed size.
void showChart(ArchiveProcessingWindow &f, const char *kind, const char *name)
{
    // The kind is chosen before the chart button is pressed, since that press acts on the current
    // choice.
    QTest::mouseClick(namedControl<QRadioButton>(f, kind), Qt::LeftButton);
    QTest::mouseClick(namedControl<QToolButton>(f, "ToolButton3"), Qt::LeftButton);
    ChartsWindow *chart = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        // Searched again on each turn of the wait, because the chart window may be created only
        // after the click.
        chart = f.findChild<ChartsWindow *>();
        return chart && chart->isVisible();
    })) << name;
    chart->resize(900, 600);
    gallery::show(chart, kProgram + name);
}

} // namespace

TEST_F(WorkstationGallery, ProcessingWindowWithItsChartsAndStatement)
{
    // The dump must be in the archive folder before the message below names it; file name, meter
    // number in the dump and message value are all 33333333.
    ASSERT_TRUE(galleryDump().writeTo(inst.path("Arhiv/Sklavor/33333333.dvz")));
    start();
    bool seen = false;
    whenModal<ArchiveProcessingWindow>(
        [&](ArchiveProcessingWindow *f) {
            gallery::show(f, kProgram + "ArchiveProcessingWindow");
            showChart(*f, "RadioButton1", "ChartsWindow-hourly");
            showChart(*f, "RadioButton2", "ChartsWindow-daily");
            showChart(*f, "RadioButton3", "ChartsWindow-events");
            auto *events = f->findChild<EventTableWindow *>();
            // A plain test and ADD_FAILURE instead of ASSERT: leaving the handler early would skip
            // the reject() at its end, and the modal window would stay open.
            if (pumpUntil([&] { return events && events->isVisible(); })) {
                events->resize(700, 300);
                gallery::show(events, kProgram + "EventTableWindow");
            } else {
                ADD_FAILURE() << "no event table";
            }
            // The last chart left the events kind chosen, so the daily kind is picked again before
            // the statement is made.
            QTest::mouseClick(namedControl<QRadioButton>(*f, "RadioButton2"), Qt::LeftButton);
            bool previewed = false;
            // A modal window inside a modal window: this handler is registered from within the
            // outer one, just before the click that opens the preview.
            whenModal<StatementPreview>(
                [&](StatementPreview *p) {
                    gallery::show(p, kProgram + "StatementPreview");
                    p->close();
                },
                &previewed);
            QTest::mouseClick(namedControl<QToolButton>(*f, "ToolButton2"), Qt::LeftButton);
            // The click returns only after the preview has closed, so the flag can be tested at
            // once. EXPECT lets the handler go on to reject().
            EXPECT_TRUE(previewed);
            f->reject();
        },
        &seen);
    ASSERT_EQ(winmsg::postMessage("TForm1", "Вельтрано", protocol::WM_ARCHIVE_FILE, 0, 33333333),
              winmsg::Delivery::Delivered);
    // The limit is two minutes because six pictures are taken inside the handler during this wait.
    ASSERT_TRUE(pumpUntil([&] { return seen && !QApplication::activeModalWidget(); }, 120000));
}

TEST_F(WorkstationGallery, HtmlFieldsDialog)
{
    QMap<int, QString> header;
    for (int k = 1; k <= 20; ++k)
        header[k] = QStringLiteral("поле %1").arg(k);
    // Replaces the generated "поле 13"; together with the next line it puts two real-looking
    // values among the numbered ones.
    header[13] = QStringLiteral("КМ-5");
    header[14] = QStringLiteral("1234");
    HtmlFieldsDialog dialog(nullptr, header, inst.dir());
    dialog.show();
    gallery::show(&dialog, kProgram + "HtmlFieldsDialog");
}
