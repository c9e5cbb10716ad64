#pragma once
// The typed rows of the record tables one decoding wrote, by table index. The decoding
// writes them into its decoder's DecodedTables; whoever shows that decoding's tables (the
// archive window, dumptool's reports) is handed them as DecodedRows with the table paths.
// A table the decoding did not write (one it found current on disk and kept) has none:
// its file is read (ReadTableCells).
#include "workstation/archives/typedrows.h"

#include <array>
#include <memory>

namespace archives {

constexpr int kDecodedRecordTables = 32;

// The rows of one decoding's record tables, by index; null for a table it did not write.
struct DecodedRows {
    std::array<std::shared_ptr<const TypedTable>, kDecodedRecordTables> tables;

    std::shared_ptr<const TypedTable> table(int index) const
    {
        return index >= 0 && index < kDecodedRecordTables ? tables[size_t(index)] : nullptr;
    }
};

// The tables a decoder's decodings write into, one decoding at a time.
class DecodedTables {
public:
    // A decoding starts: none of its tables is written yet.
    void clear();
    // Table `index`, empty, for the decoding to write into. The room of the rows a
    // decoding before left in it is taken again where nothing else holds them any more
    // (a year of hourly rows is some 8 MB a table).
    TypedTable &start(int index);
    // The tables written since clear().
    DecodedRows rows() const;

private:
    std::array<std::shared_ptr<TypedTable>, kDecodedRecordTables> tables_;
    std::array<std::shared_ptr<TypedTable>, kDecodedRecordTables> room_;   // of the decoding before
};

} // namespace archives
