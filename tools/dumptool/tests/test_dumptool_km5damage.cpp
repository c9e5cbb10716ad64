// One damaged daily record of a real KM-5 dump (the simulated meter's season, as the
// exchange program stores it) costs its own row, never a total: December's daily
// statement of each damaged copy is read back with pdftotext, and its table total,
// its readings block and its time balance are held against the undamaged dump's.
#include "protocol/dumpbytes.h"
#include "simulators/km5.h"

#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

QString pdfText(const QString &pdf)
{
    return runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, 30000).out;
}

// "1 234,5678" -> 1234.5678
double numberOf(QString text)
{
    text.remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.'));
    return text.toDouble();
}

QList<double> numbersOf(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("-?\\d+(?:,\\d+)?"));
    QList<double> found;
    for (auto it = number.globalMatch(text); it.hasNext();)
        found << numberOf(it.next().captured(0));
    return found;
}

// What a daily statement of a KM-5 heat system (columns Q, M1, t1, t2, t1-t2, P1, P2,
// Tp) says: its table's total row, the readings at the period's end and start and
// their growth (Q, M1, Tp), and the time balance's Тотч.
struct Statement {
    QList<double> total;                 // Q, M1, t1, t2, t1-t2, P1, P2, Tp, НС
    QList<double> end, start, growth;    // Q, M1, Tp
    double hours = -1;                   // Тотч.
    QString maximum;                     // the maximum hourly flow's line
    QStringList days;                    // the table's day rows as printed
};

Statement readStatement(const QString &text)
{
    Statement s;
    static const QRegularExpression day(QStringLiteral("^\\s*\\d\\d\\.\\d\\d\\.\\d\\d\\s"));
    static const QRegularExpression reading(QStringLiteral("^\\s*\\d\\d\\.\\d\\d\\.\\d\\d\\s+(24:00|0:00)\\s+(.*)$"));
    static const QRegularExpression balance(QStringLiteral("^\\s*([\\d ]+,\\d\\d) ="));
    int totals = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("Итого"))) {
            // The readings' growth line carries the legend's words after its numbers.
            const QList<double> numbers = numbersOf(trimmed.mid(5).section(QStringLiteral("  П"), 0, 0));
            if (totals++ == 0)
                s.total = numbers.mid(0, 9);
            else
                s.growth = numbers.mid(0, 3);
        } else if (const QRegularExpressionMatch m = reading.match(line); m.hasMatch()) {
            (m.captured(1) == QLatin1String("24:00") ? s.end : s.start) = numbersOf(m.captured(2)).mid(0, 3);
        } else if (trimmed.startsWith(QStringLiteral("Максимальный часовой расход"))) {
            s.maximum = trimmed.simplified();
        } else if (const QRegularExpressionMatch b = balance.match(line); b.hasMatch()) {
            s.hours = numberOf(b.captured(1));
        } else if (totals == 0 && day.match(line).hasMatch()) {
            s.days << trimmed;
        }
    }
    return s;
}

// The daily record of `date` in a dump's daily section, changed by `spoil`.
bool spoilDailyRecord(QByteArray &dump, int day, int month, int year2, const std::function<void(uint8_t *)> &spoil)
{
    auto *bytes = reinterpret_cast<uint8_t *>(dump.data());
    const uint32_t offset = protocol::le::getU32(bytes + 40), count = protocol::le::getU32(bytes + 44);
    for (uint32_t r = 0; r < count; ++r) {
        uint8_t *record = bytes + offset + 512 * r;
        if (record[0] == day && record[1] == month && record[2] == year2) {
            spoil(record);
            return true;
        }
    }
    return false;
}

constexpr int kTpAt = 65;   // heat system 1's operating time in a record

class Km5Damage : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString root;
    QByteArray healthy;

    void SetUp() override
    {
        root = tmp.filePath(QStringLiteral("Veltrano"));
        ASSERT_TRUE(makeToolInstallation(root));
        // The demo's KM-5: a heating season from 01.10.25, read on 20.01.26.
        sim::Km5Meter meter(33333333);
        QString error;
        ASSERT_TRUE(meter.configure({{"clock", "20.01.26 10:30:00"}, {"season", "01.10.25"}}, &error))
            << error.toStdString();
        healthy = meter.expectedDump({});
    }

    // The daily statement of `dump` over from..to, and what dumptool said on stderr.
    Statement statement(const QByteArray &dump, const QString &name, const QString &from = QStringLiteral("01.12.25"),
                        const QString &to = QStringLiteral("31.12.25"), QString *err = nullptr)
    {
        const QString path = tmp.filePath(name + QStringLiteral(".km5")), pdf = tmp.filePath(name + QStringLiteral(".pdf"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dump);
        f.close();
        const ToolRun r = runDumptool({QStringLiteral("statement"), path, QStringLiteral("--kind"), QStringLiteral("daily"),
                                       QStringLiteral("--from"), from, QStringLiteral("--to"), to,
                                       QStringLiteral("--root"), root, QStringLiteral("--pdf"), pdf});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        if (err)
            *err = r.err;
        return readStatement(pdfText(pdf));
    }
};

// Two figures of one statement agree to the printed digits and the float sums behind them.
void expectClose(double a, double b, const char *what)
{
    EXPECT_NEAR(a, b, 0.01 + 1e-5 * std::abs(b)) << what;
}

// The table agrees with its readings block, and the time balance stays within the
// period's hours.
void expectBalanced(const Statement &s, double periodHours)
{
    ASSERT_EQ(s.total.size(), 9);
    ASSERT_EQ(s.growth.size(), 3);
    expectClose(s.total[0], s.growth[0], "Q: table against readings");
    expectClose(s.total[1], s.growth[1], "M1: table against readings");
    expectClose(s.total[7], s.growth[2], "Tp: table against readings");
    EXPECT_GT(s.hours, 0.0);
    EXPECT_LE(s.hours, periodHours);
    // A day counts its own 24 hours at most, and those of the rows without values just
    // before it (a spoiled day's hours go with its amounts into the next row).
    double dayHours = 24.0;
    for (const QString &day : s.days) {
        const QList<double> numbers = numbersOf(day.mid(8));
        if (numbers.size() >= 8) {
            EXPECT_LE(numbers[7], dayHours) << day.toStdString();
            dayHours = 24.0;
        } else {
            dayHours += 24.0;
        }
    }
}

} // namespace

TEST_F(Km5Damage, OneSpoiledDayLeavesTheLaterReadingsAndTheTotalsAsTheMeterMeasuredThem)
{
    const Statement undamaged = statement(healthy, QStringLiteral("healthy"));
    ASSERT_EQ(undamaged.days.size(), 31);
    expectBalanced(undamaged, 744);
    ASSERT_EQ(undamaged.end.size(), 3);
    EXPECT_DOUBLE_EQ(undamaged.hours, 744);

    // Records the walk skips for their date or time. Where their amounts are still
    // there the next day's row counts them, so the month's totals and both readings
    // are the meter's; where they are gone (all zero, all 0xFF) the readings after
    // them stay the header's and the table still totals its readings block.
    const struct {
        const char *name;
        bool amountsKept;
        std::function<void(uint8_t *)> spoil;
    } cases[] = {
        {"hour byte 0", true, [](uint8_t *r) { r[3] = 0; }},
        {"hour byte 25", true, [](uint8_t *r) { r[3] = 25; }},
        {"minute 61", true, [](uint8_t *r) { r[4] = 61; }},
        {"day 0", true, [](uint8_t *r) { r[0] = 0; }},
        {"day 32", true, [](uint8_t *r) { r[0] = 32; }},
        {"month 13", true, [](uint8_t *r) { r[1] = 13; }},
        {"all zero", false, [](uint8_t *r) { std::fill(r, r + 512, uint8_t(0)); }},
        {"all 0xFF", false, [](uint8_t *r) { std::fill(r, r + 512, uint8_t(0xFF)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray dump = healthy;
        ASSERT_TRUE(spoilDailyRecord(dump, 10, 12, 25, c.spoil));
        const Statement s = statement(dump, QStringLiteral("spoiled"));
        expectBalanced(s, 744);
        ASSERT_EQ(s.end.size(), 3);
        EXPECT_EQ(s.end, undamaged.end);
        // The row after the spoiled day counts two days: its flow is per day.
        EXPECT_EQ(s.maximum, undamaged.maximum);
        // 10.12 is a row without values; its operating time goes into the next row with
        // its amounts, unless it is gone with them.
        EXPECT_TRUE(s.days.value(9).startsWith(QStringLiteral("10.12.25        ----"))) << s.days.value(9).toStdString();
        EXPECT_DOUBLE_EQ(s.total[7], c.amountsKept ? 744 : 720);
        if (!c.amountsKept)
            continue;
        ASSERT_EQ(s.start.size(), 3);
        for (int i = 0; i < 2; ++i) {
            // The start is the end less the month's amounts, which float sums give a few
            // steps apart.
            expectClose(s.start[i], undamaged.start[i], "the month's start");
            expectClose(s.total[i], undamaged.total[i], "the month's growth");
        }
    }
}

TEST_F(Km5Damage, AnInvalidOrHugeOperatingTimeCostsOnlyThatValue)
{
    const Statement undamaged = statement(healthy, QStringLiteral("healthy"));
    ASSERT_EQ(undamaged.days.size(), 31);
    {
        SCOPED_TRACE("invalid Tp");
        QByteArray dump = healthy;
        ASSERT_TRUE(spoilDailyRecord(dump, 30, 12, 25, [](uint8_t *r) { std::fill(r + kTpAt, r + kTpAt + 4, uint8_t(0xFF)); }));
        const Statement s = statement(dump, QStringLiteral("tpinvalid"));
        expectBalanced(s, 744);
        // The day keeps its heat and mass; only its Tp is "----".
        expectClose(s.total[0], undamaged.total[0], "Q");
        expectClose(s.total[1], undamaged.total[1], "M1");
        // A day without a known operating time enters no mean, nor its mass their
        // weights: t1 and t2 are the other days' means weighted by M1, P1 and P2 the
        // other days' 6,0 and 4,5.
        double mass = 0, t1 = 0, t2 = 0;
        for (const QString &day : s.days) {
            const QList<double> n = numbersOf(day.mid(8));
            if (n.size() < 8)
                continue;
            mass += n[1], t1 += n[1] * n[2], t2 += n[1] * n[3];
        }
        expectClose(s.total[2], t1 / mass, "t1");
        expectClose(s.total[3], t2 / mass, "t2");
        EXPECT_EQ(s.total.mid(5, 2), undamaged.total.mid(5, 2));
        ASSERT_EQ(s.days.size(), 31);
        EXPECT_EQ(s.days[29].section(QLatin1Char(' '), 1).simplified(),
                  undamaged.days[29].section(QLatin1Char(' '), 1).simplified().section(QLatin1Char(' '), 0, 6)
                      + QStringLiteral(" ----"));
        EXPECT_DOUBLE_EQ(s.total[7], 720);
        EXPECT_EQ(s.end, undamaged.end);
    }
    {
        SCOPED_TRACE("Tp of 1024 h");
        QByteArray dump = healthy;
        ASSERT_TRUE(spoilDailyRecord(dump, 10, 12, 25, [](uint8_t *r) { protocol::le::putFloat(r + kTpAt, 1024.0f); }));
        const Statement s = statement(dump, QStringLiteral("tphuge"));
        expectBalanced(s, 744);
        EXPECT_EQ(s.total, undamaged.total);
        EXPECT_EQ(s.end, undamaged.end);
    }
}

TEST_F(Km5Damage, ADayWithoutIts2400RecordKeepsItsRowAndItsMeans)
{
    const Statement undamaged = statement(healthy, QStringLiteral("healthy"));
    QByteArray dump = healthy;
    ASSERT_TRUE(spoilDailyRecord(dump, 10, 12, 25, [](uint8_t *r) { r[3] = 23; }));
    const Statement s = statement(dump, QStringLiteral("no2400"));
    expectBalanced(s, 744);
    EXPECT_EQ(s.days, undamaged.days);
    EXPECT_EQ(s.total, undamaged.total);
}

TEST_F(Km5Damage, AStatementFromTheTablesFirstDayStartsFromTheReadingBeforeIt)
{
    const Statement s = statement(healthy, QStringLiteral("season"), QStringLiteral("01.10.25"), QStringLiteral("31.12.25"));
    expectBalanced(s, 92 * 24);
    ASSERT_EQ(s.start.size(), 3);
    EXPECT_GT(s.start[0], 0.0);
    EXPECT_GT(s.start[2], 0.0);
}

TEST_F(Km5Damage, ADailyCountIntoTheNextSectionIsCutThereAndSaidSo)
{
    QByteArray dump = healthy;
    auto *bytes = reinterpret_cast<uint8_t *>(dump.data());
    const uint32_t daily = protocol::le::getU32(bytes + 44);
    protocol::le::putU32(bytes + 44, daily + 40);
    QString err;
    const Statement s = statement(dump, QStringLiteral("runson"), QStringLiteral("01.12.25"), QStringLiteral("31.12.25"), &err);
    expectBalanced(s, 744);
    EXPECT_TRUE(err.contains(QStringLiteral("архив обрезан")) && err.contains(QStringLiteral("суточных %1 из %2").arg(daily).arg(daily + 40)))
        << err.toStdString();
    EXPECT_EQ(s.total, statement(healthy, QStringLiteral("healthy")).total);

    // A negative count is said as the number it is, and no day is read for it.
    protocol::le::putU32(bytes + 44, uint32_t(-5));
    const QString path = tmp.filePath(QStringLiteral("negative.km5"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dump);
    f.close();
    const ToolRun r = runDumptool({QStringLiteral("statement"), path, QStringLiteral("--kind"), QStringLiteral("daily"),
                                   QStringLiteral("--from"), QStringLiteral("01.12.25"), QStringLiteral("--to"),
                                   QStringLiteral("31.12.25"), QStringLiteral("--root"), root, QStringLiteral("--pdf"),
                                   tmp.filePath(QStringLiteral("negative.pdf"))});
    EXPECT_TRUE(r.err.contains(QStringLiteral("суточных 0 из -5"))) << r.err.toStdString();
}
