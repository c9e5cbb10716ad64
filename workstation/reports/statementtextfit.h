#pragma once
// How a statement caption fits its label. Widths come from the advances of the
// caption's characters, kept per font, so that the thousands of cells of a statement
// are measured without laying their text out; a table cell's caption stays on one
// line, wraps between its words, or is drawn smaller, so that none crosses a border.
#include "workstation/reports/statementdocument.h"

#include <QString>

namespace reports {

// Pixels (96 per inch) a caption keeps from each side of its cell.
constexpr double kCellInset = 2;

struct FontMeasures {
    double ascent = 0;
    double descent = 0;
    double height = 0;      // one line
};

// Width in pixels (96 per inch) of `text` on one line in `font`.
double captionWidth(const LabelFont &font, const QString &text);
FontMeasures fontMeasures(const LabelFont &font);
// The same width from the text laid out as a whole (kerning included), for the
// auto-sized labels whose width is their caption's.
double laidOutWidth(const LabelFont &font, const QString &text);

// Lines `text` takes when wrapped between its words at `room` pixels; a word wider
// than the room counts as lines that never fit (INT_MAX).
int wrappedLines(const LabelFont &font, const QString &text, double room);

// Measures a fixed-size cell's caption (CaptionWidth) and, when it is wider than the
// cell, lets it wrap (when its words fit on the lines the cell holds) or gives it a
// FontScale below 1 at which it fits.
void fitCellCaption(StatementLabel &cell);

} // namespace reports
