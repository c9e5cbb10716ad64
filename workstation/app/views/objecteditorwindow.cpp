/*
 * Shows one object's data in entries and three grids and lets the operator change it. data_ is the
 * working copy: the caller fills it and calls showData, clicks in the grids change it at once, and
 * the entries flow back into it through collectEntries before a check or comparison. opened_ keeps
 * the data as first shown, so that a program quit can tell whether anything changed. Writing is
 * left to onSave, whose result comes back in state_.DialogAccepted. The tables' own editing is
 * off: delegates draw the cells and an event filter handles the clicks.
 */
#include "workstation/app/views/objecteditorwindow.h"

#include "platform/prompter.h"
#include "workstation/app/views/locationpicker.h"
#include "workstation/core/schemecatalogue.h"
#include "workstation/core/workstationstate.h"

#include <QApplication>
#include <QComboBox>
#include <QAbstractItemView>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace ws;

namespace {

// What a cell shows in place of its text; None leaves the text.
enum class Picture { None, Box, TickedBox, Pointer, Refresh, RefreshGrey };

// The pictures of the grids, drawn at the cell's corner plus (2, 2).
void drawPicture(QPainter &p, const QRect &cell, Picture picture)
{
    // A fixed square of 14. With the offset of 2 it needs 16 pixels each way, which the rows of 20
    // and the visible columns of at least 20 give.
    const QRect r(cell.topLeft() + QPoint(2, 2), QSize(14, 14));
    // The view paints many cells with one painter, so the pen, brush and antialiasing set here
    // must not reach the next cell.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (picture) {
    case Picture::Box:
    case Picture::TickedBox:
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(Qt::white);
        // An outline drawn by drawRect covers one pixel more than the rectangle's size, so 13 is
        // passed to fill 14.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        if (picture == Picture::TickedBox) {
            p.setPen(QPen(QColor(0, 100, 0), 2));
            p.drawPolyline(QPolygon({r.topLeft() + QPoint(3, 7), r.topLeft() + QPoint(6, 10), r.topLeft() + QPoint(11, 3)}));
        }
        break;
    case Picture::Pointer:
        p.setPen(QPen(Qt::red, 2));
        p.drawEllipse(r.center(), 4, 4);
        p.drawLine(r.center().x(), r.top(), r.center().x(), r.bottom());
        p.drawLine(r.left(), r.center().y(), r.right(), r.center().y());
        break;
    case Picture::Refresh:
    case Picture::RefreshGrey:
        p.setPen(QPen(picture == Picture::Refresh ? QColor(0, 90, 170) : Qt::gray, 2));
        // Qt counts arcs in sixteenths of a degree. Two arcs of 150 degrees, from 30 and from 210,
        // leave two gaps of 30 between them.
        p.drawArc(r.adjusted(2, 2, -2, -2), 30 * 16, 150 * 16);
        p.drawArc(r.adjusted(2, 2, -2, -2), 210 * 16, 150 * 16);
        break;
    case Picture::None:
        break;
    }
    p.restore();
}

// Draws a picture where the callback gives one and leaves the other cells to the standard
// delegate. Row 0 is painted as a heading, because the tables' real headers are hidden.
class PictureDelegate : public QStyledItemDelegate {
public:
    PictureDelegate(std::function<Picture(Cell)> picture, QObject *parent)
        : QStyledItemDelegate(parent), picture_(std::move(picture)) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Asked anew at each paint, so a repaint is enough to show a changed state.
        const Picture picture = picture_(Cell{index.row(), index.column()});
        if (index.row() == 0) {
            p->fillRect(option.rect, option.palette.button());
            // A heading shows its text or its picture, not both; drawPicture draws nothing for
            // None.
            if (picture == Picture::None)
                p->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
            drawPicture(*p, option.rect, picture);
            return;
        }
        if (picture == Picture::None) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        // The base class, which would paint the background, is not called here, so the cell is
        // cleared first.
        p->fillRect(option.rect, Qt::white);
        drawPicture(*p, option.rect, picture);
    }

private:
    std::function<Picture(Cell)> picture_;
};

Picture flagPicture(const QTableWidget *grid, Cell at)
{
    // A cell without an item counts as unticked, and so does any text other than 1.
    const QTableWidgetItem *item = grid->item(at.row, at.column);
    return item && item->text() == QLatin1String("1") ? Picture::TickedBox : Picture::Box;
}

QLineEdit *lineEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QComboBox *comboBox(const char *name, const QStringList &items, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    // Adding items to an empty box selects the first one. This takes it back, so that nothing
    // looks chosen before the data is shown.
    c->setCurrentIndex(-1);
    return c;
}

void addLabelled(QHBoxLayout *row, const QString &caption, QWidget *field)
{
    // The caption gets the same parent as its field, so hiding a panel hides its captions too.
    row->addWidget(new QLabel(caption, field->parentWidget()));
    row->addWidget(field);
}

} // namespace

ObjectEditorWindow::ObjectEditorWindow(WorkstationState &state, CityMap *map, QWidget *parent)
    : QDialog(parent), state_(state), map_(map)
{
    setObjectName(QStringLiteral("fmEditObject"));
    setWindowTitle(QStringLiteral("Редактор объектов"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(687, 560);
    // The order matters: buildGrids adds to the layout that buildEntries creates.
    buildEntries();
    buildGrids();
}

ObjectEditorWindow::~ObjectEditorWindow()
{
    // Done in the destructor, so it holds for every way the window ends. Later valve-list replies
    // then leave the editor alone.
    state_.ObjectEditorOpen = false;
}

void ObjectEditorWindow::buildEntries()
{
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    auto *row1 = new QHBoxLayout;
    groupEdit_ = lineEdit("edGroup", this);
    subscriberEdit_ = lineEdit("Edit4", this);
    meterNumberEdit_ = lineEdit("Edit3", this);
    addLabelled(row1, QStringLiteral("Группа"), groupEdit_);
    addLabelled(row1, QStringLiteral("№ абонента"), subscriberEdit_);
    addLabelled(row1, QStringLiteral("№ счетчика"), meterNumberEdit_);
    top->addLayout(row1);

    auto *row2 = new QHBoxLayout;
    streetEdit_ = lineEdit("Edit1", this);
    houseEdit_ = lineEdit("Edit2", this);
    telephoneEdit_ = lineEdit("Edit9", this);
    deviceTypeBox_ = comboBox("ComboBox3", {}, this);
    addLabelled(row2, QStringLiteral("Улица"), streetEdit_);
    addLabelled(row2, QStringLiteral("Дом"), houseEdit_);
    addLabelled(row2, QStringLiteral("Тел."), telephoneEdit_);
    addLabelled(row2, QStringLiteral("Тип счетчика"), deviceTypeBox_);
    top->addLayout(row2);

    auto *row3 = new QHBoxLayout;
    linkBox_ = comboBox("ComboBox2", {}, this);
    addLabelled(row3, QStringLiteral("Связь"), linkBox_);
    // Fields that depend on the kind of link sit in panels of their own, so that showLinkPanels
    // can switch them as one.
    serialPanel_ = new QWidget(this);
    serialPanel_->setObjectName(QStringLiteral("Panel6"));
    auto *serial = new QHBoxLayout(serialPanel_);
    serial->setContentsMargins(0, 0, 0, 0);
    // data_ keeps only the chosen index of this box and of the modem, archive rate and IP protocol
    // boxes, so the order of their items carries the meaning.
    protocolBox_ = comboBox("ComboBox4", {QStringLiteral("RS-CAN"), QStringLiteral("RS-232")}, serialPanel_);
    modemBox_ = comboBox("ComboBox6", {QStringLiteral("Нет"), QStringLiteral("ZYXEL"), QStringLiteral("GSM"),
                                        QStringLiteral("ACORP")}, serialPanel_);
    addLabelled(serial, QStringLiteral("Протокол"), protocolBox_);
    addLabelled(serial, QStringLiteral("Модем"), modemBox_);
    row3->addWidget(serialPanel_);
    networkPanel_ = new QWidget(this);
    networkPanel_->setObjectName(QStringLiteral("Panel7"));
    auto *network = new QHBoxLayout(networkPanel_);
    network->setContentsMargins(0, 0, 0, 0);
    tcpPortEdit_ = lineEdit("Edit5", networkPanel_);
    ipAddressEdit_ = lineEdit("Edit6", networkPanel_);
    ipProtocolBox_ = comboBox("ComboBox7", {QStringLiteral("UDP"), QStringLiteral("TCP")}, networkPanel_);
    addLabelled(network, QStringLiteral("Порт"), tcpPortEdit_);
    addLabelled(network, QStringLiteral("IP"), ipAddressEdit_);
    network->addWidget(ipProtocolBox_);
    row3->addWidget(networkPanel_);
    // Stands outside networkPanel_, so showLinkPanels has to switch this label and its entry
    // separately.
    zunetLabel_ = new QLabel(QStringLiteral("№ ZUNET"), this);
    zunetLabel_->setObjectName(QStringLiteral("Label9"));
    zunetEdit_ = lineEdit("Edit7", this);
    row3->addWidget(zunetLabel_);
    row3->addWidget(zunetEdit_);
    row3->addStretch();
    top->addLayout(row3);

    archivePanel_ = new QWidget(this);
    archivePanel_->setObjectName(QStringLiteral("Panel8"));
    auto *row4 = new QHBoxLayout(archivePanel_);
    row4->setContentsMargins(0, 0, 0, 0);
    archiveRateBox_ = comboBox("ComboBox5", {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400")},
                               archivePanel_);
    addLabelled(row4, QStringLiteral("Скорость чтения архива"), archiveRateBox_);
    row4->addStretch();
    top->addWidget(archivePanel_);

    // Connected once the boxes have their first items. An earlier signal would call
    // fitHeatSystemRows, which needs the first grid, and that is not built yet.
    connect(linkBox_, qOverload<int>(&QComboBox::currentIndexChanged), this, &ObjectEditorWindow::showLinkPanels);
    connect(ipProtocolBox_, qOverload<int>(&QComboBox::currentIndexChanged), this, &ObjectEditorWindow::showLinkPanels);
    connect(deviceTypeBox_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ObjectEditorWindow::fitHeatSystemRows);
    connect(archiveRateBox_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ObjectEditorWindow::fitHeatSystemRows);
}

QTableWidget *ObjectEditorWindow::makeGrid(const char *name, int columns, const std::vector<int> &widths)
{
    auto *g = new QTableWidget(2, columns, this);
    g->setObjectName(QString::fromLatin1(name));
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(20);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::NoSelection);
    // widths must hold an entry for each column, or the read runs past its end.
    for (int c = 0; c < columns; ++c)
        g->setColumnWidth(c, widths[size_t(c)]);
    g->setColumnHidden(columns - 1, true);
    // Mouse presses arrive at the viewport and not at the table, so the filter belongs there.
    g->viewport()->installEventFilter(this);
    return g;
}

void ObjectEditorWindow::buildGrids()
{
    auto *top = qobject_cast<QVBoxLayout *>(layout());
    const auto group = [&](const QString &caption, QTableWidget *grid, int stretch) {
        auto *box = new QGroupBox(caption, this);
        (new QVBoxLayout(box))->addWidget(grid);
        grid->setParent(box);
        top->addWidget(box, stretch);
    };
    grids_[0] = makeGrid("StringGrid1", HeatCol::Count, {21, 23, 77, 110, 56, 39, 50, 47, 62, 64, 60, 20, 0});
    grids_[1] = makeGrid("StringGrid2", PulseCol::Count, {20, 80, 110, 95, 95, 0});
    grids_[2] = makeGrid("StringGrid3", ValveCol::Count, {20, 80, 223, 0});
    group(QStringLiteral("Тепловые системы"), grids_[0], 3);
    group(QStringLiteral("Контроль импульсных входов"), grids_[1], 2);
    group(QStringLiteral("Управление РВ-Л"), grids_[2], 2);

    // The delegates read the table's texts and state_ while painting and keep nothing of their
    // own.
    grids_[0]->setItemDelegate(new PictureDelegate([this](Cell at) {
        if (at.row == 0)
            return Picture::None;
        if (at.column == HeatCol::InUse || at.column == HeatCol::Off || at.column == HeatCol::WControl)
            return flagPicture(grids_[0], at);
        return at.column == HeatCol::Picker ? Picture::Pointer : Picture::None;
    }, this));
    grids_[1]->setItemDelegate(new PictureDelegate([this](Cell at) {
        return at.row > 0 && at.column == PulseCol::Watched ? flagPicture(grids_[1], at) : Picture::None;
    }, this));
    grids_[2]->setItemDelegate(new PictureDelegate([this](Cell at) {
        if (at.column != ValveCol::Controlled)
            return Picture::None;
        // The heading's picture tells how the request stands: grey while a valve list is awaited.
        if (at.row == 0)
            return state_.RvlListPending ? Picture::RefreshGrey : Picture::Refresh;
        return flagPicture(grids_[2], at);
    }, this));

    // One list serves all rows. As a child of the viewport it can be placed in the same
    // coordinates as the cells.
    systemTypeList_ = comboBox("ComboBox1", {}, grids_[0]->viewport());
    systemTypeList_->hide();
    systemTypeList_->installEventFilter(this);
    // activated comes only from a choice by the operator, so setting the index in code does not
    // write to data_.
    connect(systemTypeList_, qOverload<int>(&QComboBox::activated), this, &ObjectEditorWindow::chooseSystemType);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton_ = new QPushButton(QStringLiteral("ОК"), this);
    okButton_->setObjectName(QStringLiteral("BitBtn1"));
    cancelButton_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton_->setObjectName(QStringLiteral("BitBtn2"));
    // Otherwise the Enter key, pressed in an entry, would press one of the dialog's buttons.
    okButton_->setAutoDefault(false);
    cancelButton_->setAutoDefault(false);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    top->addLayout(buttons);
    connect(okButton_, &QPushButton::clicked, this, &ObjectEditorWindow::saveChanges);
    connect(cancelButton_, &QPushButton::clicked, this, &ObjectEditorWindow::cancelChanges);
    showGrids();
}

void ObjectEditorWindow::showGrid(QTableWidget *grid, const TextGrid &text, int rows)
{
    // The table is only a view of data_. Rows beyond the new count lose their items, while the
    // text they came from stays.
    grid->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < text.columnCount(); ++c) {
            QTableWidgetItem *item = grid->item(r, c);
            // Rows just added have no items yet; items that exist are used again.
            if (!item) {
                item = new QTableWidgetItem;
                grid->setItem(r, c, item);
            }
            item->setText(text.cell(Cell{r, c}));
        }
    }
    // Asked for even when no text has changed, because a picture can depend on other state, such
    // as RvlListPending.
    grid->viewport()->update();
}

void ObjectEditorWindow::showGrids()
{
    showGrid(grids_[0], data_.heat, data_.heatRowCount);
    showGrid(grids_[1], data_.pulses, data_.pulses.rowCount());
    showGrid(grids_[2], data_.valves, data_.valves.rowCount());
}

void ObjectEditorWindow::setLinkKinds(const QStringList &links)
{
    linkBox_->clear();
    linkBox_->addItems(links);
    linkBox_->setCurrentIndex(-1);
}

void ObjectEditorWindow::setDeviceTypes(const QList<ListChoice> &types)
{
    deviceTypes_ = types;
    // Refilling moves the index, and each move would run fitHeatSystemRows and resize the heat
    // systems in data_ for a type nobody chose.
    const QSignalBlocker block(deviceTypeBox_);
    deviceTypeBox_->clear();
    // The code travels as the item's own data, from where collectEntries reads it back.
    for (const ListChoice &t : types)
        deviceTypeBox_->addItem(t.text, t.code);
    deviceTypeBox_->setCurrentIndex(-1);
}

void ObjectEditorWindow::setSystemTypes(const QList<ListChoice> &types)
{
    systemTypeList_->clear();
    for (const ListChoice &t : types)
        systemTypeList_->addItem(t.text, t.code);
}

void ObjectEditorWindow::showData()
{
    groupEdit_->setText(data_.group);
    streetEdit_->setText(data_.street);
    houseEdit_->setText(data_.house);
    meterNumberEdit_->setText(data_.number);
    subscriberEdit_->setText(data_.subscriber);
    telephoneEdit_->setText(data_.telephone);
    tcpPortEdit_->setText(data_.tcpPort);
    ipAddressEdit_->setText(data_.ipAddress);
    zunetEdit_->setText(data_.zunet);
    {
        // Keeps this from counting as a new choice of type, which would refit the heat system
        // rows.
        const QSignalBlocker block(deviceTypeBox_);
        deviceTypeBox_->setCurrentIndex(data_.deviceType.index);
    }
    protocolBox_->setCurrentIndex(data_.protocol);
    // Signals are not blocked here: a changed index runs fitHeatSystemRows, which goes by the
    // device type's text, so the type has to be set by now.
    archiveRateBox_->setCurrentIndex(data_.archiveRate);
    modemBox_->setCurrentIndex(data_.modem);
    ipProtocolBox_->setCurrentIndex(data_.ipProtocol);
    // The kinds of link come with the data, so the box is refilled before an index into it can be
    // set.
    setLinkKinds(data_.linkKinds);
    linkBox_->setCurrentIndex(data_.link.index);
    // Called outright, because a link index of -1 is no change after the refill and gives no
    // signal.
    showLinkPanels();
    showGrids();
    // Read back at once, so that opened_ holds the values as the widgets return them. An index the
    // box cannot hold, for example, comes back as -1 and would otherwise look like an edit later.
    collectEntries();
    opened_ = data_;
}

void ObjectEditorWindow::takeValvesAsOpened()
{
    // Only the valves are taken over; what the operator has changed elsewhere still counts as
    // changed.
    opened_.valves = data_.valves;
}

void ObjectEditorWindow::collectEntries()
{
    data_.group = groupEdit_->text();
    data_.street = streetEdit_->text();
    data_.house = houseEdit_->text();
    data_.number = meterNumberEdit_->text();
    data_.subscriber = subscriberEdit_->text();
    data_.telephone = telephoneEdit_->text();
    data_.tcpPort = tcpPortEdit_->text();
    data_.ipAddress = ipAddressEdit_->text();
    data_.zunet = zunetEdit_->text();
    data_.link = {linkBox_->currentIndex(), linkBox_->currentText(), 0};
    // With no type chosen the index is -1 and the code comes out as 0.
    data_.deviceType = {deviceTypeBox_->currentIndex(), deviceTypeBox_->currentText(),
                        deviceTypeBox_->currentData().toInt()};
    data_.protocol = protocolBox_->currentIndex();
    data_.archiveRate = archiveRateBox_->currentIndex();
    data_.modem = modemBox_->currentIndex();
    data_.ipProtocol = ipProtocolBox_->currentIndex();
}

void ObjectEditorWindow::showLinkPanels()
{
    // The index is -1 while no link is chosen.
    const LinkPanels p = linkPanels(linkBox_->currentIndex());
    serialPanel_->setVisible(p.serial);
    networkPanel_->setVisible(p.network);
    zunetLabel_->setVisible(p.network);
    zunetEdit_->setVisible(p.network);
    archivePanel_->setVisible(p.archive);
}

void ObjectEditorWindow::fitHeatSystemRows()
{
    // The number of heat systems follows from the type's text, not from its code. It is changed in
    // data_ at once, before any save.
    setHeatSystemCount(data_, SchemeCatalogue::HeatSystemCount(deviceTypeBox_->currentText()));
    showGrid(grids_[0], data_.heat, data_.heatRowCount);
}

// Collects the entries, checks them, asks and saves, and returns the step at which that ended.
// Both callers keep the window open after CheckFailed but treat a failed save differently.
ObjectEditorWindow::SaveAnswer ObjectEditorWindow::askAndSave()
{
    collectEntries();
    const QString failed = checkForSave(data_);
    if (!failed.isEmpty()) {
        prompter().message(kMainCaption, failed, Prompter::Warning);
        return SaveAnswer::CheckFailed;
    }
    const QString question = QStringLiteral("     База данных была изменена.\nСохранить изменения в базе данных?");
    // Without an onSave even a "Yes" ends as Dropped, since nothing can be written.
    if (prompter().message(kMainCaption, question, Prompter::Question, Prompter::YesNo) != Prompter::Yes || !onSave)
        return SaveAnswer::Dropped;
    onSave();
    return state_.DialogAccepted ? SaveAnswer::Saved : SaveAnswer::SaveFailed;
}

void ObjectEditorWindow::saveChanges()
{
    // A "No" and a failed save close the window as well, both as rejected, because DialogAccepted
    // is false then. Only a failed check keeps it open, so that the entries can be corrected.
    if (askAndSave() != SaveAnswer::CheckFailed)
        done(state_.DialogAccepted ? QDialog::Accepted : QDialog::Rejected);
}

bool ObjectEditorWindow::closeForQuit()
{
    // A prompt or picker of the editor's own is still open: it is answered first.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this)
        return false;
    // Typed text is not in data_ until this call, so it has to come before the comparison.
    collectEntries();
    if (sameEditorContents(opened_, data_)) {
        cancelChanges();
        return true;
    }
    // Brings the editor to the front, so the operator sees what the question is about.
    raise();
    activateWindow();
    switch (askAndSave()) {
    case SaveAnswer::Saved:
        done(QDialog::Accepted);
        return true;
    case SaveAnswer::Dropped:
        cancelChanges();
        return true;
    case SaveAnswer::CheckFailed:
    // Unlike the OK button, a quit keeps the window open after a failed save. The false tells the
    // caller that the editor has not closed.
    case SaveAnswer::SaveFailed:
        break;
    }
    return false;
}

void ObjectEditorWindow::cancelChanges()
{
    // Lowered before the modal run ends, because the session reads the flag right after it.
    state_.DialogAccepted = false;
    reject();
}

void ObjectEditorWindow::clickHeatCell(Cell at)
{
    const int row = at.row;
    // Plain changes are made in data_ by editHeatCell; what needs a widget comes back as a
    // follow-up.
    switch (editHeatCell(data_, at)) {
    case CellFollowUp::ShowTypeList: {
        const QRect cell = grids_[0]->visualItemRect(grids_[0]->item(row, HeatCol::Type));
        // QRect's right and bottom are the last pixels inside, hence the + 1. The list ends where
        // the cell ends and grows upwards: with a cell bottom of 59 and a list 24 high, its top is
        // at 36.
        systemTypeList_->setGeometry(cell.right() + 1 - cell.width(),
                                     cell.bottom() + 1 - systemTypeList_->sizeHint().height(), cell.width(),
                                     systemTypeList_->sizeHint().height());
        // Remembered for chooseSystemType, which is told only the chosen index.
        systemTypeRow_ = row;
        // A type that is not in the list gives -1, and the list then opens with nothing chosen.
        systemTypeList_->setCurrentIndex(
            systemTypeList_->findText(data_.heat.cell(Cell{row, HeatCol::Type}), Qt::MatchFixedString));
        systemTypeList_->show();
        // Needed for closing as well: the list hides when it loses the focus, so it must have it
        // first.
        systemTypeList_->setFocus();
        break;
    }
    case CellFollowUp::PickPosition:
        pickPositionOnMap(row);
        break;
    default:
        break;
    }
    showGrid(grids_[0], data_.heat, data_.heatRowCount);
}

void ObjectEditorWindow::chooseSystemType(int index)
{
    // A negative index closes the list and leaves the type as it was.
    if (index >= 0)
        data_.heat.setCell(Cell{systemTypeRow_, HeatCol::Type}, systemTypeList_->itemText(index));
    systemTypeList_->hide();
    showGrid(grids_[0], data_.heat, data_.heatRowCount);
}

void ObjectEditorWindow::clickPulseCell(Cell at)
{
    editPulseCell(data_, at);
    showGrid(grids_[1], data_.pulses, data_.pulses.rowCount());
}

void ObjectEditorWindow::clickValveCell(Cell at)
{
    if (editValveCell(data_, at, state_.RvlListPending) == CellFollowUp::RequestValveList) {
        if (requestValveList)
            requestValveList();
        // The old addresses are taken away until a reply brings the stored ones. Row 0 is the
        // heading and keeps its text.
        for (int r = 1; r < data_.valves.rowCount(); ++r)
            data_.valves.setCell(Cell{r, ValveCol::Address}, QString());
    }
    showGrid(grids_[2], data_.valves, data_.valves.rowCount());
}

void ObjectEditorWindow::pickPositionOnMap(int row)
{
    const QString x = data_.heat.cell(Cell{row, HeatCol::X});
    const QString y = data_.heat.cell(Cell{row, HeatCol::Y});
    bool okX = false, okY = false;
    x.toInt(&okX);
    y.toInt(&okY);
    // Only two filled coordinates are tested: 120 and "1a" bring the message, 120 and an empty one
    // do not. The picking goes on after it.
    if (!x.isEmpty() && !y.isEmpty() && !(okX && okY))
        prompter().message(kMainCaption, QStringLiteral("Error sch"), Prompter::Critical);
    if (!map_)
        return;
    // The picker works on the table and not on data_, so the table is brought up to date first and
    // the coordinates are copied back after a successful pick. Without one, data_ keeps its old
    // position.
    showGrid(grids_[0], data_.heat, data_.heatRowCount);
    if (::pickMapPosition(*map_, grids_[0], row, this)) {
        data_.heat.setCell(Cell{row, HeatCol::X}, grids_[0]->item(row, HeatCol::X)->text());
        data_.heat.setCell(Cell{row, HeatCol::Y}, grids_[0]->item(row, HeatCol::Y)->text());
    }
}

bool ObjectEditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == systemTypeList_ && event->type() == QEvent::FocusOut) {
        // The system-type list loses the focus. Its own drop-down takes the focus while
        // it is open: the list stays until the focus goes elsewhere.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason
            && !systemTypeList_->view()->isVisible())
            systemTypeList_->hide();
        // Lets the combo box handle the loss of focus itself.
        return false;
    }
    // The second press of a double click arrives as another event type, so it does not change a
    // cell again.
    if (event->type() != QEvent::MouseButtonPress)
        return QDialog::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    for (int n = 0; n < 3; ++n) {
        if (watched != grids_[n]->viewport())
            continue;
        const QModelIndex at = grids_[n]->indexAt(mouse->position().toPoint());
        // Presses with another button or beside the cells are swallowed too, so the table does not
        // act on them itself.
        if (mouse->button() != Qt::LeftButton || !at.isValid())
            return true;
        if (n == 0)
            clickHeatCell(Cell{at.row(), at.column()});
        else if (n == 1)
            clickPulseCell(Cell{at.row(), at.column()});
        else
            clickValveCell(Cell{at.row(), at.column()});
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ObjectEditorWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The reply to a valve-list request fills the grid from the first showing on.
    state_.ObjectEditorOpen = true;
    groupEdit_->setFocus();
}

