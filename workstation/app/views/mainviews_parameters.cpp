// The parameter table of the current object (StringGrid2 on the first tab), its
// parameter-kind list, its menu, and ShowCurrentObject which makes a list row current.
#include "workstation/app/gridcolumnfit.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/app/views/objectlistgrid.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableWidget>

#include <functional>

namespace {

const QString kControlHeading = QStringLiteral("Организован контроль тепловых систем:   ");
constexpr int kKindListWidth = 24;
constexpr int kRowHeight = 20;

void setCell(QTableWidget *grid, int row, int column, const QString &text)
{
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        if (text.isEmpty())
            return;
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
}

// StringGrid2MouseDown with the pressed button: the grid's own handling runs first.
class MouseDownFilter : public QObject {
public:
    MouseDownFilter(QTableWidget *grid, MainViews *views) : QObject(grid), grid_(grid), views_(views) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint at = mouse->position().toPoint();
            views_->StringGrid2MouseDown(grid_->columnAt(at.x()), grid_->rowAt(at.y()), mouse->button());
        }
        return false;
    }

private:
    QTableWidget *grid_;
    MainViews *views_;
};

// The parameter-kind list: 24 pixels at rest, wide enough to read while dropped down.
class KindList : public QComboBox {
public:
    KindList(QWidget *parent, std::function<void(bool wide)> place) : QComboBox(parent), place_(std::move(place)) {}

    void showPopup() override
    {
        place_(true);
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        place_(false);
    }

protected:
    void focusOutEvent(QFocusEvent *event) override
    {
        QComboBox::focusOutEvent(event);
        if (!view()->isVisible())
            place_(false);
    }

private:
    std::function<void(bool wide)> place_;
};

} // namespace

void MainViews::setUpParameterTable()
{
    grid2_ = window_.findChild<QTableWidget *>(QStringLiteral("StringGrid2"));
    groupBox1_ = window_.findChild<QGroupBox *>(QStringLiteral("GroupBox1"));
    if (groupBox1_)
        groupBox1_->setTitle(QStringLiteral("(Все)"));
    comboBox2_ = new KindList(groupBox1_ ? static_cast<QWidget *>(groupBox1_) : grid2_,
                              [this](bool wide) { placeComboBox2(wide); });
    comboBox2_->setObjectName(QStringLiteral("ComboBox2"));
    comboBox2_->addItems({QStringLiteral("Все"), QStringLiteral("t"), QStringLiteral("P"), QStringLiteral("G"),
                          QStringLiteral("W"), QStringLiteral("Q"), QStringLiteral("M")});
    connect(comboBox2_, &QComboBox::activated, this, [this](int index) { ComboBox2Change(index); });
    placeComboBox2();

    grid2_->viewport()->installEventFilter(new MouseDownFilter(grid2_, this));
    // Rows 20 pixels high, or as high as the font where that is larger.
    const int rowHeight = std::max(kRowHeight, QFontMetrics(grid2_->font()).height());
    QHeaderView *rows = grid2_->verticalHeader();
    rows->setMinimumSectionSize(rowHeight);
    rows->setDefaultSectionSize(rowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    parameterFit_ = new GridColumnFit(grid2_);
    popupMenu3_ = new QMenu(grid2_);
    popupMenu3_->setObjectName(QStringLiteral("PopupMenu3"));
    QAction *vidRashod = popupMenu3_->addAction(QString());
    vidRashod->setObjectName(QStringLiteral("VidRashod"));
    QAction *vidIntegr = popupMenu3_->addAction(QString());
    vidIntegr->setObjectName(QStringLiteral("VidIntegr"));
    connect(vidRashod, &QAction::triggered, this, [this] { VidRashodClick(); });
    connect(vidIntegr, &QAction::triggered, this, [this] { VidIntegrClick(); });
    popupMenu3_->addSeparator();
    for (const char *name : {"N34", "N35"}) {
        QAction *a = window_.findChild<QAction *>(QString::fromLatin1(name));
        if (!a)
            continue;
        a->setEnabled(true);
        popupMenu3_->addAction(a);
        connect(a, &QAction::triggered, this, std::string(name) == "N34" ? &MainViews::N34Click : &MainViews::N35Click);
    }
    PopupMenu3Popup();
    grid2_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid2_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        PopupMenu3Popup();
        popupMenu3_->popup(grid2_->viewport()->mapToGlobal(at));
    });
    connect(action("Detals"), &QAction::triggered, this, [this] { DetalsExecute(); });
    ClearParameterTable();
}

void MainViews::placeComboBox2(bool wide)
{
    if (!comboBox2_ || !pageControl1_)
        return;
    const int width = wide ? std::min(100, pageControl1_->width()) : kKindListWidth;
    comboBox2_->setGeometry(std::max(pageControl1_->width() - width - 8, 0), 0, width, 18);
    comboBox2_->raise();
}

void MainViews::writeParameterTable()
{
    const ws::TextGrid &g = parameters_.grid;
    if (grid2_->rowCount() != g.rowCount())
        grid2_->setRowCount(g.rowCount());
    grid2_->setRowHidden(0, true);   // the captions are the grid's header
    for (int r = 1; r < g.rowCount(); ++r)
        for (int c = 0; c < ws::kParameterTableColumns && c < grid2_->columnCount(); ++c)
            setCell(grid2_, r, c, g.cell(r, c));
    parameterFit_->fit();
}

void MainViews::ClearParameterTable()
{
    parameters_.ClearParameterTable();
    writeParameterTable();
}

void MainViews::ShowCurrentObject(int mode, int row, int kind)
{
    ws::TableSection &table = state_.settings.table;
    ws::TextGrid &g = list_->grid;
    if (row > 0 && row != table.SlctRow) {
        g.setCell(table.SlctRow, 0, QString());
        g.setCell(row, 0, QStringLiteral(">"));
        table.SlctRow = row;
        grid_->viewport()->update();
    }
    if (row == 0 || row >= g.rowCount())
        return;
    if (list_->GrpShow && g.cell(row, 2) != LastShownGroup) {
        LastShownGroup = g.cell(row, 2);
        RefreshGroupsAndErrors();
    }
    const int first = list_->recordIndexOfRow(row);
    if (first < 0) {
        if (list_->GrpShow) {
            setStatus(1, g.cell(table.SlctRow, 2));
            setStatus(0, QString());
            ClearParameterTable();
            parameters_.zeroKey();
        }
        return;
    }
    const QString street = g.cell(row, 3), house = g.cell(row, 4), number = g.cell(row, 6), nk = g.cell(row, 9);
    if (street.isEmpty() && house.isEmpty()) {
        setStatus(1, QStringLiteral("   "));
        setStatus(0, QString());
        return;
    }
    setStatus(1, street + QStringLiteral("   ") + house);
    const bool listSystems = mode == 4 && kind == 1;
    QString controlled = listSystems ? kControlHeading : QString();

    // The selected heat system and those that follow it of the same object (and, in the
    // heat-system view, of the same heat-system number).
    const std::vector<ws::MeterState> &records = state_.meters.shown;
    std::vector<int> blocks;
    for (int i = first; i < int(records.size()); ++i) {
        const ws::MeterState &r = records[size_t(i)];
        if (i != first && (r.Street != street || r.House != house || QString::number(r.Number) != number
                           || (list_->TSist && r.Nk != nk)))
            break;
        blocks.push_back(i);
        if (listSystems)
            controlled += r.SystemTypeName + QStringLiteral("   ");
    }
    if (kind == 1)
        setStatus(0, controlled);
    parameters_.kind = comboBox2_ ? std::max(comboBox2_->currentIndex(), 0) : 0;
    parameters_.massFlow = state_.settings.obmen.F_rashod;
    parameters_.massIntegrators = state_.settings.obmen.F_integr;
    parameters_.showBlocks(records, blocks, kind);
    writeParameterTable();
}

void MainViews::DetalsExecute()
{
    ShowCurrentObject(1, state_.settings.table.SlctRow, 0);
}

void MainViews::ComboBox2Change(int index)
{
    if (groupBox1_)
        groupBox1_->setTitle(QStringLiteral("(") + comboBox2_->itemText(index) + QLatin1Char(')'));
    placeComboBox2();
    ShowCurrentObject(1, state_.settings.table.SlctRow, 2);
}

void MainViews::StringGrid2MouseDown(int column, int row, Qt::MouseButton button)
{
    if (button != Qt::LeftButton || column != 8)
        return;
    if (parameters_.toggleCheck(row, state_.meters))
        writeParameterTable();
}

void MainViews::N34Click()
{
    parameters_.enableChecks(state_.meters, false);
    writeParameterTable();
}

void MainViews::N35Click()
{
    parameters_.enableChecks(state_.meters, true);
    writeParameterTable();
}

void MainViews::PopupMenu3Popup()
{
    const ws::ObmenSection &o = state_.settings.obmen;
    if (auto *a = popupMenu3_->findChild<QAction *>(QStringLiteral("VidRashod")))
        a->setText(o.F_rashod ? QStringLiteral("Объемный расход (G м3/ч)") : QStringLiteral("Массовый расход (G т/ч)"));
    if (auto *a = popupMenu3_->findChild<QAction *>(QStringLiteral("VidIntegr")))
        a->setText(o.F_integr ? QStringLiteral("Интегратор объема (V м3)") : QStringLiteral("Интегратор массы (M т)"));
}

void MainViews::VidRashodClick()
{
    state_.settings.obmen.F_rashod = !state_.settings.obmen.F_rashod;
    SetFlowColumnCaptions();
    refreshSoon();
}

void MainViews::VidIntegrClick()
{
    state_.settings.obmen.F_integr = !state_.settings.obmen.F_integr;
    SetIntegratorColumnCaptions();
    refreshSoon();
}
