// The scheme page ("PageShm"): the caption bar, four captioned panels with their
// formula and scheme labels and drawings, the menu and the double clicks that show
// one heat system or all four.
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/app/views/schemepanel.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QActionGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Builds the scheme page and shows on it the heat systems of the selected list row.
// UpdateSchemeCaptions lets schemes_ work out the texts and record indexes, copies the texts into
// the labels and requests a repaint; the drawings get their shapes through a callback to
// schemeShapes. Menu items and double clicks end in showAllSchemes or showOneScheme, which tick
// the matching menu item and let layoutSchemes show or hide halves and boxes. Heat systems count
// from 1 in titles and layouts but from 0 in the arrays and panel numbers, so conversions by one
// occur throughout.
constexpr int kHeatSystems = 4;
constexpr int kCaptionBarHeight = 22;
constexpr int kPanelMargin = 2;
const char *const kOneSchemeItemNames[kHeatSystems] = {"TS1st", "TS2nd", "TS3rd", "TS4th"};

} // namespace

// Without a page nothing is built and the member arrays stay unfilled, which is why
// UpdateSchemeCaptions and layoutSchemes test the page again.
void MainViews::setUpSchemePage()
{
    QWidget *page = w_.schemePage;
    if (!page)
        return;
    buildSchemeMenu();

    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    schemeCaptionBar_ = new QLabel(page);
    schemeCaptionBar_->setObjectName(QStringLiteral("Panel4"));
    schemeCaptionBar_->setAlignment(Qt::AlignCenter);
    // A label does not paint its palette's Window colour by itself; without this the highlight
    // colour set below would not show.
    schemeCaptionBar_->setAutoFillBackground(true);
    QPalette caption = schemeCaptionBar_->palette();
    caption.setColor(QPalette::Window, caption.color(QPalette::Highlight));
    caption.setColor(QPalette::WindowText, caption.color(QPalette::HighlightedText));
    schemeCaptionBar_->setPalette(caption);
    schemeCaptionBar_->setMinimumHeight(kCaptionBarHeight);
    pageLayout->addWidget(schemeCaptionBar_);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    // The stretch of 1 gives the row of panels the height the caption bar leaves over.
    pageLayout->addLayout(row, 1);

    // Heat systems 1 and 2 on the left half, 3 and 4 on the right.
    for (int side = 0; side < 2; ++side) {
        QWidget *half = new QWidget(page);
        half->setObjectName(side == 0 ? QStringLiteral("Panel2") : QStringLiteral("Panel3"));
        schemeHalves_[size_t(side)] = half;
        // buildSchemePanel adds its box through half->layout(), so this layout has to exist before
        // the inner loop.
        auto *column = new QVBoxLayout(half);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        row->addWidget(half, 1);
        // Side 0 builds panels 0 and 1, side 1 builds panels 2 and 3.
        for (int k = side * 2; k < side * 2 + 2; ++k)
            buildSchemePanel(k, half);
    }
    schemeCaptionBar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(schemeCaptionBar_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { schemeMenu_->popup(schemeCaptionBar_->mapToGlobal(at)); });
    // Runs after the loops above because they fill schemeBoxes_; the titles stand until
    // UpdateSchemeCaptions replaces them.
    for (int k = 0; k < kHeatSystems; ++k)
        schemeBoxes_[size_t(k)]->setTitle(QStringLiteral("Тепловая система №%1: объект не выбран").arg(k + 1));
}

// "All heat systems" or one of them, one checked at a time.
void MainViews::buildSchemeMenu()
{
    schemeMenu_ = new QMenu(w_.schemePage);
    schemeMenu_->setObjectName(QStringLiteral("PopupMenu6"));
    // An action group is exclusive by default, so ticking one item clears the others, also when
    // the tick is set from code.
    auto *items = new QActionGroup(schemeMenu_);
    allSchemesItem_ = schemeMenu_->addAction(QStringLiteral("Все тепловые системы"));
    allSchemesItem_->setObjectName(QStringLiteral("AllTS"));
    allSchemesItem_->setCheckable(true);
    allSchemesItem_->setChecked(true);
    items->addAction(allSchemesItem_);
    // triggered is not emitted by setChecked, so showAllSchemes can tick this item without calling
    // itself again.
    connect(allSchemesItem_, &QAction::triggered, this, [this] { showAllSchemes(); });
    for (int k = 0; k < kHeatSystems; ++k) {
        QAction *item = schemeMenu_->addAction(QStringLiteral("Тепловая система №%1").arg(k + 1));
        item->setObjectName(QString::fromLatin1(kOneSchemeItemNames[k]));
        item->setCheckable(true);
        items->addAction(item);
        connect(item, &QAction::triggered, this, [this, k] { showOneScheme(k + 1); });
        oneSchemeItems_[size_t(k)] = item;
    }
}

// Panel k (0..3): a group box with the scheme and formula labels over the drawing.
void MainViews::buildSchemePanel(int k, QWidget *half)
{
    auto *box = new QGroupBox(half);
    // The object names follow from k: panel 0 has GroupBox3, Label4 and Label3, panel 3 has
    // GroupBox6, Label16 and Label15.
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
    // The callback computes shapes for the size it is given, so no shapes are kept here and a
    // resized panel can ask for new ones. It reads the font through schemePanels_[k], which is
    // filled a few lines below, so it must not be called before this method ends.
    auto *drawing = new SchemePanel(
        k, [this, k](int width, int height) { return schemeShapes(k, width, height); }, box);
    drawing->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(drawing, &QWidget::customContextMenuRequested, this,
            [this, drawing](const QPoint &at) { schemeMenu_->popup(drawing->mapToGlobal(at)); });
    connect(drawing, &SchemePanel::doubleClicked, this, &MainViews::toggleSchemePanel);
    inside->addWidget(drawing, 1);
    schemePanels_[size_t(k)] = drawing;
    schemeBoxes_[size_t(k)] = box;
    // The cast holds because setUpSchemePage gave the half a QVBoxLayout. Equal stretch splits the
    // height evenly between its two boxes.
    static_cast<QBoxLayout *>(half->layout())->addWidget(box, 1);
}

// The shapes of panel k for its current size (none without a record).
std::vector<ws::SchemeShape> MainViews::schemeShapes(int k, int width, int height) const
{
    // SchemeRecords holds an index into the shown meter records, negative for none. The upper
    // bound also turns away an index kept from a longer record list.
    const int index = schemes_.SchemeRecords[size_t(k)];
    if (index < 0 || index >= state_.meters.meterCount())
        return {};
    std::vector<ws::SchemeShape> shapes =
        ws::heatSchemeShapes(state_.meters.shown[size_t(index)], width, height, schemes_.SchemeHasCan[size_t(k)],
                             state_.settings.map.SchColor);
    // Labels are as high as their glyphs reach, a 15-pixel line for the usual fonts.
    const QFontMetrics metrics(schemePanels_[size_t(k)]->font());
    // The sample text joins a capital, a digit and a Cyrillic letter that reaches below the
    // baseline, so the measured height spans both; one pixel is added to it.
    ws::separateSchemeTexts(
        shapes, height, [&metrics](const QString &text) { return metrics.horizontalAdvance(text); },
        metrics.tightBoundingRect(QStringLiteral("Pt0д")).height() + 1);
    return shapes;
}

// Works from the stored SlctRow, so whoever changes the selection must update that first.
void MainViews::UpdateSchemeCaptions()
{
    if (!w_.schemePage)
        return;
    const int row = state_.settings.table.SlctRow;
    const ws::TextGrid &g = list_->grid;
    const ws::SelectedListRow selected{g.cell(row, 1), g.cell(row, 2), g.cell(row, 6), g.cell(row, 7)};
    // On false the labels and drawings stay as they are, without a repaint.
    if (!schemes_.UpdateSchemeCaptions(selected, list_->GrpShow, state_.DbOperationPending, state_.meters.shown,
                                       state_.ArchiveMeterNumber, state_.ArchiveModelName))
        return;
    for (int k = 0; k < kHeatSystems; ++k) {
        const ws::SchemePanelTexts &texts = schemes_.panels[size_t(k)];
        schemeBoxes_[size_t(k)]->setTitle(texts.caption);
        formulaLabels_[size_t(k)]->setText(texts.formula);
        schemeLabels_[size_t(k)]->setText(texts.scheme);
    }
    schemeCaptionBar_->setText(schemes_.captionBar);
    // Comes after schemes_ has its new record indexes, since the drawings read them through
    // schemeShapes.
    repaintSchemes();
}

// update only schedules painting, so several requests in a row merge into one. The null test
// covers calls made before the panels exist.
void MainViews::repaintSchemes()
{
    for (SchemePanel *drawing : schemePanels_)
        if (drawing)
            drawing->update();
}

// kAllSchemes, one heat system 1..4 (its half of the page, the other box of that half
// hidden), or kKeepSchemeLayout.
void MainViews::layoutSchemes(int layout)
{
    if (!w_.schemePage)
        return;
    QWidget *left = schemeHalves_[0], *right = schemeHalves_[1];
    switch (layout) {
    case kAllSchemes:
        left->setVisible(true);
        right->setVisible(true);
        for (QGroupBox *box : schemeBoxes_)
            box->setVisible(true);
        break;
    case 1:
    case 2:
        // Only the boxes of the half being shown are set. The hidden half keeps its earlier box
        // states, so going from layout 1 to 3 leaves box 1 hidden inside the left half until
        // kAllSchemes shows the four again.
        left->setVisible(true);
        right->setVisible(false);
        schemeBoxes_[0]->setVisible(layout == 1);
        schemeBoxes_[1]->setVisible(layout == 2);
        break;
    case 3:
    case 4:
        left->setVisible(false);
        right->setVisible(true);
        schemeBoxes_[2]->setVisible(layout == 3);
        schemeBoxes_[3]->setVisible(layout == 4);
        break;
    // Changes no visibility but still goes on to the layout pass and the repaint below, unlike an
    // unknown number, which returns at once.
    case kKeepSchemeLayout:
        break;
    default:
        return;
    }
    // The four-panel layout halves the page both ways; the layouts keep the halves.
    if (layout == kAllSchemes || layout == kKeepSchemeLayout)
        w_.schemePage->layout()->activate();
    repaintSchemes();
}

// Ticking the item matters when the call comes from a double click, as the menu has not done it
// then.
void MainViews::showAllSchemes()
{
    allSchemesItem_->setChecked(true);
    layoutSchemes(kAllSchemes);
}

// heatSystem must be 1 to 4: it is used as an array index less one, without a check.
void MainViews::showOneScheme(int heatSystem)
{
    oneSchemeItems_[size_t(heatSystem - 1)]->setChecked(true);
    layoutSchemes(heatSystem);
}

void MainViews::toggleSchemePanel(int panel)
{
    // Panels 1 and 2 test whether the right half shows, panels 3 and 4 the left half.
    QWidget *otherHalf = panel < 2 ? schemeHalves_[1] : schemeHalves_[0];
    // isVisibleTo asks whether the half is hidden within the page, so the answer does not depend
    // on the page itself being on screen. A double click on panel 2 with the left half showing
    // calls showOneScheme(3), which hides that half; the next one finds it hidden and brings back
    // the four panels.
    if (otherHalf->isVisibleTo(w_.schemePage))
        showOneScheme(panel + 1);
    else
        showAllSchemes();
}
