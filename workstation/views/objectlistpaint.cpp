/*
 * Decides how one cell of the object list looks and returns that as a CellPaint; nothing is drawn
 * here. decideObjectListCell settles the cases in a fixed order: caption row, pointer column,
 * group row, value column, and last the merging of equal neighbouring rows. Where no case applies,
 * custom stays false and the grid paints the cell itself. The decision rests on the grid's texts,
 * the records and the list's switches, so these must agree with each other when a cell is painted.
 */
#include "workstation/views/objectlistpaint.h"

#include "workstation/core/meterstate.h"
#include "workstation/views/objectlist.h"
#include "workstation/views/objectlistvalues.h"

namespace ws {

namespace {

// Two rows count as one run only if all five texts match. The caller keeps both row numbers inside
// the grid and off the caption row.
bool identityEqual(const TextGrid &g, int a, int b)
{
    for (const int c : {objectcolumn::Group, objectcolumn::Street, objectcolumn::House, objectcolumn::MeterNumber,
                        objectcolumn::MeterType})
        if (g.cell(Cell{a, c}) != g.cell(Cell{b, c}))
            return false;
    return true;
}

CellPaint captionCell(const ObjectList &list, int column)
{
    CellPaint p;
    p.custom = true;
    p.text = list.grid.cell(Cell{0, column});
    const bool groups = list.GrpShow;
    if (column == objectcolumn::Group && groups)
        p.textColour = WinColour::Black;
    else if (column == objectcolumn::Group || column == objectcolumn::Street || column == objectcolumn::Subscriber
             || column == objectcolumn::MeterNumber || column == objectcolumn::MeterType
             || column == objectcolumn::SystemType)
        p.textColour = WinColour::Blue;
    // Runs after the blue choice so that an active filter wins: with item 3 chosen the caption
    // turns fuchsia, with item 0 it keeps the earlier colour.
    for (int box = 0; box < kFilterBoxes; ++box)
        if (kFilterColumns[size_t(box)] == column && list.filters[size_t(box)].index != 0)
            p.textColour = WinColour::Fuchsia;
    const bool ordering = !groups && column == list.orderingColumn();
    p.background = ordering ? WinColour::LightGrey : WinColour::BtnFace;
    if (ordering) {
        // Moves the text right to leave room for the icon, which starts at the default offset of
        // 2.
        p.textDx = 22;
        p.icon = ListIcon::OrderingMark;
    }
    return p;
}

CellPaint groupRowCell(const ObjectList &list, Cell at, const ListPaintContext &context)
{
    CellPaint p;
    p.custom = true;
    const QString mark = list.grid.cell(Cell{at.row, objectcolumn::GroupMark});
    p.background = mark == QLatin1String("Dogvr")    ? context.groupColours[2]
                   : mark == QLatin1String("Error")  ? context.groupColours[1]
                   : mark == QLatin1String("Unread") ? WinColour::LightGrey
                                                     : context.groupColours[0];
    // The mark word, such as "Error", only selects the row's colour, so its own cell writes it in
    // the background colour and it cannot be read.
    p.textColour = at.column == objectcolumn::GroupMark ? p.background : WinColour::Black;
    p.text = list.grid.cell(at);
    if (at.column == objectcolumn::Group) {
        p.icon = list.IsGroupOpen(at.row) ? ListIcon::OpenGroup : ListIcon::ClosedGroup;
        p.textDx = 22;
    }
    return p;
}

} // namespace

CellPaint decideObjectListCell(const ObjectList &list, const std::vector<MeterState> &records, Cell at,
                               const ListPaintContext &context)
{
    const int row = at.row, column = at.column;
    const TextGrid &g = list.grid;
    if (row == 0)
        return captionCell(list, column);
    if (column == objectcolumn::Mark) {
        CellPaint p;
        if (row == context.selectedRow) {
            p.custom = true;
            p.textColour = p.background;   // the ">" stays invisible
            p.text = g.cell(Cell{row, objectcolumn::Mark});
            p.icon = ListIcon::RowPointer;
            p.iconDx = 1;
        }
        return p;
    }
    // An empty record index tells a group row apart. This must be settled before the record lookup
    // below, which yields -1 for such a row.
    if (list.GrpShow && g.cell(Cell{row, objectcolumn::RecordIndex}).isEmpty())
        return groupRowCell(list, at, context);

    CellPaint p;
    const QString &text = g.cell(Cell{row, column});
    // The first character of a value text is its mark, so mid(1) leaves the bare number. The state
    // column is excluded because its text carries no mark and would lose a real letter.
    if (context.tableView && column > objectcolumn::State && !text.isEmpty()) {
        p.custom = true;
        p.background = WinColour::White;
        p.text = text.mid(1);
        const QChar mark = text.at(0);
        if (mark == QChar(ValueMark::Outside)) {
            p.background = WinColour::LightGrey;
            p.textColour = WinColour::Red;
        } else if (mark == QChar(ValueMark::Contract)) {
            p.background = WinColour::Grey;
            p.textColour = WinColour::Yellow;
        }
    }
    const int index = list.recordIndexOfRow(row);
    if (index < 0 || size_t(index) >= records.size())
        return p;

    const bool switchedOff = records[size_t(index)].SwitchedOff;
    const bool selected = row == context.selectedRow && column == context.selectedColumn;
    int background = WinColour::White, textColour = WinColour::Black;
    if (selected)
        background = WinColour::ActiveCaption, textColour = WinColour::White;
    else if (switchedOff)
        background = WinColour::LightGrey, textColour = WinColour::Gray;

    const bool identity = column >= objectcolumn::Group && column <= objectcolumn::MeterType;
    // Row 1 has only the caption above it, so joining upwards starts at row 2. In the group column
    // an equal group text is enough, even where the streets differ.
    const bool joinsAbove =
        row >= 2
        && ((identity && identityEqual(g, row - 1, row))
            || (column == objectcolumn::Group
                && g.cell(Cell{row - 1, objectcolumn::Group}) == g.cell(Cell{row, objectcolumn::Group})));
    const bool joinsBelow =
        row < g.rowCount() - 1
        && ((identity && identityEqual(g, row, row + 1))
            || (row >= 2 && column == objectcolumn::Group
                && g.cell(Cell{row + 1, objectcolumn::Group}) == g.cell(Cell{row, objectcolumn::Group})));
    // A lone cell of a switched-on record keeps what was decided above, value colours included.
    // The selection colours therefore reach only merged or switched-off cells.
    if (!joinsAbove && !joinsBelow && !switchedOff)
        return p;
    CellPaint merged;
    merged.custom = true;
    merged.background = background;
    // Only the top cell of a run shows its text. With rows 3 to 5 equal, row 3 writes it, and rows
    // 4 and 5 write theirs in the background colour.
    merged.textColour = joinsAbove ? background : textColour;
    merged.text = text;
    merged.extendUp = joinsAbove;
    merged.extendDown = joinsBelow;
    return merged;
}

} // namespace ws
