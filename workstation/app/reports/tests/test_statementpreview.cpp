// The statement preview StatementPreview on the offscreen platform: zoom limits, paging,
// status texts, release on close, and a screenshot of a built statement.
#include "platform/prompter.h"
#include "platform/testing/namedcontrol.h"
#include "workstation/app/reports/statementpreview.h"
#include "workstation/reports/tests/statements/statementfixture.h"

#include <QApplication>
#include <QDir>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

using namespace reports;
using namespace reports::testing;

namespace {

// The operator's click on one of the preview's tool buttons.
void press(StatementPreview &f, const char *name)
{
    // A name that matches no button makes the press do nothing, so a mistyped name shows up only
    // through the expectations that follow it.
    if (QToolButton *button = namedControl<QToolButton>(f, QString::fromLatin1(name)))
        button->click();
}

class PreviewTest : public StatementFixture {
protected:
    // Writes three days of hourly rows, gives the header and footer their texts and builds the
    // report, expecting one band per day. The assertions at the end leave only this helper: after
    // a failure the calling test still goes on, with whatever the document then holds.
    void threeDayStatement()
    {
        QStringList rows;
        for (int d = 1; d <= 3; ++d) {
            // Column 3 carries the day and a running number, so every hourly row differs: day 2,
            // hour 5 gives "2/205".
            for (int hour = 0; hour < 24; ++hour)
                rows << tableRow(day(d, 3, 24), QStringLiteral("%1:00").arg(hour),
                                 {{2, "0,1/5"}, {3, QStringLiteral("%1/%2").arg(d).arg(100 * d + hour)}, {13, "55"}, {22, "1"}});
            // The day's total row follows its 24 hours under the same date. Its 24 in column 22 is
            // the sum of the ones in the hourly rows.
            rows << tableRow(day(d, 3, 24), "Итого", {{3, "24"}, {22, "24"}});
        }
        writeTable(kHourly0, 24, rows);
        openKind(ReportKind::Hourly);
        setRows(GridId::Header, {{"1", "Адрес:", "Садовая 1"}, {"1", "Абонент:", ""}, {"1", "Номер:", "500"}});
        setRows(GridId::Footer, {{"1", "Ответственный:", ""}});
        ASSERT_EQ(run("01.03.24", "03.03.24"), 0);
        ASSERT_EQ(doc().BandCount(), 3);
    }
};

} // namespace

TEST_F(PreviewTest, ZoomStaysWithinItsLimits)
{
    // The saved zoom has to be in place before restoreZoom() reads it. Starting at 10 puts the
    // preview on its lower limit: ToolButton1 leaves it at 10, ToolButton6 takes it to 20 and
    // ToolButton3 goes straight to 100.
    state.settings.form.QRzoom = 10;
    threeDayStatement();
    StatementPreview f(state, service);
    f.restoreZoom();
    EXPECT_EQ(f.zoom(), 10);
    press(f, "ToolButton1");
    EXPECT_EQ(f.zoom(), 10);
    EXPECT_EQ(f.statusText(0), "10%");
    press(f, "ToolButton6");
    EXPECT_EQ(f.zoom(), 20);
    EXPECT_EQ(f.statusText(0), "20%");
    press(f, "ToolButton3");
    EXPECT_EQ(f.zoom(), 100);
}

TEST_F(PreviewTest, PagingStopsAtTheEnds)
{
    threeDayStatement();
    StatementPreview f(state, service);
    f.openAtFirstPage();
    EXPECT_EQ(f.statusText(1), " Страница 1 из 3");
    // Each end is tried twice: ToolButton5 on page 1 and ToolButton4 on page 3 must change
    // nothing, while ToolButton9 jumps from 1 to 3 and ToolButton8 from 3 back to 1.
    press(f, "ToolButton5");
    EXPECT_EQ(f.page(), 1);
    press(f, "ToolButton9");
    EXPECT_EQ(f.page(), 3);
    EXPECT_EQ(f.statusText(1), " Страница 3 из 3");
    press(f, "ToolButton4");
    EXPECT_EQ(f.page(), 3);
    EXPECT_EQ(f.statusText(1), " Страница 3 из 3");
    press(f, "ToolButton8");
    EXPECT_EQ(f.page(), 1);
}

TEST_F(PreviewTest, ClosingReleasesTheStatementAndKeepsTheZoom)
{
    threeDayStatement();
    StatementPreview f(state, service);
    f.setWorkspace(&w);
    f.resize(2400, 800);    // the whole tool bar in view
    f.show();
    // isVisible() is true only once the window itself is shown, so the pending show and layout
    // events are handled before any button is judged.
    QApplication::processEvents();
    press(f, "ToolButton6");
    EXPECT_FALSE(namedControl<QWidget>(f, "ToolButton16")->isVisible());
    f.setWorkingTimeButton(true, QStringLiteral("Время работы ВУ при t1 < 40 °С"));
    QApplication::processEvents();
    EXPECT_TRUE(namedControl<QWidget>(f, "ToolButton16")->isVisible());
    f.close();
    // The preview works on the fixture's own document, so its release can be seen from here: no
    // labels and no bands may be left after close().
    EXPECT_EQ(doc().LabelCount(), 0);
    EXPECT_EQ(doc().BandCount(), 0);
    // One press of ToolButton6, a step of 10 in the zoom test, must be found in the settings as
    // 110 once the window is closed.
    EXPECT_EQ(state.settings.form.QRzoom, 110);
    EXPECT_EQ(w.gaugePosition(), 0);
}

TEST_F(PreviewTest, ReportSettingsShowTheReportTabsWithDecimalsLockedThenBuildAgain)
{
    threeDayStatement();
    StatementPreview f(state, service);
    f.setWorkspace(&w);
    // The starting values are the opposite of what is expected, so the test also fails if the
    // callback is never run.
    int maskSeen = -1;
    bool decimalsEditableSeen = true;
    int bandsSeen = -1;
    // Stands in for the options dialog and samples the state at the moment the dialog would be
    // open. The locals are captured by reference, which holds because the click runs the callback
    // before press() returns.
    f.runOptions = [&] {
        maskSeen = state.OptionsTabMask;
        decimalsEditableSeen = state.OptionsFromMain;
        bandsSeen = doc().BandCount();
    };
    press(f, "ToolButton17");
    // 384 is 256 + 128, so only bits 7 and 8 are set while the options run. Afterwards all 16 bits
    // and the decimals flag must be back, or the restriction would outlast this one call.
    EXPECT_EQ(maskSeen, 384);
    EXPECT_FALSE(decimalsEditableSeen);
    EXPECT_EQ(bandsSeen, 3);   // released only after the dialog
    EXPECT_EQ(state.OptionsTabMask, 0xFFFF);
    EXPECT_TRUE(state.OptionsFromMain);
    EXPECT_EQ(doc().BandCount(), 3);   // built again for the same period
}

// "Печать" either puts every page on the printer or says it cannot: a printer that
// refuses to start (none installed, an output it cannot write) is never passed over
// in silence.
TEST_F(PreviewTest, PrintingPutsEveryPageOutOrSaysThePrinterIsMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char *name;
        QString output;
        int pages;            // pages written, -1: no file
        QStringList told;
    };
    // The second path lies in a subfolder that is never created, so the printer cannot open its
    // output and has to report it.
    const Case cases[] = {
        {"a printer that prints", dir.filePath(QStringLiteral("statement.pdf")), 3, {}},
        {"a printer that cannot start", dir.filePath(QStringLiteral("missing/statement.pdf")), -1,
         {QStringLiteral("Печать невозможна: принтер не найден.")}},
    };
    threeDayStatement();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompter prompts;
        // The prompter lives for one pass of the loop, so it is taken out again before it is
        // destroyed. No ASSERT may stand between the two calls: it would return early and leave a
        // dangling pointer installed.
        setPrompter(&prompts);
        StatementPreview f(state, service);
        // Printing to PDF gives a file whose pages can be counted; format and name must be set
        // before the button starts the print.
        f.printer()->setOutputFormat(QPrinter::PdfFormat);
        f.printer()->setOutputFileName(c.output);
        press(f, "ToolButton12");
        setPrompter(nullptr);
        EXPECT_EQ(prompts.askedTexts(), c.told);
        QFile pdf(c.output);
        if (c.pages < 0) {
            EXPECT_FALSE(pdf.exists());
            continue;
        }
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        // Latin-1 maps each byte to one character, so the binary parts of the PDF cannot upset the
        // search.
        const QString text = QString::fromLatin1(pdf.readAll());
        // The word boundary keeps the page tree out of the count: "/Type /Page" matches, "/Type
        // /Pages" does not.
        EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))), c.pages);
    }
}

namespace {

const QStringList PreviewButtons = {"ToolButton16", "ToolButton1",  "ToolButton3",  "ToolButton6",  "ToolButton8",
                                    "ToolButton5",  "ToolButton4",  "ToolButton9",  "ToolButton17", "ToolButton11",
                                    "ToolButton12", "ToolButton13", "ToolButton15", "tbtExportHtml"};

// ToolButton16 is in the list but stays hidden until setWorkingTimeButton(true, ...), so callers
// must turn it on and show the window first. A missing button ends only this helper, not the
// calling test.
void expectEveryButtonInView(StatementPreview &f)
{
    for (const QString &name : PreviewButtons) {
        auto *button = namedControl<QToolButton>(f, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        EXPECT_TRUE(button->isVisible()) << name.toStdString();
        EXPECT_FALSE(button->text().isEmpty()) << name.toStdString();
        // Maps the button's right edge into window coordinates: a button 60 wide at x = 800 ends
        // at 860 and fits a window of 870.
        EXPECT_LE(button->mapTo(&f, QPoint(button->width(), 0)).x(), f.width()) << name.toStdString();
    }
    // Qt's tool bar has its own extension button, which appears when some actions do not fit. It
    // may exist and be hidden, so only a visible one counts as overflow.
    auto *more = f.findChild<QToolButton *>("qt_toolbar_ext_button");
    EXPECT_TRUE(!more || !more->isVisible());
}

} // namespace

TEST_F(PreviewTest, EveryCommandIsInViewAtTheOpeningSize)
{
    threeDayStatement();
    StatementPreview f(state, service);
    // Set before show(), so the opening size has to make room for this button as well.
    f.setWorkingTimeButton(true, QStringLiteral("Время работы ВУ при t1 < 40 °С"));
    f.show();
    QApplication::processEvents();
    // 870 px unless the machine's font needs more for the tool bar.
    ASSERT_GE(f.width(), 870);
    expectEveryButtonInView(f);
    // The full texts stay as hints.
    EXPECT_EQ(namedControl<QToolButton>(f, "ToolButton13")->toolTip(), "Сохранить в формате Excel");
    EXPECT_EQ(namedControl<QToolButton>(f, "ToolButton16")->toolTip(), "Время работы ВУ при t1 < 40 °С");
    // Without the variable no picture is written and the test ends with the checks above.
    const QString shots = qEnvironmentVariable("VELTRANO_SCREENSHOTS");
    if (!shots.isEmpty()) {
        f.setWorkingTimeButton(false, QString());
        f.restoreZoom();
        f.preview()->updatePreview();
        QApplication::processEvents();
        QDir().mkpath(shots);
        EXPECT_TRUE(f.grab().save(shots + QStringLiteral("/veltrano-statement-preview.png")));
    }
    f.close();
}

TEST_F(PreviewTest, AWideFontWidensTheWindowSoNoCommandHides)
{
    threeDayStatement();
    // The font belongs to the whole application and would carry over into later tests, so it is
    // kept here and put back at the end. The inner block destroys the preview before that happens.
    const QFont original = QApplication::font();
    QFont wide(QStringLiteral("Liberation Mono"));
    wide.setPointSizeF(original.pointSizeF() * 1.4);
    QApplication::setFont(wide);
    {
        StatementPreview f(state, service);
        f.setWorkingTimeButton(true, QString());
        f.show();
        QApplication::processEvents();
        // Strictly wider than 870, the opening width, which proves that the window grew for the
        // font.
        EXPECT_GT(f.width(), 870);
        expectEveryButtonInView(f);
        f.close();
    }
    QApplication::setFont(original);
}

TEST_F(PreviewTest, Screenshot)
{
    threeDayStatement();
    StatementPreview f(state, service);
    f.resize(900, 1000);
    f.restoreZoom();
    f.show();
    f.preview()->updatePreview();
    // Set on the preview widget itself and after restoreZoom(), so the picture is taken at 90%
    // whatever zoom was saved.
    f.preview()->setZoomFactor(0.9);
    QApplication::processEvents();
    const QString shots = qEnvironmentVariable("VELTRANO_SCREENSHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        EXPECT_TRUE(f.grab().save(shots + QStringLiteral("/statement-preview.png")));
    }
    f.close();
}
