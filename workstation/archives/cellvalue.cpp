#include "workstation/archives/cellvalue.h"

#include "platform/numformat.h"
#include "workstation/archives/tablecolumns.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace archives {

namespace {

int decimalsShown(QStringView t)
{
    const int separator = int(std::max(t.lastIndexOf(QLatin1Char(',')), t.lastIndexOf(QLatin1Char('.'))));
    return separator < 0 ? 0 : int(t.size()) - separator - 1;
}

} // namespace

int ShownDecimals(QStringView number)
{
    return number.contains(QLatin1Char('E'), Qt::CaseInsensitive) ? -1 : decimalsShown(number);
}

CellValue ReadCellValue(const QString &text)
{
    CellValue v;
    if (text.isEmpty())
        return v;
    // Read in place: statements read the cells of thousands of rows.
    const int slash = int(text.indexOf(QLatin1Char('/')));
    const QStringView value = (slash < 0 ? QStringView(text) : QStringView(text).left(slash)).trimmed();
    if (value.startsWith(QLatin1String("----"))) {
        v.kind = CellValue::Kind::NoGrowth;
        v.decision = CellDecision::NoReading;
    } else if (value.isEmpty()) {
        v.kind = CellValue::Kind::Empty;
    } else if (numfmt::parseFloat(value, v.amount)) {
        v.kind = CellValue::Kind::Number;
    } else {
        v.kind = CellValue::Kind::Text;
        return v;
    }
    if (slash >= 0) {
        QStringView reading = QStringView(text).mid(slash + 1).trimmed();
        // A count started again inside the row from above 0: its first reading follows.
        const int second = int(reading.indexOf(QLatin1Char('/')));
        if (second >= 0) {
            double first = 0;
            if (v.kind == CellValue::Kind::Number && numfmt::parseFloat(reading.mid(second + 1).trimmed(), first))
                v.newCount = float(first);
            reading = reading.left(second).trimmed();
        }
        // " ----/0,00" is the decoder's mark of a record without the reading.
        const bool noReadingMark = v.kind == CellValue::Kind::NoGrowth && reading == QLatin1String("0,00");
        if (!noReadingMark && numfmt::parseFloat(reading, v.reading)) {
            v.hasReading = true;
            v.readingDecimals = int8_t(ShownDecimals(reading));
            if (v.kind == CellValue::Kind::NoGrowth)
                v.decision = CellDecision::NoGrowth;
        } else {
            v.reading = 0;
        }
    }
    return v;
}

namespace {

namespace col = tablecolumn;

// The columns whose readings count: the integrators and the operating time.
constexpr std::array<int, 8> kCounts = {col::Q, col::M1, col::M2, col::M3, col::V1, col::V2, col::V3, col::Tp};

// The two-digit year of a row's "dd.mm.yy" date; -1 without one.
int yearOf(const QStringList &fields)
{
    const QString date = fields.value(col::Date).trimmed();
    if (date.size() != 8 || date.at(2) != QLatin1Char('.') || date.at(5) != QLatin1Char('.'))
        return -1;
    bool ok = false;
    const int year = date.mid(6, 2).toInt(&ok);
    return ok ? year : -1;
}

// The no-reading mark " ----/0,00" (not " ----/ ----", an unknown reading).
bool isMark(const CellValue &v, const QString &text)
{
    if (v.kind != CellValue::Kind::NoGrowth || v.hasReading)
        return false;
    const int slash = int(text.indexOf(QLatin1Char('/')));
    return slash >= 0 && QStringView(text).mid(slash + 1).trimmed() == QLatin1String("0,00");
}

// The rules a cell needs the rows around it for, row by row (CountRules in the decoder's
// writer keeps the same): a count that starts again below its level, and a count that
// stands at 0 where its cell shows the no-reading mark " ----/0,00".
class TableRules {
public:
    TableRules(TableCells &table, const std::vector<QStringList> &rows) : t_(table), rows_(rows) {}
    void apply();

private:
    CellValue &at(size_t r, int c) { return t_.cells[r * size_t(t_.columns) + size_t(c)]; }
    bool isTotal(size_t r) const { return rows_[r].value(col::Time).trimmed() == QStringLiteral("Итого"); }
    bool isFiller(size_t r) const;
    void recordRow(size_t r);
    // Per row and integrator, the reading the next record row that shows one shows.
    void findNextReadings();
    // The next record row's reading of column c below `level`: the count started again.
    bool nextFallsBelow(size_t r, int c, double level) const;
    void countAtZero(CellValue &v, int c) const;

    TableCells &t_;
    const std::vector<QStringList> &rows_;
    std::array<bool, col::Count> known_{};       // a level of the column's readings
    std::array<double, col::Count> level_{};     // the last reading a record row showed
    std::array<bool, col::Count> aboveZero_{};   // a record row showed a reading above 0
    bool countShown_ = false;   // an operating time above 0 since the count started
    std::vector<uint8_t> kinds_;   // per row: 0 record, 1 total, 2 filler
    std::array<std::vector<double>, kCounts.size()> next_;   // NaN: none
};

// A filler row shows its hours with two decimals where a record row shows four.
bool TableRules::isFiller(size_t r) const
{
    const QString hours = rows_[r].value(col::Tu).trimmed();
    return !isTotal(r) && ReadCellValue(hours).isNumber() && ShownDecimals(hours) == 2;
}

void TableRules::findNextReadings()
{
    kinds_.resize(rows_.size());
    for (size_t r = 0; r < rows_.size(); ++r)
        kinds_[r] = isTotal(r) ? 1 : isFiller(r) ? 2 : 0;
    for (size_t k = 0; k < kCounts.size(); ++k) {
        const int c = kCounts[k];
        std::vector<double> &next = next_[k];
        next.assign(rows_.size(), std::nan(""));
        if (c >= t_.columns || c == col::Tp)
            continue;
        double after = std::nan("");
        for (size_t r = rows_.size(); r-- > 0;) {
            next[r] = after;
            const CellValue &v = t_.cells[r * size_t(t_.columns) + size_t(c)];
            if (kinds_[r] == 0 && v.hasReading)
                after = v.reading;
        }
    }
}

bool TableRules::nextFallsBelow(size_t r, int c, double level) const
{
    const size_t k = size_t(std::find(kCounts.begin(), kCounts.end(), c) - kCounts.begin());
    return next_[k][r] < level;
}

void TableRules::countAtZero(CellValue &v, int c) const
{
    v.hasReading = true;
    v.reading = 0;
    v.readingDecimals = 2;
    if (v.decision != CellDecision::Filler)
        v.decision = aboveZero_[size_t(c)] ? CellDecision::Restart : CellDecision::NoGrowth;
}

void TableRules::recordRow(size_t r)
{
    for (const int c : kCounts) {
        if (c >= t_.columns)
            continue;
        CellValue &v = at(r, c);
        const bool mark = isMark(v, rows_[r].value(c));
        if (c == col::Tp) {
            if (mark && !countShown_)
                countAtZero(v, c);
        } else if (mark && known_[size_t(c)] && level_[size_t(c)] > 0 && nextFallsBelow(r, c, level_[size_t(c)])) {
            countAtZero(v, c);
        } else if (v.kind == CellValue::Kind::NoGrowth && v.hasReading && known_[size_t(c)]
                   && v.reading < level_[size_t(c)]) {
            v.decision = CellDecision::Restart;
        }
        if (!v.hasReading)
            continue;
        known_[size_t(c)] = true;
        level_[size_t(c)] = v.reading;
        aboveZero_[size_t(c)] = aboveZero_[size_t(c)] || v.reading > 0;
        if (c == col::Tp && v.reading > 0)
            countShown_ = true;
    }
}

void TableRules::apply()
{
    findNextReadings();
    int year = -1;
    for (size_t r = 0; r < rows_.size(); ++r) {
        // The operating time's count starts again with a new year and after a day's total.
        const int rowYear = yearOf(rows_[r]);
        if (rowYear >= 0 && year >= 0 && rowYear != year)
            countShown_ = false;
        if (rowYear >= 0)
            year = rowYear;
        if (kinds_[r] == 1) {
            countShown_ = false;
            continue;
        }
        if (kinds_[r] == 2) {
            // A filler row's readings are no meter's: its marks stay no reading.
            for (int c = 0; c < t_.columns; ++c)
                at(r, c).decision = CellDecision::Filler;
            continue;
        }
        recordRow(r);
    }
}

} // namespace

TableCells ReadTableCells(const std::vector<QStringList> &rows, int columns)
{
    TableCells t;
    t.columns = columns;
    t.cells.resize(rows.size() * size_t(std::max(columns, 0)));
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < columns && c < rows[r].size(); ++c)
            t.cells[r * size_t(columns) + size_t(c)] = ReadCellValue(rows[r][c]);
    TableRules(t, rows).apply();
    return t;
}

} // namespace archives
