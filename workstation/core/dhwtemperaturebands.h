#pragma once
// Hot-water temperature bands: six bands with a day and a night threshold (°C, 0 =
// band not used) and a removal percent; band 0 is billed by the cold-water tariff. The
// bands dialog edits them as a 7 × 3 table of texts: row 0 headings, band i in row
// 6 - i; column 0 the day threshold as "<" + number, column 1 the percent, column 2 the
// night threshold.
#include "platform/cell.h"

#include <QString>
#include <array>
#include <optional>

namespace ws {

struct FormSection;

struct DhwTemperatureBands {
    static constexpr int kBands = 6;
    std::array<int, kBands> day{40, 42, 45, 48, 51, 54};
    std::array<int, kBands> night{40, 0, 43, 46, 49, 52};
    std::array<float, kBands> percent{100, 50, 40, 30, 20, 10};

    static DhwTemperatureBands fromSettings(const FormSection &form);
    void storeInto(FormSection &form) const;

    // The removal percent for a supply temperature: the first band (from band 0) of
    // the chosen set whose threshold is greater than t1; 0 when none is.
    float percentFor(double t1, bool daySet) const;
};

// The dialog's table of texts.
class DhwBandTable {
public:
    static constexpr int kRows = 7;
    static constexpr int kColumns = 3;
    static const QString ColdWaterTariffText;   // "ПО ТАРИФУ ХВС"

    DhwBandTable();                              // headings and the band-0 tariff cell
    void fill(const DhwTemperatureBands &bands);
    // OK: the table into `bands` (band 0's percent is left as it is).
    void storeInto(DhwTemperatureBands &bands) const;

    const QString &cell(Cell at) const { return cells_[at.row][at.column]; }
    void setCell(Cell at, const QString &text) { cells_[at.row][at.column] = text; }

    // Cells the operator may edit: percents of rows 1..5 and thresholds of rows 1..6.
    static bool isPercentCell(Cell at) { return at.column == 1 && at.row >= 1 && at.row <= 5; }
    static bool isThresholdCell(Cell at) { return at.column != 1 && at.row >= 1 && at.row <= 6; }
    static bool isEditable(Cell at) { return isPercentCell(at) || isThresholdCell(at); }

    // The threshold a cell holds: the number after its first character, 0 when empty
    // (or not a number).
    int threshold(Cell at) const;
    // ShiftThresholds: every other non-empty threshold cell moves by `delta`.
    void shiftThresholds(Cell at, int delta);

private:
    std::array<std::array<QString, kColumns>, kRows> cells_;
};

// A typed percent: the other decimal mark taken as the system's, trimmed; the value
// when it lies in 0..100, none when it is out of range. `notNumber` says the text was
// no number at all (the edit then ends with the conversion message).
std::optional<double> parseBandPercent(const QString &typed, bool *notNumber);
// The cell text of an accepted percent: trimmed, '.' read as the decimal mark ','.
QString bandPercentCellText(const QString &typed);
// A typed threshold: a whole number after trimming; none when it is not one.
std::optional<int> parseBandThreshold(const QString &typed);

// The conversion messages the edits end with.
QString notAnIntegerText(const QString &typed);   // "'x' is not a valid integer value"
QString notAFloatText(const QString &typed);      // "'x' is not a valid floating point value"

} // namespace ws
