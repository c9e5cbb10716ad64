// The body posted for one heat system.
#include "exchange/vis/visjson.h"

#include "platform/codepage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace exchange::vis;

namespace {

// Fixed, so that the "data" line of each expected body can be written out as a literal.
const QDateTime Moment(QDate(2024, 5, 17), QTime(9, 5, 3));

// Returned by value, so a test can alter its own copy. The numbers are picked to reach the limits
// and both number notations in a single body.
VisFields sampleFields()
{
    VisFields f;
    f.OrganizationINN = QStringLiteral("7701234567");
    f.OrganizationName = QStringLiteral("ТСК Восток");
    f.TypeObject = QStringLiteral("МКД");
    f.FiasId = QStringLiteral("0c5b2444-70a0-4932-980c-b4dc0d3f02b5");
    f.AddressObject = QStringLiteral("г. Москва, ул. Ленина, д. 1");
    f.TypeResurs = QStringLiteral("Тепловая энергия");
    f.CoordLat = 55.755826;
    f.CoordLon = 37.617299;
    f.t1 = 70.5;
    f.t2 = 250.0;
    f.P1 = 6.2;
    f.P2 = 30.0;
    f.Q = 1234567.0;
    f.NumEntranceBuilding = 3;
    return f;
}

} // namespace

// Comparing bytes pins down key order, line breaks and number notation, none of which a JSON
// parser would notice changing.
TEST(VisJson, TheWholeBodyByteForByte)
{
    // t2 250 is capped at 180, P2 30 at 25; P1 6.2 as single precision is still "6.2";
    // Q 1234567 has more than six digits: exponent form.
    const QString expected = QStringLiteral(
        "{\n"
        "\"data\": \"24-05-17 09-05-03\",\n"
        "\"rso_inn\": \"7701234567\",\n"
        "\"rso_name\": \"ТСК Восток\",\n"
        "\"type_object\": \"МКД\",\n"
        "\"guid_fias\": \"0c5b2444-70a0-4932-980c-b4dc0d3f02b5\",\n"
        "\"address\": \"г. Москва, ул. Ленина, д. 1\",\n"
        "\"lat\": 55.755826,\n"
        "\"lon\": 37.617299,\n"
        "\"resurs\": \"Тепловая энергия\",\n"
        "\"t_forward\": 70.5,\n"
        "\"t_revers\": 180,\n"
        "\"p_forward\": 6.2,\n"
        "\"p_revers\": 25,\n"
        "\"q_forward\": 1.23457e+06,\n"
        "\"point\": 3\n"
        "}");
    const QByteArray body = buildVisJson(sampleFields(), Moment);
    EXPECT_EQ(body, codepage::toCp1251(expected));
    // Code page 1251: "ТСК" is D2 D1 CA.
    EXPECT_TRUE(body.contains(QByteArray::fromHex("D2D1CA")));
    // Qt's parser accepts UTF-8 only, so the code page 1251 body has to be converted back before
    // it can be parsed.
    EXPECT_TRUE(QJsonDocument::fromJson(codepage::fromCp1251(body).toUtf8()).isObject());
}

// Coordinates keep six decimals even at zero, while the measured values shrink to a bare 0. The
// entrance count alone turns into null, which keeps "unknown" apart from a real 0.
TEST(VisJson, EmptyFieldsGiveEmptyTextsZerosAndANullPoint)
{
    const QByteArray body = buildVisJson(VisFields(), Moment);
    // Plain ASCII has the same bytes in code page 1251, so this literal needs no conversion.
    const QByteArray expected =
        "{\n"
        "\"data\": \"24-05-17 09-05-03\",\n"
        "\"rso_inn\": \"\",\n"
        "\"rso_name\": \"\",\n"
        "\"type_object\": \"\",\n"
        "\"guid_fias\": \"\",\n"
        "\"address\": \"\",\n"
        "\"lat\": 0.000000,\n"
        "\"lon\": 0.000000,\n"
        "\"resurs\": \"\",\n"
        "\"t_forward\": 0,\n"
        "\"t_revers\": 0,\n"
        "\"p_forward\": 0,\n"
        "\"p_revers\": 0,\n"
        "\"q_forward\": 0,\n"
        "\"point\": null\n"
        "}";
    EXPECT_EQ(body, expected);
    EXPECT_TRUE(QJsonDocument::fromJson(body).isObject());
}

TEST(VisJson, NumberForms)
{
    struct Case {
        QVariant value;
        float cap;
        const char *general;
    };
    // The cap works from above only: -5 passes unchanged and 180 stays 180, while 180.5 drops to
    // 180. 24.99 has no exact single-precision value, but rounding to six significant digits hides
    // the difference. An empty value counts as 0.
    const Case capped[] = {
        {250.0, TemperatureCap, "180"}, {180.0, TemperatureCap, "180"}, {-5.0, TemperatureCap, "-5"},
        {180.5, TemperatureCap, "180"}, {30.0, PressureCap, "25"},      {24.99, PressureCap, "24.99"},
        {QVariant(), TemperatureCap, "0"},
    };
    for (const Case &c : capped)
        EXPECT_EQ(generalForm(cappedSingle(c.value, c.cap)), QString::fromLatin1(c.general));
    EXPECT_EQ(generalForm(70.5), QStringLiteral("70.5"));
    EXPECT_EQ(generalForm(0.0), QStringLiteral("0"));
    // Six significant digits include those before the point, so 100.123456 keeps three decimals.
    EXPECT_EQ(generalForm(100.123456), QStringLiteral("100.123"));
    EXPECT_EQ(generalForm(1234567.0), QStringLiteral("1.23457e+06"));
    // An exponent below -4 switches to exponent form, as with printf's %g; 0.00001234 has exponent
    // -5.
    EXPECT_EQ(generalForm(0.00001234), QStringLiteral("1.234e-05"));
    EXPECT_EQ(generalForm(-0.5), QStringLiteral("-0.5"));
    EXPECT_EQ(fixedForm(55.75), QStringLiteral("55.750000"));
    EXPECT_EQ(fixedForm(37.0), QStringLiteral("37.000000"));
    // Rounding to six decimals leaves zero but keeps the sign. The result is still a valid JSON
    // number.
    EXPECT_EQ(fixedForm(-0.0000004), QStringLiteral("-0.000000"));
    EXPECT_EQ(fixedForm(QVariant()), QStringLiteral("0.000000"));
}

// A quote or a backslash in a database text still gives valid JSON, and the text
// arrives unchanged.
TEST(VisJson, TextsAreEscaped)
{
    VisFields f = sampleFields();
    // The value holds two quotes, a backslash and a real tab, each of which must leave as a
    // two-character escape.
    f.OrganizationName = QStringLiteral("ООО \"Тепло\\Сеть\"\tфилиал");
    f.AddressObject = QStringLiteral("ул. Мира,\nд. 2");
    const QByteArray body = buildVisJson(f, Moment);
    EXPECT_TRUE(body.contains(codepage::toCp1251(
        QStringLiteral("\"rso_name\": \"ООО \\\"Тепло\\\\Сеть\\\"\\tфилиал\",\n"))));
    // A raw line break inside a JSON string is invalid, so the one in the address must be sent as
    // a backslash and an n.
    EXPECT_TRUE(body.contains("\"address\": \"" + codepage::toCp1251(QStringLiteral("ул. Мира,\\nд. 2")) + "\",\n"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(codepage::fromCp1251(body).toUtf8(), &error);
    // Stops here on a parse error, since the lookups below would only compare against an empty
    // document.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(doc.object().value(QStringLiteral("rso_name")).toString(), f.OrganizationName);
    EXPECT_EQ(doc.object().value(QStringLiteral("address")).toString(), f.AddressObject);
    EXPECT_EQ(jsonEscaped(QString(QChar(1))), QStringLiteral("\\u0001"));
}
