/*
 * Shows the band table in a grid and changes it through input boxes, not in the cells themselves.
 * A click goes through editCell to the percent or the threshold editor, which writes straight into
 * the caller's table, and then the grid is filled again from that table. OK additionally runs the
 * store callback before closing.
 */
#include "workstation/app/bandsdialog.h"

#include "platform/prompter.h"
#include "workstation/core/workstationstate.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// The table is held by reference, so it must outlive the dialog.
HotWaterBandsDialog::HotWaterBandsDialog(ws::DhwBandTable &table, std::function<void()> store, QWidget *parent)
    : QDialog(parent), table_(table), store_(std::move(store))
{
    setObjectName(QStringLiteral("Form14"));
    setWindowTitle(QStringLiteral("Несоответствие температуры ГВС"));
    resize(367, 191);

    grid_ = new QTableWidget(ws::DhwBandTable::kRows, ws::DhwBandTable::kColumns, this);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    grid_->horizontalHeader()->setVisible(false);
    grid_->verticalHeader()->setVisible(false);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    // Without mouse tracking cellEntered would come only while a button is held, and the cursor
    // would not follow the cells.
    grid_->setMouseTracking(true);
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int column) { editCell(Cell{row, column}); });
    connect(grid_, &QTableWidget::cellEntered, this, [this](int row, int column) {
        grid_->viewport()->setCursor(ws::DhwBandTable::isEditable(Cell{row, column}) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });

    synchronous_ = new QCheckBox(QStringLiteral("Синхронно"), this);
    synchronous_->setObjectName(QStringLiteral("CheckBox1"));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    connect(ok, &QPushButton::clicked, this, &HotWaterBandsDialog::storeAndClose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(synchronous_);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addLayout(buttons);
    showTable();
}

void HotWaterBandsDialog::showTable()
{
    for (int r = 0; r < ws::DhwBandTable::kRows; ++r) {
        for (int c = 0; c < ws::DhwBandTable::kColumns; ++c) {
            auto *item = new QTableWidgetItem(table_.cell(Cell{r, c}));
            item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
            item->setForeground(ws::DhwBandTable::isEditable(Cell{r, c}) ? Qt::blue : Qt::black);
            // setItem takes ownership and deletes the item that was in the cell, so refilling the
            // grid leaks nothing.
            grid_->setItem(r, c, item);
        }
    }
}

void HotWaterBandsDialog::editCell(Cell at)
{
    if (ws::DhwBandTable::isPercentCell(at))
        editPercent(at);
    else if (ws::DhwBandTable::isThresholdCell(at))
        editThreshold(at);
    // The whole grid is refilled because a threshold change may have shifted other cells too.
    showTable();
}

void HotWaterBandsDialog::editPercent(Cell at)
{
    // Text that is a number but is not accepted brings the box up again, starting from the stored
    // cell text and not from the rejected entry. Cancelling, a valid value or text that is no
    // number ends the loop.
    for (;;) {
        QString text = table_.cell(at);
        if (!prompter().inputQuery(QStringLiteral("Изменить параметр"), QStringLiteral("Укажите % снятия:"), text))
            return;
        bool notNumber = false;
        if (ws::parseBandPercent(text, &notNumber)) {
            table_.setCell(at, ws::bandPercentCellText(text));
            return;
        }
        if (notNumber) {
            prompter().message(ws::kApplicationTitle, ws::notAFloatText(text.trimmed()), Prompter::Critical);
            return;
        }
    }
}

void HotWaterBandsDialog::editThreshold(Cell at)
{
    // Read before the cell is overwritten, since the shift below needs the difference from the old
    // value.
    const int old = table_.threshold(at);
    QString text = QString::number(old);
    if (!prompter().inputQuery(QStringLiteral("Изменить параметр"), QStringLiteral("Укажите температуру:"), text))
        return;
    // An emptied box clears the threshold and returns early, so the other thresholds stay put even
    // with the check box ticked.
    if (text.trimmed().isEmpty()) {
        table_.setCell(at, QString());
        return;
    }
    const std::optional<int> value = ws::parseBandThreshold(text);
    if (!value) {
        prompter().message(ws::kApplicationTitle, ws::notAnIntegerText(text.trimmed()), Prompter::Critical);
        return;
    }
    // The cell keeps the typed text behind a "<": 45 is stored as "<45".
    table_.setCell(at, QLatin1Char('<') + text.trimmed());
    // The others move by the difference, not to the new value: a change from 40 to 45 passes 5,
    // and one from 40 to 38 passes -2.
    if (synchronous_->isChecked())
        table_.shiftThresholds(at, *value - old);
}

void HotWaterBandsDialog::storeAndClose()
{
    // Calling an empty std::function throws, so a dialog built without a callback just closes.
    if (store_)
        store_();
    accept();
}
