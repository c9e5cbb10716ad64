// The statement's cases one by one: column headings, the hot-water percents, the
// footer's numbers, the passport modes, the supplier's start readings and records, a
// statement without columns and the batch printing to PDF.
#include "workstation/reports/statementpainter.h"
#include "workstation/reports/tests/statements/statementfixture.h"

#include <QFileInfo>
#include <cmath>
#include <limits>

using namespace reports;
using namespace reports::testing;

namespace {

class StatementCases : public StatementFixture {
protected:
    // Captions of the labels on the line of `anchor` (same page and top), left to right.
    QStringList lineOf(const StatementLabel *anchor) const
    {
        QStringList out;
        if (!anchor)
            return out;
        for (const StatementLabel &l : doc().LabelSlots)
            if (l.Band == anchor->Band && l.Top == anchor->Top)
                out << l.Caption;
        return out;
    }
    void daily(const QStringList &rows, const QString &scheme = QStringLiteral("М[2зв]"))
    {
        writeTable(kDaily0, 24, rows);
        openKind(ReportKind::Daily, scheme);
    }
};

} // namespace

TEST_F(StatementCases, ArrowCaptionTakesTheDefaultNameAndLeakColumnsPrintTheirOwnColumns)
{
    daily({tableRow(day(1, 3, 24), "", {{6, "1"}, {7, "2"}, {30, "30,5"}, {31, "31,5"}})});
    showColumns({0, 6, 7});
    w.grid(GridId::Report).setCell(Cell{1, tablecolumn::M1MinusM2}, QStringLiteral("->Утечки"));
    w.grid(GridId::Report).setCell(Cell{1, tablecolumn::M2MinusM1}, QStringLiteral("Подмесы"));
    // The report run sets the leak flags for the leak scheme; here they are given.
    period(w, "01.03.24", "01.03.24");
    ASSERT_EQ(w.runReport(), 0);
    w.results().LeakMixInEffect = 1;
    ASSERT_TRUE(service.form.BuildStatement(w));
    EXPECT_NE(label("Имя6"), nullptr);
    EXPECT_EQ(w.grid(GridId::Report).cell(Cell{1, tablecolumn::M1MinusM2}), "Имя6");
    EXPECT_NE(label("Утечка"), nullptr);
    EXPECT_NE(label("Подмес"), nullptr);
    EXPECT_NE(label("30,5"), nullptr);
    EXPECT_NE(label("31,5"), nullptr);
    // The export record keeps the table's own columns.
    EXPECT_EQ(service.form.records.StatementRows.first().value(6), "1");
    EXPECT_EQ(service.form.records.StatementRows.first().value(0), "01.03.2024");
}

TEST_F(StatementCases, RemovalPercentsOfTheDefaultBands)
{
    daily({tableRow(day(1, 3, 24), "", {})});
    const struct {
        const char *t1;
        int band;   // 0 day, 1 night
        float percent;
    } cases[] = {{"39", 0, 100}, {"41", 0, 50}, {"55", 0, 0}, {"41", 1, 40}, {" ----", 0, 0}, {"", 1, 0}};
    for (const auto &c : cases) {
        w.grid(GridId::Report).setCell(Cell{3, tablecolumn::T1}, QString::fromUtf8(c.t1));
        service.form.DayNightBand = c.band;
        EXPECT_EQ(service.form.RemovalPercentFor(w, 3), c.percent) << c.t1 << " " << c.band;
    }
    // The sums, in Q's format "0.00000": 100 % leaves 0, an unreadable value leaves
    // the sum and gives no text.
    service.form.TMinSums.fill(0);
    service.form.CurrentRemovalPercent = 100;
    EXPECT_EQ(service.form.ApplyRemovalPercent(w, 2, QStringLiteral("12,5")), "0,00000");
    service.form.CurrentRemovalPercent = 40;
    EXPECT_EQ(service.form.ApplyRemovalPercent(w, 2, QStringLiteral("abc")), "");
    EXPECT_EQ(service.form.ApplyRemovalPercent(w, 2, QStringLiteral("10")), "6,00000");
    EXPECT_FLOAT_EQ(service.form.TMinSums[2], 6.0F);
    w.grid(GridId::Report).setCell(Cell{3, tablecolumn::T1}, QStringLiteral("39"));
    EXPECT_TRUE(service.form.AddIfBelowThreshold(w, Cell{3, tablecolumn::M1MinusM2}, QStringLiteral("2,5")));
    w.grid(GridId::Report).setCell(Cell{3, tablecolumn::T1}, QStringLiteral("40"));
    EXPECT_FALSE(service.form.AddIfBelowThreshold(w, Cell{3, tablecolumn::M1MinusM2}, QStringLiteral("7")));
    EXPECT_FLOAT_EQ(service.form.TMinSums[6], 2.5F);
}

TEST_F(StatementCases, DailyFooterNumbers)
{
    state.settings.form.Qpotreb = true;
    // M1 48 in a day gives 48 * 1.2 / 24 = 2.4; t2 40, t3 10, M3 2 give Qп 0.06.
    daily({tableRow(day(1, 3, 24), "", {{3, "48/100"}, {8, "24"}, {5, "2"}, {13, "50"}, {14, "40"}, {15, "10"}, {17, "10"},
                                         {22, "0"}, {27, "1"}, {28, "1"}})},
          QStringLiteral("М[3вп]"));
    ASSERT_EQ(run("01.03.24", "01.03.24"), 0);
    EXPECT_NE(label("Максимальный часовой расход (т/ч): 2,4000   (м3/ч): 1,2000"), nullptr) << captions().join('|').toStdString();
    EXPECT_NE(label("Количество тепла затраченного на подпитку за отчетный период: Qп = 0,0600"), nullptr);
    // Without a flow range the balance takes Gmin 0.016 and Gmax 16; Tp 0 leaves the
    // three terms divided by it at 0.
    const auto &b = service.form.HeatBalance;
    EXPECT_FLOAT_EQ(b[5], 1 * 0.016F * 10 * 0.001F);
    EXPECT_FLOAT_EQ(b[6], 1 * 16 * 10 * 0.001F);
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(b[4], 0);
    EXPECT_NE(label("0,1600"), nullptr);
    EXPECT_NE(label("0,0002 + "), nullptr);
    EXPECT_EQ(service.form.records.HeatCounterValues.value(5), "0,0000");
    EXPECT_FALSE(service.form.records.TotalsStart.isEmpty());
}

TEST_F(StatementCases, PassportBlanksAndSignatureLine)
{
    daily({tableRow(day(1, 3, 24), "", {})});
    setRows(GridId::Header, {{"1", "Адрес:", ""}, {"1", "Абонент:", ""}, {"0", "Скрыто:", "x"}, {"2", "Номер:", "500"}});
    setRows(GridId::Footer, {{"1", "Подпись:", ""}, {"1", "Принял:", "Иванов"}});
    ASSERT_EQ(run("01.03.24", "01.03.24"), 0);
    const StatementDocument &d = doc();
    EXPECT_EQ(d.passportValue(1).Caption, QString(60, QLatin1Char(' ')));
    EXPECT_TRUE(d.passportValue(1).Font.Underline);
    EXPECT_EQ(d.passportValue(2).Caption, QString(50, QLatin1Char(' ')));
    EXPECT_EQ(d.passportCaption(3).Caption, "");
    EXPECT_EQ(d.passportValue(4).Caption, "500");
    EXPECT_FALSE(d.passportValue(4).Font.Underline);
    const StatementLabel *blank = label(QString(70, QLatin1Char(' ')));
    ASSERT_NE(blank, nullptr);
    EXPECT_FALSE(blank->AutoSize);
    EXPECT_TRUE(blank->Font.Underline);
    EXPECT_EQ(blank->Width, 718 / 4 - 30);
    EXPECT_NE(label("Иванов"), nullptr);
}

TEST_F(StatementCases, PassportFlowChannelsInBothModes)
{
    daily({tableRow(day(1, 3, 24), "", {})});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *name;
        int kind;
        float gmin, gmax, k, pulseGmax;
        int mode;
        const char *caption, *value, *maxValue;
    };
    const Case cases[] = {
        {"range Du 25", 1, 0.016F, 16, 0, 0, 2, "G1(Ду - 25):", "0,016..16,000 м3/ч", ""},
        {"range not in the table", 1, 0.02F, 16, 0, 0, 2, "G1(Ду - 0):", "0,020..16,000 м3/ч", ""},
        {"range unusable", 1, nan, INFINITY, 0, 0, 2, "G1(Ду - ?):", "-..- м3/ч", ""},
        {"impulse mode 2", 0, 0, 0, 10, 6, 2, "G1: Gmax=6,000 м3/ч,", "K=10,000 л/имп", ""},
        {"impulse mode 0", 0, 0, 0, 10, 6, 0, "K1 (л/имп):", "10,000", "6,000"},
        {"range mode 0 keeps the grid", 1, 0.016F, 16, 0, 0, 0, "G1min (м3/ч):", "a", "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportDumpFacts facts;
        facts.flowChannelKinds[0][0] = c.kind;
        facts.gmin[0][0] = c.gmin;
        facts.gmax[0][0] = c.gmax;
        facts.flowChannelScales[0][0] = {c.k, c.pulseGmax};
        w.setDumpFacts([facts] { return facts; });
        setRows(GridId::Header, {{"1", "G1min (м3/ч):", "a"}, {"1", "G1max (м3/ч):", "b"}, {"1", "Дата:", "01.03.24"},
                    {"1", "Версия ПО:", "06.55"}, {"1", "Вельтрано:", "3.0"}});
        service.form.FillPassport(w, c.mode);
        EXPECT_EQ(doc().passportCaption(1).Caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(doc().passportValue(1).Caption, QString::fromUtf8(c.value));
        if (c.mode == 0) {
            EXPECT_EQ(doc().passportValue(2).Caption, QString::fromUtf8(c.maxValue));
            EXPECT_EQ(doc().passportCaption(3).Caption, "Дата:");
            EXPECT_EQ(doc().qrlbDateName.Caption, "");
        } else {
            EXPECT_EQ(doc().passportCaption(2).Caption, "");
            EXPECT_EQ(doc().passportCaption(3).Caption, "");
            EXPECT_EQ(doc().qrlbDateName.Caption, "Дата:");
            EXPECT_EQ(doc().qrlbDateValue.Caption, "01.03.24");
            EXPECT_LT(doc().qrlbDateValue.Top, 0);
            EXPECT_EQ(doc().qrlbVersionPoValue.Caption, "06.55");
            EXPECT_EQ(doc().qrlbVeltranoValue.Caption, "3.0");
            EXPECT_EQ(doc().qrlbVeltranoValue.Left, 718 / 2);
        }
    }
}

// The integrators count on through the new year: a period from 1 January starts at the
// old year's last reading, in every layout and family.
TEST_F(StatementCases, StartReadingsOfAPeriodFromTheFirstOfJanuary)
{
    struct Case {
        const char *name;
        bool supplier, visT;
        const char *m1Start;
    };
    const Case cases[] = {{"standard", false, false, "102"},
                          {"supplier", true, false, "102"},
                          {"supplier of a ВИС.Т archive", true, true, "102"},
                          {"standard of a ВИС.Т archive", false, true, "102"}};
    daily({tableRow(day(30, 12, 23), "", {{3, "5/101"}}), tableRow(day(31, 12, 23), "", {{3, "5/102"}}),
           tableRow(day(1, 1, 24), "", {{3, "5/103"}}), tableRow(day(2, 1, 24), "", {{3, "5/104"}})});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportDumpFacts facts;
        facts.isVisT = c.visT;
        w.setDumpFacts([facts] { return facts; });
        showColumns({0, 3});
        w.setStatementLayout(c.supplier ? StatementLayout::Supplier : StatementLayout::Standard);
        ASSERT_EQ(run("01.01.24", "02.01.24"), 0);
        const StatementLabel *start = nullptr;
        for (const StatementLabel &l : doc().LabelSlots)
            if (l.Caption == "0:00")
                start = &l;
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(lineOf(start), (QStringList{"01.01.24", "0:00", QString::fromUtf8(c.m1Start), "Ф-функциональный отказ"}));
        // The readings at the end: the last day's.
        EXPECT_NE(label("104"), nullptr);
        EXPECT_EQ(service.form.records.StatementRows.isEmpty(), c.supplier);
    }
}

// Where the period's first row also counts hours of a day before it (that day has no
// record), the operating time's start is that row's reading less only the hours it
// counts inside the period: the block's end less start is the table's total.
TEST_F(StatementCases, TheOperatingTimesStartLeavesOutTheFirstRowsHoursBeforeThePeriod)
{
    namespace tc = tablecolumn;
    daily({tableRow(day(1, 3, 24), "24:00", {{tc::Q, "1,0/10,0"}, {tc::Tp, "24,00/100,00"}}),
           tableRow(day(2, 3, 24), "24:00", {{tc::Q, " ----/10,0"}, {tc::Tp, " ----/100,00"}}),
           tableRow(day(3, 3, 24), "24:00", {{tc::Q, "2,0/12,0"}, {tc::Tp, "30,00/130,00"}, {tc::Tu, "18,0000"}}),
           tableRow(day(4, 3, 24), "24:00", {{tc::Q, "1,0/13,0"}, {tc::Tp, "24,00/154,00"}})});
    showColumns({0, tc::Q, tc::Tp});
    ASSERT_EQ(run("03.03.24", "04.03.24"), 0);
    // Of the first row's 30 h, 24 lie in the period, and the next day's 24: 48 h.
    EXPECT_EQ(service.form.records.TotalsEnd.value(8), "154,00");
    EXPECT_EQ(service.form.records.TotalsStart.value(8), "106,00");
}

TEST_F(StatementCases, SupplierStatementEmptiesTheRowsTheStandardOneLeft)
{
    daily({tableRow(day(1, 3, 24), "", {{3, "1/5"}}), tableRow(day(2, 3, 24), "", {{3, "1/6"}})});
    ASSERT_EQ(run("01.03.24", "02.03.24"), 0);
    // Two days and the totals row.
    EXPECT_EQ(service.form.records.StatementRows.size(), 3);
    EXPECT_EQ(service.form.records.StatementRows.last().value(0), "Итого");
    EXPECT_EQ(service.form.records.TotalsEnd.value(2), "6");
    w.setStatementLayout(StatementLayout::Supplier);
    ASSERT_EQ(run("01.03.24", "02.03.24"), 0);
    EXPECT_TRUE(service.form.records.StatementRows.isEmpty());
    EXPECT_TRUE(service.form.records.StatementBuilt);
    // The supplier's balance lines are always there, with two decimals.
    EXPECT_NE(label("Qпотр. = "), nullptr);
}

TEST_F(StatementCases, WithoutShownColumnsThePassportFooterAndSignaturesStandAlone)
{
    daily({tableRow(day(1, 3, 24), "", {}), tableRow(day(2, 3, 24), "", {})});
    setRows(GridId::Footer, {{"1", "Подпись:", ""}});
    showColumns({});
    ASSERT_EQ(run("01.03.24", "02.03.24"), 0);
    EXPECT_EQ(doc().ColumnWidth, 0);
    EXPECT_EQ(doc().BandCount(), 1);
    EXPECT_FALSE(title().isEmpty());
    EXPECT_NE(label("Показания интеграторов:"), nullptr);
    EXPECT_NE(label(QString(70, QLatin1Char(' '))), nullptr);
    // No table row: the period's first day shows only in the readings block, as its start.
    const StatementLabel *first = label("01.03.24");
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->Top, label("Показания интеграторов:")->Top);
}

TEST_F(StatementCases, BatchPrintsOneStatementPerHeatSystem)
{
    struct Batch : NoBatchForm {
        QDate fromDate() const override { return QDate(2024, 3, 1); }
        QDate toDate() const override { return QDate(2024, 3, 2); }
    } batch;
    const QStringList rows = {tableRow(day(1, 3, 24), "", {{22, "24"}}), tableRow(day(2, 3, 24), "", {{22, "24"}})};
    writeTable(kDaily0, 24, rows);
    writeTable(kDaily0 + 1, 16, rows);
    QStringList written;
    service.print = [&](const StatementDocument &d) {
        const QString path = dir.filePath(QStringLiteral("batch%1.pdf").arg(written.size()));
        const bool ok = writeStatementPdf(d, path);
        EXPECT_TRUE(ok);
        written << path;
        return ok;
    };
    w.setBatchPeriod(&batch);
    open(w);
    w.setKind(ReportKind::Daily);
    w.loadReportKind();
    EXPECT_EQ(w.RunBatchReports(), 0);
    ASSERT_EQ(written.size(), 2);
    for (const QString &path : written)
        EXPECT_GT(QFileInfo(path).size(), 1000);
    // Each statement was released after printing.
    EXPECT_EQ(doc().LabelCount(), 0);
}

// The integrator table of a daily period into a new year: the readings at the start of
// 1 January are those at the end of 31 December (unless the meter restarted at the new
// year: zero), and its total is the table's, which its readings grow by on either side.
TEST_F(StatementCases, IntegratorTableAcrossTheNewYear)
{
    struct Case {
        const char *name;
        const char *firstOfJanuary;   // M1 cell of 01.01.26
        const char *start, *total;
    };
    const Case cases[] = {{"the integrators run on", "8,500/613,500", "605,000", "20,000"},
                          {"the integrators restart", "8,500/8,500", "0,000", "20,000"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool restart = c.start == std::string("0,000");
        const QString next = restart ? QStringLiteral("6,500/15,000") : QStringLiteral("6,500/620,000");
        daily({tableRow(day(30, 12, 25), "", {{3, "5,000/600,000"}}), tableRow(day(31, 12, 25), "", {{3, "5,000/605,000"}}),
               tableRow(day(1, 1, 26), "", {{3, c.firstOfJanuary}}), tableRow(day(2, 1, 26), "", {{3, next}})});
        showColumns({0, 3});
        ASSERT_EQ(run("31.12.25", "02.01.26"), 0);
        const StatementLabel *newYear = nullptr, *total = nullptr;
        for (const StatementLabel &l : doc().LabelSlots) {
            if (l.Caption == "01.01.26" && lineOf(&l).contains("0:00"))
                newYear = &l;
            if (l.Caption == "Итого")
                total = &l;
        }
        ASSERT_NE(newYear, nullptr) << captions().join('|').toStdString();
        EXPECT_EQ(lineOf(newYear), (QStringList{"01.01.26", "0:00", QString::fromUtf8(c.start), "Ф-функциональный отказ"}));
        ASSERT_NE(total, nullptr);
        EXPECT_EQ(lineOf(total).value(1), QString::fromUtf8(c.total)) << lineOf(total).join('|').toStdString();
    }
}

// The integrator table's total is the table's, even where its rows, each rounded, sum
// to less than the readings grew: end less start stays within a unit of the last digit.
TEST_F(StatementCases, IntegratorTotalIsTheTablesTotal)
{
    daily({tableRow(day(29, 2, 24), "", {{2, "0,3333/100,0000"}}), tableRow(day(1, 3, 24), "", {{2, "0,3333/100,3333"}}),
           tableRow(day(2, 3, 24), "", {{2, "0,3333/100,6667"}}), tableRow(day(3, 3, 24), "", {{2, "0,3333/101,0000"}})});
    showColumns({0, 2});
    ASSERT_EQ(run("01.03.24", "03.03.24"), 0);
    const StatementLabel *total = nullptr;
    for (const StatementLabel &l : doc().LabelSlots)
        if (l.Caption == "Итого")
            total = &l;
    ASSERT_NE(total, nullptr);
    // End 101,0000 (03.03.24), start 100,0000 (the day before the period).
    EXPECT_NE(label("101,0000"), nullptr) << captions().join('|').toStdString();
    EXPECT_NE(label("100,0000"), nullptr);
    EXPECT_EQ(lineOf(total).value(1), "0,9999") << captions().join('|').toStdString();
}

// A filler row's reading cut to two decimals is no reading: the period starts from the
// reading its first row began from, in the column's decimals, and totals the table's.
TEST_F(StatementCases, AFillerRowsShortenedReadingStartsNothing)
{
    daily({tableRow(day(1, 3, 24), "П", {{2, " ----/100,00"}}), tableRow(day(2, 3, 24), "", {{2, "0,5000/100,4990"}}),
           tableRow(day(3, 3, 24), "", {{2, "0,5000/100,9990"}})});
    showColumns({0, 2});
    ASSERT_EQ(run("02.03.24", "03.03.24"), 0);
    const StatementLabel *total = nullptr;
    for (const StatementLabel &l : doc().LabelSlots)
        if (l.Caption == "Итого")
            total = &l;
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(label("100,00"), nullptr) << captions().join('|').toStdString();
    EXPECT_NE(label("99,9990"), nullptr) << captions().join('|').toStdString();
    EXPECT_EQ(lineOf(total).value(1), "1,0000") << captions().join('|').toStdString();
}

namespace {

// The readings block's lines ("Показания интеграторов"), each its row's captions left to
// right, from the period's end to "Итого"; the lines of the legend beside it left out.
QList<QStringList> readingsBlockLines(const StatementDocument &doc)
{
    QList<QStringList> lines;
    const StatementLabel *heading = nullptr;
    for (const StatementLabel &l : doc.LabelSlots)
        if (l.Caption == QStringLiteral("Показания интеграторов:"))
            heading = &l;
    if (!heading)
        return lines;
    for (int top = heading->Top + 48;; top += 16) {
        std::vector<const StatementLabel *> row;
        for (const StatementLabel &l : doc.LabelSlots)
            if (l.Band == heading->Band && l.Top == top && !l.BesideTable)
                row.push_back(&l);
        if (row.empty())
            break;
        std::sort(row.begin(), row.end(), [](const StatementLabel *a, const StatementLabel *b) { return a->Left < b->Left; });
        QStringList line;
        for (const StatementLabel *l : row)
            line << l->Caption;
        lines << line;
        if (line.value(0) == QStringLiteral("Итого"))
            break;
    }
    return lines;
}

QString hourLabel(int hour) { return QStringLiteral("%1:00").arg(hour); }

} // namespace

// An hourly day whose every record is damaged: its readings are the last good ones of
// the day before, never that day's "Итого" row.
TEST_F(StatementCases, AnHourlyBlockNeverTakesATotalRowAsAReading)
{
    QStringList rows;
    for (int hour = 1; hour <= 24; ++hour)
        rows << tableRow(day(25, 12, 25), hourLabel(hour), {{2, QStringLiteral("0,2500/%1,0000").arg(100 + hour / 4)}});
    rows << tableRow(day(25, 12, 25), "Итого", {{2, "6,0000"}});
    for (int hour = 1; hour <= 24; ++hour)
        rows << tableRow(day(26, 12, 25), hourLabel(hour), {{2, " ----/106,0000"}});
    rows << tableRow(day(26, 12, 25), "Итого", {{2, "0,0000"}});
    writeTable(kHourly0, 24, rows);
    openKind(ReportKind::Hourly);
    showColumns({0, 1, 2});
    ASSERT_EQ(run("26.12.25", "26.12.25"), 0);
    const QList<QStringList> lines = readingsBlockLines(doc());
    ASSERT_EQ(lines.size(), 3) << captions().join('|').toStdString();
    EXPECT_EQ(lines[0].value(2), "106,0000") << lines[0].join('|').toStdString();
    EXPECT_EQ(lines[1].value(2), "106,0000") << lines[1].join('|').toStdString();
    // The day's "Итого" of its rows, in the column's decimals.
    EXPECT_EQ(lines[2].value(1), "0,00000") << lines[2].join('|').toStdString();
}

// An hourly archive that begins at 8:00 of the period's day: the filler rows before it
// show its reading cut to two decimals. The block starts from the record's own reading.
TEST_F(StatementCases, AnHourlyBlockStartsFromTheFirstRecordNotAFillersShortenedReading)
{
    QStringList rows;
    for (int hour = 1; hour <= 7; ++hour)
        rows << tableRow(day(20, 12, 25), hourLabel(hour), {{2, " ----/524,64"}});
    rows << tableRow(day(20, 12, 25), hourLabel(8), {{2, " ----/524,6435"}});
    for (int hour = 9; hour <= 24; ++hour)
        rows << tableRow(day(20, 12, 25), hourLabel(hour),
                         {{2, QStringLiteral("0,3133/%1").arg(QString::number(524.6435 + 0.3133 * (hour - 8), 'f', 4).replace('.', ','))}});
    rows << tableRow(day(20, 12, 25), "Итого", {{2, "5,0128"}});
    writeTable(kHourly0, 24, rows);
    openKind(ReportKind::Hourly);
    showColumns({0, 1, 2});
    ASSERT_EQ(run("20.12.25", "20.12.25"), 0);
    const QList<QStringList> lines = readingsBlockLines(doc());
    ASSERT_EQ(lines.size(), 3) << captions().join('|').toStdString();
    // 524,6435 + 16 hours of 0,3133.
    EXPECT_EQ(lines[0].value(2), "529,6563") << lines[0].join('|').toStdString();
    EXPECT_EQ(lines[1].value(2), "524,6435") << lines[1].join('|').toStdString();
}

// A clock set forward leaves a filler row whose shortened reading lies below the last
// good one: no new count starts there, and the block totals the table's rows.
TEST_F(StatementCases, AFillersShortenedReadingStartsNoNewCount)
{
    daily({tableRow(day(1, 3, 24), "", {{2, "1,0000/391,0000"}}), tableRow(day(2, 3, 24), "", {{2, "1,0000/392,2800"}}),
           tableRow(day(3, 3, 24), "П", {{2, " ----/392,20"}}), tableRow(day(4, 3, 24), "", {{2, "1,0000/393,2800"}})});
    showColumns({0, 2});
    ASSERT_EQ(run("02.03.24", "04.03.24"), 0);
    const QList<QStringList> lines = readingsBlockLines(doc());
    ASSERT_EQ(lines.size(), 3) << captions().join('|').toStdString();
    EXPECT_EQ(lines[0].value(2), "393,2800");
    EXPECT_EQ(lines[1].value(2), "391,0000");
    EXPECT_EQ(lines[2].value(1), "2,0000");
}
