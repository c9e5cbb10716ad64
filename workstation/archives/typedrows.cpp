#include "workstation/archives/typedrows.h"

#include "platform/codepage.h"
#include "protocol/recordtimes.h"
#include "workstation/archives/rowtext.h"
#include "workstation/archives/tablecolumns.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace archives {

void *TakeRowRoom(size_t bytes)
{
    constexpr size_t kHugePage = size_t(2) << 20;
    void *room = nullptr;
    if (bytes < kHugePage) {
        room = std::malloc(bytes);
    } else {
        const size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        room = std::aligned_alloc(kHugePage, whole);
#ifdef MADV_HUGEPAGE
        if (room)
            madvise(room, whole, MADV_HUGEPAGE);   // a hint: without it the room is still good
#endif
    }
    if (!room)
        throw std::bad_alloc();
    return room;
}

void GiveBackRowRoom(void *room) noexcept
{
    std::free(room);
}

TypedTable::TypedTable(const TypedTable &other)
    : columns_(other.columns_), forms_(other.forms_), newCounts_(other.newCounts_)
{
    makeRoom(other.size_);
    if (other.size_ != 0)
        std::memcpy(static_cast<void *>(cells_.get()), other.cells_.get(), other.size_ * sizeof(TypedCell));
    size_ = other.size_;
}

TypedTable &TypedTable::operator=(const TypedTable &other)
{
    if (this != &other) {
        TypedTable copy(other);
        columns_ = copy.columns_;
        cells_ = std::move(copy.cells_);
        size_ = copy.size_;
        room_ = copy.room_;
        forms_ = std::move(copy.forms_);
        newCounts_ = std::move(copy.newCounts_);
    }
    return *this;
}

void TypedTable::expectRows(qint64 rows)
{
    if (rows > 0)
        makeRoom(size_t(rows) * size_t(columns_));
}

void TypedTable::makeRoom(size_t cells)
{
    if (cells <= room_)
        return;
    const size_t room = std::max(cells, 2 * room_);
    std::unique_ptr<TypedCell[], GiveBack> bigger(static_cast<TypedCell *>(TakeRowRoom(room * sizeof(TypedCell))));
    if (size_ != 0)
        std::memcpy(static_cast<void *>(bigger.get()), cells_.get(), size_ * sizeof(TypedCell));
    cells_ = std::move(bigger);
    room_ = room;
}

uint8_t TypedTable::form(const NumberForm &f)
{
    for (size_t i = 0; i < forms_.size(); ++i)
        if (forms_[i] == f)
            return uint8_t(i);
    forms_.push_back(f);
    return uint8_t(forms_.size() - 1);
}

namespace {

// The bytes a text cell's payload packs (typed::recordBytes).
struct PackedBytes {
    uint8_t a, b, c;
};
PackedBytes unpack(double payload)
{
    const auto v = uint32_t(payload);
    return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Whether a number's text is "0,00", the no-reading mark after " ----/".
bool isNoReadingMark(const ShownNumber &n)
{
    return n.kind == ShownNumber::Scaled && n.q == 0 && n.decimals == 2;
}

// A text cell's text.
void writeText(TableText &out, const TypedCell &c)
{
    switch (TextForm(c.amountForm)) {
    case TextForm::RecordDate: {
        const PackedBytes d = unpack(c.amount);
        PutRecordDate(out, d.a, d.b, d.c);
        break;
    }
    case TextForm::Date:
        PutDate(out, QDate::fromJulianDay(qint64(c.amount)));
        break;
    case TextForm::RecordHour: {
        const PackedBytes h = unpack(c.amount);
        PutRecordHour(out, h.b, h.c);
        break;
    }
    case TextForm::HourLabel:
        PutInt(out, unsigned(c.amount));
        out.put(":00");
        break;
    case TextForm::DayEnd:
        out.put("24:00");
        break;
    case TextForm::Total:
        out.put(rowtext::Total);
        break;
    case TextForm::Marks: {
        const auto marks = unsigned(c.amount);
        if (marks & PowerMark)
            out.put(rowtext::Power);
        if (marks & FailureMark)
            out.put(rowtext::Failure);
        if (marks & TemperatureMark)
            out.put(rowtext::Temperature);
        if (marks & FlowMark)
            out.put(rowtext::Flow);
        if (marks & EmptyPipeMark)
            out.put(rowtext::EmptyPipe);
        break;
    }
    }
}

} // namespace

int TypedRowWriter::yearOf(const TypedCell &date)
{
    if (date.kind != CellValue::Kind::Text)
        return -1;
    if (TextForm(date.amountForm) == TextForm::RecordDate) {
        const PackedBytes d = unpack(date.amount);
        // "01.01.00" for a date that does not exist; a year byte past 99 shows three digits.
        if (!protocol::IsCalendarDate(2000 + d.c, d.b, d.a))
            return 0;
        return d.c < 100 ? d.c : -1;
    }
    if (TextForm(date.amountForm) == TextForm::Date) {
        const QDate d = QDate::fromJulianDay(qint64(date.amount));
        return d.isValid() ? d.year() % 100 : -1;
    }
    return -1;
}

// The bytes written at w since the text's end, taken into the text.
inline void take(TableText &out, const char *w)
{
    out.advance(size_t(w - (out.data() + out.size())));
}

template <bool Values>
inline char *TypedRowWriter::reuse(char *w, const Shown &s)
{
    // The row's room covers the bytes past a short text.
    std::memcpy(w, s.text, kKeptText);
    if (Values) {
        last_ = s.number;
        lastValue_ = s.value;
    }
    return w + s.size;
}

template <bool Values, bool Range>
inline char *TypedRowWriter::writeNumber(TableText &out, char *w, Shown &s, double x, uint8_t form)
{
    if (shows(s, x, form))
        return reuse<Values>(w, s);
    return writeNewNumber<Values, Range>(out, w, s, x, form);
}

template <bool Values, bool Range>
inline char *TypedRowWriter::writeNewNumber(TableText &out, char *w, Shown &s, double x, uint8_t form)
{
    const ShortForm &f = shortForm(form);
    const int decimals = f.decimals;
    uint32_t q;
    if (decimals >= 0 && shortnumbers::roundShort(std::fabs(x) * f.scale, UINT32_MAX, q)) {
        const bool negative = x < 0 && q != 0;
        std::memcpy(&s.bits, &x, sizeof s.bits);
        // Its text goes to the row and, from the same registers, to what the column keeps.
        const shortnumbers::ShortText text = shortnumbers::shortText(negative, q, decimals);
        text.store(w);
        text.store(s.text);
        if (Range)
            showRange(s, q, negative, f);
        else
            s.low = s.high = 0;
        s.size = uint8_t(text.length);
        s.form = form;
        settleShown<Values>(s, ShownNumber::scaled(q, decimals, decimals, negative));
        return w + text.length;
    }
    return writeOtherNumber<Values>(out, w, s, x, form);
}

const TypedRowWriter::ShortForm &TypedRowWriter::shortFormOf(uint8_t form)
{
    ShortForm &f = shortForms_[form];
    f.decimals = int8_t(table_.formAt(form).shortDecimals());
    f.scale = 1.0;   // exactly 10^decimals: every power up to 10^22 is a double
    for (int d = 0; d < f.decimals; ++d)
        f.scale *= 10.0;
    f.unit = 1.0 / f.scale;
    return f;
}

inline void TypedRowWriter::showRange(Shown &s, uint32_t q, bool negative, const ShortForm &f)
{
    // The scaled value z of every x inside keeps a margin from the halves beside q that
    // is far above both the rounding's near-half band (z * 1e-14) and the few units of
    // 2^-53 the products here and in the rounding are off by: z rounds to q, away from
    // any half. Past 99999997 a neighbour of the range would leave the short digits.
    if (q >= 99999998) {
        s.low = s.high = 0;
        return;
    }
    const double units = double(q);
    const double margin = units * 2e-13 + 1e-9;
    const double low = (units - 0.5 + margin) * f.unit, high = (units + 0.5 - margin) * f.unit;
    // A zero shows without a sign from either side.
    s.low = q == 0 ? -high : negative ? -high : low;
    s.high = negative ? -low : high;
}

template <bool Values>
char *TypedRowWriter::writeOtherNumber(TableText &out, char *w, Shown &s, double x, uint8_t form)
{
    const NumberForm &numberForm = table_.formAt(form);
    ShownNumber shown;
    if (numberForm.isFixed()) {
        if (const size_t size = WriteShortFixed(w, x, numberForm.precision(), numberForm.digits(), shown)) {
            keep<Values>(s, x, form, shown, size, size_t(w - out.data()));
            return w + size;
        }
    }
    // Through the text, whose room it may take.
    take(out, w);
    const size_t start = out.size();
    numberForm.put(out, x);
    keep<Values>(s, x, form, out.shown(), out.size() - start, start);
    return out.reserve(rowRoom_);
}

template <bool Values>
void TypedRowWriter::keep(Shown &s, double x, uint8_t form, const ShownNumber &shown, size_t size, size_t start)
{
    s.size = size <= kKeptText ? uint8_t(size) : 0;
    s.low = s.high = 0;
    std::memcpy(&s.bits, &x, sizeof s.bits);
    s.form = form;
    // Its text is kept once the row is in the text (at `start`).
    pending_[pendingCount_++] = {&s, start};
    settleShown<Values>(s, shown);
}

template <bool Values>
inline void TypedRowWriter::settleShown(Shown &s, const ShownNumber &shown)
{
    // What a number shows is asked for only as the reports take a table: it is kept, and
    // its value worked out, then (a writer of texts only keeps no values: see write).
    if (Values) {
        s.number = shown;
        s.value = shown.value();
        last_ = s.number;
        lastValue_ = s.value;
    }
}

void TypedRowWriter::keepPendingTexts(const TableText &out)
{
    // The read slack covers the bytes past the row's last number.
    for (size_t i = 0; i < pendingCount_; ++i)
        std::memcpy(pending_[i].shown->text, out.data() + pending_[i].start, kKeptText);
    pendingCount_ = 0;
}

// "/" and the first reading of a count started again inside the row, in the reading's
// form, after the room the row's cells were given: few cells show one.
template <bool Values>
char *TypedRowWriter::writeNewCount(TableText &out, char *w, const TypedCell &c, double &shown)
{
    take(out, w);
    w = out.reserve(rowRoom_);
    *w++ = '/';
    Shown once;
    w = writeNewNumber<Values, false>(out, w, once, table_.newCount(c), c.readingForm);
    shown = lastValue_;
    take(out, w);
    keepPendingTexts(out);
    return out.reserve(rowRoom_);
}

template <bool Values>
void TypedRowWriter::writeRow(TableText &out, int r, CellValue *values)
{
    const TypedCell *row = table_.row(r);
    int count = std::min(table_.columns(), kMostColumns);
    while (count > 0 && row[count - 1].kind == CellValue::Kind::Empty)
        --count;
    const bool total = count > tablecolumn::Time && row[tablecolumn::Time].kind == CellValue::Kind::Text
        && TextForm(row[tablecolumn::Time].amountForm) == TextForm::Total;
    rowKind_ = total ? 1 : 0;
    bool recordRow = false;
    if (Values) {
        recordRow = row[tablecolumn::Date].decision != CellDecision::Filler && !total;
        // The operating time's count starts again with a new year.
        const int year = count > tablecolumn::Date ? yearOf(row[tablecolumn::Date]) : -1;
        if (year >= 0 && year_ >= 0 && year != year_)
            countShown_ = false;
        if (year >= 0)
            year_ = year;
    }
    // The row's bytes go straight through w, the text taking them at its end (or before
    // a cell written through the text): stores through a pointer into the text would
    // otherwise have its size and room read again after each of them.
    rowRoom_ = size_t(count) * kCellRoom + shortnumbers::kShortRoom + 1;
    char *w = out.reserve(rowRoom_);
    // Asked once a row: the row's bytes go through a char pointer, after whose stores
    // a member would be loaded again for each number.
    auto &shownOfRow = shown_[size_t(rowKind_)];
    for (int col = 0; col < count; ++col) {
        const TypedCell &c = row[col];
        auto &shown = shownOfRow[size_t(col)];
        ShownNumber amount, reading;
        double amountValue = 0, readingValue = 0;
        // Numbers first: most cells are; a jump through a table costs each cell more.
        if (c.kind == CellValue::Kind::Number) {
            w = writeNumber<Values, true>(out, w, shown[0], c.amount, c.amountForm);
            amount = last_;
            amountValue = lastValue_;
        } else if (c.kind == CellValue::Kind::NoGrowth) {
            std::memcpy(w, " ----", 5);
            w += 5;
        } else if (c.kind == CellValue::Kind::Text) {
            take(out, w);
            writeText(out, c);
            w = out.reserve(rowRoom_);
        }
        if (c.flags & TypedCell::ReadingPart) {
            *w++ = '/';
            w = writeNumber<Values, false>(out, w, shown[1], c.reading, c.readingForm);
            reading = last_;
            readingValue = lastValue_;
        }
        double newCount = std::nan("");
        if (c.flags & TypedCell::NewCount)
            w = writeNewCount<Values>(out, w, c, newCount);
        *w++ = ';';
        if (Values) {
            CellValue &v = values[col];
            settle(v, c, col, {amount, amountValue}, {reading, readingValue});
            if (c.kind == CellValue::Kind::Number && !std::isnan(newCount))
                v.newCount = float(newCount);
            if (recordRow && v.hasReading && v.reading > 0.0) {
                aboveZero_[size_t(col)] = true;
                if (col == tablecolumn::Tp)
                    countShown_ = true;
            }
        }
    }
    *w++ = '\n';
    take(out, w);
    keepPendingTexts(out);
    // And after a day's total.
    if (total)
        countShown_ = false;
}

void TypedRowWriter::write(TableText &out, int r)
{
    writeRow<false>(out, r, nullptr);
}

void TypedRowWriter::write(TableText &out, int r, CellValue *values)
{
    // The texts a writer of texts only kept come without what they show.
    if (!keptValues_) {
        shown_ = {};
        keptValues_ = true;
    }
    writeRow<true>(out, r, values);
}

// The cell as its text reads: the value each number shows, " ----" for one no cell can
// show, and the no-reading mark " ----/0,00" without a reading unless it stands for one.
void TypedRowWriter::settle(CellValue &v, const TypedCell &c, int column, const Written &amount,
                            const Written &reading)
{
    v = CellValue{};
    v.kind = c.kind;
    v.decision = c.decision;
    if (c.kind == CellValue::Kind::Text) {
        // A row without marks shows an empty field.
        if (TextForm(c.amountForm) == TextForm::Marks && c.amount == 0)
            v.kind = CellValue::Kind::Empty;
        return;
    }
    if (c.kind == CellValue::Kind::Number) {
        if (amount.shown.kind == ShownNumber::NoValue) {
            v.kind = CellValue::Kind::NoGrowth;
            if (v.decision == CellDecision::Good)
                v.decision = CellDecision::NoGrowth;
        } else {
            v.amount = amount.value;
        }
    }
    if (!c.has(TypedCell::ReadingPart))
        return;
    const bool mark = v.kind == CellValue::Kind::NoGrowth && isNoReadingMark(reading.shown);
    // The mark stands for a reading of 0 where it is a restart's, and where the operating
    // time's count stands at 0: no row since it started showed it above 0.
    const bool countAtZero = mark && c.decision != CellDecision::Filler
        && (column == tablecolumn::Tp ? !countShown_ : c.has(TypedCell::CountAtZero));
    const bool meterReading = countAtZero
        || (c.has(TypedCell::MeterReading) && reading.shown.kind != ShownNumber::NoValue && !mark);
    if (!meterReading) {
        if (v.kind == CellValue::Kind::NoGrowth && v.decision != CellDecision::Filler)
            v.decision = CellDecision::NoReading;
        return;
    }
    v.hasReading = true;
    v.reading = reading.value;
    v.readingDecimals = int8_t(reading.shown.decimals);
    // A count at 0: its first reading after it started again, where it stood above 0
    // before.
    if (countAtZero && v.decision != CellDecision::Filler)
        v.decision = column < kMostColumns && aboveZero_[size_t(column)] ? CellDecision::Restart : CellDecision::NoGrowth;
}

TakenTable TakeTypedTable(const TypedTable &table)
{
    TakenTable taken;
    taken.cells.columns = table.columns();
    taken.cells.cells.resize(size_t(table.rowCount()) * size_t(table.columns()));
    TypedRowWriter writer(table);
    TableText text;
    for (int r = 0; r < table.rowCount(); ++r) {
        text.clear();
        writer.write(text, r, taken.cells.cells.data() + size_t(r) * size_t(table.columns()));
        taken.lines << codepage::fromCp1251(QByteArray(text.data(), qsizetype(text.size()) - 1));
    }
    return taken;
}

} // namespace archives
