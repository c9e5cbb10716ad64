// The instantaneous-values log and its reader: file and folder names, the head lines
// and reading lines byte for byte, who is logged, safe names, folders that cannot be
// made, and the viewer's table.
#include "platform/codepage.h"
#include "workstation/core/alarms.h"
#include "workstation/core/instantvalues.h"
#include "workstation/core/safepath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ws;

namespace {

// Each value is picked for how it must print: 10 loses its decimals, 0.1f must come out as 0,1
// without float noise, 123456.7f keeps its one decimal and 1e7f switches to exponent form, 1E7. M
// carries a fourth value, 99, although the log has columns for M1 to M3, so a 99 in a line would
// show that the array was written past its third element.
MeterState record(int number, const QString &nk, const QString &word = StateWords::Normal)
{
    MeterState r;
    r.Number = number;
    r.Nk = nk;
    r.Street = QStringLiteral("Ленина");
    r.House = QStringLiteral("5");
    r.DeviceTypeName = QStringLiteral("Дравел");
    r.SchemeCode = QStringLiteral("М[3зв]");
    r.SystemTypeName = QStringLiteral("ГВС");
    r.StateText = word;
    r.Q = 1000.25f;
    r.M = {10, 11.5f, 0.1f, 99};
    r.W = 65.5f;
    r.P = {6.5f, 3.5f, 0, 0};
    r.t = {95.5f, 60.25f, 5, -1.5f};
    r.G = {12.25f, 11.75f, 0, 123456.7f};
    r.Gm = {12.5f, 11.5f, 0, 1e7f};
    return r;
}

// A file that cannot be opened reads as an empty array, so comparing two reads does not by itself
// prove that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The hour, minute, second, day-of-month and month include single digits so that zero padding
// shows: the log must say 14.03.24 and 09:05:07.
const QDateTime kNow(QDate(2024, 3, 14), QTime(9, 5, 7));

// The Mon folder is made before each test because logging into a folder that does not exist writes
// nothing and returns 0. The temporary folder and the logs in it go away with the fixture.
struct InstantValuesTest : ::testing::Test {
    QTemporaryDir dir;
    QString mon() const { return dir.filePath(QStringLiteral("Mon")); }
    void SetUp() override { ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Mon"))); }
};

} // namespace

// The return value is the number of reading lines written. The first call has to make the meter's
// folder, the file and the head; the second call finds them and adds just its line.
TEST_F(InstantValuesTest, TheFirstReadingCreatesFolderFileAndHeadLinesThenLinesAreAppended)
{
    const std::vector<MeterState> records = {record(1234, QStringLiteral("0"))};
    EXPECT_EQ(LogInstantValues(mon(), records, kNow), 1);
    const QString file = mon() + QStringLiteral("/Дравел1234/1234_0_Мгновенные.txt");
    const QString line = QStringLiteral(
        "14.03.24;09:05:07;1000,25;10;11,5;0,1;65,5;6,5;3,5;0;0;95,5;60,25;5;-1,5;12,25;11,75;0;123456,7;"
        "12,5;11,5;0;1E7;\n");
    // The head is three starred lines, an empty line and the column names. The names and the
    // reading line have the same 23 fields, each closed by a semicolon, the last one too.
    const QString expected = QStringLiteral(
        "* Счетчик: 1234 # Ленина 5\n"
        "* Канал: 0\n"
        "* Схема: М[3зв] - ГВС\n"
        "\n"
        "Дата;Время;Q;M1;M2;M3;W;P1;P2;P3;P4;t1;t2;t3;t4;G1;G2;G3;G4;Gm1;Gm2;Gm3;Gm4;\n") + line;
    // The comparison is on bytes in code page 1251, so a log written in UTF-8 or with other line
    // ends would fail even if it looked the same in an editor.
    EXPECT_EQ(readAll(file), codepage::toCp1251(expected));

    EXPECT_EQ(LogInstantValues(mon(), records, kNow.addSecs(5)), 1);
    // The expected file is the old content plus one line that differs in its seconds, 07 + 5 = 12,
    // with no second head. The line is copied first because replace changes the string it is
    // called on.
    EXPECT_EQ(readAll(file), codepage::toCp1251(expected + QString(line).replace(QStringLiteral("09:05:07"), QStringLiteral("09:05:12"))));
}

TEST_F(InstantValuesTest, SilentOrSwitchedOffHeatSystemsGetNoLineAndKeepTheirOlderLines)
{
    std::vector<MeterState> records = {record(1, QStringLiteral("0")), record(2, QStringLiteral("0")),
                                       record(3, QStringLiteral("0"))};
    // All three are logged once while normal, so that each has a file whose content must survive
    // the second call.
    EXPECT_EQ(LogInstantValues(mon(), records, kNow), 3);
    const QString second = instantValuesPath(mon(), records[1]).file;
    const QByteArray before = readAll(second);
    // Each record gets a different reason to be left out: the no-link state word, the switched-off
    // flag, and values that were never read. The third also has an empty state word, so neither of
    // the first two reasons covers it.
    records[0].StateText = StateWords::NoLink;
    records[1].SwitchedOff = true;
    // Values never read (a meter polled only for an answer): no line of zeros.
    records[2].ValuesRead = false;
    records[2].StateText.clear();
    const QByteArray thirdBefore = readAll(instantValuesPath(mon(), records[2]).file);
    EXPECT_EQ(LogInstantValues(mon(), records, kNow), 0);
    EXPECT_EQ(readAll(second), before);
    EXPECT_EQ(readAll(instantValuesPath(mon(), records[2]).file), thirdBefore);
    // This record is a normal one that would be logged, so the 0 comes from the missing Mon folder
    // alone.
    EXPECT_EQ(LogInstantValues(dir.filePath(QStringLiteral("NoSuchFolder")), {record(3, "0")}, kNow), 0);
}

TEST_F(InstantValuesTest, NamesFromDatabaseTextsStayInsideTheMonFolder)
{
    EXPECT_EQ(safePathComponent(QStringLiteral("КМ-5")), QStringLiteral("КМ-5"));
    // Separators become underscores while dots stay: the two slashes of ../../etc turn into
    // .._.._etc, which is one plain name. A name that is nothing but two dots would still mean the
    // parent folder, so it is replaced as a whole, and an empty name becomes an underscore as
    // well.
    EXPECT_EQ(safePathComponent(QStringLiteral("../../etc")), QStringLiteral(".._.._etc"));
    EXPECT_EQ(safePathComponent(QStringLiteral("a\\b")), QStringLiteral("a_b"));
    EXPECT_EQ(safePathComponent(QStringLiteral("..")), QStringLiteral("_"));
    EXPECT_EQ(safePathComponent(QString()), QStringLiteral("_"));
    EXPECT_EQ(safePathComponent(QStringLiteral("x\ny")), QStringLiteral("x_y"));

    MeterState r = record(7, QStringLiteral("../../x"));
    r.DeviceTypeName = QStringLiteral("../..");
    const InstantValuesPath p = instantValuesPath(mon(), r);
    // The type ../.. followed by the number 7 gives the single folder name .._..7 directly under
    // Mon. The channel text ../../x is treated the same way inside the file name.
    EXPECT_EQ(p.folder, mon() + QStringLiteral("/.._..7"));
    EXPECT_EQ(p.file, p.folder + QStringLiteral("/7_.._.._x_Мгновенные.txt"));
    EXPECT_EQ(LogInstantValues(mon(), {r}, kNow), 1);
    EXPECT_TRUE(QFile::exists(p.file));
}

TEST_F(InstantValuesTest, AFolderThatCannotBeMadeIsReportedAndSkippedTheOthersAreLogged)
{
    // A file stands where the first heat system's folder should be.
    QFile blocker(mon() + QStringLiteral("/Дравел1"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // Closing leaves an empty file under the folder's name, which is enough to make creating the
    // folder fail.
    blocker.close();
    QStringList problems;
    // The count is 1, not 2, since the first record is skipped, and its failure does not stop the
    // loop before the second.
    EXPECT_EQ(LogInstantValues(mon(), {record(1, "0"), record(2, "0")}, kNow, &problems), 1);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0], QStringLiteral("Не удалось создать папку ") + mon() + QStringLiteral("/Дравел1"));
    EXPECT_TRUE(QFile::exists(mon() + QStringLiteral("/Дравел2/2_0_Мгновенные.txt")));
}

TEST_F(InstantValuesTest, TheViewerNeedsAReadingAndCutsEachLineAtItsSemicolons)
{
    const QString path = dir.filePath(QStringLiteral("v.txt"));
    // The file is truncated on each call, so every part of the test starts from exactly the text
    // given. A failed ASSERT here leaves the lambda, not the test.
    const auto write = [&](const QString &text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(codepage::toCp1251(text));
    };
    const QString head = instantValuesHead(record(1234, QStringLiteral("1")));
    // The head alone already contains the column names, yet it counts as no data: at least one
    // reading must follow.
    write(head);
    EXPECT_EQ(readInstantValues(path).error, QStringLiteral("Нет данных для отображения."));

    const QString reading = instantValuesLine(record(1234, QStringLiteral("1")), kNow);
    write(head + reading);
    InstantValuesTable t = readInstantValues(path);
    EXPECT_TRUE(t.error.isEmpty());
    EXPECT_EQ(t.caption, QStringLiteral("Мгновенные значения - [ Счетчик: 1234 # Ленина 5, Канал: 1, Схема: М[3зв] - ГВС ]"));
    // The three starred lines go into the caption and the empty line is dropped, so the rows are
    // the column names and the one reading.
    ASSERT_EQ(t.rows.size(), 2);
    // 23 is the date, the time, Q, three M, W and four each of P, t, G and Gm: 2 + 1 + 3 + 1 + 16.
    // The semicolon at the end of the line must not add an empty 24th cell.
    EXPECT_EQ(t.rows[0].size(), 23);
    EXPECT_EQ(t.rows[0][22], QStringLiteral("Gm4"));
    ASSERT_EQ(t.rows[1].size(), 23);
    EXPECT_EQ(t.rows[1][0], QStringLiteral("14.03.24"));
    EXPECT_EQ(t.rows[1][22], QStringLiteral("1E7"));

    // A line without its trailing ';' loses its last value; CR LF reads like LF.
    write(head + QStringLiteral("15.03.24;10:00:00;1;2;3\r\n"));
    t = readInstantValues(path);
    ASSERT_EQ(t.rows.size(), 2);
    // Five values were written, but a value counts only when a semicolon closes it, so the 3 is
    // dropped along with the CR and LF after it.
    EXPECT_EQ(t.rows[1], (QStringList{"15.03.24", "10:00:00", "1", "2"}));
}
