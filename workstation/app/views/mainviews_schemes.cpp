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

const char *const kTsItems[] = {"TS1st", "TS2nd", "TS3rd", "TS4th"};

} // namespace

void MainViews::setUpSchemePage()
{
    pageShm_ = window_.findChild<QWidget *>(QStringLiteral("PageShm"));
    if (!pageShm_)
        return;
    popupMenu6_ = new QMenu(pageShm_);
    popupMenu6_->setObjectName(QStringLiteral("PopupMenu6"));
    auto *items = new QActionGroup(popupMenu6_);
    QAction *all = popupMenu6_->addAction(QStringLiteral("Все тепловые системы"));
    all->setObjectName(QStringLiteral("AllTS"));
    all->setCheckable(true);
    all->setChecked(true);
    items->addAction(all);
    connect(all, &QAction::triggered, this, [this] { AllTSClick(); });
    for (int k = 0; k < 4; ++k) {
        QAction *a = popupMenu6_->addAction(QStringLiteral("Тепловая система №%1").arg(k + 1));
        a->setObjectName(QString::fromLatin1(kTsItems[k]));
        a->setCheckable(true);
        items->addAction(a);
        connect(a, &QAction::triggered, this, [this, k] { TSClick(k + 1); });
    }

    auto *page = new QVBoxLayout(pageShm_);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    panel4_ = new QLabel(pageShm_);
    panel4_->setObjectName(QStringLiteral("Panel4"));
    panel4_->setAlignment(Qt::AlignCenter);
    panel4_->setAutoFillBackground(true);
    QPalette caption = panel4_->palette();
    caption.setColor(QPalette::Window, caption.color(QPalette::Highlight));
    caption.setColor(QPalette::WindowText, caption.color(QPalette::HighlightedText));
    panel4_->setPalette(caption);
    panel4_->setMinimumHeight(22);
    page->addWidget(panel4_);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    page->addLayout(row, 1);

    for (int side = 0; side < 2; ++side) {
        QWidget *panel = new QWidget(pageShm_);
        panel->setObjectName(side == 0 ? QStringLiteral("Panel2") : QStringLiteral("Panel3"));
        (side == 0 ? panel2_ : panel3_) = panel;
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        row->addWidget(panel, 1);
        for (int k = side * 2; k < side * 2 + 2; ++k) {
            auto *box = new QGroupBox(panel);
            box->setObjectName(QStringLiteral("GroupBox%1").arg(k + 3));
            QPalette tips = box->palette();
            tips.setColor(QPalette::Window, tips.color(QPalette::ToolTipBase));
            box->setPalette(tips);
            box->setAutoFillBackground(true);
            auto *inside = new QVBoxLayout(box);
            inside->setContentsMargins(2, 2, 2, 2);
            auto *labels = new QHBoxLayout;
            schemeLabels_[size_t(k)] = new QLabel(box);
            schemeLabels_[size_t(k)]->setObjectName(QStringLiteral("Label%1").arg(4 * k + 4));
            formulaLabels_[size_t(k)] = new QLabel(box);
            formulaLabels_[size_t(k)]->setObjectName(QStringLiteral("Label%1").arg(4 * k + 3));
            formulaLabels_[size_t(k)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            labels->addWidget(schemeLabels_[size_t(k)]);
            labels->addStretch(1);
            labels->addWidget(formulaLabels_[size_t(k)]);
            inside->addLayout(labels);
            auto *paintBox = new SchemePanel(
                k,
                [this, k](int width, int height) {
                    const int index = schemes_.SchemeRecords[size_t(k)];
                    if (index < 0 || index >= state_.meters.meterCount())
                        return std::vector<ws::SchemeShape>();
                    std::vector<ws::SchemeShape> shapes =
                        ws::heatSchemeShapes(state_.meters.shown[size_t(index)], width, height,
                                             schemes_.SchemeHasCan[size_t(k)], state_.settings.map.SchColor);
                    // Labels are as high as their glyphs reach, the Part's 15-pixel line
                    // for the usual fonts.
                    const QFontMetrics metrics(paintBoxes_[size_t(k)]->font());
                    ws::separateSchemeTexts(
                        shapes, height, [&metrics](const QString &text) { return metrics.horizontalAdvance(text); },
                        metrics.tightBoundingRect(QStringLiteral("Pt0д")).height() + 1);
                    return shapes;
                },
                box);
            paintBox->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(paintBox, &QWidget::customContextMenuRequested, this,
                    [this, paintBox](const QPoint &at) { popupMenu6_->popup(paintBox->mapToGlobal(at)); });
            connect(paintBox, &SchemePanel::doubleClicked, this, &MainViews::SchemeDoubleClick);
            inside->addWidget(paintBox, 1);
            paintBoxes_[size_t(k)] = paintBox;
            schemeBoxes_[size_t(k)] = box;
            column->addWidget(box, 1);
        }
    }
    panel4_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panel4_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popupMenu6_->popup(panel4_->mapToGlobal(at)); });
    for (int k = 0; k < 4; ++k)
        schemeBoxes_[size_t(k)]->setTitle(QStringLiteral("Тепловая система №%1: объект не выбран").arg(k + 1));
}

void MainViews::UpdateSchemeCaptions()
{
    if (!pageShm_)
        return;
    const int row = state_.settings.table.SlctRow;
    const ws::TextGrid &g = list_->grid;
    const ws::SelectedListRow selected{g.cell(row, 1), g.cell(row, 2), g.cell(row, 6), g.cell(row, 7)};
    if (!schemes_.UpdateSchemeCaptions(selected, list_->GrpShow, state_.DbOperationPending, state_.meters.shown,
                                       state_.ArchiveMeterNumber, state_.ArchiveModelName))
        return;
    for (int k = 0; k < 4; ++k) {
        const ws::SchemePanelTexts &texts = schemes_.panels[size_t(k)];
        schemeBoxes_[size_t(k)]->setTitle(texts.caption);
        formulaLabels_[size_t(k)]->setText(texts.formula);
        schemeLabels_[size_t(k)]->setText(texts.scheme);
    }
    panel4_->setText(schemes_.captionBar);
    repaintSchemes();
}

void MainViews::repaintSchemes()
{
    for (SchemePanel *box : paintBoxes_)
        if (box)
            box->update();
}

void MainViews::LayoutSchemes(int layout)
{
    if (!pageShm_)
        return;
    QGroupBox *box3 = schemeBoxes_[0], *box4 = schemeBoxes_[1], *box5 = schemeBoxes_[2], *box6 = schemeBoxes_[3];
    switch (layout) {
    case 0:
        panel2_->setVisible(true);
        panel3_->setVisible(true);
        for (QGroupBox *box : schemeBoxes_)
            box->setVisible(true);
        break;
    case 1:
    case 2:
        panel2_->setVisible(true);
        panel3_->setVisible(false);
        box3->setVisible(layout == 1);
        box4->setVisible(layout == 2);
        break;
    case 3:
    case 4:
        panel2_->setVisible(false);
        panel3_->setVisible(true);
        box5->setVisible(layout == 3);
        box6->setVisible(layout == 4);
        break;
    case 255:
        break;
    default:
        return;
    }
    // The four-panel layout halves the page both ways; the layouts keep the halves.
    if (layout == 0 || layout == 255)
        pageShm_->layout()->activate();
    repaintSchemes();
}

void MainViews::AllTSClick()
{
    if (QAction *all = popupMenu6_->findChild<QAction *>(QStringLiteral("AllTS")))
        all->setChecked(true);
    LayoutSchemes(0);
}

void MainViews::TSClick(int heatSystem)
{
    if (QAction *item = popupMenu6_->findChild<QAction *>(QString::fromLatin1(kTsItems[heatSystem - 1])))
        item->setChecked(true);
    LayoutSchemes(heatSystem);
}

void MainViews::SchemeDoubleClick(int panel)
{
    // Panels 1 and 2 test whether the right half shows, panels 3 and 4 the left half.
    const bool allShown = panel < 2 ? panel3_->isVisibleTo(pageShm_) : panel2_->isVisibleTo(pageShm_);
    if (allShown)
        TSClick(panel + 1);
    else
        AllTSClick();
}
