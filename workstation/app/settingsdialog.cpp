/*
 * Assembles the settings dialog: a tab widget with its bar hidden, a list beside it that picks the
 * page, and the OK and Cancel buttons. Values flow from the model's form into the pages at
 * construction and back on OK, when the model decides whether to accept them. A page's index is
 * shared by the tabs, the page vector, the captions, the mask and the tab named in a refusal. List
 * and tabs follow each other, with the list's signals blocked where the code itself changes it.
 */
#include "workstation/app/settingsdialog.h"

#include "platform/prompter.h"
#include "platform/widgets/filedialogs.h"
#include "workstation/app/archives/folderdialog.h"
#include "workstation/app/bandsdialog.h"
#include "workstation/app/settings/errorspage.h"
#include "workstation/app/settings/exchangepage.h"
#include "workstation/app/settings/flowunitspage.h"
#include "workstation/app/settings/metermarkspage.h"
#include "workstation/app/settings/modulespage.h"
#include "workstation/app/settings/passwordpage.h"
#include "workstation/app/settings/regionalinfopage.h"
#include "workstation/app/settings/reportcolumnspage.h"
#include "workstation/app/settings/reportpage.h"
#include "workstation/app/settings/tablecolumnspage.h"
#include "workstation/app/settings/timerpage.h"
#include "workstation/core/workstationstate.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

SettingsDialog::SettingsDialog(ws::SettingsDialogModel &model, int tabMask, ws::AutostartSwitch &autostart,
                               const QString &programPath, QWidget *parent)
    : QDialog(parent), model_(model), autostart_(autostart), programPath_(programPath)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Настройки"));
    // The choosers are set before addPages because the pages receive them there. Each captures
    // this dialog as the parent of the window it opens.
    chooseFile = [this](const QString &title, const QString &folder, const QString &filter) {
        return filedialogs::openFileName(this, title, folder, filter);
    };
    chooseFolder = [this](const QString &folder) {
        return FolderDialog::choose(this, QStringLiteral("Выберите папку:"), folder, true);
    };
    chooseColour = [this](const QColor &initial) { return QColorDialog::getColor(initial, this); };

    // The bands dialog belongs to this dialog and lives as long as it does.
    bands_ = new HotWaterBandsDialog(model_.bandTable, [this] { model_.storeBands(); }, this);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    tabs_->tabBar()->hide();
    pageList_ = new QListWidget(this);
    pageList_->setObjectName(QStringLiteral("PageList"));
    pageList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Needs the choosers and bands_ in place, as ReportPage is given *bands_. The connections come
    // after it, so the current-tab change caused by adding the first tab does not reach the still
    // empty list.
    addPages();
    connect(pageList_, &QListWidget::currentRowChanged, this, &SettingsDialog::showPageOfListRow);
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsDialog::selectListRowOfPage);

    auto *ok = new QPushButton(QStringLiteral("ОК"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    connect(ok, &QPushButton::clicked, this, &SettingsDialog::acceptSettings);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *pagesRow = new QHBoxLayout;
    pagesRow->addWidget(pageList_);
    pagesRow->addWidget(tabs_, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pagesRow);
    layout->addLayout(buttons);

    // Fills the hidden pages too, since acceptSettings reads back every page whatever the mask.
    for (SettingsPage *page : pages_)
        page->showForm(model_.form);
    ShowTabsByMask(tabMask);
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::addPages()
{
    // In ws::OptionsTab order.
    addPage(new TimerPage(chooseFile));
    addPage(new ModulesPage(model_, chooseFile));
    addPage(new TableColumnsPage);
    addPage(new ExchangePage(model_, chooseFolder));
    addPage(new MeterMarksPage(model_.form, chooseColour));
    addPage(new FlowUnitsPage);
    addPage(new PasswordPage(model_));
    addPage(reportPage_ = new ReportPage(*bands_));
    addPage(reportColumnsPage_ = new ReportColumnsPage(model_));
    addPage(new ErrorsPage);
    addPage(new RegionalInfoPage);
}

// The index is taken before the page is stored, so the first page gets index 0 and the name
// "TabSheet1". The tab widget takes ownership of the page; pages_ only refers to it.
void SettingsDialog::addPage(SettingsPage *page)
{
    const int index = int(pages_.size());
    page->setObjectName(QStringLiteral("TabSheet%1").arg(index + 1));
    tabs_->addTab(page, ws::optionsTabCaptions()[index]);
    pages_.push_back(page);
}

// Visibility comes first because the list is built from it. Then the first visible tab becomes
// current: if the mask shows only tabs 2 and 7, the list has rows 0 and 1, and tab 2 is opened
// with row 0 selected.
void SettingsDialog::ShowTabsByMask(int mask)
{
    for (int i = 0; i < tabs_->count(); ++i)
        tabs_->setTabVisible(i, ws::optionsTabShown(mask, i));
    fillPageList();
    for (int i = 0; i < tabs_->count(); ++i) {
        if (tabs_->isTabVisible(i)) {
            tabs_->setCurrentIndex(i);
            break;
        }
    }
    // Called explicitly because setCurrentIndex emits nothing when that tab is already current,
    // while refilling the list has dropped its selection.
    selectListRowOfPage(tabs_->currentIndex());
}

void SettingsDialog::fillPageList()
{
    // Clearing and refilling move the current row; without the blocker those changes would switch
    // pages through showPageOfListRow.
    const QSignalBlocker quiet(pageList_);
    pageList_->clear();
    for (int i = 0; i < tabs_->count(); ++i) {
        if (!tabs_->isTabVisible(i))
            continue;
        auto *item = new QListWidgetItem(tabs_->tabText(i), pageList_);
        // Keeps the tab index with the entry, as a row number differs from it once an earlier page
        // is hidden.
        item->setData(Qt::UserRole, i);
    }
    // Wide and tall enough for every caption: the list never scrolls.
    const int frame = 2 * pageList_->frameWidth();
    pageList_->setFixedWidth(pageList_->sizeHintForColumn(0) + frame + 8);
    // Uses the first row's height for all rows, which holds while the entries look alike.
    pageList_->setMinimumHeight(pageList_->sizeHintForRow(0) * pageList_->count() + frame);
}

// A row of -1, meaning no current row, yields no item and leaves the page as it is.
void SettingsDialog::showPageOfListRow(int row)
{
    if (QListWidgetItem *item = pageList_->item(row))
        tabs_->setCurrentIndex(item->data(Qt::UserRole).toInt());
}

// Searches by the stored tab index. The blocker keeps the new row from switching the page in turn;
// if no row carries the index, the selection stays.
void SettingsDialog::selectListRowOfPage(int index)
{
    for (int row = 0; row < pageList_->count(); ++row) {
        if (pageList_->item(row)->data(Qt::UserRole).toInt() == index) {
            const QSignalBlocker quiet(pageList_);
            pageList_->setCurrentRow(row);
            return;
        }
    }
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    reportColumnsPage_->fitColumns();
}

// Copies every page into the form before asking the model, so after a refusal the form already
// holds the typed values and the dialog stays open for correction.
void SettingsDialog::acceptSettings()
{
    for (const SettingsPage *page : pages_)
        page->readForm(model_.form);
    const ws::SettingsDialogModel::AcceptResult r = model_.accept(autostart_, programPath_);
    if (!r.accepted) {
        // A negative tab means the refusal names no page. Otherwise the page is opened before the
        // message appears, and the list follows through currentChanged.
        if (r.tab >= 0)
            tabs_->setCurrentIndex(r.tab);
        prompter().message(ws::kApplicationTitle, r.message);
        return;
    }
    // Done only after acceptance, so a refused OK leaves the user's tick in place.
    reportPage_->clearSevenDigits();
    accept();
}
