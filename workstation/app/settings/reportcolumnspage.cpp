/*
 * Presents the model's report column order as a grid and turns mouse presses into edits of the
 * selected row. Presses are caught on the grid's viewport and passed to pressCell, which selects
 * the row and then opens a prompt or places a combo box over the cell. The edit handlers write to
 * the model first and call showColumnOrder to rebuild the cells from it, so the grid is never the
 * source of the data. selectedRow_ links these steps: the combo boxes and the move buttons act on
 * it.
 */
#include "workstation/app/settings/reportcolumnspage.h"

#include "platform/prompter.h"
#include "workstation/core/settingsdialogmodel.h"
#include "workstation/core/workstationstate.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

enum Column { NumberColumn, NameColumn, UserNameColumn, DecimalsColumn, ColumnCount };
constexpr int kMaxDecimals = 7;
constexpr int kDecimalsWidth = 40;

} // namespace

ReportColumnsPage::ReportColumnsPage(ws::SettingsDialogModel &model, QWidget *parent)
    : SettingsPage(parent), model_(model)
{
    auto *box = new QGroupBox(QStringLiteral("Порядок вывода столбцов"), this);
    auto *layout = new QHBoxLayout(box);
    columnOrder_ =
        named(new QTableWidget(ws::ReportColumnOrder::kRows, ColumnCount, box), QStringLiteral("StringGrid2"));
    columnOrder_->horizontalHeader()->setVisible(false);
    columnOrder_->verticalHeader()->setVisible(false);
    columnOrder_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    columnOrder_->setSelectionBehavior(QAbstractItemView::SelectRows);
    columnOrder_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on plain hovering.
    columnOrder_->setMouseTracking(true);
    // Mouse events go to the viewport, not to the table, and their coordinates there are what
    // rowAt and columnAt expect.
    columnOrder_->viewport()->installEventFilter(this);
    // The choosers stand over a cell: scrolling leaves them behind.
    connect(columnOrder_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { nameChooser_->hide(); });
    layout->addWidget(columnOrder_);

    // Being a child of the viewport, the chooser can take a cell's visualRect as its geometry
    // without conversion.
    nameChooser_ = named(new QComboBox(columnOrder_->viewport()), QStringLiteral("ComboBox3"));
    nameChooser_->hide();
    // activated is emitted on a user's choice and not by setCurrentText, so preparing the chooser
    // does not write to the model.
    connect(nameChooser_, qOverload<int>(&QComboBox::activated), this, [this] {
        model_.columnOrder.setUserName(selectedRow_, nameChooser_->currentText());
        nameChooser_->hide();
        showColumnOrder();
    });
    decimalsChooser_ = named(new QComboBox(columnOrder_->viewport()), QStringLiteral("cbAccuracy"));
    // The entries run from 0 upward, so an entry's index equals its number of decimals and the
    // handler below can use the index as the value.
    for (int i = 0; i <= kMaxDecimals; ++i)
        decimalsChooser_->addItem(QString::number(i));
    decimalsChooser_->hide();
    connect(decimalsChooser_, qOverload<int>(&QComboBox::activated), this, [this](int value) {
        model_.columnOrder.setDecimals(selectedRow_, value, model_.state().tables);
        decimalsChooser_->hide();
        showColumnOrder();
    });

    auto *buttons = new QVBoxLayout;
    auto *up = speedButton(13, QString(), box);
    auto *down = speedButton(14, QString(), box);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    connect(up, &QToolButton::clicked, this, &ReportColumnsPage::moveUp);
    connect(down, &QToolButton::clicked, this, &ReportColumnsPage::moveDown);
    auto *restore = named(new QPushButton(QStringLiteral("Восстановить"), box), QStringLiteral("Button5"));
    connect(restore, &QPushButton::clicked, this, &ReportColumnsPage::restoreDefaultOrder);
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addStretch();
    buttons->addWidget(restore);
    layout->addLayout(buttons);
    (new QVBoxLayout(this))->addWidget(box);
}

void ReportColumnsPage::showForm(const ws::OptionsForm &)
{
    // The argument is ignored: the column order is kept in the model, outside the form.
    showColumnOrder();
}

void ReportColumnsPage::showColumnOrder()
{
    const ws::GlobalTables &tables = model_.state().tables;
    for (int r = 0; r < ws::ReportColumnOrder::kRows; ++r) {
        const ws::ReportColumnOrder::Row &row = model_.columnOrder.row(r);
        const QString cells[ColumnCount] = {QString::number(row.column), row.name, row.userName,
                                            model_.columnOrder.decimalsText(r, tables)};
        for (int c = 0; c < ColumnCount; ++c)
            columnOrder_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // Makes the row in selectedRow_ current again, so the highlight follows a row that was just
    // moved.
    columnOrder_->setCurrentCell(selectedRow_, NumberColumn);
}

void ReportColumnsPage::fitColumns()
{
    const QFontMetrics metrics(columnOrder_->font());
    // The decimals column is left out of the measuring and gets a fixed width. The cells must
    // already be filled by showColumnOrder, since item() is null for an empty one.
    for (int c = 0; c < DecimalsColumn; ++c) {
        int widest = 0;
        for (int r = 0; r < columnOrder_->rowCount(); ++r)
            widest = std::max(widest, metrics.horizontalAdvance(columnOrder_->item(r, c)->text()));
        // A tenth is added for growth plus 5 pixels of margin: a widest text of 100 pixels gives
        // 115, and a column of empty texts gives 5.
        columnOrder_->setColumnWidth(c, int(widest * 1.1 + 5));
    }
    columnOrder_->setColumnWidth(DecimalsColumn, kDecimalsWidth);
}

bool ReportColumnsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == columnOrder_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            // The hand over the names says they can be clicked.
            const auto *e = static_cast<QMouseEvent *>(event);
            // A move that reaches the grid closes the name chooser; the decimals chooser is left
            // as it is.
            nameChooser_->hide();
            const bool overName = columnOrder_->columnAt(int(e->position().x())) == UserNameColumn;
            columnOrder_->viewport()->setCursor(overName ? Qt::PointingHandCursor : Qt::ArrowCursor);
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto *e = static_cast<QMouseEvent *>(event);
            const QPoint at = e->position().toPoint();
            pressCell(Cell{columnOrder_->rowAt(at.y()), columnOrder_->columnAt(at.x())}, e->button());
            // Returning true keeps the press from the table's own handling, which is why pressCell
            // has to set the current cell itself.
            return true;
        }
    }
    return SettingsPage::eventFilter(watched, event);
}

void ReportColumnsPage::pressCell(Cell at, Qt::MouseButton button)
{
    const int row = at.row, column = at.column;
    // Hidden before the bounds check, so a press on the empty area beside or below the cells also
    // closes the chooser.
    nameChooser_->hide();
    // rowAt and columnAt return -1 where there is no cell.
    if (column < 0 || row < 0)
        return;
    // Set before a chooser opens, because the chooser's handler later writes to selectedRow_ and
    // not to a row of its own.
    selectedRow_ = row;
    columnOrder_->setCurrentCell(row, column);
    // The button decides between the list and the prompt for a name. Decimals need a left click,
    // the model's accuracyEditable flag and a row that offers decimals; otherwise the press just
    // selects the row.
    if (column == UserNameColumn && button == Qt::RightButton)
        showNameChooser(row);
    else if (column == UserNameColumn && button == Qt::LeftButton)
        askUserName(row);
    else if (column == DecimalsColumn && button == Qt::LeftButton && model_.accuracyEditable
             && model_.columnOrder.offersDecimals(row))
        showDecimalsChooser(row);
}

void ReportColumnsPage::askUserName(int row)
{
    // Serves as both input and output: the prompt opens with the current name and leaves the typed
    // one here. A false result ends the method before the model is touched.
    QString name = model_.columnOrder.row(row).userName;
    if (!prompter().inputQuery(QStringLiteral("Изменить параметр"), QStringLiteral("Укажите название:"), name))
        return;
    model_.columnOrder.setUserName(row, name);
    showColumnOrder();
    // Must follow showColumnOrder, because the widths are measured from the texts in the cells.
    fitColumns();
}

void ReportColumnsPage::showNameChooser(int row)
{
    // The list is rebuilt on each opening, as a rename may have changed the choices; without clear
    // the entries would pile up.
    nameChooser_->clear();
    nameChooser_->addItems(model_.columnOrder.nameChoices());
    nameChooser_->setCurrentText(model_.columnOrder.row(row).userName);
    const QRect cell = columnOrder_->visualRect(columnOrder_->model()->index(row, UserNameColumn));
    nameChooser_->setGeometry(cell.left(), cell.top(), cell.width() + 2, cell.height());
    nameChooser_->show();
}

void ReportColumnsPage::showDecimalsChooser(int row)
{
    // Text that is not a number becomes 0, and a value above the list is capped: 9 selects the
    // entry 7.
    const int decimals = model_.columnOrder.decimalsText(row, model_.state().tables).toInt();
    decimalsChooser_->setCurrentIndex(std::min(decimals, kMaxDecimals));
    const QRect cell = columnOrder_->visualRect(columnOrder_->model()->index(row, DecimalsColumn));
    decimalsChooser_->setGeometry(cell.left(), cell.top(), kDecimalsWidth, cell.height());
    decimalsChooser_->show();
}

void ReportColumnsPage::moveUp()
{
    // The model returns the row to select after the move; storing it lets repeated clicks carry
    // the same column further.
    selectedRow_ = model_.columnOrder.moveUp(selectedRow_);
    showColumnOrder();
}

void ReportColumnsPage::moveDown()
{
    selectedRow_ = model_.columnOrder.moveDown(selectedRow_);
    showColumnOrder();
}

void ReportColumnsPage::restoreDefaultOrder()
{
    // The order is rebuilt from the report settings and the tables. selectedRow_ is not changed,
    // so the highlight stays at its position even if another column now stands there.
    model_.columnOrder.restoreDefaultOrder(model_.state().settings.report, model_.state().tables);
    showColumnOrder();
}
