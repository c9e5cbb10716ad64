/*
 * Shows the statement document held by the service page by page and prints the same pages. The
 * preview widget draws and prints through one slot, paint(), which reads service_.form.doc, so
 * that document must stay in place while it is shown. The current zoom and page are kept here, and
 * setZoom() and setPage() drop values out of range before the widget sees them. ReleaseStatement()
 * stores the zoom in the settings, from where showStatement() takes it back for the next
 * statement.
 */
#include "workstation/app/reports/statementpreview.h"

#include "platform/prompter.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/reportworkspace.h"
#include "workstation/reports/statementpainter.h"
#include "workstation/reports/statementservice.h"
#include "workstation/reports/workingtimesummary.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

StatementPreview::StatementPreview(ws::WorkstationState &state, reports::StatementService &service, QWidget *parent)
    : QDialog(parent), state_(state), service_(service), printer_(new QPrinter(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("TForm11"));
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    resize(870, 640);
    // Full page puts the painter's origin at the corner of the paper instead of the printable
    // area, in keeping with the zero margins below.
    printer_->setFullPage(true);
    printer_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = toolBar_ = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    layout->addWidget(bar);
    preview_ = new QPrintPreviewWidget(printer_, this);
    preview_->setObjectName(QStringLiteral("QRPreview1"));
    preview_->setZoomMode(QPrintPreviewWidget::CustomZoom);
    layout->addWidget(preview_, 1);
    // The widget emits paintRequested both for updatePreview() and for print(), so screen and
    // paper share one drawing routine.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, &StatementPreview::paint);

    // Short captions keep every command in view at the opening size; the hint says it all.
    auto add = [&](const char *name, const QString &caption, const QString &hint, std::function<void()> action) {
        return bar->addWidget(addButton(name, caption, hint, action));
    };
    // A tool bar shows or hides its widgets through their actions.
    workingTimeAction_ = add("ToolButton16", QStringLiteral("Время работы ВУ"), QStringLiteral("Время работы ВУ при t1 < 70 °С"),
                             [this] { showWorkingTimeSummary(); });
    workingTimeAction_->setVisible(false);
    bar->addSeparator();
    add("ToolButton1", QStringLiteral("−"), QStringLiteral("Уменьшить"), [this] { zoomOut(); });
    add("ToolButton3", QStringLiteral("100 %"), QStringLiteral("100 %"), [this] { zoomToActualSize(); });
    add("ToolButton6", QStringLiteral("+"), QStringLiteral("Увеличить"), [this] { zoomIn(); });
    bar->addSeparator();
    add("ToolButton8", QStringLiteral("|◀"), QStringLiteral("Начало"), [this] { showFirstPage(); });
    add("ToolButton5", QStringLiteral("◀"), QStringLiteral("Предыдущая"), [this] { showPreviousPage(); });
    add("ToolButton4", QStringLiteral("▶"), QStringLiteral("Следующая"), [this] { showNextPage(); });
    add("ToolButton9", QStringLiteral("▶|"), QStringLiteral("Конец"), [this] { showLastPage(); });
    bar->addSeparator();
    add("ToolButton17", QStringLiteral("Отчет..."), QStringLiteral("Настройки отчета..."), [this] { changeReportSettings(); });
    bar->addSeparator();
    add("ToolButton11", QStringLiteral("Настройки печати..."), QStringLiteral("Настройки печати..."), [this] { setUpPrinter(); });
    add("ToolButton12", QStringLiteral("Печать"), QStringLiteral("Печать"), [this] { printStatement(); });
    bar->addSeparator();
    // The hooks are tested at the click, not here, so they may be set after construction; a button
    // without its hook does nothing.
    add("ToolButton13", QStringLiteral("Excel"), QStringLiteral("Сохранить в формате Excel"), [this] { if (saveExcel) saveExcel(); });
    add("ToolButton15", QStringLiteral("Word"), QStringLiteral("Сохранить в формате Word"), [this] { if (saveWord) saveWord(); });
    add("tbtExportHtml", QStringLiteral("HTML"), QString(), [this] { if (saveHtml) saveHtml(); });
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setFixedWidth(150);
    progress_->setRange(0, 100);
    progress_->hide();
    bar->addWidget(progress_);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    for (int i = 0; i < 2; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setMinimumWidth(50);
        status->addWidget(panels_[i]);
    }
    panels_[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(status);
    // Without this, a release before the first showing would write the default 100 over the kept
    // zoom. The widget itself gets the zoom later, in restoreZoom().
    zoom_ = state_.settings.form.QRzoom;
    // Has to follow the last button and the progress bar, because the width is taken from the
    // finished tool bar.
    widenToShowTheToolBar();
}

StatementPreview::~StatementPreview()
{
    // QPrintPreviewWidget does not take over a printer handed to it, so the window deletes it.
    delete printer_;
}

QToolButton *StatementPreview::addButton(const char *name, const QString &caption, const QString &hint,
                                const std::function<void()> &action)
{
    auto *b = new QToolButton(this);
    // The name is also a key: setWorkingTimeButton() and setHtmlExportEnabled() find their buttons
    // by it and use the result unchecked.
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setText(caption);
    connect(b, &QToolButton::clicked, this, action);
    return b;
}

int StatementPreview::pageCount() const
{
    return reports::statementPageCount(service_.form.doc);
}

void StatementPreview::paint(QPrinter *printer)
{
    QPainter painter(printer);
    // The painter stays inactive when the printer cannot be started; printStatement() reads the
    // flag after the print call.
    if (!painter.isActive()) {
        printerRefused_ = true;
        return;
    }
    for (int page = 0; page < pageCount(); ++page) {
        // A new page is begun between pages only, so three pages take two calls and no blank sheet
        // follows the last.
        if (page > 0)
            printer->newPage();
        reports::paintStatementPage(painter, service_.form.doc, page, printer->resolution());
    }
}

QString StatementPreview::statusText(int panel) const
{
    // Panel 0 is the zoom; every other number gives the page text.
    return panels_[panel == 0 ? 0 : 1]->text();
}

void StatementPreview::showStatus()
{
    panels_[0]->setText(QString::number(zoom_) + QLatin1Char('%'));
    panels_[1]->setText(QStringLiteral(" Страница ") + QString::number(page_) + QStringLiteral(" из ")
                        + QString::number(service_.form.doc.BandCount()));
}

// Out-of-range steps are dropped, not clamped: at 10 % zoomOut() asks for 0 and the zoom stays 10.
void StatementPreview::setZoom(int zoom)
{
    // The preview takes no zoom outside 2..2000 %: such a press changes nothing.
    if (zoom < 2 || zoom > 2000)
        return;
    zoom_ = zoom;
    // The widget takes a ratio, so 110 % becomes 1.1.
    preview_->setZoomFactor(zoom / 100.0);
    showStatus();
}

// Pages count from 1 here and from 0 in paint(). Going back from page 1 asks for page 0 and is
// ignored; with no pages, every request is.
void StatementPreview::setPage(int page)
{
    if (page < 1 || page > pageCount())
        return;
    page_ = page;
    preview_->setCurrentPage(page);
    showStatus();
}

void StatementPreview::showStatement()
{
    // Runs paint() on the current document, so the statement has to be built before this call.
    preview_->updatePreview();
    // The pages are ready: the kept zoom comes back.
    restoreZoom();
    openAtFirstPage();
    // exec() returns only when the window closes. If it is already open, as when the settings
    // button rebuilds the statement, the refresh above is enough.
    if (!isVisible())
        exec();
}

void StatementPreview::openAtFirstPage()
{
    page_ = 1;
    preview_->setCurrentPage(1);
    showStatus();
}

void StatementPreview::restoreZoom()
{
    setZoom(state_.settings.form.QRzoom);
    // Called again because setZoom() returns without touching the status when the stored zoom is
    // out of range.
    showStatus();
}

void StatementPreview::zoomOut() { setZoom(zoom_ - 10); }
void StatementPreview::zoomToActualSize() { setZoom(100); }
void StatementPreview::zoomIn() { setZoom(zoom_ + 10); }
void StatementPreview::showFirstPage() { setPage(1); }
void StatementPreview::showPreviousPage() { setPage(page_ - 1); }
void StatementPreview::showNextPage() { setPage(page_ + 1); }
void StatementPreview::showLastPage() { setPage(service_.form.doc.BandCount()); }

void StatementPreview::setUpPrinter()
{
    // The dialog writes accepted choices into printer_ itself, so its result needs no handling and
    // the next print uses them.
    QPrintDialog dialog(printer_, this);
    dialog.setMinMax(1, pageCount());
    dialog.exec();
}

// Without a printer (none installed, none reachable) nothing would come out and nothing
// would say so: the operator is told, as the charts' print tells it.
void StatementPreview::printStatement()
{
    // Cleared first, since an earlier paint may have set it. print() calls paint() before it
    // returns, so the flag is settled by the test below.
    printerRefused_ = false;
    preview_->print();
    if (printerRefused_)
        prompter().message(ws::kMainCaption, QStringLiteral("Печать невозможна: принтер не найден."));
}

void StatementPreview::showWorkingTimeSummary()
{
    if (workspace_)
        prompter().message(ws::kApplicationTitle, reports::WorkingTimeSummary(*workspace_));
}

void StatementPreview::changeReportSettings()
{
    // Only the two report tabs, with the decimals column locked while they are shown.
    state_.OptionsTabMask = 384;
    state_.OptionsFromMain = false;
    if (runOptions)
        runOptions();
    // Restored as soon as the hook returns, so runOptions has to block until the settings dialog
    // is closed.
    state_.OptionsTabMask = 0xFFFF;
    state_.OptionsFromMain = true;
    // The old statement goes before the new one is built; this also stores the zoom, which the
    // next showStatement() applies again.
    ReleaseStatement();
    if (workspace_)
        workspace_->makeStandardStatement();
}

void StatementPreview::setWorkingTimeButton(bool visible, const QString &hint)
{
    workingTimeAction_->setVisible(visible);
    // An empty hint leaves the tool tip as it was.
    if (!hint.isEmpty())
        findChild<QToolButton *>(QStringLiteral("ToolButton16"))->setToolTip(hint);
    widenToShowTheToolBar();
}

// With a wider system font the short captions may still not fit 870 px: the window then
// opens as wide as its tool bar, so no command hides behind the overflow button.
void StatementPreview::widenToShowTheToolBar()
{
    const int needed = toolBar_->sizeHint().width();
    if (width() < needed)
        resize(needed, height());
}

void StatementPreview::setHtmlExportEnabled(bool on)
{
    findChild<QToolButton *>(QStringLiteral("tbtExportHtml"))->setEnabled(on);
}

void StatementPreview::ReleaseStatement()
{
    // The zoom survives the statement through the settings; the page does not and goes back to 1.
    state_.settings.form.QRzoom = zoom_;
    page_ = 1;
    const reports::StatementDocument &doc = service_.form.doc;
    // Counted before the service releases the document: 40 labels and 3 bands give a total of 43.
    const int total = doc.LabelCount() + doc.BandCount();
    if (workspace_) {
        workspace_->progress().start(total);
        workspace_->progress().setPosition(total);
    }
    // An empty document shows neither the bar nor the wait cursor; hiding both at the end does no
    // harm then.
    if (total > 0) {
        progress_->setValue(100);
        progress_->show();
        preview_->setCursor(Qt::WaitCursor);
    }
    service_.ReleaseStatement();
    if (workspace_)
        workspace_->progress().start(total);
    progress_->hide();
    preview_->unsetCursor();
}

void StatementPreview::closeEvent(QCloseEvent *event)
{
    // Released while the window is still open, so the progress bar and cursor set there belong to
    // a live window.
    ReleaseStatement();
    QDialog::closeEvent(event);
}
