/*
 * Recycles the row storage of one decoding for the next without touching rows that someone still
 * shares through rows(): clear() parks the written tables as spares, and start() hands a spare
 * back emptied.
 */
#include "workstation/archives/decodedtables.h"

#include "workstation/archives/tablecolumns.h"

namespace archives {

void DecodedTables::clear()
{
    for (size_t i = 0; i < tables_.size(); ++i)
        if (tables_[i])
            room_[i] = std::move(tables_[i]);
}

TypedTable &DecodedTables::start(int index)
{
    std::shared_ptr<TypedTable> &table = tables_[size_t(index)];
    std::shared_ptr<TypedTable> &room = room_[size_t(index)];
    if (table)
        room = std::move(table);
    // Rows a window still shows stay as they are: the decoding writes new ones.
    if (room && room.use_count() == 1)
        table = std::move(room);
    else
        table = std::make_shared<TypedTable>(tablecolumn::Count);
    // Lets go of a spare that others still hold; their shared pointers keep its rows alive.
    room.reset();
    table->clear();
    return *table;
}

DecodedRows DecodedTables::rows() const
{
    DecodedRows out;
    for (size_t i = 0; i < tables_.size(); ++i)
        out.tables[i] = tables_[i];
    return out;
}

} // namespace archives
