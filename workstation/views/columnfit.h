#pragma once
// The one column-fit rule of the workstation's grids (object list, parameter table,
// errors and signalling lists). A column the operator sized keeps that width; a column
// the program sized grows to show its widest text and its caption whole, and never
// shrinks while it is shown. Columns from a grid's first fitted column on hide while
// they hold no text or are switched off (AutoFitColumns); earlier ones keep their
// shown or hidden state as the settings gave it.
namespace ws {

struct ColumnFitInput {
    int width = -1;          // the column's width now, -1 hidden
    int widestText = -1;     // widest cell text in pixels (indent included), -1 none
    int captionWidth = 0;    // what the caption needs in pixels
    bool switchedOn = true;  // the column's VisStr switch
    bool mayHide = false;    // a fitted column: hidden without text
    int operatorWidth = -1;  // the width the operator dragged it to, -1 never
};

// The column's new width, -1 for hidden; `lineWidth` is the grid line's width.
int fittedColumnWidth(const ColumnFitInput &column, int lineWidth);

} // namespace ws
