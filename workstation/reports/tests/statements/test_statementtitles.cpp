// Statement titles and pages: every single-date and period form of each report kind,
// the whole month of hours and days, the supplier's dates as the table holds them, the
// hourly pages each with its own day.
#include "workstation/reports/tests/statements/statementfixture.h"

using namespace reports;
using namespace reports::testing;

namespace {

const QString kWords = QStringLiteral(" ведомость учета параметров теплопотребления за ");

struct TitleCase {
    const char *name;
    ReportKind kind;
    int table;
    QStringList dates;
    const char *from, *to;
    bool supplier;
    QString expected;
};

std::vector<TitleCase> titleCases()
{
    QStringList march, februaryToMarch;
    for (int d = 1; d <= 31; ++d)
        march << day(d, 3, 24);
    for (int d = 15; d <= 29; ++d)
        februaryToMarch << day(d, 2, 24);
    februaryToMarch += march;
    const QString hourly = QStringLiteral("Почасовая") + kWords, daily = QStringLiteral("Посуточная") + kWords;
    const QString monthly = QStringLiteral("Помесячная") + kWords, yearly = QStringLiteral("Погодовая") + kWords;
    return {
        // Hourly: each page names its day, a whole month names the month.
        {"hourly one day", ReportKind::Hourly, 0, {"01.03.24", "02.03.24"}, "01.03.24", "01.03.24", false,
         hourly + QStringLiteral("01.03.24")},
        {"hourly two days name the first page's day", ReportKind::Hourly, 0, {"01.03.24", "02.03.24"}, "01.03.24",
         "02.03.24", false, hourly + QStringLiteral("01.03.24")},
        {"hourly whole month by name", ReportKind::Hourly, 0, {"01.03.24", "31.03.24"}, "01.03.24", "31.03.24", false,
         hourly + QStringLiteral("Март 2024г.")},
        // Daily: one day, a whole month, a part of a month, two months.
        {"daily one day", ReportKind::Daily, 8, march, "05.03.24", "05.03.24", false, daily + QStringLiteral("05.03.24")},
        {"daily whole month by name", ReportKind::Daily, 8, march, "01.03.24", "31.03.24", false,
         daily + QStringLiteral("Март 2024г.")},
        {"daily to the month's last day by name", ReportKind::Daily, 8, march, "05.03.24", "31.03.24", false,
         daily + QStringLiteral("Март 2024г.")},
        {"daily part of a month as a period", ReportKind::Daily, 8, march, "03.03.24", "10.03.24", false,
         daily + QStringLiteral("период с 03.03.24 по 10.03.24")},
        {"daily across months as a period", ReportKind::Daily, 8, februaryToMarch, "25.02.24", "05.03.24", false,
         daily + QStringLiteral("период с 25.02.24 по 05.03.24")},
        {"daily across months to a month's end as a period", ReportKind::Daily, 8, februaryToMarch, "15.02.24",
         "31.03.24", false, daily + QStringLiteral("период с 15.02.24 по 31.03.24")},
        {"supplier whole month keeps the period form", ReportKind::Daily, 8, march, "01.03.24", "31.03.24", true,
         daily + QStringLiteral("период с 01.03.24 по 31.03.24")},
        // Monthly: the month's name, a single month or a period of months.
        {"monthly by name", ReportKind::Monthly, 16, {"15.03.21", "15.04.21"}, "15.03.21", "15.03.21", false,
         monthly + QStringLiteral("Март 2021г.")},
        {"monthly dated its last day", ReportKind::Monthly, 16, {"31.03.21", "30.04.21"}, "31.03.21", "31.03.21", false,
         monthly + QStringLiteral("Март 2021г.")},
        {"monthly period by names", ReportKind::Monthly, 16, {"31.03.21", "30.04.21"}, "31.03.21", "30.04.21", false,
         monthly + QStringLiteral("период с Март 2021г. по Апрель 2021г.")},
        {"supplier monthly 03.21", ReportKind::Monthly, 16, {"15.03.21", "15.04.21"}, "15.03.21", "15.03.21", true,
         monthly + QStringLiteral("03.21")},
        // Yearly: the year only, also for rows dated 31 December.
        {"yearly one year", ReportKind::Yearly, 24, {"31.12.22", "31.12.23"}, "31.12.23", "31.12.23", false,
         yearly + QStringLiteral("2023г.")},
        {"yearly period dated the years' last days", ReportKind::Yearly, 24, {"31.12.22", "31.12.23"}, "31.12.22",
         "31.12.23", false, yearly + QStringLiteral("период с 2022г. по 2023г.")},
        {"yearly standard", ReportKind::Yearly, 24, {"01.01.22", "01.01.23"}, "01.01.22", "01.01.23", false,
         yearly + QStringLiteral("период с 2022г. по 2023г.")},
        {"supplier yearly 05 and 75", ReportKind::Yearly, 24, {"01.01.05", "01.01.75"}, "01.01.05", "01.01.75", true,
         yearly + QStringLiteral("период с 2005 г. по 1975 г.")},
        {"supplier yearly 69 and 70", ReportKind::Yearly, 24, {"01.01.69", "01.01.70"}, "01.01.69", "01.01.70", true,
         yearly + QStringLiteral("период с 2069 г. по 1970 г.")},
    };
}

class StatementTitles : public StatementFixture, public ::testing::WithParamInterface<TitleCase> {};

} // namespace

TEST_P(StatementTitles, TitleOfTheFirstPage)
{
    const TitleCase &c = GetParam();
    QStringList rows;
    const bool hourly = c.table == 0;
    for (const QString &d : c.dates) {
        // An hourly table holds a day's hours, then its "Итого" row.
        rows << tableRow(d, hourly ? "0:00" : "", {{3, "1"}, {22, hourly ? "1" : "24"}});
        if (hourly)
            rows << tableRow(d, "Итого", {{3, "1"}, {22, "1"}});
    }
    writeTable(c.table, 24, rows);
    openKind(c.kind);
    w.setStatementLayout(c.supplier ? StatementLayout::Supplier : StatementLayout::Standard);
    ASSERT_EQ(run(QString::fromLatin1(c.from), QString::fromLatin1(c.to)), 0);
    EXPECT_EQ(title(0), c.expected);
    EXPECT_TRUE(service.form.records.StatementBuilt);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatementTitles, ::testing::ValuesIn(titleCases()),
                         [](const auto &info) {
                             std::string n = info.param.name;
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

namespace {

// Three days of 24 hours, each followed by its "Итого" row.
QStringList threeDays()
{
    QStringList rows;
    for (int d = 1; d <= 3; ++d) {
        for (int hour = 0; hour < 24; ++hour)
            rows << tableRow(day(d, 3, 24), QStringLiteral("%1:00").arg(hour),
                             {{3, QStringLiteral("%1/%2").arg(d + hour % 5).arg(100 * d + hour)}, {8, "1"}, {22, "1"}});
        rows << tableRow(day(d, 3, 24), "Итого", {{3, "50"}, {22, "24"}});
    }
    return rows;
}

class StatementPages : public StatementFixture {};

} // namespace

TEST_F(StatementPages, HourlyStatementOfThreeDaysHasAPageADayTitledWithItsDay)
{
    writeTable(kHourly0, 24, threeDays());
    openKind(ReportKind::Hourly);
    ASSERT_EQ(run("01.03.24", "03.03.24"), 0);
    ASSERT_EQ(doc().BandCount(), 3) << doc().PageHeaderBand1.Height << " " << captions(1).join('|').toStdString();
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(title(page), QStringLiteral("Почасовая") + kWords + day(page + 1, 3, 24));
        ASSERT_NE(label("Показания интеграторов:", page), nullptr) << doc().PageHeaderBand1.Height << " " << captions(page + 1).mid(0, 80).join('|').toStdString();
        EXPECT_NE(labelStarting("Максимальный часовой расход (т/ч): ", page), nullptr);
        EXPECT_NE(label("Итого", page), nullptr);
        // The day's maximum M1 is its own: 1 + 4 on day 1, 3 + 4 on day 3.
        EXPECT_EQ(labelStarting("Максимальный", page)->Caption,
                  QStringLiteral("Максимальный часовой расход (т/ч): %1,0000   (м3/ч): 1,0000").arg(page + 5));
        // Every label stays within the printable height.
        for (int i : doc().labelsOfPage(page)) {
            const StatementLabel &l = doc().LabelSlots[size_t(i)];
            EXPECT_LE(doc().PageHeaderBand1.Height + l.Top + l.Height, doc().printableHeight()) << l.Caption.toStdString();
        }
    }
    // The integrator table of day 2 starts from the last hour of day 1 (row A - 2).
    const std::vector<int> page1 = doc().labelsOfPage(1);
    EXPECT_TRUE(captions(1).contains("123"));
}

TEST_F(StatementPages, ADayThatSpansTwoPagesTitlesEachPageWithItsFirstRowsDay)
{
    state.settings.form.OtchetHeight = 40;     // 25 rows no longer fit a page
    writeTable(kHourly0, 24, threeDays());
    openKind(ReportKind::Hourly);
    ASSERT_EQ(run("01.03.24", "02.03.24"), 0);
    ASSERT_GT(doc().BandCount(), 2);
    for (int page = 0; page < doc().BandCount(); ++page) {
        // The first table row under the head names the page's day.
        const StatementLabel *firstDate = nullptr;
        for (int i : doc().labelsOfPage(page)) {
            const StatementLabel &l = doc().LabelSlots[size_t(i)];
            if (l.Frame.DrawLeft && (l.Caption == "01.03.24" || l.Caption == "02.03.24")) {
                firstDate = &l;
                break;
            }
        }
        if (firstDate) {
            EXPECT_EQ(title(page), QStringLiteral("Почасовая") + kWords + firstDate->Caption);
        }
        for (int i : doc().labelsOfPage(page)) {
            const StatementLabel &l = doc().LabelSlots[size_t(i)];
            EXPECT_LE(doc().PageHeaderBand1.Height + l.Top + l.Height, doc().printableHeight()) << l.Caption.toStdString();
        }
    }
}

namespace {

// The date cells of a statement's table rows, in their order.
QStringList dateCells(const StatementDocument &doc)
{
    QStringList out;
    for (const StatementLabel &l : doc.LabelSlots)
        if (l.DateOrTime && l.Frame.DrawLeft)
            out << l.Caption;
    return out;
}

} // namespace

// A monthly row names its month and year as the table holds them; a yearly row its
// year whole, as its title does (the table's two digits are 2000 and on).
TEST_F(StatementPages, MonthlyAndYearlyRowsNameTheirMonthOrWholeYear)
{
    const struct {
        ReportKind kind;
        int table;
        QStringList dates;
        QStringList cells;
    } cases[] = {
        {ReportKind::Monthly, kMonthly0, {"31.01.24", "29.02.24"}, {"01.24", "02.24"}},
        {ReportKind::Yearly, kYearly0, {"31.12.24", "31.12.25"}, {"2024", "2025"}},
        {ReportKind::Yearly, kYearly0, {"31.12.09", "31.12.10"}, {"2009", "2010"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dates.join(' ').toStdString());
        QStringList rows;
        for (const QString &d : c.dates)
            rows << tableRow(d, "", {{2, "1,5"}, {3, "1"}, {22, "24"}});
        writeTable(c.table, 24, rows);
        openKind(c.kind);
        ASSERT_EQ(run(c.dates.first(), c.dates.last()), 0);
        EXPECT_EQ(dateCells(doc()).mid(0, c.cells.size()), c.cells);
    }
}
