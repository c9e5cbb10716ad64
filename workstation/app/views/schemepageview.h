#pragma once
// The main window's scheme page ("PageShm"): a caption bar over four panels, one per
// heat system of the selected meter, each with its scheme and formula labels over the
// drawing of its scheme. A menu on the page and double clicks on the panels show one
// heat system or all four. The texts are ws::SchemePage's; the drawings are made from
// the state records as each panel's size asks.
#include "workstation/views/schemedrawing.h"
#include "workstation/views/schemepage.h"

#include <QObject>
#include <array>
#include <optional>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QScrollArea;
class QWidget;
class SchemePanel;

namespace ws {
struct WorkstationState;
class ObjectList;
}

class SchemePageView : public QObject {
    Q_OBJECT
public:
    // Fills `page`; without a page every call does nothing.
    SchemePageView(QWidget *page, ws::WorkstationState &state, QObject *parent);

    // The state record shown on panel 0..3 (-1: none).
    int record(int panel) const { return texts_.SchemeRecords[size_t(panel)]; }
    // The captions, labels and drawings of the list's selected row.
    void showSelectedRow(const ws::ObjectList &list);
    // The list's selection moved to a row of heat system `systemNumber` (0..3): while
    // one heat system is shown, the page shows that one.
    void followHeatSystem(int systemNumber);
    // The panels fitted again to the page's size, in the layout they have.
    void fitToPage();
    // A double click on panel 0..3: that heat system alone, or all four again.
    void togglePanel(int panel);

    // The least size of a drawing that keeps every label and value box of a heat
    // system clear of its pictures.
    static QSize leastDrawingSize();
    // The width the page needs for the selected meter's drawings.
    int neededWidth() const;

private:
    // The layouts: all four panels, or one heat system 1..4 on its half of the page.
    static constexpr int kAllSchemes = 0;
    static constexpr int kKeepLayout = 255;

    void buildMenu();
    void buildPanel(int k, QWidget *half);
    std::vector<ws::SchemeShape> shapes(int k, int width, int height) const;
    void layOut(int layout);
    void giveSpaceToDrawings();
    void arrangePanels(const std::array<bool, 4> &drawn, bool any);
    void repaint();
    void showAll();
    void showOne(int heatSystem);

    QWidget *page_;
    ws::WorkstationState &state_;
    ws::SchemePage texts_;
    QLabel *captionBar_ = nullptr;                // Panel4
    QScrollArea *scroll_ = nullptr;               // the panels, scrolled up and down on a low page
    QWidget *panels_ = nullptr;
    std::optional<std::array<bool, 4>> drawnPanels_;   // the panels with a drawing, as laid out
    bool anyDrawn_ = false;
    std::array<QWidget *, 2> halves_{};           // Panel2 (systems 1, 2), Panel3 (3, 4)
    std::array<QGroupBox *, 4> boxes_{};          // GroupBox3..6
    std::array<QLabel *, 4> formulaLabels_{};
    std::array<QLabel *, 4> schemeLabels_{};
    std::array<SchemePanel *, 4> drawings_{};
    QMenu *menu_ = nullptr;                       // PopupMenu6
    QAction *allItem_ = nullptr;                  // AllTS
    std::array<QAction *, 4> oneItems_{};         // TS1st..TS4th
};
