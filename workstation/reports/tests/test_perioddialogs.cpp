// The calendar's double click and the period dialog's dates.
#include "workstation/archives/batchprocessing.h"
#include "workstation/reports/perioddialogs.h"

#include <gtest/gtest.h>

using namespace reports;

TEST(PeriodDialogs, TheOfferedPeriodFollowsTheStoredDay)
{
    const QDateTime march15(QDate(2024, 3, 15), QTime(9, 30));
    const struct {
        int day;
        QDate from, to;
    } cases[] = {{1, QDate(2024, 2, 1), QDate(2024, 2, 29)},
                 {0, QDate(2024, 2, 1), QDate(2024, 2, 29)},
                 {25, QDate(2024, 2, 15), QDate(2024, 3, 15)},
                 {2, QDate(2024, 2, 15), QDate(2024, 3, 15)}};
    for (const auto &c : cases) {
        const auto [from, to] = periodDialogDefaults(march15, c.day);
        EXPECT_EQ(from, c.from) << c.day;
        EXPECT_EQ(to, c.to) << c.day;
    }
    EXPECT_EQ(periodDateText(QDate(2024, 2, 29)), "29.02.24");
    // A month a day shorter: back to its last day.
    EXPECT_EQ(periodDialogDefaults(QDateTime(QDate(2024, 3, 31), QTime()), 25).first, QDate(2024, 2, 29));
}

TEST(PeriodDialogs, TheCalendarStartsFromTheEditOrThePreviousMonthsEdge)
{
    const QDateTime now(QDate(2024, 1, 10), QTime(8, 0));
    EXPECT_EQ(periodEditStartDate("05.01.24", true, now), QDate(2024, 1, 5));
    EXPECT_EQ(periodEditStartDate("", true, now), QDate(2023, 12, 1));
    EXPECT_EQ(periodEditStartDate("31.02.24", false, now), QDate(2023, 12, 31));
    EXPECT_EQ(ws::MonthEdgeDate(false, QDate(2023, 2, 3)), QDate(2023, 2, 28));
}

TEST(PeriodDialogs, ADoubleClickClosesUnlessTheMonthTurned)
{
    CalendarClicks onDay;
    onDay.monthShown();   // the calendar shows its month
    onDay.dayClicked();
    EXPECT_TRUE(onDay.doubleClickCloses());

    CalendarClicks onArrow;
    onArrow.dayClicked();
    onArrow.monthShown();   // the arrow turned the month
    EXPECT_FALSE(onArrow.doubleClickCloses());
    // The next click in the new month, then a double click: closes.
    onArrow.dayClicked();
    EXPECT_FALSE(onArrow.sameMonth());
    EXPECT_TRUE(onArrow.doubleClickCloses());
}
