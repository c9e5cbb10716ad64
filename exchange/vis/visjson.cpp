/*
 * Builds the text posted for one heat system and turns it into bytes. Each value is first formed
 * into a finished piece of JSON, by quoting, by a number format or as null; then the pieces are
 * joined with their keys, and the whole text is encoded last. The functions share no state, so
 * they can be called in any order.
 */
#include "exchange/vis/visjson.h"

#include "exchange/vis/sendtime.h"
#include "platform/codepage.h"

#include <QStringList>

namespace exchange::vis {

namespace {

double numberOf(const QVariant &value)
{
    return value.isNull() ? 0.0 : value.toDouble();
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + jsonEscaped(text) + QLatin1Char('"');
}

// `value` goes in as it stands, so the caller must pass finished JSON: a text through quoted(), a
// number through one of the number forms.
QString line(const char *key, const QString &value)
{
    return QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\": ") + value;
}

} // namespace

QString jsonEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\b': out += QStringLiteral("\\b"); break;
        case '\f': out += QStringLiteral("\\f"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QString::asprintf("\\u%04x", c.unicode());
            else
                out += c;
        }
    }
    return out;
}

// QString::asprintf formats numbers in the C locale: '.' whatever the regional settings.
QString fixedForm(const QVariant &value)
{
    return QString::asprintf("%.6f", numberOf(value));
}

// Six digits also hide the noise of a widened single: 72.1f is about 72.0999985 as a double but
// prints as 72.1. Large values take an exponent, 1234567 giving 1.23457e+06, which JSON accepts.
QString generalForm(double value)
{
    return QString::asprintf("%g", value);
}

float cappedSingle(const QVariant &value, float cap)
{
    // Narrowed before the comparison, so value and cap are compared in the same precision. There
    // is no lower limit: 200 becomes 180 under the temperature cap, while -5 stays -5.
    const float v = float(numberOf(value));
    return v > cap ? cap : v;
}

QByteArray buildVisJson(const VisFields &f, const QDateTime &data)
{
    // An empty field is JSON's null: a bare "point": with nothing after it would make
    // the whole body unreadable for the server.
    const bool noPoint = f.NumEntranceBuilding.isNull() || f.NumEntranceBuilding.toString().trimmed().isEmpty();
    const QString point = noPoint ? QStringLiteral("null") : QString::number(f.NumEntranceBuilding.toLongLong());
    const QStringList lines = {
        line("data", quoted(formatSendTime(data))),
        line("rso_inn", quoted(f.OrganizationINN)),
        line("rso_name", quoted(f.OrganizationName)),
        line("type_object", quoted(f.TypeObject)),
        line("guid_fias", quoted(f.FiasId)),
        line("address", quoted(f.AddressObject)),
        line("lat", fixedForm(f.CoordLat)),
        line("lon", fixedForm(f.CoordLon)),
        line("resurs", quoted(f.TypeResurs)),
        line("t_forward", generalForm(cappedSingle(f.t1, TemperatureCap))),
        line("t_revers", generalForm(cappedSingle(f.t2, TemperatureCap))),
        line("p_forward", generalForm(cappedSingle(f.P1, PressureCap))),
        line("p_revers", generalForm(cappedSingle(f.P2, PressureCap))),
        line("q_forward", generalForm(numberOf(f.Q))),
        line("point", point),
    };
    return codepage::toCp1251(QStringLiteral("{\n") + lines.join(QStringLiteral(",\n"))
                              + QStringLiteral("\n}"));
}

} // namespace exchange::vis
