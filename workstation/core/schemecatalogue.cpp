/*
 * Resolves numeric scheme codes through database queries and fixed switch tables, and captions
 * heat systems from the shown meter records or the last dump. The database look-ups reduce a code
 * to a signed byte, turn away 63 and above, and take the matching row with the lowest "индекс".
 * SchemeCodeText also leaves channel counts in public members, so a caller must read them before
 * the next code is resolved. The firmware date of the dump overrides the normal answer for codes
 * 16 and 32.
 */
#include "workstation/core/schemecatalogue.h"

#include "database/schemecodes.h"
#include "database/seedrows.h"
#include "workstation/core/meterstate.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace ws {

namespace {

const QString kNone = QStringLiteral("Нет");
const QString kOneFlow = schemecode::M1;   // Latin letters

// Scheme codes are signed bytes: 128..255 are negative and match no row.
int signedCode(int code)
{
    // Only the low byte counts: 200 becomes -56, and 256 becomes 0.
    return int(qint8(quint8(code & 0xFF)));
}

int clampCount(int value, int most)
{
    return std::clamp(value, 0, most);
}

} // namespace

bool isEarlyFirmware(const QDateTime &firmwareDate)
{
    static const QDateTime cutOver(QDate(2018, 7, 4), QTime(0, 0));
    // The boundary itself is not early: a date of exactly midnight on 4 July 2018 gives false.
    return !firmwareDate.isValid() || firmwareDate < cutOver;
}

// Keeps a reference to the meters and a plain pointer to the dump facts, so both must outlive
// their use here.
SchemeCatalogue::SchemeCatalogue(QString connectionName, const MeterStateSets &meters, const DecodedDumpFacts *dump)
    : connection_(std::move(connectionName)), meters_(meters), dump_(dump)
{
}

QDateTime SchemeCatalogue::firmwareDate() const
{
    return dump_ ? dump_->DumpFirmwareDate() : QDateTime();
}

QString SchemeCatalogue::SchemeCodeText(int code)
{
    const int c = signedCode(code);
    // This return and the one after a failed query leave the counts of the previously resolved
    // scheme in place, so test the result before using them.
    if (c >= 63)
        return kNone;
    // Decided before the query, so the table's own text and counts for 16 and 32 are not used for
    // early firmware.
    if ((c == 16 || c == 32) && isEarlyFirmware(firmwareDate())) {
        LastSchemeTempCount = 2;
        LastSchemePressCount = 2;
        LastSchemeFlowCount = 1;
        return kOneFlow;
    }
    // The false argument keeps Qt from opening a closed connection; the query then fails and the
    // result is "Нет".
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT \"КодСхемы\", \"число температур\", \"число давлений\", \"число расходов\" "
                             "FROM \"КодыСхем\" WHERE \"Цифровое\" = ? ORDER BY \"индекс\" LIMIT 1"));
    q.addBindValue(c);
    if (!q.exec() || !q.next())
        return kNone;
    // A NULL or non-numeric cell converts to 0, and a count of 5 temperatures is cut to 4.
    LastSchemeTempCount = clampCount(q.value(1).toInt(), 4);
    LastSchemePressCount = clampCount(q.value(2).toInt(), 3);
    LastSchemeFlowCount = clampCount(q.value(3).toInt(), 3);
    return q.value(0).toString();
}

int SchemeCatalogue::SchemeFlowCount(int code) const
{
    const int c = signedCode(code);
    if (c >= 63)
        return 0;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT \"число расходов\" FROM \"КодыСхем\" WHERE \"Цифровое\" = ? "
                             "ORDER BY \"индекс\" LIMIT 1"));
    q.addBindValue(c);
    // Unlike SchemeCodeText, this returns the table's number unclamped and leaves the Last… counts
    // alone.
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

QString SchemeCatalogue::SchemeFormula(const QString &schemeText) const
{
    // Answered without the table, because SchemeCodeText can produce this text by the firmware
    // rule alone.
    if (schemeText == kOneFlow)
        return QStringLiteral("Q=M1*(h1-h2)");
    // SQLite's = on text compares the bytes: case and look-alike letters count.
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT \"Формула\" FROM \"КодыСхем\" WHERE \"КодСхемы\" = ? "
                             "ORDER BY \"индекс\" LIMIT 1"));
    q.addBindValue(schemeText);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

quint8 SchemeCatalogue::SchemeColumnSet(int code)
{
    // Codes 128 to 255 turn negative here and so reach the default, 255.
    switch (signedCode(code)) {
    case 7: case 13: case 57:
        return 0;
    case 49:
        return 1;
    case 4: case 5: case 16: case 17: case 32: case 51: case 52: case 53:
        return 2;
    case 18: case 24: case 54:
        return 3;
    case 48:
        return 4;
    case 2: case 3: case 19: case 20: case 34:
        return 5;
    case 0: case 9: case 10: case 11: case 21: case 22: case 23: case 25: case 36:
        return 6;
    case 8: case 35:
        return 7;
    case 1: case 33: case 37: case 55:
        return 8;
    case 14: case 50: case 56: case 58:
        return 9;
    case 6: case 59:
        return 10;
    default:
        return 255;
    }
}

QString SchemeCatalogue::HeatSystemTypeName(int meterNumber, int index, const QString &deviceTypeName,
                                            bool skipList) const
{
    if (!skipList) {
        for (const MeterState &m : meters_.shown)
        {
            bool isNumber = false;
            const int nk = m.Nk.trimmed().toInt(&isNumber);
            // Nk must be a number equal to the zero-based index. The first matching record wins,
            // even if its system type is empty.
            if (isNumber && m.Number == meterNumber && nk == index && m.DeviceTypeName == deviceTypeName)
                return m.SystemTypeName;
        }
    }
    // Without a dump, or with an index outside 0..3, the code is 0 and the caption falls through
    // to the default: index 4 gives "ТС5".
    const int code = dump_ && index >= 0 && index < 4 ? int(dump_->headerSchemeCode(index)) : 0;
    // Must come before the switch, which has its own captions for 16 and 32 from later firmware.
    if ((code == 16 || code == 32) && isEarlyFirmware(firmwareDate()))
        return QStringLiteral("Однопоточник");
    switch (code) {
    case 16: return QStringLiteral("ЦО однопоточник");
    case 32: return QStringLiteral("ГВС тупиковое");
    case 18: return QStringLiteral("ЦО");
    case 33: return QStringLiteral("ГВС");
    case 6: return QStringLiteral("ХВС");
    case 13: case 14: case 49: case 58: case 59:
        return QStringLiteral("Расходомер");
    default:
        return QStringLiteral("ТС") + QString::number(index + 1);
    }
}

int SchemeCatalogue::HeatSystemCount(const QString &deviceTypeName)
{
    // Names are compared exactly, so a different case or an extra space falls through to 1.
    if (deviceTypeName == QStringLiteral("Дравел") || deviceTypeName == QString::fromUtf8(dispatcherdb::DeviceTypeNames[0]))
        return 4;
    if (deviceTypeName == QStringLiteral("ТЭМ-106"))
        return 6;
    if (deviceTypeName == QStringLiteral("ВИС.Т"))
        return 3;
    return 1;   // КМ-5 and any other type
}

} // namespace ws
