// The regional-system attributes: resource tokens, the next-post line with the send
// time's clamps, the coordinates as shown and as stored, the entries' rules for typed
// and pasted text, and the write of the edited columns only, on the row of the key.
#include "editorfixture.h"
#include "workstation/views/visattributes.h"

#include <gtest/gtest.h>

using namespace ws;

TEST(VisAttributes, ResourceTokens)
{
    const std::pair<const char *, const char *> table[] = {
        {"Электро", "Electro"}, {"Газ", "Gas"}, {"Тепло", "Heat"}, {"Вода", "Water"}, {"Канализация", "Drain"}};
    for (const auto &[text, token] : table) {
        EXPECT_EQ(ResourceToken(QString::fromUtf8(text)), token);
        EXPECT_EQ(ResourceText(QString::fromLatin1(token), kInitialResourceText), text);
    }
    EXPECT_EQ(resourceTexts(), QStringList({"Электро", "Газ", "Тепло", "Вода", "Канализация"}));
    EXPECT_EQ(ResourceText("", kInitialResourceText), "Канализация");
    EXPECT_EQ(ResourceText("heat", "Вода"), "Вода");   // tokens are exact
    EXPECT_EQ(ResourceToken("Пар"), "");
    EXPECT_EQ(ResourceToken(kInitialResourceText), "Drain");
}

TEST(VisAttributes, SplitTextDropsEmptyPieces)
{
    EXPECT_EQ(SplitText("24-05-17", '-'), QStringList({"24", "05", "17"}));
    EXPECT_EQ(SplitText("  24-05-17   09-05-03 ", ' '), QStringList({"24-05-17", "09-05-03"}));
    EXPECT_EQ(SplitText("--", '-'), QStringList());
    EXPECT_EQ(SplitText("", ' '), QStringList());
}

TEST(VisAttributes, NextPostLine)
{
    const QDateTime now(QDate(2024, 5, 17), QTime(12, 0, 0));
    struct Case { bool needSend; const char *last; int frequence; const char *shown; };
    const Case cases[] = {
        {true, "24-05-17 11-12-00", 60, "12"},      // sent 48 minutes ago
        {true, "24-05-17 10-50-00", 60, "-10"},     // 70 minutes ago: overdue
        {true, "24-05-17 11-00-00", 60, "0"},
        {true, "24-05-17 11-12-30", 60, "12"},      // 12.5 minutes ahead: whole minutes
        {true, "24-05-17 10-49-30", 60, "-10"},
        {false, "24-05-17 11-12-00", 60, "-"},
        {true, "", 60, "..."},
        {true, "2", 60, "..."},
        // Clamps: day 31 of a 30-day month is day 30, 29 February of 2023 the 28th,
        // minute 75 is 59.
        // 30 April 12:00 against 16 May 12:00.
        {true, "24-04-31 12-00-00", 24 * 60, "-23040"},
    };
    for (const Case &c : cases) {
        const std::optional<QString> shown = nextPostText(c.needSend, QString::fromUtf8(c.last), c.frequence, now);
        ASSERT_TRUE(shown) << c.last;
        EXPECT_EQ(*shown, QString::fromUtf8(c.shown)) << c.last;
    }
    // 28 February 2023 12:00 to 17 May 2024 12:00.
    const qint64 days = QDate(2023, 2, 28).daysTo(QDate(2024, 5, 17));
    EXPECT_EQ(nextPostText(true, "23-02-29 12-00-00", 0, now), QString::number(-days * 24 * 60));
    // 11:59 is one minute before now.
    EXPECT_EQ(nextPostText(true, "24-05-17 11-75-00", 0, now), "-1");
    // Pieces that are not numbers.
    EXPECT_FALSE(nextPostText(true, "24-0x-17 11-00-00", 60, now));
    EXPECT_FALSE(nextPostText(true, "сегодня утром", 60, now));
}

TEST(VisAttributes, CoordinatesShownAndStored)
{
    EXPECT_EQ(coordinateText(37.6173, ','), "37,617300");
    EXPECT_EQ(coordinateText(-55.75, '.'), "-55.750000");
    EXPECT_EQ(coordinateText(0, ','), "0,000000");
    // The 32-bit float of 37.6173 is 37.6172981...; 55.1234567 is 55.1234550...
    EXPECT_DOUBLE_EQ(storedCoordinate(37.6173f), 37.617298);
    EXPECT_DOUBLE_EQ(storedCoordinate(55.1234567f), 55.123455);
    EXPECT_DOUBLE_EQ(storedCoordinate(-37.6173f), -37.617299);   // toward minus infinity
    EXPECT_DOUBLE_EQ(storedCoordinate(12.5f), 12.5);
}

TEST(VisAttributes, EntryRules)
{
    struct Case { EntryRule rule; const char *text; bool accepted; const char *after; };
    const Case cases[] = {
        {EntryRule::Digits, "", true, ""},
        {EntryRule::Digits, "60", true, "60"},
        {EntryRule::Digits, "-60", false, nullptr},
        {EntryRule::Digits, "6 0", false, nullptr},
        {EntryRule::Digits, "6a", false, nullptr},
        {EntryRule::SignedDigits, "-12", true, "-12"},
        {EntryRule::SignedDigits, "1-2", false, nullptr},
        {EntryRule::SignedDigits, "--1", false, nullptr},
        {EntryRule::Coordinate, "55,7558", true, "55,7558"},
        {EntryRule::Coordinate, "55.7558", true, "55,7558"},
        {EntryRule::Coordinate, "-55.7", true, "-55,7"},
        {EntryRule::Coordinate, ",5", true, ",5"},
        {EntryRule::Coordinate, "55,75,58", false, nullptr},
        {EntryRule::Coordinate, "55.75,58", false, nullptr},
        {EntryRule::Coordinate, "5-5", false, nullptr},
        {EntryRule::Coordinate, "55e1", false, nullptr},
        {EntryRule::FreeText, "ООО \"Тепло\"", false, nullptr},
        {EntryRule::FreeText, "C:\\путь", false, nullptr},
        {EntryRule::FreeText, "ул. Ленина, 5/1 'А'", true, "ул. Ленина, 5/1 'А'"},
    };
    for (const Case &c : cases) {
        QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(entryAccepts(c.rule, text, ','), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(text, QString::fromUtf8(c.after)) << c.text;
        }
    }
    QString point = "55,7";
    EXPECT_TRUE(entryAccepts(EntryRule::Coordinate, point, '.'));
    EXPECT_EQ(point, "55.7");
}

namespace {

struct VisRowTest : EditorDbFixture {
    QStringList stateRow(int key)
    {
        QStringList out;
        QSqlQuery q(db);
        q.prepare("SELECT * FROM \"Сост_сч\" WHERE \"код_сч\" = ?");
        q.addBindValue(key);
        q.exec();
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out << q.value(i).toString();
        return out;
    }
};

} // namespace

TEST_F(VisRowTest, WritesTheEditedColumnsOfTheKeysRowOnly)
{
    exec("UPDATE \"Сост_сч\" SET \"LastSendDateTime\" = '24-05-17 11-12-00', \"LastSendError\" = 1, \"W\" = 3.5,"
         " \"NeedSend\" = 1, \"FrequenceSend\" = 60, \"TypeResurs\" = 'Heat', \"CoordLat\" = 37.6173"
         " WHERE \"код_сч\" = ?", {key2});
    VisAttributes a;
    ASSERT_TRUE(readVisAttributes(sql(), key2, a));
    EXPECT_EQ(a.frequence, 60);
    EXPECT_TRUE(a.needSend);
    EXPECT_EQ(a.resource, "Heat");
    EXPECT_EQ(a.lastSend, "24-05-17 11-12-00");
    EXPECT_DOUBLE_EQ(a.latitude, 37.6173);

    const QStringList otherRow = stateRow(key0);
    a = {};
    a.frequence = 15;
    a.needSend = false;
    a.organizationInn = "7701234567";
    a.organizationName = "ООО Тепло";
    a.typeObject = "МКД";
    a.fiasId = "0c5b2444-70a0-4932-980c-b4dc0d3f02b5";
    a.address = "Лесная, 1";
    a.latitude = storedCoordinate(37.6173f);
    a.longitude = storedCoordinate(55.1234567f);
    a.resource = "Water";
    a.entrance = -2;
    a.lastSend = "must not be written";
    ASSERT_TRUE(writeVisAttributes(sql(), key2, a));
    EXPECT_EQ(scalar("SELECT \"FrequenceSend\" || '|' || \"NeedSend\" || '|' || \"OrganizationINN\" || '|' ||"
                     " \"OrganizationName\" || '|' || \"TypeObject\" || '|' || \"FiasId\" || '|' || \"AddressObject\""
                     " || '|' || \"CoordLat\" || '|' || \"CoordLon\" || '|' || \"TypeResurs\" || '|' ||"
                     " \"NumEntranceBuilding\" || '|' || \"LastSendDateTime\" || '|' || \"LastSendError\" || '|' || \"W\""
                     " FROM \"Сост_сч\" WHERE \"код_сч\" = ?", {key2}).toString(),
              "15|0|7701234567|ООО Тепло|МКД|0c5b2444-70a0-4932-980c-b4dc0d3f02b5|Лесная, 1|37.617298|55.123455|Water|-2"
              "|24-05-17 11-12-00|1|3.5");
    // Heat system 0 of the same meter is not touched.
    EXPECT_EQ(stateRow(key0), otherRow);

    exec("DELETE FROM \"Сост_сч\" WHERE \"код_сч\" = ?", {key2});
    EXPECT_FALSE(writeVisAttributes(sql(), key2, a));
    EXPECT_FALSE(readVisAttributes(sql(), key2, a));
}
