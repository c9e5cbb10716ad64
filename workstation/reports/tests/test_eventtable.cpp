// Event notes, chart titles and tags, the filter and the group items, by hand from
// the event code rules.
#include "testgrid.h"
#include "workstation/reports/eventtable.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace reports;

namespace {

// The first four fields are the row's texts as the grid holds them, and the last three are what
// the functions must make of them. The object is text because a row may hold an empty or
// non-numeric one.
struct EventCase {
    const char *code, *name, *type, *object;
    const char *description, *shortText;
    int tag;
};

// For several codes the object is a set of bits, each with its own words: for code 122, 5 and 10
// give two causes each and 15 gives all four. The tag's low byte is 5 + n for "ИБ" n and 13 + n
// for "ТС" n, so ИБ2 is 7 and ТС1 is 14. Numbers outside the group, such as ИБ 8 or ТС 66, leave
// it 0. Codes 13, 14, 118 and 117 add 0x100 to 0x400. An object that isn't a number gives no
// description and a tag of 0.
const EventCase kCases[] = {
    {"122", "Сбой питания", "", "5", "Сбой питания: POR; BOR; ", "122 Сбой питания ( POR BOR )", 0},
    {"122", "Сбой питания", "", "10", "Сбой питания: EXTR; WDR; ", "122 Сбой питания ( EXTR WDR )", 0},
    {"98", "Перезапуск", "", "15", "Перезапуск программы: POR; BOR; EXTR; WDR; ", "98 Перезапуск ( POR BOR EXTR WDR )", 0},
    {"21", "Запись в архив", "ТС", "66", "Запись в архив: обнуление месячного архива с пульта",
     "21 Запись в архив (66)", 0},
    {"21", "Запись в архив", "ТС", "129", "Запись в архив: обнуление суточного архива по протоколу",
     "21 Запись в архив (129)", 0},
    {"21", "Запись в архив", "", "88", "Запись в архив: откл. защиты ВУ с пульта", "21 Запись в архив (88)", 0},
    {"21", "Запись в архив", "", "255", "Запись в архив: коррекция времени", "21 Запись в архив (255)", 0},
    {"21", "Запись в архив", "", "4", "Запись в архив: ", "21 Запись в архив (4)", 0},
    {"61", "Нештатный", "ТС2", "2", "Режим Нештатный: ТС2", "61 Нештатный (2)", 15},
    {"61", "Нештатный", "", "131", "Режим Нештатный: BOR; переполнение стека OVR; ", "61 Нештатный (131)", 0},
    {"103", "Обнуление", "ИБ", "6", "Обнуление интеграторов за час: ИБ2", "103 Обнуление (ИБ2)", 11},
    {"103", "Обнуление", "ТС", "1", "Обнуление интеграторов за час: ТС1", "103 Обнуление (ТС1)", 14},
    {"103", "Обнуление", "", "11", "Обнуление интеграторов за час: ", "103 Обнуление", 0},
    {"11", "Останов", "ИБ", "255", "Останов счета: Оператор ", "11 Останов (Оператор)", 0},
    {"11", "Останов", "", "239", "Останов счета: Из-за сбоя RTC ", "11 Останов (Из-за сбоя RTC)", 0},
    {"11", "Останов", "ТС", "3", "Останов счета: ТС3", "11 Останов (ТС3)", 16},
    {"19", "Параметры", "", "6", "Изменены параметры вычислителя: испорч. EEPROM; испорч. парам. настр.; ",
     "19 Параметры (исп. EEPROM)", 0},
    {"20", "Батарея", "", "12", "Снижение напряжения батареи RTC: запись в УС соб.; ", "20 Батарея (зап. в УС соб.)", 0},
    {"99", "Время", "", "6", "Смена даты времени: смена времени с пульта; смена даты с пульта; ",
     "99 Время (смена врем. с пульта)", 0},
    {"102", "Обнуление", "", "3", "Обнуление интеграторов за час: cбой чт. из RTC; ", "102 Обнуление (cбой чт. из RTC)", 0},
    {"124", "RTC", "", "257", "Сбой чтения RTC: ", "124 RTC", 0},
    {"114", "Перезапуск ИБ", "ИБ", "3", "Перезапуск ИБ3", "114 Перезапуск ИБ (ИБ3)", 8},
    {"125", "RTC", "", "0", "Отказ обмена с RTC", "125 RTC (Отказ обмена с RTC)", 0},
    {"16", "Пустая труба", "ТС", "1", "", "16 Пустая труба", 14},
    {"14", "t2", "ТС", "1", "", "14 t2", 14 | 0x200},
    {"13", "t1", "ИБ", "7", "", "13 t1", 12 | 0x100},
    {"118", "P1", "ИБ", "8", "", "118 P1", 0x300},
    {"117", "P2", "ИБ1", "2", "", "117 P2", 0x400},
    {"x1", "Что-то", "ИБ", "2", "", "x1 Что-то", 7},
    {"122", "Сбой питания", "ТС", "abc", "", "122 Сбой питания", 0},
    {"11", "Останов", "ТС", "", "", "11 Останов", 0},
};

} // namespace

TEST(EventTexts, DescriptionShortTextAndTagPerRow)
{
    // The three functions are checked on the same row because they must agree: the description is
    // the table's note, the short text is the band's title, and the tag ties the band to the group
    // items.
    for (const EventCase &c : kCases) {
        const QString code = QString::fromUtf8(c.code), object = QString::fromUtf8(c.object);
        // Names the code and object in a failure message, since many rows share a code.
        SCOPED_TRACE((code + QLatin1Char('/') + object).toStdString());
        EXPECT_EQ(EventDescription(code, object), QString::fromUtf8(c.description));
        EXPECT_EQ(EventShortText(code, QString::fromUtf8(c.name), object), QString::fromUtf8(c.shortText));
        EXPECT_EQ(EventSeriesTag(code, QString::fromUtf8(c.type), object), c.tag);
    }
}

// These texts contain a Latin "c" that looks the same as the Cyrillic letter. Joining it on as a
// QLatin1Char makes it visible here; retyping the word in Cyrillic would change the text and fail
// the comparison.
TEST(EventTexts, LatinLettersStayLatin)
{
    const QString note = EventDescription(QStringLiteral("20"), QStringLiteral("32"));
    EXPECT_TRUE(note.contains(QStringLiteral("объем. а не мас") + QLatin1Char('c')));
    EXPECT_TRUE(EventDescription(QStringLiteral("124"), QStringLiteral("2")).contains(QLatin1Char('c') + QStringLiteral("бой")));
}

TEST(EventTable, FilterHidesUnlistedCodesUnlessAllShown)
{
    reports::ReportGrid grid = reportGridOf();
    addRows(grid, {QStringLiteral("01.03.19;10:00:00;1;Н;16;Пустая труба;ТС;0"),
                   QStringLiteral("01.03.19;11:00:00;2;Н;122;Сбой питания;;5"),
                   QStringLiteral("01.03.19;12:00:00;3;К;10;Ошибка;ИБ;2")});
    // The flags are indexed by grid row: row 0 is shown and rows 1 and 2 are hidden in either
    // mode, and the data starts at row 3. With the filter on, code 16 is hidden while 122 and 10
    // stay.
    const EventTableContent filtered = FillEventTableContent(grid, false, 3, 5);
    EXPECT_EQ(filtered.shown, (std::vector<bool>{true, false, false, false, true, true}));
    // Notes are keyed by grid row as well, so 4 is the power failure, the second data row.
    EXPECT_EQ(filtered.notes.value(4), QStringLiteral("Сбой питания: POR; BOR; "));
    // Showing every event brings back row 3 only; the hidden heading rows stay hidden.
    const EventTableContent all = FillEventTableContent(grid, true, 3, 5);
    EXPECT_EQ(all.shown, (std::vector<bool>{true, false, false, true, true, true}));
}

// A group item is enabled when at least one row that is both shown and in the period belongs to
// it. The period here is row 3 alone, then rows 3 to 6.
TEST(EventTable, GroupItemsOfShownRowsInThePeriod)
{
    reports::ReportGrid grid = reportGridOf();
    addRows(grid, {QStringLiteral("01.03.19;09:00:00;1;Н;14;t2;ТС;1"),
                   QStringLiteral("01.03.19;10:00:00;2;Н;14;t2;ИБ;2"),    // outside the period
                   QStringLiteral("01.03.19;11:00:00;3;Н;16;Пустая;ИБ;3"),
                   QStringLiteral("01.03.19;12:00:00;4;Н;122;Сбой;;5")});
    // Code 14 is not among the dispatcher's codes: it counts with every event shown.
    EXPECT_EQ(FillEventTableContent(grid, false, 3, 3).groupEnabled, std::vector<bool>(kEventGroupItems, false));
    const EventTableContent c = FillEventTableContent(grid, true, 3, 3);
    // Row 3 has code 14 and the object ТС 1, so its tag 14 | 0x200 enables two items, 2 and 14.
    // The ИБ2 row has the same code but lies outside the period, so item 7 stays off.
    std::vector<bool> enabled(kEventGroupItems, false);
    enabled[2] = true;    // "t2"
    enabled[14] = true;   // "ТС1"
    EXPECT_EQ(c.groupEnabled, enabled);
    // Every item starts ticked, including the disabled ones.
    EXPECT_EQ(c.groupTicked, std::vector<bool>(kEventGroupItems, true));
    EXPECT_EQ(EventGroupItemTexts().value(2), QStringLiteral("t2"));
    EXPECT_EQ(EventGroupItemTexts().value(14), QStringLiteral("ТС1"));

    // With all four rows, ИБ2 gives item 7 (5 + 2) and ИБ3 gives item 8. The power failure's tag
    // is 0, so it falls to item 0. No row has code 13, which leaves item 1 off.
    const EventTableContent shownAll = FillEventTableContent(grid, true, 3, 6);
    EXPECT_TRUE(shownAll.groupEnabled[7]);    // ИБ2 (the row with t2 outside the first period)
    EXPECT_TRUE(shownAll.groupEnabled[8]);    // ИБ3
    EXPECT_TRUE(shownAll.groupEnabled[0]);    // the power failure: neither group
    EXPECT_FALSE(shownAll.groupEnabled[1]);
}

// A click on the chart knows only the band's title and the point's time, so the key is rebuilt
// from those two and then looked up among the grid's texts.
TEST(EventTable, ClickedPointFindsItsRow)
{
    reports::ReportGrid grid = reportGridOf();
    addRows(grid, {QStringLiteral("01.03.19;10:00:00;1;Н;16;Пустая труба ;ТС;0"),
                   QStringLiteral("01.03.19;12:00:00;2;Н;16;Пустая труба;ТС;1"),
                   QStringLiteral("01.03.19;12:00:00;3;К;16;Пустая труба;ТС;1")});
    const double noon = double(QDateTime(QDate(2019, 3, 1), QTime(12, 0)).toMSecsSinceEpoch());
    // The code is the part before the first blank, and the bracketed ending that short texts may
    // add is cut off, leaving the name as the grid has it. Date and time are written in the grid's
    // own form, dd.MM.yy and hh:mm:ss, because they are matched against its cells.
    const EventRowKey key = EventKeyOfPoint(QStringLiteral("16 Пустая труба (x)"), noon);
    EXPECT_EQ(key.date, QStringLiteral("01.03.19"));
    EXPECT_EQ(key.time, QStringLiteral("12:00:00"));
    EXPECT_EQ(key.code, QStringLiteral("16"));
    EXPECT_EQ(key.name, QStringLiteral("Пустая труба"));
    // Rows 4 and 5 share date, time, code and name, so the key can't tell the beginning from the
    // end; the first match wins.
    EXPECT_EQ(FindEventRow(grid, key), 4);
    const double ten = double(QDateTime(QDate(2019, 3, 1), QTime(10, 0)).toMSecsSinceEpoch());
    // The name in row 3 ends with a blank that the key lacks, and the row is still found.
    EXPECT_EQ(FindEventRow(grid, EventKeyOfPoint(QStringLiteral("16 Пустая труба"), ten)), 3);
    // Date, time and name all match row 3, but the code differs: no row matches, and the result is
    // -1.
    EXPECT_EQ(FindEventRow(grid, EventKeyOfPoint(QStringLiteral("17 Пустая труба"), ten)), -1);
}
