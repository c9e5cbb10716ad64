#include "workstation/app/views/schemepageview.h"

#include "workstation/app/views/schemepanel.h"
#include "workstation/core/workstationstate.h"
#include "workstation/views/objectlist.h"

#include <QAction>
#include <QActionGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kHeatSystems = 4;
constexpr int kCaptionBarHeight = 22;
constexpr int kPanelMargin = 2;
const char *const kOneItemNames[kHeatSystems] = {"TS1st", "TS2nd", "TS3rd", "TS4th"};

} // namespace

SchemePageView::SchemePageView(QWidget *page, ws::WorkstationState &state, QObject *parent)
    : QObject(parent), page_(page), state_(state)
{
    if (!page)
        return;
    buildMenu();

    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    captionBar_ = new QLabel(page);
    captionBar_->setObjectName(QStringLiteral("Panel4"));
    captionBar_->setAlignment(Qt::AlignCenter);
    captionBar_->setAutoFillBackground(true);
    QPalette caption = captionBar_->palette();
    caption.setColor(QPalette::Window, caption.color(QPalette::Highlight));
    caption.setColor(QPalette::WindowText, caption.color(QPalette::HighlightedText));
    captionBar_->setPalette(caption);
    captionBar_->setMinimumHeight(kCaptionBarHeight);
    pageLayout->addWidget(captionBar_);
    // A page lower than its drawings need scrolls them; one too narrow takes width from
    // the list beside it (its least width, below).
    scroll_ = new QScrollArea(page);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panels_ = new QWidget(scroll_);
    auto *row = new QHBoxLayout(panels_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    scroll_->setWidget(panels_);
    pageLayout->addWidget(scroll_, 1);
    // The caption bar's text may be cut rather than hold the list back.
    captionBar_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    // Heat systems 1 and 2 on the left half, 3 and 4 on the right.
    for (int side = 0; side < 2; ++side) {
        QWidget *half = new QWidget(panels_);
        half->setObjectName(side == 0 ? QStringLiteral("Panel2") : QStringLiteral("Panel3"));
        halves_[size_t(side)] = half;
        auto *column = new QVBoxLayout(half);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        row->addWidget(half, 1);
        for (int k = side * 2; k < side * 2 + 2; ++k)
            buildPanel(k, half);
        // Below panels that keep only their captions.
        column->addStretch(0);
    }
    captionBar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(captionBar_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { menu_->popup(captionBar_->mapToGlobal(at)); });
    for (int k = 0; k < kHeatSystems; ++k)
        boxes_[size_t(k)]->setTitle(QStringLiteral("Тепловая система №%1: объект не выбран").arg(k + 1));
    giveSpaceToDrawings();
}

QSize SchemePageView::leastDrawingSize()
{
    // The heat computer's and the flow meters' pictures (80 x 100) with the value
    // boxes of four temperatures, three pressures and three flows beside them.
    return QSize(360, 200);
}

// "All heat systems" or one of them, one checked at a time.
void SchemePageView::buildMenu()
{
    menu_ = new QMenu(page_);
    menu_->setObjectName(QStringLiteral("PopupMenu6"));
    auto *items = new QActionGroup(menu_);
    allItem_ = menu_->addAction(QStringLiteral("Все тепловые системы"));
    allItem_->setObjectName(QStringLiteral("AllTS"));
    allItem_->setCheckable(true);
    allItem_->setChecked(true);
    items->addAction(allItem_);
    connect(allItem_, &QAction::triggered, this, [this] { showAll(); });
    for (int k = 0; k < kHeatSystems; ++k) {
        QAction *item = menu_->addAction(QStringLiteral("Тепловая система №%1").arg(k + 1));
        item->setObjectName(QString::fromLatin1(kOneItemNames[k]));
        item->setCheckable(true);
        items->addAction(item);
        connect(item, &QAction::triggered, this, [this, k] { showOne(k + 1); });
        oneItems_[size_t(k)] = item;
    }
}

// Panel k (0..3): a group box with the scheme and formula labels over the drawing.
void SchemePageView::buildPanel(int k, QWidget *half)
{
    auto *box = new QGroupBox(half);
    box->setObjectName(QStringLiteral("GroupBox%1").arg(k + 3));
    QPalette tips = box->palette();
    tips.setColor(QPalette::Window, tips.color(QPalette::ToolTipBase));
    box->setPalette(tips);
    box->setAutoFillBackground(true);
    auto *inside = new QVBoxLayout(box);
    inside->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    auto *labels = new QHBoxLayout;
    QLabel *scheme = schemeLabels_[size_t(k)] = new QLabel(box);
    scheme->setObjectName(QStringLiteral("Label%1").arg(4 * k + 4));
    QLabel *formula = formulaLabels_[size_t(k)] = new QLabel(box);
    formula->setObjectName(QStringLiteral("Label%1").arg(4 * k + 3));
    formula->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labels->addWidget(scheme);
    labels->addStretch(1);
    labels->addWidget(formula);
    inside->addLayout(labels);
    auto *drawing = new SchemePanel(
        k, [this, k](int width, int height) { return shapes(k, width, height); }, box);
    drawing->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(drawing, &QWidget::customContextMenuRequested, this,
            [this, drawing](const QPoint &at) { menu_->popup(drawing->mapToGlobal(at)); });
    connect(drawing, &SchemePanel::doubleClicked, this, &SchemePageView::togglePanel);
    inside->addWidget(drawing, 1);
    drawings_[size_t(k)] = drawing;
    boxes_[size_t(k)] = box;
    static_cast<QBoxLayout *>(half->layout())->addWidget(box, 1);
}

// The shapes of panel k for its current size (none without a record).
std::vector<ws::SchemeShape> SchemePageView::shapes(int k, int width, int height) const
{
    const int index = texts_.SchemeRecords[size_t(k)];
    if (index < 0 || index >= state_.meters.meterCount())
        return {};
    std::vector<ws::SchemeShape> result =
        ws::heatSchemeShapes(state_.meters.shown[size_t(index)], width, height, texts_.SchemeHasCan[size_t(k)],
                             state_.settings.map.SchColor);
    // Labels are as high as their glyphs reach, a 15-pixel line for the usual fonts.
    const QFontMetrics metrics(drawings_[size_t(k)]->font());
    ws::separateSchemeTexts(
        result, height, [&metrics](const QString &text) { return metrics.horizontalAdvance(text); },
        metrics.tightBoundingRect(QStringLiteral("Pt0д")).height() + 1);
    return result;
}

void SchemePageView::showSelectedRow(const ws::ObjectList &list)
{
    if (!page_)
        return;
    const int row = state_.settings.table.SlctRow;
    const ws::TextGrid &g = list.grid;
    const ws::SelectedListRow selected{g.cell(Cell{row, 1}), g.cell(Cell{row, 2}), g.cell(Cell{row, 6}), g.cell(Cell{row, 7})};
    if (!texts_.UpdateSchemeCaptions(selected, list.GrpShow, state_.DbOperationPending, state_.meters.shown,
                                       state_.ArchiveMeterNumber, state_.ArchiveModelName))
        return;
    for (int k = 0; k < kHeatSystems; ++k) {
        const ws::SchemePanelTexts &texts = texts_.panels[size_t(k)];
        boxes_[size_t(k)]->setTitle(texts.caption);
        formulaLabels_[size_t(k)]->setText(texts.formula);
        schemeLabels_[size_t(k)]->setText(texts.scheme);
    }
    captionBar_->setText(texts_.captionBar);
    giveSpaceToDrawings();
    repaint();
}

// A panel without a heat system keeps only its caption and leaves its place to the
// drawings; a half of the page without a drawing narrows to its captions. Every
// drawing gets at least its least size.
void SchemePageView::giveSpaceToDrawings()
{
    std::array<bool, kHeatSystems> drawn{};
    bool any = false;
    for (int k = 0; k < kHeatSystems; ++k)
        any = any || texts_.SchemeRecords[size_t(k)] >= 0;
    for (int k = 0; k < kHeatSystems; ++k)   // with nothing selected the four stand as they are, empty
        drawn[size_t(k)] = !any || texts_.SchemeRecords[size_t(k)] >= 0;
    // Every refresh of the captions comes here: the panels change only with the meter.
    if (!drawnPanels_ || *drawnPanels_ != drawn || anyDrawn_ != any) {
        drawnPanels_ = drawn;
        anyDrawn_ = any;
        arrangePanels(drawn, any);
    }
    // The page is never narrower than its drawings: the list beside it gives way.
    scroll_->setMinimumWidth(neededWidth());
}

int SchemePageView::neededWidth() const
{
    if (!scroll_)
        return 0;
    return panels_->minimumSizeHint().width() + scroll_->verticalScrollBar()->sizeHint().width();
}

void SchemePageView::arrangePanels(const std::array<bool, 4> &drawn, bool any)
{
    // Two heat systems on the left and none on the right: a column of two drawings
    // would be twice as high as a low page, so the two stand side by side with the
    // right half's captions in one thin row under them.
    const bool sideBySide = any && drawn[0] && drawn[1] && !drawn[2] && !drawn[3];
    for (int k = 0; k < kHeatSystems; ++k) {
        QGroupBox *box = boxes_[size_t(k)];
        drawings_[size_t(k)]->setVisible(drawn[size_t(k)]);
        drawings_[size_t(k)]->setMinimumSize(any && drawn[size_t(k)] ? leastDrawingSize() : QSize(0, 0));
        schemeLabels_[size_t(k)]->setVisible(drawn[size_t(k)]);
        formulaLabels_[size_t(k)]->setVisible(drawn[size_t(k)]);
        box->setSizePolicy(QSizePolicy::Preferred, drawn[size_t(k)] ? QSizePolicy::Preferred : QSizePolicy::Maximum);
        auto *column = static_cast<QBoxLayout *>(box->parentWidget()->layout());
        column->setStretchFactor(box, drawn[size_t(k)] || sideBySide ? 1 : 0);
    }
    auto *row = static_cast<QBoxLayout *>(panels_->layout());
    row->setDirection(sideBySide ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (int side = 0; side < 2; ++side) {
        const bool drawing = drawn[size_t(2 * side)] || drawn[size_t(2 * side + 1)];
        QWidget *half = halves_[size_t(side)];
        static_cast<QBoxLayout *>(half->layout())
            ->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        row->setStretchFactor(half, drawing ? 1 : 0);
        const QSizePolicy::Policy narrowed = drawing ? QSizePolicy::Preferred : QSizePolicy::Maximum;
        if (sideBySide)
            half->setSizePolicy(QSizePolicy::Preferred, narrowed);
        else
            half->setSizePolicy(narrowed, QSizePolicy::Preferred);
    }
    panels_->layout()->activate();
}

void SchemePageView::followHeatSystem(int systemNumber)
{
    if (allItem_ && !allItem_->isChecked())
        layOut(systemNumber + 1);
}

void SchemePageView::fitToPage()
{
    layOut(kKeepLayout);
}

void SchemePageView::repaint()
{
    for (SchemePanel *drawing : drawings_)
        if (drawing)
            drawing->update();
}

// kAllSchemes, one heat system 1..4 (its half of the page, the other box of that half
// hidden), or kKeepLayout.
void SchemePageView::layOut(int layout)
{
    if (!page_)
        return;
    QWidget *left = halves_[0], *right = halves_[1];
    switch (layout) {
    case kAllSchemes:
        left->setVisible(true);
        right->setVisible(true);
        for (QGroupBox *box : boxes_)
            box->setVisible(true);
        break;
    case 1:
    case 2:
        left->setVisible(true);
        right->setVisible(false);
        boxes_[0]->setVisible(layout == 1);
        boxes_[1]->setVisible(layout == 2);
        break;
    case 3:
    case 4:
        left->setVisible(false);
        right->setVisible(true);
        boxes_[2]->setVisible(layout == 3);
        boxes_[3]->setVisible(layout == 4);
        break;
    case kKeepLayout:
        break;
    default:
        return;
    }
    giveSpaceToDrawings();
    // The four-panel layout halves the page both ways; the layouts keep the halves.
    if (layout == kAllSchemes || layout == kKeepLayout)
        page_->layout()->activate();
    repaint();
}

void SchemePageView::showAll()
{
    allItem_->setChecked(true);
    layOut(kAllSchemes);
}

void SchemePageView::showOne(int heatSystem)
{
    oneItems_[size_t(heatSystem - 1)]->setChecked(true);
    layOut(heatSystem);
}

void SchemePageView::togglePanel(int panel)
{
    // Panels 1 and 2 test whether the right half shows, panels 3 and 4 the left half.
    QWidget *otherHalf = panel < 2 ? halves_[1] : halves_[0];
    if (otherHalf->isVisibleTo(page_))
        showOne(panel + 1);
    else
        showAll();
}
