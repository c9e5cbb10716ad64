/*
 * Checks the conversions between Unicode and the code pages 1251 and 866 from two sides. A table
 * of known characters fixes absolute positions, which a round trip alone would not: two tables
 * wrong in the same way still undo each other. Round trips over the whole upper range then cover
 * the bytes the table leaves out. The rest settles what happens to text with no place in the code
 * page, to empty input and to line ends.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// The counter is an int because an 8-bit one would wrap after 0xFF and never end the loop.
QByteArray allBytesFrom(int first)
{
    QByteArray bytes;
    for (int b = first; b <= 0xFF; ++b)
        bytes.append(static_cast<char>(b));
    return bytes;
}

// Positions are ints so that -1 stays apart from the byte 0xFF, which is a real character in both
// pages.
struct KnownChar {
    char16_t unicode;
    int cp1251;  // -1: not in the code page
    int cp866;
};

// Positions taken from the printed code charts of both code pages.
const KnownChar kKnown[] = {
    {u'А', 0xC0, 0x80}, {u'Я', 0xDF, 0x9F}, {u'а', 0xE0, 0xA0}, {u'п', 0xEF, 0xAF},
    {u'р', 0xF0, 0xE0}, {u'я', 0xFF, 0xEF}, {u'Ё', 0xA8, 0xF0}, {u'ё', 0xB8, 0xF1},
    {u'№', 0xB9, 0xFC}, {u'°', 0xB0, 0xF8}, {0x00A0, 0xA0, 0xFF}, {u'Ї', 0xAF, 0xF4},
    {u'ў', 0xA2, 0xF7}, {u'·', 0xB7, 0xFA}, {u'¤', 0xA4, 0xFD},
    {u'€', 0x88, -1}, {u'«', 0xAB, -1}, {u'»', 0xBB, -1}, {u'—', 0x97, -1}, {u'Ґ', 0xA5, -1},
    {u'─', -1, 0xC4}, {u'║', -1, 0xBA}, {u'█', -1, 0xDB}, {u'√', -1, 0xFB}, {u'■', -1, 0xFE},
};

TEST(CodePage, KnownCharactersSitAtTheirChartPositions)
{
    for (const KnownChar &k : kKnown) {
        const QString text(QChar(k.unicode));
        SCOPED_TRACE(text.toStdString());
        const QByteArray in1251 = codepage::toCp1251(text);
        const QByteArray in866 = codepage::toCp866(text);
        ASSERT_EQ(in1251.size(), 1);
        ASSERT_EQ(in866.size(), 1);
        // Without the cast a signed char would turn 0xC0 into -64 and never match the table.
        EXPECT_EQ(static_cast<unsigned char>(in1251[0]), k.cp1251 < 0 ? '?' : k.cp1251);
        EXPECT_EQ(static_cast<unsigned char>(in866[0]), k.cp866 < 0 ? '?' : k.cp866);
        // Decoding is checked only where the character has a byte; the '?' written for a missing
        // one cannot lead back to it.
        if (k.cp1251 >= 0) {
            EXPECT_EQ(codepage::fromCp1251(QByteArray(1, char(k.cp1251))), text);
        }
        if (k.cp866 >= 0) {
            EXPECT_EQ(codepage::fromCp866(QByteArray(1, char(k.cp866))), text);
        }
    }
}

TEST(CodePage, EveryPrintableByteRoundTrips)
{
    // 224 bytes, 0x20 to 0xFF, including 0x98, which 1251 leaves unassigned.
    const QByteArray bytes = allBytesFrom(0x20);
    const QString as1251 = codepage::fromCp1251(bytes);
    const QString as866 = codepage::fromCp866(bytes);
    EXPECT_EQ(codepage::toCp1251(as1251), bytes);
    EXPECT_EQ(codepage::toCp866(as866), bytes);
    // Each byte stands for a character of its own.
    EXPECT_EQ(QSet<QChar>(as1251.begin(), as1251.end()).size(), bytes.size());
    EXPECT_EQ(QSet<QChar>(as866.begin(), as866.end()).size(), bytes.size());
}

TEST(CodePage, AsciiIsUnchanged)
{
    const QByteArray ascii = "[Obmen]\r\nPERIOD=60; x=\"a\\b\"\t~";
    EXPECT_EQ(codepage::fromCp1251(ascii), QString::fromLatin1(ascii));
    EXPECT_EQ(codepage::fromCp866(ascii), QString::fromLatin1(ascii));
    EXPECT_EQ(codepage::toCp1251(QString::fromLatin1(ascii)), ascii);
}

TEST(CodePage, RussianWordsEncodeToTheirBytes)
{
    EXPECT_EQ(codepage::toCp1251(QStringLiteral("Обмен")), QByteArray("\xCE\xE1\xEC\xE5\xED"));
    EXPECT_EQ(codepage::toCp866(QStringLiteral("Обмен")), QByteArray("\x8E\xA1\xAC\xA5\xAD"));
    EXPECT_EQ(codepage::fromCp1251("\xD1\xF7\xE5\xF2\xF7\xE8\xEA\xE8"), QStringLiteral("Счетчики"));
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks)
{
    // CJK, a character outside the basic plane (one '?' for the pair), Latin-1 letters.
    const QString text = QStringLiteral("a\u65E5b") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("é");
    // Six UTF-16 units give five bytes, because the surrogate pair counts as one character.
    EXPECT_EQ(codepage::toCp1251(text), QByteArray("a?b??"));
    EXPECT_EQ(codepage::toCp866(text), QByteArray("a?b??"));
    // Both characters exist in 1251 but not in 866; the box-drawing ones below are the reverse, so
    // each page must use its own table.
    EXPECT_EQ(codepage::toCp866(QStringLiteral("€«")), QByteArray("??"));
    EXPECT_EQ(codepage::toCp1251(QStringLiteral("╔═╗")), QByteArray("???"));
    // Lone surrogates, a high one at the very end too.
    const QString lone = QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b") + QChar(0xD800);
    // A surrogate without its partner gives one '?' and must not swallow the letter after it; the
    // one at the end has no next unit to look at.
    EXPECT_EQ(codepage::toCp1251(lone), QByteArray("a?b?"));
}

// Decoding must give 0x98 a character that encodes back to it, or reading and saving a file would
// change a byte nobody edited.
TEST(CodePage, UnassignedByteOf1251SurvivesARewrite)
{
    const QByteArray bytes("\x41\x98\x42");
    EXPECT_EQ(codepage::toCp1251(codepage::fromCp1251(bytes)), bytes);
}

TEST(CodePage, EmptyInput)
{
    EXPECT_TRUE(codepage::fromCp1251(QByteArray()).isEmpty());
    EXPECT_TRUE(codepage::toCp866(QString()).isEmpty());
}

TEST(CodePage, LinesOfACp1251TextFile)
{
    struct Case {
        QByteArray bytes;
        QStringList lines;
    };
    // A line break ends a line and does not open another: "a\r\nb\r\n" gives two lines, a lone
    // "\r\n" one empty line, and no bytes no line at all. A last line without a break still
    // counts.
    const Case cases[] = {
        {"", {}},
        {"\r\n", {""}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"\xD2\xD1\r\n", {QStringLiteral("ТС")}},
    };
    // The failing case is named in hex, as its bytes are not UTF-8 and may hold line breaks.
    for (const Case &c : cases)
        EXPECT_EQ(codepage::cp1251Lines(c.bytes), c.lines) << c.bytes.toHex().constData();
}

} // namespace
