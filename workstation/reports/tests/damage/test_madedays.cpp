// A day the daily chain lacks (its date spoilt, its record lost) gets a row made of its
// hour's 24:00 record or of the month's record ending with it. What those records tell
// of the day, the made row shows as the undamaged dump's row: its amounts, hours, marks
// and the time balance's terms; its means where the day's hourly records exist (a day's
// mean is its hours' mean, each hour the meter wrote a record of counting once), so the
// period's "Среднее" row is the undamaged one's. A month's record tells no day's means:
// the row shows none and the period's means leave it out.
#include "workstation/reports/tests/damage/dumpstatements.h"

#include <string>
#include <tuple>
#include <vector>

namespace reports::testing {
namespace {

class MadeDays : public DumpStatements {
protected:
    // The daily statement of `dump` from `from` to `to` with every column of amounts,
    // means, hours and marks shown and the "Среднее" row.
    void meansStatement(const QByteArray &dump, bool sa94, const QString &from, const QString &to)
    {
        state.settings.form.F_Srednee = true;
        decode(dump, sa94 ? QStringLiteral("24680135.dvz") : QStringLiteral("11111111.dvz"), ReportKind::Daily);
        showColumns({col::Date, col::Q, col::M1, col::M2, col::V1, col::V2, col::Tp, col::Faults, col::T1, col::T2,
                     col::T3, col::T4, col::T1MinusT2, col::TAtm, col::P1, col::P2, col::P3});
        ASSERT_EQ(run(from, to), 0);
    }
    // The cells of the row dated `date`, or of the row named so ("Среднее"), of `columns`.
    QStringList rowCells(const QString &date, const std::vector<int> &columns) const
    {
        const ReportGrid &g = w.grid(GridId::Report);
        QStringList out;
        for (int r = 0; r < g.rowCount() && out.isEmpty(); ++r)
            if (g.cell(Cell{r, col::Date}) == date)
                for (int c : columns)
                    out << g.cell(Cell{r, c}).trimmed();
        return out;
    }
};

std::vector<int> meanColumns()
{
    std::vector<int> out;
    for (int c = col::FirstMean; c <= col::LastMean; ++c)
        out.push_back(c);
    out.push_back(col::T1MinusT2);
    return out;
}

TEST_F(MadeDays, AMadeRowShowsTheUndamagedRowsHoursMarksAndMeans)
{
    const struct {
        const char *name;
        bool sa94;
        std::function<void(DumpEditor &)> spoil;
        const char *day, *from, *to;
        const char *marks;   // the undamaged row's, as the made row must show them
        bool meansKnown;     // the day's hourly records tell them
    } cases[] = {
        // 3 h without a record (power off) and 4 h of flow beyond its bound: "ПР" (it showed "ФР").
        {"SA-94 06.03.22, a power cut", true, SpoiltRecords({{1, 6, 3, 22}}, false), "06.03.22", "01.03.22", "13.03.22", "ПР",
         true},
        // 6 h whose records tell no operating time: "Ф".
        {"SA-94 02.03.22, a fault", true, SpoiltRecords({{1, 2, 3, 22}}, false), "02.03.22", "01.03.22", "13.03.22", "Ф", true},
        {"SA-94 28.02.22, its hour telling", true, SpoiltRecords({{1, 28, 2, 22}}, false), "28.02.22", "20.02.22", "05.03.22", "",
         true},
        {"SA-94 28.02.22 and its hour, February telling", true, SpoiltRecords({{1, 28, 2, 22}, {0, 28, 2, 22}}, true),
         "28.02.22", "20.02.22", "05.03.22", "", false},
        {"Dravel 31.12.25, its hour telling", false, SpoiltRecords({{1, 31, 12, 25}}, true), "31.12.25", "25.12.25", "05.01.26",
         "", true},
        {"Dravel 30.11.25, November telling", false, SpoiltRecords({{1, 30, 11, 25}}, false), "30.11.25", "25.11.25", "05.12.25",
         "", false},
    };
    const std::vector<int> amounts{col::Q, col::M1, col::M2, col::V1, col::V2, col::Tp, col::Faults};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray healthy = c.sa94 ? sa94YearDump() : demoDravelDump();
        ASSERT_FALSE(healthy.isEmpty());
        DumpEditor d{healthy};
        c.spoil(d);
        const QString day = QString::fromUtf8(c.day), from = QString::fromUtf8(c.from), to = QString::fromUtf8(c.to);
        meansStatement(healthy, c.sa94, from, to);
        const QStringList healthyRow = rowCells(day, amounts), healthyMeans = rowCells(day, meanColumns());
        const QStringList healthyPeriodMeans = rowCells(QStringLiteral("Среднее"), meanColumns());
        const std::vector<double> healthyBalance = balanceTerms(doc());
        ASSERT_EQ(healthyPeriodMeans.size(), healthyMeans.size());
        ASSERT_EQ(healthyRow.value(6).toStdString(), c.marks);
        meansStatement(d.bytes, c.sa94, from, to);
        EXPECT_EQ(rowCells(day, amounts).join(QLatin1Char(' ')).toStdString(), healthyRow.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(balanceTerms(doc()), healthyBalance);
        const QStringList means = rowCells(day, meanColumns());
        ASSERT_EQ(means.size(), healthyMeans.size());
        if (c.meansKnown) {
            EXPECT_EQ(means.join(QLatin1Char(' ')).toStdString(), healthyMeans.join(QLatin1Char(' ')).toStdString());
            EXPECT_EQ(rowCells(QStringLiteral("Среднее"), meanColumns()).join(QLatin1Char(' ')).toStdString(),
                      healthyPeriodMeans.join(QLatin1Char(' ')).toStdString());
            continue;
        }
        // No section tells the day's means: none, and the period's means are its other days'.
        for (const QString &m : means) {
            double v = 0;
            EXPECT_FALSE(numfmt::parseFloat(m, v)) << m.toStdString();
        }
    }
}

// An hour of the made day whose record is spoilt held an operating time and means none
// can tell, and is no power cut: the made row shows no operating time and no means, the
// hours without a record "П" and its flow hours "Р" as the undamaged row; the next day's
// row counts the two days' operating time, so the period balances as undamaged. SA-94
// 06.03.22 with its 13:00 record spoilt: it showed 16,00 h "ПФР" (3 h "П" + 1 h "Ф"),
// and 07.03 25,00 h in a day.
TEST_F(MadeDays, AnHourOfAMadeDayWhoseRecordIsSpoiltLeavesWhatItHeldUnknown)
{
    const QByteArray healthy = sa94YearDump();
    ASSERT_FALSE(healthy.isEmpty());
    DumpEditor d{healthy};
    SpoiltRecords({{1, 6, 3, 22}}, false)(d);
    const int hour = d.find(0, 6, 3, 22, 13);
    ASSERT_GE(hour, 0);
    d.setByte(hour, 32);
    meansStatement(healthy, true, QStringLiteral("01.03.22"), QStringLiteral("13.03.22"));
    const std::vector<double> healthyBalance = balanceTerms(doc());
    meansStatement(d.bytes, true, QStringLiteral("01.03.22"), QStringLiteral("13.03.22"));
    const QStringList made = rowCells(QStringLiteral("06.03.22"), {col::Tp, col::Faults});
    EXPECT_EQ(made.join(QLatin1Char(' ')).toStdString(), "----/8551,00 ПР");
    EXPECT_EQ(rowCells(QStringLiteral("07.03.22"), {col::Tp}).join(QString()).toStdString(), "41,00/8592,00");
    EXPECT_EQ(balanceTerms(doc()), healthyBalance);
    for (const QString &m : rowCells(QStringLiteral("06.03.22"), meanColumns())) {
        double v = 0;
        EXPECT_FALSE(numfmt::parseFloat(m, v)) << m.toStdString();
    }
}

} // namespace
} // namespace reports::testing
