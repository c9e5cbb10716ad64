/*
 * Holds the built-in values of the tables the workstation shares and copies them into a
 * GlobalTables object. The first call of mainTables builds the program's one instance through
 * InitMainTables, and callers then read and change it through the returned reference. The scheme
 * seed rows stay blank in that instance until FillSchemeSeedRows copies them from the database
 * module, so that step has to follow the build. The constant arrays here are not touched by later
 * changes to the instance, which lets the builtin accessors keep giving the original defaults.
 */
#include "workstation/core/globaltables.h"

#include "database/seedrows.h"

namespace ws {

namespace {

// The 24-entry arrays share one column index, so a column is moved or added in all of them and in
// each flag row together. Index 13, for example, is captioned "Температура, °С" here, named "t1"
// in kArchiveColumnNames, and has 2 decimals and the format "0.00". Date, time and the last column
// have no caption.
const std::array<QString, 24> kColumnCaptions = {
    QString(), QString(),
    QStringLiteral("Тепло, Гкал"),
    QStringLiteral("Масса, Тонн"), QStringLiteral("Масса, Тонн"), QStringLiteral("Масса, Тонн"),
    QStringLiteral("Тонн"), QStringLiteral("Тонн"),
    QStringLiteral("Объем, м3"), QStringLiteral("Объем, м3"), QStringLiteral("Объем, м3"),
    QStringLiteral("м3"), QStringLiteral("м3"),
    QStringLiteral("Температура, °С"), QStringLiteral("Температура, °С"),
    QStringLiteral("Температура, °С"), QStringLiteral("Температура, °С"),
    QStringLiteral("Температура, °С"), QStringLiteral("Температура, °С"),
    QStringLiteral("Давление, атм."), QStringLiteral("Давление, атм."), QStringLiteral("Давление, атм."),
    QStringLiteral("Наработка, час"),
    QString(),
};

// The two differences of a pair are separate columns with opposite signs: 6 and 7 for mass, 11 and
// 12 for volume.
const std::array<QString, 24> kArchiveColumnNames = {
    QStringLiteral("Дата"), QStringLiteral("Время"), QStringLiteral("Q"),
    QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3"),
    QStringLiteral("M1'-M2'"), QStringLiteral("M2'-M1'"),
    QStringLiteral("V1"), QStringLiteral("V2"), QStringLiteral("V3"),
    QStringLiteral("V1'-V2'"), QStringLiteral("V2'-V1'"),
    QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3"), QStringLiteral("t4"),
    QStringLiteral("t1-t2"), QStringLiteral("tатм"),
    QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"),
    QStringLiteral("Tp"), QStringLiteral("НС"),
};

// P1 has one decimal where P2 and P3 have two: the built-in values are kept as they are.
const std::array<int, 24> kColumnDecimals = {0, 0, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                             3, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2};

// The places here are independent of kColumnDecimals and must not be derived from it: column 2 has
// 4 decimals there but five places here.
const std::array<QString, 24> kColumnFormats = {
    QString(), QString(), QStringLiteral("0.00000"),
    QStringLiteral("0.0000"), QStringLiteral("0.0000"), QStringLiteral("0.0000"),
    QStringLiteral("0.0000"), QStringLiteral("0.0000"),
    QStringLiteral("0.0000"), QStringLiteral("0.0000"), QStringLiteral("0.0000"),
    QStringLiteral("0.000"), QStringLiteral("0.0000"),
    QStringLiteral("0.00"), QStringLiteral("0.00"), QStringLiteral("0.00"), QStringLiteral("0.00"),
    QStringLiteral("0.00"), QStringLiteral("0.00"),
    QStringLiteral("0.00"), QStringLiteral("0.00"), QStringLiteral("0.00"),
    QStringLiteral("0.00"), QStringLiteral("0.00"),
};

// Row 0 read by column index switches on 0, 1, 3, 4, 5, 13, 19, 22 and 23: date, time, M1 to M3,
// t1, P1, Tp and НС. Columns 0, 1, 22 and 23 are on in every row. Rows 11 and 12 start out equal,
// so the SA-94 row is valid even before its first reset.
const ColumnFlagTable kDefaultColumnFlags = {{
    {1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1},
    {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1},
    {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1},
    {1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1},
    {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1},
    {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1},
    {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1},
    {1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1},
    {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1},
    // SA-94: reset from the row below, rewritten by the SA-94 decoding.
    {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1},
    {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1},
}};

} // namespace

// Both accessors return the constants and not the copies in GlobalTables, so a default stays the
// built-in one after the shared table has been changed.
const std::array<QString, 24> &builtinColumnCaptions() { return kColumnCaptions; }
const std::array<int, 24> &builtinColumnDecimals() { return kColumnDecimals; }

// Assigns every member, so a used object is brought back to its initial state too. That also
// blanks the scheme seed rows, and FillSchemeSeedRows must then run again.
void InitMainTables(GlobalTables &t)
{
    // A text is found by its position alone, with success at 0; inserting one in the middle shifts
    // the meaning of those after it.
    t.ResultMessages = {
        QStringLiteral("Операция выполнена успешно"),
        QStringLiteral("Неизвестная ошибка"),
        QStringLiteral("Нет данных для отображения"),
        QStringLiteral("Конечная дата должна превосходить начальную дату"),
        QStringLiteral("Отменено пользователем"),
        QStringLiteral("Ошибка открытия файла"),
        QStringLiteral("Печать невозможна: принтер не найден"),
    };
    t.PageCaptions = {QStringLiteral("Параметры счетчика"), QStringLiteral("Сигнализация"),
                      QStringLiteral("Ошибки"), QStringLiteral("РВ-Л")};
    // The order follows the archive table numbering, kind * 8 + heat system: daily is kind 1, so
    // its heat system 2 has table 10. The four periodic kinds fill 0 to 31; events and
    // configuration have one table each, 32 and 33.
    t.ArchiveKindNames = {QStringLiteral("Часовая"), QStringLiteral("Суточная"),
                          QStringLiteral("Месячная"), QStringLiteral("Годовая"),
                          QStringLiteral("События"), QStringLiteral("Конфигурация")};
    t.ColumnCaptions = kColumnCaptions;
    t.ArchiveColumnNames = kArchiveColumnNames;
    t.ColumnDecimals = kColumnDecimals;
    t.ColumnFormats = kColumnFormats;
    t.DefaultColumnFlags = kDefaultColumnFlags;
    t.ArchiveTablePaths = {};
    t.DecoderTexts = {};
    t.Sa94Config = Sa94Configuration{};
    // The destination's size bounds the loop, so the database module's array needs at least as
    // many names.
    for (size_t j = 0; j < t.DeviceTypeNames.size(); ++j)
        t.DeviceTypeNames[j] = QString::fromUtf8(dispatcherdb::DeviceTypeNames[j]);
    t.SchemeSeedRows = {};
    t.FlowLimits = {};
}

GlobalTables &mainTables()
{
    // A function-local static is initialised once, even when threads race for the first call.
    // Later changes through the reference have no lock here.
    static GlobalTables tables = [] {
        GlobalTables t;
        InitMainTables(t);
        return t;
    }();
    return tables;
}

void FillSchemeSeedRows(GlobalTables &t)
{
    // Rows are matched by position, and each field is overwritten, so running the step again does
    // no harm. The source needs at least as many rows as the destination.
    for (size_t i = 0; i < t.SchemeSeedRows.size(); ++i) {
        const dispatcherdb::SchemeSeedRow &src = dispatcherdb::SchemeSeedRows[i];
        SchemeSeedRow &row = t.SchemeSeedRows[i];
        row.code = src.code;
        row.digital = src.digital;
        row.name = QString::fromUtf8(src.name);
        row.flows = src.flows;
        row.temperatures = src.temperatures;
        row.pressures = src.pressures;
        row.heatCounted = src.heatCounted;
        row.formula = QString::fromUtf8(src.formula);
    }
}

} // namespace ws
