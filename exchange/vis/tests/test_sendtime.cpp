// Send times, the text splitter and the heat-system names.
#include "exchange/vis/sendtime.h"

#include <gtest/gtest.h>

using namespace exchange::vis;

TEST(Split, DropsEmptyParts)
{
    EXPECT_EQ(Split(QStringLiteral("24-05-17 09-05-03"), QLatin1Char(' ')),
              (QStringList{"24-05-17", "09-05-03"}));
    // Leading, doubled and trailing separators all yield nothing, so seven characters leave just
    // two parts.
    EXPECT_EQ(Split(QStringLiteral("--a--b-"), QLatin1Char('-')), (QStringList{"a", "b"}));
    // Only the newline divides here. A key with an empty value is still a non-empty part, so
    // "VIS_login=" survives whole.
    EXPECT_EQ(Split(QStringLiteral("VIS_login=\nVIS_password=x"), QLatin1Char('\n')),
              (QStringList{"VIS_login=", "VIS_password=x"}));
    EXPECT_TRUE(Split(QStringLiteral("   "), QLatin1Char(' ')).isEmpty());
    EXPECT_TRUE(Split(QString(), QLatin1Char(' ')).isEmpty());
}

TEST(SendTime, WrittenWithTwoDigitsAndDashes)
{
    EXPECT_EQ(formatSendTime(QDateTime(QDate(2024, 5, 17), QTime(9, 5, 3))), QStringLiteral("24-05-17 09-05-03"));
    // The 999 ms are cut off, not rounded: rounding up would carry 23:59:00.999 to 23-59-01.
    EXPECT_EQ(formatSendTime(QDateTime(QDate(2030, 12, 1), QTime(23, 59, 0, 999))),
              QStringLiteral("30-12-01 23-59-00"));
}

TEST(SendTime, ReadsBackAndLimitsEveryField)
{
    struct Case {
        const char *text;
        QDateTime expected;
    };
    // Years below 100 count from 2000, while 100 stays as written. The day is limited after the
    // month, against that month's real length: 24-02-31 becomes 29 February, 2023-02-30 the 28th.
    // A missing day counts 0 and is raised to 1.
    const Case cases[] = {
        {"24-05-17 09-05-03", QDateTime(QDate(2024, 5, 17), QTime(9, 5, 3))},
        {"", neverSent()},
        {"7", neverSent()},
        // Missing numbers and words count 0, then every field is limited.
        {"24-05", QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {"24-13-40 25-61-61", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))},
        {"24-02-31 1", QDateTime(QDate(2024, 2, 29), QTime(1, 0))},
        {"2023-02-30 1-2-3", QDateTime(QDate(2023, 2, 28), QTime(1, 2, 3))},
        {"12000-1-1", QDateTime(QDate(9999, 1, 1), QTime(0, 0))},
        {"100-0-0", QDateTime(QDate(100, 1, 1), QTime(0, 0))},
        // Blanks and dashes in runs split like single ones; further words are ignored.
        {"  24--05-17   09-05-03 extra", QDateTime(QDate(2024, 5, 17), QTime(9, 5, 3))},
    };
    for (const Case &c : cases) {
        QDateTime t;
        ASSERT_TRUE(ParseSendTime(QString::fromUtf8(c.text), &t)) << c.text;
        EXPECT_EQ(t, c.expected) << c.text;
    }
}

TEST(SendTime, ANumberThatIsNotDecimalDoesNotRead)
{
    for (const char *text : {"24-ab-17 09-05-03", "24-05-17 09-0x5-03", "24-05-17 9999999999-0-0", "yy-mm-dd"}) {
        // A preset value shows that a failed read leaves the caller's variable untouched.
        // 9999999999 overflows a 32-bit int, so it fails instead of being limited to hour 23.
        QDateTime t(QDate(2000, 1, 1), QTime(0, 0));
        EXPECT_FALSE(ParseSendTime(QString::fromUtf8(text), &t)) << text;
        EXPECT_EQ(t, QDateTime(QDate(2000, 1, 1), QTime(0, 0))) << text;
    }
}

TEST(SendTime, DifferencesIgnoreTimeZones)
{
    // Central European clocks skip from 02:00 to 03:00 on this date. Elapsed time there would be
    // one hour, but the wall-clock difference must stay two, 7200000 ms.
    const QDateTime a(QDate(2024, 3, 31), QTime(1, 30));
    const QDateTime b(QDate(2024, 3, 31), QTime(3, 30));
    EXPECT_EQ(naiveMsBetween(a, b), 2 * 3600 * 1000);
    EXPECT_EQ(naiveMsBetween(b, a), -2 * 3600 * 1000);
    // The result is second minus first, so the never-sent mark has to lie before real send times.
    EXPECT_GT(naiveMsBetween(neverSent(), a), 0);
}

TEST(SystemName, ByKind)
{
    // The index is the kind. Kinds 0 and 6 have no name, and 13 lies just past the last named one.
    const QStringList names = {"", "ГВС", "СВТ", "СВХ", "ХВС", "ЦО", "", "ГВС тупиковое", "Расходомер",
                               "ТС1", "ТС2", "ТС3", "ТС4", ""};
    for (int kind = 0; kind < names.size(); ++kind)
        EXPECT_EQ(heatSystemName(kind), names.at(kind)) << kind;
    EXPECT_EQ(heatSystemName(-1), QString());
}
