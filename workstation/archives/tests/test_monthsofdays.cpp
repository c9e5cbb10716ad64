// A KM-5 month its daily section holds whole: its row takes the days' sum as the daily
// rows print them, where the meter's monthly float tells the same to its own precision.
#include "workstation/archives/monthsofdays.h"

#include <gtest/gtest.h>

using namespace archives;

namespace {

TEST(MonthsOfDays, ADayIsSummedAsItsRowPrintsIt)
{
    const struct {
        double amount, printed;
    } cases[] = {
        {240.28519, 240.2852},
        {10.61054, 10.6105},
        {12345.67891, 12345.6789},  // 4 decimals at any size, as the cell prints it
        {0.000049, 0.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(AsADailyRowPrintsIt(c.amount), c.printed) << c.amount;
}

TEST(MonthsOfDays, AMonthlyRecordTellsItsDaysToThePrecisionBothHold)
{
    const struct {
        const char *what;
        float month;
        double days;
        bool tells;
    } cases[] = {
        // float(7441.353) steps by 0,00049; 31 days' last digits by up to 0,00155.
        {"the demo's December M1", 7441.353f, 7441.3532, true},
        {"Q, a unit of the fourth decimal", 306.2275f, 306.2276, true},
        {"off by more than both", 7441.353f, 7441.3572, false},
        {"the zero mark of a damaged record", 0.0f, 7441.3532, false},
        {"a spike", 744135.3f, 7441.3532, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MonthTellsItsDays(c.month, c.days, 31), c.tells) << c.what;
}

} // namespace
