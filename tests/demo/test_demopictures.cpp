// Pictures of the demo for docs/ (scripts/docs-pictures), saved into DEMO_PICTURES_DIR;
// without it the tests are skipped.
// The statement preview of a demo meter's own dump: DEMO_PICTURES_INSTALLATION names a
// demo installation whose meters the programs have read (demo_archive_tests keeps one
// with DEMO_ARCHIVES_KEEP).
// The operator selects Садовая 12 (the fourth row of the list), opens its archive
// ("Архив" → "Обработка архива"), picks the daily kind, December 2025 and "Отчет": the
// preview is saved as veltrano-statement-preview.png; then the hourly kind, 10.01.26 to
// 19.01.26 and "График": the chart is saved as veltrano-archive-chart.png. Then the
// window's settings (veltrano-processing-settings.png), the period's calendar
// (veltrano-calendar.png), the dialog of "Загрузить архив" on the demo's Arhiv/
// (veltrano-file-dialog.png), the chart of December's days, flat and in 3D
// (veltrano-value-chart.png, veltrano-chart-3d.png), and the chart of the events
// (veltrano-event-chart.png); at last "Редактор объектов" on Садовая 12
// (veltrano-object-editor.png).
#include "platform/inifile.h"
#include "platform/russianlanguage.h"
#include "platform/prompter.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "console/app/consolewindow.h"
#include "simulators/scenario.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/reports/archiveprocessingwindow.h"
#include "workstation/app/reports/chartswindow.h"
#include "workstation/app/reports/perioddialogwindows.h"
#include "workstation/app/reports/statementpreview.h"
#include "workstation/app/tests/modalwindow.h"
#include "workstation/app/views/objecteditorwindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QPrintPreviewWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Picks `date` in a period box as the operator does: a click on it in the box's list.
void pick(QComboBox *box, const QString &date)
{
    const int index = box->findText(date);
    ASSERT_GE(index, 0) << date.toStdString();
    box->showPopup();
    QAbstractItemView *list = box->view();
    const QModelIndex item = list->model()->index(index, box->modelColumn());
    list->scrollTo(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
    EXPECT_EQ(box->currentText(), date);
}

// Picks a kind of records (its radio button) and its period, as the operator does.
void choosePeriod(ArchiveProcessingWindow *f, const char *kind, const QString &from, const QString &to)
{
    QTest::mouseClick(namedControl<QRadioButton>(*f, kind), Qt::LeftButton);
    pick(f->comboBox(reports::BoxId::PeriodFrom), from);
    pick(f->comboBox(reports::BoxId::PeriodTo), to);
}

// Presses "График" in the processing window and waits for its chart.
ChartsWindow *chartOf(ArchiveProcessingWindow *f)
{
    QTest::mouseClick(namedControl<QToolButton>(*f, "ToolButton3"), Qt::LeftButton);
    ChartsWindow *chart = nullptr;
    pumpUntil([&] {
        chart = f->findChild<ChartsWindow *>();
        return chart && chart->isVisible();
    });
    return chart && chart->isVisible() ? chart : nullptr;
}

bool grabbed(QWidget *w, const QString &file)
{
    QApplication::processEvents();
    return w->grab().save(qEnvironmentVariable("DEMO_PICTURES_DIR") + QLatin1Char('/') + file);
}

// The processing window's own dialogs and the further charts, each saved as it shows.
void pictureTheProcessingWindow(ArchiveProcessingWindow *f, QStringList &saved)
{
    auto *settings = namedControl<QToolButton>(*f, "ToolButton1");
    QTest::mouseClick(settings, Qt::LeftButton);
    f->resize(1280, 760);
    if (grabbed(f, QStringLiteral("veltrano-processing-settings.png")))
        saved << QStringLiteral("settings");
    QTest::mouseClick(settings, Qt::LeftButton);

    bool seen = false;
    whenModal<CalendarDialog>(
        [&](CalendarDialog *c) {
            if (grabbed(c, QStringLiteral("veltrano-calendar.png")))
                saved << QStringLiteral("calendar");
            c->reject();
        },
        &seen);
    QTest::mouseClick(namedControl<QToolButton>(*f, "SpeedButton1"), Qt::LeftButton);

    whenModal<QFileDialog>(
        [&](QFileDialog *d) {
            d->resize(820, 460);
            // The dialog shows sizes in the Russian units itself and fits its columns once
            // its folder is listed; the picture may come first, so they are fitted here.
            if (auto *files = d->findChild<QTreeView *>())
                files->header()->resizeSections(QHeaderView::ResizeToContents);
            if (grabbed(d, QStringLiteral("veltrano-file-dialog.png")))
                saved << QStringLiteral("file dialog");
            d->reject();
        },
        &seen);
    QTest::mouseClick(namedControl<QToolButton>(*f, "ToolButton5"), Qt::LeftButton);

    // December's days: the season's coldest month.
    choosePeriod(f, "RadioButton2", QStringLiteral("01.12.25"), QStringLiteral("31.12.25"));
    if (ChartsWindow *chart = chartOf(f)) {
        chart->resize(1200, 720);
        if (grabbed(chart, QStringLiteral("veltrano-value-chart.png")))
            saved << QStringLiteral("value chart");
        auto *depth = namedControl<QToolButton>(*chart, "ToolButton1");
        depth->click();
        if (grabbed(chart, QStringLiteral("veltrano-chart-3d.png")))
            saved << QStringLiteral("3D chart");
        depth->click();
        chart->close();
    }
    // Every event the meter keeps.
    QTest::mouseClick(namedControl<QRadioButton>(*f, "RadioButton3"), Qt::LeftButton);
    QComboBox *from = f->comboBox(reports::BoxId::PeriodFrom), *to = f->comboBox(reports::BoxId::PeriodTo);
    pick(from, from->itemText(0));
    pick(to, to->itemText(to->count() - 1));
    if (ChartsWindow *chart = chartOf(f)) {
        chart->resize(1200, 760);
        if (grabbed(chart, QStringLiteral("veltrano-event-chart.png")))
            saved << QStringLiteral("event chart");
        chart->close();
    }
}

} // namespace

TEST(DemoPictures, TheStatementPreviewOfTheDemosDecember)
{
    const QString installation = qEnvironmentVariable("DEMO_PICTURES_INSTALLATION");
    const QString out = qEnvironmentVariable("DEMO_PICTURES_DIR");
    if (installation.isEmpty() || out.isEmpty())
        GTEST_SKIP() << "DEMO_PICTURES_INSTALLATION and DEMO_PICTURES_DIR name no demo and no folder";
    ASSERT_TRUE(QDir().mkpath(out));
    QTemporaryDir bus;
    qputenv("VELTRANO_BUS_DIR", bus.path().toLocal8Bit());
    ScriptedPrompter prompts;
    setPrompter(&prompts);
    useRussianLanguage(*qApp);   // as the workstation's own start does
    // No exchange program and no alarm notices over the windows: the meters are gone.
    {
        IniFile ini(installation + QStringLiteral("/veltrano.INI"));
        ini.writeInteger(QStringLiteral("Obmen"), QStringLiteral("F_obmen"), 0);
        ini.writeInteger(QStringLiteral("Timer"), QStringLiteral("F_errmes"), 0);
        ini.writeInteger(QStringLiteral("Table"), QStringLiteral("SlctRow"), 4);
        ASSERT_TRUE(ini.save(true)) << ini.errorString().toStdString();
    }

    auto w = std::make_unique<MainWindow>(installation, installation + QStringLiteral("/veltrano.INI"), false);
    ASSERT_EQ(w->start().outcome, ws::StartupOutcome::Running);
    bool seen = false, previewed = false, saved = false, charted = false;
    QString caption;
    QStringList pictured;
    whenModal<ArchiveProcessingWindow>(
        [&](ArchiveProcessingWindow *f) {
            caption = f->windowTitle();
            choosePeriod(f, "RadioButton2", QStringLiteral("01.12.25"), QStringLiteral("31.12.25"));
            whenModal<StatementPreview>(
                [&](StatementPreview *p) {
                    p->resize(900, 1000);
                    p->preview()->updatePreview();
                    p->preview()->setZoomFactor(0.9);
                    QApplication::processEvents();
                    saved = p->grab().save(out + QStringLiteral("/veltrano-statement-preview.png"));
                    p->close();
                },
                &previewed);
            QTest::mouseClick(namedControl<QToolButton>(*f, "ToolButton2"), Qt::LeftButton);
            // "График" of ten days of hours: day and night, the last power cut, an
            // evening of high flow.
            choosePeriod(f, "RadioButton1", QStringLiteral("10.01.26"), QStringLiteral("19.01.26"));
            if (ChartsWindow *chart = chartOf(f)) {
                chart->resize(1400, 800);
                QApplication::processEvents();
                charted = chart->grab().save(out + QStringLiteral("/veltrano-archive-chart.png"));
                chart->close();
            }
            pictureTheProcessingWindow(f, pictured);
            f->reject();
        },
        &seen, 120000);
    w->commands().archiveProcessing->trigger();
    pumpUntil([&] { return seen && !QApplication::activeModalWidget(); }, 120000);
    EXPECT_TRUE(seen);
    EXPECT_EQ(caption, QStringLiteral("Обработка архива счетчика № 11111111 (Дравел)"));
    EXPECT_TRUE(previewed);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(charted);
    EXPECT_EQ(pictured, (QStringList{"settings", "calendar", "file dialog", "value chart", "3D chart", "event chart"}));

    bool edited = false, editorSaved = false;
    whenModal<ObjectEditorWindow>(
        [&](ObjectEditorWindow *e) {
            editorSaved = grabbed(e, QStringLiteral("veltrano-object-editor.png"));
            e->reject();
        },
        &edited);
    w->commands().objectEditor->trigger();
    pumpUntil([&] { return edited && !QApplication::activeModalWidget(); }, 30000);
    EXPECT_TRUE(editorSaved);
    w->close();
    w.reset();
    setPrompter(nullptr);
    qunsetenv("VELTRANO_BUS_DIR");
}

// The remote console on the demo's first Dravel (its scenario section, on a line of its
// own), on the page with its heat reading after one press of "▼": tarvimonel.png.
TEST(DemoPictures, TheRemoteConsoleOnTheDemosDravel)
{
    const QString out = qEnvironmentVariable("DEMO_PICTURES_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "DEMO_PICTURES_DIR names no folder";
    QFile scenario(QStringLiteral(VELTRANO_SOURCE_DIR "/scripts/demo.d/meters.scn"));
    ASSERT_TRUE(scenario.open(QIODevice::ReadOnly));
    QList<sim::DeviceSpec> specs;
    QString error;
    ASSERT_TRUE(sim::parseScenario(QString::fromUtf8(scenario.readAll()), specs, &error)) << error.toStdString();
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("lines"))));
    specs = specs.mid(0, 1);   // 11111111 behind its RS-CAN adapter
    sim::resolveLinks(specs, tmp.path());
    sim::Simulation meters;
    ASSERT_TRUE(meters.start(specs, &error)) << error.toStdString();
    const QString ini = tmp.filePath(QStringLiteral("tarvimonel.INI"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[ComPorts]\r\nCOM7=" + tmp.filePath(QStringLiteral("lines/COM7")).toLocal8Bit() + "\r\n");
    }
    ScriptedPrompter prompts;
    setPrompter(&prompts);
    {
        console::ConsoleWindow w(ini, {QStringLiteral("/pCOM7"), QStringLiteral("/n11111111")});
        w.show();
        auto *display = w.findChild<QTextEdit *>(QStringLiteral("RichEdit3"));
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return display->toPlainText().startsWith(QStringLiteral("ДРАВЕЛ-ВУ")); }, 20000));
        QTest::mouseClick(namedControl<QToolButton>(w, "SpeedButton30"), Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return display->toPlainText().startsWith(QStringLiteral("Q= 1520.50")); }, 10000))
            << display->toPlainText().toStdString();
        QDir().mkpath(out);
        EXPECT_TRUE(w.grab().save(out + QStringLiteral("/tarvimonel.png")));
        w.close();
    }
    setPrompter(nullptr);
    meters.stop();
}
