// The readings of amount rows (ВИС.Т, KM-5) are the header's integrators less the
// amounts of the rows after: running sums of hundreds of amounts, kept in double so a
// row's reading is the meter's to the digit it shows (a float sum at 262154 steps by
// 0,0156 a row and drifts by whole units over a month of hours).
#include "decodefixture.h"

#include "workstation/archives/archivetablefile.h"
#include "workstation/archives/testsupport/testdump.h"

#include <QString>
#include <cmath>

using namespace archives;
using archives::testing::TestDump;
using archives::testing::TestRecord;

namespace {

constexpr int kM1 = 36, kQ = 57;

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
        // Shown to 8 significant digits: M1 to 0,01, Q to 0,0001.
        EXPECT_NEAR(readingOf(line, 3), double(headerM1) - after * double(m1), 0.0101) << line.toStdString();
        EXPECT_NEAR(readingOf(line, 2), double(headerQ) - after * double(q), 0.000101) << line.toStdString();
    }
    EXPECT_EQ(row, hours);
}

} // namespace
