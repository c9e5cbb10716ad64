#pragma once
// A KM-5 meter with a metering story, and the hourly table its dump decodes into,
// derived by hand: ten hours 5:00 to 14:00 of 05.03.21, each Q 0,25, M1 2, M2 1,5,
// V1 2, Tp 1; the meter's totals Q 100, M1 1000, M2 800, Tp 500 (its volume total,
// item 4, is 0: below the records' amounts, so no V1 reading is known).
#include "platform/codepage.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

inline QMap<QString, QString> Km5StorySettings()
{
    return {{"clock", "05.03.21 14:07:00"},
            {"hourly", "10/100"},
            {"story", "0.25,2,1.5,2,70,50,6,5,-5"},
            {"totals", "100,1000,800,0,500,0,0"}};
}

// The same settings as "key = value" lines of a scenario's device.
inline QString Km5StoryScenarioLines()
{
    QString text;
    const QMap<QString, QString> settings = Km5StorySettings();
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        text += it.key() + QStringLiteral(" = ") + it.value() + QLatin1Char('\n');
    return text;
}

inline void ExpectKm5StoryHourlyTable(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Header block, column line, hours 1-4 filled, ten records, the day's total row.
    ASSERT_EQ(lines.size(), 8 + 4 + 10 + 1 + 1);
    const auto cells = [&](int line) { return codepage::fromCp1251(lines[line]).split(QLatin1Char(';')); };
    // Before the oldest record: the totals less ten hours.
    const QStringList first = cells(12), newest = cells(21);
    EXPECT_EQ(first.mid(0, 5), (QStringList{"05.03.21", "5:00", "0,2500/97,7500", "2,0000/982,0000", "1,5000/786,5000"}));
    EXPECT_EQ(first.value(8), QStringLiteral("2,0000/ ----"));
    EXPECT_EQ(first.value(22), QStringLiteral("1,00/491,00"));
    // The newest row shows the header's totals.
    EXPECT_EQ(newest.mid(0, 5), (QStringList{"05.03.21", "14:00", "0,2500/100,0000", "2,0000/1000,0000", "1,5000/800,0000"}));
    EXPECT_EQ(newest.value(8), QStringLiteral("2,0000/ ----"));
    EXPECT_EQ(newest.value(13), QStringLiteral("70,00"));
    EXPECT_EQ(newest.value(22), QStringLiteral("1,00/500,00"));
    // The day's totals: ten hours, Q with its rows' four decimals.
    EXPECT_EQ(cells(22).mid(0, 5), (QStringList{"05.03.21", "Итого", "2,5000", "20,0000", "15,0000"}));
}
