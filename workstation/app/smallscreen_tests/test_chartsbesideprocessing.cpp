// The charts and the event table that "График" of the archive processing window opens
// beside and below it on a 1024 x 768 screen: the chart titles show the meter and the
// period whole, the event table's columns share its width and show their captions.
#include "platform/prompter.h"
#include "platform/testing/namedcontrol.h"
#include "workstation/app/reports/archiveprocessingwindow.h"
#include "workstation/app/reports/chartswindow.h"
#include "workstation/app/reports/eventtablewindow.h"
#include "workstation/app/reports/processingcharts.h"
#include "workstation/reports/tests/reportfixture.h"

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

using namespace reports::testing;

namespace {

// The title as the chart draws it (cut short where the chart has no room for it).
const QGraphicsTextItem *shownTitle(const QChart *chart)
{
    std::vector<const QGraphicsItem *> items{chart};
    while (!items.empty()) {
        const QGraphicsItem *item = items.back();
        items.pop_back();
        if (const auto *text = dynamic_cast<const QGraphicsTextItem *>(item))
            if (text->toPlainText().contains(QStringLiteral("счетчика")))
                return text;
        for (const QGraphicsItem *child : item->childItems())
            items.push_back(child);
    }
    return nullptr;
}

// Line breaks read as blanks.
QString oneLine(QString text)
{
    for (const QChar br : {QChar(QLatin1Char('\n')), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        text.replace(br, QLatin1Char(' '));
    return text;
}

class ChartsBesideProcessing : public ReportFixture {
protected:
    ChartsBesideProcessing()
    {
        // Heat and the two masses of four days.
        const QStringList days = {tableRow("01.12.25", "", {{2, "12,5"}, {3, "30,1"}, {4, "29,8"}}),
                                  tableRow("02.12.25", "", {{2, "14,0"}, {3, "31,0"}, {4, "30,6"}}),
                                  tableRow("03.12.25", "", {{2, "11,2"}, {3, "28,4"}, {4, "28,0"}}),
                                  tableRow("04.12.25", "", {{2, "13,6"}, {3, "30,2"}, {4, "29,9"}})};
        writeTable(8, 24, days);
        writeTable(9, 16, days);
        // Events whose names are longer than a narrow column.
        writeTable(32, 24, {"01.12.25;10:00:00;1;Н;122;Сбой питания;ТС1;1;",
                            "02.12.25;11:30:00;1;К;122;Сбой питания;ТС1;1;",
                            "03.12.25;08:15:00;1;Н;11;Останов счета;ТС0;255;"});
        setPrompter(&prompts);
    }
    ~ChartsBesideProcessing() override { setPrompter(nullptr); }

    void showOnTheScreen(ArchiveProcessingWindow &f)
    {
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
        open(f, QStringLiteral("М[2зв]"), QStringLiteral("М[1з]"), QStringLiteral("11111111"));
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    }
    void click(ArchiveProcessingWindow &f, const char *name)
    {
        QWidget *control = namedControl<QWidget>(f, QString::fromLatin1(name));
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        QCoreApplication::processEvents();
    }

    ScriptedPrompter prompts;
};

} // namespace

TEST_F(ChartsBesideProcessing, ChartTitlesShowTheMeterAndThePeriodWhole)
{
    ArchiveProcessingWindow f(state, schemes);
    showOnTheScreen(f);
    struct Case {
        const char *kind;   // the report kind's radio button
        QString title;
    };
    const Case cases[] = {
        {"RadioButton2", QStringLiteral("Посуточный архив счетчика № 11111111 (Дравел) с 01.12.25 по 04.12.25")},
        {"RadioButton3", QStringLiteral("Архив событий счетчика № 11111111 (Дравел) с 01.12.25 по 03.12.25")},
    };
    for (const Case &c : cases) {
        click(f, c.kind);
        // The whole archive: its first day in "с:", its last in "по:".
        QTest::keyClick(namedControl<QComboBox>(f, "ComboBox1"), Qt::Key_Home);
        QTest::keyClick(namedControl<QComboBox>(f, "ComboBox2"), Qt::Key_End);
        click(f, "ToolButton3");   // "График"
        ChartsWindow *charts = f.chartWindows()->chart();
        ASSERT_TRUE(charts && charts->isVisible()) << c.kind << " " << prompts.askedTexts().join('|').toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(charts));
        QCoreApplication::processEvents();
        // Beside the processing window, to the screen's right edge.
        EXPECT_EQ(charts->geometry().left(), f.frameGeometry().right() + 1) << c.kind;
        EXPECT_EQ(charts->geometry().right(), 1023) << c.kind;
        const QChartView *view = charts->eventPageShown() ? charts->eventView() : charts->valueView();
        const QGraphicsTextItem *title = shownTitle(view->chart());
        ASSERT_NE(title, nullptr) << c.kind;
        const QString shown = title->toPlainText();
        EXPECT_FALSE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("..."))) << shown.toStdString();
        EXPECT_EQ(oneLine(shown).toStdString(), c.title.toStdString()) << c.kind;
        // Drawn inside the chart's view.
        const QRectF drawn = title->mapRectToScene(title->boundingRect());
        EXPECT_GE(drawn.left(), 0) << c.kind;
        EXPECT_LE(drawn.right(), view->viewport()->width()) << c.kind;
        // The screen as the dispatcher sees it, when pictures are asked for.
        const QString shots = qEnvironmentVariable("VELTRANO_SCREENSHOTS");
        if (!shots.isEmpty() && QDir().mkpath(shots))
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QDir(shots).filePath(QStringLiteral("charts-beside-processing-%1.png").arg(QString::fromLatin1(c.kind))));
    }
    f.reject();
}

TEST_F(ChartsBesideProcessing, TheEventTablesColumnsShareItsWidthAndShowTheirCaptions)
{
    ArchiveProcessingWindow f(state, schemes);
    showOnTheScreen(f);
    click(f, "RadioButton3");
    click(f, "ToolButton3");
    EventTableWindow *table = f.chartWindows()->table();
    ASSERT_TRUE(table && table->isVisible()) << prompts.askedTexts().join('|').toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(table));
    QCoreApplication::processEvents();
    auto *grid = table->findChild<QTableView *>();
    ASSERT_NE(grid, nullptr);
    const QHeaderView *header = grid->horizontalHeader();
    int used = 0, right = 0;
    for (int c = 0; c < header->count(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        used += header->sectionSize(c);
        right = std::max(right, header->sectionViewportPosition(c) + header->sectionSize(c));
    }
    // The columns fill the grid's width, no empty strip at the right and no scrolling.
    EXPECT_GE(used, grid->viewport()->width() - 2);
    EXPECT_LE(right, grid->viewport()->width());
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
    // The headings (row 0) and the events' texts are whole.
    const QFontMetrics cells(grid->font());
    const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    int rows = 0;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        if (grid->isRowHidden(r))
            continue;
        ++rows;
        for (int c = 0; c < header->count(); ++c) {
            const QString text = grid->model()->index(r, c).data().toString();
            if (!grid->isColumnHidden(c)) {
                EXPECT_LE(cells.horizontalAdvance(text) + margins, header->sectionSize(c))
                    << text.toStdString() << " in " << header->sectionSize(c) << " px";
            }
        }
    }
    EXPECT_EQ(rows, 4);   // the headings and the three events
    EXPECT_EQ(grid->model()->index(0, 5).data().toString(), QStringLiteral("Наименование"));
    f.reject();
}

// The event chart beside the processing window: the legend over it and the labels of
// its axes are whole, each band's title in the legend and beside its band on the left
// axis (broken into lines where the chart is narrow), and every text inside the chart's
// view, the left axis's clear of the plot.
TEST_F(ChartsBesideProcessing, TheEventChartsLegendAndAxisLabelsAreWhole)
{
    ArchiveProcessingWindow f(state, schemes);
    showOnTheScreen(f);
    click(f, "RadioButton3");
    QTest::keyClick(namedControl<QComboBox>(f, "ComboBox1"), Qt::Key_Home);
    QTest::keyClick(namedControl<QComboBox>(f, "ComboBox2"), Qt::Key_End);
    click(f, "ToolButton3");   // "График"
    ChartsWindow *charts = f.chartWindows()->chart();
    ASSERT_TRUE(charts && charts->isVisible()) << prompts.askedTexts().join('|').toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(charts));
    ASSERT_TRUE(charts->eventPageShown());
    QCoreApplication::processEvents();
    const QChartView *view = charts->eventView();
    const QChart *chart = view->chart();
    ASSERT_LT(view->width(), 500);   // narrow beside the processing window

    // The bands of the fixture's two event kinds.
    QStringList titles;
    for (const QAbstractSeries *band : chart->series())
        titles << band->name();
    ASSERT_EQ(titles.size(), 2);
    titles.sort();
    EXPECT_TRUE(titles[0].startsWith(QStringLiteral("11 Останов счета"))) << titles[0].toStdString();
    EXPECT_TRUE(titles[1].startsWith(QStringLiteral("122 Сбой питания"))) << titles[1].toStdString();

    const QRectF plot = chart->mapRectToScene(chart->plotArea());
    const QRectF inView = QRectF(view->viewport()->rect());
    QStringList bandTexts;
    int dates = 0;
    for (const QGraphicsItem *item : view->scene()->items()) {
        const auto *text = dynamic_cast<const QGraphicsTextItem *>(item);
        if (!text || !text->isVisible() || text->toPlainText().isEmpty())
            continue;
        const QString shown = text->toPlainText();
        const std::string what = shown.toStdString();
        EXPECT_FALSE(shown.contains(QChar(0x2026))) << what;
        EXPECT_FALSE(shown.contains(QStringLiteral("..."))) << what;
        const QRectF drawn = text->mapRectToScene(text->boundingRect());
        EXPECT_TRUE(inView.contains(drawn)) << what;
        const QString line = oneLine(shown).remove(QChar(0x200B));
        if (titles.contains(line)) {
            bandTexts << line;
            if (drawn.right() <= plot.left() && drawn.top() >= plot.top() - drawn.height())
                continue;   // a left-axis label
            EXPECT_LE(drawn.bottom(), plot.top()) << "a legend entry above the plot: " << what;
        } else if (QDateTime::fromString(line, QStringLiteral("dd.MM.yy hh:mm:ss")).isValid()) {
            ++dates;
            EXPECT_GE(drawn.top(), plot.bottom()) << what;
        }
    }
    // Each title twice: in the legend and on the left axis.
    bandTexts.sort();
    EXPECT_EQ(bandTexts, QStringList({titles[0], titles[0], titles[1], titles[1]}));
    EXPECT_GE(dates, 3);
    const QString shots = qEnvironmentVariable("VELTRANO_SCREENSHOTS");
    if (!shots.isEmpty() && QDir().mkpath(shots))
        QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(shots).filePath(QStringLiteral("event-chart.png")));
    f.reject();
}
