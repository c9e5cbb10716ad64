#include "workstation/archives/typedrows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

} // namespace

TypedRowsBuilder::TypedRowsBuilder(const QString &path, int firstLine) : rows_(std::make_shared<TypedTableRows>())
{
    rows_->path = path;
    rows_->firstLine = firstLine;
}

void TypedRowsBuilder::widen(int columns)
{
    // A line with more fields than the column line names (none the decoder writes):
    // every row takes the new width.
    TypedTableRows &t = *rows_;
    const size_t old = size_t(t.columns), lines = old == 0 ? 0 : used_ / old;
    std::vector<CellValue> wider(lines * size_t(columns));
    for (size_t l = 0; l < lines; ++l)
        std::copy_n(t.cells.begin() + ptrdiff_t(l * old), old, wider.begin() + ptrdiff_t(l * size_t(columns)));
    t.cells.swap(wider);
    t.columns = columns;
    used_ = lines * size_t(columns);
}

// Room for `cells` cells: the rows expected at once, then twice as many each time.
void TypedRowsBuilder::makeRoom(size_t cells)
{
    std::vector<CellValue> &v = rows_->cells;
    if (v.size() >= cells)
        return;
    const size_t expected = size_t(std::max<qint64>(expectedRows_, 0)) * size_t(rows_->columns);
    v.resize(std::max({cells, expected, 2 * v.size()}));
}

// The line's cells to their place, past the caches: they are read when a report
// asks for them, and the bytes they replace need not be fetched first.
void TypedRowsBuilder::endLine()
{
    const int columns = std::max(rows_->columns, staged_);
    if (columns > rows_->columns)
        widen(columns);
    if (lineCells_.size() < size_t(columns))
        lineCells_.resize(size_t(columns));
    std::fill(lineCells_.begin() + staged_, lineCells_.begin() + columns, CellValue());
    makeRoom(used_ + size_t(columns));
    CellValue *to = rows_->cells.data() + used_;
#if defined(__SSE2__) && defined(__x86_64__)
    static_assert(sizeof(CellValue) % 8 == 0, "cells are copied in words");
    const char *from = reinterpret_cast<const char *>(lineCells_.data());
    long long *words = reinterpret_cast<long long *>(to);
    for (size_t i = 0; i < size_t(columns) * sizeof(CellValue) / 8; ++i) {
        long long word;
        std::memcpy(&word, from + 8 * i, 8);
        _mm_stream_si64(words + i, word);
    }
#else
    std::copy_n(lineCells_.data(), columns, to);
#endif
    used_ += size_t(columns);
    staged_ = 0;
}

void TypedRowsBuilder::takeCell(int column, size_t start, size_t slash, size_t end)
{
    const size_t valueEnd = slash == kNoSlash ? end : slash;
    while (note_ != notesEnd_ && note_->at < start) {
        ++note_;
        ++stray_;
    }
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

bool TypedRowsBuilder::take(const char *data, size_t size, const std::vector<ShownNumber> &notes)
{
    const size_t from = 0, stop = size;
    const bool last = true;
    data_ = data;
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
                else if (line_ == firstLine - 1 && used_ == 0)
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
    stray_ += size_t(notesEnd_ - note_);
    data_ = nullptr;
    note_ = notesEnd_ = nullptr;
    return stray_ == 0;
}

std::shared_ptr<TypedTableRows> BuildTypedRows(const NotedTable &table, const char *bytes, size_t size)
{
    TypedRowsBuilder builder(table.path, table.firstLine);
    builder.expectRows(table.expectedRows);
    if (!builder.take(bytes, size, table.notes))
        return nullptr;
    std::shared_ptr<TypedTableRows> rows = builder.finish();
    rows->size = table.size;
    rows->modified = table.modified;
    return rows;
}

std::shared_ptr<TypedTableRows> TypedRowsBuilder::finish()
{
#if defined(__SSE2__) && defined(__x86_64__)
    // The streamed cells are seen by every thread the rows are handed to.
    _mm_sfence();
#endif
    rows_->cells.resize(used_);
    return std::move(rows_);
}

} // namespace archives
