// The regional-system attributes: resource tokens, the next-post line with the send
// time's clamps, the coordinates as shown and as stored, the entries' rules for typed
// and pasted text, NULL read as nothing, and the write of the changed columns only, on
// the row of the key.
#include "editorfixture.h"
#include "workstation/views/visattributes.h"

#include <gtest/gtest.h>

using namespace ws;

// Conversions and entry rules are checked first as plain functions, with the clock and the decimal
// separator passed in so that results do not depend on the machine. VisRowTest then works on a
// real database row: readVisAttributes fills a VisAttributes, writeVisChanges takes a key with a
// list of field and value pairs, and the row is compared before and after. A coordinate goes
// through storedCoordinate before it is put in that list.
TEST(VisAttributes, ResourceTokens)
{
    const std::pair<const char *, const char *> table[] = {
        {"Электро", "Electro"}, {"Газ", "Gas"}, {"Тепло", "Heat"}, {"Вода", "Water"}, {"Канализация", "Drain"}};
    for (const auto &[text, token] : table) {
        // Each pair is checked in both directions, so a text that is saved as a token comes back
        // as the same text.
        EXPECT_EQ(ResourceToken(QString::fromUtf8(text)), token);
        EXPECT_EQ(ResourceText(QString::fromLatin1(token), kDefaultResourceText), text);
    }
    EXPECT_EQ(resourceTexts(), QStringList({"Электро", "Газ", "Тепло", "Вода", "Канализация"}));
    EXPECT_EQ(ResourceText("", kDefaultResourceText), "Тепло");   // a heat meter's
    // The fallback is deliberately not "Тепло": a match that ignored case would return that
    // instead of "Вода".
    EXPECT_EQ(ResourceText("heat", "Вода"), "Вода");   // tokens are exact
    // There is no fallback in this direction; an unknown text gives an empty token.
    EXPECT_EQ(ResourceToken("Пар"), "");
    EXPECT_EQ(ResourceToken(kDefaultResourceText), "Heat");
}

TEST(VisAttributes, SplitTextDropsEmptyPieces)
{
    EXPECT_EQ(SplitText("24-05-17", '-'), QStringList({"24", "05", "17"}));
    EXPECT_EQ(SplitText("  24-05-17   09-05-03 ", ' '), QStringList({"24-05-17", "09-05-03"}));
    // A plain QString::split would return three empty strings here.
    EXPECT_EQ(SplitText("--", '-'), QStringList());
    EXPECT_EQ(SplitText("", ' '), QStringList());
}

TEST(VisAttributes, NextPostLine)
{
    const QDateTime now(QDate(2024, 5, 17), QTime(12, 0, 0));
    // The shown number is last + frequence - now in minutes: 11:12 plus 60 is 12:12, which is 12
    // after now. Fractions are cut toward zero, so 10:49:30 plus 60 is 10.5 minutes overdue and
    // shows -10, not -11. "-" stands for sending switched off, "..." for a last time that is empty
    // or only a single piece.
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
        // ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(shown) << c.last;
        EXPECT_EQ(*shown, QString::fromUtf8(c.shown)) << c.last;
    }
    // 28 February 2023 12:00 to 17 May 2024 12:00.
    const qint64 days = QDate(2023, 2, 28).daysTo(QDate(2024, 5, 17));
    // With a frequence of 0 the result is the bare distance between the two times: 444 days, or
    // -639360 minutes. The clamp applies to 2023 only; the 29 February of 2024 in between is
    // counted.
    EXPECT_EQ(nextPostText(true, "23-02-29 12-00-00", 0, now), QString::number(-days * 24 * 60));
    // 11:59 is one minute before now.
    EXPECT_EQ(nextPostText(true, "24-05-17 11-75-00", 0, now), "-1");
    // Pieces that are not numbers.
    EXPECT_FALSE(nextPostText(true, "24-0x-17 11-00-00", 60, now));
    // Two words give no value at all, unlike the single "2" in the table, which gives "...".
    EXPECT_FALSE(nextPostText(true, "сегодня утром", 60, now));
}

TEST(VisAttributes, CoordinatesShownAndStored)
{
    // The argument is a double, so all six decimals come out as typed. The same number taken
    // through a 32-bit float ends in 298, as the stored values below show.
    EXPECT_EQ(coordinateText(37.6173, ','), "37,617300");
    EXPECT_EQ(coordinateText(-55.75, '.'), "-55.750000");
    EXPECT_EQ(coordinateText(0, ','), "0,000000");
    // The 32-bit float of 37.6173 is 37.6172981...; 55.1234567 is 55.1234550...
    EXPECT_DOUBLE_EQ(storedCoordinate(37.6173f), 37.617298);
    EXPECT_DOUBLE_EQ(storedCoordinate(55.1234567f), 55.123455);
    // Only this case tells flooring from the alternatives: -37.6172981 cut toward zero or rounded
    // to nearest would end in 298.
    EXPECT_DOUBLE_EQ(storedCoordinate(-37.6173f), -37.617299);   // toward minus infinity
    // 12.5 is exact in binary, so the cut changes nothing.
    EXPECT_DOUBLE_EQ(storedCoordinate(12.5f), 12.5);
}

TEST(VisAttributes, EntryRules)
{
    // after is the text as entryAccepts leaves it, nullptr for refused entries. For coordinates a
    // point and a comma count as the same separator, so "55.75,58" has two and is refused. A minus
    // is taken only in first place, and not at all by Digits. Accepted does not mean complete: an
    // empty entry passes.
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
        // text is changed in place: "55.7558" becomes "55,7558" for the separator given here.
        EXPECT_EQ(entryAccepts(c.rule, text, ','), c.accepted) << c.text;
        // What a refused text looks like afterwards is not checked.
        if (c.accepted) {
            EXPECT_EQ(text, QString::fromUtf8(c.after)) << c.text;
        }
    }
    // The other way round: a comma typed where the separator is a point.
    QString point = "55,7";
    EXPECT_TRUE(entryAccepts(EntryRule::Coordinate, point, '.'));
    EXPECT_EQ(point, "55.7");
}

namespace {

struct VisRowTest : EditorDbFixture {
    // Takes the whole row with SELECT *, so a change in a column that no test names is noticed
    // too. toString turns NULL into an empty string, so the two look alike here; the test below
    // spells NULL out where it matters. A key without a row gives an empty list.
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

TEST_F(VisRowTest, WritesTheChangedColumnsOfTheKeysRowOnly)
{
    // Joining with || gives NULL as soon as one part is NULL, hence the ifnull around the columns
    // that may be. NeedSend, LastSendDateTime, LastSendError and W are joined bare, so they must
    // hold values; the UPDATE below sets them.
    const QString allColumns =
        "SELECT ifnull(\"FrequenceSend\", 'NULL') || '|' || \"NeedSend\" || '|' || ifnull(\"OrganizationINN\", 'NULL')"
        " || '|' || ifnull(\"OrganizationName\", 'NULL') || '|' || ifnull(\"TypeObject\", 'NULL') || '|' ||"
        " ifnull(\"FiasId\", 'NULL') || '|' || ifnull(\"AddressObject\", 'NULL') || '|' || ifnull(\"CoordLat\", 'NULL')"
        " || '|' || ifnull(\"CoordLon\", 'NULL') || '|' || ifnull(\"TypeResurs\", 'NULL') || '|' ||"
        " ifnull(\"NumEntranceBuilding\", 'NULL') || '|' || \"LastSendDateTime\" || '|' || \"LastSendError\" || '|' || \"W\""
        " FROM \"Сост_сч\" WHERE \"код_сч\" = ?";
    // The send results and W get recognisable values although they are not among the changes
    // written later, so that overwriting them would show.
    exec("UPDATE \"Сост_сч\" SET \"LastSendDateTime\" = '24-05-17 11-12-00', \"LastSendError\" = 1, \"W\" = 3.5,"
         " \"NeedSend\" = 1, \"FrequenceSend\" = 60, \"TypeResurs\" = 'Heat', \"CoordLat\" = 37.6173,"
         " \"CoordLon\" = NULL, \"NumEntranceBuilding\" = NULL, \"OrganizationINN\" = NULL WHERE \"код_сч\" = ?", {key2});
    VisAttributes a;
    ASSERT_TRUE(readVisAttributes(sql(), key2, a));
    EXPECT_EQ(a.frequence, 60);
    EXPECT_TRUE(a.needSend);
    EXPECT_EQ(a.resource, "Heat");
    EXPECT_EQ(a.lastSend, "24-05-17 11-12-00");
    // Exact equality: reading does not pass the value through storedCoordinate, which would give
    // 37.617298.
    EXPECT_EQ(a.latitude, 37.6173);
    // Never set: nothing, not 0.
    EXPECT_FALSE(a.longitude.has_value());
    EXPECT_FALSE(a.entrance.has_value());
    // A NULL text reads as an empty string, whereas the numbers above keep NULL apart through
    // their optionals.
    EXPECT_EQ(a.organizationInn, "");

    // Must be taken before the write, as it is the reference for the other heat system's row.
    const QStringList otherRow = stateRow(key0);
    const QString before = scalar(allColumns, {key2}).toString();
    EXPECT_EQ(before, "60|1|NULL|NULL|NULL|NULL|NULL|37.6173|NULL|Heat|NULL|24-05-17 11-12-00|1|3.5");
    // Only the changed columns are written; the others keep their value or NULL.
    ASSERT_TRUE(writeVisChanges(sql(), key2,
                                {{VisField::NeedSend, false},
                                 {VisField::OrganizationName, "ООО Тепло"},
                                 {VisField::CoordLon, storedCoordinate(55.1234567f)},
                                 {VisField::TypeResurs, "Water"},
                                 {VisField::NumEntranceBuilding, -2}}));
    // Five of the fourteen values differ from before. false is stored as 0, and the latitude, not
    // in the list, stays 37.6173 without being cut to its stored form.
    EXPECT_EQ(scalar(allColumns, {key2}).toString(),
              "60|0|NULL|ООО Тепло|NULL|NULL|NULL|37.6173|55.123455|Water|-2|24-05-17 11-12-00|1|3.5");
    // Heat system 0 of the same meter is not touched.
    EXPECT_EQ(stateRow(key0), otherRow);

    // An UPDATE that matches no row is not an SQL error, so the false result is what tells the
    // caller that nothing was stored.
    exec("DELETE FROM \"Сост_сч\" WHERE \"код_сч\" = ?", {key2});
    EXPECT_FALSE(writeVisChanges(sql(), key2, {{VisField::FrequenceSend, 15}}));
    EXPECT_FALSE(readVisAttributes(sql(), key2, a));
}
