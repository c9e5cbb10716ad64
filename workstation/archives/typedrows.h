#pragma once
// A record table's cells as the decoder wrote them: the values its text noted
// (ShownNumber), each mapped to its cell by the separators of the table's bytes. Lines
// are split at "\n" and cells are the ";"-ended fields, as the table's readers split
// them; a cell is what ReadCellValue reads from its text, its digits never read.
#include "workstation/archives/cellvalue.h"
#include "workstation/archives/fastnumbers.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

namespace archives {

// What a decoding keeps of a record table it wrote: the numbers and marks of its cells
// as they were noted, at their places in the file. The cells are made of them when a
// report first asks (most tables of a decoding are never shown).
struct NotedTable {
    QString path;
    int firstLine = 8;          // six header lines, an empty line, the column line
    qint64 expectedRows = 0;    // about the rows, for the room made at once
    std::vector<ShownNumber> notes;
    // The file as written.
    qint64 size = -1;
    QDateTime modified;
};

// The rows of `table` from its file's bytes (`bytes` with TableText::kReadSlack readable
// bytes past `size`); null when a note falls outside the cells (the bytes are not the
// ones written).
std::shared_ptr<TypedTableRows> BuildTypedRows(const NotedTable &table, const char *bytes, size_t size);

class TypedRowsBuilder {
public:
    // The rows of the table to be put at `path`, kept from line `firstLine` on (the
    // line before it names the columns).
    explicit TypedRowsBuilder(const QString &path, int firstLine = 8);

    // Takes the lines of data[0, size) (the last one also without "\n") and their
    // notes; false when a note lies outside every cell.
    bool take(const char *data, size_t size, const std::vector<ShownNumber> &notes);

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
    size_t stray_ = 0;      // notes outside every cell
};

} // namespace archives
