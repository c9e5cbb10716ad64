#pragma once
// The months a daily section of interval amounts (KM-5, ВИС.Т) holds whole, and what
// their days add up to. The meter's monthly record is a float of its own: at a month's
// size it holds fewer decimals than the daily rows print (7441,3530 against the days'
// 7441,3532), so a month's row that its days hold whole takes their sum as the daily
// table prints them: the monthly row and the daily statement's "Итого" of the month are
// one sum, to the last digit.
#include "protocol/sectiondamage.h"

#include <QDate>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <functional>
#include <map>

namespace archives {

struct MonthOfDays {
    std::array<double, 7> sums{};   // per amount slot: Q, M1, M2, M3, V1, V2, V3
    uint8_t wholeSlots = 0;         // a bit per slot every day of the month gave its own amount of
    int parts = 0;                  // the rows summed, each rounded as it prints
};

// Keyed year * 100 + month; the years a monthly table's rows hold (the yearly table's
// rows, amountrecords.h), year * 100 + 12; the days of hours, DayKey.
using MonthsOfDays = std::map<int, MonthOfDays>;

// The months of a decided daily section of heat system `system` whose every day has
// one record with a good date, and no record with a damaged date gave its row more: per
// slot, the sum of the days' amounts as their rows print them (a slot whose amount a
// day lacks, or holds damaged, is not whole).
// A day its hours hold whole (`daysOfHours`, where its own amount tells the same) counts
// the sum of its hours.
MonthsOfDays SumMonthsOfDays(const uint8_t *records, qint64 count, const protocol::SectionDamage &damage, int system,
                             const MonthsOfDays *daysOfHours = nullptr);

// The days of a decided hourly section whose hours have one record each with a good date
// (an hour without a record is one the meter stood), keyed by DayKey, as
// SumMonthsOfDays. Where a daily record's own amount tells their sum, its row prints the
// sum of the hours as they print: the hourly day's "Итого" and its daily row are one sum,
// and the hourly and daily tables read alike at every day's end, to the digit.
// `givesNoRow`: the records with damaged dates whose amounts no row takes (a 24:00 row
// made of its daily record holds them), which leave the day after them whole.
using RecordsGivingNoRow = std::function<bool(qint64)>;
MonthsOfDays SumDaysOfHours(const uint8_t *records, qint64 count, const protocol::SectionDamage &damage, int system,
                            const RecordsGivingNoRow &givesNoRow = {});

// Whether a record with a damaged date lies between stored places a and b (exclusive):
// its amounts went into the later good record's row.
bool DateDamagedBetween(const protocol::SectionDamage &damage, qint64 a, qint64 b);

// A day's key in the days of hours: year * 10000 + month * 100 + day.
int DayKey(const QDate &day);

// Whether a monthly (or yearly) record's own amount `month` tells what the printed sum
// of its `parts` days (or months) does, to the precision both hold: a step of its
// float, and half a unit of each part's last digit. A damaged amount (a spike, a zero,
// a step back) does not.
bool MonthTellsItsDays(float month, double daysSum, int parts);

// An amount as a row prints it: 4 decimals.
double AsADailyRowPrintsIt(double amount);

} // namespace archives
