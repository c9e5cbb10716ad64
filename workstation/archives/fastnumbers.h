#pragma once
// Table rows are written by the ten thousand: their text goes as code-page 1251 bytes
// into one reused buffer, and their numbers are written straight into it. Fixed
// notation (a "0.00"-style pattern, or FloatToStrF fixed) is done with a scaled
// double where that gives exactly the number module's text (the value's 15-digit
// decimal image rounded half away from zero, ',' as separator, no sign on a value
// that rounds to zero); anything it cannot promise goes to the number module.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>
#include <cstdint>

namespace archives {

// What a noting text keeps of a number it wrote: where its text starts and the value
// as the text shows it, so a table's cells can be handed over as values without their
// text being read again.
struct ShownNumber {
    enum Kind : uint8_t {
        Scaled,    // (negative ? -1 : 1) * bits / 10^scale, as an integer q and its scale
        Exact,     // bits hold the double the number module's text reads as
        NoValue,   // " ----": the cell shows no number
    };
    uint32_t at;
    uint8_t kind;
    int8_t decimals;   // the decimals the text shows; -1 for an exponent form
    uint8_t scale;
    uint8_t negative;
    uint64_t bits;

    // An integer below 2^53 over an exact power of ten: the correctly rounded value of
    // the decimal the text shows, as reading the text gives it.
    double value() const
    {
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        double v;
        if (kind == Exact) {
            std::memcpy(&v, &bits, sizeof v);
            return v;
        }
        // Zero (most of a row's time counters) without a division.
        if (kind != Scaled || bits == 0)
            return 0.0;
        v = double(bits) / kPow10[scale];
        return negative ? -v : v;
    }
};

// Bytes of table text under way; grows as needed, kept between rows.
//
// A deferring text keeps the numbers of its cells as they were asked for (where in
// the text, the form and the value) and ExpandNumbers formats them later, on
// whichever thread: rows are built in one walk, their numbers formatted side by side.
class TableText {
public:
    TableText() { grow(1 << 12); }

    void put(char c) { putRaw(c); }
    void put(const char *bytes, size_t n) { putRaw(bytes, n); }
    // A literal of plain ASCII: put("0,00;").
    template <size_t N>
    void put(const char (&literal)[N])
    {
        putRaw(literal, N - 1);
    }
    void putRaw(char c)
    {
        if (size_ == capacity_)
            grow(1);
        data_[size_++] = c;
    }
    void putRaw(const char *bytes, size_t n)
    {
        if (capacity_ - size_ < n)
            grow(n);
        std::memcpy(data_.get() + size_, bytes, n);
        size_ += n;
    }
    void put(const QByteArray &bytes) { put(bytes.constData(), size_t(bytes.size())); }
    // Any text, in code page 1251.
    void putText(const QString &text);

    // Room for n more bytes at end(); advance() takes what was written there.
    char *reserve(size_t n)
    {
        if (capacity_ - size_ < n)
            grow(n);
        return data_.get() + size_;
    }
    void advance(size_t n) { size_ += n; }
    // Room for n more bytes at end() when there is, else null (nothing grows).
    char *spare(size_t n) { return capacity_ - size_ >= n ? data_.get() + size_ : nullptr; }

    const char *data() const { return data_.get(); }
    size_t size() const { return size_; }
    void clear()
    {
        size_ = 0;
        cellsEnd_ = cells_.get();
        noteCount_ = 0;
        notesBase_ = 0;
    }
    // Drops what was written after the first n bytes: the numbers deferred at or
    // after byte n too.
    void truncate(size_t n);
    // Drops the first n bytes of a text that defers nothing; the rest moves to the front.
    void dropFront(size_t n)
    {
        n = std::min(n, size_);
        std::memmove(data_.get(), data_.get() + n, size_ - n);
        size_ -= n;
        notesBase_ += n;   // the notes keep their places
    }
    void swap(TableText &other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(deferring_, other.deferring_);
        std::swap(cells_, other.cells_);
        std::swap(cellsEnd_, other.cellsEnd_);
        std::swap(cellsLimit_, other.cellsLimit_);
        std::swap(noting_, other.noting_);
        std::swap(noteCount_, other.noteCount_);
        std::swap(notesBase_, other.notesBase_);
        notes_.swap(other.notes_);
    }

    // A noting text keeps a ShownNumber of every number and " ----" mark written at its
    // end (the writers of marks and literal numbers note them themselves). A note's
    // place counts the bytes dropped from the front too: the notes of a table's text
    // stay with their places in the file.
    void setNoting(bool on) { noting_ = on; }
    bool noting() const { return noting_; }
    uint32_t notePlace(size_t at) const { return uint32_t(notesBase_ + at); }
    void noteScaled(uint64_t q, int scale, int decimals, bool negative)
    {
        *noteSlot() = ShownNumber{notePlace(size_), ShownNumber::Scaled, int8_t(decimals), uint8_t(scale),
                                  uint8_t(negative && q != 0), q};
    }
    void noteExact(double value, int decimals)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        *noteSlot() = ShownNumber{notePlace(size_), ShownNumber::Exact, int8_t(decimals), 0, 0, bits};
    }
    void noteNoValue() { *noteSlot() = ShownNumber{notePlace(size_), ShownNumber::NoValue, 0, 0, 0, 0}; }
    void note(const ShownNumber &n) { *noteSlot() = n; }
    const ShownNumber *notesBegin() const { return notes_.data(); }
    size_t noteCount() const { return noteCount_; }
    const ShownNumber &lastNote() const { return notes_[noteCount_ - 1]; }
    // The room notes are written into from now: its cells are written over.
    void adoptNotes(std::vector<ShownNumber> room)
    {
        notes_ = std::move(room);
        noteCount_ = 0;
    }
    // The notes written, in the room they were written in.
    std::vector<ShownNumber> takeNotes()
    {
        notes_.resize(noteCount_);
        noteCount_ = 0;
        return std::move(notes_);
    }

    void setDeferring(bool on) { deferring_ = on; }
    bool deferring() const { return deferring_; }

    // A number kept by a deferring text: its place in the text, its form (a kind and
    // two small numbers) and its value.
    struct DeferredCell {
        uint32_t at;
        uint8_t kind;
        uint8_t a, b;
        double x;
    };
    // Rows defer tens of numbers each: one check for room, then a store.
    void defer(uint8_t kind, int a, int b, double x)
    {
        if (cellsEnd_ == cellsLimit_)
            growCells();
        *cellsEnd_++ = DeferredCell{uint32_t(size_), kind, uint8_t(a), uint8_t(b), x};
    }
    struct DeferredCells {
        const DeferredCell *first, *last;
        const DeferredCell *begin() const { return first; }
        const DeferredCell *end() const { return last; }
        size_t size() const { return size_t(last - first); }
    };
    DeferredCells deferredCells() const { return {cells_.get(), cellsEnd_}; }

    // Bytes past size() that may always be read (their values are no text).
    static constexpr size_t kReadSlack = 16;

private:
    void grow(size_t more);
    void growCells();
    ShownNumber *noteSlot()
    {
        if (noteCount_ == notes_.size())
            growNotes();
        return notes_.data() + noteCount_++;
    }
    void growNotes();

    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
    bool deferring_ = false;
    std::unique_ptr<DeferredCell[]> cells_;
    DeferredCell *cellsEnd_ = nullptr;
    DeferredCell *cellsLimit_ = nullptr;
    bool noting_ = false;
    // notes_[0, noteCount_) are the notes; the rest is room (its cells are made).
    std::vector<ShownNumber> notes_;
    size_t noteCount_ = 0;
    size_t notesBase_ = 0;   // the bytes dropped from the front
};

// Appends the text of a deferring text to `out` (not deferring), its numbers formatted.
void ExpandNumbers(const TableText &deferred, TableText &out);

// The forms of deferred cells.
enum class DeferredForm : uint8_t { Decimals = 1, Fixed };

// The digit writing of short fixed-decimal numbers, in line where rows write them.
namespace shortnumbers {

inline constexpr uint32_t kPow10Below[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
inline constexpr uint64_t kEightZeros = 0x3030303030303030ULL;   // "00000000"
// The room a short cell needs at most: sign, eight digits, separator, nine decimals
// and the fixed-size pieces' spill.
inline constexpr size_t kShortRoom = 32;

// The eight decimal digits of n < 10^8, leading zeros included, as the bytes of a
// word whose lowest byte is the first digit: the halves, quarters and digits are
// split side by side in the lanes of one register (divisions by 10^4, 100 and 10 as
// multiplications exact over the lanes' ranges).
inline uint64_t eightDigits(uint32_t n)
{
    uint64_t x = (n / 10000) | (uint64_t(n % 10000) << 32);
    uint64_t high = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
    x = high | ((x - high * 100) << 16);
    high = ((x * 103) >> 10) & 0x000F000F000F000FULL;
    x = high | ((x - high * 10) << 8);
    return x + 0x3030303030303030ULL;
}

// q < 10^8 with `scale` decimals (scale < 8), then zeros up to `digits` decimals
// (at most 9), into `w` with room for kShortRoom bytes: the digits shifted into place
// within one word, the row's bytes stored in fixed-size pieces (later pieces
// overwrite what one wrote past its part). Returns the length written. Without
// `Pad`, digits is scale: no zeros follow the decimals.
template <bool Pad>
inline size_t writeShort(char *w, bool negative, uint32_t q, int scale, int digits)
{
    // The count of digits comes from q itself, beside the digits: the row's next bytes
    // wait for the length, not for the digits.
    const uint32_t v = q | 1;
    const int n = ((32 - __builtin_clz(v)) * 1233) >> 12;
    const int count = n + (v >= kPow10Below[n] ? 1 : 0);
    const int whole = std::max(count - scale, 1);
    const bool sign = negative && q != 0;
    *w = '-';
    w += int(sign);
    const uint64_t word = eightDigits(q) >> (64 - 8 * (whole + scale));
    std::memcpy(w, &word, 8);
    if (digits > 0) {
        w[whole] = ',';
        const uint64_t decimals = word >> (8 * whole - 1) >> 1;
        const uint64_t tail = Pad ? decimals | (kEightZeros << (8 * scale)) : decimals;
        std::memcpy(w + whole + 1, &tail, 8);
        if (Pad)
            std::memcpy(w + whole + 9, &kEightZeros, 8);
    }
    return size_t(int(sign) + whole + (digits > 0 ? 1 + digits : 0));
}

} // namespace shortnumbers

// AppendDecimals and AppendFixed formatting at once, whether `out` defers or not.
void AppendDecimalsAtOnce(TableText &out, double x, int decimals);
// AppendDecimalsAtOnce of q / 10^decimals for an integer q below 10^8 (decimals 0..7):
// q's own digits, nothing rounded. In line: rows write a reading for each integrator.
inline void AppendScaledAtOnce(TableText &out, uint32_t q, int decimals)
{
    if (out.noting())
        out.noteScaled(q, decimals, decimals, false);
    out.advance(shortnumbers::writeShort<false>(out.reserve(shortnumbers::kShortRoom), false, q, decimals, decimals));
}
void AppendFixedAtOnce(TableText &out, double x, int precision, int digits);

// FormatFloat with "0" or "0.0...0" (`decimals` zeros, 0..9).
inline void AppendDecimals(TableText &out, double x, int decimals)
{
    // A deferring text keeps any number whose form a cell holds: ExpandNumbers gives
    // it the text written at once.
    if (out.deferring() && unsigned(decimals) <= UINT8_MAX)
        out.defer(uint8_t(DeferredForm::Decimals), decimals, 0, x);
    else
        AppendDecimalsAtOnce(out, x, decimals);
}
// FloatToStrF fixed: `digits` decimals (0..9), at most `precision` significant ones.
inline void AppendFixed(TableText &out, double x, int precision, int digits)
{
    if (out.deferring() && (unsigned(precision) | unsigned(digits)) <= UINT8_MAX)
        out.defer(uint8_t(DeferredForm::Fixed), precision, digits, x);
    else
        AppendFixedAtOnce(out, x, precision, digits);
}
// FloatToStrF general (the number module's text).
void AppendGeneral(TableText &out, double x, int precision, int digits);
// FormatFloat with any pattern (the number module's text).
void AppendPattern(TableText &out, const QString &pattern, double x);
//
// Every form writes a number no cell can show as an absent value, " ----": one that is
// not finite, or one too large for a form without exponent (where the number module
// falls back to exponent notation).

// The text one number of a table row showed last, with the separator after it: the
// same value in the next row is copied, not formatted again (most columns of hourly
// rows repeat from hour to hour). Everything one of them keeps must be written in one
// form.
class RepeatedNumber {
public:
    // x as format(out, x) writes it, then `separator`.
    template <typename Format>
    void put(TableText &out, double x, char separator, const Format &format)
    {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        if (bits == bits_ && size_ != 0 && (noted_ || !out.noting())) {
            copyTo(out);
            return;
        }
        const size_t start = out.size();
        const size_t notesBefore = out.noteCount();
        format(out, x);
        // A number left to the deferred expansion writes nothing now: nothing to keep.
        const bool written = out.size() != start;
        out.put(separator);
        const size_t size = out.size() - start;
        size_ = written && size <= kKept ? uint32_t(size) : 0;
        bits_ = bits;
        // The read slack covers the bytes past a short text.
        std::memcpy(text_, out.data() + start, kKept);
        // The value a noting text noted goes with the text.
        noted_ = out.noting() && out.noteCount() == notesBefore + 1 && out.lastNote().at == out.notePlace(start);
        if (noted_)
            note_ = out.lastNote();
    }
    // x as `other` showed it last, when it did (false when not): for a cell written in
    // the same form and with the same separator as `other`'s (the same value in two
    // cells of a row is formatted once).
    bool putAs(TableText &out, double x, const RepeatedNumber &other)
    {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        if (bits != other.bits_ || other.size_ == 0 || (out.noting() && !other.noted_))
            return false;
        *this = other;
        copyTo(out);
        return true;
    }

private:
    void copyTo(TableText &out) const
    {
        if (out.noting()) {
            ShownNumber n = note_;
            n.at = out.notePlace(out.size());
            out.note(n);
        }
        std::memcpy(out.reserve(kKept), text_, kKept);
        out.advance(size_);
    }

    static constexpr size_t kKept = 16;
    static_assert(kKept <= TableText::kReadSlack, "a kept text is read in one piece");
    uint64_t bits_ = 0;
    uint32_t size_ = 0;   // 0: nothing kept
    bool noted_ = false;  // note_ is the value of the text kept
    ShownNumber note_{};
    char text_[kKept] = {};
};

// The text a run of a row's cells showed last, with the record words it was made of:
// a row whose words are the same copies the text instead of writing it again (the mean
// temperatures and pressures of hourly rows seldom change from hour to hour). Its
// cells' text must follow from those words alone.
class RepeatedCells {
public:
    static constexpr size_t kWords = 8;
    using Words = std::array<uint32_t, kWords>;

    // Writes the text kept for `words`; false when none is.
    bool copy(TableText &out, const Words &words) const
    {
        if (size_ == 0 || words != words_ || (out.noting() && !noted_))
            return false;
        if (out.noting()) {
            for (size_t i = 0; i < noteCount_; ++i) {
                ShownNumber n = notes_[i];
                n.at += out.notePlace(out.size());
                out.note(n);
            }
        }
        out.put(text_, size_);
        return true;
    }
    // Keeps the text written from `start` on as that of `words`.
    void keep(const TableText &out, size_t start, const Words &words)
    {
        const size_t size = out.size() - start;
        // Numbers a deferring text has not written yet are no text to copy.
        size_ = !out.deferring() && size <= sizeof text_ ? uint32_t(size) : 0;
        if (size_ != 0)
            std::memcpy(text_, out.data() + start, size_);
        words_ = words;
        // The values a noting text noted of those cells, from the text's start on.
        const ShownNumber *notes = out.notesBegin();
        const uint32_t from = out.notePlace(start);
        size_t first = out.noteCount();
        while (first > 0 && notes[first - 1].at >= from)
            --first;
        noteCount_ = out.noteCount() - first;
        noted_ = out.noting() && noteCount_ <= kNotes;
        if (!noted_)
            noteCount_ = 0;
        for (size_t i = 0; i < noteCount_; ++i) {
            notes_[i] = notes[first + i];
            notes_[i].at -= from;
        }
    }
    void forget() { size_ = 0; }

private:
    static constexpr size_t kNotes = 2 * kWords;
    Words words_{};
    uint32_t size_ = 0;   // 0: nothing kept
    bool noted_ = false;  // notes_ hold the values of the text kept
    size_t noteCount_ = 0;
    std::array<ShownNumber, kNotes> notes_{};
    char text_[160];
};

// The decimals of a pattern "0" or "0.0...0" (up to 9); -1 for any other pattern.
int PatternDecimals(const QString &pattern);

// How the numbers of a cell are written, prepared once.
class NumberForm {
public:
    // FormatFloat with "0.0...0", `decimals` zeros.
    static NumberForm decimals(int decimals) { return NumberForm(Kind::Decimals, 0, decimals); }
    // FloatToStrF fixed and general.
    static NumberForm fixed(int precision, int digits) { return NumberForm(Kind::Fixed, precision, digits); }
    static NumberForm general(int precision, int digits) { return NumberForm(Kind::General, precision, digits); }
    // FormatFloat with any pattern.
    static NumberForm pattern(const QString &pattern);

    NumberForm() = default;
    void put(TableText &out, double x) const
    {
        // A deferring text keeps the cell as the form was prepared to defer it.
        if (out.deferring() && deferred_ != 0)
            out.defer(deferred_, deferA_, deferB_, x);
        else if (kind_ == Kind::Decimals)
            AppendDecimalsAtOnce(out, x, digits_);   // most cells, without a further call
        else
            putAtOnce(out, x);
    }
    // put(out, scaled / 10^decimals) of an integer `scaled` (a reading rounded to the
    // column's decimals, scaled up), from its digits: false when the form shows another
    // number of decimals, or the digits are too many or negative, and nothing is written.
    bool putScaled(TableText &out, double scaled, int decimals) const
    {
        if (kind_ != Kind::Decimals || digits_ != decimals || unsigned(decimals) >= 8 || out.deferring()
            || !(scaled >= 0.0 && scaled < 1e8))
            return false;
        AppendScaledAtOnce(out, uint32_t(scaled), decimals);
        return true;
    }

private:
    enum class Kind { Decimals, Fixed, General, Pattern };
    void putAtOnce(TableText &out, double x) const;
    NumberForm(Kind kind, int precision, int digits) : kind_(kind), precision_(precision), digits_(digits)
    {
        // The forms AppendDecimals and AppendFixed defer.
        deferred_ = 0;
        if (kind == Kind::Decimals && unsigned(digits) <= UINT8_MAX) {
            deferred_ = uint8_t(DeferredForm::Decimals);
            deferA_ = uint8_t(digits);
        } else if (kind == Kind::Fixed && (unsigned(precision) | unsigned(digits)) <= UINT8_MAX) {
            deferred_ = uint8_t(DeferredForm::Fixed);
            deferA_ = uint8_t(precision);
            deferB_ = uint8_t(digits);
        }
    }

    Kind kind_ = Kind::Decimals;
    int precision_ = 0;
    int digits_ = 0;
    uint8_t deferred_ = uint8_t(DeferredForm::Decimals);   // 0: never deferred
    uint8_t deferA_ = 0, deferB_ = 0;
    QString pattern_;
};

} // namespace archives
