// Errors list rows, the signalling list's change detection, "Отключить контроль" and
// the alarm report line.
#include "dbfixture.h"
#include "platform/codepage.h"
#include "workstation/core/alarmreport.h"
#include "workstation/core/alarms.h"
#include "workstation/core/errorslist.h"
#include "workstation/core/meterstate.h"
#include "workstation/core/signallinglist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

using namespace ws;

namespace {

// A heat system in limits on every channel it has, every check on.
MeterState calmRecord()
{
    // The values stand well inside their limits: W 1.5 in 1 to 2, G 10 in 5 to 20, t 60 in 40 to
    // 90, P 5 in 2 to 8. A case can then change a field and know that the cell it gets comes from
    // that change. G and P fill a fourth entry although their counts are 3.
    MeterState r;
    r.Group = "Г1";
    r.Street = "Садовая";
    r.House = "5";
    r.Number = 1234;
    r.StateText = StateWords::Error;
    r.HeatCounted = true;
    r.FlowCount = 3;
    r.TempCount = 4;
    r.PressCount = 3;
    r.W = 1.5f, r.Wmin = 1, r.Wmax = 2;
    for (int i = 0; i < 4; ++i) {
        r.G[i] = r.Gm[i] = 10, r.Gmin[i] = 5, r.Gmax[i] = 20;
        r.t[i] = 60, r.tmin[i] = 40, r.tmax[i] = 90;
        r.P[i] = 5, r.Pmin[i] = 2, r.Pmax[i] = 8;
    }
    return r;
}

// A change to a fresh calm record and the text expected in one cell. The name does more than label
// a failure: the word mass in it also switches the row to mass flow.
struct ErrorRowCase {
    const char *name;
    std::function<void(MeterState &)> change;
    int column;
    QString expected;
};

} // namespace

TEST(ErrorsList, ValueCellsShowOnlyWhatIsWrong)
{
    // W is in column 13, G1 to G3 in 14 to 16, t1 to t4 in 19 to 22, P1 to P3 in 24 to 26. An
    // expected text starts with О for a value out of limits or an input error and with д for a
    // sensor flag; W and G have five decimals, t and P two. In the mass flow cases the cell shows
    // Gm while G is judged: G 25 over 20 gives О24,00000, but Gm 30 beside G 10 gives nothing.
    const ErrorRowCase cases[] = {
        {"calm W stays empty", [](MeterState &) {}, 13, ""},
        {"W below Wmin", [](MeterState &r) { r.W = 0.5f; }, 13, "О0,50000"},
        {"W check off", [](MeterState &r) { r.W = 0.5f; r.ControlMask = 1; }, 13, ""},
        {"W without heat counting", [](MeterState &r) { r.W = 0.5f; r.HeatCounted = false; }, 13, ""},
        {"G1 below Gmin in summer mode 2", [](MeterState &r) { r.G[0] = 1; r.IbErrors = 2 << 12; }, 14, ""},
        {"G1 below Gmin, no summer mode", [](MeterState &r) { r.G[0] = 1; }, 14, "О1,00000"},
        {"G1 above Gmax in summer mode", [](MeterState &r) { r.G[0] = 25; r.IbErrors = 2 << 12; }, 14, "О25,00000"},
        {"G1 input error", [](MeterState &r) { r.IbErrors = 1; }, 14, "О10,00000"},
        {"G2 sensor flag bit 22", [](MeterState &r) { r.ExchangeFlags = 1 << 22; }, 15, "д10,00000"},
        {"G3 sensor flag bit 29", [](MeterState &r) { r.ExchangeFlags = 1 << 29; }, 16, "д10,00000"},
        {"G3 check off beats the flag", [](MeterState &r) { r.ExchangeFlags = 1 << 29; r.ControlMask = 1 << 10; }, 16, ""},
        {"G shown as mass flow, volume above", [](MeterState &r) { r.G[0] = 25; r.Gm[0] = 24; }, 14, "О24,00000"},
        {"G shown as mass flow, mass above, volume inside", [](MeterState &r) { r.Gm[0] = 30; }, 14, ""},
        {"t4 judged by t3's limits", [](MeterState &r) { r.t[3] = 95; r.tmax[3] = 120; }, 22, "О95,00"},
        {"t2 sensor flag bit 18", [](MeterState &r) { r.ExchangeFlags = 1 << 18; }, 20, "д60,00"},
        {"t1 input error bit 3", [](MeterState &r) { r.IbErrors = 1 << 3; }, 19, "О60,00"},
        {"t1 check off", [](MeterState &r) { r.t[0] = 10; r.ControlMask = 1 << 24; }, 19, ""},
        {"P1 sensor word 0x4800", [](MeterState &r) { r.ExchangeFlags = 0x2400 << 1; }, 24, "д5,00"},
        {"P3 above Pmax", [](MeterState &r) { r.P[2] = 9.5f; }, 26, "О9,50"},
        {"P2 input error bit 8", [](MeterState &r) { r.IbErrors = 1 << 8; }, 25, "О5,00"},
        {"FlowCount 2 hides G3", [](MeterState &r) { r.G[2] = 99; r.FlowCount = 2; }, 16, ""},
        {"TempCount 3 hides t4", [](MeterState &r) { r.t[3] = 99; r.TempCount = 3; }, 22, ""},
        {"switched off: no values", [](MeterState &r) { r.W = 9; r.SwitchedOff = true; }, 13, ""},
        {"no answer: no values", [](MeterState &r) { r.P[0] = 99; r.NoAnswer = true; }, 24, ""},
    };
    for (const ErrorRowCase &c : cases) {
        MeterState r = calmRecord();
        c.change(r);
        const ErrorListRow row = errorRowCells(r, 7, /*massFlow=*/QString(c.name).contains("mass"));
        EXPECT_EQ(row[size_t(c.column)], c.expected) << c.name;
        EXPECT_TRUE(row[17].isEmpty() && row[18].isEmpty() && row[23].isEmpty() && row[27].isEmpty()
                    && row[30].isEmpty())
            << c.name;
    }
}

TEST(ErrorsList, IdentityColumnsAndPainting)
{
    MeterState r = calmRecord();
    r.Subscriber = "12";
    r.DeviceTypeName = "Дравел";
    r.Comment = "котельная";
    r.Nk = "1";
    r.SystemTypeName = "Отопление";
    r.SchemeCode = "M[2з]";
    const ErrorListRow row = errorRowCells(r, 7, false);
    const QStringList expected = {"", "7", "Г1", "Садовая", "5", "12", "1234", "Дравел", "котельная", "1",
                                  "Отопление", "M[2з]", "ОШИБКА"};
    for (int c = 0; c < expected.size(); ++c)
        EXPECT_EQ(row[size_t(c)], expected[c]) << c;

    EXPECT_EQ(errorCellPaint("О1,00"), ErrorCellPaint::OutOfLimits);
    EXPECT_EQ(errorCellPaint("д1,00"), ErrorCellPaint::SensorFault);
    EXPECT_EQ(errorCellPaint(""), ErrorCellPaint::Plain);

    for (const char *word : {"ОШИБКА", "Договор", "Нет связи", "УТЕЧКА"})
        EXPECT_TRUE(belongsInErrorsList(QString::fromUtf8(word))) << word;
    EXPECT_FALSE(belongsInErrorsList("Норма"));
    EXPECT_FALSE(belongsInErrorsList("Отключен"));

    // Rows that all read Договор give the last argument as the colour; one ОШИБКА among them is
    // enough for the other.
    EXPECT_EQ(errorsTabColour({"Договор", "Договор"}, 2, 3), 3);
    EXPECT_EQ(errorsTabColour({"Договор", "ОШИБКА"}, 2, 3), 2);
}

TEST(ErrorsList, OneMetersHeatSystemsJoin)
{
    // columns 0..7: mark, index, group, street, house, subscriber, number, type
    const QStringList first = {"", "0", "Г1", "Садовая", "5", "1", "1234", "Дравел"};
    QStringList second = first;
    second[1] = "1";
    second[5] = "2";   // another subscriber does not split the block
    for (int c = 2; c <= 7; ++c)
        EXPECT_TRUE(joinsRowAbove(first, second, c)) << c;
    EXPECT_FALSE(joinsRowAbove(first, second, 8));
    // With another number in column 6 the street cell no longer joins although both streets read
    // Садовая, while the group cell still does. A street join thus depends on the meter and not on
    // the cell's own text alone.
    QStringList otherMeter = second;
    otherMeter[6] = "777";
    EXPECT_TRUE(joinsRowAbove(first, otherMeter, 2));   // same group only
    EXPECT_FALSE(joinsRowAbove(first, otherMeter, 3));
    EXPECT_TRUE(joinsRowBelow(first, second, 4));
}

// ---- signalling list ----

namespace {

ImpulseHeadRow computingUnit(int control, QVariant value)
{
    ImpulseHeadRow h;
    h.key = 1;
    // Bit 24 is set, so the list takes this as a computing unit and splits the three texts at ';',
    // the left part for input 1 and the right for input 2.
    h.headNumber = 0x01000005;
    h.street = "Ленина";
    h.house = "3";
    h.meterNumber = 4567;
    h.comment = "Дверь;Пожар";
    h.state1 = "закрыта;норма";
    h.state0 = "открыта;ПОЖАР";
    h.control = control;
    h.value = value;
    h.index = 0;
    return h;
}

ImpulseHeadRow impulseHead(QVariant value)
{
    ImpulseHeadRow h;
    h.key = 2;
    // Bits 24 to 27 are clear, which makes this an impulse head. Its comment holds a ';' that must
    // come through whole, since only a computing unit's texts are split.
    h.headNumber = 0x00ABCDEF;
    h.street = "Мира";
    h.house = "10";
    h.meterNumber = 89;
    h.comment = "Дверь;Пожар";
    h.state1 = "норма";
    h.state0 = "тревога";
    h.control = 1;
    h.value = value;
    h.index = 4;
    return h;
}

SignallingCells cells(std::initializer_list<const char *> texts)
{
    // Filled from the left; cells without a text stay empty. Pass at most kSignallingColumns
    // texts, as the index is not checked against the array's size.
    SignallingCells c;
    int i = 0;
    for (const char *t : texts)
        c[size_t(i++)] = QString::fromUtf8(t);
    return c;
}

} // namespace

TEST(SignallingList, ComputingUnitInputsAndTheirChanges)
{
    // Control 3 watches both inputs. Value 2 is binary 10: bit 0 gives input 1 the 0 and its
    // state0 text, bit 1 gives input 2 the 1 and its state1 text.
    const SignallingRefresh first = refreshSignallingList({computingUnit(3, 2)}, {});
    ASSERT_EQ(first.rows.size(), 2u);
    EXPECT_TRUE(first.tabVisible);
    EXPECT_EQ(first.rows[0], cells({"Ленина", "3", "4567", "01000005", "Дверь", "открыта", "0", "1"}));
    EXPECT_EQ(first.rows[1], cells({"Ленина", "3", "4567", "01000005", "Пожар", "норма", "1", "2"}));
    EXPECT_TRUE(first.changedRows.empty());   // a ВУ input is never reported on its first showing

    const SignallingRefresh second = refreshSignallingList({computingUnit(3, 3)}, first.rows);
    EXPECT_EQ(second.rows[0][6], "1");
    EXPECT_EQ(second.rows[0][5], "закрыта");
    EXPECT_EQ(second.changedRows, std::vector<int>{1});   // input 1 left its alarm state

    const SignallingRefresh third = refreshSignallingList({computingUnit(3, 1)}, second.rows);
    EXPECT_EQ(third.changedRows, std::vector<int>{2});   // input 2 fell to 0

    // With -1 every bit is set, so both inputs hold 1 in column 6. Input 2 thus moves from 0 to 1,
    // but -1 is not among the values for its state 1, so nothing is reported. The tab is still
    // coloured, through НЕТ СВЯЗИ in column 5.
    const SignallingRefresh lost = refreshSignallingList({computingUnit(3, -1)}, third.rows);
    EXPECT_EQ(lost.rows[0][5], NoLinkText);
    EXPECT_EQ(lost.rows[1][6], "1");
    EXPECT_TRUE(lost.changedRows.empty());
    EXPECT_EQ(signallingTabColour(lost.rows, 0xA2A2FF, 0xF0F0F0), 0xA2A2FF);
}

TEST(SignallingList, ImpulseHeadsAndWatchedBits)
{
    const SignallingRefresh first = refreshSignallingList({impulseHead(0)}, {});
    ASSERT_EQ(first.rows.size(), 1u);
    EXPECT_EQ(first.rows[0], cells({"Мира", "10", "89", "00ABCDEF", "Дверь;Пожар", "тревога", "0", "4"}));
    EXPECT_EQ(first.changedRows, std::vector<int>{1});   // a head in alarm at start is reported

    // A fall to 0 and a rise from 0 are reported. For 1 to -1 the text changes, but -1 is neither
    // state; for -1 to 1 the text shown before is not 0; for 1 to 1 the text is the same.
    const struct {
        int before;
        QVariant now;
        bool reported;
    } steps[] = {{0, 1, true}, {1, 0, true}, {1, -1, false}, {-1, 1, false}, {1, 1, false}};
    for (const auto &s : steps) {
        const SignallingRefresh prev = refreshSignallingList({impulseHead(s.before)}, {});
        const SignallingRefresh next = refreshSignallingList({impulseHead(s.now)}, prev.rows);
        EXPECT_EQ(!next.changedRows.empty(), s.reported) << s.before << " -> " << s.now.toInt();
    }

    // Control 0 yields no row. Control 2 has only bit 1 set, so the unit gives one row, and that
    // is grid row 1 although it shows input 2.
    ImpulseHeadRow unwatched = impulseHead(0);
    unwatched.control = 0;
    ImpulseHeadRow onlyInput2 = computingUnit(2, 0);
    const SignallingRefresh some = refreshSignallingList({unwatched, onlyInput2}, {});
    ASSERT_EQ(some.rows.size(), 1u);
    EXPECT_EQ(some.rows[0][7], "2");
    EXPECT_EQ(some.rows[0][4], "Пожар");

    // Rows are made from the heads alone, so the old row vanishes when nothing is watched; an
    // empty list hides the tab and takes the button face colour.
    const SignallingRefresh none = refreshSignallingList({unwatched}, some.rows);
    EXPECT_FALSE(none.tabVisible);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(signallingTabColour(none.rows, 1, 2), 2);
}

TEST(SignallingList, TextsOfBothInputs)
{
    EXPECT_EQ(inputPart("Дверь;Пожар", 1), "Дверь");
    EXPECT_EQ(inputPart("Дверь;Пожар", 2), "Пожар");
    EXPECT_EQ(inputPart("Дверь", 2), "Дверь");
    EXPECT_EQ(headNumberText(0x0F00BEEF), "0F00BEEF");
    // The edges of the mask: 0x08000000 is bit 27, the highest of the four bits looked at, and
    // 0x00FFFFFF has every bit below them set.
    EXPECT_TRUE(isComputingUnitHead(0x08000000));
    EXPECT_FALSE(isComputingUnitHead(0x00FFFFFF));
}

struct SignallingDb : DbFixture {};

TEST_F(SignallingDb, SwitchingOffControlOfOneInput)
{
    insert("Список_ИБ", {{"Код", 1}, {"Номер_головы", 0x00000007}, {"Контроль", 1}, {"Значение", 0}, {"Индекс", 1}});
    insert("Список_ИБ", {{"Код", 2}, {"Номер_головы", 0x01000005}, {"Контроль", 3}, {"Значение", 2}});
    std::vector<ImpulseHeadRow> heads;
    ASSERT_TRUE(readImpulseHeads(db, heads));
    ASSERT_EQ(heads.size(), 2u);

    // For the unit, 3 & 253 leaves 1. The impulse head drops to 0 whatever the input text is; the
    // 4 here is not even its Индекс.
    EXPECT_TRUE(switchOffControl(db, "01000005", "2"));
    EXPECT_TRUE(switchOffControl(db, "00000007", "4"));
    EXPECT_FALSE(switchOffControl(db, "0000ABCD", "1"));   // no such head: nothing
    EXPECT_FALSE(switchOffControl(db, "", "1"));
    ASSERT_TRUE(readImpulseHeads(db, heads));
    EXPECT_EQ(heads[0].control, 0);
    EXPECT_EQ(heads[1].control, 1);
    EXPECT_EQ(controlAfterSwitchOff(0x01000005, 3, "1"), 2);

    // A database that refuses the write (read-only here, as a full disk refuses it):
    // false with the reason in Russian first, the value as it was.
    exec("PRAGMA query_only = 1");
    QString error;
    // query_only still lets SQLite read, so the head is found and it is the UPDATE that fails.
    EXPECT_FALSE(switchOffControl(db, "01000005", "1", &error));
    EXPECT_TRUE(error.startsWith("база данных доступна только для чтения (")) << error.toStdString();
    exec("PRAGMA query_only = 0");
    ASSERT_TRUE(readImpulseHeads(db, heads));
    EXPECT_EQ(heads[1].control, 1);
}

TEST(AlarmReport, LineAppendedInCodePage1251)
{
    QTemporaryDir dir;
    const SignallingCells row = cells({"Мира", "10", "89", "00ABCDEF", "Дверь", "тревога", "0", "4"});
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    ASSERT_TRUE(writeAlarmReport(dir.path(), row, when).written);
    ASSERT_TRUE(writeAlarmReport(dir.path(), row, when.addSecs(60)).written);

    QFile f(dir.filePath("Signal/89.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // "   ВУ № " in code page 1251: В=0xC2, У=0xD3, №=0xB9.
    QByteArray line1 = "05.03.24 07:08:09   \xC2\xD3 \xB9 89   \xC8\xC1 \xB9 00ABCDEF   "
                       "\xCC\xE8\xF0\xE0 10   \xC4\xE2\xE5\xF0\xFC \xF2\xF0\xE5\xE2\xEE\xE3\xE0\r\n";
    QByteArray line2 = line1;
    // The second report comes 60 seconds later, so its line differs from the first in the time
    // alone, and the file must hold both in order: the second call appends and does not overwrite.
    line2.replace("07:08:09", "07:09:09");
    EXPECT_EQ(bytes, line1 + line2);

    EXPECT_TRUE(alarmReportPath(dir.path(), "../x").isEmpty());
    EXPECT_EQ(noAlarmReportText("89"), "Файл отчета о сигнализации ВУ 89 не найден");
}

TEST(AlarmReport, FolderThatCannotBeMadeEndsTheRefresh)
{
    QTemporaryDir dir;
    // A plain file holds the name Signal, so no folder of that name can be made. writeAlarmReport
    // has to answer with written false and name the folder in its error text.
    QFile blocker(dir.filePath("Signal"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));   // a file where the folder should be
    blocker.close();
    const AlarmReportResult r = writeAlarmReport(dir.path(), cells({"a", "b", "1"}), QDateTime::currentDateTime());
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.folderError, "Не удалось создать папку " + dir.filePath("Signal"));
}
