/*
 * Builds the header texts of the main window's grids as lists in which the position of a text is
 * its cell number. The object list is put together from fixed parts and two groups of three whose
 * unit depends on the flags passed in. Nothing is stored, so a changed flag shows only after the
 * headers are asked for again.
 */
#include "workstation/core/gridcaptions.h"

namespace ws {

// Both branches give three captions, so switching the unit never shifts the cells that follow.
QStringList flowColumnCaptions(bool massFlow)
{
    if (massFlow)
        return {QStringLiteral("G1 т/ч"), QStringLiteral("G2 т/ч"), QStringLiteral("G3 т/ч")};
    return {QStringLiteral("G1 м3/ч"), QStringLiteral("G2 м3/ч"), QStringLiteral("G3 м3/ч")};
}

QStringList integratorColumnCaptions(bool massIntegrators)
{
    if (massIntegrators)
        return {QStringLiteral("M1 т"), QStringLiteral("M2 т"), QStringLiteral("M3 т")};
    return {QStringLiteral("V1 м3"), QStringLiteral("V2 м3"), QStringLiteral("V3 м3")};
}

QStringList objectListHeaders(bool massFlow, bool massIntegrators)
{
    // Cells 0 to 13; the two without text still have to be there, since they hold the places of
    // the columns after them.
    QStringList h = {QString(), QString(),
                     QStringLiteral("Группа"), QStringLiteral("Улица"), QStringLiteral("Дом"),
                     QStringLiteral("№ абонента"), QStringLiteral("№ Счетчика"),
                     QStringLiteral("Тип счетчика"), QStringLiteral("Комментарий"),
                     QStringLiteral("№ Канала"), QStringLiteral("Тип системы"), QStringLiteral("Схема"),
                     QStringLiteral("Состояние"), QStringLiteral("W Гкал/ч")};
    // Lands on cells 14 to 16 only because exactly 14 texts precede it.
    h << flowColumnCaptions(massFlow);
    h << QStringLiteral("Ta °C") << QStringLiteral("dT °C") << QStringLiteral("t1 °C")
      << QStringLiteral("t2 °C") << QStringLiteral("t3 °C") << QStringLiteral("t4 °C");
    h << QStringLiteral("dP атм") << QStringLiteral("P1 атм") << QStringLiteral("P2 атм")
      << QStringLiteral("P3 атм") << QStringLiteral("Q Гкал");
    // Cells 17 to 27 are filled by now, so these take 28 to 30 and the total is 31, which has to
    // equal kObjectListColumnCount.
    h << integratorColumnCaptions(massIntegrators);
    return h;
}

QStringList parameterTableHeaders()
{
    return {QStringLiteral("Параметр"), QStringLiteral("Значение"), QStringLiteral(" Min"),
            QStringLiteral(" Max"), QStringLiteral("Дmin"), QStringLiteral("Дmax"),
            QStringLiteral("Tmin"), QStringLiteral("Tmax"), QStringLiteral("Состояние")};
}

QStringList signallingListHeaders()
{
    return {QStringLiteral("Улица"), QStringLiteral("Дом"), QStringLiteral("№ Счетчика"),
            QStringLiteral("Адрес ИБ"), QStringLiteral("Комментарий"), QStringLiteral("Состояние"),
            QString(), QString()};
}

// The empty first text shifts the street to cell 1, whereas the signalling list has it in cell 0.
QStringList valveListHeaders()
{
    return {QString(), QStringLiteral("Улица"), QStringLiteral("Дом"), QStringLiteral("№ Счетчика"),
            QStringLiteral("Адрес РВ-Л"), QStringLiteral("Задвижка %"), QStringLiteral("Режим"),
            QStringLiteral("Состояние"), QString(), QString()};
}

} // namespace ws
