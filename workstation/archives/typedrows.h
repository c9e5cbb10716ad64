#pragma once
// A record table's cells as the decoder writes them, taken from the values its text
// noted (ShownNumber) as the lines go by: the reports get them without reading the
// file back. Lines are split at "\n" and cells are the ";"-ended fields, as the
// table's readers split them; a cell is what ReadCellValue reads from its text.
#include "workstation/archives/cellvalue.h"
#include "workstation/archives/fastnumbers.h"

#include <QString>
#include <memory>

namespace archives {

class TypedRowsBuilder {
public:
    // The rows of the table to be put at `path`, kept from line `firstLine` on (the
    // line before it names the columns).
    explicit TypedRowsBuilder(const QString &path, int firstLine = 8);

    // Takes the whole lines of `text` from byte `from` on (with `last`, also a line
    // without "\n" at the end) and their notes, which begin at the first note of
    // `text`. Returns the byte after what was taken; `notesTaken` the notes before it.
    size_t take(const TableText &text, size_t from, bool last, size_t &notesTaken);

    // About the rows the table will have: room for them is made at once.
    void expectRows(qint64 rows) { expectedRows_ = rows; }

    // The rows taken.
    std::shared_ptr<TypedTableRows> finish();

private:
    void put(int column, const CellValue &value)
    {
        if (size_t(column) >= lineCells_.size())
            lineCells_.resize(size_t(column) + 1);
        lineCells_[size_t(column)] = value;
        staged_ = column + 1;
    }
    void endLine();
    void makeRoom(size_t cells);
    void widen(int columns);
    void takeCell(int column, size_t start, size_t slash, size_t end);

    std::shared_ptr<TypedTableRows> rows_;
    int line_ = 0;          // the line the next byte belongs to
    // The cells of the line under way, stored with the line's end.
    std::vector<CellValue> lineCells_;
    int staged_ = 0;
    size_t used_ = 0;       // the cells of the lines stored (the vector may have room made past them)
    qint64 expectedRows_ = 0;
    // While take() runs: the text and its notes.
    const char *data_ = nullptr;
    const ShownNumber *note_ = nullptr;
    const ShownNumber *notesEnd_ = nullptr;
};

} // namespace archives
