#pragma once
// The months a daily section of interval amounts (KM-5, ВИС.Т) holds whole, and what
// their days add up to. The meter's monthly record is a float of its own: at a month's
// size it holds fewer decimals than the daily rows print (7441,3530 against the days'
// 7441,3532), so a month's row that its days hold whole takes their sum as the daily
// table prints them: the monthly row and the daily statement's "Итого" of the month are
// one sum, to the last digit.
#include "protocol/sectiondamage.h"

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <map>

namespace archives {

struct MonthOfDays {
    std::array<double, 7> sums{};   // per amount slot: Q, M1, M2, M3, V1, V2, V3
    uint8_t wholeSlots = 0;         // a bit per slot every day of the month gave its own amount of
    int parts = 0;                  // the rows summed, each rounded as it prints
};

// Keyed year * 100 + month; the years a monthly table's rows hold (the yearly table's
// rows, amountrecords.h), year * 100 + 12.
using MonthsOfDays = std::map<int, MonthOfDays>;

// The months of a decided daily section of heat system `system` whose every day has
// one record with a good date, and no record with a damaged date gave its row more: per
// slot, the sum of the days' amounts as their rows print them (a slot whose amount a
// day lacks, or holds damaged, is not whole).
MonthsOfDays SumMonthsOfDays(const uint8_t *records, qint64 count, const protocol::SectionDamage &damage, int system);

// Whether a monthly (or yearly) record's own amount `month` tells what the printed sum
// of its `parts` days (or months) does, to the precision both hold: a step of its
// float, and half a unit of each part's last digit. A damaged amount (a spike, a zero,
// a step back) does not.
bool MonthTellsItsDays(float month, double daysSum, int parts);

// An amount as a row prints it: 4 decimals.
double AsADailyRowPrintsIt(double amount);

} // namespace archives
