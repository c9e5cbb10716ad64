#include "workstation/archives/typedrows.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace archives {

namespace {

constexpr size_t kNoSlash = size_t(-1);

// A bit per byte of p[0..15] that is ';', '/' or '\n'.
inline unsigned separators16(const char *p)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(';')),
                                                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/'))),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    return unsigned(_mm_movemask_epi8(hits));
#else
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i)
        if (p[i] == ';' || p[i] == '/' || p[i] == '\n')
            mask |= 1U << i;
    return mask;
#endif
}

// Only blanks: a cell the readers trim to nothing.
bool blank(const char *from, const char *to)
{
    for (; from != to; ++from)
        if (*from != ' ' && *from != '\t' && *from != '\r')
            return false;
    return true;
}

// The cells of a table's lines, made of its notes in one walk over its bytes.
class RowsBuilder {
public:
    RowsBuilder(const NotedTable &table, const char *data)
        : rows_(std::make_shared<TypedTableRows>()), expectedRows_(table.expectedRows), data_(data),
          note_(table.notes.data()), notesEnd_(table.notes.data() + table.notes.size())
    {
        rows_->path = table.path;
        rows_->firstLine = table.firstLine;
        rows_->size = table.size;
        rows_->modified = table.modified;
    }

    // The lines of data[0, size), the last one also without "\n"; false when a note
    // lies outside every cell.
    bool take(size_t size);
    std::shared_ptr<TypedTableRows> rows() { return std::move(rows_); }

private:
    void takeCell(int column, size_t start, size_t slash, size_t end);
    void endLine();
    void widen(int columns);
    // Passes the notes before byte `at`; those outside a cell count as stray.
    void skipTo(size_t at, bool stray)
    {
        while (note_ != notesEnd_ && note_->at < at) {
            ++note_;
            stray_ += stray ? 1 : 0;
        }
    }

    std::shared_ptr<TypedTableRows> rows_;
    qint64 expectedRows_;
    const char *data_;
    const ShownNumber *note_;
    const ShownNumber *notesEnd_;
    size_t stray_ = 0;
    int line_ = 0;                    // the line the next byte belongs to
    std::vector<CellValue> lineCells_;   // the cells of the line under way
};

void RowsBuilder::widen(int columns)
{
    // A line with more fields than the column line names (none the decoder writes):
    // every row takes the new width.
    TypedTableRows &t = *rows_;
    const size_t old = size_t(t.columns), lines = old == 0 ? 0 : t.cells.size() / old;
    std::vector<CellValue> wider(lines * size_t(columns));
    for (size_t l = 0; l < lines; ++l)
        std::copy_n(t.cells.begin() + ptrdiff_t(l * old), old, wider.begin() + ptrdiff_t(l * size_t(columns)));
    t.cells.swap(wider);
    t.columns = columns;
}

// The line's cells to the rows, empty ones for the columns it has no field of.
void RowsBuilder::endLine()
{
    TypedTableRows &t = *rows_;
    if (int(lineCells_.size()) > t.columns)
        widen(int(lineCells_.size()));
    lineCells_.resize(size_t(t.columns));
    if (t.cells.empty())
        t.cells.reserve(size_t(std::max<qint64>(expectedRows_, 1)) * size_t(t.columns));
    t.cells.insert(t.cells.end(), lineCells_.begin(), lineCells_.end());
    lineCells_.clear();
}

void RowsBuilder::takeCell(int column, size_t start, size_t slash, size_t end)
{
    const size_t valueEnd = slash == kNoSlash ? end : slash;
    skipTo(start, true);
    lineCells_.resize(size_t(column) + 1);
    CellValue &v = lineCells_[size_t(column)];
    if (note_ != notesEnd_ && note_->at < valueEnd) {
        if (note_->kind == ShownNumber::NoValue) {
            v.kind = CellValue::Kind::NoGrowth;
        } else {
            v.kind = CellValue::Kind::Number;
            v.amount = note_->value();
        }
        skipTo(valueEnd, false);
    } else if (!blank(data_ + start, data_ + valueEnd)) {
        // A date, an hour, a caption, mark letters: no number, nor a reading.
        v.kind = CellValue::Kind::Text;
        skipTo(end, false);
        return;
    }
    if (slash == kNoSlash || note_ == notesEnd_ || note_->at >= end)
        return;
    if (note_->kind != ShownNumber::NoValue) {
        const double reading = note_->value();
        // " ----/0,00" marks a cell without a reading.
        const bool noReadingMark = v.kind == CellValue::Kind::NoGrowth && reading == 0.0 && !std::signbit(reading)
            && note_->decimals == 2;
        if (!noReadingMark) {
            v.hasReading = true;
            v.reading = reading;
            v.readingDecimals = note_->decimals;
        }
    }
    skipTo(end, false);
}

bool RowsBuilder::take(size_t size)
{
    const int firstLine = rows_->firstLine;
    int column = 0;
    size_t cellStart = 0, slash = kNoSlash;
    // The separators sixteen bytes at a time.
    for (size_t base = 0; base < size; base += 16) {
        unsigned mask = separators16(data_ + base);
        if (size - base < 16)
            mask &= (1U << (size - base)) - 1;
        for (; mask != 0; mask &= mask - 1) {
            const size_t at = base + size_t(__builtin_ctz(mask));
            const char c = data_[at];
            if (c == '/') {
                if (slash == kNoSlash)
                    slash = at;
                continue;
            }
            if (c == ';') {
                if (line_ >= firstLine)
                    takeCell(column, cellStart, slash, at);
                else if (line_ == firstLine - 1)
                    rows_->columns = column + 1;   // the column line names the columns
                ++column;
            } else {
                if (line_ >= firstLine)
                    endLine();
                ++line_;
                column = 0;
            }
            cellStart = at + 1;
            slash = kNoSlash;
        }
    }
    if (cellStart < size) {
        // A last line without "\n" is a line all the same.
        if (line_ >= firstLine)
            endLine();
        ++line_;
    }
    skipTo(size_t(-1), true);
    return stray_ == 0;
}

} // namespace

std::shared_ptr<TypedTableRows> BuildTypedRows(const NotedTable &table, const char *bytes, size_t size)
{
    RowsBuilder builder(table, bytes);
    if (!builder.take(size))
        return nullptr;
    return builder.rows();
}

} // namespace archives
