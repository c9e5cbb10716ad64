#include "workstation/app/readingwindow.h"

#include "workstation/core/metersearch.h"
#include "workstation/core/readingwindowmodel.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TForm6::TForm6(ws::ReadingWindowModel &model, ws::WorkstationState &state, ws::MeterSearch &search, QWidget *parent)
    : QDialog(parent), model_(model), state_(state)
{
    setObjectName(QStringLiteral("Form6"));
    setModal(false);
    resize(560, 320);
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    read_ = addAction("Read", QStringLiteral("Читать"));
    pause_ = addAction("Pause", QStringLiteral("Пауза"));
    pause_->setCheckable(true);
    stop_ = addAction("Stop", QStringLiteral("Стоп"));
    deleteArh_ = addAction("DeleteArh", QStringLiteral("Удалить архивы"));
    eraseUs2_ = addAction("EraseUS2", QStringLiteral("Очистить УС2"));
    QAction *sizeOff = addAction("SizeOff", QStringLiteral("Свернуть"));
    const auto button = [this](const char *name, QAction *a) {
        auto *b = new QToolButton(toolBar_);
        b->setObjectName(QString::fromLatin1(name));
        b->setDefaultAction(a);
        toolBar_->addWidget(b);
        return b;
    };
    toolButton1_ = button("ToolButton1", read_);
    button("ToolButton2", pause_);
    button("ToolButton3", stop_);
    toolButton11_ = button("ToolButton11", deleteArh_);
    toolButton12_ = button("ToolButton12", eraseUs2_);
    toolButton9_ = button("ToolButton9", sizeOff);
    panel1_ = new QLabel(toolBar_);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    toolBar_->addWidget(panel1_);

    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    grid_->setColumnCount(ws::ReadingWindowModel::Columns);
    grid_->verticalHeader()->setVisible(false);
    grid_->horizontalHeader()->setVisible(false);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar_);
    layout->addWidget(grid_);

    connect(deleteArh_, &QAction::triggered, this, [this, &search] {
        search.DeleteArhExecute();
        applyModel();
    });
    connect(eraseUs2_, &QAction::triggered, this, [this, &search] {
        search.EraseUS2Execute();
        applyModel();
    });
    connect(read_, &QAction::triggered, this, [this, &search] {
        search.ReadExecute();
        applyModel();
    });
    connect(sizeOff, &QAction::triggered, this, &TForm6::SizeOffExecute);
}

QAction *TForm6::addAction(const char *name, const QString &caption)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

void TForm6::applyModel()
{
    setWindowTitle(model_.caption);
    grid_->setRowCount(model_.rowCount());
    for (int r = 0; r < model_.rowCount(); ++r)
        for (int c = 0; c < ws::ReadingWindowModel::Columns; ++c) {
            const QString &text = model_.rows[size_t(r)][size_t(c)];
            QTableWidgetItem *item = grid_->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                grid_->setItem(r, c, item);
            }
            item->setText(text);
        }
    for (int c = 0; c < ws::ReadingWindowModel::Columns; ++c) {
        grid_->setColumnHidden(c, model_.columnHidden[size_t(c)]);
        if (model_.columnWidth[size_t(c)] >= 0)
            grid_->setColumnWidth(c, model_.columnWidth[size_t(c)]);
    }
    read_->setEnabled(model_.readEnabled);
    pause_->setEnabled(model_.pauseEnabled);
    pause_->setChecked(model_.pauseChecked);
    stop_->setEnabled(model_.stopEnabled);
    deleteArh_->setEnabled(model_.deleteEnabled);
    toolButton11_->setVisible(model_.collectorButtonsVisible);
    toolButton12_->setVisible(model_.collectorButtonsVisible);
    eraseUs2_->setVisible(model_.collectorButtonsVisible);
    deleteArh_->setVisible(model_.collectorButtonsVisible);
    setProperty("Tag", model_.tag);
    placePanel();
}

void TForm6::placePanel()
{
    // Panel1 fills the tool bar beside the buttons.
    const int buttons = 2 * (toolButton11_->isVisibleTo(this) ? 1 : 0) + 8;
    panel1_->setFixedWidth(std::max(0, width() - buttons * toolButton1_->sizeHint().width()
                                           - toolButton9_->sizeHint().width() - 16));
}

void TForm6::showWindow()
{
    applyModel();
    state_.ReadingWindowShown = true;
    show();
    raise();
}

void TForm6::SizeOffExecute()
{
    resize(width(), toolBar_->sizeHint().height() + 46);
    if (state_.ReadListRow != 0 && state_.ReadListRow < grid_->rowCount())
        grid_->selectRow(state_.ReadListRow);
}

void TForm6::closeEvent(QCloseEvent *event)
{
    state_.ReadingWindowShown = false;
    state_.ArchiveReadActive = false;
    QDialog::closeEvent(event);
}
