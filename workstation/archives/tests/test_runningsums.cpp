// The readings of amount rows (ВИС.Т, KM-5) are the header's integrators less the
// amounts of the rows after: running sums of hundreds of amounts, kept in double so a
// row's reading is the meter's to the digit it shows (a float sum at 262154 steps by
// 0,0156 a row and drifts by whole units over a month of hours).
#include "decodefixture.h"

#include "workstation/archives/archivetablefile.h"
#include "workstation/archives/testsupport/testdump.h"

#include <QString>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>

using namespace archives;
using archives::testing::TestDump;
using archives::testing::TestRecord;

namespace {

constexpr int kM1 = 36, kQ = 57, kTp = 65;

// An hour of February 2024 of heat system 1 whose every amount is invalid but M1's and Q's.
TestRecord hourOf(int day, int h, float m1, float q)
{
    TestRecord r(day, 2, 24, h);
    for (int i = 6; i < 512; ++i)
        r.bytes[size_t(i)] = 0xFF;
    r.setFloat(kM1, m1);
    r.setFloat(kQ, q);
    return r;
}

// The reading after "/" of column `column` of a table line.
double readingOf(const QString &line, int column)
{
    return line.section(QLatin1Char(';'), column, column).section(QLatin1Char('/'), 1, 1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

TEST(RunningSums, EveryRowsReadingIsTheHeadersLessTheAmountsAfterIt)
{
    // ВИС.Т of meter 12345, heat system 1 only: M1 262154,66 and Q 8568,1846 at the
    // newest record's end; 28 days of hours of M1 10,0117 and Q 0,4411.
    TestDump d;
    d.model('T').schemes(40, 63, 63, 63);
    for (int k = 1; k < 4; ++k)
        d.configByte(338 + 151 * k + 119, 7);
    const float headerM1 = 262154.66f, headerQ = 8568.1846f, m1 = 10.0117f, q = 0.4411f;
    d.headerFloat(84, headerM1).headerFloat(80, headerQ);
    const int hours = 28 * 24;
    for (int day = 1; day <= 28; ++day)
        for (int h = 1; h <= 24; ++h)
            d.addRecord(0, hourOf(day, h, m1, q));
    DecodeFixture fx;
    ASSERT_TRUE(fx.decode(d).ok());
    QList<QByteArray> lines = DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(0, 0)]).split('\n');
    int row = 0;
    for (const QByteArray &bytes : lines.mid(8)) {
        const QString line = codepage::fromCp1251(bytes);
        if (line.section(QLatin1Char(';'), 1, 1) == QStringLiteral("Итого") || line.isEmpty())
            continue;
        ++row;
        const int after = hours - row;
        // Shown with four decimals, each row adding its amount as printed.
        EXPECT_NEAR(readingOf(line, 3), double(headerM1) - after * 10.0117, 0.000101) << line.toStdString();
        EXPECT_NEAR(readingOf(line, 2), double(headerQ) - after * 0.4411, 0.000101) << line.toStdString();
    }
    EXPECT_EQ(row, hours);
}

// The figures of a cell "amount/reading" in units of the last of `decimals` digits; no
// amount for " ----".
struct Units {
    std::optional<qint64> amount, reading;
};
Units unitsOf(const QString &cell, int decimals)
{
    const double unit = std::pow(10.0, decimals);
    auto parse = [unit](QString text, std::optional<qint64> &out) {
        bool ok = false;
        const double v = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok)
            out = std::llround(v * unit);
    };
    Units u;
    parse(cell.section(QLatin1Char('/'), 0, 0), u.amount);
    parse(cell.section(QLatin1Char('/'), 1, 1), u.reading);
    return u;
}

// Amounts that print rounded (M1 10,01174 as 10,0117, Q 0,44114 as 0,4411, Tp 0,98765
// as 0,99): every row of the hourly table and of the daily table of their sums reads
// the reading before it plus the amount it prints, to the digit, up to the header's
// integrators as they print; a day's "Итого" is the sum of its hours as they print, and
// its daily row shows that sum and the reading of its 24:00 hour. The unrounded sums ran
// 0,00004 of M1 an hour ahead of the printed amounts (0,0010 a day), and M1's readings
// showed eight significant digits (262154,66).
TEST(RunningSums, EveryReadingIsTheOneBeforePlusTheAmountAsPrinted)
{
    TestDump d;
    d.model('T').schemes(40, 63, 63, 63);
    for (int k = 1; k < 4; ++k)
        d.configByte(338 + 151 * k + 119, 7);
    d.headerFloat(84, 262154.66f).headerFloat(80, 8568.1846f).headerFloat(108, 500.0f);
    const int days = 3;
    for (int day = 1; day <= days; ++day)
        for (int h = 1; h <= 24; ++h) {
            TestRecord r = hourOf(day, h, 10.01174f, 0.44114f);
            r.setFloat(kTp, 0.98765f);
            d.addRecord(0, r);
        }
    DecodeFixture fx;
    ASSERT_TRUE(fx.decode(d).ok());
    struct Column {
        int index, decimals;
        const char *newest;   // the header's integrator as it prints
    };
    const Column columns[] = {{2, 4, "8568,1846"}, {3, 4, "262154,6563"}, {22, 2, "500,00"}};
    std::map<QString, std::array<qint64, 3>> dayTotals, dayEnds;
    for (const int kind : {0, 1}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const QList<QByteArray> lines = tableDataLines(DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[recordTableIndex(kind, 0)]));
        std::array<std::optional<qint64>, 3> before;
        std::array<qint64, 3> sums{};
        int rows = 0;
        for (const QByteArray &bytes : lines) {
            const QStringList cells = codepage::fromCp1251(bytes).split(QLatin1Char(';'));
            const QString date = cells.value(0), time = cells.value(1);
            for (size_t c = 0; c < std::size(columns); ++c) {
                const Units u = unitsOf(cells.value(columns[c].index), columns[c].decimals);
                if (time == QStringLiteral("Итого")) {
                    // The hourly day's total row: the sum of its printed hours.
                    EXPECT_EQ(u.amount.value_or(-1), sums[c]) << bytes.toStdString();
                    dayTotals[date][c] = sums[c];
                    sums[c] = 0;
                    continue;
                }
                ASSERT_TRUE(u.amount && u.reading) << bytes.toStdString();
                if (before[c]) {
                    EXPECT_EQ(*u.reading, *before[c] + *u.amount) << bytes.toStdString();
                }
                before[c] = u.reading;
                sums[c] += *u.amount;
                if (kind == 0 && time == QStringLiteral("24:00"))
                    dayEnds[date][c] = *u.reading;
                if (kind == 1) {
                    EXPECT_EQ(*u.amount, dayTotals[date][c]) << bytes.toStdString();
                    EXPECT_EQ(*u.reading, dayEnds[date][c]) << bytes.toStdString();
                }
            }
            rows += time != QStringLiteral("Итого");
        }
        EXPECT_EQ(rows, kind == 0 ? days * 24 : days);
        const QStringList newest = codepage::fromCp1251(lines.value(kind == 0 ? lines.size() - 2 : lines.size() - 1)).split(QLatin1Char(';'));
        for (const Column &c : columns)
            EXPECT_EQ(newest.value(c.index).section(QLatin1Char('/'), 1, 1), QString::fromLatin1(c.newest));
    }
}

} // namespace
