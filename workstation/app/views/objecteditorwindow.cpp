#include "workstation/app/views/objecteditorwindow.h"

#include "platform/prompter.h"
#include "workstation/app/views/locationpicker.h"
#include "workstation/core/schemecatalogue.h"
#include "workstation/core/workstationstate.h"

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

enum class Picture { None, Box, TickedBox, Pointer, Refresh, RefreshGrey };

// The pictures of the grids, drawn at the cell's corner plus (2, 2).
void drawPicture(QPainter &p, const QRect &cell, Picture picture)
{
    const QRect r(cell.topLeft() + QPoint(2, 2), QSize(14, 14));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (picture) {
    case Picture::Box:
    case Picture::TickedBox:
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(Qt::white);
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
        p.drawArc(r.adjusted(2, 2, -2, -2), 30 * 16, 150 * 16);
        p.drawArc(r.adjusted(2, 2, -2, -2), 210 * 16, 150 * 16);
        break;
    case Picture::None:
        break;
    }
    p.restore();
}

class PictureDelegate : public QStyledItemDelegate {
public:
    PictureDelegate(std::function<Picture(Cell)> picture, QObject *parent)
        : QStyledItemDelegate(parent), picture_(std::move(picture)) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Picture picture = picture_(Cell{index.row(), index.column()});
        if (index.row() == 0) {
            p->fillRect(option.rect, option.palette.button());
            if (picture == Picture::None)
                p->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
            drawPicture(*p, option.rect, picture);
            return;
        }
        if (picture == Picture::None) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        p->fillRect(option.rect, Qt::white);
        drawPicture(*p, option.rect, picture);
    }

private:
    std::function<Picture(Cell)> picture_;
};

Picture flagPicture(const QTableWidget *grid, Cell at)
{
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
    c->setCurrentIndex(-1);
    return c;
}

void addLabelled(QHBoxLayout *row, const QString &caption, QWidget *field)
{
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
    buildEntries();
    buildGrids();
}

ObjectEditorWindow::~ObjectEditorWindow()
{
    state_.ObjectEditorOpen = false;
}

void ObjectEditorWindow::buildEntries()
{
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    auto *row1 = new QHBoxLayout;
    edGroup_ = lineEdit("edGroup", this);
    edit4_ = lineEdit("Edit4", this);
    edit3_ = lineEdit("Edit3", this);
    addLabelled(row1, QStringLiteral("Группа"), edGroup_);
    addLabelled(row1, QStringLiteral("№ абонента"), edit4_);
    addLabelled(row1, QStringLiteral("№ счетчика"), edit3_);
    top->addLayout(row1);

    auto *row2 = new QHBoxLayout;
    edit1_ = lineEdit("Edit1", this);
    edit2_ = lineEdit("Edit2", this);
    edit9_ = lineEdit("Edit9", this);
    comboBox3_ = comboBox("ComboBox3", {}, this);
    addLabelled(row2, QStringLiteral("Улица"), edit1_);
    addLabelled(row2, QStringLiteral("Дом"), edit2_);
    addLabelled(row2, QStringLiteral("Тел."), edit9_);
    addLabelled(row2, QStringLiteral("Тип счетчика"), comboBox3_);
    top->addLayout(row2);

    auto *row3 = new QHBoxLayout;
    comboBox2_ = comboBox("ComboBox2", {}, this);
    addLabelled(row3, QStringLiteral("Связь"), comboBox2_);
    panel6_ = new QWidget(this);
    panel6_->setObjectName(QStringLiteral("Panel6"));
    auto *serial = new QHBoxLayout(panel6_);
    serial->setContentsMargins(0, 0, 0, 0);
    comboBox4_ = comboBox("ComboBox4", {QStringLiteral("RS-CAN"), QStringLiteral("RS-232")}, panel6_);
    comboBox6_ = comboBox("ComboBox6", {QStringLiteral("Нет"), QStringLiteral("ZYXEL"), QStringLiteral("GSM"),
                                        QStringLiteral("ACORP")}, panel6_);
    addLabelled(serial, QStringLiteral("Протокол"), comboBox4_);
    addLabelled(serial, QStringLiteral("Модем"), comboBox6_);
    row3->addWidget(panel6_);
    panel7_ = new QWidget(this);
    panel7_->setObjectName(QStringLiteral("Panel7"));
    auto *network = new QHBoxLayout(panel7_);
    network->setContentsMargins(0, 0, 0, 0);
    edit5_ = lineEdit("Edit5", panel7_);
    edit6_ = lineEdit("Edit6", panel7_);
    comboBox7_ = comboBox("ComboBox7", {QStringLiteral("UDP"), QStringLiteral("TCP")}, panel7_);
    addLabelled(network, QStringLiteral("Порт"), edit5_);
    addLabelled(network, QStringLiteral("IP"), edit6_);
    network->addWidget(comboBox7_);
    row3->addWidget(panel7_);
    label9_ = new QLabel(QStringLiteral("№ ZUNET"), this);
    label9_->setObjectName(QStringLiteral("Label9"));
    edit7_ = lineEdit("Edit7", this);
    row3->addWidget(label9_);
    row3->addWidget(edit7_);
    row3->addStretch();
    top->addLayout(row3);

    panel8_ = new QWidget(this);
    panel8_->setObjectName(QStringLiteral("Panel8"));
    auto *row4 = new QHBoxLayout(panel8_);
    row4->setContentsMargins(0, 0, 0, 0);
    comboBox5_ = comboBox("ComboBox5", {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400")}, panel8_);
    addLabelled(row4, QStringLiteral("Скорость чтения архива"), comboBox5_);
    row4->addStretch();
    top->addWidget(panel8_);

    connect(comboBox2_, qOverload<int>(&QComboBox::currentIndexChanged), this, &ObjectEditorWindow::ComboBox2Change);
    connect(comboBox7_, qOverload<int>(&QComboBox::currentIndexChanged), this, &ObjectEditorWindow::ComboBox2Change);
    connect(comboBox3_, qOverload<int>(&QComboBox::currentIndexChanged), this, &ObjectEditorWindow::ComboBox3Change);
    connect(comboBox5_, qOverload<int>(&QComboBox::currentIndexChanged), this, &ObjectEditorWindow::ComboBox3Change);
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
    for (int c = 0; c < columns; ++c)
        g->setColumnWidth(c, widths[size_t(c)]);
    g->setColumnHidden(columns - 1, true);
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
        if (at.row == 0)
            return state_.RvlListPending ? Picture::RefreshGrey : Picture::Refresh;
        return flagPicture(grids_[2], at);
    }, this));

    comboBox1_ = comboBox("ComboBox1", {}, grids_[0]->viewport());
    comboBox1_->hide();
    comboBox1_->installEventFilter(this);
    connect(comboBox1_, qOverload<int>(&QComboBox::activated), this, &ObjectEditorWindow::ComboBox1Change);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("ОК"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &ObjectEditorWindow::BitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &ObjectEditorWindow::BitBtn2Click);
    showGrids();
}

QTableWidget *ObjectEditorWindow::grid(int n) const { return grids_[n - 1]; }

void ObjectEditorWindow::showGrid(QTableWidget *grid, const TextGrid &text, int rows)
{
    grid->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < text.columnCount(); ++c) {
            QTableWidgetItem *item = grid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                grid->setItem(r, c, item);
            }
            item->setText(text.cell(Cell{r, c}));
        }
    }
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
    comboBox2_->clear();
    comboBox2_->addItems(links);
    comboBox2_->setCurrentIndex(-1);
}

void ObjectEditorWindow::setDeviceTypes(const QList<ListChoice> &types)
{
    deviceTypes_ = types;
    const QSignalBlocker block(comboBox3_);
    comboBox3_->clear();
    for (const ListChoice &t : types)
        comboBox3_->addItem(t.text, t.code);
    comboBox3_->setCurrentIndex(-1);
}

void ObjectEditorWindow::setSystemTypes(const QList<ListChoice> &types)
{
    comboBox1_->clear();
    for (const ListChoice &t : types)
        comboBox1_->addItem(t.text, t.code);
}

void ObjectEditorWindow::showData()
{
    edGroup_->setText(data_.group);
    edit1_->setText(data_.street);
    edit2_->setText(data_.house);
    edit3_->setText(data_.number);
    edit4_->setText(data_.subscriber);
    edit9_->setText(data_.telephone);
    edit5_->setText(data_.tcpPort);
    edit6_->setText(data_.ipAddress);
    edit7_->setText(data_.zunet);
    {
        const QSignalBlocker block(comboBox3_);
        comboBox3_->setCurrentIndex(data_.deviceType.index);
    }
    comboBox4_->setCurrentIndex(data_.protocol);
    comboBox5_->setCurrentIndex(data_.archiveRate);
    comboBox6_->setCurrentIndex(data_.modem);
    comboBox7_->setCurrentIndex(data_.ipProtocol);
    setLinkKinds(data_.linkKinds);
    comboBox2_->setCurrentIndex(data_.link.index);
    ComboBox2Change();
    showGrids();
}

void ObjectEditorWindow::collectEntries()
{
    data_.group = edGroup_->text();
    data_.street = edit1_->text();
    data_.house = edit2_->text();
    data_.number = edit3_->text();
    data_.subscriber = edit4_->text();
    data_.telephone = edit9_->text();
    data_.tcpPort = edit5_->text();
    data_.ipAddress = edit6_->text();
    data_.zunet = edit7_->text();
    data_.link = {comboBox2_->currentIndex(), comboBox2_->currentText(), 0};
    data_.deviceType = {comboBox3_->currentIndex(), comboBox3_->currentText(), comboBox3_->currentData().toInt()};
    data_.protocol = comboBox4_->currentIndex();
    data_.archiveRate = comboBox5_->currentIndex();
    data_.modem = comboBox6_->currentIndex();
    data_.ipProtocol = comboBox7_->currentIndex();
}

void ObjectEditorWindow::ComboBox2Change()
{
    const LinkPanels p = linkPanels(comboBox2_->currentIndex());
    panel6_->setVisible(p.serial);
    panel7_->setVisible(p.network);
    label9_->setVisible(p.network);
    edit7_->setVisible(p.network);
    panel8_->setVisible(p.archive);
}

void ObjectEditorWindow::ComboBox3Change()
{
    setHeatSystemCount(data_, SchemeCatalogue::HeatSystemCount(comboBox3_->currentText()));
    showGrid(grids_[0], data_.heat, data_.heatRowCount);
}

void ObjectEditorWindow::BitBtn1Click()
{
    collectEntries();
    const QString failed = checkForSave(data_);
    if (!failed.isEmpty()) {
        prompter().message(kMainCaption, failed, Prompter::Warning);
        return;
    }
    const QString question = QStringLiteral("     База данных была изменена.\nСохранить изменения в базе данных?");
    if (prompter().message(kMainCaption, question, Prompter::Question, Prompter::YesNo) == Prompter::Yes && onSave)
        onSave();
    done(state_.DialogAccepted ? QDialog::Accepted : QDialog::Rejected);
}

void ObjectEditorWindow::BitBtn2Click()
{
    state_.DialogAccepted = false;
    reject();
}

void ObjectEditorWindow::StringGrid1MouseDown(Cell at)
{
    const int row = at.row;
    switch (editHeatCell(data_, at)) {
    case CellFollowUp::ShowTypeList: {
        const QRect cell = grids_[0]->visualItemRect(grids_[0]->item(row, HeatCol::Type));
        comboBox1_->setGeometry(cell.right() + 1 - cell.width(), cell.bottom() + 1 - comboBox1_->sizeHint().height(),
                                cell.width(), comboBox1_->sizeHint().height());
        comboBox1_->setProperty("Tag", row);
        comboBox1_->setCurrentIndex(comboBox1_->findText(data_.heat.cell(Cell{row, HeatCol::Type}), Qt::MatchFixedString));
        comboBox1_->show();
        comboBox1_->setFocus();
        break;
    }
    case CellFollowUp::PickPosition:
        PickMapPosition(row);
        break;
    default:
        break;
    }
    showGrid(grids_[0], data_.heat, data_.heatRowCount);
}

void ObjectEditorWindow::ComboBox1Change(int index)
{
    if (index >= 0)
        data_.heat.setCell(Cell{comboBox1_->property("Tag").toInt(), HeatCol::Type}, comboBox1_->itemText(index));
    comboBox1_->hide();
    showGrid(grids_[0], data_.heat, data_.heatRowCount);
}

void ObjectEditorWindow::StringGrid2MouseDown(Cell at)
{
    editPulseCell(data_, at);
    showGrid(grids_[1], data_.pulses, data_.pulses.rowCount());
}

void ObjectEditorWindow::StringGrid3MouseDown(Cell at)
{
    if (editValveCell(data_, at, state_.RvlListPending) == CellFollowUp::RequestValveList) {
        if (requestValveList)
            requestValveList();
        for (int r = 1; r < data_.valves.rowCount(); ++r)
            data_.valves.setCell(Cell{r, ValveCol::Address}, QString());
    }
    showGrid(grids_[2], data_.valves, data_.valves.rowCount());
}

void ObjectEditorWindow::PickMapPosition(int row)
{
    const QString x = data_.heat.cell(Cell{row, HeatCol::X});
    const QString y = data_.heat.cell(Cell{row, HeatCol::Y});
    bool okX = false, okY = false;
    x.toInt(&okX);
    y.toInt(&okY);
    if (!x.isEmpty() && !y.isEmpty() && !(okX && okY))
        prompter().message(kMainCaption, QStringLiteral("Error sch"), Prompter::Critical);
    if (!map_)
        return;
    showGrid(grids_[0], data_.heat, data_.heatRowCount);
    if (::PickMapPosition(*map_, grids_[0], row, this)) {
        data_.heat.setCell(Cell{row, HeatCol::X}, grids_[0]->item(row, HeatCol::X)->text());
        data_.heat.setCell(Cell{row, HeatCol::Y}, grids_[0]->item(row, HeatCol::Y)->text());
    }
}

bool ObjectEditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == comboBox1_ && event->type() == QEvent::FocusOut) {
        // ComboBox1Exit. Its own drop-down takes the focus while it is open: the list
        // stays until the focus goes elsewhere.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason && !comboBox1_->view()->isVisible())
            comboBox1_->hide();
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return QDialog::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    for (int n = 0; n < 3; ++n) {
        if (watched != grids_[n]->viewport())
            continue;
        const QModelIndex at = grids_[n]->indexAt(mouse->position().toPoint());
        if (mouse->button() != Qt::LeftButton || !at.isValid())
            return true;
        if (n == 0)
            StringGrid1MouseDown(Cell{at.row(), at.column()});
        else if (n == 1)
            StringGrid2MouseDown(Cell{at.row(), at.column()});
        else
            StringGrid3MouseDown(Cell{at.row(), at.column()});
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ObjectEditorWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The reply to a valve-list request fills the grid from the first showing on.
    state_.ObjectEditorOpen = true;
    edGroup_->setFocus();
}

