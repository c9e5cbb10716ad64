// The readings of a KM-5's tables, running sums of its records' amounts anchored at
// the meter's integrators in the dump's header: every table reads alike at one instant,
// and a header integrator that cannot anchor them leaves them unknown, never 0.
#include "workstation/reports/tests/damage/dumpstatements.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace reports::testing {
namespace {

const QString kKm5Name = QStringLiteral("33333333.km5");
// The counting columns the demo's KM-5 holds.
constexpr int kReadingColumns[] = {col::Q, col::M1, col::M2, col::V1, col::Tp};
// The header's integrators of heat system 1: Q, M1, M2, M3, V1, V2, V3, Tp.
int headerSlotAt(int slot) { return 80 + 4 * slot; }

class Km5Readings : public DumpStatements {
protected:
    // The readings (after "/") of Q, M1, M2, V1 and Tp in the row of `date` 24:00 of
    // the table of `kind`.
    QStringList readingsAt(const QByteArray &dump, ReportKind kind, const QString &date)
    {
        decode(dump, kKm5Name, kind);
        const ReportGrid &g = w.grid(GridId::Report);
        for (int r = 0; r < g.rowCount(); ++r) {
            if (g.cell(Cell{r, col::Date}) != date || g.cell(Cell{r, col::Time}) != QStringLiteral("24:00"))
                continue;
            QStringList out;
            for (int c : kReadingColumns)
                out << g.cell(Cell{r, c}).section(QLatin1Char('/'), 1);
            return out;
        }
        ADD_FAILURE() << "no row " << date.toStdString() << " in the table of kind " << int(kind);
        return {};
    }
    // The reading (after "/") of every row of the table just decoded that counts an
    // amount of column `column`.
    QStringList readingsAfterAmounts(int column)
    {
        const ReportGrid &g = w.grid(GridId::Report);
        QStringList out;
        for (int r = 0; r < g.rowCount(); ++r) {
            const QString cell = g.cell(Cell{r, column});
            if (cell.contains(QLatin1Char('/')) && !cell.startsWith(QStringLiteral(" ----")))
                out << cell.section(QLatin1Char('/'), 1);
        }
        return out;
    }
    // The readings block's cells under `caption`, down to its "Итого" row.
    QStringList readingsUnder(const QString &caption) const
    {
        const StatementLabel *heading = label(QStringLiteral("Показания интеграторов:"));
        const StatementLabel *head = nullptr;
        for (const StatementLabel &l : doc().LabelSlots)
            if (heading && l.Top == heading->Top + 32 && l.Caption == caption)
                head = &l;
        QStringList out;
        for (int top = head ? head->Top + 16 : -1; head; top += 16) {
            const StatementLabel *cell = nullptr;
            bool total = false;
            for (const StatementLabel &l : doc().LabelSlots) {
                if (l.Top == top && l.Left == head->Left)
                    cell = &l;
                total = total || (l.Top == top && l.Caption == QStringLiteral("Итого"));
            }
            if (!cell)
                break;
            out << cell->Caption.trimmed();
            if (total)
                break;
        }
        return out;
    }
};

QByteArray withHeaderBits(int slot, uint32_t bits)
{
    QByteArray dump = demoKm5Dump();
    std::memcpy(dump.data() + headerSlotAt(slot), &bits, 4);
    return dump;
}

QByteArray withHeaderFloat(int slot, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return withHeaderBits(slot, bits);
}

// The demo's KM-5 at 31.12.25 24:00: its hourly, daily, monthly and yearly tables each
// work back from the header's integrators (the meter's readings at 20.01.26 10:30)
// through the finer sections' amounts after their own newest record, so all four read
// the same; the daily table's newest day, 19.01.26, reads as the hourly table does at
// its end, the header less the ten hours of 20.01.26.
TEST_F(Km5Readings, EveryTableReadsAlikeAtOneInstant)
{
    const QByteArray dump = demoKm5Dump();
    const QStringList hourly = readingsAt(dump, ReportKind::Hourly, QStringLiteral("31.12.25"));
    ASSERT_EQ(hourly.size(), 5);
    for (const QString &reading : hourly)
        EXPECT_FALSE(reading.contains(QStringLiteral("----"))) << reading.toStdString();
    for (const ReportKind kind : {ReportKind::Daily, ReportKind::Monthly, ReportKind::Yearly})
        EXPECT_EQ(readingsAt(dump, kind, QStringLiteral("31.12.25")), hourly) << "kind " << int(kind);
    EXPECT_EQ(readingsAt(dump, ReportKind::Daily, QStringLiteral("19.01.26")),
              readingsAt(dump, ReportKind::Hourly, QStringLiteral("19.01.26")));
}

// The figures of an "amount/reading" cell in units of the reading's last digit (four
// decimals, the operating time's two); no amount for " ----", no reading where none shows.
struct CellUnits {
    std::optional<qint64> amount, reading;
};
CellUnits unitsOf(const QString &cell, int column)
{
    const double unit = column == col::Tp ? 100.0 : 10000.0;
    CellUnits out;
    double v = 0;
    if (numfmt::parseFloat(cell.section(QLatin1Char('/'), 0, 0).trimmed(), v))
        out.amount = std::llround(v * unit);
    if (cell.contains(QLatin1Char('/')) && numfmt::parseFloat(cell.section(QLatin1Char('/'), 1).trimmed(), v))
        out.reading = std::llround(v * unit);
    return out;
}

// Every row of every table of the demo's KM-5 reads the reading before it plus the
// amount it prints, to the digit, and a row without an amount the reading before it.
// The tables summed the unrounded amounts, which ran ahead of the printed ones (Q
// 8563,7479 at 31.12.25 where the statement's readings block, working back by the printed
// amounts, said 8563,7478), M1 showed eight significant digits (262054,4600), and an
// hourly filler row's operating time the hours of its day (11,00 after 41566,00). A statement ending at a row prints that row's reading as its end, and the
// reading of the row before its first as its start.
TEST_F(Km5Readings, EveryReadingIsTheOneBeforePlusThePrintedAmount)
{
    const QByteArray dump = demoKm5Dump();
    for (const ReportKind kind : {ReportKind::Hourly, ReportKind::Daily, ReportKind::Monthly, ReportKind::Yearly}) {
        decode(dump, kKm5Name, kind);
        const ReportGrid &g = w.grid(GridId::Report);
        int grown = 0;
        for (const int column : kReadingColumns) {
            SCOPED_TRACE("kind " + std::to_string(int(kind)) + " column " + std::to_string(column));
            std::optional<qint64> before;
            for (int r = 0; r < g.rowCount(); ++r) {
                const QString cell = g.cell(Cell{r, column});
                if (g.cell(Cell{r, col::Time}) == QStringLiteral("Итого") || !cell.contains(QLatin1Char('/')))
                    continue;
                const CellUnits u = unitsOf(cell, column);
                if (before && u.reading) {
                    ASSERT_EQ(*u.reading, *before + u.amount.value_or(0))
                        << g.cell(Cell{r, col::Date}).toStdString() << ' ' << g.cell(Cell{r, col::Time}).toStdString()
                        << ": " << cell.toStdString() << " after " << *before;
                    grown += u.amount.has_value();
                }
                if (u.reading && (before || u.amount))
                    before = u.reading;
            }
        }
        EXPECT_GE(grown, 4) << "kind " << int(kind);
    }
    struct Period {
        ReportKind kind;
        const char *before, *from, *to;
    };
    const Period periods[] = {
        {ReportKind::Daily, "30.11.25", "01.12.25", "31.12.25"},
        {ReportKind::Daily, "31.12.25", "01.01.26", "19.01.26"},
        {ReportKind::Hourly, "30.12.25", "31.12.25", "31.12.25"},
    };
    const char *captions[] = {"Q, Гкал", "M1, Тонн", "M2, Тонн", "V1, м3", "Тр, час"};
    for (const Period &p : periods) {
        SCOPED_TRACE(std::string(p.from) + " - " + p.to);
        const QStringList start = readingsAt(dump, p.kind, QString::fromLatin1(p.before));
        const QStringList end = readingsAt(dump, p.kind, QString::fromLatin1(p.to));
        ASSERT_EQ(statement(QString::fromLatin1(p.from), QString::fromLatin1(p.to)), 0);
        for (size_t i = 0; i < std::size(captions); ++i) {
            const QStringList block = readingsUnder(QString::fromUtf8(captions[i]));
            ASSERT_GE(block.size(), 3) << captions[i];
            EXPECT_EQ(block.first(), end[int(i)].trimmed()) << captions[i] << " at the period's end";
            EXPECT_EQ(block[block.size() - 2], start[int(i)].trimmed()) << captions[i] << " at its start";
        }
    }
}

// A header integrator that is no reading (not a number, the 7FFF mark, negative,
// beyond what the meter counts in all the hours its clock can have run, or below what
// its records' amounts add up to) anchors nothing: that column's readings are unknown
// in every table and in the readings blocks of the daily and hourly statements, never
// 0,00 over a total that is not 0; the other columns keep the header's.
TEST_F(Km5Readings, HeaderIntegratorsThatCannotAnchorLeaveTheReadingsUnknown)
{
    struct Case {
        const char *name;
        int slot, column;
        QByteArray dump;
        const char *caption;
    };
    const std::vector<Case> cases = {
        {"Q 8,77e9", 0, col::Q, withHeaderFloat(0, 8.77e9f), "Q, Гкал"},
        {"Tp -41658", 7, col::Tp, withHeaderFloat(7, -41658.0f), "Тр, час"},
        {"Q not a number", 0, col::Q, withHeaderBits(0, 0xFFFFFFFFu), "Q, Гкал"},
        {"M1 the 7FFF mark", 1, col::M1, withHeaderBits(1, 0xFF7F0000u), "M1, Тонн"},
        {"M1 below its records' amounts", 1, col::M1, withHeaderFloat(1, 5.0f), "M1, Тонн"},
    };
    const QByteArray healthy = demoKm5Dump();
    const QStringList healthyReadings = readingsAt(healthy, ReportKind::Daily, QStringLiteral("31.12.25"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const ReportKind kind : {ReportKind::Hourly, ReportKind::Daily, ReportKind::Monthly}) {
            const QStringList readings = readingsAt(c.dump, kind, QStringLiteral("31.12.25"));
            ASSERT_EQ(readings.size(), 5);
            for (size_t i = 0; i < std::size(kReadingColumns); ++i) {
                if (kReadingColumns[i] != c.column && kind == ReportKind::Daily) {
                    EXPECT_EQ(readings[int(i)], healthyReadings[int(i)]) << "column " << kReadingColumns[i];
                }
            }
            const QStringList unknown = readingsAfterAmounts(c.column);
            EXPECT_GE(unknown.size(), 3);
            for (const QString &reading : unknown)
                ASSERT_EQ(reading, QStringLiteral(" ----")) << "kind " << int(kind);
        }
        for (const auto &[kind, from, to] : {std::tuple{ReportKind::Daily, "01.12.25", "31.12.25"},
                                             std::tuple{ReportKind::Hourly, "31.12.25", "31.12.25"}}) {
            decode(c.dump, kKm5Name, kind);
            ASSERT_EQ(statement(QString::fromLatin1(from), QString::fromLatin1(to)), 0);
            const QStringList block = readingsUnder(QString::fromUtf8(c.caption));
            ASSERT_GE(block.size(), 3) << "kind " << int(kind);
            for (int row = 0; row + 1 < block.size(); ++row)
                EXPECT_EQ(block[row], QStringLiteral("----")) << "kind " << int(kind) << " row " << row;
            double total = 0;
            EXPECT_TRUE(numfmt::parseFloat(block.last(), total) && total > 0) << block.last().toStdString();
        }
    }
}

// A year's row and its months' rows are one sum to the last digit where the meter's
// yearly amount tells what its months' rows print (to a step of its float and half a
// unit of each month's last digit): the demo's months (December the sum of its days as
// they print, its last days the sums of their hours), 209,2931 + 248,2274 + 306,2275 =
// 763,7480 of Q, 7389,9239 + 7223,1823 + 7441,3530 = 22054,4592 of M1, 7279,0751 +
// 7114,9250 + 7329,7327 = 21723,7328 of M2, printed by the yearly row and its "Итого"
// in place of the meter's 763,7479, 22054,4590 and 21723,7320; the year starts where
// its months start, 8563,7478 - 763,7480 = 7799,9998 (the monthly table's reading at
// 30.09.25, as nothing was counted before October). A yearly amount its months do not
// tell (a year that holds a unit more) keeps the meter's own. The row's t1-t2 is its
// printed t1 less its printed t2 (86,06 - 51,42), as the statement's "Итого" says.
TEST_F(Km5Readings, AYearsRowIsItsMonthsRowsAsTheyPrintWhereTheMeterTellsTheSame)
{
    struct Case {
        const char *name;
        float yearlyQ;   // the 2025 yearly record's Q, 0: as the meter wrote it
        const char *q, *m1, *m2, *startQ;
    };
    const Case cases[] = {
        {"the demo", 0.0f, "763,7480", "22054,4592", "21723,7328", "7799,9998"},
        {"a year a unit more than its months", 764.7479f, "764,7479", "22054,4592", "21723,7328", "7798,9999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DumpEditor d{demoKm5Dump()};
        const int year = d.find(3, 31, 12, 25);
        ASSERT_GE(year, 0);
        if (c.yearlyQ != 0.0f)
            d.setFloat(year + DumpEditor::field(col::Q), c.yearlyQ);
        decode(d.bytes, kKm5Name, ReportKind::Yearly);
        ASSERT_EQ(statement(QStringLiteral("31.12.24"), QStringLiteral("31.12.25")), 0);
        const ReportGrid &g = w.grid(GridId::Report);
        int row = -1;
        for (int r = 0; r < g.rowCount(); ++r)
            if (g.cell(Cell{r, col::Date}) == QStringLiteral("31.12.25"))
                row = r;
        ASSERT_GT(row, 0);
        const int total = g.rowCount() - 1;
        const auto amount = [&](int r, int column) { return g.cell(Cell{r, column}).section(QLatin1Char('/'), 0, 0).toStdString(); };
        EXPECT_EQ(amount(row, col::Q), c.q);
        EXPECT_EQ(amount(row, col::M1), c.m1);
        EXPECT_EQ(amount(row, col::M2), c.m2);
        EXPECT_EQ(g.cell(Cell{row - 1, col::Q}).section(QLatin1Char('/'), 1).toStdString(), c.startQ);
        EXPECT_EQ(amount(total, col::Q), c.q);
        EXPECT_EQ(amount(total, col::M1), c.m1);
        EXPECT_EQ(g.cell(Cell{row, col::T1MinusT2}).toStdString(), "34,64");
        EXPECT_EQ(g.cell(Cell{total, col::T1MinusT2}).toStdString(), "34,64");
    }
    // The monthly statement of those months: the same sums.
    decode(demoKm5Dump(), kKm5Name, ReportKind::Monthly);
    ASSERT_EQ(statement(QStringLiteral("30.09.25"), QStringLiteral("31.12.25")), 0);
    const ReportGrid &g = w.grid(GridId::Report);
    EXPECT_EQ(g.cell(Cell{g.rowCount() - 1, col::Q}).toStdString(), "763,7480");
    EXPECT_EQ(g.cell(Cell{g.rowCount() - 1, col::M1}).toStdString(), "22054,4592");
    EXPECT_EQ(g.cell(Cell{w.period().begin, col::Q}).section(QLatin1Char('/'), 1).toStdString(), "7799,9998");
}

} // namespace
} // namespace reports::testing
