/*
 * Checks the numbers packed into window messages and the record that carries login and password.
 * Archive requests and periods travel as bit fields of wParam and lParam, so the tests compare the
 * raw numbers as well as the values read back from them. Credentials travel as two lines of CP1251
 * text ended by a zero byte: encode writes the record, parse marks which fields it named, and
 * updateFrom puts just those over the values already kept. The tests share no state, so they can
 * run in any order.
 */
#include "protocol/messages.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

using namespace protocol;

// Windows defines WM_USER as 1024, so 1124 is offset 100 and 1137 is offset 113. The offsets have
// gaps, so a number does not follow from a message's place in the list.
TEST(MessageNumbers, AreUserPlusOffsets)
{
    EXPECT_EQ(WM_EXCHANGE_PAUSE, 1124u);
    EXPECT_EQ(WM_TRAY_ICON, 1125u);
    EXPECT_EQ(WM_LINK_STATE, 1126u);
    EXPECT_EQ(WM_ARCHIVE_READ, 1127u);
    EXPECT_EQ(WM_ARCHIVE_FILE, 1128u);
    EXPECT_EQ(WM_METER_SEARCH, 1129u);
    EXPECT_EQ(WM_COLLECTOR, 1130u);
    EXPECT_EQ(WM_ZUNET_ADDRESS, 1131u);
    EXPECT_EQ(WM_RVL_LIST, 1134u);
    EXPECT_EQ(WM_ARCHIVE_DATES, 1136u);
    EXPECT_EQ(WM_ZUNET_PORT, 1137u);
}

// The option bits 0x1000 to 0x8000 are dropped before the comparison, so 0x7000 | 2 is judged as
// 2. Bits 4 and 8 stay: 2 | 8 is 10 and no longer ends the priority. What remains is compared
// whole, so 0x0FF3 is not taken for 3 although its lowest bits match. With 255, lParam decides:
// 255 quits, 0 presses start, 1 does nothing.
TEST(ArchiveReadCommands, ClassifiedByLowBitsAfterMaskingOptions)
{
    struct Case { int64_t w, l; ArchiveReadKind kind; };
    const Case cases[] = {
        {0, 123, ArchiveReadKind::Request},              // Dravel
        {1, 123, ArchiveReadKind::Request},              // KM-5
        {0x4000 | 0x2000 | 4, 5, ArchiveReadKind::Request},
        {0x8000 | 1, 5, ArchiveReadKind::Request},       // collector KM-5
        {2, 77, ArchiveReadKind::EndPriority},           // whatever lParam
        {2, 0, ArchiveReadKind::EndPriority},
        {0x7000 | 2, 0, ArchiveReadKind::EndPriority},   // option bits masked off
        {3, 4711, ArchiveReadKind::PriorityOn},
        {255, 255, ArchiveReadKind::Quit},
        {0x4000 | 255, 255, ArchiveReadKind::Quit},
        {255, 0, ArchiveReadKind::PressStart},
        {255, 1, ArchiveReadKind::Nothing},
        {6, 12345, ArchiveReadKind::Nothing},            // TEM-106 with the append bit
        {7, 12345, ArchiveReadKind::Nothing},
        {2 | 8, 1, ArchiveReadKind::Nothing},            // TEM-106 with the range bit
        {0x0FF3, 1, ArchiveReadKind::Nothing},
    };
    for (const Case &c : cases)
        EXPECT_EQ(classifyArchiveRead(c.w, c.l), c.kind) << c.w << "/" << c.l;
}

TEST(ArchiveRequestBits, BuildAndReadBack)
{
    // With each flag on, the four options fill 0xF000 and the low byte is 8 + 4 + 1 = 0x0D, the
    // family being the 1.
    const uint32_t bits = makeArchiveRequest(FamilyKm5, true, true, true, true, true, true);
    EXPECT_EQ(bits, 0xF00Du);
    EXPECT_EQ(archiveRequestByte(bits), 0x0D);
    const ArchiveOptions o = ArchiveOptions::fromRequest(bits);
    EXPECT_TRUE(o.endlessRetries && o.events && o.hourly && o.collector);

    // The flags are bare bools in a row, so two swapped arguments still compile; setting the fifth
    // alone pins it to 0x4000, which must read back as hourly and nothing else.
    EXPECT_EQ(makeArchiveRequest(FamilyDravel, false, false, false, false, true, false), 0x4000u);
    const ArchiveOptions hourlyOnly = ArchiveOptions::fromRequest(0x4000);
    EXPECT_TRUE(hourlyOnly.hourly);
    EXPECT_FALSE(hourlyOnly.events || hourlyOnly.endlessRetries || hourlyOnly.collector);
}

TEST(ArchiveReadResult, Texts)
{
    EXPECT_EQ(archiveReadResultText(0), QStringLiteral("Архив прочитан"));
    EXPECT_EQ(archiveReadResultText(1), QStringLiteral("Нет связи"));
    EXPECT_EQ(archiveReadResultText(2), QStringLiteral("Прервано пользователем"));
    EXPECT_EQ(archiveReadResultText(3), QStringLiteral("Ошибка чтения"));
    EXPECT_EQ(archiveReadResultText(4), QStringLiteral("Сбой в архиве"));
    // Code 5 has no text although it lies between codes that do, so an empty answer does not mean
    // the code is past the last one.
    EXPECT_TRUE(archiveReadResultText(5).isEmpty());
    EXPECT_EQ(archiveReadResultText(6), QStringLiteral("Ошибка записи"));
    EXPECT_TRUE(archiveReadResultText(7).isEmpty());
}

TEST(ArchivePeriodCodec, FieldsSitInTheDocumentedBytes)
{
    // 14.03.2023 .. 02.11.2024
    const ArchivePeriod p = ArchivePeriod::fromDates(QDate(2023, 3, 14), QDate(2024, 11, 2));
    // Day 14 and month 3 give 14 + 768 = 782. In lParam the from-year sits in the top byte, above
    // the to-date: 0x17 is 23, 0x18 is 24, 0x0B is 11. Years are counted from 2000.
    EXPECT_EQ(p.wParam(), 14 + 3 * 256);
    EXPECT_EQ(p.lParam(), 2 + 11 * 256 + 24 * 65536 + 23 * 16777216LL);
    EXPECT_EQ(p.lParam(), 0x17180B02);
}

TEST(ArchivePeriodCodec, RoundTrips)
{
    // The pairs cover the year bytes 0 and 99, a leap day, and a period that begins and ends on
    // the same day.
    const QDate pairs[][2] = {
        {QDate(2000, 1, 1), QDate(2000, 1, 2)},
        {QDate(2024, 2, 29), QDate(2024, 12, 31)},
        {QDate(2099, 12, 31), QDate(2099, 12, 31)},
        {QDate(2019, 7, 9), QDate(2023, 1, 31)},
    };
    for (const auto &pair : pairs) {
        const ArchivePeriod p = ArchivePeriod::fromDates(pair[0], pair[1]);
        const ArchivePeriod back = ArchivePeriod::decode(p.wParam(), p.lParam());
        EXPECT_EQ(back, p);
        EXPECT_EQ(back.from(), pair[0]);
        EXPECT_EQ(back.to(), pair[1]);
    }
}

TEST(ArchivePeriodCodec, DecodesBytesOfANegativeLParam)
{
    // A from-year with its top bit set arrives as a negative 32-bit value.
    const ArchivePeriod p = ArchivePeriod::decode(0x0105, static_cast<int32_t>(0x8A0C0B1Fu));
    EXPECT_EQ(p.fromDay, 5);
    EXPECT_EQ(p.fromMonth, 1);
    // Taken as a signed byte, 0x8A would come out as -118 instead of 138.
    EXPECT_EQ(p.fromYear, 0x8A);
    EXPECT_EQ(p.toDay, 0x1F);
    EXPECT_EQ(p.toMonth, 0x0B);
    EXPECT_EQ(p.toYear, 0x0C);
}

TEST(VisCredentialsRecord, EncodesTextWithZeroByte)
{
    VisCredentials c;
    c.login = QStringLiteral("оператор");
    c.password = QStringLiteral("s3cr=t");
    const QByteArray bytes = c.encode();
    EXPECT_EQ(bytes.back(), '\0');
    // The closing zero byte is cut off before the text is compared. No newline follows the second
    // line, and the = inside the password is written unescaped.
    EXPECT_EQ(bytes.chopped(1),
              codepage::toCp1251(QStringLiteral("VIS_login=оператор\nVIS_password=s3cr=t")));
}

TEST(VisCredentialsRecord, ParsesLoginAndPassword)
{
    // The length must be given, or QByteArray would stop at the first zero byte. Only the first =
    // of a line separates key from value, so the password keeps its own.
    const VisCredentials c = VisCredentials::parse(QByteArray("VIS_login=user\nVIS_password=pw=1\0", 34));
    EXPECT_TRUE(c.hasLogin);
    EXPECT_EQ(c.login, QStringLiteral("user"));
    EXPECT_TRUE(c.hasPassword);
    EXPECT_EQ(c.password, QStringLiteral("pw=1"));
}

TEST(VisCredentialsRecord, EmptyLoginKeepsItButPasswordStillCounts)
{
    // An empty value counts as not named, yet parsing goes on to the second line.
    const VisCredentials c = VisCredentials::parse(QByteArray("VIS_login=\nVIS_password=abc\0", 28));
    EXPECT_FALSE(c.hasLogin);
    EXPECT_TRUE(c.hasPassword);
    EXPECT_EQ(c.password, QStringLiteral("abc"));
}

TEST(VisCredentialsRecord, SecondLineMustNameThePassword)
{
    // The second line is known by its key, not by its place, so b is not taken for a password.
    const VisCredentials c = VisCredentials::parse(QByteArray("VIS_login=a\nsomething=b"));
    EXPECT_TRUE(c.hasLogin);
    EXPECT_FALSE(c.hasPassword);
}

TEST(VisCredentialsRecord, AReceivedRecordChangesOnlyWhatItNames)
{
    struct Case {
        const char *what;
        QByteArray received;
        const char *login, *password;
    } cases[] = {
        {"both named", QByteArray("VIS_login=new\nVIS_password=pw2"), "new", "pw2"},
        {"empty login keeps the kept one", QByteArray("VIS_login=\nVIS_password=pw2"), "old", "pw2"},
        {"no password line", QByteArray("VIS_login=new"), "new", "pw"},
        {"empty password keeps the kept one", QByteArray("VIS_login=new\nVIS_password="), "new", "pw"},
        {"nothing", QByteArray(), "old", "pw"},
    };
    for (const Case &c : cases) {
        VisCredentials kept;
        // The first update fills an empty object; the second is the one being checked.
        kept.updateFrom(VisCredentials::parse(QByteArray("VIS_login=old\nVIS_password=pw")));
        kept.updateFrom(VisCredentials::parse(c.received));
        EXPECT_EQ(kept.login, QString::fromUtf8(c.login)) << c.what;
        EXPECT_EQ(kept.password, QString::fromUtf8(c.password)) << c.what;
    }
}

TEST(VisCredentialsRecord, NeverReadsPastTheRecord)
{
    // Bytes after the zero byte belong to nobody; a record without a zero byte ends
    // at its stated length.
    QByteArray data("VIS_login=a\nVIS_password=b\0VIS_password=leak", 44);
    // The 44 bytes are 26 of text, the zero byte, and 17 more that must not replace the password
    // b.
    VisCredentials c = VisCredentials::parse(data);
    EXPECT_EQ(c.password, QStringLiteral("b"));

    const QByteArray whole("VIS_login=a\nVIS_password=xyz");
    // Dropping the last byte leaves xy, so z must not show up.
    c = VisCredentials::parse(whole.left(whole.size() - 1));
    EXPECT_EQ(c.password, QStringLiteral("xy"));

    c = VisCredentials::parse(QByteArray());
    EXPECT_FALSE(c.hasLogin || c.hasPassword);
}

TEST(VisCredentialsRecord, RoundTripsCyrillicText)
{
    VisCredentials c;
    c.login = QStringLiteral("Диспетчер");
    c.password = QStringLiteral("пароль");
    const VisCredentials back = VisCredentials::parse(c.encode());
    EXPECT_EQ(back.login, c.login);
    EXPECT_EQ(back.password, c.password);
}
