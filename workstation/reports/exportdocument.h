#pragma once
// The document the Word export fills: paragraphs (text with tab and line-break
// characters, font, bold, page break before) and tables whose cells can be merged
// to the right, written as .docx (WordprocessingML in a zip package).
#include "platform/cell.h"

#include <QString>
#include <vector>

namespace reports {

struct WordParagraphData {
    QString Text;                  // '\t' tab, '\n' line break inside the paragraph
    QString FontName = QStringLiteral("Arial");
    int FontSize = 8;              // points
    bool Bold = false;
    bool PageBreakBefore = false;
};

struct WordCellData {
    QString Text;
    bool Bold = false;
    int Span = 1;                  // grid columns the cell covers after merges
};

struct WordTableData {
    int Columns = 0;
    std::vector<std::vector<WordCellData>> Rows;
    // The cell at (row, column) from 1 in the current (merged) layout; null when absent.
    WordCellData *cell(Cell at);
    // Merges the cell with the cell on its right; false when there is none.
    bool mergeRight(Cell at);
};

struct WordBlock {
    bool IsTable = false;
    WordParagraphData Paragraph;
    WordTableData Table;
};

// Width in twips (a twentieth of a point) of one line of `text` in the report font's
// metric family (Arial, Liberation Sans) at `fontSize` points: exact for digits and the
// signs of numbers and dates, generous for letters. Good enough to lay out cells,
// never used to draw, and the same whatever fonts the machine has.
int lineTwips(const QString &text, int fontSize, bool bold);

// Widths in twips of a table's grid columns for text of `fontSize` points: each as
// wide as its widest cell, no number, date or time wrapped.
std::vector<int> tableColumnTwips(const WordTableData &t, int fontSize);

class WordDocumentData {
public:
    // Margins in millimetres; the A4 page.
    double LeftMargin = 10, TopMargin = 10, RightMargin = 10, BottomMargin = 5;
    QString FontName = QStringLiteral("Arial");
    int FontSize = 8;

    std::vector<WordBlock> Blocks;

    // Paragraphs.Add: a new empty paragraph at the end in the document's font.
    WordParagraphData &addParagraph();
    // Tables.Add at the end: rows x columns empty cells.
    WordTableData &addTable(int rows, int columns);

    // Whether a table needs more than a portrait page's width: the document is then
    // written on landscape pages.
    bool landscape() const;
    // Writes the .docx (a temporary name renamed over `path`). False with `error` set.
    bool saveDocx(const QString &path, QString *error = nullptr) const;
};

} // namespace reports
