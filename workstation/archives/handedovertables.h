#pragma once
// The typed rows of the record tables the last decoding of this program wrote, by
// path: the reports take a table's values from here while its file is as written,
// and read the file's text only otherwise. A decoding forgets those of the one before.
#include "workstation/archives/cellvalue.h"
#include "workstation/archives/typedrows.h"

#include <QString>
#include <memory>
#include <vector>

namespace archives {

// A decoding starts: the tables of the one before are no longer handed over.
void ForgetHandedOverTables();
// The table at rows->path was written with these values; its size and time are
// taken now, after the file was put in place.
void HandOverTable(std::shared_ptr<TypedTableRows> rows);
// The same for a table whose cells were noted as it was written: its rows are made
// when first asked for.
void HandOverNotedTable(std::shared_ptr<NotedTable> table);
// The values of the table at `path` when the file is still as written; null otherwise.
std::shared_ptr<const TypedTableRows> HandedOverTable(const QString &path);

// The room for notes the forgotten tables held and nothing else holds: a decoding
// fills it again instead of new memory (a year of hourly rows is some 6 MB of notes
// a table, and new memory costs a fault every 4 kB). The room of at least `count`
// notes, the least such, still holding the notes of before (to be written over); an
// empty vector when there is none.
std::vector<ShownNumber> TakeSpareNotes(size_t count);
// The decoding has taken what it needs: the rest is given back.
void ReleaseSpareNotes();

} // namespace archives
