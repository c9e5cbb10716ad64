/*
 * Gives archive events their texts, filter groups and table state, and leads from a chart point
 * back to its grid row. An event is a code plus an object text, and the code decides whether the
 * object is read as a number, as a set of bits or as both. The chart uses EventShortText for band
 * titles and EventSeriesTag for their groups; EventKeyOfPoint takes such a title apart again for
 * FindEventRow, so the title layout ties these functions together. Group item numbers are
 * positions in EventGroupItemTexts and must agree in every function that uses them.
 */
#include "workstation/reports/eventtable.h"

#include "platform/numformat.h"
#include "workstation/reports/reportgridcolumns.h"

#include <QDateTime>
#include <algorithm>
#include <initializer_list>

namespace reports {

// Codes whose rows stay in the table when not all events are shown.
const std::array<int, 11> EventFilterCodes{10, 11, 12, 55, 82, 84, 85, 87, 94, 96, 122};
// Indexed by the low two bits of an event's object in archiveCleared, so the order is fixed.
const std::array<const char *, 4> ArchiveKindGenitive{"часового", "суточного", "месячного", "годового"};

namespace {

struct BitText {
    int bit;
    const char *text;
};

bool readNumber(const QString &text, int &value)
{
    return numfmt::parseInt(text, value);
}

// The texts of every set bit, in the table's order.
QString eachSetBit(int f, std::initializer_list<BitText> bits)
{
    QString out;
    for (const BitText &b : bits)
        if (f & b.bit)
            out += QString::fromUtf8(b.text);
    return out;
}

// The text of the first listed bit that is set.
QString firstSetBit(int f, std::initializer_list<BitText> bits)
{
    for (const BitText &b : bits)
        if (f & b.bit)
            return QString::fromUtf8(b.text);
    return QString();
}

// Restart and power-failure causes share one bit order.
const std::initializer_list<BitText> kResetCauses{{0x01, "POR; "}, {0x04, "BOR; "}, {0x02, "EXTR; "}, {0x08, "WDR; "}};

// The low two bits pick the archive: 66 is 0x42, so index 2 gives "обнуление месячного архива".
QString archiveCleared(int p, const char *how)
{
    return QStringLiteral("обнуление ") + QString::fromUtf8(ArchiveKindGenitive[size_t(p & 3)])
        + QStringLiteral(" архива ") + QString::fromUtf8(how);
}

QString archiveRecordNote(int p)
{
    // The exact values must be tested before the bits, because all of them have 0x40 set. Without
    // this order 88 would be reported as a clearing of the hourly archive.
    switch (p) {
    case 255: return QStringLiteral("коррекция времени");
    case 88: return QStringLiteral("откл. защиты ВУ с пульта");
    case 89: return QStringLiteral("откл. защиты ВУ по протоколу");
    case 98: return QStringLiteral("откл. защиты ИБ");
    case 99: return QStringLiteral("откл. транзита с ИБ");
    default: break;
    }
    // Tested before 0x80, so a value with both bits is reported as done "с пульта".
    if (p & 0x40)
        return archiveCleared(p, "с пульта");
    if (p & 0x80)
        return archiveCleared(p, "по протоколу");
    return QString();
}

// Splits one number range between two kinds of place: 0 to 3 is a ТС, 4 to 10 an ИБ counted from
// 0, so 7 gives "ИБ3". Other values give an empty text.
QString heatSystemOrHead(int p, const QString &object)
{
    if (p >= 0 && p <= 3)
        return QStringLiteral("ТС") + object;
    if (p >= 4 && p <= 10)
        return QStringLiteral("ИБ") + QString::number(p - 4);
    return QString();
}

} // namespace

// Both texts must be numbers, otherwise the description is empty. An unknown code gives an empty
// text too, while a known code with an object it has no text for keeps just its heading.
QString EventDescription(const QString &code, const QString &object)
{
    int c = 0, p = 0;
    if (!readNumber(code, c) || !readNumber(object, p))
        return QString();
    // Bit tests use only the low byte; comparisons with exact values and ranges use the whole
    // number p.
    const int f = p & 0xFF;
    switch (c) {
    case 11: {
        QString note = QStringLiteral("Останов счета: ");
        if (p == 255)
            note += QStringLiteral("Оператор ");
        else if (p == 239)
            note += QStringLiteral("Из-за сбоя RTC ");
        else if (p >= 0 && p <= 3)
            note += QStringLiteral("ТС") + object;
        return note;
    }
    case 19:
        return QStringLiteral("Изменены параметры вычислителя: ")
            + eachSetBit(f, {{0x01, "режим проц. 128; "}, {0x02, "испорч. EEPROM; "}, {0x04, "испорч. парам. настр.; "},
                             {0x08, "неиспр. цепь компарат. пит.; "}, {0x10, "разрядка бат. часов; "},
                             {0x20, "сост. перекл. 1; "}});
    case 20:
        return QStringLiteral("Снижение напряжения батареи RTC: ")
            + eachSetBit(f, {{0x01, "счет включен; "}, {0x02, "пак. для АСВ не выд.; "}, {0x08, "запись в УС соб.; "},
                             {0x10, "запись в УС час.; "}, {0x20, "расход для АСВ объем. а не масc.; "},
                             {0x40, "подсв. диспл. откл.; "}, {0x80, "отобр. накопителей объема, а не массы; "}});
    case 21:
        return QStringLiteral("Запись в архив: ") + archiveRecordNote(p);
    case 61: {
        QString note = QStringLiteral("Режим Нештатный: ");
        // Bit 0x80 decides how the object is read. With it the lower bits are causes, so 132
        // (0x84) gives "переполнение стека FULL; "; without it 0 to 3 names a ТС, and 4 to 127
        // adds nothing.
        if (f & 0x80)
            return note
                + eachSetBit(f, {{0x01, "BOR; "}, {0x02, "переполнение стека OVR; "}, {0x04, "переполнение стека FULL; "},
                                 {0x08, "сработал WDT; "}, {0x10, "испорчено ОЗУ; "}, {0x20, "останов внутр. часов; "},
                                 {0x40, "нет связи с ADCG; "}});
        if (p >= 0 && p <= 3)
            note += QStringLiteral("ТС") + object;
        return note;
    }
    case 98:
        // Object 6 has bits 0x04 and 0x02 and gives "BOR; EXTR; ": the texts follow the list, not
        // the bit values.
        return QStringLiteral("Перезапуск программы: ") + eachSetBit(f, kResetCauses);
    case 99:
        return QStringLiteral("Смена даты времени: ")
            + eachSetBit(f, {{0x01, "по команде протокола; "}, {0x02, "смена времени с пульта; "},
                             {0x04, "смена даты с пульта; "}});
    case 102:
        return QStringLiteral("Обнуление интеграторов за час: ")
            + eachSetBit(f, {{0x02, "cбой чт. из RTC; "}, {0x04, "отк. обм. с RTC; "},
                             {0x08, "нет сигн. сохр. данных в RTC; "}, {0x10, "неиспр. ОЗУ проц.; "},
                             {0x20, "исп. данные в EEPROM; "}, {0x40, "нет сохр. данных в RTC; "},
                             {0x80, "отказ восстан. из RAM; "}});
    case 103:
        return QStringLiteral("Обнуление интеграторов за час: ") + heatSystemOrHead(p, object);
    case 114:
        return QStringLiteral("Перезапуск ИБ") + object;
    case 122:
        return QStringLiteral("Сбой питания: ") + eachSetBit(f, kResetCauses);
    case 124:
        return QStringLiteral("Сбой чтения RTC: ")
            + eachSetBit(f, {{0x02, "cбой чтения из RTC; "}, {0x04, "отказ обмена с RTC; "},
                             {0x08, "нет сигн. сохр. данных в RTC; "}, {0x10, "неиспр. ОЗУ проц.; "},
                             {0x20, "испорт. данные в EEPROM; "}, {0x40, "нет сохр. данных в RTC; "},
                             {0x80, "отказ восстан. из RAM; "}});
    case 125:
        return QStringLiteral("Отказ обмена с RTC");
    default:
        return QString();
    }
}

namespace {

QString resetCausesShort(int f)
{
    // The brackets are printed even when no bit is set: 5 gives " ( POR BOR )" and 0 gives " ( )".
    QString out = QStringLiteral(" ( ");
    for (const BitText &b : {BitText{0x01, "POR "}, BitText{0x04, "BOR "}, BitText{0x02, "EXTR "}, BitText{0x08, "WDR "}})
        if (f & b.bit)
            out += QString::fromUtf8(b.text);
    return out + QLatin1Char(')');
}

// Each non-empty suffix brings its own leading blank and opening bracket, so the caller can simply
// append it. EventKeyOfPoint cuts the title at that bracket to recover the name, so a new suffix
// must begin the same way.
QString shortSuffix(int c, int p, const QString &object)
{
    const int f = p & 0xFF;
    switch (c) {
    case 11:
        if (p == 255)
            return QStringLiteral(" (Оператор)");
        if (p == 239)
            return QStringLiteral(" (Из-за сбоя RTC)");
        if (p >= 0 && p <= 3)
            return QStringLiteral(" (ТС") + object + QLatin1Char(')');
        return QString();
    case 19:
        // Only the first listed bit is named, unlike in EventDescription: object 6 gives just "
        // (исп. EEPROM)", though 0x04 is set as well.
        return firstSetBit(f, {{0x01, " (режим проц. 128)"}, {0x02, " (исп. EEPROM)"}, {0x04, " (исп. пар. настр.)"},
                               {0x08, " (неиспр. цепь компарат. пит.)"}, {0x10, " (разрядка бат. часов)"},
                               {0x20, " (сост. перекл. 1)"}});
    case 20:
        return firstSetBit(f, {{0x01, " (счет включен)"}, {0x02, " (пак. для АСВ не выд.)"}, {0x08, " (зап. в УС соб.)"},
                               {0x10, " (запись в УС час.)"}, {0x20, " (расход для АСВ объем. а не масc.)"},
                               {0x40, " (подсв. диспл. откл.)"}, {0x80, " (отобр. накопителей объема, а не массы)"}});
    case 21:
    case 61:
        return QStringLiteral(" (") + object + QLatin1Char(')');
    case 98:
    case 122:
        return resetCausesShort(f);
    case 99:
        return firstSetBit(f, {{0x01, " (по команде протокола)"}, {0x02, " (смена врем. с пульта)"},
                               {0x04, " (смена даты с пульта)"}});
    case 102:
    case 124:
        return firstSetBit(f, {{0x02, " (cбой чт. из RTC)"}, {0x04, " (отк. обм. с RTC)"},
                               {0x08, " (нет сигн. сохр. данных в RTC)"}, {0x10, " (неиспр. ОЗУ проц.)"},
                               {0x20, " (исп. данные в EEPROM)"}, {0x40, " (нет сохр. данных в RTC)"},
                               {0x80, " (отказ восстан. из RAM)"}});
    case 103: {
        const QString place = heatSystemOrHead(p, object);
        // An empty place stays empty, so no bare pair of brackets appears in the title.
        return place.isEmpty() ? place : QStringLiteral(" (") + place + QLatin1Char(')');
    }
    case 114:
        return QStringLiteral(" (ИБ") + object + QLatin1Char(')');
    case 125:
        return QStringLiteral(" (Отказ обмена с RTC)");
    default:
        return QString();
    }
}

} // namespace

// Code "11", name "Останов" and object "255" give "11 Останов (Оператор)". When the code or the
// object is not a number, the text ends after the name.
QString EventShortText(const QString &code, const QString &name, const QString &object)
{
    const QString text = code + QLatin1Char(' ') + name;
    int c = 0, p = 0;
    if (!readNumber(code, c) || !readNumber(object, p))
        return text;
    return text + shortSuffix(c, p, object);
}

namespace {

// Items 5 to 12 are ИБ0 to ИБ7 and 13 to 16 are ТС0 to ТС3. 0 is the common item and takes
// everything else, including objects out of range. ТС is matched as a prefix, ИБ as the whole
// type.
int objectGroupItem(const QString &type, const QString &object)
{
    int n = 0;
    if (!readNumber(object, n))
        return 0;
    if (type == QStringLiteral("ИБ") && n >= 0 && n <= 7)
        return 5 + n;
    if (type.startsWith(QStringLiteral("ТС")) && n >= 0 && n <= 3)
        return 13 + n;
    return 0;
}

// Maps four codes to items 1 to 4, whose texts are t1, t2, P1 and P2. Note that 118 comes before
// 117. 0 means the code belongs to no parameter.
int parameterGroupItem(const QString &code)
{
    if (code == QLatin1String("13"))
        return 1;
    if (code == QLatin1String("14"))
        return 2;
    if (code == QLatin1String("118"))
        return 3;
    if (code == QLatin1String("117"))
        return 4;
    return 0;
}

} // namespace

// Code 13 at ТС2 gives 15 | 1 << 8 = 271. Every item number is below 256, so the two parts can't
// overlap, and EventBandActive takes them apart by the same bytes.
int EventSeriesTag(const QString &code, const QString &type, const QString &object)
{
    return objectGroupItem(type, object) | (parameterGroupItem(code) << 8);
}

bool IsFilteredEventCode(const QString &code)
{
    // Compares texts, not numbers, so a code with a leading zero or a blank doesn't match.
    return std::any_of(EventFilterCodes.begin(), EventFilterCodes.end(),
                       [&](int c) { return code == QString::number(c); });
}

// The list order defines the item numbers: 0 to 4 here, then the eight ИБ, then the four ТС, 17 in
// all. Inserting a text would shift the numbers that objectGroupItem and parameterGroupItem
// return.
QStringList EventGroupItemTexts()
{
    QStringList items{QStringLiteral("Общ,"), QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("P1"),
                      QStringLiteral("P2")};
    for (int n = 0; n < 8; ++n)
        items << QStringLiteral("ИБ") + QString::number(n);
    for (int n = 0; n < 4; ++n)
        items << QStringLiteral("ТС") + QString::number(n);
    return items;
}

std::vector<int> EventGroupItems(const QString &code, const QString &type, const QString &object)
{
    std::vector<int> items;
    // 0 means no match and is not added here; the common item is listed only when neither the
    // object nor the code has a group of its own.
    if (const int item = objectGroupItem(type, object))
        items.push_back(item);
    if (const int item = parameterGroupItem(code))
        items.push_back(item);
    if (items.empty())
        items.push_back(0);
    return items;
}

// Notes and shown flags have one entry per grid row, so they can be indexed by row number. Row 0
// is always shown, rows 1 and 2 never are, and events start at row 3. All groups begin ticked but
// disabled.
EventTableContent FillEventTableContent(const GridCells &grid, bool showAll, int first, int last)
{
    EventTableContent content;
    const int rows = grid.rowCount();
    content.shown.assign(size_t(std::max(rows, 0)), false);
    content.groupTicked.assign(kEventGroupItems, true);
    content.groupEnabled.assign(kEventGroupItems, false);
    for (int row = 0; row < rows; ++row) {
        const bool event = row >= 3;
        content.notes << (event ? EventDescription(grid.cell(Cell{row, eventcolumn::Code}),
                                                   grid.cell(Cell{row, eventcolumn::Object}))
                                : QString());
        content.shown[size_t(row)] =
            row == 0 || (event && (showAll || IsFilteredEventCode(grid.cell(Cell{row, eventcolumn::Code}))));
    }
    // Enables just the groups that have a shown row within the period. Starting at 3 or later also
    // covers a first row of -1, and the second limit stops a last row beyond the grid.
    for (int row = std::max(first, 3); row <= last && row < rows; ++row) {
        if (!content.shown[size_t(row)])
            continue;
        for (int item :
             EventGroupItems(grid.cell(Cell{row, eventcolumn::Code}), grid.cell(Cell{row, eventcolumn::Kind}),
                             grid.cell(Cell{row, eventcolumn::Object})))
            content.groupEnabled[size_t(item)] = true;
    }
    return content;
}

// The order of the tests sets the priority: hidden wins over highlighted, and highlighted over
// lying outside the period.
QColor EventCellBackground(bool hidden, bool highlighted, bool inPeriod)
{
    if (hidden)
        return QColor(192, 192, 192);
    if (highlighted)
        return QColor(0, 255, 255);
    if (!inPeriod)
        return QColor(0xDF, 0xDF, 0xDF);
    return QColor(255, 255, 255);
}

EventRowKey EventKeyOfPoint(const QString &seriesTitle, double msecsSinceEpoch)
{
    EventRowKey key;
    const int blank = seriesTitle.indexOf(QLatin1Char(' '));
    key.code = blank < 0 ? seriesTitle : seriesTitle.left(blank);
    const QString rest = blank < 0 ? QString() : seriesTitle.mid(blank + 1);
    // Drops the suffix that EventShortText added: "11 Останов (Оператор)" leaves "Останов".
    // Without a bracket indexOf gives -1, and left(-1) returns the whole text.
    key.name = rest.left(rest.indexOf(QLatin1Char('('))).trimmed();
    // The chart holds times as doubles, so the value is rounded to whole milliseconds rather than
    // cut off.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(msecsSinceEpoch)));
    const QString stamp = numfmt::formatDateTime(QStringLiteral("dd.mm.yy hh:nn:ss"), t);
    key.date = stamp.section(QLatin1Char(' '), 0, 0);
    key.time = stamp.section(QLatin1Char(' '), 1);
    return key;
}

// Returns the first match after the heading row, or -1. The object is not part of the key, so
// events that differ only in it lead to the first of them. Date and time are compared as text and
// must be written in the grid exactly as EventKeyOfPoint formats them.
int FindEventRow(const GridCells &grid, const EventRowKey &key)
{
    for (int row = 1; row < grid.rowCount(); ++row) {
        if (grid.cell(Cell{row, eventcolumn::Date}) == key.date && grid.cell(Cell{row, eventcolumn::Time}) == key.time
            && grid.cell(Cell{row, eventcolumn::Code}) == key.code
            && grid.cell(Cell{row, eventcolumn::Name}).trimmed() == key.name)
            return row;
    }
    return -1;
}

} // namespace reports
