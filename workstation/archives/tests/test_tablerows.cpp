// Rows that come from no record: the four total-row forms, the gap results, the heat
// by scheme and the flow channels of the configuration table; the table writer.
#include "decodefixture.h"

#include "workstation/archives/decodingsession.h"
#include "workstation/archives/enthalpy.h"
#include "workstation/archives/tablerows.h"

using namespace archives;

namespace {

// These tests feed set-up day totals, record times, readings and text lines to the table code and
// compare the results with worked values. The fixture joins a session, a row state and a file
// writer, so a test sets up the row state, calls one of the row methods and reads the finished
// file back as text. Members are built in declared order, and the initializer of rows uses the
// writer, the typed rows and the numbers, so it must stay below them. The remaining tests call
// free functions or the writer directly and need no session.
struct RowsFixture : DecodeFixture {
    QFile dump;
    DecodingSession session{state, context, dump, QString()};
    RowState row;
    ArchiveTableWriter writer;
    TypedTable typedRows{tablecolumn::Count};
    RecordBuffer record{};
    CellNumbers numbers{false, tables.ColumnFormats};
    // The rows of a table open for its typed rows.
    TableRows rows = [this] {
        tables.ColumnFormats[tablecolumn::P1] = QStringLiteral("0.0");   // as a decoding rebuilds it from P1's decimals
        // Numbers was first built before P1 had its format, so it is built again here, ahead of
        // the TableRows that takes it.
        numbers = CellNumbers{false, tables.ColumnFormats};
        EXPECT_TRUE(writer.open(dir.filePath(QStringLiteral("t.txt"))));
        writer.typeRows(typedRows);
        return TableRows{session, row, writer, record, numbers};
    }();
    QString written()
    {
        // Finishing comes before reading so that rows still held by the writer are in the file;
        // call this after the last row has been added. The bytes are cp1251 and are decoded to
        // compare with the Cyrillic literals.
        writer.finish();
        return codepage::fromCp1251(fileBytes(dir.filePath(QStringLiteral("t.txt"))));
    }
    // A day of two rows: M1 4 t, M2 3 t, t1 weighted 7320, t2 4680 (two flows).
    void fillDay()
    {
        auto &ct = row.day.totals;
        ct[2] = 10.5;
        ct[3] = 104.0;
        ct[4] = 93.0;
        ct[13] = 150.0;
        ct[14] = 110.0;
        ct[15] = 9.0;
        ct[19] = 12.0;
        ct[22] = 2.0;
        ct[24] = 0.25;
        ct[26] = 0.5;
        ct[30] = 11.0;
        // The weighted sums are divided by the masses in totals 3 and 4: 7320 / 104 gives 70,38
        // and 4680 / 93 gives 50,32. The plain sums 150 and 110 are there to show they are not
        // used, since 150 over two rows would give 75.
        row.day.weighted = {7320.0, 4680.0};
        // Columns 15 and 19 are averaged over the rows, 9 / 2 = 4,50 and 12 / 2 = 6,0, while
        // column 22 is printed as the sum it holds.
        row.day.rowCount = 2;
        row.table.schemeFlowCount = 3;
    }
};

} // namespace

TEST(TotalRows, TheFourForms)
{
    const QDate day(2021, 3, 5);
    {
        RowsFixture fx;
        fx.fillDay();
        fx.rows.AddItogRec(day);
        // Two columns are derived rather than stored: the difference of the means, 70.385 - 50.323
        // = 20,06, and 0,75 in column 23, which is 0.25 + 0.5 from columns 24 and 26.
        EXPECT_EQ(fx.written(),
                  QStringLiteral("05.03.21;Итого;10,50000;104,0000;93,0000;0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;"
                                 "0,0000;0,0000;70,38;50,32;4,50;0,00;20,06;0,00;6,0;0,00;0,00;2,00;0,75;0,25;0,00;"
                                 "0,50;0,00;0,00;0,00;11,00;0,00;0,00;0,00;0,00;0,00;0,00;\n"));
        // Writing the total row also closes the day: count and sums go back to zero so the next
        // day starts empty. That is why each form below gets a fresh fixture and fills the day
        // again.
        EXPECT_EQ(fx.row.day.rowCount, 0);
        EXPECT_TRUE(fx.row.day.totalsWritten);
        EXPECT_EQ(fx.row.day.totals, (std::array<double, 37>{}));
    }
    {
        RowsFixture fx;
        fx.fillDay();
        fx.rows.AddItogRecSa94(day);
        EXPECT_TRUE(fx.written().startsWith(QStringLiteral("05.03.21;Итого;10,50000;104,0000;93,0000;0,0000;")));
    }
    {
        RowsFixture fx;
        fx.fillDay();
        fx.rows.AddDayItogRec(day);
        EXPECT_EQ(fx.written(),
                  QStringLiteral("05.03.21;Итого;10,5000;104,0000;93,0000;0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;"
                                 "0,0000;0,0000;70,4;50,3;4,50;0,00;20,1;0,00;6,0;0,00;0,00;2,00;0,75;0,2500;0,0000;"
                                 "0,5000;0,0000;0,0000;0,0000;11,0000;0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;\n"));
    }
    {
        RowsFixture fx;
        fx.fillDay();
        // The daily row prints pairs, the day's value before the slash and the running value after
        // it, so 500 appears as 10,5000/500,0000. Columns with no running value set show zero
        // there.
        fx.state.ColumnRunningValues2[tablecolumn::Q] = 500.0;
        fx.state.ColumnRunningValues2[tablecolumn::M1] = 1000.0;
        fx.state.ColumnRunningValues2[tablecolumn::Tp] = 100.0;
        fx.rows.AddDailyRec(day);
        EXPECT_EQ(fx.written(),
                  QStringLiteral("05.03.21;24:00;10,5000/500,0000;104,0000/1000,0000;93,0000/0,0000;0,0000/0,0000;"
                                 "0,0000;0,0000;0,0000/0,0000;0,0000/0,0000;0,0000/0,0000;0,0000;0,0000;70,4;50,3;"
                                 "4,5;0,0;20,1;0,0;6,0;0,0;0,0;2,00/100,00;ПТ;0,3;0,0;0,5;0,0;0,0;0,0;11,0;0,0;0,0;"
                                 "0,0;0,0;0,0;0,0;\n"));
    }
    {   // A day with no operating and no fault time: one filler row, and its 24 hours
        // stay out of the next day's row.
        RowsFixture fx;
        // This value must not survive: the filler row prints 24,00 in its place, and the total is
        // back at zero afterwards.
        fx.row.day.totals[24] = 3.0;
        fx.rows.AddDailyRec(day);
        const QString text = fx.written();
        EXPECT_TRUE(text.startsWith(QStringLiteral("05.03.21;24:00; ----/0,00;"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(";П;24,00;0,00;")));
        EXPECT_EQ(fx.row.day.totals[24], 0.0);
    }
}

TEST(TotalRows, NoRowsAndNoMassGiveZeroMeans)
{
    RowsFixture fx;
    // With zero rows and zero mass each mean would be 0 / 0, so the row must show 0,00 instead of
    // a NaN.
    fx.rows.AddItogRec(QDate(2021, 3, 5));
    EXPECT_TRUE(fx.written().startsWith(
        QStringLiteral("05.03.21;Итого;0,00000;0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;0,0000;"
                       "0,0000;0,00;0,00;0,00;0,00;0,00;")));
}

TEST(TotalRows, SevenDigitsForm)
{
    RowsFixture fx;
    fx.context.F_Seven = true;
    fx.fillDay();
    fx.rows.AddItogRec(QDate(2021, 3, 5));
    // In this form the padding zeros go, so 10,50000 becomes 10,5 and 104,0000 becomes 104, while
    // the means keep their two decimals.
    EXPECT_TRUE(fx.written().startsWith(QStringLiteral("05.03.21;Итого;10,5;104;93;0;0;0;0;0;0;0;0;70,38;50,32;4,5;0;")));
}

TEST(FillRecordGap, ResultsByCase)
{
    struct Case {
        int kind;
        QDateTime previous, current;
        int result;
        int rows;
        bool resync;
    };
    // Records are labelled by hours 1 to 24, and label 24 is stored as 23:00 of the same day, so
    // it does not roll over to the next date.
    auto at = [](int d, int label) { return QDateTime(QDate(2021, 3, d), QTime(label - 1, 0), Qt::UTC); };
    // Result 0 means nothing to fill, 1 a gap and 2 a repeated time. From hour 3 to 7, labels 4, 5
    // and 6 are missing, hence three rows. A step back from 15 to 13 fills labels 16 to 24, nine
    // rows, and asks for a resync. A whole missing day between hourly records reports a gap but
    // writes no rows. Daily tables fill days 2 to 4 between the 1st and the 5th, but not a gap of
    // two years; kind 2 fills nothing.
    const Case cases[] = {
        {0, at(5, 3), at(5, 4), 0, 0, false},
        {0, at(5, 3), at(5, 7), 1, 3, false},
        {0, at(5, 3), at(5, 3), 2, 0, false},
        {0, at(5, 15), at(5, 13), 1, 9, true},
        {0, at(5, 22), at(6, 2), 1, 3, false},
        {0, at(5, 24), at(7, 1), 1, 0, false},
        {1, at(1, 24), at(5, 24), 1, 3, false},
        {1, at(1, 24), at(2, 24), 0, 0, false},
        {1, QDateTime(QDate(2019, 3, 1), QTime(23, 0), Qt::UTC), at(5, 24), 0, 0, false},
        {2, at(1, 24), at(5, 24), 0, 0, false},
    };
    for (const Case &c : cases) {
        RowsFixture fx;
        fx.row.table.kind = c.kind;
        fx.row.walk.previousRecordTime = c.previous;
        fx.row.walk.recordTime = c.current;
        EXPECT_EQ(fx.rows.FillRecordGap(), c.result) << c.kind << " " << c.previous.toString().toStdString();
        EXPECT_EQ(fx.written().count(QLatin1Char('\n')), c.rows) << c.previous.toString().toStdString();
        EXPECT_EQ(fx.row.walk.resyncPending, c.resync);
    }
}

TEST(HeatByScheme, ByCode)
{
    RowState row;
    row.readings.current[13] = 70.0;
    row.readings.current[14] = 50.0;
    row.readings.current[15] = 10.0;
    row.readings.current[19] = 6.0;
    row.readings.current[20] = 5.0;
    row.readings.current[21] = 4.0;
    row.readings.increment[3] = 10.0;
    row.readings.increment[4] = 8.0;
    // The expected heat is built from the same enthalpy function in float, so the cases check how
    // each code combines flows and enthalpies, not the enthalpy itself.
    const float h1 = WaterEnthalpy(70.0f, 6.0f), h2 = WaterEnthalpy(50.0f, 5.0f), h3 = WaterEnthalpy(10.0f, 4.0f);
    struct Case {
        int8_t code;
        float heat;
    } cases[] = {
        {0, h1 * 10.0f - h2 * 8.0f},
        {1, (h1 - h3) * 10.0f - (h2 - h3) * 8.0f},
        {33, (h1 - h3) * 10.0f - (h2 - h3) * 8.0f},
        {2, (h1 - h2) * 10.0f + (h2 - h3) * 8.0f},
        {17, (h1 - h2) * 8.0f},
        {18, (h1 - h2) * 10.0f},
        {54, (h1 - h2) * 10.0f},
        {5, 0.0f},
        {-56, 0.0f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(HeatByScheme(c.code, row), c.heat) << int(c.code);
    // A heat increment already in the record wins over the formula for every code listed, but only
    // above a small threshold: 0.0005 is ignored and 0.002 is returned as it stands.
    row.readings.increment[2] = 0.0005;
    EXPECT_FLOAT_EQ(HeatByScheme(5, row), 0.0f);
    row.readings.increment[2] = 0.002;
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(HeatByScheme(c.code, row), 0.002f);
    // The recorded heat is cleared first so that the formula applies again; with no inflow it
    // gives -h2 * 8, which is cut to zero.
    row.readings.increment[2] = 0.0;
    row.readings.increment[3] = 0.0;   // more out than in: never negative
    EXPECT_FLOAT_EQ(HeatByScheme(0, row), 0.0f);
}

TEST(WriteSystemConfig, FlowChannelsOfTheConfigurationTable)
{
    const QStringList lines = {QStringLiteral("0:00A1B2C3 Тип:t123=120 P12=13 Ки=10.0(л/имп)"),
                               QStringLiteral("Конфигурация тепловых систем:"),
                               QStringLiteral("1: М[3зв]  G1=2 G2=5 "), QStringLiteral("3: М[2зв]  G1=1 ")};
    EXPECT_EQ(WriteSystemConfig(lines, 0), std::make_pair(2, 5));
    // The index counts from 0 and the line labels from 1, so index 1 looks for label 2. The match
    // is by label, not by position in the list.
    EXPECT_EQ(WriteSystemConfig(lines, 1), std::make_pair(-1, -1));   // the line is heat system 3's
    EXPECT_EQ(WriteSystemConfig(lines, 3), std::make_pair(-1, -1));
    EXPECT_EQ(WriteSystemConfig({}, 0), std::make_pair(-1, -1));
    // What the configuration table writes ("G1и=", "G1э=") holds no channel.
    EXPECT_EQ(WriteSystemConfig({QStringLiteral("Конфигурация тепловых систем:"), QStringLiteral("1: М[0]  G1и=00000000 ")}, 0),
              std::make_pair(-1, -1));
}

// A record's time as the calendar gives it, for every date the bytes can name (years
// 2000-2255, leap days; a day that does not exist gives no time, and its date reads
// 1 January 2000), with the hour byte's first and last hours and the time's bounds.
TEST(RecordDateTime, AsTheCalendarGivesIt)
{
    RecordBuffer buf{};
    for (int year = 0; year < 256; ++year) {
        for (int month = 0; month <= 13; ++month) {
            for (int day = 0; day <= 32; ++day) {
                buf[0] = uint8_t(day);
                buf[1] = uint8_t(month);
                buf[2] = uint8_t(year);
                QDate date(2000 + year, month, day);
                const bool exists = date.isValid();
                if (!exists)
                    date = QDate(2000, 1, 1);
                // The hour byte runs from 1 to 24 and stands one above the clock hour: byte 24
                // with minute 59 is 23:59 of the same day.
                for (const auto &[hour, minute] : {std::pair{1, 0}, std::pair{24, 59}, std::pair{13, 30}}) {
                    buf[3] = uint8_t(hour);
                    buf[4] = uint8_t(minute);
                    QDateTime t;
                    ASSERT_EQ(RecordDateTime(buf, t), exists) << year << " " << month << " " << day;
                    if (exists) {
                        ASSERT_EQ(t, QDateTime(date, QTime(hour - 1, minute), Qt::UTC));
                        // QDateTime equality compares instants, so on a machine set to UTC a local
                        // time would pass the check above; the time spec is checked on its own.
                        ASSERT_EQ(t.timeSpec(), Qt::UTC);
                    }
                    // This looks at the hour and minute bytes alone, so it holds even for a date
                    // that does not exist.
                    ASSERT_TRUE(RecordHasTime(buf));
                    ASSERT_EQ(RecordDate(buf[0], buf[1], buf[2]), date) << year << " " << month << " " << day;
                }
            }
        }
    }
    buf[3] = 0;
    QDateTime t;
    EXPECT_FALSE(RecordDateTime(buf, t));
    EXPECT_FALSE(RecordHasTime(buf));
    buf[3] = 25;
    EXPECT_FALSE(RecordDateTime(buf, t));
    EXPECT_FALSE(RecordHasTime(buf));
    buf[3] = 5;
    buf[4] = 60;
    EXPECT_FALSE(RecordDateTime(buf, t));
    EXPECT_FALSE(RecordHasTime(buf));
}

// A table of several of the writer's blocks reaches the file whole and in order: a
// header, rows of every length up to one longer than a block, rows ending exactly on
// a block's edge, and the few bytes left at the end.
TEST(TableWriter, RowsOfManyBlocksReachTheFileWholeAndInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.txt"));
    QByteArray expected;
    ArchiveTableWriter writer;
    ASSERT_TRUE(writer.open(path));
    writer.write(QStringLiteral("* Счетчик: 1\n"));
    expected += codepage::toCp1251(QStringLiteral("* Счетчик: 1\n"));
    // The length counts the newline, so a length of 1 is an empty row and 0 is not allowed.
    auto addRow = [&](int length, char fill) {
        const QByteArray row = QByteArray(length - 1, fill) + '\n';
        writer.text().put(row);
        writer.endRow();
        expected += row;
    };
    for (int i = 0; i < 9000; ++i)
        addRow(1 + i % 97, char('a' + i % 26));
    addRow(300000, 'X');
    // The rows so far come to 740215 bytes: 13 of header, 440202 of short rows and 300000 of the
    // long one. Rows of 200 and a last one of 17 bring this to 786432, exactly three blocks of 1
    // << 18. If the writer's block size changes, this number must follow, or no row ends on the
    // edge.
    while (expected.size() % (1 << 18) != 0)
        addRow(std::min<int>(200, (1 << 18) - int(expected.size() % (1 << 18))), 'e');
    addRow(7, 'z');
    ASSERT_TRUE(writer.finish());
    ASSERT_GT(expected.size(), 3 * (1 << 18));
    // Compared as a bool so that a failure does not print hundreds of kilobytes.
    EXPECT_TRUE(DecodeFixture::fileBytes(path) == expected);
}
