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

} // namespace archives
