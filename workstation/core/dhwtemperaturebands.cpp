/*
 * Converts the temperature bands between three forms: the settings fields, the numeric arrays and
 * the dialog's texts. A dialog fills the table from the bands, edits single cells with the parse
 * functions' help, and stores the table back. The numeric form also answers which removal percent
 * applies to a temperature.
 */
#include "workstation/core/dhwtemperaturebands.h"

#include "platform/numformat.h"
#include "workstation/core/workstationsettings.h"

namespace ws {

const QString DhwBandTable::ColdWaterTariffText = QStringLiteral("ПО ТАРИФУ ХВС");

DhwTemperatureBands DhwTemperatureBands::fromSettings(const FormSection &form)
{
    DhwTemperatureBands b;
    b.day = form.Dt1min;
    b.night = form.Nt1min;
    b.percent = form.Pt1min;
    return b;
}

void DhwTemperatureBands::storeInto(FormSection &form) const
{
    form.Dt1min = day;
    form.Nt1min = night;
    form.Pt1min = percent;
}

// The comparison is strict and runs from band 0. With the default day set, 43 passes 40 and 42 and
// stops at 45, giving 40 percent; exactly 40 falls to band 1, and 54 or more gives 0. An unused
// threshold of 0 is passed over for temperatures from 0 up.
float DhwTemperatureBands::percentFor(double t1, bool daySet) const
{
    const std::array<int, kBands> &thresholds = daySet ? day : night;
    for (int i = 0; i < kBands; ++i) {
        if (thresholds[i] > t1)
            return percent[i];
    }
    return 0;
}

namespace {

// 0 becomes an empty cell, which threshold() reads back as 0, so unused bands survive the round
// trip.
QString thresholdText(int value)
{
    return value == 0 ? QString() : QLatin1Char('<') + QString::number(value);
}

int rowOfBand(int band)
{
    return DhwBandTable::kRows - 1 - band;
}

} // namespace

DhwBandTable::DhwBandTable()
{
    cells_[0] = {QStringLiteral("ДЕНЬ 6:00-23:00, град."), QStringLiteral("% СНЯТИЯ"),
                 QStringLiteral("НОЧЬ 23:00-6:00, град.")};
    cells_[rowOfBand(0)][1] = ColdWaterTariffText;
}

void DhwBandTable::fill(const DhwTemperatureBands &bands)
{
    for (int i = 0; i < DhwTemperatureBands::kBands; ++i) {
        const int row = rowOfBand(i);
        cells_[row][0] = thresholdText(bands.day[i]);
        // Band 0 is skipped because its cell holds the tariff text set by the constructor.
        if (i >= 1)
            cells_[row][1] = numfmt::floatToStrF(bands.percent[i], numfmt::FloatFormat::General, 7, 0);
        cells_[row][2] = thresholdText(bands.night[i]);
    }
}

int DhwBandTable::threshold(Cell at) const
{
    const QString &text = cells_[at.row][at.column];
    if (text.isEmpty())
        return 0;
    int value = 0;
    // The first character is dropped unchecked: "<45" gives 45.
    return numfmt::parseInt(text.mid(1), value) ? value : 0;
}

void DhwBandTable::storeInto(DhwTemperatureBands &bands) const
{
    for (int i = 0; i < DhwTemperatureBands::kBands; ++i) {
        const int row = rowOfBand(i);
        bands.day[i] = threshold(Cell{row, 0});
        // An empty or unreadable percent leaves the value already in bands.
        if (i >= 1 && !cells_[row][1].isEmpty()) {
            double percent = 0;
            if (numfmt::parseFloat(cells_[row][1], percent))
                bands.percent[i] = float(percent);
        }
        bands.night[i] = threshold(Cell{row, 2});
    }
}

void DhwBandTable::shiftThresholds(Cell at, int delta)
{
    for (int r = 1; r < kRows; ++r) {
        for (int c : {0, 2}) {
            // The cell at `at` is left to the caller, and empty cells stay empty, so unused bands
            // are not switched on. With delta 2, "<45" becomes "<47".
            if ((c == at.column && r == at.row) || cells_[r][c].isEmpty())
                continue;
            cells_[r][c] = QLatin1Char('<') + QString::number(threshold(Cell{r, c}) + delta);
        }
    }
}

std::optional<double> parseBandPercent(const QString &typed, bool *notNumber)
{
    if (notNumber)
        *notNumber = false;
    double value = 0;
    // Both decimal marks are read as the system's.
    if (!numfmt::parseFloat(typed.trimmed(), value)) {
        if (notNumber)
            *notNumber = true;
        return std::nullopt;
    }
    // Out of range returns none with notNumber still false, which lets the caller tell 120 from
    // "abc".
    if (value < 0 || value > 100)
        return std::nullopt;
    return value;
}

QString bandPercentCellText(const QString &typed)
{
    QString text = typed.trimmed();
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        text[dot] = QLatin1Char(',');
    return text;
}

std::optional<int> parseBandThreshold(const QString &typed)
{
    int value = 0;
    const QString t = typed.trimmed();
    bool ok = false;
    // No range is checked here: "-5" is accepted, while "45.5" and empty text give none.
    value = t.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString notAnIntegerText(const QString &typed)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(typed);
}

QString notAFloatText(const QString &typed)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(typed);
}

} // namespace ws
