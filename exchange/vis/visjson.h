#pragma once
// VisJson: the body posted to the regional information system for one heat system.
// Code page 1251, line feeds only, no indentation: "{", then fifteen lines
// `"key": value` joined by ",\n", then "\n}". Numbers use '.' whatever the locale:
// coordinates in fixed form with six decimals, the readings in printf's %g form
// (six significant digits), the temperatures capped at 180 and the pressures at 25.
// Texts are escaped and an empty entrance number is null, so the body is always
// valid JSON.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace exchange::vis {

// The `Сост_сч` fields a body is built from, as the database holds them (a null
// value is an empty field).
struct VisFields {
    QString OrganizationINN;
    QString OrganizationName;
    QString TypeObject;
    QString FiasId;
    QString AddressObject;
    QString TypeResurs;
    QVariant CoordLat;
    QVariant CoordLon;
    QVariant t1, t2, P1, P2, Q;
    QVariant NumEntranceBuilding;
};

constexpr float TemperatureCap = 180.0f;
constexpr float PressureCap = 25.0f;

// `data` is the moment the due heat system was examined ("yy-mm-dd hh-nn-ss").
QByteArray buildVisJson(const VisFields &fields, const QDateTime &data);

// A text between double quotes: '"' and '\' get a backslash, control characters
// become \uXXXX (\b \f \n \r \t by their short forms), everything else is unchanged.
QString jsonEscaped(const QString &text);
// Fixed form: "%.6f" ("55.750000"); an empty field gives "0.000000".
QString fixedForm(const QVariant &value);
// General form: "%g" (six significant digits); an empty field gives "0".
QString generalForm(double value);
// A value as single precision, limited from above; an empty field counts as 0.
float cappedSingle(const QVariant &value, float cap);

} // namespace exchange::vis
