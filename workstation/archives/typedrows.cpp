#include "workstation/archives/typedrows.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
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

// Room for `count` cells. A year of hourly rows takes some 8 MB: the system is asked
// to map the room in large pages, or filling it costs a fault every 4 kB.
void reserveCells(std::vector<CellValue> &cells, size_t count)
{
    cells.reserve(count);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(cells.data()) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(cells.data() + cells.capacity())) & ~(kLargePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);   // a hint: its failure changes nothing
#endif
}

} // namespace

TypedRowsBuilder::TypedRowsBuilder(const QString &path, int firstLine) : rows_(std::make_shared<TypedTableRows>())
{
    rows_->path = path;
    rows_->firstLine = firstLine;
}

void TypedRowsBuilder::widen(int columns)
{
    // A line with more fields than the column line names (none the decoder writes):
    // every row takes the new width, the line under way keeps its cells so far.
    TypedTableRows &t = *rows_;
    const size_t old = size_t(t.columns), lines = old == 0 ? 0 : rowBase_ / old;
    std::vector<CellValue> wider(lines * size_t(columns));
    for (size_t l = 0; l < lines; ++l)
        std::copy_n(t.cells.begin() + ptrdiff_t(l * old), old, wider.begin() + ptrdiff_t(l * size_t(columns)));
    wider.insert(wider.end(), t.cells.begin() + ptrdiff_t(rowBase_), t.cells.end());
    t.cells.swap(wider);
    t.columns = columns;
    rowBase_ = lines * size_t(columns);
}

// Cells come column by column: each is stored once, where it belongs.
inline void TypedRowsBuilder::put(int column, const CellValue &value)
{
    if (column >= rows_->columns)
        widen(column + 1);
    if (rows_->cells.size() == rowBase_ && rows_->cells.capacity() == 0 && expectedRows_ > 0)
        reserveCells(rows_->cells, size_t(expectedRows_) * size_t(rows_->columns));
    rows_->cells.push_back(value);
}

// A line's cells beyond its fields are empty.
void TypedRowsBuilder::endLine()
{
    const size_t end = rowBase_ + size_t(rows_->columns);
    if (rows_->cells.size() < end)
        rows_->cells.resize(end);
    rowBase_ = end;
}

void TypedRowsBuilder::takeCell(int column, size_t start, size_t slash, size_t end)
{
    const size_t valueEnd = slash == kNoSlash ? end : slash;
    while (note_ != notesEnd_ && note_->at < start)
        ++note_;
    CellValue v;
    if (note_ != notesEnd_ && note_->at < valueEnd) {
        if (note_->kind == ShownNumber::NoValue) {
            v.kind = CellValue::Kind::NoGrowth;
        } else {
            v.kind = CellValue::Kind::Number;
            v.amount = note_->value();
        }
        while (note_ != notesEnd_ && note_->at < valueEnd)
            ++note_;
    } else if (!blank(data_ + start, data_ + valueEnd)) {
        // A date, an hour, a caption, mark letters: no number, nor a reading.
        v.kind = CellValue::Kind::Text;
        while (note_ != notesEnd_ && note_->at < end)
            ++note_;
        put(column, v);
        return;
    }
    if (slash == kNoSlash || note_ == notesEnd_ || note_->at >= end) {
        put(column, v);
        return;
    }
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
    while (note_ != notesEnd_ && note_->at < end)
        ++note_;
    put(column, v);
}

size_t TypedRowsBuilder::take(const TableText &text, size_t from, bool last, size_t &notesTaken)
{
    const char *const data = text.data();
    const size_t size = text.size();
    const void *newline = from < size ? memrchr(data + from, '\n', size - from) : nullptr;
    const size_t stop = last ? size : newline ? size_t(static_cast<const char *>(newline) - data) + 1 : from;
    data_ = data;
    const std::vector<ShownNumber> &notes = text.notes();
    note_ = notes.data();
    notesEnd_ = notes.data() + notes.size();

    const int firstLine = rows_->firstLine;
    int column = 0;
    size_t cellStart = from, slash = kNoSlash;
    for (size_t base = from; base < stop; base += 16) {
        unsigned mask = separators16(data + base);
        if (stop - base < 16)
            mask &= (1U << (stop - base)) - 1;
        while (mask != 0) {
            const size_t at = base + size_t(__builtin_ctz(mask));
            mask &= mask - 1;
            const char c = data[at];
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
    if (last && cellStart < stop) {
        // A last line without "\n" is a line all the same.
        if (line_ >= firstLine)
            endLine();
        ++line_;
    }
    // Notes of bytes after the last line stay for the next take.
    while (note_ != notesEnd_ && note_->at < stop)
        ++note_;
    notesTaken = size_t(note_ - notes.data());
    data_ = nullptr;
    note_ = notesEnd_ = nullptr;
    return stop;
}

std::shared_ptr<TypedTableRows> TypedRowsBuilder::finish()
{
    return std::move(rows_);
}

} // namespace archives
