// The fast cell numbers give what the number module gives, value for value.
#include "platform/numformat.h"
#include "workstation/archives/fastnumbers.h"

#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>

using archives::FormatDecimals;

TEST(FastNumbers, AgreeWithTheNumberModule)
{
    const double fixed[] = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 2.675, 1.005, 0.125, -0.001, 10.5, 104.0, 1234.5,
                            99.995, 999999.99995, 0.00005, -0.00005, 1e-9, 123456789.123, 1e11, 7320.0 / 104.0,
                            4680.0 / 93.0, 20.06196, double(2.675f), double(0.1f), double(1098.5f) - double(1000.0f)};
    for (double x : fixed)
        for (int d = 0; d <= 6; ++d) {
            const QString pattern = d == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(d, QLatin1Char('0'));
            EXPECT_EQ(FormatDecimals(x, d).toStdString(), numfmt::formatFloat(pattern, x).toStdString()) << x << " " << d;
        }
    QRandomGenerator rng(12345);
    for (int i = 0; i < 200000; ++i) {
        const int magnitude = int(rng.bounded(14)) - 6;
        double x = (rng.generateDouble() - 0.3) * std::pow(10.0, magnitude);
        if (i % 3 == 0)
            x = double(float(x));   // meter values come in single precision
        if (i % 5 == 0)
            x = std::round(x * 1000.0) / 1000.0 + 0.0005;   // near ties
        const int d = int(rng.bounded(6));
        const QString pattern = d == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(d, QLatin1Char('0'));
        ASSERT_EQ(FormatDecimals(x, d).toStdString(), numfmt::formatFloat(pattern, x).toStdString())
            << std::hexfloat << x << " " << d;
    }
}

TEST(FastNumbers, PatternDecimals)
{
    EXPECT_EQ(archives::PatternDecimals(QStringLiteral("0")), 0);
    EXPECT_EQ(archives::PatternDecimals(QStringLiteral("0.000")), 3);
    EXPECT_EQ(archives::PatternDecimals(QStringLiteral("#0.0")), -1);
    EXPECT_EQ(archives::PatternDecimals(QStringLiteral("0.")), -1);
    EXPECT_EQ(archives::PatternDecimals(QStringLiteral("0.0#")), -1);
}
