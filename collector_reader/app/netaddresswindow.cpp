/*
 * Shows a collector's network addresses in a grid where rows can be marked and addresses edited,
 * then writes or erases the marked ones. An edit changes just the text of a grid cell; the session
 * sees it when a write or erase hands over a copy of the marks and texts. That work runs as a job
 * of the main window, and the grid is filled from the session again when it ends. Sector numbers
 * count from 1, with 0 for the header, while marks_, the text list and the widget's rows count
 * from 0.
 */
#include "collector_reader/app/netaddresswindow.h"

#include "collector_reader/app/sklavorwindow.h"
#include "collector_reader/core/netaddress.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace collector {

namespace {
// The grid, marks_ and the list from texts() share this length, so one index means the same sector
// in each of them.
constexpr int Rows = 32;
const char HintText[] = "Кликните, чтобы задать адрес";
} // namespace

NetAddressWindow::NetAddressWindow(SklavorWindow &main)
    : QDialog(&main, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), main_(main),
      marks_(Rows, false)
{
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("Сетевые адреса"));
    toolBar_ = new QToolBar(this);
    // addAction connects the handler itself, so the helper adds no connection of its own. It
    // returns the action to be kept in actions_.
    auto add = [&](const char *name, const QString &caption, void (NetAddressWindow::*handler)(), QStyle::StandardPixmap icon) {
        QAction *a = toolBar_->addAction(style()->standardIcon(icon), caption, this, handler);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    actions_.write = add("RecAdr", QStringLiteral("Записать сетевые адреса"), &NetAddressWindow::writeAddresses,
                         QStyle::SP_DialogSaveButton);
    actions_.erase = add("ErsAdr", QStringLiteral("Удалить сетевые адреса"), &NetAddressWindow::eraseAddresses,
                         QStyle::SP_TrashIcon);
    actions_.select = add("Select", QStringLiteral("Выделить все"), &NetAddressWindow::toggleAllMarks,
                          QStyle::SP_DialogApplyButton);

    grid_ = new QTableWidget(Rows, 3, this);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(16);
    // Typing into cells is off, so a user's change of an address goes through AddressDialog and
    // its digit check.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setHorizontalHeaderLabels({QString(), QStringLiteral("№ Сектора"), QStringLiteral("Сетевой адрес")});
    grid_->setColumnWidth(0, 17);
    grid_->setColumnWidth(1, 89);
    grid_->setColumnWidth(2, 145);
    grid_->horizontalHeader()->setMinimumSectionSize(10);
    // Without tracking, cellEntered would come only while a mouse button is held, and the cursor
    // would not follow the pointer.
    grid_->setMouseTracking(true);
    // The signal does not say which button was pressed, so the application is asked. Grid row 0 is
    // passed on as sector 1, which leaves 0 free for the header.
    connect(grid_, &QTableWidget::cellPressed, this, [this](int row, int column) {
        if (QApplication::mouseButtons() & Qt::LeftButton)
            gridPressed(row + 1, column);
    });
    connect(grid_->horizontalHeader(), &QHeaderView::sectionPressed, this,
            [this](int column) { gridPressed(0, column); });
    // The hint and the hand over the address column only.
    connect(grid_, &QTableWidget::cellEntered, this, [this](int, int column) {
        grid_->viewport()->setCursor(column == 2 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar_);
    layout->addWidget(grid_);
    resize(287, 643);
    fillGrid();
}

// Replaces the address cells with what the session holds, so edits the session did not take are
// lost. The marks survive, because drawMarks paints them from marks_. setItem deletes the item it
// replaces.
void NetAddressWindow::fillGrid()
{
    for (int r = 1; r <= Rows; ++r) {
        grid_->setItem(r - 1, 1, new QTableWidgetItem(QString::number(r)));
        auto *address = new QTableWidgetItem(main_.session().netAddressText(r));
        address->setToolTip(QString::fromUtf8(HintText));
        grid_->setItem(r - 1, 2, address);
    }
    drawMarks();
}

void NetAddressWindow::drawMarks()
{
    for (int r = 0; r < Rows; ++r) {
        auto *item = new QTableWidgetItem(marks_[r] ? QStringLiteral("R") : QString());
        item->setForeground(marks_[r] ? Qt::darkGreen : Qt::transparent);
        grid_->setItem(r, 0, item);
    }
}

QStringList NetAddressWindow::texts() const
{
    QStringList list;
    // Entry 0 belongs to sector 1, as in marks_. A cell without an item gives an empty string, so
    // the list keeps its full length.
    for (int r = 0; r < Rows; ++r)
        list << (grid_->item(r, 2) ? grid_->item(r, 2)->text() : QString());
    return list;
}

void NetAddressWindow::setAddressText(int row, const QString &text)
{
    // Row 32 changes the last grid row; 0 and 33 are ignored. The cell's item must exist already,
    // which fillGrid sees to in the constructor.
    if (row >= 1 && row <= Rows)
        grid_->item(row - 1, 2)->setText(text);
}

// Column 0 toggles one mark, or every mark from the header. Column 2 opens the editor for a sector
// row, and other presses do nothing.
void NetAddressWindow::gridPressed(int row, int column)
{
    if (column == 0) {
        if (row == 0) {
            toggleAllMarks();
        } else {
            marks_[row - 1] = !marks_[row - 1];
            drawMarks();
            grid_->selectRow(row - 1);
        }
        return;
    }
    if (column == 2 && row > 0) {
        const QString current = grid_->item(row - 1, 2)->text();
        // The text that stands for a missing address is not passed to the editor, which then opens
        // empty. Cancelling leaves the cell as it was.
        AddressDialog dialog(grid_->item(row - 1, 1)->text(),
                             current == QString::fromUtf8(NoAddressText) ? QString() : current, this);
        if (dialog.exec() == QDialog::Accepted)
            setAddressText(row, dialog.confirmedText());
    }
}

void NetAddressWindow::toggleAllMarks()
{
    ToggleAllSectorMarks(marks_);
    drawMarks();
}

void NetAddressWindow::writeAddresses()
{
    runOnMarkedSectors(&CollectorSession::writeNetAddresses);
}

void NetAddressWindow::eraseAddresses()
{
    runOnMarkedSectors(&CollectorSession::eraseNetAddresses);
}

// A write or an erase of the marked sectors' addresses, on the main window's worker;
// the grid is read anew once it is done.
void NetAddressWindow::runOnMarkedSectors(SectorsOperation operation)
{
    // A press during a run is dropped, not queued, so the same write cannot follow itself. The
    // flag falls when the run's completion callback comes.
    if (running_ || main_.busy())
        return;
    running_ = true;
    // The job works on these copies, so marks or texts changed in the grid meanwhile do not affect
    // it, and it never touches the dialog's widgets.
    const QVector<bool> marked = marks_;
    const QStringList list = texts();
    SklavorWindow &main = main_;
    main.runJobForDialog([&main, operation, marked, list] { (main.session().*operation)(marked, list); },
                         [this] { running_ = false; fillGrid(); });
}

AddressDialog::AddressDialog(const QString &sectorText, const QString &address, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("Сектор № ") + sectorText);
    edit_ = new QLineEdit(address, this);
    edit_->setObjectName(QStringLiteral("Edit1"));
    edit_->setMaxLength(NetAddressDigits);
    // The pattern also matches no digits, so an empty field is valid input and can be confirmed as
    // no address. Letters are refused as they are typed.
    edit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), edit_));
    auto *yes = new QPushButton(QStringLiteral("Да"), this);
    yes->setObjectName(QStringLiteral("Button1"));
    // The default button lets Enter confirm the address.
    yes->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);   // Escape rejects too
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Cетевой адрес"), this));
    layout->addWidget(edit_);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(yes);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

// Works from the field's present text at each call. gridPressed asks for it after the dialog was
// accepted and while the dialog object still exists.
QString AddressDialog::confirmedText() const
{
    return confirmedNetAddress(acceptedAddressInput(edit_->text()));
}

} // namespace collector
