#pragma once
// A record table as the decoder builds it: typed rows, each cell the numbers and the
// decision the row builders gave it and the forms its text is shown in. One writer
// formats the table's text from these rows (WriteTypedRow); the reports take them from
// the decoding that made them (decodedtables.h).
#include "workstation/archives/cellvalue.h"
#include "workstation/archives/fastnumbers.h"

#include <QDate>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace archives {

// How a text cell shows what it holds.
enum class TextForm : uint8_t {
    RecordDate,   // a record's day, month and year bytes: "dd.mm.yy", "01.01.00" for a date that does not exist
    Date,         // a date: "dd.mm.yy"
    RecordHour,   // a record's hour and minute bytes: "h:mm"
    HourLabel,    // the hour label of a filler row: "h:00"
    DayEnd,       // "24:00"
    Total,        // "Итого"
    Marks,        // a row's mark letters (RowMark), "" without any
};

// The mark letters of a row, each shown once, in this order: П, Ф, Т, Р, О.
enum RowMark : uint8_t {
    PowerMark = 1,         // П: the power was off
    FailureMark = 2,       // Ф: a failure
    TemperatureMark = 4,   // Т: t1 - t2 below its minimum
    FlowMark = 8,          // Р: a flow out of its range
    EmptyPipeMark = 16,    // О: the pipe was empty
};

// One cell. A number cell shows its amount, or " ----" (no growth), and the reading
// after "/" where it has one; a text cell shows its text.
struct TypedCell {
    double amount = 0;     // the amount, mean or hours; a text cell's date, hour or marks
    double reading = 0;    // after "/"
    CellValue::Kind kind = CellValue::Kind::Empty;
    CellDecision decision = CellDecision::Good;
    uint8_t flags = 0;
    uint8_t amountForm = 0;    // the table's form of the amount; a text cell's TextForm
    uint8_t readingForm = 0;   // the table's form of the reading

    enum Flag : uint8_t {
        ReadingPart = 1,    // "/" and the reading follow
        MeterReading = 2,   // the reading is the meter's (or the count's), not the no-reading mark
        CountAtZero = 4,    // a restart's reading of 0, even where its text is the mark's " ----/0,00"
        NewCount = 8,       // a count started again inside the row from above 0 (TypedTable::newCount)
    };
    bool has(Flag f) const { return (flags & f) != 0; }
};
static_assert(sizeof(TypedCell) == 24, "a year of hourly rows is some 340,000 cells a table");

// Room for a table's cells. A year of hourly rows is some 8 MB a table: that room is
// taken in whole huge pages where the system gives them, so a decoding does not stop
// for each of its 2,000 small pages as it first writes them.
void *TakeRowRoom(size_t bytes);
void GiveBackRowRoom(void *room) noexcept;

// A new row's cells are all-zero bytes, the empty cell's, and are copied as bytes.
static_assert(std::is_trivially_copyable_v<TypedCell>, "rows are moved as bytes");

// A record table's typed rows: `columns` cells a row, row-major; a row's text ends
// after its last cell that is not empty. The number forms its cells are shown in are
// the table's own, each named by its place.
class TypedTable {
public:
    explicit TypedTable(int columns = 0) : columns_(columns) {}
    TypedTable(const TypedTable &other);
    TypedTable &operator=(const TypedTable &other);

    int columns() const { return columns_; }
    int rowCount() const { return columns_ == 0 ? 0 : int(size_ / size_t(columns_)); }
    // About the rows to come: the room made at once.
    void expectRows(qint64 rows);
    // A new row of empty cells at the end.
    TypedCell *appendRow()
    {
        // The room is there for all but a table's first rows (expectRows): a row is its
        // bytes cleared, no cell made one by one.
        const size_t n = size_t(columns_);
        if (room_ - size_ < n)
            makeRoom(size_ + n);
        TypedCell *row = cells_.get() + size_;
        std::memset(static_cast<void *>(row), 0, n * sizeof(TypedCell));
        size_ += n;
        return row;
    }
    // The last row, when it is to be no row after all.
    void dropLastRow()
    {
        if (size_ != 0)
            size_ -= size_t(columns_);
    }
    TypedCell *row(int r) { return cells_.get() + size_t(r) * size_t(columns_); }
    const TypedCell *row(int r) const { return cells_.get() + size_t(r) * size_t(columns_); }

    // The place of a number form among the table's (added when new).
    uint8_t form(const NumberForm &f);
    const NumberForm &formAt(uint8_t place) const { return forms_[place]; }

    // A count started again inside the row of `cell` (a number with its reading) from
    // `first`, not 0: the new count's first reading, shown after a second "/". Few cells
    // hold one; they are kept beside the rows.
    void setNewCount(TypedCell &cell, double first)
    {
        cell.flags |= TypedCell::NewCount;
        const size_t at = size_t(&cell - cells_.get());
        if (!newCounts_.empty() && newCounts_.back().first == at)
            newCounts_.back().second = first;
        else
            newCounts_.emplace_back(at, first);
    }
    double newCount(const TypedCell &cell) const
    {
        const size_t at = size_t(&cell - cells_.get());
        for (auto i = newCounts_.rbegin(); i != newCounts_.rend(); ++i)
            if (i->first == at)
                return i->second;
        return 0.0;
    }

    // All rows and forms gone, the room kept.
    void clear()
    {
        size_ = 0;
        forms_.clear();
        newCounts_.clear();
    }

private:
    // Room for at least `cells` cells, the rows kept.
    void makeRoom(size_t cells);
    struct GiveBack {
        void operator()(TypedCell *room) const noexcept { GiveBackRowRoom(room); }
    };

    int columns_;
    std::unique_ptr<TypedCell[], GiveBack> cells_;
    size_t size_ = 0;   // cells
    size_t room_ = 0;   // cells
    std::vector<NumberForm> forms_;
    std::vector<std::pair<size_t, double>> newCounts_;   // by cell, in the order set
};

// The cells of a row the builders fill, by the kinds of cell a table has.
namespace typed {

inline void text(TypedCell &c, TextForm form, double payload = 0)
{
    c.kind = CellValue::Kind::Text;
    c.amountForm = uint8_t(form);
    c.amount = payload;
}
// A record's date or hour bytes as a text cell's payload.
inline double recordBytes(uint8_t a, uint8_t b, uint8_t c = 0) { return double(a) * 65536.0 + double(b) * 256.0 + c; }
inline void date(TypedCell &c, const QDate &d) { text(c, TextForm::Date, double(d.toJulianDay())); }
// A number without a reading.
inline void number(TypedCell &c, uint8_t form, double x, CellDecision decision = CellDecision::Good)
{
    c.kind = CellValue::Kind::Number;
    c.decision = decision;
    c.amountForm = form;
    c.amount = x;
}
// An amount and the reading at the row's end.
inline void growth(TypedCell &c, uint8_t form, double amount, uint8_t readingForm, double reading,
                   CellDecision decision = CellDecision::Good)
{
    number(c, form, amount, decision);
    c.flags = TypedCell::ReadingPart | TypedCell::MeterReading;
    c.readingForm = readingForm;
    c.reading = reading;
}
// " ----": no value.
inline void none(TypedCell &c, CellDecision decision = CellDecision::NoReading)
{
    c.kind = CellValue::Kind::NoGrowth;
    c.decision = decision;
}
// " ----/" and a reading: the last good one (NoGrowth), a new count's first (Restart).
inline void noGrowth(TypedCell &c, uint8_t readingForm, double reading, CellDecision decision = CellDecision::NoGrowth)
{
    none(c, decision);
    c.flags = TypedCell::ReadingPart | TypedCell::MeterReading;
    c.readingForm = readingForm;
    c.reading = reading;
}
// " ----/0,00": neither growth nor reading (`zero`: the table's form of "0,00").
inline void noReading(TypedCell &c, uint8_t zero)
{
    none(c, CellDecision::NoReading);
    c.flags = TypedCell::ReadingPart;
    c.readingForm = zero;
    c.reading = 0;
}

} // namespace typed

// The one writer of a record table's text: each row from its typed cells, every cell
// and ";", then "\n". The decoding writes the table's file with it; the reports take a
// table through it again (TakeTypedTable): each row's text, and its cells' values as
// that text shows them, so a table's rows and its file never tell two things.
class TypedRowWriter {
public:
    explicit TypedRowWriter(const TypedTable &table) : table_(table) {}
    // Row r's text, appended to `out`.
    void write(TableText &out, int r);
    // The same, and in `values` (the table's columns) what its cells show as a reader
    // of the text takes them (ReadTableCells): the rows in their order.
    void write(TableText &out, int r, CellValue *values);

private:
    template <bool Values>
    void writeRow(TableText &out, int r, CellValue *values);
    // The numbers of a row are written at w, within the row's room, and return the end
    // of what they wrote; one that goes through the text takes w into it first.
    // `Range`: an amount, whose text is kept with the values sure to show it; a reading
    // is kept by its bits (the meter's reading in the next row is either the same or new).
    struct Shown;
    template <bool Values, bool Range>
    char *writeNumber(TableText &out, char *w, Shown &s, double x, uint8_t form);
    // Whether the text kept in s is the one x shows in the form.
    static bool shows(const Shown &s, double x, uint8_t form)
    {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return s.form == form && s.size != 0 && (s.bits == bits || (x > s.low && x < s.high));
    }
    // A text a number of the column showed in a row before, written again.
    template <bool Values>
    char *reuse(char *w, const Shown &s);
    // A number whose text the column does not keep.
    template <bool Values, bool Range>
    char *writeNewNumber(TableText &out, char *w, Shown &s, double x, uint8_t form);
    // A number of a form other than a short "0.0...0" one.
    template <bool Values>
    __attribute__((noinline)) char *writeOtherNumber(TableText &out, char *w, Shown &s, double x, uint8_t form);
    // What a column keeps of a number written at `start` in the text, `size` bytes.
    template <bool Values>
    void keep(Shown &s, double x, uint8_t form, const ShownNumber &shown, size_t size, size_t start);
    template <bool Values>
    void settleShown(Shown &s, const ShownNumber &shown);
    // A number written: what its text shows, and its value.
    struct Written {
        ShownNumber shown;
        double value;
    };
    void settle(CellValue &v, const TypedCell &c, int column, const Written &amount, const Written &reading);
    // "/" and a new count's first reading (TypedCell::NewCount); `shown`, the value it shows.
    template <bool Values>
    char *writeNewCount(TableText &out, char *w, const TypedCell &c, double &shown);
    // The two-digit year a row's date shows; -1 without one.
    static int yearOf(const TypedCell &date);

    const TypedTable &table_;
    // The text a number of a column showed last, with its value: the same value in
    // the next row is copied, not formatted again (most columns of hourly rows repeat
    // from hour to hour).
    struct Shown {
        uint64_t bits = 0;
        // The open range of values sure to show a short "0.0...0" text (empty for any
        // other): the amounts worked out as differences of readings differ in their last
        // bits from row to row and still show the same text, without being rounded again.
        double low = 0, high = 0;
        uint8_t form = 0;
        uint8_t size = 0;   // 0: nothing kept
        ShownNumber number;
        double value = 0;   // number.value()
        char text[shortnumbers::kShortRoom] = {};   // kKeptText bytes, and room for a short number's spill
    };

    // The decimals of each form short enough for RoundShortDecimals (NumberForm::shortDecimals),
    // and 10 to their power, asked of the table once: kUnasked until then. A table's forms are
    // only added to while a writer writes it (TypedTable::clear comes before its writer is
    // made). Both in one place: a new number's rounding waits for one load, not two.
    static constexpr int8_t kUnasked = -2;
    struct ShortForm {
        double scale = 0;
        double unit = 0;   // 10^-decimals, near enough for showRange's margin
        int8_t decimals = kUnasked;
    };
    std::array<ShortForm, 256> shortForms_{};
    const ShortForm &shortForm(uint8_t form)
    {
        const ShortForm &f = shortForms_[form];
        return f.decimals != kUnasked ? f : shortFormOf(form);
    }
    const ShortForm &shortFormOf(uint8_t form);
    // Sets the range of values that show q units of the form's 10^-decimals, as a short
    // "0.0...0" text shows them.
    static void showRange(Shown &s, uint32_t q, bool negative, const ShortForm &f);
    static constexpr size_t kKeptText = 16;
    // The room a number cell takes at most: two short numbers, "/" and ";".
    static constexpr size_t kCellRoom = 2 * shortnumbers::kShortRoom + 2;
    size_t rowRoom_ = 0;   // the row's: its cells', and the last one's spill
    static constexpr int kMostColumns = 40;
    // Kept apart for the day's total rows and the rows between them, which show numbers of
    // another size.
    std::array<std::array<std::array<Shown, 2>, kMostColumns>, 2> shown_{};
    int rowKind_ = 0;   // 1 in a total row
    bool keptValues_ = false;   // what the kept texts show is kept with them
    // The numbers formatted in the row under way: their texts are kept once the row is
    // written, not read back right after their bytes went out in pieces (a load that
    // waits for those stores to retire).
    struct Pending {
        Shown *shown;
        size_t start;
    };
    std::array<Pending, 2 * kMostColumns> pending_{};
    size_t pendingCount_ = 0;
    void keepPendingTexts(const TableText &out);
    ShownNumber last_;      // what the number written last shows
    double lastValue_ = 0;  // its value
    // The rules a reader of the text takes from the rows around a cell (ReadTableCells):
    // per column, whether a record row showed a reading above 0; whether the operating
    // time's count showed one since it started (the table's start, a day's total, a new
    // year); the year of the row before.
    std::array<bool, kMostColumns> aboveZero_{};
    bool countShown_ = false;
    int year_ = -1;
};

// A written table as the reports take it: each row's text as the writer writes it
// (without "\n"), and its cells' values as that text shows them.
struct TakenTable {
    QStringList lines;
    TableCells cells;
};
TakenTable TakeTypedTable(const TypedTable &table);

} // namespace archives
