#pragma once
// How the object list paints a cell, decided from the cell texts, the records and the
// list's switches; the window only carries the decision out. Colours are Windows
// colour values (0x00BBGGRR) as the settings keep them.
#include "platform/cell.h"

#include <QString>
#include <array>
#include <functional>
#include <vector>

namespace ws {

class ObjectList;
class TextGrid;
struct MeterState;

namespace WinColour {
constexpr int Black = 0x000000;          // clWindowText
constexpr int White = 0xFFFFFF;          // clWhite, clWindow
constexpr int Red = 0x0000FF;
constexpr int Yellow = 0x00FFFF;
constexpr int Blue = 0xFF0000;
constexpr int Fuchsia = 0xFF00FF;
constexpr int Gray = 0x808080;
constexpr int LightGrey = 0xDFDFDF;      // switched off, ordering caption, outside limits
constexpr int Grey = 0xCFCFCF;           // contract values
constexpr int ActiveCaption = 0xD1B499;  // the selected cell
constexpr int BtnFace = 0xF0F0F0;
} // namespace WinColour

// Icons of the main window's image list.
namespace ListIcon {
constexpr int OrderingMark = 31;
constexpr int RowPointer = 43;
constexpr int ClosedGroup = 45;
constexpr int OpenGroup = 46;
} // namespace ListIcon

struct CellPaint {
    bool custom = false;      // false: the grid's own painting stands
    int background = WinColour::White;
    int textColour = WinColour::Black;
    QString text;             // what is written (the mark letter stripped)
    int textDx = 2;           // text at (left + textDx, top + 2)
    int icon = -1;            // image-list index, drawn at (left + iconDx, top + 2)
    int iconDx = 2;
    bool extendUp = false;    // the cell's rectangle one pixel up / down (merged runs)
    bool extendDown = false;
};

struct ListPaintContext {
    bool tableView = false;
    int selectedRow = 1;      // SlctRow
    int selectedColumn = 2;   // the grid's current column
    std::array<int, 3> groupColours{10682274, 10658559, 0x80FFFF};   // GrpColor1..3
};

CellPaint decideObjectListCell(const ObjectList &list, const std::vector<MeterState> &records, Cell at,
                               const ListPaintContext &context);

} // namespace ws
